/*
 * Turns the reader's tree of groups and shapes into document elements, and later adds them to a
 * document with the chosen options. convert() walks the tree through Converter, which multiplies
 * the transforms on the way down, makes an element from each usable subpath and files it in the
 * bucket of its layer; afterwards it counts open elements and gathers the bounds. apply() then
 * changes those same elements in place (scale, groups, layer) before adding them, so a set is
 * meant to be applied once. The unit table at the top serves both steps and the dialog.
 */
#include "commands/files/import/DxfImportSet.h"

#include "actions/ElementActions.h"
#include "document/CADDoc.h"
#include "elements/Layer.h"

#include "base/uuidmap.h"
#include "cad2d/PathGeometry.h"

#include <QHash>
#include <QStringList>

#include <cmath>
#include <unordered_map>
#include <variant>

namespace dxfunits {

// kMillimetreRow is an index into this table, so reordering the rows means changing that constant
// too.
const std::array<Row, 5>& rows()
{
    static const std::array<Row, 5> table{{
        {"Inch", 25.4},
        {"Feet", 304.8},
        {"MM", 1.0},
        {"CM", 10.0},
        {"Meters", 1000.0},
    }};
    return table;
}

// The comparison is absolute: 304.8 gives row 1, 25.4004 still gives row 0, and 914.4 matches
// nothing and ends as millimetres.
int rowFor(double factor)
{
    const auto& table = rows();
    for (int i = 0; i < static_cast<int>(table.size()); ++i)
        if (std::fabs(factor - table[i].mmPerUnit) < kRowTolerance)
            return i;
    return kMillimetreRow;
}

namespace {
// An index outside the table, such as the -1 of a combo box without a selection, is read as
// millimetres.
const Row& rowAt(int row)
{
    const auto& table = rows();
    return table[row >= 0 && row < static_cast<int>(table.size()) ? row : kMillimetreRow];
}
} // namespace

// For a file factor of 25.4 and the CM row this is 10 / 25.4, about 0.394: a line of 2 units, held
// as 50.8 mm, becomes 20 mm.
double ratio(int row, double fileFactor)
{
    if (std::fabs(fileFactor) < kZeroFactor)
        return 1.0;
    return double(rowAt(row).mmPerUnit) / double(fileFactor);
}

double boundsRatio(int row, double fileFactor)
{
    if (std::fabs(fileFactor) < kZeroFactor)
        return rowAt(row).mmPerUnit;
    return double(rowAt(row).mmPerUnit) / double(fileFactor);
}

} // namespace dxfunits

namespace {

// A scale this close to 1 leaves the geometry as it is.
constexpr double kUnitRatioTolerance = 1e-6;

// Whether a group's paths, at any depth, all lie on one layer. Kept per group so that nested
// groups are scanned once however deep the walk goes.
struct LayerSummary
{
    bool hasPath = false;
    bool mixed = false;
    std::string layer;
};

// Holds the state of one conversion. It writes straight into the set given to it, which must
// outlive it.
class Converter
{
public:
    explicit Converter(DxfImportSet& set) : m_set(set) {}

    // Walks one group. The list holds the identifiers of the enclosing groups, outermost first;
    // the group passed in adds none for itself, so children of the root start ungrouped.
    void group(const importlib::ImportGroup& group, const QTransform& m, const QStringList& groups)
    {
        // QTransform applies the left factor first: the group's own transform, then that of its
        // parents. A group scaled by 2 inside one moved by 10 takes x = 1 to 12, where the other
        // order would give 22.
        const QTransform inner = dxfsegments::toQTransform(group.transform) * m;
        for (const importlib::ImportElement& child : group.children) {
            if (const auto* shape = std::get_if<importlib::ImportShape>(&child.node)) {
                this->shape(*shape, inner, groups);
            } else if (const auto* nested = std::get_if<importlib::ImportGroup>(&child.node)) {
                // A group with paths on several layers is dissolved: its children join the
                // enclosing groups instead. Groups inside it are judged on their own, so two
                // subgroups on one layer each both survive.
                if (summary(*nested).mixed) {
                    m_set.groupsRemoved = true;
                    this->group(*nested, inner, groups);
                } else {
                    const QString id = newUuidString();
                    QStringList longer = groups;
                    if (longer.isEmpty() || longer.last() != id)
                        longer.append(id);
                    this->group(*nested, inner, longer);
                }
            }
        }
    }

private:
    void shape(const importlib::ImportShape& shape, const QTransform& m, const QStringList& groups)
    {
        const dxfsegments::Path mapped = dxfsegments::mapShape(shape, m);
        for (const dxfsegments::Subpath& subpath : mapped.subpaths) {
            path curve = curvePathOf(subpath);
            // Scaling comes after the whole transform chain, so offsets given in drawing units are
            // converted to millimetres as well.
            if (m_set.unitFactor != 1.0)
                curve.scale(m_set.unitFactor, 0.0, 0.0);
            // A lone move draws nothing. Skipping it before bucket() is called also keeps a layer
            // without elements from getting a bucket.
            if (curve.nodeCount() < 2)
                continue;
            auto element = DocElementEx::create(DocElementEx::newId(), PathGeometry::fromPath(curve));
            if (!groups.isEmpty()) {
                // The walk hands the outermost group down first; elements list it last.
                QStringList innermostFirst;
                innermostFirst.reserve(groups.size());
                for (auto it = groups.crbegin(); it != groups.crend(); ++it)
                    innermostFirst.append(*it);
                element->setGroups(innermostFirst);
                // Set only when an element really carries a group, so empty groups in the file do
                // not count.
                m_set.hasGroups = true;
            }
            bucket(mapped.layer).elements.append(std::move(element));
        }
    }

