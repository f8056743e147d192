#pragma once
// The main window's machine choices: the tool database, the tool a command asks for, and the
// post-processor the G-code is written with (the one stored, or the user's choice).

#include <memory>

class CommandWindow;
class CPostJavaScript;
class QAction;
class QMenu;
class QWidget;
class WindowBoxes;
class qvTool;

class ToolsAndPosts
{
public:
    // WINDOW shows the document and owns the actions.
    ToolsAndPosts(CommandWindow* window, const WindowBoxes& boxes);

    // Show Tool Database and Select Post Processor, in the Edit menu's order.
    void fillMenu(QMenu* menu) const;
    QAction* toolDatabaseAction() const { return m_toolDatabase; }
    QAction* postProcessorAction() const { return m_postProcessor; }

    void showToolDatabase();
    // A tool the user picks from the library browser, a copy the caller owns; null when none.
    qvTool* selectTool();
    // The stored post when it still loads and ALWAYS_ASK is false, else the user's choice, which is
    // stored; null when none.
    std::shared_ptr<CPostJavaScript> selectPostProcessor(QWidget* parent, bool alwaysAsk);

private:
    CommandWindow* m_window;
    const WindowBoxes& m_boxes;
    QAction* m_toolDatabase = nullptr;
    QAction* m_postProcessor = nullptr;
};
