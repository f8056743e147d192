/*
 * Drives a main window with commands and checks what they do to its document, undo steps, message
 * boxes, queue and scene. Two commands are static objects, ready before the first test and found
 * by name; the scripted ones are local to a test and record how they were called. A request goes
 * by name through the window, directly or by way of the queue, and the command then works on the
 * document it is handed. Guards, documents and box recorders that a window relies on are declared
 * ahead of it, so they outlive it.
 */
#include "../commands/testcommands.h"
#include "../document/docfixture.h"
#include "app/CommandDispatcher.h"
#include "app/UndoActions.h"

#include "app/QuarvelWindow.h"
#include "canvas/CADView.h"
#include "canvas/DocScene.h"
#include "commands/base/CadCommandUtils.h"

#include "cad2d/CircleGeometry.h"

#include <doctest/doctest.h>

#include <QImage>

using namespace cmdtests;

namespace {

// Registered at start-up like the program's commands: a rectangle drawn in one go, under a name of
// its own (the program's "CreateRectangle" waits for clicks).
class TestRectangleCommand : public CadCommandEx
{
public:
    TestRectangleCommand() : CadCommandEx(UndoBlocked) {}
    std::vector<std::string> commandNames() const override { return {"TestRectangle"}; }
    void forceEnd() override {}

    // Noted during the run and compared afterwards, because the window has no current command once
    // the run is over.
    CadCommandEx* currentDuringRun = nullptr;
    QString nameSeen;

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override
    {
        // The cast is unchecked, so this command may run only from a window whose widget is a
        // QuarvelWindow, as in the tests here.
        currentDuringRun = static_cast<QuarvelWindow*>(window->widget())->currentCommand();
        // Holds the registered spelling: a request for "testrectangle" arrives here as
        // "TestRectangle".
        nameSeen = context.name;
        auto made = CadCommandUtils::createElement(doc, doctests::square(0, 0, 30)->geometry(), QString());
        // The second half of the pair is the undo step. Without this push the element would still
        // be made, but undo would have nothing to take back.
        doc->pushUndo(made.second);
        return CommandResult::success();
    }
};

// One instance serves the whole program, so its recorded fields keep their values from one run to
// the next.
TestRectangleCommand rectangleCommand;

class TestCircleCommand : public CadCommandEx
{
public:
    TestCircleCommand() : CadCommandEx(UndoBlocked) {}
    std::vector<std::string> commandNames() const override { return {"TestCircle"}; }
    void forceEnd() override {}

protected:
    CommandResult doRunCommand(CommandWindow*, CADDoc* doc, CadCommandContext) override
    {
        auto made = CadCommandUtils::createElement(doc, CircleGeometry::create(50, 50, 40), QString());
        doc->pushUndo(made.second);
        return CommandResult::success();
    }
};

TestCircleCommand circleCommand;

// Counts pixels as they are really painted. The match is exact, so edge pixels blended with the
// background by smoothing do not count.
int orangePixels(CADView* view)
{
    // RGB32 has no transparency, so a pixel compares equal to the opaque colour on its three
    // channels alone.
    const QImage image = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == QColor(255, 102, 0);
    return n;
}

// Takes the place of the window's message boxes, so that a test neither blocks on a dialog nor
// loses its text. The functions write through this object's address, so it must stay where it is
// and outlive the window using them.
struct RecordedBoxes
{
    RecordedBoxes()
    {
        boxes.error = [this](QWidget*, const QString& title, const QString& text) {
            shown << title + ": " + text;
        };
        // Errors and messages are recorded in the same form, "title: text"; the title alone tells
        // them apart.
        boxes.message = boxes.error;
        // A question is marked with a leading "? " and answered with no.
        boxes.question = [this](QWidget*, const QString& title, const QString& text) {
            shown << "? " + title + ": " + text;
            return false;
        };
    }
    QStringList shown;
    // For the window to be made.
    WindowBoxes boxes;
};

} // namespace

