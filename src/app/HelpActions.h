#pragma once
// The main window's Help menu: the about box, and the course, the website and the updates as web
// pages.

#include <QUrl>

class CommandWindow;
class QAction;
class QMenu;
class WindowBoxes;

class HelpActions
{
public:
    // WINDOW owns the actions and parents the boxes.
    HelpActions(CommandWindow* window, const WindowBoxes& boxes);

    // About, Help, the website and Check For Updates, in the menu's order.
    void fillMenu(QMenu* menu) const;
    QAction* helpAction() const { return m_help; }

    void about();
    // Fixed https addresses with the program's query.
    static QUrl webLink(bool mainSite, const char* path);
    // Opens URL in the browser; when none could, says so with the address. False then.
    bool openWebPage(const QUrl& url);

private:
    CommandWindow* m_window;
    const WindowBoxes& m_boxes;
    QAction* m_about = nullptr;
    QAction* m_help = nullptr;
    QAction* m_updates = nullptr;
    QAction* m_website = nullptr;
};
