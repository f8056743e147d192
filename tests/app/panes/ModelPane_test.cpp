// The Model tab on a window stand-in with a real document: the component list under the item
// model checker, the menu of a row, the double click, the handles' life and the undo watch.

#include "modeltabfixture.h"
#include "panefixture.h"

#include "canvas/CADView.h"
#include "canvas/DocScene.h"
#include "canvas/TransformRect2.h"
#include "panes/ModelPane.h"
#include "relief/shapes/ModelShape.h"
#include "undo/undo_action.h"

#include <doctest/doctest.h>

#include <QAbstractItemModelTester>
#include <QGroupBox>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using modeltab::idOf;

namespace {

// Exercises the Model tab's pane with mouse clicks and direct calls of its handlers, then reads
// the effect from the window's recorded calls, the recorded menus and the document. Each test case
// builds one ModelTab, which gives the window a document with three components before it creates
// the pane on that window. Clicking a row puts transform handles on its component; handlesOn() and
// noHandles() compare the pane, the view and the transform box in one go, so a half-finished
// change fails. enqueued() empties the call record as it reads it. A test that binds another
// document must replace the model tester and bind the first one back before it ends.
struct ModelTab
{
    ModelTab()
    {
        doc->setDisplayMM(true);
        // The pane's list is expected to show this document's components without any
        // onNewDocument() call, so the window needs its document before the pane is built.
        window.doc = doc.get();
        components = modeltab::addThreeComponents(*doc->artDoc());
        pane = std::make_unique<ModelPane>(nullptr, &window);
        pane->resize(400, 700);
        pane->show();
        REQUIRE(list()->model() == doc->artDoc()->components());
        // In Fatal mode an inconsistent model signal or index ends the run at the moment it
        // occurs, instead of showing up later as a puzzling failed check.
        tester = std::make_unique<QAbstractItemModelTester>(
            list()->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    }

    QListView* list() const { return pane->findChild<QListView*>("listView"); }
    // Stops the test case with the widget's name when the lookup fails, so callers use the result
    // without a null check.
    QWidget* widget(const char* name) const
    {
        auto* found = pane->findChild<QWidget*>(QString::fromLatin1(name));
        REQUIRE_MESSAGE(found, name);
        return found;
    }
    // In viewport coordinates, which both the simulated clicks and onListMenu() take.
    QPoint rowCentre(int row) const { return list()->visualRect(list()->model()->index(row, 0)).center(); }
    void clickRow(int row) { QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, rowCentre(row)); }
    // As the user's: a click, then the second press that makes it double.
    void doubleClickRow(int row)
    {
        clickRow(row);
        QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, rowCentre(row));
    }
    // The menu of a row, answered with ENTRY (none: closed without a choice).
    void menuOn(int row, const QString& entry = QString())
    {
        // Set on each call, so that an entry chosen for an earlier menu cannot answer this one.
        recorded.choose = entry;
        pane->onListMenu(rowCentre(row));
    }
    // Returns the commands queued since the last call, without their eight-character prefix:
    // "enqueue ImportStl[]" comes back as "ImportStl[]".
    QStringList enqueued()
    {
        QStringList taken;
        for (const QString& call : window.calls)
            if (call.startsWith("enqueue "))
                taken << call.mid(8);
        // This drops the calls of other kinds as well, so a test interested in those has to read
        // window.calls before it calls enqueued().
        window.calls.clear();
        return taken;
    }
    // True only if the handles exist, belong to the row's component, receive the view's events,
    // lie in the document's scene and have their button box showing. The row indexes the
    // components of the set-up, so it must be 0 to 2; a component added later has no entry there.
    bool handlesOn(int row) const
    {
        TransformRectModel* handles = pane->transformHandles();
        return handles && handles->component() == components[static_cast<std::size_t>(row)] &&
               window.view()->eventHandler() == handles && handles->scene() == doc->scene() &&
               widget("transformBox")->isVisibleTo(pane.get());
    }
    // The counterpart of handlesOn(), but not its plain negation: handles gone from the pane yet
    // still set as the view's event handler satisfy neither.
    bool noHandles() const
    {
        return !pane->transformHandles() && !window.view()->eventHandler() &&
               !widget("transformBox")->isVisibleTo(pane.get());
    }
    // Objects given to deleteLater() die only when their deferred delete event is delivered, so a
    // test that checks for their end has to deliver it itself.
    static void settleDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // The order of the members matters. The reference below binds to the fixture's document, and
    // destruction runs backwards: the tester goes first, then the pane, and only then the window
    // and the document they use.
    doctests::DocFixture fixture;
    std::unique_ptr<CADDoc>& doc = fixture.doc;
    panetests::PaneWindow window;
    panetests::Recorded recorded;
    std::vector<std::shared_ptr<art::Component>> components;
    std::unique_ptr<ModelPane> pane;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

} // namespace

