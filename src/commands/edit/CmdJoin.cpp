/*
 * Joins selected open paths end to end, closing those whose own ends meet. doRunCommand collects
 * the open paths, may add the size of a screen pixel as a last, larger tolerance, and hands them
 * to joinPaths, which works on geometry alone. Its result is then mapped back by index to the
 * elements: absorbed ones are removed, the others take their new geometry, all in one undo entry.
 * A single open path skips this and is closed whatever its gap. hasOpenVectors answers beforehand
 * whether there is anything to do.
 */
#include "commands/edit/CmdJoin.h"

#include "actions/ReplaceGeometry.h"
#include "canvas/CADView.h"
#include "canvas/CommandWindow.h"
#include "document/CADDoc.h"

#include "cad2d/PathEndGrid.h"

#include <algorithm>

namespace {

CmdJoin theCmdJoin;

// Null for geometry that is not a path as well as for a closed path, so callers need only one
// test.
PathGeometry::ConstPtr asOpenPath(const ElementGeometryPtr& geometry)
{
    auto p = std::dynamic_pointer_cast<PathGeometry const>(geometry);
    return p && !p->nodes().isClosed() ? p : nullptr;
}

// Null counts as not open, which is how joinPaths passes over entries already absorbed into
// another.
bool isOpen(const PathGeometry::ConstPtr& p)
{
    return p && !p->nodes().isClosed();
}

} // namespace

CmdJoin::CmdJoin() : CadCommandEx(UndoBlocked) {}

CmdJoin::~CmdJoin() = default;

CmdJoin* CmdJoin::instance()
{
    return &theCmdJoin;
}

double CmdJoin::refreshTolerance(CommandWindow* window)
{
    const CADView* view = window ? window->view() : nullptr;
    // When zoomed out a pixel can span more than the largest built-in tolerance, and the wider of
    // the two is used. Without a view the built-in one stands.
    return std::max(kLadder[3], view ? view->pixelSize() : 0.0);
}

bool CmdJoin::selectionHasOpenVectors(CommandWindow* window, CADDoc* doc)
{
    return doc && hasOpenVectors(doc->selectedElements(), refreshTolerance(window));
}

bool CmdJoin::hasOpenVectors(const QVector<std::shared_ptr<DocElementEx>>& elements, double tolerance)
{
    if (elements.isEmpty())
        return false;
    // One open path qualifies at any gap, because closeSingle() can always add a closing segment.
    if (elements.size() == 1)
        return elements[0] && asOpenPath(elements[0]->geometry()) != nullptr;

    std::vector<PathGeometry::ConstPtr> open;
    open.reserve(elements.size());
    for (const auto& element : elements) {
        auto p = element ? asOpenPath(element->geometry()) : nullptr;
        if (!p)
            continue;
        // A path that can close on itself is enough; no partner is needed.
        if (p->endsMeet(tolerance))
            return true;
        open.push_back(std::move(p));
    }
    // The grid only narrows down which paths have ends near each other; canJoin() makes the
    // decision.
    PathEndGrid grid(tolerance);
    const int n = static_cast<int>(open.size());
    grid.reserve(n);
    for (int k = 0; k < n; ++k)
        grid.insert(k, open[k]->nodes());
    std::vector<int> near;
    for (int k = 0; k < n; ++k) {
        grid.candidates(open[k]->nodes(), near);
        // Testing only c > k looks at each pair once and keeps a path from being paired with
        // itself.
        for (int c : near)
            if (c > k && PathGeometry::canJoin(open[k], open[c], tolerance))
                return true;
    }
    return false;
}

CmdJoin::JoinResult CmdJoin::joinPaths(std::vector<PathGeometry::ConstPtr> paths,
                                       const std::vector<double>& ladder)
{
    JoinResult result;
    const int n = static_cast<int>(paths.size());
    std::vector<PathGeometry::ConstPtr>& geometry = result.geometries;
    // Slots keep their input index to the end: an absorbed path leaves a null behind and nothing
    // is shifted. Callers use this to find the element of a result.
    geometry = std::move(paths);
    std::vector<int> near;
    // Tolerances are taken in ladder order. With the smallest first, close ends pair up before a
    // larger tolerance can link them to something farther away.
    for (double t : ladder) {
        // Each rung files the ends as the smaller rungs left them.
        PathEndGrid grid(t);
        grid.reserve(n);
        for (int k = 0; k < n; ++k)
            if (isOpen(geometry[k]))
                grid.insert(k, geometry[k]->nodes());
        // One pass can miss a join because the search only looks forward. If path 0 touches 2 and
        // 2 touches 1, entry 0 takes 2 and has then gone past 1; the second pass joins 1.
        // kMaxPasses bounds the repetition.
        for (int pass = 0; pass < kMaxPasses; ++pass) {
            bool joinedInPass = false;
            for (int i = 0; i < n; ++i) {
                if (!isOpen(geometry[i]))
                    continue;
                // The later entries in order, each tried once against entry i as it has grown by
                // then: the first that joins is the one the pairwise scan would meet first.
                int last = i;
                // In a chain of paths 0, 1 and 2, entry 0 takes 1, grows, then takes 2 by its new
                // end. That leaves slots 1 and 2 null and absorbed as {1, 2}.
                while (isOpen(geometry[i])) {
                    grid.candidates(geometry[i]->nodes(), near);
                    PathGeometry::ConstPtr grown;
                    int taken = -1;
                    for (int c : near) {
                        // The grid offers near ends in both directions, and may still list a path
                        // that has closed since it was filed.
                        if (c <= last || !isOpen(geometry[c]))
                            continue;
                        grown = PathGeometry::joined(geometry[i], geometry[c], t);
                        if (grown) {
                            taken = c;
                            break;
                        }
                    }
                    if (taken < 0)
                        break;
                    // The grid must follow the slots: a removed path left in it would keep being
                    // offered as a candidate.
                    grid.remove(taken);
                    geometry[taken] = nullptr;
                    result.absorbed.push_back(taken);
                    // Two halves of one outline meet at both ends. The join links one pair and
                    // this closes the other, after which the loop stops because the entry is no
                    // longer open.
                    if (auto closed = grown->joinEnds(t))
                        grown = closed;
                    geometry[i] = grown;
                    // The old ends are gone, so the entry is filed again under the ends it has
                    // now.
                    grid.remove(i);
                    grid.insert(i, grown->nodes());
                    joinedInPass = true;
                    result.changed = true;
                    last = taken;
                }
                // Closing on itself comes after the search for partners, so a partner within reach
                // is preferred. It does not count as a join for the pass, since a closed path
                // offers no new ends to the others.
                if (isOpen(geometry[i]))
                    if (auto closed = geometry[i]->joinEnds(t)) {
                        geometry[i] = closed;
                        grid.remove(i);
                        result.changed = true;
                    }
            }
            // Without a join no end has moved, and another pass would find the same.
            if (!joinedInPass)
                break;
        }
    }
    return result;
}

