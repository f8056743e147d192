/*
 * Exercises drag start, pointer exit and drop handling of a list view and a tree view by calling
 * their event handlers directly. A probe subclass makes the protected handlers callable and
 * records each drag in place of running it, so a test never blocks in a modal loop. Drops are
 * built by hand at chosen positions, then judged both by the accepted flags and by what the model
 * holds afterwards. The tree test goes further and follows a move between two groups through the
 * toolpath model to the document's undo entries.
 */
#include "../toolpaths/mark_toolpath.h"
#include "../toolpaths/toolpath_fixture.h"

#include "toolpaths/ToolpathManager.h"
#include "toolpaths/ToolpathModel.h"
#include "widgets/ListViewNoDrag.h"
#include "widgets/ToolpathTreeView.h"

#include "conditionwait.h"

#include <doctest/doctest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <vector>

namespace {

// Holds copies of the drag's properties, because the QDrag itself is deleted before a test looks
// at the record.
struct DragRun
{
    Qt::DropActions supported;
    Qt::DropAction defaultAction;
    QStringList formats;
    bool pixmap;
};

// The view with the modal drag loop replaced by a record of what it was given.
template <class View> class ProbeView : public View
{
public:
    using View::dragLeaveEvent;
    using View::dragMoveEvent;
    using View::dropEvent;
    using View::startDrag;
    using View::View;

    std::vector<DragRun> runs;

protected:
    // Takes over the QDrag and deletes it, so everything worth checking is copied out first.
    // Returning IgnoreAction reports a drag that ended with no drop, so the caller has no
    // completed move to act on.
    Qt::DropAction runDrag(QDrag* drag, Qt::DropActions supported, Qt::DropAction defaultAction) override
    {
        CHECK(drag->parent() == this);
        runs.push_back({supported, defaultAction, drag->mimeData()->formats(), !drag->pixmap().isNull()});
        delete drag;
        return Qt::IgnoreAction;
    }
};

// A model that has nothing to give for a drag.
class NoMimeModel : public QStandardItemModel
{
public:
    using QStandardItemModel::QStandardItemModel;
    QMimeData* mimeData(const QModelIndexList&) const override { return nullptr; }
};

void fill(QStandardItemModel& model)
{
    for (const char* text : {"Relief", "Texture", "Dome"})
        model.appendRow(new QStandardItem(text));
}

// Builds a fresh model and view for each row of the table, calls startDrag and compares the record
// with the row. The default action is MoveAction only where overwrite mode is on and a move is
// supported; with either missing the drag still runs, but with IgnoreAction as its default.
template <class View> void checkDragStart(const char* viewName)
{
    CAPTURE(viewName);
    const struct
    {
        const char* name;
        bool select;
        bool mime;
        Qt::DropActions supported;
        bool overwrite;
        bool runs;
        Qt::DropAction defaultAction;
    } cases[] = {
        {"nothing selected", false, true, Qt::MoveAction, true, false, Qt::IgnoreAction},
        {"no mime data", true, false, Qt::MoveAction, true, false, Qt::IgnoreAction},
        {"move, overwrite on", true, true, Qt::MoveAction | Qt::CopyAction, true, true, Qt::MoveAction},
        {"move, overwrite off", true, true, Qt::MoveAction, false, true, Qt::IgnoreAction},
        {"no move", true, true, Qt::CopyAction, true, true, Qt::IgnoreAction},
    };
    for (const auto& c : cases) {
        CAPTURE(c.name);
        // Declared before the view, so the view is destroyed first and never outlives its model.
        std::unique_ptr<QStandardItemModel> model(c.mime ? new QStandardItemModel : new NoMimeModel);
        fill(*model);
        ProbeView<View> view;
        view.setModel(model.get());
        view.setDragDropOverwriteMode(c.overwrite);
        // The pointer rests over an item either way: only the selection counts.
        view.setCurrentIndex(model->index(1, 0));
        if (!c.select)
            view.selectionModel()->clearSelection();
        view.startDrag(c.supported);
        // A REQUIRE, since runs[0] is read next and must exist.
        REQUIRE(view.runs.size() == (c.runs ? 1u : 0u));
        if (c.runs) {
            CHECK(view.runs[0].supported == c.supported);
            CHECK(view.runs[0].defaultAction == c.defaultAction);
            CHECK(view.runs[0].formats == model->mimeTypes());
            CHECK_FALSE(view.runs[0].pixmap);
        }
    }
}

// A drag move and a drop of the data at the viewport position, handed to the view as the drag
// manager would; whether each was accepted.
template <class View> std::pair<bool, bool> dragAndDrop(ProbeView<View>& view, QMimeData* data, QPoint at)
{
    // Neither event takes ownership of the data, so a caller can reuse one QMimeData for several
    // positions.
    QDragMoveEvent move(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    view.dragMoveEvent(&move);
    QDropEvent drop(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    view.dropEvent(&drop);
    return {move.isAccepted(), drop.isAccepted()};
}

} // namespace

TEST_CASE("reorder-only views start a drag only for a selection with data, without a picture")
{
    checkDragStart<ListViewNoDrag>("list");
    checkDragStart<ToolpathTreeView>("tree");
}

TEST_CASE("reorder-only views emit mouseExit once per exit of the pointer")
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* list = new ListViewNoDrag;
    auto* tree = new ToolpathTreeView;
    auto* other = new QWidget;
    other->setMinimumSize(100, 100);
    for (QWidget* w : std::initializer_list<QWidget*>{list, tree, other})
        layout->addWidget(w);
    window.resize(200, 400);
    window.show();
    REQUIRE(QTest::qWaitForWindowExposed(&window, tsupport::kConditionWaitMs));
    // The spies are attached once the window is up, so exits emitted while it was being shown are
    // not counted.
    QSignalSpy listExits(list, &ListViewNoDrag::mouseExit);
    QSignalSpy treeExits(tree, &ToolpathTreeView::mouseExit);

    const auto centre = [&](QWidget* w) { return w->mapTo(&window, w->rect().center()); };
    // Passing over the neutral widget after each view ends that view's hover before the next
    // begins. The spies are not cleared, so the expected total equals the round number.
    for (int round = 1; round <= 2; ++round) {
        CAPTURE(round);
        QTest::mouseMove(&window, centre(list));
        QTest::mouseMove(&window, centre(other));
        QTest::mouseMove(&window, centre(tree));
        QTest::mouseMove(&window, centre(other));
        CHECK(listExits.count() == round);
        CHECK(treeExits.count() == round);
    }
    // Moving within the view is no exit.
    QTest::mouseMove(&window, centre(list));
    QTest::mouseMove(&window, centre(list) + QPoint(3, 3));
    CHECK(listExits.count() == 2);
}

TEST_CASE("the list view takes drops inside itself only")
{
    QStandardItemModel model;
    fill(model);
    ProbeView<ListViewNoDrag> view;
    view.setModel(&model);
    view.setDragDropMode(QAbstractItemView::DragDrop);
    view.resize(200, 200);
    view.show();
    REQUIRE(QTest::qWaitForWindowExposed(&view, tsupport::kConditionWaitMs));

    std::unique_ptr<QMimeData> data(model.mimeData({model.index(0, 0)}));
    // Valid x positions run from 0 to width - 1: in a view 200 wide, 199 is inside and 200 is
    // already outside.
    const QPoint lastInside(view.width() - 1, 5);
    const QPoint outside(view.width(), 5);
    CHECK(dragAndDrop(view, data.get(), outside) == std::make_pair(false, false));
    CHECK(model.rowCount() == 3);
    // One pixel further in, the drop lands (on the view's empty part: the model appends a copy).
    CHECK(dragAndDrop(view, data.get(), lastInside) == std::make_pair(true, true));
    CHECK(model.rowCount() == 4);
    // Leaving during a drag does nothing of its own.
    QDragLeaveEvent leave;
    // Accepted beforehand, so that finding it ignored afterwards proves the handler itself changed
    // the flag.
    leave.accept();
    view.dragLeaveEvent(&leave);
    CHECK_FALSE(leave.isAccepted());
}

namespace {

class UndoDocument : public fixture::TestDocument
{
public:
    // Calls the ToolpathDocument implementation directly, then counts the entry, so undo still
    // works as usual while the test can tell how many steps were pushed.
    void pushUndo(UndoActionPtr entry) override
    {
        ToolpathDocument::pushUndo(entry);
        ++pushed;
    }
    int pushed = 0;
};

// Keeps the group's order, so comparing the lists checks position as well as membership.
QStringList uuids(const ToolpathGroup::Ptr& group)
{
    QStringList out;
    for (const IToolpath::Ptr& t : group->toolpaths())
        out << t->uuid();
    return out;
}

} // namespace

TEST_CASE("the toolpath tree moves a toolpath by a drop inside it and refuses one outside")
{
    UndoDocument doc;
    ToolpathManager manager(&doc);
    // Watches the model for the whole test and aborts on inconsistent indexes or row signals,
    // including those emitted during the move.
    QAbstractItemModelTester tester(manager.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    ToolpathGroup::Ptr a = manager.createGroup("A");
    ToolpathGroup::Ptr b = manager.createGroup("B");
    // The string passed to create serves as the uuid that findToolpath and the lists below rely
    // on.
    for (int i = 0; i < 3; ++i) {
        a->addToolpath(fixture::MarkToolpath::create(nullptr, QString("a%1").arg(i)));
        b->addToolpath(fixture::MarkToolpath::create(nullptr, QString("b%1").arg(i)));
    }
    ToolpathModel& model = *manager.model();

    ProbeView<ToolpathTreeView> view;
    view.setModel(&model);
    view.setDragDropMode(QAbstractItemView::DragDrop);
    view.setHeaderHidden(true);
    view.expandAll();
    view.resize(300, 400);
    view.show();
    REQUIRE(QTest::qWaitForWindowExposed(&view, tsupport::kConditionWaitMs));

    // Both indexes describe the layout before the move; a0 has to be looked up again once the drop
    // has changed its parent.
    const QModelIndex a0 = model.indexOfToolpath(manager.findToolpath("a0").get());
    const QModelIndex b1 = model.indexOfToolpath(manager.findToolpath("b1").get());
    std::unique_ptr<QMimeData> data(model.mimeData({a0}));
    // An item in a collapsed group or scrolled out of sight would give no usable drop point, hence
    // the expandAll above and the REQUIRE below.
    const QPoint onB1 = view.visualRect(b1).center();
    REQUIRE(view.viewport()->rect().contains(onB1));

    // One point each past the right, bottom and left edges, with the other coordinate kept on b1
    // so that only the crossed edge can cause the refusal.
    for (const QPoint outside :
         {QPoint(view.width(), onB1.y()), QPoint(onB1.x(), view.height()), QPoint(-1, onB1.y())}) {
        CAPTURE(outside);
        CHECK(dragAndDrop(view, data.get(), outside) == std::make_pair(false, false));
    }
    CHECK(uuids(a) == QStringList{"a0", "a1", "a2"});
    CHECK(doc.pushed == 0);

    // Run once and stored, because a repeated drop would change the model again.
    const auto accepted = dragAndDrop(view, data.get(), onB1);
    CHECK(accepted.first);
    CHECK(accepted.second);
    CHECK(uuids(a) == QStringList{"a1", "a2"});
    // Dropping on the centre of b1 puts a0 in front of it, at row 1 of group B.
    CHECK(uuids(b) == QStringList{"b0", "a0", "b1", "b2"});
    // Leaving one group and entering another counts as a single undo step.
    CHECK(doc.pushed == 1);
    // The view still shows every row where the model has it.
    view.expandAll();
    // visualRect gives an invalid rectangle for a row the view does not lay out, so a valid one
    // shows that a0 is displayed under its new parent.
    CHECK(view.visualRect(model.indexOfToolpath(manager.findToolpath("a0").get())).isValid());
}