TEST_CASE("model tab: rows carry the component ids; a menu only on a row, with its four entries")
{
    ModelTab f;
    QAbstractItemModel* model = f.list()->model();
    REQUIRE(model->rowCount() == 3);
    for (int row = 0; row < 3; ++row)
        CHECK(model->index(row, 0).data(Qt::UserRole + 1).toString() == idOf(f.components[std::size_t(row)]));

    // Below the last row: nothing to offer, the chooser is never asked.
    const QRect last = f.list()->visualRect(model->index(2, 0));
    // The point 20 pixels below the last row must still lie in the viewport, or the check would
    // not be about the empty part of the list.
    REQUIRE(last.bottom() + 20 < f.list()->viewport()->height());
    f.pane->onListMenu(QPoint(last.center().x(), last.bottom() + 20));
    CHECK(f.recorded.menus.isEmpty());

    f.menuOn(2);
    CHECK(f.recorded.menus == QStringList{"Edit Component|Delete|Disable|Create Outline Vectors"});
    // Changed directly on the component, not through the menu: the third entry has to follow the
    // component's state at the time the menu opens.
    f.components[2]->setVisible(false);
    f.menuOn(2);
    CHECK(f.recorded.menus.last() == "Edit Component|Delete|Enable|Create Outline Vectors");
    // Closed without a choice: nothing queued, nothing changed.
    CHECK(f.enqueued().isEmpty());
    CHECK_FALSE(f.components[2]->visible());
}

TEST_CASE(
    "model tab: Disable hides with one rebuild and no undo entry and drops the handles; Enable keeps them")
{
    ModelTab f;
    // The count runs on through the test: 1 after Disable, 2 after Enable.
    QSignalSpy rebuilds(f.doc->artDoc().get(), &qvArtDoc::renderDataComplete);
    const int undoEntries = f.doc->undoStack().undoList().size();
    // Adding the components may already count as a change, so the document is marked saved here;
    // needsSave() below then speaks for Disable alone.
    f.doc->markSaved();

    f.clickRow(1);
    REQUIRE(f.handlesOn(1));
    f.menuOn(1, "Disable");
    CHECK_FALSE(f.components[1]->visible());
    CHECK(rebuilds.count() == 1);
    CHECK(f.list()->model()->index(1, 0).data(Qt::FontRole).value<QFont>().strikeOut());
    CHECK(f.noHandles());
    CHECK(f.doc->undoStack().undoList().size() == undoEntries);
    // Not undoable, but the stored model changed.
    CHECK(f.doc->needsSave());

    // A disabled row can still be clicked and gets handles, which gives Enable something to keep.
    f.clickRow(1);
    REQUIRE(f.handlesOn(1));
    // The pointer is compared later, so handles removed and rebuilt on the same component would
    // not pass as kept.
    TransformRectModel* kept = f.pane->transformHandles();
    f.menuOn(1, "Enable");
    CHECK(f.components[1]->visible());
    CHECK(rebuilds.count() == 2);
    CHECK_FALSE(f.list()->model()->index(1, 0).data(Qt::FontRole).value<QFont>().strikeOut());
    CHECK(f.pane->transformHandles() == kept);
    CHECK(f.handlesOn(1));
    CHECK(f.doc->undoStack().undoList().size() == undoEntries);
}

