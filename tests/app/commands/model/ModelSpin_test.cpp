// "ModelSpin": the live preview that leaves one component and one entry, the merge list without
// multiply, the name that waits for the next preview, base heights typed with units, edits that
// push nothing unless previewed, the ends of a run, and the errors of both modes.
#include "modeltests.h"

#include "commands/base/CommandManager.h"
#include "commands/model/CmdModelSpin.h"
#include "relief/shapes/HeightmapShape.h"
#include "relief/shapes/RevolveShape.h"

#include <QComboBox>

using namespace cmdtests;
using namespace modeltests;

namespace {

// Picks a combo box by its place in the pane's child list, since the boxes are not looked up by
// name. The count is required first, so a pane that gains or loses a box stops the test here
// instead of handing back the wrong one.
QComboBox* combo(QWidget* pane, int index)
{
    // A null pane means the command docked nothing; the test case ends here, before findChildren
    // is called through it.
    REQUIRE(pane);
    const QList<QComboBox*> boxes = pane->findChildren<QComboBox*>();
    REQUIRE(boxes.size() == 2);
    return boxes.at(index);
}

QComboBox* rotationCombo(QWidget* pane)
{
    return combo(pane, 0);
}

QComboBox* mergeCombo(QWidget* pane)
{
    return combo(pane, 1);
}

// The name field first, then the base height.
QLineEdit* edit(QWidget* pane, int index)
{
    REQUIRE(pane);
    const QList<QLineEdit*> edits = pane->findChildren<QLineEdit*>();
    REQUIRE(edits.size() == 2);
    return edits.at(index);
}

// Gives null when the component at INDEX is of another kind, so reading its settings through the
// result also relies on the kind being right.
std::shared_ptr<RevolveShape> revolved(qvArtDoc& m, int index)
{
    return std::dynamic_pointer_cast<RevolveShape>(m.component(index));
}

// Lets the zero-delay preview requests run.
void settle()
{
    // The second pass gives work queued by the handlers of the first, such as another zero-delay
    // request, its turn as well.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

} // namespace

TEST_CASE("model spin: rotation changes in create mode leave one component and one entry")
{
    CommandDriver d;
    d.doc()->setDisplayMM(true);
    auto& m = model(d);
    auto profile = rectangle(10, 0, 30, 20);
    // The order matters: the rectangle starts at x = 10 and the circle spans 75 to 85, so the x of
    // the first profile point tells which of the two was used.
    select(d.doc(), {profile, circle(80, 80, 5)});
    // Also the index of the component the command adds, because a new one goes to the end of the
    // list.
    const int before = m.componentCount();
    const QStringList undoBefore = d.undoNames();

    const CommandResult result = d.run("ModelSpin", [&] {
        QWidget* pane = d.dockedForm();
        REQUIRE(pane);
        // The first preview is made as soon as the pane opens.
        REQUIRE(m.componentCount() == before + 1);
        auto first = revolved(m, before);
        REQUIRE(first);
        CHECK(QString::fromStdString(first->name()).startsWith("Revolve"));
        CHECK(first->settings().spin);
        // Only the first selected element is the profile.
        CHECK(first->settings().profile.GetPoints().front().x == doctest::Approx(10.0));
        CHECK(rotationCombo(pane)->currentText() == "Spin (Z)");

        // The change only requests a preview. Without settle() the model would still hold the
        // settings of the previous one.
        rotationCombo(pane)->setCurrentIndex(1);
        settle();
        CHECK(m.componentCount() == before + 1);
        CHECK_FALSE(revolved(m, before)->settings().spin);
        rotationCombo(pane)->setCurrentIndex(0);
        settle();
        CHECK(m.componentCount() == before + 1);
        CHECK(revolved(m, before)->settings().spin);
        // Three previews have been made by now; the id must be the one of the first, so they
        // updated one component instead of adding others.
        CHECK(revolved(m, before)->id() == first->id());
        click(button(pane, "Done"));
    });

    CHECK(result.status == CommandResult::Ok);
    CHECK(d.boxes().isEmpty());
    CHECK(m.componentCount() == before + 1);
    CHECK(d.undoNames() == undoBefore + QStringList{"Create 3D Component"});
    // A single undo has to remove the component, however many previews went into it.
    d.window().undo();
    CHECK(m.componentCount() == before);
}

TEST_CASE("model spin: a multiply component shows Add and keeps its mode until another entry is picked")
{
    // Mode 4, multiply, has no entry of its own: it shows as entry 0, and mode 5 moves up to entry
    // 4. The 9, which no entry stands for, falls back to entry 0 too.
    const struct
    {
        int mode;
        int entry;
    } table[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 0}, {5, 4}, {9, 0}};
    for (const auto& row : table) {
        CAPTURE(row.mode);
        CHECK(CmdModelSpin::mergeEntryOfMode(row.mode) == row.entry);
    }
    // The way back skips 4. Mode 4 therefore becomes entry 0 and then mode 0, so the command may
    // not derive the mode from the entry shown unless the user picked it.
    const int modes[] = {0, 1, 2, 3, 5};
    for (int entry = 0; entry < 5; ++entry)
        CHECK(CmdModelSpin::modeOfMergeEntry(entry) == modes[entry]);

