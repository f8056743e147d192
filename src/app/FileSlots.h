#pragma once
// The main window's files: new, a new window (another process), open (a DXF through its import
// command), the recent files under "recentFiles", the SVG export and the image and save dialogs
// the commands ask for.

#include <QString>
#include <QStringList>

class CommandDispatcher;
class CommandWindow;
class QMenu;
class WindowBoxes;
class WindowFrame;

class FileSlots
{
public:
    static constexpr int kRecentFileLimit = 5;

    // MENU lists the recent files; the window owns it.
    FileSlots(CommandWindow* window, CommandDispatcher& commands, WindowFrame& frame,
              const WindowBoxes& boxes, QMenu* menu);

    void newFile();
    void newWindow();
    // The Open dialog, then openFile; an opened path becomes the newest recent file.
    void open();
    // True when the design now holds PATH (a DXF: when its command ran without error).
    bool openFile(const QString& path, bool savePrompt);
    QString askSaveFileName(const QString& caption, const QString& folder, const QString& filter);
    QString getImageFilename();
    void saveSvg();
    // A "file://" address is opened; others are ignored.
    void handleCustomUrl(const QString& url);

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
};
