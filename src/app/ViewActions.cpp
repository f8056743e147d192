/*
 * Builds the window's view actions and screenshot keys and carries out what they trigger. Each
 * action or key calls a method here through a lambda; reset and fit go to the simulation or the
 * canvas, and the toggles change a setting and then bring their tick in line with it. The error
 * handlers tell the user first and then return to the drawing page. The simulation arrives after
 * construction through setSimulation, so the methods that use it test the pointer.
 */
#include "app/ViewActions.h"

#include "app/WindowAction.h"

#include "app/CentralPages.h"
#include "app/WindowBoxes.h"
#include "canvas/CADView.h"
#include "canvas/CommandWindow.h"
#include "document/CADDoc.h"
#include "relief/qvArtDoc.h"
#include "shell/QuarvelApp.h"
#include "simulation/SimulationWidget.h"

#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QShortcut>
#include <QStandardPaths>
#include <QStatusBar>
#include <QWidget>
#include <QWindow>

namespace {

// Hands out a reference so that takeScreenshot can write the new start through it. The static is
// shared by all ViewActions objects and stays empty until the first screenshot, of either kind,
// fills in the download folder.
QString& screenshotStart()
{
    static QString path;
    return path;
}

} // namespace

// The lambdas capture this while the actions and shortcuts belong to the window, so this object
// must stay in place for as long as the window can trigger them. Pages and boxes are held by
// reference and must last as long.
ViewActions::ViewActions(CommandWindow* window, CentralPages& pages, const WindowBoxes& boxes,
                         QStatusBar* statusBar)
    : m_window(window), m_pages(pages), m_boxes(boxes), m_statusBar(statusBar)
{
    QWidget* owner = window->widget();
    m_resetView = windowAction(owner, QObject::tr("Reset View"), {}, {}, nullptr, [this] { resetView(); });
    m_fitJob = windowAction(owner, QObject::tr("Fit View to Job"), QKeySequence(Qt::Key_F), {}, nullptr,
                            [this] { fitViewToJob(); });
    m_fitStock =
        windowAction(owner, QObject::tr("Fit View to Stock"), {}, {}, nullptr, [this] { fitViewToStock(); });
    m_fitSelection =
        windowAction(owner, QObject::tr("Fit View to Selection"), QKeySequence(Qt::CTRL + Qt::Key_F), {},
                     nullptr, [this] { fitViewToSelection(); });
    m_snapToGrid = windowAction(owner, QObject::tr("Snap to Grid"), QKeySequence(Qt::Key_F4), {}, nullptr,
                                [this] { toggleSnapToGrid(); });
    m_snapToGrid->setCheckable(true);
    // setChecked emits toggled, not triggered, so setting the first tick does not run
    // toggleSnapToGrid and flip the setting.
    m_snapToGrid->setChecked(window->view()->snapToGrid());
    m_highResolution = windowAction(owner, QObject::tr("High Resolution Simulation"), {}, {}, nullptr,
                                    [this] { toggleHighResolutionSimulation(); });
    m_highResolution->setCheckable(true);
    m_highResolution->setChecked(QuarvelApp::instance()->highResolutionSimulation());
    m_useAngle = windowAction(owner, QObject::tr("Use ANGLE Rendering"), {}, {}, nullptr,
                              [this] { toggleAngleRendering(); });
    m_useAngle->setCheckable(true);
    m_useAngle->setChecked(QuarvelApp::openGlEs());

    auto* screenshot = new QShortcut(QKeySequence(Qt::Key_F12), owner, nullptr, nullptr, Qt::WindowShortcut);
    QObject::connect(screenshot, &QShortcut::activated, screenshot,
                     [this] { takeScreenshot(m_window->widget(), false); });
    auto* screenshotCopy =
        new QShortcut(QKeySequence(Qt::CTRL + Qt::Key_F12), owner, nullptr, nullptr, Qt::WindowShortcut);
    QObject::connect(screenshotCopy, &QShortcut::activated, screenshotCopy,
                     [this] { takeScreenshot(m_window->widget(), true); });
}

void ViewActions::fillMenu(QMenu* menu) const
{
    menu->addActions({m_resetView, m_fitJob, m_fitStock, m_fitSelection, m_snapToGrid, m_highResolution});
}

void ViewActions::cursorMoved(double x, double y)
{
    CADDoc* document = m_window->document();
    if (!document)
        return;
    // Only the shown text is scaled: with a factor of 25.4, x = 2 reads 50.800. The relief is
    // sampled at the unscaled point.
    const double factor = document->unitFactor();
    QString text = QStringLiteral("Cursor Position X: %1 Y: %2")
                       .arg(QString::number(factor * x, 'f', 3), QString::number(factor * y, 'f', 3));
    const std::shared_ptr<qvArtDoc> relief = document->artDoc();
    const double z = relief ? relief->sampleAt(x, y) : 0.0;
    // A negative height reads 0.000, as does a document without a relief. The fixed text also
    // keeps a tiny value such as -0.0001 from printing as -0.000.
    if (z < 0)
        text += QStringLiteral(" Z: 0.000");
    else
        text += QStringLiteral(" Z: %1").arg(QString::number(factor * z, 'f', 3));
    text += " " + document->unitSuffix();
    m_statusBar->showMessage(text);
}

