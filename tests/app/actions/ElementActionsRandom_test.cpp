/*
 * Applies a random run of element steps to a document, undoes them all, redoes them all and checks
 * that nothing is lost. Snapshots are taken at the start, after the steps, after the undo and
 * after the redo; a Python script then compares the first with the third and the second with the
 * fourth. The count of steps must also match the number of undo calls, so each counted step has to
 * stand for one undo entry.
 */
#include "actions/ElementActions.h"
#include "actions/GeometryReplacement.h"
#include "actions/ReplaceElementPath.h"
#include "actions/ReplaceGeometry.h"

#include "actionfixture.h"

#include "cad2d/CircleGeometry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <random>

using namespace actiontests;
using DocActions::ElementList;

namespace {

// The elements as JSON and each toolpath's element identifiers, for Python to compare as sets.
QByteArray snapshot(ToolpathDoc& f)
{
    QJsonArray elements;
    for (const auto& e : f.doc->elements())
        elements.append(e->toJson());
    QJsonObject toolpaths;
    for (const auto& t : {f.t1, f.t2})
        toolpaths.insert(t->uuid(), QJsonArray::fromStringList(t->elementIds()));
    QJsonObject o;
    o.insert("elements", elements);
    o.insert("toolpaths", toolpaths);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Prints "same" or a list of differences. Sorted keys and sorted elements make order irrelevant,
// and comparing the length with that of the set catches an element present twice. Toolpath
// identifiers are compared as sets: b, a, a becomes a, b.
const char* kCompare = R"(
import json, sys
def canon(path):
    with open(path) as f:
        o = json.load(f)
    elements = [json.dumps(e, sort_keys=True) for e in o["elements"]]
    ids = {k: sorted(set(v)) for k, v in o["toolpaths"].items()}
    return sorted(elements), len(elements) == len(set(elements)), ids
bad = []
for a, b in [(sys.argv[1], sys.argv[2]), (sys.argv[3], sys.argv[4])]:
    ea, ua, ia = canon(a)
    eb, ub, ib = canon(b)
    if ea != eb or not ua or not ub:
        bad.append("elements differ: %s %s" % (a, b))
    if ia != ib:
        bad.append("toolpath ids differ: %s %s" % (a, b))
print("\n".join(bad) if bad else "same")
)";

// The list must not be empty: both bounds are inclusive, so size 0 would ask for the invalid range
// 0 to -1.
template <class T> T pick(std::mt19937_64& rng, const QVector<T>& list)
{
    return list[int(std::uniform_int_distribution<int>(0, list.size() - 1)(rng))];
}

// Takes each element with a chance of 0.3 and keeps the order. The result may be empty, so the
// steps are tried with empty lists too.
ElementList someOf(std::mt19937_64& rng, const ElementList& list)
{
    ElementList out;
    for (const auto& e : list)
        if (std::bernoulli_distribution(0.3)(rng))
            out.append(e);
    return out;
}

} // namespace

