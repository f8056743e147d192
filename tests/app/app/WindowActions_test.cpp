// The window's parts and their actions: the edit actions' states, duplicate, delete, the library
// and selection commands, tools, the post-processor choice (each window its own) and the relief
// progress.
#include "app/CentralPages.h"
#include "app/CommandDispatcher.h"
#include "app/LayersAndLibrary.h"
#include "app/SelectionActions.h"
#include "app/ToolsAndPosts.h"
#include "windowfixture.h"

#include "commands/base/CadCommandUtils.h"
#include "dialogs/gcode/SaveGcodeDialog.h"
#include "document/CADDoc.h"
#include "forms/FormFields.h"
#include "panes/ToolpathPane.h"
#include "posts/PostJavaScript.h"
#include "scopedhook.h"
#include "shell/QuarvelApp.h"
#include "testsupport.h"
#include "tools/qvTool.h"
#include "widgets/DialogRunner.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>

#include "canvas/CADView.h"

using cmdtests::ScriptedCommand;
using windowtests::WindowFixture;

namespace {

// Searches the whole tree of child objects and compares the exact text, so a mnemonic ampersand
// has to be spelled out: "&Undo" matches, "Undo" does not. The first match wins.
QAction* action(QuarvelWindow& window, const QString& text)
{
    for (QAction* a : window.findChildren<QAction*>()) {
        if (a->text() == text)
            return a;
    }
    // FAIL ends the test case by throwing, so callers can use the returned pointer without a null
    // check.
    FAIL("no action " << text.toStdString());
    return nullptr;
}

// A command that keeps its own steps: it takes the undo itself.
class OwnSteps : public ScriptedCommand
{
public:
    using ScriptedCommand::ScriptedCommand;
    // Returning false goes with leaving the document's own undo stack alone: the test that uses
    // this class still finds its one element afterwards.
    bool handleUndo() override
    {
        note("own undo");
        return false;
    }
    void beforeUndo() override { note("beforeUndo"); }
};

} // namespace

TEST_CASE("edit actions follow the selection and the undo stack; duplicate waits for the queue")
{
    WindowFixture f;
    QuarvelWindow& window = f.window;
    CADDoc* doc = window.document();
    QAction* cut = action(window, "Cut");
    QAction* copy = action(window, "Copy");
    QAction* duplicate = action(window, "Duplicate Selected");
    QAction* undo = action(window, "&Undo");
    QAction* redo = action(window, "Redo");
    CHECK(duplicate->shortcut() == QKeySequence(Qt::CTRL + Qt::Key_D));
    for (QAction* a : {cut, copy, duplicate})
        CHECK_FALSE(a->isEnabled());

    const auto square = doctests::square(0, 0);
    // The square goes in through the undo stack rather than with addElement, because the Undo
    // check needs a step that can be taken back.
    doc->pushUndo(CadCommandUtils::createElements(doc, {square->geometry()}));
    CHECK(undo->isEnabled());
    CHECK_FALSE(redo->isEnabled());
    doc->selectAll();
    for (QAction* a : {cut, copy, duplicate})
        CHECK(a->isEnabled());
    doc->clearSelection();
    for (QAction* a : {cut, copy, duplicate})
        CHECK_FALSE(a->isEnabled());

    // The stack holds exactly one step, so a single undo empties the undo side and fills the redo
    // side; both actions have to flip.
    window.undo();
    CHECK_FALSE(undo->isEnabled());
    CHECK(redo->isEnabled());

    QStringList ran;
    // The replaced dispatch only notes names, so the rest of the test sees when a command would
    // start without running the real "Duplicate".
    window.commands().setDispatch([&ran](QuarvelWindow*, const QString& name, const QStringList&) {
        ran << name;
        return CommandResult::success();
    });
    // The selection was cleared above, which turned the action off; it is switched on by hand so
    // that trigger() can reach the command.
    duplicate->setEnabled(true);
    duplicate->trigger();
    // Triggering only puts the command in the queue. It reaches the dispatch when serveQueue() is
    // called, which is why the list is empty here and holds one name afterwards.
    CHECK(ran.isEmpty());
    REQUIRE(window.commands().queue().size() == 1);
    CHECK(window.commands().queue()[0].name == "Duplicate");
    window.commands().serveQueue();
    CHECK(ran == QStringList{"Duplicate"});
}