bool CmdJoin::canRun(CommandWindow* window, CADDoc* doc, const CadCommandContext&)
{
    return selectionHasOpenVectors(window, doc);
}

CommandResult CmdJoin::closeSingle(CADDoc* doc, const std::shared_ptr<DocElementEx>& element,
                                   const PathGeometry::ConstPtr& geometry)
{
    // A copy, because the element still holds the old geometry, which the undo entry needs.
    path nodes = geometry->nodes();
    // Ends that nearly meet are pulled together; farther ones get a straight closing segment.
    if (!nodes.closeIfEndsMeet(kCloseByMoving))
        nodes.close();
    // The tabs are carried over, as the new geometry is built from nodes and would otherwise have
    // none.
    doc->pushUndo(createReplaceGeometryAction(element, PathGeometry::create(nodes, geometry->tabs())));
    return CommandResult::success();
}

CommandResult CmdJoin::doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext)
{
    QVector<std::shared_ptr<DocElementEx>> elements;
    std::vector<PathGeometry::ConstPtr> paths;
    for (const auto& element : doc->selectedElements())
        if (auto p = asOpenPath(element->geometry())) {
            // Both lists grow together, so an index into paths, and later into the join result,
            // also names its element. Closed paths and other geometry are left alone.
            elements.push_back(element);
            paths.push_back(std::move(p));
        }
    if (elements.isEmpty())
        return CommandResult::error("No open vectors were selected");

    std::vector<double> ladder(std::begin(kLadder), std::end(kLadder));
    const double pixel = window && window->view() ? window->view()->pixelSize() : 0.0;
    // Asked only when the pixel adds something to the built-in tolerances and is still below the
    // limit. Appending it keeps the ladder in rising order.
    if (pixel > kLadder[3] && pixel < kLargestAskedGap) {
        const bool mm = doc->displayMM();
        // Sizes are in millimetres internally: a pixel of 0.508 mm is shown as 0.0200 in.
        const QString text =
            tr("Would you like to include endpoints that appear to overlap in the window?\n\n"
               "This will include gaps up to %1 %2?")
                .arg(mm ? pixel : pixel / 25.4, 0, 'f', 4)
                .arg(mm ? QStringLiteral("mm") : QStringLiteral("in"));
        if (window->messageBoxQuestion(tr("Join"), text))
            ladder.push_back(pixel);
    }

    // joinPaths() would refuse a lone path with a wide gap, so it is closed directly.
    if (elements.size() == 1)
        return closeSingle(doc, elements[0], paths[0]);

    const JoinResult joined = joinPaths(paths, ladder);
    if (!joined.changed)
        return CommandResult::error("No vectors were close enough to join");

    QVector<std::shared_ptr<DocElementEx>> absorbed;
    for (int k : joined.absorbed)
        absorbed.push_back(elements[k]);
    QVector<std::shared_ptr<DocElementEx>> survivors;
    std::vector<ElementGeometryPtr> before, after;
    // Paths that found no partner are listed too; they are set to the geometry they already have.
    for (int k = 0; k < elements.size(); ++k)
        if (joined.geometries[k]) {
            survivors.push_back(elements[k]);
            // Read before the entry runs, while the element still has its original geometry.
            before.push_back(elements[k]->geometry());
            after.push_back(joined.geometries[k]);
        }
    UndoActionPtr entry = CreateUndoRedoBool(
        "Join Command",
        [absorbed, survivors, after](CADDoc* d) {
            // The entry keeps the removed elements alive, so undo puts the same objects back
            // instead of copies.
            d->removeElement(absorbed);
            for (int k = 0; k < survivors.size(); ++k)
                survivors[k]->setGeometry(after[k]);
            return true;
        },
        [absorbed, survivors, before](CADDoc* d) {
            // Absorbed elements need no geometry restored: the join changed only the survivors,
            // and these still hold their own.
            d->addElements(absorbed);
            for (int k = 0; k < survivors.size(); ++k)
                survivors[k]->setGeometry(before[k]);
            return true;
        });
    // Applied here and recorded as applied: the push does not run it again.
    entry->redo(doc);
    doc->pushUndo(entry);
    return CommandResult::success();
}
