#pragma once
// The main window's selection: Select All and Unselect All, the Select menu's commands, Delete and
// Backspace.

class CommandDispatcher;
class CommandWindow;
class CentralPages;
class QAction;
class QMenu;

class SelectionActions
{
public:
    // WINDOW shows the document and owns the actions and keys.
    SelectionActions(CommandWindow* window, CommandDispatcher& commands, CentralPages& pages);

    // Select All and the Select menu.
    void fillMenu(QMenu* menu);

    // In the design view with nothing running, the selection goes as one undo entry.
    void deleteSelected();

private:
    CommandWindow* m_window;
    CommandDispatcher& m_commands;
    CentralPages& m_pages;
    QAction* m_selectAll = nullptr;
    QAction* m_unselectAll = nullptr;
};
