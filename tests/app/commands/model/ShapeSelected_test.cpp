// "ShapeSelected": a new shape from the selection and its one undo entry, the errors of both
// modes, the rollback when all commands are ended, edits of a shape and of another kind undone
// whole, and the Apply that renders off the GUI thread but changes the model only on it.
#include "modeltests.h"

#include "commands/base/CommandManager.h"
#include "commands/model/CmdShapeModel.h"
#include "panes/ModelShapePane.h"
#include "relief/shapes/HeightmapShape.h"
#include "relief/shapes/VectorShape.h"

#include <QComboBox>
#include <QThread>

using namespace cmdtests;
using namespace modeltests;

TEST_CASE("shape selected: Done on a new shape renders it with the defaults as one create entry")
{
    CommandDriver d;
    d.doc()->setDisplayMM(true);
    // The circle spans 30 to 70 in x, which the bounds check after the run relies on.
    select(d.doc(), {circle(50, 50, 20)});
    const int before = model(d).componentCount();
    const QStringList undoBefore = d.undoNames();

    const CommandResult result = d.run("ShapeSelected", [&] {
        auto* pane = qobject_cast<ModelShapePane*>(d.dockedForm());
        REQUIRE(pane);
        // Listed at once, before any render.
        CHECK(model(d).componentCount() == before + 1);
        // A new shape can be applied from the start, whereas the edit of an existing one in the
        // next test opens with Apply disabled.
        CHECK(child<QPushButton>(pane, "applyButton")->isEnabled());
        click(child<QPushButton>(pane, "doneButton"));
    });

    CHECK(result.status == CommandResult::Ok);
    CHECK(d.boxes().isEmpty());
    REQUIRE(model(d).componentCount() == before + 1);
    auto shape = std::dynamic_pointer_cast<VectorShape>(model(d).component(before));
    REQUIRE(shape);
    // Named by kind and numbered by the model.
    CHECK(QString::fromStdString(shape->name()).startsWith("Shape"));
    CHECK(shape->settings().shapeType == 0);
    CHECK(shape->settings().angle == 45.0);
    CHECK(shape->settings().height == 12.7);
    // Equal keys show that the relief was rendered from the settings the shape holds now. Done has
    // to do this itself, as Apply was never pressed.
    CHECK(shape->renderKey() == shape->settingsKey());
    // The circle's right edge is at 70, so only a relief laid over the circle reaches past 60.
    CHECK(shape->reliefBounds().max.x > 60);
    CHECK(d.undoNames() == undoBefore + QStringList{"Create Shape Component"});
    CHECK(d.dockedForm() == nullptr);

    d.window().undo();
    CHECK(model(d).componentCount() == before);
    d.doc()->redo();
    // Redo must return the very object that undo removed, not a shape built again from the same
    // settings.
    CHECK(model(d).component(before) == shape);
}

TEST_CASE("shape selected: nothing selected, and edit targets that name no component, are errors")
{
    CommandDriver d;
    auto& m = model(d);
    // Gives the list a last index, count - 1, that opens a component below, while count itself is
    // just past the end.
    const auto existing = std::make_shared<VectorShape>();
    m.addComponent(existing, false);
    const int count = m.componentCount();
    const QStringList undoBefore = d.undoNames();

    // Text that is no known id may still be an index, but only a whole number from 0 to count - 1.
    // The rows try the first number past the end, a negative one and a fraction; each gets the
    // same message as an unknown id.
    struct Case
    {
        QStringList parameters;
        const char* message;
    } const cases[] = {
        {{}, "No vectors selected."},
        {{"UUID-COMP-none"}, "Component not found for editing"},
        {{QString::number(count)}, "Component not found for editing"},
        {{"-1"}, "Component not found for editing"},
        {{"0.5"}, "Component not found for editing"},
    };
    for (const Case& c : cases) {
        // The parameters are captured because four of the rows share one message, which could not
        // tell them apart in a failure.
        CAPTURE(c.parameters.join(",").toStdString());
        d.boxes().clear();
        const CommandResult result = d.run("ShapeSelected", c.parameters);
        CHECK(result.status == CommandResult::Error);
        CHECK(result.message == c.message);
        CHECK(d.boxes() == QStringList{QString("Error: ") + c.message});
        CHECK(m.componentCount() == count);
        CHECK(d.undoNames() == undoBefore);
    }

    // The index of an existing component, as text, opens it.
    const CommandResult byIndex = d.run("ShapeSelected", {QString::number(count - 1)}, [&] {
        auto* pane = qobject_cast<ModelShapePane*>(d.dockedForm());
        REQUIRE(pane);
        CHECK(child<QLineEdit>(pane, "name")->text() == QString::fromStdString(existing->name()));
        // Nothing has been changed yet, so there is nothing to apply.
        CHECK_FALSE(child<QPushButton>(pane, "applyButton")->isEnabled());
        click(child<QPushButton>(pane, "doneButton"));
    });
    CHECK(byIndex.status == CommandResult::Ok);
    // Done records an edit entry even though no field was touched. The refused runs before it
    // added none, so this is the only new one.
    CHECK(d.undoNames() == undoBefore + QStringList{"Edit Shape Component"});
}

