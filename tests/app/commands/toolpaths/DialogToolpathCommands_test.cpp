// The drilling, keyhole and engrave commands run by name in the main window: the roundness test
// of the hole kinds and the layer test of the engraving, the creation defaults from the last tool,
// the cut depth a hole toolpath leaves for the next toolpath, and what Cancel leaves in create and
// edit mode.

#include "dialogcommands.h"

#include "commands/base/CadCommandEx.h"
#include "dialogs/layers/LayerSelectionDialog.h"
#include "dialogs/toolpaths/DrillingDialog.h"
#include "dialogs/toolpaths/KeyholeDialog.h"
#include "toolpaths/kinds/DrillingToolpath.h"
#include "toolpaths/kinds/EngraveToolpath.h"
#include "toolpaths/kinds/KeyholeToolpath.h"
#include "toolpaths/kinds/PocketToolpath.h"

#include <QJsonDocument>
#include <QLineEdit>

using namespace tpcmdtests;
using namespace tpdlgtests;

namespace {

using ElementList = QVector<std::shared_ptr<DocElementEx>>;

// Compact JSON of all that toJson writes, so the edit tests can compare a toolpath before and
// after a command byte by byte instead of field by field.
QByteArray stateOf(IToolpath& toolpath)
{
    return QJsonDocument(toolpath.toJson()).toJson(QJsonDocument::Compact);
}

// What happens to the selection between choosing the vectors and answering the prompt. It is
// applied inside the prompt's callback, so the command has already started and must judge the
// vectors again after the answer.
enum class AfterSelection
{
    Nothing,
    // The first vector's own layer record hidden: it stays selected.
    HideFirstLayer,
    // Nothing selected any more when the prompt is answered.
    SelectionEmptied
};

// One selection and the verdict expected for it. Both hole commands walk the same table, so a row
// has to hold for drilling and keyhole alike.
struct RoundRow
{
    const char* what;
    // A factory instead of ready elements: each row runs once per command, each time in a new
    // document, and needs elements of its own.
    std::function<ElementList()> shapes;
    AfterSelection after;
    bool passes;
};

} // namespace

