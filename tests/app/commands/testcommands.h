/*
 * Gives tests control over both sides of a command run: the command's work comes from a lambda,
 * and the window turns the requests it receives into strings. ScriptedCommand counts a run and
 * stores its context, then hands over to its body; its key, undo and force-end handlers append
 * entries to its own list and, when set, to a journal several commands can share. RecordingWindow
 * carries out none of the requests, so a test reads calls to see what was asked and in which
 * order. ReopenAfter brackets a case with a reopened program.
 */
#pragma once
// Commands whose work a test scripts, and a window that records what commands ask of it.

#include "canvas/CADView.h"
#include "canvas/CommandWindow.h"
#include "canvas/DocScene.h"
#include "commands/base/CadCommandEx.h"
#include "commands/base/CommandManager.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace cmdtests {

class ScriptedCommand : public CadCommandEx
{
public:
    using Body =
        std::function<CommandResult(ScriptedCommand&, CommandWindow*, CADDoc*, const CadCommandContext&)>;

    // Without a body the command succeeds at once; body is public, so a test can also set it after
    // construction.
    ScriptedCommand(std::vector<std::string> names, CommandKind kind = UndoBlocked, Body body = {})
        : CadCommandEx(kind), body(std::move(body)), m_names(std::move(names))
    {}

    std::vector<std::string> commandNames() const override { return m_names; }
    // Ends nothing by itself. The entry shows whether an end had already been requested, and
    // onForceEnd is where a test supplies the actual ending.
    void forceEnd() override
    {
        note(endRequested() ? "forceEnd(ending)" : "forceEnd");
        if (onForceEnd)
            onForceEnd();
    }
    bool onEscapePressed() override
    {
        note("escape");
        return true;
    }
    bool onEnterPressed() override
    {
        note("enter");
        return true;
    }
    // Noted before the base class acts, so this entry precedes anything the base handler causes to
    // be noted.
    bool handleUndo() override
    {
        note("handleUndo");
        return CadCommandEx::handleUndo();
    }
    bool handleRedo() override
    {
        note("handleRedo");
        return CadCommandEx::handleRedo();
    }
    void beforeUndo() override
    {
        note("beforeUndo");
        CadCommandEx::beforeUndo();
    }
    void beforeRedo() override
    {
        note("beforeRedo");
        CadCommandEx::beforeRedo();
    }
    void afterUndo() override { note("afterUndo"); }
    void afterRedo() override { note("afterRedo"); }

    // Entries "<first name>:<event>", shared by the commands of one test when they point to one list.
    void note(const QString& event)
    {
        // Names {"A", "B"} and the event "escape" give "A:escape"; a command without names gives
        // ":escape".
        const QString entry =
            QString::fromStdString(m_names.empty() ? std::string() : m_names.front()) + ":" + event;
        calls.append(entry);
        if (journal)
            journal->append(entry);
    }

    Body body;
    std::function<void()> onForceEnd;
    QStringList calls;
    // Not owned: the list must outlive every event noted while this points to it.
    QStringList* journal = nullptr;
    int runs = 0;
    std::vector<CadCommandContext> contexts;

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override
    {
        // Counted before the body starts, so the first body already sees runs == 1 and its own
        // context in contexts, and a body that throws still leaves its run counted.
        ++runs;
        contexts.push_back(context);
        return body ? body(*this, window, doc, context) : CommandResult::success();
    }

private:
    std::vector<std::string> m_names;
};

class RecordingWindow : public CommandWindow
{
public:
    RecordingWindow() : scene(0, 0, 100, 100), m_view(&scene) {}

    QWidget* widget() override { return &m_view; }
    CADView* view() const override { return const_cast<CADView*>(&m_view); }
    CommandInput* currentCommand() const override { return nullptr; }
    void enqueueCommand(const QString& name, const QStringList& parameters) override
    {
        // The name "Line" with parameters a and b is recorded as "enqueue Line[a|b]", without
        // parameters as "enqueue Line[]".
        calls << "enqueue " + name + "[" + parameters.join("|") + "]";
    }
    void tryRunCommand(const QString& name, const QStringList& parameters) override
    {
        calls << "run " + name + "[" + parameters.join("|") + "]";
    }
    void cursorMoved(double, double) override { calls << "cursorMoved"; }
    void cursorExit() override { calls << "cursorExit"; }
    void messageBoxError(const QString& title, const QString& text, QWidget*) override
    {
        calls << "error " + title + ": " + text;
    }
    void messageBox(const QString& title, const QString& text) override
    {
        calls << "box " + title + ": " + text;
    }
    // Answers yes every time; a test of the no branch needs another window.
    bool messageBoxQuestion(const QString& title, const QString& text) override
    {
        calls << "question " + title + ": " + text;
        return true;
    }
    void commitCanvasEdit(const QVector<std::shared_ptr<DocElementEx>>& elements,
                          const std::vector<ElementGeometryPtr>&) override
    {
        calls << "commit " + QString::number(elements.size());
    }
    void nudgeSelection(double dx, double dy) override
    {
        calls << "nudge " + QString::number(dx) + "," + QString::number(dy);
    }
    void undo() override { calls << "undo"; }

    // Declared before m_view, which takes its address: the scene is built first and destroyed
    // last.
    DocScene scene;
    QStringList calls;

private:
    CADView m_view;
};

// A case that closes the program reopens it on the way out, so the cases after it start open.
struct ReopenAfter
{
    // Declare the guard ahead of the window in a test, so that its destructor runs after the
    // window's has closed the program.
    ReopenAfter() { CommandManager::reopenProgramForTests(); }
    ~ReopenAfter() { CommandManager::reopenProgramForTests(); }
};

} // namespace cmdtests
