#pragma once
// The main window as a window on the desktop: its title, the size and place kept in the settings
// (written at most every 500 ms while a drag resizes it) and the save prompt on closing.

#include <QElapsedTimer>
#include <QString>

class CommandWindow;
class QCloseEvent;
class QEvent;
class QMainWindow;
class QTimer;
class WindowBoxes;

class WindowFrame
{
public:
    // Settings writes during a drag-resize reach the file at most this often.
    static constexpr int kSettingsSyncInterval = 500;
    // A window not yet shown has no frame: what a title bar and a border take, in pixels.
    static constexpr int kTitleAllowance = 32;
    static constexpr int kFrameAllowance = 4;

    // WINDOW is the main window, which COMMANDS shows the document of; CLOSING is set once it goes.
    WindowFrame(QMainWindow* window, CommandWindow* commands, const WindowBoxes& boxes, bool& closing);

    static QString applicationTitle() { return QStringLiteral("Quarvel"); }
    void updateTitle();
    void saveSizeAndPos();
    void restoreSizeAndPos();
    // Shrinks and moves the window, frame included, onto the screen it opens on.
    void keepOnScreen();
    // True when the caller may go on: nothing to save, discarded, or saved.
    bool maybeSave();
    // Keeps the geometry; refuses EVENT when the user keeps the unsaved document open.
    void close(QCloseEvent* event);
    void changed(QEvent* event);
    void syncSettings();

private:
    QMainWindow* m_window;
    CommandWindow* m_commands;
    const WindowBoxes& m_boxes;
    bool& m_closing;
    bool m_firstActivationSeen = false;
    QElapsedTimer m_lastSettingsSync;
    QTimer* m_settingsSyncTimer = nullptr;
};