TEST_CASE("drilling and keyhole: the chosen vectors must include a round one")
{
    // The rectangles bracket the limit by the ratio of short to long side: 3 to 4 is 0.75 and
    // passes in both orientations, 2 to 3 is about 0.67 and fails, 10 to 20 is 0.5 and fails. The
    // limit itself is pinned only to lie between 0.67 and 0.75.
    const RoundRow rows[] = {
        {"circle", [] { return ElementList{createCircleElement(20, 20, 5)}; }, AfterSelection::Nothing, true},
        {"3 x 4 rectangle", [] { return ElementList{rectangle(0, 0, 3, 4)}; }, AfterSelection::Nothing, true},
        {"4 x 3 rectangle", [] { return ElementList{rectangle(0, 0, 4, 3)}; }, AfterSelection::Nothing, true},
        {"2 x 3 rectangle", [] { return ElementList{rectangle(0, 0, 2, 3)}; }, AfterSelection::Nothing,
         false},
        {"10 x 20 rectangle", [] { return ElementList{rectangle(0, 0, 10, 20)}; }, AfterSelection::Nothing,
         false},
        {"circle on a layer hidden after selection",
         [] { return ElementList{createCircleElement(20, 20, 5)}; }, AfterSelection::HideFirstLayer, false},
        {"circle no longer selected when the prompt is answered",
         [] { return ElementList{createCircleElement(20, 20, 5)}; }, AfterSelection::SelectionEmptied, false},
        {"circle and a long rectangle",
         [] {
             // One round vector is enough for the whole selection, so the long rectangle beside
             // the circle does not cause a refusal.
             return ElementList{createCircleElement(20, 20, 5), rectangle(40, 0, 10, 60)};
         },
         AfterSelection::Nothing, true},
    };
    for (const char* command : {"DrillingToolpath", "KeyholeToolpath"}) {
        for (const RoundRow& row : rows) {
            CAPTURE(command);
            CAPTURE(row.what);
            ToolpathWindow f;
            const ElementList shapes = row.shapes();
            addSelected(f.doc, shapes);
            // Counted after the shapes are added and selected, so whatever entries that made are
            // not charged to the command.
            const int entries = f.undoCount();
            // The answer has to be armed before runCommand, which does not return until the prompt
            // and the dialog after it are done.
            cmdtests::clickInBox("Select Features", "Use Current Selection", [&](QMessageBox*) {
                if (row.after == AfterSelection::HideFirstLayer)
                    setOwnLayer(shapes.front(), false, false);
                else if (row.after == AfterSelection::SelectionEmptied)
                    f.doc->setSelectedElements({});
            });
            // The keyhole dialog runs under the framework, the drilling dialog through the runner.
            DialogAnswers answers(accept);
            bool keyholeShown = false;
            // The watch is offered modal widgets of other kinds too. It returns true only for the
            // keyhole dialog and leaves the rest, such as the prompt, to their own handlers.
            ModalWatch keyholeAnswer([&keyholeShown](QWidget* modal) {
                auto* dialog = qobject_cast<KeyholeDialog*>(modal);
                if (dialog) {
                    keyholeShown = true;
                    accept(dialog);
                }
                return dialog != nullptr;
            });
            const CommandResult r = f.window->runCommand(command);
            // A refusal comes before a toolpath is created and before either kind of dialog opens,
            // so the count, the undo list and both dialog records must be untouched.
            if (!row.passes) {
                CHECK(r.status == CommandResult::Error);
                CHECK(r.message == "None of the selected vectors appeared to be round.");
                CHECK(f.manager().toolpathCount() == 0);
                CHECK(f.undoCount() == entries);
                CHECK(answers.shown.isEmpty());
                CHECK_FALSE(keyholeShown);
                continue;
            }
            CHECK(r.status == CommandResult::Ok);
            REQUIRE(f.manager().toolpathCount() == 1);
            CHECK(f.lastUndoName() == "Add Toolpath");
            CHECK(f.undoCount() == entries + 1);
            // The ids are compared as an ordered list: the toolpath must hold them in the order in
            // which the shapes were selected.
            QStringList ids;
            for (const auto& shape : shapes)
                ids << shape->id();
            // Every chosen vector is kept, also those that are not round.
            CHECK(f.manager().toolpathAt(0)->selection().elementIds == ids);
        }
    }
}

TEST_CASE("drilling by layer: a chosen layer is not tested for round vectors")
{
    ToolpathWindow f;
    // The same 10 by 20 rectangle that the table above refuses as a current selection. Chosen
    // through its layer, it must be accepted.
    addSelected(f.doc, {rectangle(0, 0, 10, 20)});
    const QString layerId = f.doc->activeLayer().uuid;
    cmdtests::clickInBox("Select Features", "Select by Layer");
    // Two dialogs pass through this one handler, the layer choice and then the drilling dialog.
    // For the first, the handler emits the dialog's own signal with the layer and returns the
    // result code itself, as nobody clicks in it.
    DialogAnswers answers([&](QDialog* dialog) {
        if (auto* layers = qobject_cast<LayerSelectionDialog*>(dialog)) {
            emit layers->selected(layerId);
            return int(QDialog::Accepted);
        }
        return accept(dialog);
    });
    CHECK(f.window->runCommand("DrillingToolpath").status == CommandResult::Ok);
    REQUIRE(f.manager().toolpathCount() == 1);
    // layerNames holds the layer's uuid here, not its display name.
    CHECK(f.manager().toolpathAt(0)->selection().layerNames == QStringList{layerId});
}

