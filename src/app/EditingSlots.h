#pragma once
// The main window's editing and selection slots: the actions that follow the selection and the
// undo history, Delete, the selection commands, the tool database and the post-processor choice.

#include <QString>

#include <memory>

class CadCommandEx;
class CommandDispatcher;
class CommandWindow;
class CPostJavaScript;
class DocumentSlots;
class QAction;
class QWidget;
class WindowBoxes;
class WindowFrame;
class qvTool;

class EditingSlots
{
public:
    // The actions the selection and the undo history enable.
    struct Actions
    {
        QAction* copy = nullptr;
        QAction* cut = nullptr;
        QAction* duplicate = nullptr;
        QAction* undo = nullptr;
        QAction* redo = nullptr;
    };

    EditingSlots(CommandWindow* window, CommandDispatcher& commands, DocumentSlots& pages, WindowFrame& frame,
                 const WindowBoxes& boxes);
    void setActions(const Actions& actions) { m_actions = actions; }
    bool hasActions() const { return m_actions.copy != nullptr; }

    void duplicate();
    void copyChanged();
    void undoChanged();
    // In the design view with nothing running, the selection goes as one undo entry.
    void deleteSelected();
    // Stricter than the dispatch: not even beside a passive command.
    void runIfIdle(const char* name);
    void onLayerCommand();
    void onToolDatabaseAction();
    qvTool* selectTool();
    std::shared_ptr<CPostJavaScript> selectPostProcessor(QWidget* parent, bool alwaysAsk);
    void onExit();

private:
    CommandWindow* m_window;
    CommandDispatcher& m_commands;
    DocumentSlots& m_pages;
    WindowFrame& m_frame;
    const WindowBoxes& m_boxes;
    Actions m_actions;
};