TEST_CASE("random element steps undo to the start and redo to the end")
{
    auto rng = tsupport::MakeRng();
    ToolpathDoc f;
    std::uniform_real_distribution<double> coord(-50, 50);
    for (int i = 0; i < 8; ++i) {
        // Odd turns go through the fixture's add; even turns build an open line, which the next
        // statement adds to the document. Turns 0, 3 and 6 also get a group.
        auto e = i % 2 ? f.add(coord(rng), coord(rng)) : doctests::openLine(coord(rng), coord(rng));
        if (i % 2 == 0)
            f.doc->addElement(e);
        if (i % 3 == 0)
            e->setGroups({"G"});
        if (std::bernoulli_distribution(0.5)(rng))
            f.t1->addElement(e);
        if (std::bernoulli_distribution(0.5)(rng))
            f.t2->addElement(e);
    }
    // Forgets the set-up, so that undoing until nothing is left ends at the start snapshot and not
    // before it.
    f.doc->clearUndo();
    const QByteArray start = snapshot(f);

    // The third argument stays positive: coord runs from -50 to 50, which gives 0.5 to 1.5.
    auto circle = [&] { return CircleGeometry::create(coord(rng), coord(rng), 1 + coord(rng) / 100); };
    auto selectSome = [&] { f.doc->setSelectedElements(someOf(rng, f.doc->elements())); };
    const auto shift = [](ElementGeometryPtr g) { return g->translated(3, -2); };
    const auto changes = QVector<DocActions::SelectionChange>{
        DocActions::KeepSelection, DocActions::SelectAdded, DocActions::ExtendSelection};

    int steps = 0;
    for (int i = 0; i < 60; ++i) {
        const ElementList all = f.doc->elements();
        UndoActionPtr step;
        const int kind = std::uniform_int_distribution<int>(0, 13)(rng);
        // Several of the kinds 0 to 11 pick an existing element, which an empty document cannot
        // give. Kinds 12 and 13 bring their own, so a document emptied by deletions can fill
        // again.
        if (all.isEmpty() && kind < 12)
            continue;
        switch (kind) {
        case 0:
            step = DocActions::deleteElements(someOf(rng, all), f.doc.get());
            break;
        case 1:
            step = DocActions::deleteElement(pick(rng, all), f.doc.get());
            break;
        case 2: {
            ElementList copies;
            step = DocActions::duplicateWithToolpaths(f.doc.get(), someOf(rng, all), rng() % 2, rng() % 2,
                                                      rng() % 2, copies, shift);
            break;
        }
        case 3:
            selectSome();
            DocActions::duplicateSelected(f.doc.get(), 5, rng() % 2);
            // Counted here because this call returns no action to push. The final check therefore
            // expects it to leave one undo entry itself, even when the random selection is empty.
            ++steps;
            break;
        case 4:
            selectSome();
            step = DocActions::nudgeSelected(f.doc.get(), QPointF(coord(rng), coord(rng)));
            break;
        case 5:
            step = createReplaceGeometryAction(pick(rng, all), GeometryList{circle(), circle(), circle()});
            break;
        case 6:
            step = createReplaceGeometryAction(someOf(rng, all), shift);
            break;
        case 7: {
            const ElementList some = someOf(rng, all);
            GeometryList gs;
            // One circle for each chosen element, so that both lists have the same length.
            for (int k = 0; k < some.size(); ++k)
                gs.push_back(circle());
            step = DocActions::replaceGeometry(some, gs);
            break;
        }
        case 8: {
            // A drag: the shapes change live, the step records what they were.
            const ElementList some = someOf(rng, all);
            GeometryList before;
            for (const auto& e : some) {
                // Saved before the change; the other way round, the step would record the moved
                // shape as the old one.
                before.push_back(e->geometry());
                e->setGeometry(e->geometry()->translated(1, 1));
            }
            step = DocActions::alreadyReplacedGeometry(some, before);
            if (!step) // nothing was dragged
                continue;
            break;
        }
        case 9: {
            const auto e = pick(rng, all);
            const auto paths = e->geometry()->paths();
            // Node 1 is read below, so the element needs a single path with at least two nodes.
            // Otherwise the turn passes without a step, and fewer than 60 may be pushed.
            if (paths.size() != 1 || paths[0].nodeCount() < 2)
                continue;
            const auto p = paths[0].node(1).point;
            step = replaceElementPathAction(e, p.x, p.y, 0.01);
            break;
        }
        case 10:
            // The snapshots have no separate entry for the selection; the undo count still covers
            // this step.
            step = DocActions::setSelection(f.doc->selectedElements(), someOf(rng, all));
            break;
        case 11: {
            ElementList fresh{DocElementEx::create(DocElementEx::newId(), circle())};
            step = DocActions::addElements(f.doc.get(), fresh, pick(rng, changes));
            break;
        }
        case 12: {
            ElementList fresh{DocElementEx::create(DocElementEx::newId(), circle())};
            // One entry for the one fresh element, listing its toolpaths: f.t1, and about half the
            // time f.t2 as well.
            DocActions::ToolpathLinks links{{f.t1}};
            if (rng() % 2)
                links[0].append(f.t2);
            step = DocActions::addElements(fresh, links, rng() % 2);
            break;
        }
        default:
            step = DocActions::addGeometries(f.doc.get(), {circle(), circle()}, pick(rng, changes));
            break;
        }
        // A null step means there was nothing to do; it is neither pushed nor counted.
        if (step) {
            f.doc->pushUndo(step);
            ++steps;
        }
    }
    MESSAGE("steps pushed: " << steps);
    const QByteArray end = snapshot(f);

    int undone = 0;
    while (f.doc->canUndo()) {
        f.doc->undo();
        ++undone;
    }
    // Fails if a step left no undo entry or more than one, even where the snapshots agree.
    CHECK(undone == steps);
    const QByteArray afterUndo = snapshot(f);
    while (f.doc->canRedo())
        f.doc->redo();
    const QByteArray afterRedo = snapshot(f);

    tsupport::TempDir dir;
    // The order matters, because the script compares its first argument with the second and its
    // third with the fourth.
    const std::vector<std::pair<std::string, QByteArray>> files{
        {"start.json", start}, {"undone.json", afterUndo}, {"end.json", end}, {"redone.json", afterRedo}};
    std::vector<std::string> args;
    for (const auto& file : files) {
        tsupport::WriteBytes(dir.file(file.first), file.second.toStdString());
        args.push_back(dir.file(file.first));
    }
    const auto r = tsupport::RunPython(kCompare, args);
    // The script exits normally even when it finds differences, so another exit code means that
    // the script itself failed. Differences show up in the output checked next.
    REQUIRE(r.exitCode == 0);
    CHECK(r.out == "same\n");
}