TEST_CASE("engrave: vectors on a layer locked after selection do not count")
{
    // The unlocked run is the control: the same square and the same answers must then succeed, so
    // the refusal can only come from the lock.
    for (const bool lockedAfterwards : {true, false}) {
        CAPTURE(lockedAfterwards);
        ToolpathWindow f;
        const auto square = f.selectSquare();
        cmdtests::clickInBox("Select Features", "Use Current Selection", [&](QMessageBox*) {
            // The first flag is visibility, the second the lock. The layer stays visible here,
            // unlike in the roundness test, where it is hidden by passing false first.
            if (lockedAfterwards)
                setOwnLayer(square, true, true);
        });
        DialogAnswers answers(accept);
        const CommandResult r = f.window->runCommand("EngraveToolpath");
        if (lockedAfterwards) {
            CHECK(r.status == CommandResult::Error);
            CHECK(r.message == "No vectors selected.");
            CHECK(f.manager().toolpathCount() == 0);
            CHECK(answers.shown.isEmpty());
            continue;
        }
        CHECK(r.status == CommandResult::Ok);
        REQUIRE(f.manager().toolpathCount() == 1);
        auto engrave = std::dynamic_pointer_cast<EngraveToolpath>(f.manager().toolpathAt(0));
        REQUIRE(static_cast<bool>(engrave));
        // The slot values of the last tool; the engraving's own depths stay.
        const EngraveSettings settings = engrave->toolSettings();
        CHECK(settings.speeds.feedrate == doctest::Approx(1000));
        CHECK(settings.speeds.plungerate == doctest::Approx(300));
        CHECK(settings.speeds.rpm == 18000);
        CHECK(settings.tool.diameter() == doctest::Approx(6.35));
        // Compared with a default-constructed EngraveSettings instead of a number, so the check
        // follows the default if that changes. It fails if the last tool's depth is copied in.
        CHECK(settings.cutDepth == doctest::Approx(EngraveSettings().cutDepth));
    }
}

TEST_CASE("drilling defaults: slot feed, half-diameter peck, and a stepover of 0.2 for a tool with an angle")
{
    // A last tool with the stepover and peck distance expected from it. The flat tool gives 3.175
    // for both, half of 6.35. The angled tool gives a peck of 1.5, half of its diameter of 3, but
    // a fixed stepover of 0.2.
    struct Row
    {
        qvTool tool;
        double stepover;
        double peck;
    };
    qvTool flat = testTool();
    // Both tools get an allowance of 0.1 so that the stock_to_leave check below can tell a value
    // taken from the tool.
    flat.setFinishAllowance(0.1);
    qvTool angled = angledTool();
    angled.setFinishAllowance(0.1);
    for (const Row& row : {Row{flat, 3.175, 3.175}, Row{angled, 0.2, 1.5}}) {
        CAPTURE(row.tool.name().toStdString());
        ToolpathWindow f;
        // Must be set before the command runs, as the new toolpath takes its defaults from the
        // last tool when it is created.
        f.docs.folder.app()->setLastTool(row.tool);
        // A square has a side ratio of 1 and so passes the roundness test, which would otherwise
        // end the command before the dialog.
        f.selectSquare(8);
        const int entries = f.undoCount();
        cmdtests::clickInBox("Select Features", "Use Current Selection");
        // The value checks sit inside the dialog handler and would silently be skipped if no
        // dialog opened. This flag makes that case fail.
        bool seen = false;
        // Read while the dialog is open, then cancelled: the new toolpath goes again.
        DialogAnswers answers([&](QDialog* dialog) {
            // The toolpath is already in the manager while its dialog is open, which is why it can
            // be read here and why Cancel has to take it out again.
            auto drilling = std::dynamic_pointer_cast<DrillingToolpath>(f.manager().toolpathAt(0));
            CHECK(qobject_cast<DrillingDialog*>(dialog) != nullptr);
            REQUIRE(static_cast<bool>(drilling));
            seen = true;
            const ToolSettings s = drilling->settings();
            CHECK(s.tool.diameter() == doctest::Approx(row.tool.diameter()));
            CHECK(s.speeds.feedrate == doctest::Approx(1000));
            CHECK(s.speeds.plungerate == doctest::Approx(300));
            CHECK(s.speeds.rpm == 18000);
            CHECK(s.stepover == doctest::Approx(row.stepover));
            CHECK(s.stepdown == doctest::Approx(3));
            CHECK(s.stock_to_leave == doctest::Approx(0.1));
            CHECK(s.end_depth.getString() == "6.35");
            CHECK(drilling->peckDistance() == doctest::Approx(row.peck));
            return reject(dialog);
        });
        const CommandResult r = f.window->runCommand("DrillingToolpath");
        CHECK(seen);
        // Cancelling a creation is neither success nor error: the run reports Ended without a
        // message, shows no box, and leaves neither a toolpath nor an undo entry.
        CHECK(r.status == CommandResult::Ended);
        CHECK(r.message.empty());
        CHECK(f.manager().toolpathCount() == 0);
        CHECK(f.undoCount() == entries);
        CHECK(f.boxes.shown.isEmpty());
    }
}

