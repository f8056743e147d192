#pragma once
// The left column's second page: the form of a running command, one at a time, owned by the command
// that docked it. Misuse shows a box and is refused.

#include <memory>

class CadCommandEx;
class QObject;
class QScrollArea;
class QStackedWidget;
class QWidget;
class WindowBoxes;

class PaneDock
{
public:
    // Page 0 of LEFT_STACK is the left pane, page 1 the scroll area AREA.
    PaneDock(QStackedWidget* leftStack, QScrollArea* area, const WindowBoxes& boxes, const bool& closing);
    ~PaneDock();

    bool dock(QWidget* pane, CadCommandEx* owner);
    bool undock(CadCommandEx* owner);
    // Undocks when OWNER owns the docked pane; silent otherwise.
    void release(CadCommandEx* owner);
    // After the window was resized: the docked pane in its area, shown and fitted again.
    void refit();
    // Panes that go with the window's children no longer report here.
    void stopWatching();

    QWidget* pane() const { return m_pane; }
    CadCommandEx* owner() const { return m_owner; }

private:
    void fit();
    void undockNow();

    QStackedWidget* m_leftStack;
    QScrollArea* m_area;
    const WindowBoxes& m_boxes;
    const bool& m_closing;
    QWidget* m_pane = nullptr;
    CadCommandEx* m_owner = nullptr;
    // The context of the docked panes' destroyed handlers.
    std::unique_ptr<QObject> m_paneWatch;
};
