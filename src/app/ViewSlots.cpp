/*
 * Carries out the view commands, simulation callbacks, screenshots and web links of a window, but
 * creates no actions or connections itself. Callers invoke the methods directly; setActions must
 * have supplied the check actions before a toggle or onOpenGlError runs, because those set ticks
 * through the pointers unchecked. The simulation may stay unset: view commands then go to the
 * canvas and render data is dropped.
 */
#include "app/ViewSlots.h"

#include "app/DocumentSlots.h"
#include "app/WindowBoxes.h"
#include "base/logging.h"
#include "canvas/CADView.h"
#include "canvas/CommandWindow.h"
#include "document/CADDoc.h"
#include "shell/QuarvelApp.h"
#include "simulation/SimulationWidget.h"

#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QWidget>
#include <QWindow>

namespace {

// The unnamed namespace gives this file its own string, apart from the one of the same name in
// ViewActions.cpp, so a path chosen through one class does not move the other's start.
QString& screenshotStart()
{
    static QString path;
    return path;
}

} // namespace

ViewSlots::ViewSlots(CommandWindow* window, DocumentSlots& pages, const WindowBoxes& boxes)
    : m_window(window), m_pages(pages), m_boxes(boxes)
{}

void ViewSlots::resetView()
{
    // Both tests are needed: the page state and the pointer come from different places, and
    // without a simulation the canvas is reset instead.
    if (m_pages.simulationVisible() && m_simulation)
        m_simulation->resetView();
    else
        m_window->view()->resetView();
}

void ViewSlots::fitView(void (CADView::*fit)())
{
    // True means the refit was done by the simulation page, and the canvas stays as it is.
    if (m_pages.refitSimulation())
        return;
    CADView* view = m_window->view();
    (view->*fit)();
    (view->*fit)();
}

void ViewSlots::fitViewToJob()
{
    fitView(&CADView::fitToJob);
}

void ViewSlots::fitViewToStock()
{
    fitView(&CADView::fitToStock);
}

void ViewSlots::fitViewToSelection()
{
    fitView(&CADView::fitToSelection);
}

void ViewSlots::onSnapToGrid()
{
    CADView* view = m_window->view();
    SnapOptions options;
    // Only the grid switch is inverted; the other two are carried over because the view receives a
    // complete set.
    options.enabled = view->snapEnabled();
    options.grid = !view->snapToGrid();
    options.objects = view->snapToObjects();
    view->setSnapOptions(options);
    m_actions.snapToGrid->setChecked(view->snapToGrid());
}

void ViewSlots::onHighResolutionSimulation()
{
    QuarvelApp* app = QuarvelApp::instance();
    const bool high = !app->highResolutionSimulation();
    app->setHighResolutionSimulation(high);
    m_actions.highResolution->setChecked(high);
}

void ViewSlots::onUseAngleRendering()
{
    // Stored for the next start only: the running views keep the shaders of their context.
    const bool es = !QuarvelApp::openGlEs();
    QuarvelApp::setOpenGlEs(es);
    m_actions.useAngle->setChecked(es);
    m_boxes.showMessage(m_window->widget(), QObject::tr("Rendering System Changed"),
                        QObject::tr("Please restart Quarvel for settings to take effect."));
}

void ViewSlots::onRenderDataComplete(tri_vec_ptr triangles)
{
    CADDoc* document = m_window->document();
    if (m_simulation && document)
        m_simulation->modelRenderDataReady(std::move(triangles), document->jobSetup().thickness);
}

void ViewSlots::onOpenGlError(const QString& message)
{
    // The driver's words are shown as words, never as markup.
    const QString html = "A graphics error has occurred: <b>'" + message.toHtmlEscaped() + "'</b> <br>" +
                         "The 3D renderer will now be disabled. <br/>" +
                         "Please save your work and restart Quarvel. <br/> <br/>" +
                         "High Resolution Simulation has been disabled.";
    m_boxes.showRichMessage(nullptr, QObject::tr("Graphics Error"), html);
    QuarvelApp::instance()->setHighResolutionSimulation(false);
    m_actions.highResolution->setChecked(false);
    m_pages.showDrawingPage();
}

void ViewSlots::onLoadDataError(const QString& message)
{
    m_boxes.showMessage(nullptr, QObject::tr("Graphics Error"), message);
    m_pages.showDrawingPage();
}

QString ViewSlots::screenshotPath()
{
    return screenshotStart();
}

QPixmap ViewSlots::grabWindowPixmap(QWidget* widget)
{
    widget->update();
    QCoreApplication::processEvents();
    QWidget* top = widget->window();
    if (!top->windowHandle() || !top->windowHandle()->screen())
        return QPixmap();
    // The window's own picture: whatever lies over it on the screen is not the user's to share.
    return top->grab();
}

void ViewSlots::takeScreenshot(QWidget* widget, bool toClipboard)
{
    QString& start = screenshotStart();
    if (start.isEmpty())
        start = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // Taken before any box or dialog opens, so the picture shows the window as it was when asked
    // for.
    const QPixmap picture = grabWindowPixmap(widget);
    if (toClipboard) {
        QGuiApplication::clipboard()->setImage(picture.toImage());
        m_boxes.showMessage(nullptr, QObject::tr("Screenshot"),
                            QObject::tr("Screenshot copied to clipboard"));
        return;
    }
    const QString path =
        m_boxes.askSaveFileName(widget, QObject::tr("Save Screenshot"), start, QObject::tr("Images (*.png)"));
    if (path.isEmpty())
        return;
    picture.save(path);
    start = path;
}

// Chosen when the program is built, not when it runs; a system that is neither macOS nor Windows
// reports linux.
const char* ViewSlots::platformName()
{
#if defined(Q_OS_MACOS)
    return "osx";
#elif defined(Q_OS_WIN)
    return "windows";
#else
    return "linux";
#endif
}

// The path must begin with a slash, since a QUrl that has a host is invalid with a relative path.
// mainSite only picks the host; scheme and query are the same for both.
QUrl ViewSlots::webLink(bool mainSite, const char* path)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(mainSite ? QStringLiteral("www.brennick.com") : QStringLiteral("my.brennick.com"));
    url.setPath(QString::fromLatin1(path));
    // Each arg call fills the lowest marker left, so the platform goes to %1 and the build number
    // to %2; a Windows build sends platform=windows.
    url.setQuery(QStringLiteral("app=qv&platform=%1&buildnum=%2")
                     .arg(QString::fromLatin1(platformName()))
                     .arg(QuarvelApp::kBuildNumber));
    return url;
}

// True means only that the desktop accepted the address, not that the page loaded. On failure the
// log is written before the box, so the entry exists while the box waits.
bool ViewSlots::openWebPage(const QUrl& url)
{
    // Without a browser the desktop only writes to the log; the user must learn where to go.
    if (m_boxes.open(url))
        return true;
    vx::LogWarning("Could not open " + url.toString().toStdString());
    m_boxes.showMessage(
        m_window->widget(), QObject::tr("Web Page"),
        QObject::tr("No web browser could open the page. Its address is:\n\n%1").arg(url.toString()));
    return false;
}