TEST_CASE("main window: a registered command runs by name on the window's document, and undo takes it back")
{
    // Declared first so that it is destroyed last, after the window has gone.
    ReopenAfter reopen;
    doctests::DocFixture f;
    QuarvelWindow window;
    window.setDocument(f.doc.get());

    // The lower-case name must find "TestRectangle", so the lookup ignores case.
    const CommandResult r = window.runCommand("testrectangle");
    CHECK(r.status == CommandResult::Ok);
    CHECK(rectangleCommand.currentDuringRun == &rectangleCommand);
    CHECK(rectangleCommand.nameSeen == "TestRectangle");
    CHECK(window.currentCommand() == nullptr);
    REQUIRE(f.doc->elements().size() == 1);
    // Kept for the check after redo, which expects this same element back and not a newly made
    // equal one.
    const auto element = f.doc->elements()[0];
    CHECK(element->geometry()->boundingRect() == QRectF(0, 0, 30, 30));

    window.undo();
    CHECK(f.doc->elements().isEmpty());
    window.undoActions().redo();
    CHECK(f.doc->elements() == CadCommandUtils::ElementList{element});
}

TEST_CASE("main window: undo asks the running command first; an UndoBlocked command stops it")
{
    ReopenAfter reopen;
    // Each row gives a kind of command, the hooks expected to be called when undo is asked for
    // during its run, and whether the document's step is then undone.
    const struct
    {
        CadCommandEx::CommandKind kind;
        QStringList calls;
        bool undone;
    } cases[] = {
        {CadCommandEx::UndoBlocked, {}, false},
        {CadCommandEx::UndoAllowed,
         {"UndoProbe:beforeUndo", "UndoProbe:forceEnd", "UndoProbe:handleUndo", "UndoProbe:afterUndo"},
         true},
        {CadCommandEx::Passive,
         {"UndoProbe:beforeUndo", "UndoProbe:forceEnd", "UndoProbe:handleUndo", "UndoProbe:afterUndo"},
         true},
    };
    for (const auto& c : cases) {
        CAPTURE(c.kind);
        // Each window's end closes the program; the next round opens it again.
        ReopenAfter reopenRound;
        doctests::DocFixture f;
        QuarvelWindow window;
        window.setDocument(f.doc.get());
        f.doc->pushUndo(CadCommandUtils::createElements(f.doc.get(), {doctests::square(0, 0)->geometry()}));
        REQUIRE(f.doc->elements().size() == 1);

        // The script asks for undo from inside its own run, so the probe is the running command at
        // that moment.
        ScriptedCommand probe({"UndoProbe"}, c.kind,
                              [&window](ScriptedCommand&, CommandWindow*, CADDoc*, const CadCommandContext&) {
                                  window.undo();
                                  return CommandResult::success();
                              });
        // A blocked undo does not make the command itself fail; it still ends with Ok.
        CHECK(window.runCommand("UndoProbe").status == CommandResult::Ok);
        CHECK(probe.calls == c.calls);
        // The document holds a single square from a single step, so empty means undone and not
        // empty means the undo was stopped.
        CHECK(f.doc->elements().isEmpty() == c.undone);
    }

    SUBCASE("redo the same way, and with no command running the document steps alone")
    {
        doctests::DocFixture f;
        QuarvelWindow window;
        window.setDocument(f.doc.get());
        f.doc->pushUndo(CadCommandUtils::createElements(f.doc.get(), {doctests::square(0, 0)->geometry()}));
        // With no command running, undo goes straight to the document. It also leaves the step
        // that the probe redoes below.
        window.undo();
        CHECK(f.doc->elements().isEmpty());
        ScriptedCommand probe({"RedoProbe"}, CadCommandEx::UndoAllowed,
                              [&window](ScriptedCommand&, CommandWindow*, CADDoc*, const CadCommandContext&) {
                                  window.undoActions().redo();
                                  return CommandResult::success();
                              });
        window.runCommand("RedoProbe");
        CHECK(probe.calls == QStringList{"RedoProbe:beforeRedo", "RedoProbe:forceEnd", "RedoProbe:handleRedo",
                                         "RedoProbe:afterRedo"});
        CHECK(f.doc->elements().size() == 1);
    }
}

