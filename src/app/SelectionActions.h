#pragma once
// The main window's selection: Select All and Unselect All, the Select menu's commands, Delete and
// Backspace, and the layers and library entries beside them.

class CommandDispatcher;
class CommandWindow;
class CentralPages;
class QAction;
class QMenu;
class WindowBoxes;

class SelectionActions
{
public:
    // WINDOW shows the document and owns the actions and keys.
    SelectionActions(CommandWindow* window, CommandDispatcher& commands, CentralPages& pages,
                     const WindowBoxes& boxes);

    // Select All and the Select menu.
    void fillMenu(QMenu* menu);
    QAction* showLayersAction() const { return m_showLayers; }
    QAction* showLibraryAction() const { return m_showLibrary; }

    // In the design view with nothing running, the selection goes as one undo entry.
    void deleteSelected();
    // Stricter than the dispatch: not even beside a passive command.
    void runIfIdle(const char* name);
    void showLayers();

private:
    CommandWindow* m_window;
    CommandDispatcher& m_commands;
    CentralPages& m_pages;
    const WindowBoxes& m_boxes;
    QAction* m_selectAll = nullptr;
    QAction* m_unselectAll = nullptr;
    QAction* m_showLayers = nullptr;
    QAction* m_showLibrary = nullptr;
};
