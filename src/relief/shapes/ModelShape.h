#pragma once
// The relief components that the 3D model commands make: each renders its own relief from a
// source of its kind (a picture, outlines, a mesh grid, a revolved profile), stores itself in the
// model, and names the command that edits it.

#include "relief/Component.h"
#include "undo/undo_action.h"

#include <QTransform>

#include <cstdint>
#include <memory>
#include <vector>

class ElementGeometry;
class qvArtDoc;

namespace vx {
class progress;
}

class ModelShape : public art::Component
{
public:
    ~ModelShape() override;

    virtual std::int32_t shapeType() const = 0;
    virtual bool write(vx::binary_file_writer& out) const = 0;
    virtual bool read(vx::binary_file_reader& in) = 0;
    virtual const char* editCommand() const;

    // Closed outlines, in document millimetres, of the cells at or above the threshold.
    std::vector<std::shared_ptr<ElementGeometry const>> sampleOutline(double threshold) const;

    // 0 until the shape renders, and again after a copy or a change of an input outside the key.
    std::uint64_t renderKey() const { return m_renderKey; }

protected:
    // The kind's component name; the shape starts with a 1 × 1 relief of 0 at cell size 0.1.
    explicit ModelShape(const std::string& name);
    // Copies the component and clears the key, so that a copy renders again.
    ModelShape(const ModelShape& other);

    // What a render of the settings would store; never 0, so 0 keeps meaning "not rendered".
    static std::uint64_t keyOf(std::uint32_t crc) { return (std::uint64_t(1) << 32) | crc; }
    // From a source grid's cells to model cells: scaled, turned counter-clockwise about the
    // grid's centre (width / 2, height / 2), which lands on (cx, cy).
    static mat3 centredPlacement(double scale, double degrees, double width, double height, double cx,
                                 double cy);
    // True (and the progress marked complete) when the settings match the last render.
    bool renderIsCurrent(std::uint64_t key, vx::progress* node) const;
    // Adopts a relief rendered on the model's grid and records the key.
    void finishRender(const std::shared_ptr<art::relief>& grid, double cellSize, std::uint64_t key,
                      vx::progress* node);

    std::uint64_t m_renderKey = 0;
};

// Reserves shape type 4; no kind derives from it.
class MeshShape : public ModelShape
{
public:
    std::int32_t shapeType() const override { return 4; }
    const char* editCommand() const override { return "ShapeMesh"; }

protected:
    using ModelShape::ModelShape;
};

// mat3 acts on column vectors and QTransform on row vectors, so each is the other transposed.
QTransform toQTransform(const mat3& m);
mat3 fromQTransform(const QTransform& t);

// The undoable placement change made when the model's transform handle is released. No entry (a
// null pointer) when the placement is unchanged; otherwise the entry is pushed through the
// model's owner (or applied at once without one) and returned.
UndoActionPtr replaceMatrixAction(qvArtDoc& model, const std::shared_ptr<art::Component>& component,
                                  const mat3& placement);