TEST_CASE("main window: a running command keeps others out unless they are passive")
{
    ReopenAfter reopen;
    QuarvelWindow window;
    QStringList results;
    ScriptedCommand passive({"PassiveProbe"}, CadCommandEx::Passive,
                            [&window](ScriptedCommand&, CommandWindow*, CADDoc*, const CadCommandContext&) {
                                CHECK(window.currentCommand() != nullptr);
                                return CommandResult::success();
                            });
    ScriptedCommand other({"Other"});
    ScriptedCommand busy({"Busy"}, CadCommandEx::UndoBlocked,
                         [&](ScriptedCommand& self, CommandWindow*, CADDoc*, const CadCommandContext&) {
                             CHECK(window.currentCommand() == &self);
                             CHECK(window.commands().isCommandRunning());
                             // Asks for itself, for another blocking command and for a passive
                             // one. The first two give status 2 with a message; the passive one
                             // gives status 0 and an empty message, hence the trailing space in
                             // "PassiveProbe 0 ".
                             for (const char* name : {"Busy", "Other", "PassiveProbe"}) {
                                 const CommandResult r = window.runCommand(name);
                                 results
                                     << QString("%1 %2 %3").arg(name).arg(r.status).arg(r.message.c_str());
                             }
                             // The passive command was current during its nested run; afterwards
                             // the outer command must be current again.
                             CHECK(window.currentCommand() == &self);
                             return CommandResult::success();
                         });
    window.runCommand("busy");
    CHECK(results == QStringList{"Busy 2 Command already running.", "Other 2 Command already running.",
                                 "PassiveProbe 0 "});
    CHECK(other.runs == 0);
    CHECK(passive.runs == 1);
    CHECK_FALSE(window.commands().isCommandRunning());
}

TEST_CASE("main window: results are shown and chained, from a direct request and from the queue")
{
    ReopenAfter reopen;
    RecordedBoxes boxes;
    QuarvelWindow window(QString(), boxes.boxes);
    ScriptedCommand second({"Second"}, CadCommandEx::UndoBlocked,
                           [](ScriptedCommand&, CommandWindow*, CADDoc*, const CadCommandContext& c) {
                               // Joining the parameters puts them in the message, so "bad x|y"
                               // proves that both arrived, and in order.
                               return CommandResult::failure("bad " + c.parameters.join("|").toStdString());
                           });
    ScriptedCommand warn({"Warn"}, CadCommandEx::UndoBlocked,
                         [](ScriptedCommand&, CommandWindow*, CADDoc*, const CadCommandContext&) {
                             // An Ok result with a text is shown as a warning. The last two
                             // arguments name the command to run next and its parameters, so
                             // "Warn" leads to "Second" with x and y.
                             return CommandResult(CommandResult::Ok, "careful", "second", {"x", "y"});
                         });
    ScriptedCommand quiet({"Quiet"});

    // Unlike runCommand, whose result the tests read themselves, this request shows its outcome in
    // the boxes.
    window.tryRunCommand("Warn", {});
    CHECK(boxes.shown == QStringList{"Warning: careful", "Error: bad x|y"});

    boxes.shown.clear();
    window.enqueueCommand("Quiet");
    // An unknown name is accepted into the queue; the error comes when it is served, and the
    // request is then dropped.
    window.enqueueCommand("Missing");
    // One tick serves both, in order.
    window.commands().serveQueue();
    CHECK(quiet.runs == 1);
    CHECK(boxes.shown == QStringList{"Error: Command 'Missing' cannot be found"});
    CHECK(window.commands().queue().isEmpty());
    CHECK(window.messageBoxQuestion("Save", "Save changes?") == false);
    CHECK(boxes.shown.last() == "? Save: Save changes?");
}