TEST_CASE("drilling: the accepted end depth is where the next new toolpath starts")
{
    ToolpathWindow f;
    QuarvelApp* app = f.docs.folder.app();
    // Deliberately different from the 6.35 typed below: the later comparisons then show that
    // accepting the dialog replaced the stored depth.
    app->setLastCutDepth(Parameter(std::string("2.54")));
    f.selectSquare(8);
    cmdtests::clickInBox("Select Features", "Use Current Selection");
    {
        DialogAnswers answers([](QDialog* dialog) {
            auto* depth = dialog->findChild<QLineEdit*>("maxDepth");
            CHECK(depth != nullptr);
            // A missing field fails the check above, but the dialog is still accepted, so the
            // command can return.
            if (depth)
                depth->setText("6.35");
            return accept(dialog);
        });
        REQUIRE(f.window->runCommand("DrillingToolpath").status == CommandResult::Ok);
    }
    auto drilling = std::dynamic_pointer_cast<DrillingToolpath>(f.manager().toolpathAt(0));
    REQUIRE(static_cast<bool>(drilling));
    Parameter drilled = drilling->endDepth();
    // The depth is stored as an expression. It must be evaluated in the document's context before
    // value() can be compared with a number.
    REQUIRE(drilled.evaluate(f.doc->expressionContext()));
    CHECK(drilled.value() == doctest::Approx(6.35));
    CHECK(app->lastCutDepth().getString() == drilling->endDepth().getString());

    answerPrompt("Use Current Selection");
    onPane(f.window.get(), [](EditToolpathPane* pane) { clickPane(pane, "okButton"); });
    REQUIRE(f.window->runCommand("PocketToolpath").status == CommandResult::Ok);
    // The drilling toolpath keeps index 0, and the pocket is added behind it.
    auto pocket = std::dynamic_pointer_cast<PocketToolpath>(f.manager().toolpathAt(1));
    REQUIRE(static_cast<bool>(pocket));
    CHECK(pocket->endDepth().getString() == drilling->endDepth().getString());
}