TEST_CASE("model tab: double click and the menu queue commands with the component id")
{
    ModelTab f;
    const QString shape = idOf(f.components[0]);
    const QString picture = idOf(f.components[1]);

    // Each kind names its own command; a component that is no model shape has none.
    f.doubleClickRow(0);
    f.doubleClickRow(1);
    f.doubleClickRow(2);
    // Read once after all three double clicks, which checks the order too: row 0, then row 1, and
    // nothing from row 2.
    CHECK(f.enqueued() == QStringList{"ShapeSelected[" + shape + "]", "TextureModel[" + picture + "]"});
    // An id that names nothing any more.
    f.pane->editComponent(shape + "-gone");
    CHECK(f.enqueued().isEmpty());

    // An empty QUEUED means that the entry leads to no command, as for editing row 2; the handles
    // must go even then.
    struct Case
    {
        const char* entry;
        int row;
        QString queued;
    };
    const Case cases[] = {
        {"Edit Component", 0, "ShapeSelected[" + shape + "]"},
        {"Edit Component", 2, QString()},
        {"Delete", 2, "DeleteModelComponent[" + idOf(f.components[2]) + "]"},
        {"Create Outline Vectors", 1, "ModelOutline[" + picture + "]"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.entry);
        CAPTURE(c.row);
        // The entry of the previous case removed the handles, so each case starts by making new
        // ones.
        f.clickRow(c.row);
        REQUIRE(f.handlesOn(c.row));
        f.menuOn(c.row, c.entry);
        CHECK(f.enqueued() == (c.queued.isEmpty() ? QStringList() : QStringList{c.queued}));
        CHECK(f.noHandles());
    }
}