TEST_CASE("undo while a command keeps its own steps: the command takes it, the design stays")
{
    WindowFixture f;
    QuarvelWindow& window = f.window;
    CADDoc* doc = window.document();
    // One element and one undo step: if the window's undo reached the document, the count would
    // drop from 1 to 0, so the final count of 1 shows that it did not.
    doc->pushUndo(CadCommandUtils::createElements(doc, {doctests::square(0, 0)->geometry()}));
    OwnSteps nodes({"EditNodes"}, CadCommandEx::UndoAllowed,
                   [&window](ScriptedCommand&, CommandWindow*, CADDoc*, const CadCommandContext&) {
                       // The undo is asked for from inside the command's body, so "EditNodes" is
                       // the running command at that moment.
                       window.undo();
                       return CommandResult::success();
                   });
    window.runCommand("EditNodes");
    // The order matters: the command is told before the undo, then offered it, then told after it,
    // even though it returned false.
    CHECK(nodes.calls == QStringList{"EditNodes:beforeUndo", "EditNodes:own undo", "EditNodes:afterUndo"});
    CHECK(doc->elements().size() == 1);
}

TEST_CASE("deleting the selection: only on the drawing, in normal mode, with no command in the way")
{
    WindowFixture f;
    QuarvelWindow& window = f.window;
    CADDoc* doc = window.document();
    // addElement leaves no undo step, unlike pushUndo. The canUndo() checks further down rely on
    // this: a step found there can only come from a deletion.
    doc->addElement(doctests::square(0, 0));
    doc->addElement(doctests::square(20, 0));

    // doctest runs the test case again from the top for each subcase, so both start with a new
    // window and two unselected squares.
    SUBCASE("refusals")
    {
        doc->selectAll();
        window.setSimulationVisible(true);
        window.selection().deleteSelected();
        CHECK(doc->elements().size() == 2);
        // Each obstacle is removed before the next one is set up, so every refusal has a single
        // cause while the selection stays in place.
        window.setSimulationVisible(false);

        window.view()->setInteractionMode(1);
        window.selection().deleteSelected();
        CHECK(doc->elements().size() == 2);
        window.view()->setInteractionMode(0);

        ScriptedCommand drawing(
            {"Drawing"}, CadCommandEx::UndoBlocked,
            [&window](ScriptedCommand&, CommandWindow*, CADDoc*, const CadCommandContext&) {
                window.selection().deleteSelected();
                return CommandResult::success();
            });
        window.runCommand("Drawing");
        CHECK(doc->elements().size() == 2);
        // The refusals must not leave a step behind either; one that deleted nothing would still
        // show up here.
        CHECK_FALSE(doc->canUndo());
    }
    SUBCASE("beside a passive command, as one undo step")
    {
        // Only the second square is selected, so the count goes from 2 to 1, and one undo call has
        // to bring it back to 2.
        doc->selectElements({doc->elements()[1]});
        ScriptedCommand peek({"Peek"}, CadCommandEx::Passive,
                             [&window](ScriptedCommand&, CommandWindow*, CADDoc*, const CadCommandContext&) {
                                 window.selection().deleteSelected();
                                 return CommandResult::success();
                             });
        window.runCommand("Peek");
        CHECK(doc->elements().size() == 1);
        REQUIRE(doc->canUndo());
        doc->undo();
        CHECK(doc->elements().size() == 2);
        // Nothing selected: nothing to do.
        doc->clearSelection();
        window.selection().deleteSelected();
        CHECK(doc->elements().size() == 2);
    }
}

