#pragma once
// The main window's views and switches: reset and fit (the cut preview when it shows), snapping,
// the simulation's resolution and renderer, the preview's errors, screenshots, and the web pages
// of the help menu.

#include "relief/RenderMesh.h"

#include <QPixmap>
#include <QString>
#include <QUrl>

class CADView;
class CommandWindow;
class DocumentSlots;
class QAction;
class QWidget;
class WindowBoxes;
namespace sim {
class SimulationWidget;
}

class ViewSlots
{
public:
    // The check actions of the View menu.
    struct Actions
    {
        QAction* snapToGrid = nullptr;
        QAction* highResolution = nullptr;
        QAction* useAngle = nullptr;
    };

    ViewSlots(CommandWindow* window, DocumentSlots& pages, const WindowBoxes& boxes);
    void setSimulation(sim::SimulationWidget* simulation) { m_simulation = simulation; }
    void setActions(const Actions& actions) { m_actions = actions; }

    void resetView();
    // The canvas fits twice: the first fit may bring or take away its scroll bars.
    void fitViewToJob();
    void fitViewToStock();
    void fitViewToSelection();
    void onSnapToGrid();
    void onHighResolutionSimulation();
    void onUseAngleRendering();
    void onRenderDataComplete(tri_vec_ptr triangles);
    void onOpenGlError(const QString& message);
    void onLoadDataError(const QString& message);

    // Screenshots of WIDGET's window: to the clipboard, or to a PNG file the user names.
    void takeScreenshot(QWidget* widget, bool toClipboard);
    // The window as it shows, size × device pixel ratio; other windows over it are not in it.
    static QPixmap grabWindowPixmap(QWidget* widget);
    // The first save dialog of a run opens in the download folder, later ones at the last name.
    static QString screenshotPath();

    static const char* platformName();
    // Fixed https addresses with the program's query.
    static QUrl webLink(bool mainSite, const char* path);
    // Opens URL in the browser; when none could, says so with the address. False then.
    bool openWebPage(const QUrl& url);

private:
    // The cut preview refits when it shows; else the canvas fits twice.
    void fitView(void (CADView::*fit)());

    CommandWindow* m_window;
    DocumentSlots& m_pages;
    const WindowBoxes& m_boxes;
    sim::SimulationWidget* m_simulation = nullptr;
    Actions m_actions;
};