TEST_CASE("main window: the queue waits while a command runs, and keeps what it cannot run yet")
{
    ReopenAfter reopen;
    RecordedBoxes boxes;
    QuarvelWindow window(QString(), boxes.boxes);
    ScriptedCommand queued({"Queued"});
    QStringList seen;
    ScriptedCommand passive({"PassiveWork"}, CadCommandEx::Passive,
                            [&](ScriptedCommand& self, CommandWindow*, CADDoc*, const CadCommandContext&) {
                                // Stops the second run, served from the queue at the end, from
                                // queueing itself once more; the queue would otherwise not become
                                // empty.
                                if (self.runs > 1)
                                    return CommandResult::success();
                                // A passive command does not hold the queue: a tick inside it serves the next
                                // request, but a request for this very command, which the window would
                                // refuse, stays.
                                window.enqueueCommand("Queued");
                                window.enqueueCommand("PassiveWork");
                                // "Queued" runs here for the second time, its first being after
                                // BusyWork, while "PassiveWork" stays: one queued, two runs.
                                window.commands().serveQueue();
                                seen << QString("passive: %1 queued, %2 runs")
                                            .arg(window.commands().queue().size())
                                            .arg(queued.runs);
                                return CommandResult::success();
                            });
    ScriptedCommand busy(
        {"BusyWork"}, CadCommandEx::UndoBlocked,
        [&](ScriptedCommand&, CommandWindow*, CADDoc*, const CadCommandContext&) {
            window.enqueueCommand("Queued");
            // The tick comes while a blocking command runs, so the request stays: one queued, no
            // runs.
            window.commands().serveQueue();
            seen
                << QString("busy: %1 queued, %2 runs").arg(window.commands().queue().size()).arg(queued.runs);
            return CommandResult::success();
        });
    window.runCommand("BusyWork");
    CHECK(seen == QStringList{"busy: 1 queued, 0 runs"});
    window.commands().serveQueue();
    CHECK(queued.runs == 1);
    window.runCommand("PassiveWork");
    CHECK(seen.last() == "passive: 1 queued, 2 runs");
    CHECK(window.commands().queue().size() == 1);
    // PassiveWork has ended, so the request it left for itself can now run and brings its runs to
    // 2.
    window.commands().serveQueue();
    CHECK(window.commands().queue().isEmpty());
    CHECK(passive.runs == 2);
    // A request that has to wait is not an error, so nothing may have been shown.
    CHECK(boxes.shown.isEmpty());
}

TEST_CASE("main window: a circle made by a command is one item of the document's scene, orange when selected")
{
    ReopenAfter reopen;
    doctests::DocFixture f;
    QuarvelWindow window;
    window.setDocument(f.doc.get());
    CHECK(window.scene() == f.doc->scene());
    CHECK(window.view()->scene() == f.doc->scene());

    REQUIRE(window.runCommand("TestCircle").status == CommandResult::Ok);
    REQUIRE(f.doc->elements().size() == 1);
    const QList<ElementItem*> items = window.scene()->elementItems();
    REQUIRE(items.size() == 1);
    CHECK(items[0]->element() == f.doc->elements()[0]);

    window.resize(400, 400);
    window.show();
    // The scale comes from the viewport's size, so this follows the resize and the show.
    window.view()->fitInView(QRectF(0, 0, 100, 100), Qt::KeepAspectRatio);
    f.doc->clearSelection();
    CHECK_FALSE(items[0]->isSelected());
    // The baseline: with nothing selected there is no orange, so what is counted later comes from
    // the selection.
    CHECK(orangePixels(window.view()) == 0);
    f.doc->selectElements({f.doc->elements()[0]});
    CHECK(items[0]->isSelected());
    // A loose floor, since the exact count depends on how the outline is drawn.
    CHECK(orangePixels(window.view()) > 100);

    // Another document brings its own scene to the view.
    doctests::DocFixture other;
    window.setDocument(other.doc.get());
    CHECK(window.view()->scene() == other.doc->scene());
    // The second document is declared after the window and so destroyed before it; taking it off
    // first leaves the view without a scene.
    window.setDocument(nullptr);
    CHECK(window.view()->scene() == nullptr);
}