TEST_CASE("library and selection commands start only when no command at all runs")
{
    WindowFixture f;
    QuarvelWindow& window = f.window;
    // The three error texts expected below depend on the design being empty.
    REQUIRE(window.document()->elements().isEmpty());
    // The real "Library": its dialog is counted and closed by code.
    int libraryDialogs = 0;
    // The hook answers in place of the dialog's own event loop, so the test does not block on user
    // input.
    tsupport::ScopedHook runner(dialogrunner::setModalRunner, [&](QDialog* dialog) {
        // The comparison adds 1 only for the library's title; another dialog would be closed
        // without being counted.
        libraryDialogs += dialog->windowTitle() == "Design Elements Library";
        return int(QDialog::Rejected);
    });
    // The same four calls are made twice, first inside a running command and then with none, so
    // the running command is the only difference between the two rounds.
    auto all = [&] {
        window.commands().runIfIdle("Library");
        window.commands().runIfIdle("SelectCircles");
        window.commands().runIfIdle("SelectOpenVectors");
        window.commands().runIfIdle("SelectSmallRegions");
    };
    // The dispatch would let them start beside a passive command; these slots do not.
    ScriptedCommand peek({"Peek"}, CadCommandEx::Passive,
                         [&](ScriptedCommand&, CommandWindow*, CADDoc*, const CadCommandContext&) {
                             all();
                             return CommandResult::success();
                         });
    window.runCommand("Peek");
    CHECK(libraryDialogs == 0);
    CHECK(f.boxes.shown.isEmpty());
    // Run on an empty design, each selection command says why it selects nothing.
    all();
    // The count is 1 and not 2: the "Library" call made during "Peek" was dropped, not kept for
    // later.
    CHECK(libraryDialogs == 1);
    CHECK(f.boxes.shown == QStringList{"Error: There are no vectors selected.",
                                       "Error: There are no selected vectors.",
                                       "Error: There are no closed vectors."});
    // Both lists are compared whole below, so the earlier error boxes have to go first.
    f.boxes.shown.clear();
    f.boxes.parents.clear();

    window.layersAndLibrary().showLayers();
    CHECK(f.boxes.shown ==
          QStringList{"Layers: The layer panel is now embedded on the left design panel, so you "
                      "can access it anytime, without running the layer command."});
    CHECK(f.boxes.parents == QList<QWidget*>{&window});
}

TEST_CASE("tools: the browser as database and as chooser; the caller owns the chosen copy")
{
    WindowFixture f;
    QuarvelWindow& window = f.window;
    QList<int> flags;
    auto tool = std::make_shared<qvTool>();
    tool->setName("6mm end mill");
    // A second pointer to the same tool, read by the chooser at each call. Setting it to null
    // later plays a cancelled choice while the tool itself stays alive for the comparisons.
    std::shared_ptr<qvTool> answer = tool;
    // A copy to put back at the end. The window belongs to the fixture and outlives the locals
    // declared after it, so a chooser holding references to them must not stay in place.
    const WindowBoxes boxes = f.window.boxes();
    // This one is a reference, so assigning to its members changes what the window itself uses.
    WindowBoxes& mine = f.window.boxes();
    mine.chooseTool = [&](QWidget* parent, CADDoc* doc, int selection) {
        CHECK(parent == &window);
        CHECK(doc == window.document());
        flags << selection;
        return answer;
    };

    window.toolsAndPosts().showToolDatabase();
    qvTool* chosen = window.toolsAndPosts().selectTool();
    REQUIRE(chosen);
    // A different object with the same name and the same uuid: the copy keeps the tool's identity,
    // and deleting it leaves the original untouched.
    CHECK(chosen != tool.get());
    CHECK(chosen->name() == "6mm end mill");
    CHECK(chosen->uuid() == tool->uuid());
    delete chosen;
    answer = nullptr;
    CHECK(window.toolsAndPosts().selectTool() == nullptr);
    // The database view passes 0 and each of the two selectTool() calls passes 1, also the one
    // that got no tool.
    CHECK(flags == QList<int>{0, 1, 1});
    f.window.boxes() = boxes;
}

