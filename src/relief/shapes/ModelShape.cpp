/*
 * Holds what the relief shapes share: the key check before a render, the bookkeeping after it, the
 * placement matrix, the tracing of a relief into outlines and the undoable move. A render such as
 * the heightmap's asks renderIsCurrent first and ends with finishRender, passing both the same
 * key. Outlines are traced in cells and reach millimetres through the component's transform, the
 * same one that replaceMatrixAction changes.
 */
#include "relief/shapes/ModelShape.h"

#include "base/threads/progress.h"
#include "cad2d/PathGeometry.h"
#include "cad2d/path.h"
#include "relief/qvArtDoc.h"
#include "richtrace/FitCurves.h"
#include "richtrace/OptimizePolygon.h"
#include "richtrace/Trace.h"

#include <QPointer>

#include <atomic>
#include <cmath>

ModelShape::ModelShape(const std::string& name) : art::Component(name)
{
    auto first = std::make_shared<art::relief>();
    first->allocate(1, 1);
    first->fill(0.0f);
    setRelief(first, 0.1);
}

ModelShape::ModelShape(const ModelShape& other) : art::Component(other), m_renderKey(0) {}

ModelShape::~ModelShape() = default;

const char* ModelShape::editCommand() const
{
    return "ShapeSelected";
}

bool ModelShape::renderIsCurrent(std::uint64_t key, vx::progress* node) const
{
    // A cleared key of 0 never matches, because keyOf sets bit 32 in every key it makes.
    if (key != m_renderKey)
        return false;
    if (node)
        node->MarkComplete();
    return true;
}

void ModelShape::finishRender(const std::shared_ptr<art::relief>& grid, double cellSize, std::uint64_t key,
                              vx::progress* node)
{
    setRelief(grid, cellSize);
    if (node)
        node->MarkComplete();
    // Recorded only once the relief is in place, so the key never vouches for a grid that was not
    // adopted.
    m_renderKey = key;
}

mat3 ModelShape::centredPlacement(double scale, double degrees, double width, double height, double cx,
                                  double cy)
{
    const double theta = degrees * M_PI / 180.0;
    const double c = scale * std::cos(theta);
    const double s = scale * std::sin(theta);
    const double w2 = width / 2.0;
    const double h2 = height / 2.0;
    // The translation cancels where the turn takes the centre, then adds the target. For scale 1,
    // 90°, a 4 × 2 grid and target (10, 10) it is (11, 8), and the centre (2, 1) maps to (−1 + 11,
    // 2 + 8) = (10, 10).
    return mat3{{c, -s, -w2 * c + h2 * s + cx, s, c, -w2 * s - h2 * c + cy, 0, 0, 1}};
}

QTransform toQTransform(const mat3& m)
{
    const double* v = m.m;
    // The arguments run down the columns of m, so its translation v[2], v[5] ends up in Qt's
    // bottom row as dx and dy.
    return QTransform(v[0], v[3], v[6], v[1], v[4], v[7], v[2], v[5], v[8]);
}

mat3 fromQTransform(const QTransform& t)
{
    return mat3{{t.m11(), t.m21(), t.dx(), t.m12(), t.m22(), t.dy(), t.m13(), t.m23(), t.m33()}};
}

std::vector<std::shared_ptr<ElementGeometry const>> ModelShape::sampleOutline(double threshold) const
{
    std::vector<std::shared_ptr<ElementGeometry const>> result;
    const std::shared_ptr<art::relief> grid = reliefGrid();
    if (!grid || !grid->hasData())
        return result;
    const std::int64_t w = grid->width();
    const std::int64_t h = grid->height();
    RichTrace::Image image;
    // The trace image takes 32-bit sides, so a larger grid gives no outlines rather than a
    // truncated size.
    if (w > INT32_MAX || h > INT32_MAX || !image.Create(std::int32_t(w), std::int32_t(h)))
        return result;
    const float* cells = grid->data();
    for (std::int64_t row = 0; row < h; ++row) {
        for (std::int64_t col = 0; col < w; ++col) {
            // The marker for empty cells, −10000, takes part in this comparison like a height and
            // stays out for any threshold above it.
            if (double(cells[col + row * w]) >= threshold)
                image.Set(std::int32_t(col), std::int32_t(row), true);
        }
    }

    // The tracer takes a cancel flag; this one is local and stays false, so the trace runs to its
    // end.
    const std::atomic<bool> never{false};
    const std::vector<RichTrace::Outline> outlines = RichTrace::TraceAll(image, 1, never);
    const QTransform toDoc = toQTransform(transform());
    for (const RichTrace::Outline& outline : outlines) {
        std::vector<Point2d> polygon = RichTrace::ToPolygon(outline);
        if (polygon.size() < 3)
            continue;
        // An outline that cannot be simplified or fitted is dropped alone; the others are still
        // returned.
        if (!RichTrace::OptimizePolygon(polygon, RichTrace::OptimizeOptions{1.0, 0.5, 1}))
            continue;
        const RichTrace::FittedOutline curves =
            RichTrace::FitCurves(polygon, RichTrace::CurveOptions{true, 110.0, 15.0, 1.0});
        if (curves.empty())
            continue;
        // Traced in cells; the placement takes them to millimetres.
        result.push_back(PathGeometry::fromPath(RichTrace::ToPath(curves))->transformed(toDoc));
    }
    return result;
}

UndoActionPtr replaceMatrixAction(qvArtDoc& model, const std::shared_ptr<art::Component>& component,
                                  const mat3& placement)
{
    if (!component || component->transform() == placement)
        return {};
    // An undo entry can outlive the model, so the pointer is a guarded one that turns null with
    // it. The component is held by shared ownership, and its transform is still set when the model
    // is gone.
    const QPointer<qvArtDoc> doc(&model);
    auto apply = [doc, component](const mat3& m) {
        component->setTransform(m);
        if (doc) {
            doc->rebuildCompositeModel();
            if (doc->owner())
                doc->owner()->markNeedsSave();
        }
        return true;
    };
    // Taken before the entry can run, as undo has to return to this matrix.
    const mat3 before = component->transform();
    UndoActionPtr entry = CreateUndoRedoBool(
        QStringLiteral("Replace Model Component Transform"),
        [apply, placement](CADDoc*) { return apply(placement); },
        [apply, before](CADDoc*) { return apply(before); });
    // Without an owner there is no undo stack to push to, so the entry is run here. Null will do
    // as its argument because both closures ignore the document they are given.
    if (model.owner())
        model.owner()->pushUndo(entry);
    else
        entry->redo(nullptr);
    return entry;
}
