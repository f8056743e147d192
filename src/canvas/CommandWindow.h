#pragma once
// The services of the main window that commands, panes and dialogs use. They all stand below the
// window, so they reach it only through this interface, which the window implements.

#include "cad2d/GeometryReaders.h"

#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>
#include <vector>

class CADDoc;
class CADView;
class CadCommandEx;
class CommandInput;
class DocElementEx;
class QObject;
class QWidget;
namespace sim {
class SimulationWidget;
}

class CommandWindow
{
public:
    virtual ~CommandWindow() = default;

    // The parent of the dialogs a command shows.
    virtual QWidget* widget() = 0;
    virtual CADView* view() const = 0;
    // The command the window is running, or null.
    virtual CommandInput* currentCommand() const = 0;

    // The document the window shows, or null. A window that changes it says so by a signal
    // newDocument() of its widget().
    virtual CADDoc* document() const { return nullptr; }
    // Whether a command of that name is registered and its canRun test holds now.
    virtual bool commandAvailable(const QString& /*name*/, const QStringList& /*parameters*/)
    {
        return false;
    }
    // Shows the cut preview in place of the design view, or the design view again.
    virtual void setSimulationVisible(bool /*visible*/) {}

    // Queued: the window's command timer runs it later, when no other command is in the way.
    virtual void enqueueCommand(const QString& name, const QStringList& parameters) = 0;
    // Runs the command now, shows its result and follows its chain.
    virtual void tryRunCommand(const QString& name, const QStringList& parameters) = 0;
    // The pointer's design coordinates, for the status bar.
    virtual void cursorMoved(double x, double y) = 0;
    virtual void cursorExit() = 0;

    // The design view's edits, made undoable by the window, which stands above the actions that
    // build the entries. One "Change Geometry" entry for the whole list; lists of equal length.
    virtual void commitCanvasEdit(const QVector<std::shared_ptr<DocElementEx>>& elements,
                                  const std::vector<ElementGeometryPtr>& geometries) = 0;
    // Moves the selection by (dx, dy) as one entry; nothing with an empty selection.
    virtual void nudgeSelection(double dx, double dy) = 0;
    // The window's undo path: the running command has its say, an UndoBlocked one refuses it.
    virtual void undo() = 0;

    // Modal boxes; parent may be null (the window then parents the box).
    virtual void messageBoxError(const QString& title, const QString& text, QWidget* parent) = 0;
    virtual void messageBox(const QString& title, const QString& text) = 0;
    // Yes and No, Yes the default; true for Yes.
    virtual bool messageBoxQuestion(const QString& title, const QString& text) = 0;

    // A command's form in the window's left column, one at a time, owned by the command that
    // docked it. A window without such a column docks nothing and answers false.
    virtual bool dockPane(QWidget* /*pane*/, CadCommandEx* /*owner*/) { return false; }
    // Undocks, and deletes the form later, when OWNER owns the docked one; silent otherwise.
    virtual void releasePane(CadCommandEx* /*owner*/) {}

    // The file commands' needs of the window. The save-file dialog answers empty for cancelled.
    virtual QString askSaveFileName(const QString& /*caption*/, const QString& /*folder*/,
                                    const QString& /*filter*/)
    {
        return QString();
    }
    // The open-file dialog of the import and image commands: the path chosen, empty when
    // cancelled. By default the standard dialog over widget().
    virtual QString askOpenFileName(const QString& caption, const QString& folder, const QString& filter);
    virtual void addRecentFile(const QString& /*path*/) {}
    virtual void fitViewToJob() {}
    // The central area's 3D view of the cut; null for a window without one.
    virtual sim::SimulationWidget* simulationWidget() const { return nullptr; }
    // The inverse switch: the 2D drawing when true.
    virtual void setShowDrawing(bool /*showDrawing*/) {}
    // Calls HANDLER on the window's thread when the window is about to close, or when it asks its
    // running commands to end; the connection goes with CONTEXT. An empty connection for a window
    // that never tells.
    virtual QMetaObject::Connection onAboutToClose(QObject* /*context*/, std::function<void()> /*handler*/)
    {
        return {};
    }
    virtual QMetaObject::Connection onEndCommands(QObject* /*context*/, std::function<void()> /*handler*/)
    {
        return {};
    }
};
