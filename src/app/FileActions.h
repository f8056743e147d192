#pragma once
// The main window's files and the File menu: new, a new window (another process), open (a DXF
// through its import command), save, save as, the SVG and PNG exports, print, the recent files
// under "recentFiles" and exit; also the image and save dialogs the commands ask for.

#include <QString>
#include <QStringList>

class CommandDispatcher;
class CommandWindow;
class QAction;
class QMenu;
class QWidget;
class WindowBoxes;
class WindowFrame;

class FileActions
{
public:
    static constexpr int kRecentFileLimit = 5;

    // WINDOW shows the document and owns the actions and the recent files menu.
    FileActions(CommandWindow* window, CommandDispatcher& commands, WindowFrame& frame,
                const WindowBoxes& boxes);

    // The File menu's entries, in its order.
    void fillMenu(QMenu* menu) const;

    void newFile();
    void newWindow();
    // The Open dialog, then openFile; an opened path becomes the newest recent file.
    void open();
    // True when the design now holds PATH (a DXF: when its command ran without error), after the
    // save prompt when SAVE_PROMPT.
    bool openFile(const QString& path, bool savePrompt);
    QString askSaveFileName(const QString& caption, const QString& folder, const QString& filter);
    // An image file the user picks; empty when cancelled.
    QString getImageFilename();
    void saveSvg();
    // A "file://" address is opened; others are ignored.
    void handleCustomUrl(const QString& url);
    void exit();

    // Newest first, at most five.
    const QStringList& recentFiles() const { return m_recentFiles; }
    QMenu* recentFilesMenu() const { return m_menu; }
    void addRecentFile(const QString& path);
    // Stores the list and rebuilds the menu.
    void updateRecentFileActions();

private:
    CommandWindow* m_window;
    CommandDispatcher& m_commands;
    WindowFrame& m_frame;
    const WindowBoxes& m_boxes;
    QMenu* m_menu;
    QStringList m_recentFiles;
    QAction* m_new = nullptr;
    QAction* m_newWindow = nullptr;
    QAction* m_open = nullptr;
    QAction* m_save = nullptr;
    QAction* m_saveAs = nullptr;
    QAction* m_exportSvg = nullptr;
    QAction* m_exportPng = nullptr;
    QAction* m_print = nullptr;
    QAction* m_exit = nullptr;
};