TEST_CASE("post-processor choice: the stored one silently, the chooser when asked or when it fails")
{
    WindowFixture f;
    QuarvelWindow& window = f.window;
    QuarvelApp* app = QuarvelApp::instance();
    const QString folder = app->postsFolder();
    QDir().mkpath(folder);
    tsupport::WriteBytes((folder + "a-router.post").toStdString(), "var description = \"Router\";");
    tsupport::WriteBytes((folder + "b-mill.post").toStdString(), "var description = \"Mill\";");
    // Only .post files of the user's folder are posts: nothing else there is run.
    tsupport::WriteBytes((folder + "helper.js").toStdString(), "throw 'must never run';");
    // A folder whose name ends in .post, to show that the suffix alone does not make an entry a
    // post.
    QDir().mkpath(folder + "more.post");
    // Taken after mkpath because canonicalPath() is empty for a folder that does not exist. Stored
    // paths are compared in this resolved form.
    const QString base = QDir(folder).canonicalPath() + "/";

    struct Asked
    {
        QStringList names;
        // -2 is neither a row nor the -1 passed when nothing is stored, so a record that was never
        // filled in can be told apart.
        int preselected = -2;
        bool metricShown = false;
    } asked;
    // The chooser reads this and chooseMetric by reference at each call, so the steps below steer
    // it by assigning to them. -1 means cancelled.
    int choice = -1;
    bool chooseMetric = true;
    const WindowBoxes boxes = f.window.boxes();
    WindowBoxes& mine = f.window.boxes();
    mine.choosePostProcessor = [&](QWidget*, const std::vector<PostProcessorEntry>& posts, bool& metric,
                                   int preselected) {
        asked.names.clear();
        for (const PostProcessorEntry& p : posts)
            asked.names << p.fileName;
        asked.preselected = preselected;
        // The unit comes in as the stored one and goes out as the user's choice through the same
        // reference, so it has to be read before it is overwritten.
        asked.metricShown = metric;
        metric = chooseMetric;
        return choice;
    };

    // Nothing stored: the chooser opens; cancelling stores nothing.
    CHECK(window.toolsAndPosts().selectPostProcessor(&window, false).get() == nullptr);
    // Further posts may follow the user's two, so the test asks for at least two and compares only
    // the first two.
    REQUIRE(asked.names.size() >= 2);
    CHECK(asked.names.mid(0, 2) == QStringList{"a-router.post", "b-mill.post"});
    CHECK_FALSE(asked.names.contains("helper.js"));
    CHECK_FALSE(asked.names.contains("more.post"));
    CHECK(asked.preselected == -1);
    CHECK(app->lastPostProcessor().isEmpty());

    // Chosen: stored with its unit.
    choice = 1;
    chooseMetric = false;
    auto post = window.toolsAndPosts().selectPostProcessor(&window, false);
    REQUIRE(post.get() != nullptr);
    CHECK(post->GetDescription() == "Mill");
    // Metric was answered with false, which gives output units 0; the same answer is stored beside
    // the path.
    CHECK(post->GetOutputUnits() == 0);
    CHECK(app->lastPostProcessor() == base + "b-mill.post");
    CHECK_FALSE(app->lastPostProcessorMetric());

    // Stored and loading: returned without a question.
    asked = Asked();
    // With the record reset, an empty name list afterwards proves that the chooser was not called.
    post = window.toolsAndPosts().selectPostProcessor(&window, false);
    REQUIRE(post.get() != nullptr);
    CHECK(post->GetDescription() == "Mill");
    CHECK(post->GetOutputUnits() == 0);
    CHECK(asked.names.isEmpty());

    // The menu entry always asks, with the stored entry preselected; cancelling keeps the choice.
    choice = -1;
    window.toolsAndPosts().postProcessorAction()->trigger();
    // Row 1 is "b-mill.post", found again from the stored path.
    CHECK(asked.preselected == 1);
    CHECK_FALSE(asked.metricShown);
    CHECK(app->lastPostProcessor() == base + "b-mill.post");

    // A stored post that no longer loads brings the chooser; a chosen one that fails gives nothing.
    tsupport::WriteBytes((folder + "b-mill.post").toStdString(), "var description = ;");
    asked = Asked();
    // Row 1 is the same broken file. The stored post fails to load, the chooser opens, its answer
    // fails as well, and the result is null with the stored path and unit unchanged.
    choice = 1;
    CHECK(window.toolsAndPosts().selectPostProcessor(&window, false).get() == nullptr);
    CHECK(asked.preselected == 1);
    CHECK(app->lastPostProcessor() == base + "b-mill.post");
    CHECK_FALSE(app->lastPostProcessorMetric());
    f.window.boxes() = boxes;
}

TEST_CASE("relief progress: opened part way, closed at the end, nothing when already closed")
{
    WindowFixture f;
    QuarvelWindow& window = f.window;
    auto* dialog = window.findChild<QProgressDialog*>("reliefProgress");
    REQUIRE(dialog);
    CHECK_FALSE(dialog->isVisible());
    // A report that is already complete must not open the hidden dialog; 5 of 10 then opens it,
    // and 10 of 10 closes it again.
    window.pages().reliefCalculationProgress(10, 10);
    CHECK_FALSE(dialog->isVisible());
    window.pages().reliefCalculationProgress(5, 10);
    CHECK(dialog->isVisible());
    CHECK(dialog->value() == 5);
    CHECK(dialog->maximum() == 10);
    CHECK(dialog->labelText() == "Calculating Relief Model");
    CHECK(dialog->windowModality() == Qt::WindowModal);
    window.pages().reliefCalculationProgress(9, 10);
    CHECK(dialog->value() == 9);
    window.pages().reliefCalculationProgress(10, 10);
    CHECK_FALSE(dialog->isVisible());
}