void ViewActions::cursorExit()
{
    // The position is shown without a timeout and would stay until another message replaces it.
    m_statusBar->showMessage(QString());
}

void ViewActions::resetView()
{
    if (m_pages.simulationVisible() && m_simulation)
        m_simulation->resetView();
    else
        m_window->view()->resetView();
}

void ViewActions::fitView(void (CADView::*fit)())
{
    if (m_pages.refitSimulation())
        return;
    CADView* view = m_window->view();
    (view->*fit)();
    (view->*fit)();
}

void ViewActions::fitViewToJob()
{
    fitView(&CADView::fitToJob);
}

void ViewActions::fitViewToStock()
{
    fitView(&CADView::fitToStock);
}

void ViewActions::fitViewToSelection()
{
    fitView(&CADView::fitToSelection);
}

void ViewActions::toggleSnapToGrid()
{
    CADView* view = m_window->view();
    // setSnapOptions takes the whole set at once, so the two switches that stay are copied from
    // the view; left out, they would fall back to the defaults of SnapOptions.
    SnapOptions options;
    options.enabled = view->snapEnabled();
    options.grid = !view->snapToGrid();
    options.objects = view->snapToObjects();
    view->setSnapOptions(options);
    // A click has already flipped the tick, a direct call has not; reading the view back makes
    // both end alike.
    m_snapToGrid->setChecked(view->snapToGrid());
}

void ViewActions::toggleHighResolutionSimulation()
{
    QuarvelApp* app = QuarvelApp::instance();
    const bool high = !app->highResolutionSimulation();
    app->setHighResolutionSimulation(high);
    m_highResolution->setChecked(high);
}

void ViewActions::toggleAngleRendering()
{
    // Stored for the next start only: the running views keep the shaders of their context.
    const bool es = !QuarvelApp::openGlEs();
    QuarvelApp::setOpenGlEs(es);
    m_useAngle->setChecked(es);
    m_boxes.showMessage(m_window->widget(), QObject::tr("Rendering System Changed"),
                        QObject::tr("Please restart Quarvel for settings to take effect."));
}

void ViewActions::onRenderDataComplete(tri_vec_ptr triangles)
{
    CADDoc* document = m_window->document();
    // Without a simulation or a document the triangles are dropped; otherwise they are moved on
    // and must not be used afterwards.
    if (m_simulation && document)
        m_simulation->modelRenderDataReady(std::move(triangles), document->jobSetup().thickness);
}

void ViewActions::onOpenGlError(const QString& message)
{
    // The driver's words are shown as words, never as markup.
    const QString html = "A graphics error has occurred: <b>'" + message.toHtmlEscaped() + "'</b> <br>" +
                         "The 3D renderer will now be disabled. <br/>" +
                         "Please save your work and restart Quarvel. <br/> <br/>" +
                         "High Resolution Simulation has been disabled.";
    // The real box is modal, so the setting and the page change only after the user has closed it.
    m_boxes.showRichMessage(nullptr, QObject::tr("Graphics Error"), html);
    QuarvelApp::instance()->setHighResolutionSimulation(false);
    m_highResolution->setChecked(false);
    m_pages.showDrawingPage();
}

void ViewActions::onLoadDataError(const QString& message)
{
    m_boxes.showMessage(nullptr, QObject::tr("Graphics Error"), message);
    m_pages.showDrawingPage();
}

QString ViewActions::screenshotPath()
{
    return screenshotStart();
}

QPixmap ViewActions::grabWindowPixmap(QWidget* widget)
{
    widget->update();
    // update only queues a repaint; processing events paints it before the grab. Other waiting
    // events are handled here too, so state may change during the call.
    QCoreApplication::processEvents();
    QWidget* top = widget->window();
    if (!top->windowHandle() || !top->windowHandle()->screen())
        return QPixmap();
    // The window's own picture: whatever lies over it on the screen is not the user's to share.
    return top->grab();
}

void ViewActions::takeScreenshot(QWidget* widget, bool toClipboard)
{
    QString& start = screenshotStart();
    if (start.isEmpty())
        start = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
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
    // A folder that cannot be written, or a suffix no image writer knows, must not pass in silence.
    if (!picture.save(path))
        m_boxes.showError(
            widget, QObject::tr("Screenshot"),
            QObject::tr("The screenshot could not be saved to %1.").arg(QDir::toNativeSeparators(path)));
    // The full file name is kept, so the next dialog opens in the same folder with this name
    // filled in.
    start = path;
}