    // The reference points into a vector and holds only until another bucket is added. For the
    // same reason the index map stores positions, not pointers.
    DxfLayerBucket& bucket(const std::string& layer)
    {
        const auto found = m_bucketIndex.find(layer);
        if (found != m_bucketIndex.end())
            return m_set.buckets[found->second];
        // Must come before the push_back, while size() is still the position of the new bucket.
        m_bucketIndex.emplace(layer, m_set.buckets.size());
        m_set.buckets.push_back({layer, {}});
        return m_set.buckets.back();
    }

    // Works upward from the children and keeps the result under the group's address, so the tree
    // must stay in place during the conversion. References into an unordered_map survive later
    // insertions, so the recursion does not spoil earlier results.
    const LayerSummary& summary(const importlib::ImportGroup& group)
    {
        const auto found = m_summaries.find(&group);
        if (found != m_summaries.end())
            return found->second;
        LayerSummary s;
        // A child without paths has no say. The first path sets the layer; a different layer
        // later, or a child that is already mixed, marks the group as mixed for good.
        auto take = [&s](bool hasPath, bool mixed, const std::string& layer) {
            if (!hasPath)
                return;
            if (mixed || (s.hasPath && s.layer != layer))
                s.mixed = true;
            if (!s.hasPath) {
                s.hasPath = true;
                s.layer = layer;
            }
        };
        for (const importlib::ImportElement& child : group.children) {
            if (const auto* shape = std::get_if<importlib::ImportShape>(&child.node)) {
                take(true, false, shape->layer);
            } else if (const auto* nested = std::get_if<importlib::ImportGroup>(&child.node)) {
                const LayerSummary inner = summary(*nested);
                take(inner.hasPath, inner.mixed, inner.layer);
            }
        }
        return m_summaries.emplace(&group, std::move(s)).first->second;
    }

    DxfImportSet& m_set;
    std::unordered_map<std::string, std::size_t> m_bucketIndex;
    std::unordered_map<const importlib::ImportGroup*, LayerSummary> m_summaries;
};

} // namespace

path curvePathOf(const dxfsegments::Subpath& subpath)
{
    using dxfsegments::Kind;
    path curve;
    // Tracked because a quadratic segment does not carry its own start, which its conversion to a
    // cubic needs.
    double x = 0.0, y = 0.0; // the current point
    bool explicitClose = false;
    for (const dxfsegments::Segment& s : subpath.segments) {
        switch (s.kind) {
        case Kind::Move:
            if (curve.isEmpty())
                curve.moveTo(s.x0, s.y0);
            else
                curve.lineTo(s.x0, s.y0);
            break;
        case Kind::Line:
            curve.lineTo(s.x0, s.y0);
            break;
        case Kind::Cubic:
            // The path takes the end point first and then the two control points, while the
            // segment stores them in drawing order.
            curve.cubicTo(s.x2, s.y2, s.x0, s.y0, s.x1, s.y1);
            break;
        case Kind::Quadratic:
            // Each cubic control point lies two thirds of the way from an end to the quadratic's
            // control point. From (0,0) over (3,3) to (6,0) they are (2,2) and (4,2).
            curve.cubicTo(s.x1, s.y1, x + 2.0 / 3.0 * (s.x0 - x), y + 2.0 / 3.0 * (s.y0 - y),
                          s.x1 + 2.0 / 3.0 * (s.x0 - s.x1), s.y1 + 2.0 / 3.0 * (s.y0 - s.y1));
            break;
        case Kind::Arc:
            curve.arcTo(s.largeArc, s.sweep, s.x2, s.y2, s.x0, s.y0, s.x1);
            break;
        case Kind::Close:
            curve.close();
            explicitClose = true;
            break;
        }
        dxfsegments::endPoint(s, x, y);
    }
    // The flag and a close segment can both be present; the test keeps the path from being closed
    // twice.
    if (subpath.closed && !explicitClose)
        curve.close();
    return curve;
}