// Unlike Done, ending all commands discards the run: whatever it put into the model goes again and
// neither mode leaves an undo entry.
TEST_CASE("shape selected: ending all commands with the pane open takes the run back")
{
    CommandDriver d;
    auto& m = model(d);
    const auto edited = std::make_shared<VectorShape>();
    edited->setName("Kept");
    m.addComponent(edited, false);
    // Used by the create run only; the edit run finds its component by id.
    select(d.doc(), {rectangle(10, 10, 40, 30)});
    const int count = m.componentCount();
    const QStringList undoBefore = d.undoNames();

    // Create mode: the listed shape goes again.
    d.run("ShapeSelected", [&] {
        REQUIRE(d.dockedForm());
        CHECK(m.componentCount() == count + 1);
        CommandManager::endAllCommands();
    });
    CHECK(m.componentCount() == count);
    CHECK(d.undoNames() == undoBefore);
    CHECK(d.dockedForm() == nullptr);

    // Edit mode, after an Apply: the starting component returns.
    d.run("ShapeSelected", {QString::fromStdString(edited->id())}, [&] {
        auto* pane = qobject_cast<ModelShapePane*>(d.dockedForm());
        REQUIRE(pane);
        child<QLineEdit>(pane, "name")->setText("Changed");
        click(child<QPushButton>(pane, "applyButton"));
        // Shows that the Apply reached the model, so the rollback checked below has a real change
        // to take back.
        CHECK(m.findComponent(QString::fromStdString(edited->id()))->name() == "Changed");
        CommandManager::endAllCommands();
    });
    // The original object has to return, compared by pointer, with the name it had before the run.
    CHECK(m.findComponent(QString::fromStdString(edited->id())) == edited);
    CHECK(edited->name() == "Kept");
    CHECK(d.undoNames() == undoBefore);
}