TEST_CASE("model tab: the command buttons queue their commands; the transform buttons set the handles' mode")
{
    ModelTab f;
    // The brackets stay empty because the buttons pass no component id, unlike the same commands
    // queued from a row.
    const std::pair<const char*, const char*> buttons[] = {
        {"shapeButton", "ShapeSelected[]"},
        {"textureButton", "TextureModel[]"},
        {"importButton", "ImportStl[]"},
        {"exportButton", "SaveModelAsImage[]"},
    };
    for (const auto& [name, queued] : buttons) {
        CAPTURE(name);
        auto* button = qobject_cast<QPushButton*>(f.widget(name));
        CHECK(button->text().isEmpty());
        CHECK(button->focusPolicy() == Qt::NoFocus);
        QTest::mouseClick(button, Qt::LeftButton);
        CHECK(f.enqueued() == QStringList{queued});
    }

    // Without handles the mode buttons do nothing; with them they switch the mode.
    QTest::mouseClick(qobject_cast<QPushButton*>(f.widget("rotate")), Qt::LeftButton);
    f.clickRow(0);
    REQUIRE(f.handlesOn(0));
    // New handles start in Move, so the click on "rotate" made before they existed has left
    // nothing behind.
    CHECK(f.pane->transformHandles()->mode() == TransformRect2::Move);
    // Move comes last because it is the starting mode: tried first, its check would pass even if
    // the button did nothing.
    const std::pair<const char*, int> modes[] = {
        {"scale", TransformRect2::Scale}, {"rotate", TransformRect2::Rotate}, {"move", TransformRect2::Move}};
    for (const auto& [name, mode] : modes) {
        CAPTURE(name);
        auto* button = qobject_cast<QPushButton*>(f.widget(name));
        CHECK(button->toolTipDuration() == ModelPane::kToolTipMs);
        // The transform box shows while handles exist, so its buttons can be clicked.
        REQUIRE(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        CHECK(f.pane->transformHandles()->mode() == mode);
    }
}

TEST_CASE(
    "model tab: five row clicks then one undo clear the handles once, and the watch follows the document")
{
    ModelTab f;
    // The rows clicked are 0, 1, 2, 0, 1, so the handles end on row 1.
    for (int click = 0; click < 5; ++click)
        f.clickRow(click % 3);
    REQUIRE(f.handlesOn(1));
    // The user moves the component with the handles, then undoes it.
    mat3 moved = f.components[1]->transform();
    // Any difference will do; it makes MOVED distinguishable from the transform that the undo
    // brings back.
    moved.m[2] += 5.0;
    REQUIRE(replaceMatrixAction(*f.doc->artDoc(), f.components[1], moved));
    CHECK(f.components[1]->transform() == moved);
    f.doc->undo();
    CHECK(f.components[1]->transform() != moved);
    // Five clicks have made handles by now. If each had added its own undo watch, this single undo
    // would have counted more than once.
    CHECK(f.pane->undoClears() == 1);
    CHECK(f.noHandles());
    CHECK_FALSE(f.list()->selectionModel()->hasSelection());
    CHECK_FALSE(f.list()->currentIndex().isValid());

    // Bound to another document: the former one's undo no longer reaches the pane.
    // On the same settings folder: a second folder would replace the application object.
    std::unique_ptr<CADDoc> other(new CADDoc(f.fixture.folder.app()));
    const auto others = modeltab::addThreeComponents(*other->artDoc());
    f.window.doc = other.get();
    // A tester watches the one model it was built on, so it is dropped before the list changes
    // models and a new one is made afterwards.
    f.tester.reset();
    f.pane->onNewDocument();
    f.tester = std::make_unique<QAbstractItemModelTester>(
        f.list()->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    CHECK(f.list()->model() == other->artDoc()->components());
    // Both steps are empty, so nothing in the document changes and only the notice of a finished
    // undo could raise the count.
    f.doc->pushUndo(CreateUndoRedo(
        "Step", [] {}, [] {}));
    f.doc->undo();
    CHECK(f.pane->undoClears() == 1);
    other->pushUndo(CreateUndoRedo(
        "Step", [] {}, [] {}));
    other->undo();
    CHECK(f.pane->undoClears() == 2);
    // The second document is a local and dies before the fixture, so the window, the pane and the
    // tester must let go of it first.
    f.window.doc = f.doc.get();
    f.tester.reset();
    f.pane->onNewDocument();
}

TEST_CASE("model tab: handles only while the pane shows; every way of removing them removes them once")
{
    ModelTab f;
    f.pane->hide();
    const QModelIndex first = f.list()->model()->index(0, 0);
    // With the pane hidden the click is imitated: the row is made current and the list's signal is
    // emitted by hand.
    f.list()->setCurrentIndex(first);
    emit f.list()->clicked(first);
    CHECK(f.noHandles());
    // Showing the pane is enough to bring up handles for the row that is already current, without
    // another click.
    f.pane->show();
    CHECK(f.handlesOn(0));

    // Each of these removes them; a second removal right after is harmless.
    struct Way
    {
        const char* name;
        std::function<void(ModelTab&)> remove;
    };
    const Way ways[] = {
        {"hiding the pane", [](ModelTab& t) { t.pane->hide(); }},
        {"a click away", [](ModelTab& t) { t.pane->onClickedAway(); }},
        {"an undo", [](ModelTab& t) { t.pane->onUndoCompleted(); }},
        {"binding the document", [](ModelTab& t) { t.pane->onNewDocument(); }},
        {"clearing", [](ModelTab& t) { t.pane->clearTransformHandles(); }},
    };
    for (const Way& way : ways) {
        CAPTURE(way.name);
        // The first way leaves the pane hidden, and handles appear only in a shown pane.
        f.pane->show();
        f.clickRow(2);
        REQUIRE(f.handlesOn(2));
        // The guarded pointer turns null when the object dies, so it can be asked after the
        // deletion.
        QPointer<TransformRectModel> handles = f.pane->transformHandles();
        way.remove(f);
        way.remove(f);
        CHECK(f.noHandles());
        // Removal takes the handles out of the scene at once but leaves the object alive until the
        // deferred deletes run, so these two checks must come before settleDeletes().
        CHECK_FALSE(handles->isVisible());
        CHECK(handles->scene() == nullptr);
        ModelTab::settleDeletes();
        CHECK(handles.isNull());
    }

    // A component without a grid has no extent to frame.
    auto bare = std::make_shared<art::Component>("Bare");
    f.doc->artDoc()->addComponent(bare, false);
    f.pane->show();
    f.clickRow(3);
    // The row does become current; only the handles are left out.
    CHECK(f.list()->currentIndex().row() == 3);
    CHECK(f.noHandles());
}

TEST_CASE("model tab: Show 3D loads the model into the window's 3D view state and follows it")
{
    ModelTab f;
    auto* show3d = qobject_cast<QPushButton*>(f.widget("show3dButton"));
    CHECK(show3d->text() == "Show 3D");
    CHECK_FALSE(f.widget("materialBox_")->isVisibleTo(f.pane.get()));
    QTest::mouseClick(show3d, Qt::LeftButton);
    // The click only asks the window; the button's text changes once the pane is told of the new
    // state, which the test does by hand below.
    CHECK(f.window.calls.filter("simulation") == QStringList{"simulation 1"});

    f.pane->onSimulationVisibleChanged(true);
    CHECK(show3d->text() == "Hide 3D");
    CHECK(f.widget("materialBox_")->isVisibleTo(f.pane.get()));
    // Set to match the notice given above, so that the window's property and the pane agree that
    // the view is up when the next click asks to hide it.
    f.window.widget()->setProperty("simulationVisible", true);
    f.window.calls.clear();
    QTest::mouseClick(show3d, Qt::LeftButton);
    CHECK(f.window.calls.filter("simulation") == QStringList{"simulation 0"});
    f.pane->onSimulationVisibleChanged(false);
    CHECK(show3d->text() == "Show 3D");
    CHECK_FALSE(f.widget("materialBox_")->isVisibleTo(f.pane.get()));
}