    CommandDriver d;
    auto& m = model(d);
    auto shape = std::make_shared<RevolveShape>();
    CPolyline2d line;
    line.AddPoint(0, 0);
    line.AddPoint(20, 10);
    shape->setProfileFromPolyline(line);
    shape->setMode(4);
    m.addComponent(shape, true);
    const QString id = QString::fromStdString(shape->id());

    d.run("ModelSpin", {id}, [&] {
        QWidget* pane = d.dockedForm();
        CHECK(mergeCombo(pane)->currentText() == "Add");
        // Apply with the list untouched: converting the shown "Add" back would store 0 here and
        // lose the multiply.
        click(button(pane, "Apply"));
        CHECK(m.findComponent(id)->mode() == 4);
        mergeCombo(pane)->setCurrentIndex(1);
        settle();
        CHECK(m.findComponent(id)->mode() == 1);
        // The same entry as at the start, but picked this time, so it now means mode 0 and the 4
        // does not return.
        mergeCombo(pane)->setCurrentIndex(0);
        settle();
        CHECK(m.findComponent(id)->mode() == 0);
        click(button(pane, "Done"));
    });
    CHECK(d.undoNames().last() == "Edit 3D Component");
    // Undo puts back the component as it was before the command.
    d.window().undo();
    // Pointers are compared, so an equal copy would not do: the object added before the run must
    // be back, still with mode 4.
    CHECK(m.findComponent(id) == shape);
    CHECK(shape->mode() == 4);
}