TEST_CASE("the Post-Processor entry runs the chooser dialog itself and keeps the post picked there")
{
    WindowFixture f;
    QuarvelApp* app = QuarvelApp::instance();
    const QString folder = app->postsFolder();
    QDir().mkpath(folder);
    tsupport::WriteBytes((folder + "a-router.post").toStdString(), "var description = \"Router\";");
    const QString base = QDir(folder).canonicalPath() + "/";
    QStringList shown;
    // Here the window's own chooser stays in place, so the real dialog is built; the hook only
    // picks a row and accepts it instead of a user.
    tsupport::ScopedHook runner(dialogrunner::setModalRunner, [&](QDialog* dialog) {
        shown << dialog->metaObject()->className();
        auto* list = dialog->findChild<QListWidget*>("listWidget");
        REQUIRE(list);
        list->setCurrentRow(0); // the user's post comes first
        dialog->accept();
        return int(QDialog::Accepted);
    });
    f.window.toolsAndPosts().postProcessorAction()->trigger();
    CHECK(shown == QStringList{"PostProcessorDialog"});
    CHECK(app->lastPostProcessor() == base + "a-router.post");
}

TEST_CASE("two windows: each one's G-code save asks its own post chooser, whichever goes first")
{
    doctests::AppFolder folder;
    cmdtests::ReopenAfter reopen;
    QuarvelApp* app = QuarvelApp::instance();
    QDir().mkpath(app->postsFolder());
    tsupport::WriteBytes((app->postsFolder() + "a-router.post").toStdString(),
                         "var description = \"Router\";");
    // No stored post, so a save has to ask. Cancelling stores nothing, so the later saves have to
    // ask again too.
    app->setLastPostProcessor("");
    QStringList asked;
    const auto boxesOf = [&asked](const QString& name) {
        WindowBoxes boxes;
        // The name is captured by value because the chooser lives on in its window after this
        // function has returned.
        boxes.choosePostProcessor = [&asked, name](QWidget*, const std::vector<PostProcessorEntry>&, bool&,
                                                   int) {
            asked << name;
            return -1;
        };
        boxes.saveFileName = [](QWidget*, const QString&, const QString&, const QString&) {
            return QStringLiteral("/nowhere/job.nc");
        };
        return boxes;
    };
    // The cancelled choice is the save's error.
    QStringList errors;
    tsupport::ScopedHook box(setMessageBoxHandler, [&errors](QWidget*, const QString& message,
                                                             const QString&) { errors << message; });
    // Save Location answers "G-code file".
    tsupport::ScopedHook runner(dialogrunner::setModalRunner, [](QDialog* dialog) {
        // Any other modal dialog ends the test here instead of being answered as if it were the
        // save dialog.
        auto* save = qobject_cast<SaveGcodeDialog*>(dialog);
        REQUIRE(save);
        save->findChild<QRadioButton*>(QStringLiteral("gcodeFile"))->setChecked(true);
        save->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))
            ->button(QDialogButtonBox::Ok)
            ->click();
        return int(QDialog::Accepted);
    });
    const auto saveFrom = [](QuarvelWindow& window) {
        auto* pane = window.findChild<ToolpathPane*>();
        REQUIRE(pane);
        auto* save = pane->findChild<QPushButton*>(QStringLiteral("saveGcode"));
        REQUIRE(save);
        save->click();
    };

    // Both orders of destruction are tried, so the surviving window is once the older and once the
    // newer one.
    for (const bool newerGoesFirst : {true, false}) {
        CAPTURE(newerGoesFirst);
        asked.clear();
        errors.clear();
        auto first = std::make_unique<QuarvelWindow>(QString(), boxesOf("first"));
        auto second = std::make_unique<QuarvelWindow>(QString(), boxesOf("second"));
        saveFrom(*first);
        saveFrom(*second);
        CHECK(asked == QStringList{"first", "second"});
        // With newerGoesFirst the second window is destroyed and the first one saves again, giving
        // first, second, first; otherwise the list is first, second, second.
        std::unique_ptr<QuarvelWindow>& stays = newerGoesFirst ? first : second;
        (newerGoesFirst ? second : first).reset();
        saveFrom(*stays);
        CHECK(asked == QStringList{"first", "second", newerGoesFirst ? "first" : "second"});
        const QString refused = "The selected post processor could not be initialized";
        CHECK(errors == QStringList{refused, refused, refused});
        // The remaining window has to be gone before the program is reopened for the next pass.
        stays.reset();
        CommandManager::reopenProgramForTests();
    }
}