DxfImportSet DxfImportSet::convert(const importlib::ImportResult& result)
{
    DxfImportSet set;
    // Must be set before the walk, since shape() scales by it.
    set.unitFactor = result.unitScale;
    set.unitsDeclared = result.hasUnits;
    for (const std::string& warning : result.warnings)
        set.warnings += QString::fromStdString(warning) + QLatin1Char('\n');

    Converter(set).group(result.root, QTransform(), {});

    if (set.groupsRemoved) {
        // The last warning already ended its line, so this break leaves a blank line before the
        // note about groups.
        if (!set.warnings.isEmpty())
            set.warnings += QLatin1Char('\n');
        set.warnings += QStringLiteral("Groups spanning multiple layers were removed.");
    }
    for (const DxfLayerBucket& bucket : set.buckets) {
        for (const auto& element : bucket.elements) {
            const ElementGeometryPtr geometry = element->geometry();
            if (geometry->isOpen())
                ++set.openCount;
            if (geometry->firstPath().isEmpty())
                continue;
            // Normalizing makes left and top the smaller values, so the two opposite corners cover
            // the whole box.
            const QRectF r = geometry->boundingRect().normalized();
            set.bounds.Include(r.left(), r.top());
            set.bounds.Include(r.right(), r.bottom());
        }
    }
    return set;
}

int DxfImportSet::elementCount() const
{
    int count = 0;
    for (const DxfLayerBucket& bucket : buckets)
        count += bucket.elements.size();
    return count;
}

// The list shares the elements with the buckets; changing one through it changes the set itself.
QVector<std::shared_ptr<DocElementEx>> DxfImportSet::elements() const
{
    QVector<std::shared_ptr<DocElementEx>> all;
    all.reserve(elementCount());
    for (const DxfLayerBucket& bucket : buckets)
        all += bucket.elements;
    return all;
}

// Edits the elements first and adds them last, so they enter the document with their final size,
// groups and layer.
void DxfImportSet::apply(CADDoc* doc, const DxfImportOptions& options)
{
    const QVector<std::shared_ptr<DocElementEx>> all = elements();
    const double ratio = dxfunits::ratio(options.unitRow, unitFactor);
    if (std::fabs(ratio - 1.0) > kUnitRatioTolerance)
        for (const auto& element : all)
            element->setGeometry(element->geometry()->scaled(ratio, 0.0, 0.0));
    if (!options.preserveGroups)
        for (const auto& element : all)
            element->setGroups({});

    UndoActionPtr layersEntry;
    if (options.currentLayer) {
        const Layer active = doc->activeLayer();
        for (const auto& element : all)
            element->setLayer(active);
    } else {
        const std::vector<Layer> before = doc->layers();
        std::vector<Layer> after = before;
        QHash<QString, QString> idByName;
        // When several layers share a name, the first one in the document's order receives the
        // elements.
        for (const Layer& layer : before)
            if (!idByName.contains(layer.name))
                idByName.insert(layer.name, layer.uuid);
        bool created = false;
        for (const DxfLayerBucket& bucket : buckets) {
            const QString name = QString::fromStdString(bucket.name);
            Layer record;
            // Elements without a layer name go to the active layer rather than to a new nameless
            // one.
            if (name.isEmpty()) {
                record = doc->activeLayer();
            } else if (const auto found = idByName.constFind(name); found != idByName.constEnd()) {
                record = doc->findLayerRecord(found.value());
            } else {
                record.name = name; // a fresh identifier, black, visible, unlocked
                after.push_back(record);
                idByName.insert(name, record.uuid);
                created = true;
            }
            for (const auto& element : bucket.elements)
                element->setLayer(record);
        }
        if (created) {
            // The new layers go in before the elements that refer to them are added. The undo
            // entry holds copies of both whole lists and swaps one for the other.
            doc->setLayers(after);
            layersEntry = CreateUndoRedoBool(
                QStringLiteral("Create Imported Layers"),
                [after](CADDoc* d) {
                    d->setLayers(after);
                    return true;
                },
                [before](CADDoc* d) {
                    d->setLayers(before);
                    return true;
                });
        }
    }

    UndoActionPtr added = DocActions::addElements(doc, all, DocActions::SelectAdded);
    // Both steps are joined so that one undo takes back the elements and the new layers together;
    // without new layers the plain entry is enough.
    doc->pushUndo(layersEntry ? CreateUndo(QStringLiteral("Import DXF"), layersEntry, added) : added);
}