TEST_CASE("keyhole: a cancelled prompt over open vectors only, and the program closing under the dialog")
{
    ToolpathWindow f;
    const auto line = doctests::openLine(0, 0);
    addSelected(f.doc, {line});
    // Starts as true so that the check below also fails if the callback never runs or finds no
    // button with that text.
    bool currentEnabled = true;
    cmdtests::clickInBox("Select Features", "Cancel", [&](QMessageBox* box) {
        for (QAbstractButton* button : box->buttons())
            if (button->text() == "Use Current Selection")
                currentEnabled = button->isEnabled();
    });
    CommandResult r = f.window->runCommand("KeyholeToolpath");
    CHECK_FALSE(currentEnabled);
    // With only an open line selected, cancelling the prompt gives an error with a message, not
    // the silent Ended of a cancelled dialog.
    CHECK(r.status == CommandResult::Error);
    CHECK(r.message == "No closed vectros were selected.");

    // The keyhole dialog closes with the program; the run ends with status 1.
    addSelected(f.doc, {createCircleElement(20, 20, 5)});
    const int entries = f.undoCount();
    cmdtests::clickInBox("Select Features", "Use Current Selection");
    ModalWatch closer([&f](QWidget* modal) {
        if (!qobject_cast<KeyholeDialog*>(modal))
            return false;
        // Destroys the window while its own runCommand is still on the call stack, with the
        // keyhole dialog open.
        f.window.reset();
        return true;
    });
    // The raw pointer is only for starting the call. The window is gone when runCommand returns,
    // so it must not be used after that.
    QuarvelWindow* window = f.window.get();
    r = window->runCommand("KeyholeToolpath");
    CHECK(r.status == CommandResult::Ended);
    CHECK(f.window == nullptr);
    CHECK(f.undoCount() == entries);
    // The command object outlives the window and can still be found by name. The test finishes it
    // itself, now that the window that ran it no longer exists.
    CadCommandEx* keyhole = CadCommandEx::findCommand("KeyholeToolpath", nullptr);
    REQUIRE(keyhole != nullptr);
    keyhole->finishCommand();
}

TEST_CASE("dialog commands in edit mode: drilling Cancel restores, engrave Cancel still leaves its entry")
{
    ToolpathWindow f;
    f.selectSquare(8);
    DialogAnswers answers(accept);
    cmdtests::clickInBox("Select Features", "Use Current Selection");
    REQUIRE(f.window->runCommand("DrillingToolpath").status == CommandResult::Ok);
    cmdtests::clickInBox("Select Features", "Use Current Selection");
    REQUIRE(f.window->runCommand("EngraveToolpath").status == CommandResult::Ok);
    REQUIRE(f.manager().toolpathCount() == 2);
    const IToolpath::Ptr drilling = f.manager().toolpathAt(0);
    const IToolpath::Ptr engrave = f.manager().toolpathAt(1);
    // Both states are taken once both toolpaths exist, so nothing done while creating the second
    // can show up as a difference later.
    const QByteArray drillingBefore = stateOf(*drilling);
    const QByteArray engraveBefore = stateOf(*engrave);
    const int entries = f.undoCount();

    // The user changes the name and cancels.
    auto renameThenCancel = [](QDialog* dialog) {
        if (auto* name = dialog->findChild<QLineEdit*>("name"))
            name->setText("Changed and cancelled");
        return reject(dialog);
    };
    // Created while the accepting answers are still alive. From here on this newer handler answers
    // the dialogs, which the Ended result below depends on.
    DialogAnswers cancelling(renameThenCancel);
    // A uuid as parameter makes the command edit that toolpath instead of creating one, so the
    // selection prompt needs no answer here.
    CommandResult r = f.window->runCommand("DrillingToolpath", {drilling->uuid()});
    CHECK(r.status == CommandResult::Ended);
    CHECK(stateOf(*drilling) == drillingBefore);
    CHECK(f.undoCount() == entries);

    // Engrave differs from drilling here: a cancelled edit returns Ok and adds an undo entry,
    // though the toolpath's state is as before. Undoing that entry must therefore change nothing
    // either.
    r = f.window->runCommand("EngraveToolpath", {engrave->uuid()});
    CHECK(r.status == CommandResult::Ok);
    CHECK(f.undoCount() == entries + 1);
    CHECK(f.lastUndoName() == "Edit Engrave Toolpath");
    CHECK(stateOf(*engrave) == engraveBefore);
    f.doc->undo();
    CHECK(stateOf(*engrave) == engraveBefore);

    // A uuid of another kind is no toolpath of this one.
    r = f.window->runCommand("KeyholeToolpath", {drilling->uuid()});
    CHECK(r.message == "Toolpath not found for edit.");
    r = f.window->runCommand("DrillingToolpath", {engrave->uuid()});
    CHECK(r.message == "Toolpath not found for edit");
}
