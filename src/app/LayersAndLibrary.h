#pragma once
// The main window's entries for the panels beside the design: Show Layers (the layers are a panel
// of the Design tab now, so it only says where) and the design library's menu.

class CommandDispatcher;
class CommandWindow;
class QAction;
class QMenu;
class WindowBoxes;

class LayersAndLibrary
{
public:
    // WINDOW parents the box and owns the actions and keys.
    LayersAndLibrary(CommandWindow* window, CommandDispatcher& commands, const WindowBoxes& boxes);

    // Show Layers, in the Edit menu's order.
    void fillEditMenu(QMenu* menu) const;
    // The Library menu: Show Library.
    void fillLibraryMenu(QMenu* menu) const;

    void showLayers();

private:
    CommandWindow* m_window;
    const WindowBoxes& m_boxes;
    QAction* m_showLayers = nullptr;
    QAction* m_showLibrary = nullptr;
};