TEST_CASE("shape selected: undo of an edit puts back the starting component of either kind")
{
    CommandDriver d;
    d.doc()->setDisplayMM(true);
    auto& m = model(d);
    const auto heightmap = std::make_shared<HeightmapShape>();
    // Name, mode and offset all differ from the values typed later, so each check after the edit
    // and after the undo can tell the two states apart.
    heightmap->setName("Relief");
    heightmap->setMode(2);
    heightmap->setOffset(1.5);
    m.addComponent(heightmap, false);
    select(d.doc(), {circle(30, 30, 10)});
    const auto shape = std::make_shared<VectorShape>();
    std::vector<CPolyline2d> outlines;
    // Reads the outlines from the current selection, so the circle has to be selected before this
    // call.
    CadCommandEx::selectedGeometry(d.doc(), outlines);
    shape->setGeometry(outlines);
    shape->setName("Dome");
    m.addComponent(shape, false);
    // The ids are kept because an edit puts another object in the model under the same id; the
    // pointers above then refer only to the starting components.
    const QString heightmapId = QString::fromStdString(heightmap->id());
    const QString shapeId = QString::fromStdString(shape->id());

    // Not made from vectors: only the component values show, and they change a copy.
    d.run("ShapeSelected", {heightmapId}, [&] {
        auto* pane = qobject_cast<ModelShapePane*>(d.dockedForm());
        REQUIRE(pane);
        CHECK_FALSE(child<QWidget>(pane, "shapeParametersBox")->isVisible());
        CHECK(child<QComboBox>(pane, "mergeType")->currentIndex() == 2);
        child<QLineEdit>(pane, "name")->setText("Renamed");
        // In this list the entry number is the mode itself: entry 2 showed for mode 2 above, and
        // entry 5 must give mode 5 below.
        child<QComboBox>(pane, "mergeType")->setCurrentIndex(5);
        child<QLineEdit>(pane, "baseHeight")->setText("3");
        click(child<QPushButton>(pane, "applyButton"));
        click(child<QPushButton>(pane, "doneButton"));
    });
    auto edited = m.findComponent(heightmapId);
    REQUIRE(edited);
    // The edit worked on a copy that kept both the id and the kind. Changing the heightmap itself
    // would leave undo no untouched object to put back.
    CHECK(edited != heightmap);
    CHECK(std::dynamic_pointer_cast<HeightmapShape>(edited));
    CHECK(edited->name() == "Renamed");
    CHECK(edited->mode() == 5);
    CHECK(edited->offset() == 3.0);
    CHECK(d.undoNames().last() == "Edit Shape Component");

    // Apply and Done were both pressed, yet one undo must bring back the starting component.
    d.window().undo();
    REQUIRE(m.findComponent(heightmapId) == heightmap);
    CHECK(heightmap->name() == "Relief");
    CHECK(heightmap->mode() == 2);
    CHECK(heightmap->offset() == 1.5);
    d.doc()->redo();
    CHECK(m.findComponent(heightmapId)->name() == "Renamed");

    // A vector shape: the name alone changes, undo restores it.
    d.run("ShapeSelected", {shapeId}, [&] {
        auto* pane = qobject_cast<ModelShapePane*>(d.dockedForm());
        REQUIRE(pane);
        CHECK(child<QWidget>(pane, "shapeParametersBox")->isVisible());
        child<QLineEdit>(pane, "name")->setText("Bowl");
        // Apply is not pressed: Done has to take over the pending name by itself.
        click(child<QPushButton>(pane, "doneButton"));
    });
    CHECK(m.findComponent(shapeId)->name() == "Bowl");
    // Takes back only the rename of the shape; the redone heightmap edit lies below it on the undo
    // stack.
    d.window().undo();
    CHECK(m.findComponent(shapeId) == shape);
    CHECK(shape->name() == "Dome");
}

TEST_CASE("shape selected: each Apply renders off the GUI thread and updates the model on it")
{
    CommandDriver d;
    d.doc()->setDisplayMM(true);
    auto& m = model(d);
    select(d.doc(), {circle(40, 40, 15), rectangle(70, 20, 90, 60)});
    QList<QThread*> listThreads;
    QList<QThread*> compositeThreads;
    // Goes before the lists do.
    QObject listener;
    // A direct connection runs the lambda in the thread that emits. With the default kind, a
    // signal from a worker would be queued to the listener's thread, and the list would show the
    // GUI thread whatever had happened.
    QObject::connect(
        &m, &qvArtDoc::componentsChanged, &listener, [&] { listThreads << QThread::currentThread(); },
        Qt::DirectConnection);
    QObject::connect(
        &m, &qvArtDoc::renderDataComplete, &listener,
        [&](tri_vec_ptr) { compositeThreads << QThread::currentThread(); }, Qt::DirectConnection);

    std::uint64_t lastKey = 0;
    int renders = 0;
    d.run("ShapeSelected", [&] {
        auto* pane = qobject_cast<ModelShapePane*>(d.dockedForm());
        REQUIRE(pane);
        // The new shape is last in the list. The pointer is held through all ten rounds, so each
        // Apply has to update this object and not replace it.
        auto shape = std::dynamic_pointer_cast<VectorShape>(m.component(m.componentCount() - 1));
        REQUIRE(shape);
        for (int i = 0; i < 10; ++i) {
            // The angles run from 30 to 39 without a repeat, so every round asks for a relief the
            // shape does not have yet.
            child<QLineEdit>(pane, "angle")->setText(QString::number(30 + i));
            click(child<QPushButton>(pane, "applyButton"));
            CHECK(shape->settings().angle == 30.0 + i);
            // The key is read right after the click, so the render must have finished by the time
            // the click returns. A round counts only if its key differs from the one before.
            if (shape->renderKey() != lastKey)
                ++renders;
            lastKey = shape->renderKey();
        }
        click(child<QPushButton>(pane, "doneButton"));
    });
    CHECK(renders == 10);
    // A lower bound, as opening the pane or pressing Done may emit as well. It also keeps the loop
    // below from passing on empty lists.
    REQUIRE(listThreads.size() >= 10);
    REQUIRE(compositeThreads.size() >= 10);
    for (QThread* t : listThreads + compositeThreads)
        CHECK(t == qApp->thread());
    CHECK(d.undoNames().last() == "Create Shape Component");
}
