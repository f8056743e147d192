#pragma once
// The main window's views and the View menu: reset and fit (the cut preview when it shows),
// snapping, the simulation's resolution and renderer, the preview's errors, the cursor position in
// the status bar, and screenshots (F12 to a file, Ctrl+F12 to the clipboard).

#include "relief/RenderMesh.h"

#include <QPixmap>
#include <QString>

class CADView;
class CommandWindow;
class CentralPages;
class QAction;
class QMenu;
class QStatusBar;
class QWidget;
class WindowBoxes;
namespace sim {
class SimulationWidget;
}

class ViewActions
{
public:
    // WINDOW shows the document and owns the actions and keys; STATUS_BAR shows the cursor.
    ViewActions(CommandWindow* window, CentralPages& pages, const WindowBoxes& boxes, QStatusBar* statusBar);
    void setSimulation(sim::SimulationWidget* simulation) { m_simulation = simulation; }

    // The View menu's entries, in its order.
    void fillMenu(QMenu* menu) const;

    void resetView();
    // The canvas fits twice: the first fit may bring or take away its scroll bars.
    void fitViewToJob();
    void fitViewToStock();
    void fitViewToSelection();
    void toggleSnapToGrid();
    void toggleHighResolutionSimulation();
    void toggleAngleRendering();
    void onRenderDataComplete(tri_vec_ptr triangles);
    void onOpenGlError(const QString& message);
    void onLoadDataError(const QString& message);
    void cursorMoved(double x, double y);
    void cursorExit();

    // Screenshots of WIDGET's window: to the clipboard, or to a PNG file the user names.
    void takeScreenshot(QWidget* widget, bool toClipboard);
    // The window as it shows, size × device pixel ratio; other windows over it are not in it.
    static QPixmap grabWindowPixmap(QWidget* widget);
    // The first save dialog of a run opens in the download folder, later ones at the last name.
    static QString screenshotPath();

private:
    // The cut preview refits when it shows; else the canvas fits twice.
    void fitView(void (CADView::*fit)());

    CommandWindow* m_window;
    CentralPages& m_pages;
    const WindowBoxes& m_boxes;
    QStatusBar* m_statusBar;
    sim::SimulationWidget* m_simulation = nullptr;
    QAction* m_resetView = nullptr;
    QAction* m_fitJob = nullptr;
    QAction* m_fitStock = nullptr;
    QAction* m_fitSelection = nullptr;
    QAction* m_snapToGrid = nullptr;
    QAction* m_highResolution = nullptr;
    QAction* m_useAngle = nullptr;
};
