#pragma once
// One relief component: a grid in its own cells, the placement that puts those cells into the
// document, a base height and the mode by which it meets what the components before it left.

#include "geom/Bounds.h"
#include "geom/Transform.h"
#include "relief/Combine.h"
#include "relief/relief2.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vx {
class binary_file_reader;
class binary_file_writer;
} // namespace vx

namespace art {

// The editable members, copied by value (undo entries, edit dialogs).
struct ComponentState
{
    std::string name;
    mat3 placement;
    double offset = 0.0;
    std::int32_t mode = 0;
    bool visible = true;
};

class Component
{
public:
    // An empty name becomes "Component"; the name is then numbered from the shared id counter.
    explicit Component(const std::string& name = {});
    // Same id, deep copy of the grid.
    Component(const Component& other);
    Component& operator=(const Component&) = delete;
    virtual ~Component();

    // (0, 0) to (columns, rows) of the grid, which must exist.
    virtual vx::Bounds2d localBounds() const;
    // Called after every change made through the operations below.
    virtual void changed();
    // A subclass that combines itself answers true; the grid is then not resampled.
    virtual bool doMerge(std::shared_ptr<relief> composite, double cellSize);

    std::string id() const { return m_id; }
    std::string name() const { return m_name; }
    const mat3& transform() const { return m_placement; }
    double offset() const { return m_offset; }
    std::int32_t mode() const { return m_mode; }
    bool visible() const { return m_visible; }
    bool dirty() const { return m_dirty; }
    std::shared_ptr<relief> reliefGrid() const { return m_relief; }

    void setName(const std::string& name);
    void setOffset(double offset);
    void setTransform(const mat3& placement);
    void setMode(std::int32_t mode);
    void setVisible(bool visible);
    void markDirty();
    void setId(const std::string& id);

    // Adopts a grid rendered at cellSize with cell (0, 0) on the document origin, trimmed to its
    // non-empty cells and a margin of 5.
    void setRelief(const std::shared_ptr<relief>& grid, double cellSize);
    // A fresh 1 × 1 grid of 0 and the identity placement; dirty is left alone.
    void clearRelief();

    ComponentState state() const;
    void setState(const ComponentState& state);

    // The document box of the grid's corners; empty without a grid.
    vx::Bounds2d reliefBounds() const;

    // Combines this component into the composite and clears dirty; a hidden component does
    // nothing (and stays dirty), one without a grid answers false.
    bool composeInto(const std::shared_ptr<relief>& composite, double cellSize);

    bool write(vx::binary_file_writer& out) const;
    // The same fields without the grid, under its own tag.
    bool writeHeader(vx::binary_file_writer& out) const;
    // Another tag: false, nothing changed. The stored id is registered and replaced by a new one.
    bool read(vx::binary_file_reader& in);

private:
    bool writeFields(vx::binary_file_writer& out, const char* tag) const;

    std::string m_id;
    std::shared_ptr<relief> m_relief;
    std::string m_name;
    mat3 m_placement;
    double m_offset = 0.0;
    std::int32_t m_mode = 0;
    bool m_visible = true;
    bool m_dirty = false;
};

// "UUID-COMP-" and the next counter value not used yet in this process.
std::string newComponentId();
void registerComponentId(const std::string& id);

} // namespace art