// Three runs edit the same component in turn. The first two must record nothing, because the last
// one is compared with the same undoBefore and may add exactly one entry.
TEST_CASE(
    "model spin: a typed name waits for a preview; an unchanged edit pushes nothing; base height takes units")
{
    CommandDriver d;
    d.doc()->setDisplayMM(true);
    auto& m = model(d);
    auto shape = std::make_shared<RevolveShape>();
    CPolyline2d line;
    line.AddPoint(0, 0);
    line.AddPoint(20, 10);
    shape->setProfileFromPolyline(line);
    shape->setName("Vase");
    m.addComponent(shape, true);
    const QString id = QString::fromStdString(shape->id());
    const QStringList undoBefore = d.undoNames();

    // Closed without a preview: nothing changes, nothing is recorded.
    d.run("ModelSpin", {id}, [&] { click(button(d.dockedForm(), "Done")); });
    CHECK(d.undoNames() == undoBefore);
    CHECK(m.findComponent(id) == shape);

    // A name alone is not applied.
    d.run("ModelSpin", {id}, [&] {
        QWidget* pane = d.dockedForm();
        CHECK(edit(pane, 0)->text() == "Vase");
        type(edit(pane, 0), "Bowl");
        click(button(pane, "Done"));
    });
    CHECK(d.undoNames() == undoBefore);
    CHECK(m.findComponent(id)->name() == "Vase");

    // Inches typed into a millimetre document; a text that does not evaluate keeps the value.
    d.run("ModelSpin", {id}, [&] {
        QWidget* pane = d.dockedForm();
        // Typed before the base height, so that the preview the height sets off takes the waiting
        // name along; the name check after settle() depends on this.
        type(edit(pane, 0), "Bowl");
        CHECK(edit(pane, 1)->text() == "0.00");
        type(edit(pane, 1), "1in");
        // One inch is 25.4 mm, shown with two decimals in the document's unit.
        CHECK(edit(pane, 1)->text() == "25.40");
        settle();
        CHECK(m.findComponent(id)->offset() == doctest::Approx(25.4));
        CHECK(m.findComponent(id)->name() == "Bowl");
        type(edit(pane, 1), "1+");
        CHECK(edit(pane, 1)->text() == "25.40");
        click(button(pane, "Done"));
    });
    CHECK(d.undoNames() == undoBefore + QStringList{"Edit 3D Component"});
    d.window().undo();
    // One undo takes back both the height and the name, since a single preview run recorded them
    // together.
    CHECK(m.findComponent(id) == shape);
    CHECK(shape->offset() == 0.0);
    CHECK(shape->name() == "Vase");
}

TEST_CASE("model spin: the errors of both modes")
{
    CommandDriver d;
    auto& m = model(d);
    // A valid component of the wrong kind, for the last row. Nothing is selected in the document,
    // which is what gives the first row its message.
    auto heightmap = std::make_shared<HeightmapShape>();
    m.addComponent(heightmap, false);
    const int count = m.componentCount();

    const struct
    {
        QStringList parameters;
        const char* message;
    } cases[] = {
        {{}, "No vectors were selected."},
        {{"UUID-COMP-none"}, "Component not found for editing"},
        {{QString::fromStdString(heightmap->id())}, "Component is not a spun shape"},
    };
    for (const auto& c : cases) {
        CAPTURE(c.message);
        // The boxes add up over the runs, and the check below compares the whole list, so each row
        // has to start with an empty one.
        d.boxes().clear();
        const CommandResult result = d.run("ModelSpin", c.parameters);
        CHECK(result.status == CommandResult::Error);
        CHECK(result.message == c.message);
        CHECK(d.boxes() == QStringList{QString("Error: ") + c.message});
        // A refused run must stop before it lists a component or docks a pane.
        CHECK(m.componentCount() == count);
        CHECK(d.dockedForm() == nullptr);
    }
}

TEST_CASE("model spin: Escape and the end of all commands keep the last preview as the entry")
{
    enum End
    {
        Escape,
        EndAll
    };
    for (End end : {Escape, EndAll}) {
        CAPTURE(int(end));
        // A new driver for each ending, so the second pass does not start with the component and
        // undo entry of the first.
        CommandDriver d;
        auto& m = model(d);
        select(d.doc(), {rectangle(10, 0, 30, 20)});
        const int before = m.componentCount();
        const QStringList undoBefore = d.undoNames();
        // No settle() is needed before ending: the first preview is made as the pane opens, so
        // both endings have one to keep.
        const CommandResult result = d.run("ModelSpin", [&] {
            REQUIRE(d.dockedForm());
            if (end == Escape)
                d.key(Qt::Key_Escape);
            else
                CommandManager::endAllCommands();
        });
        CHECK(result.status == CommandResult::Ok);
        CHECK(d.dockedForm() == nullptr);
        CHECK(m.componentCount() == before + 1);
        CHECK(d.undoNames() == undoBefore + QStringList{"Create 3D Component"});
    }
}
