/*
 * Shows where a cutter fits by offsetting the selected closed outlines inwards and out again and
 * drawing the result as a temporary filled item. A run builds a pane, docks it and waits until it
 * is destroyed; meanwhile selection changes and diameter edits both end in updatePreview, which
 * rebuilds the preview from scratch. The diameter is stored in millimetres and converted only at
 * the pane's field. Cleanup hangs on local guards in doRunCommand, so it happens on each return
 * after they are set up.
 */
#include "commands/toolpaths/CmdCheckCutter.h"

#include "canvas/CADView.h"
#include "canvas/CommandWindow.h"
#include "canvas/items/TempItem.h"
#include "document/CADDoc.h"
#include "forms/ExpressionEventFilter.h"
#include "widgets/DialogRunner.h"
#include "widgets/HelpDialog.h"
#include "widgets/QuiBuilder.h"

#include "base/threads/progress.h"
#include "operations/PolygonOffset.h"

#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

namespace {

constexpr double kMaxDiameter = 100.0;
constexpr double kMinDiameter = 0.001;
constexpr double kSmallDiameter = 0.01;
constexpr double kMmPerInch = 25.4;

// Channels are 16 bits wide: full red at about half opacity, 0x8080 of 0xFFFF.
QColor previewColor()
{
    QColor c;
    c.setRgba64(QRgba64::fromRgba64(0xFFFF, 0, 0, 0x8080));
    return c;
}

} // namespace

// The first offset leaves the places the cutter's centre may take, the second sweeps the radius
// around them. With a diameter of 6, a slot 10 wide leaves centres across 4 and grows back to 10,
// while a slot 5 wide leaves no centres and so drops out.
std::vector<CPolyline2d> CmdCheckCutter::reachableArea(const std::vector<CPolyline2d>& closedContours,
                                                       double diameter)
{
    const double r = diameter / 2.0;
    if (r == 0.0 || closedContours.empty())
        return {};
    // Quick enough for the GUI thread; nothing can cancel it.
    const auto progress = std::make_shared<vx::progress>();
    PolygonOffset offset(kTolerance);
    for (const CPolyline2d& contour : closedContours)
        offset.AddContour(contour);
    offset.Calculate(progress, -r);
    std::vector<CPolyline2d> centres;
    centres.reserve(offset.GetResult().size());
    for (const CPolyline& p : offset.GetResult())
        centres.emplace_back(p);
    // The same offset object does both steps, so the original outlines must go before the centres
    // are added; otherwise the second step would grow them too.
    offset.ClearContours();
    for (const CPolyline2d& p : centres)
        offset.AddContour(p);
    offset.Calculate(progress, r);
    std::vector<CPolyline2d> out;
    out.reserve(offset.GetResult().size());
    for (const CPolyline& p : offset.GetResult())
        out.emplace_back(p);
    return out;
}

// Not a plain clamp: a value below 0.001 jumps to 0.01, while 0.005 stays as typed. The limits
// apply to the number in display units, so 100 is the top in inches as well as in millimetres.
double CmdCheckCutter::clampDiameter(double value)
{
    if (value > kMaxDiameter)
        return kMaxDiameter;
    if (value < kMinDiameter)
        return kSmallDiameter;
    return value;
}

CmdCheckCutter::CmdCheckCutter() : CadCommandEx(UndoBlocked) {}

CmdCheckCutter::~CmdCheckCutter() = default;

CommandResult CmdCheckCutter::doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext)
{
    if (!doc)
        return CommandResult::success();
    m_selection = doc->selectedElements();
    if (m_selection.isEmpty())
        return CommandResult::success();
    if (m_firstUse) {
        m_cutterDiameter = kDefaultDiameterMM;
        m_firstUse = false;
    }
    const bool metric = doc->displayMM();
    m_window = window;
    m_doc = doc;
    // Cleans up on every return from here on. Escape may have run finish already, which is why
    // finish must bear a second call; m_window is cleared only here, because finish still needs it
    // to release the pane.
    struct AfterWait
    {
        CmdCheckCutter* command;
        ~AfterWait()
        {
            command->finish();
            command->m_window = nullptr;
        }
    } afterWait{this};

    // Every selection change ends in selectedElementsChanged, so one connection follows them all.
    const QMetaObject::Connection followSelection =
        connect(doc, &CADDoc::selectedElementsChanged, this, [this] { updatePreview(); });
    // Declared after afterWait and therefore destroyed before it: the selection signal is cut
    // before finish lets go of the document.
    struct Disconnect
    {
        QMetaObject::Connection connection;
        ~Disconnect() { QObject::disconnect(connection); }
    } disconnect{followSelection};

    QWidget* pane = buildPane(window ? window->widget() : nullptr, metric);
    m_pane = pane;
    updatePreview();
    // A pane that was not docked would never end the wait, so it is deleted here.
    if (!window || !window->dockPane(pane, this)) {
        delete pane;
        return CommandResult::success();
    }
    waitForDestroyed(pane);
    return CommandResult::success();
}

QWidget* CmdCheckCutter::buildPane(QWidget* parent, bool metric)
{
    auto* pane = new QWidget(parent);
    QuiBuilder builder(pane);
    builder.addShortcut([this] { onEscapePressed(); });
    QuiBox column = QuiBuilder::beginVBox(builder);
    QuiBuilder::addTitle(column, tr("Cutter Check"));

    QuiBox row = QuiBuilder::beginHBox(column);
    QuiBuilder::addLabel(row, tr("Cutter Diameter"));
    QuiDoubleEdit field = QuiBuilder::addDoubleEdit(row);
    field.edit()->setObjectName(QStringLiteral("cutterDiameter"));
    // The stored 6.35 mm shows as 0.25 in an inch document.
    field.setDecimals(3).setValue(metric ? m_cutterDiameter : m_cutterDiameter / kMmPerInch);
    if (m_doc)
        installDimensionFilter(field.edit(), m_doc->expressionContext(), metric);
    field.onEditingFinished([this, metric](double& v) {
        // Clamp first, convert second: 200 typed in inches becomes 100 and is stored as 2540 mm.
        v = clampDiameter(v);
        m_cutterDiameter = metric ? v : v * kMmPerInch;
        updatePreview();
    });
    QuiBuilder::addLabel(row, metric ? QStringLiteral("mm") : QStringLiteral("in"));

    QuiHandle more = QuiBuilder::setAlignment(QuiBuilder::addLabel(column, tr("More Information...")));
    if (auto* label = qobject_cast<QLabel*>(more.widget.data()))
        label->setObjectName(QStringLiteral("moreInformation"));
    // The link can be clicked long after this line; the QPointer turns null if the parent widget
    // is gone by then.
    QPointer<QWidget> helpParent = m_window ? m_window->widget() : nullptr;
    QuiBuilder::addLink(more, [helpParent] {
        auto* help = new HelpDialog(helpParent, QStringLiteral(":/docs/cutter-check/index.md"));
        dialogrunner::runModal(help);
        help->deleteLater();
    });

    QuiHandle done = QuiBuilder::setAlignment(QuiBuilder::addButton(column, tr("Done")));
    if (done.widget)
        done.widget->setObjectName(QStringLiteral("done"));
    // Destroying the pane is what ends the wait in doRunCommand.
    QuiBuilder::onClicked(done, [pane] { pane->deleteLater(); });
    return pane;
}

void CmdCheckCutter::dropPreview()
{
    m_previewItems.clear();
    m_previewPolylines.clear();
}

// The old preview goes first, so each early return leaves nothing stale on the canvas. After
// finish the document pointer is null and a late call does no more than that.
void CmdCheckCutter::updatePreview()
{
    dropPreview();
    if (!m_doc)
        return;
    m_selection = m_doc->selectedElements();
    if (m_selection.isEmpty() || m_cutterDiameter / 2.0 == 0.0)
        return;
    // Open vectors have no inside for a cutter to reach: only closed outlines count.
    std::vector<CPolyline2d> closed;
    selectedGeometry(m_doc, closed);
    m_previewPolylines = reachableArea(closed, m_cutterDiameter);
    CADView* view = m_window ? m_window->view() : nullptr;
    // Without a view the polylines are still kept, but no canvas item is made.
    if (m_previewPolylines.empty() || !view)
        return;
    std::shared_ptr<TempItem> item = view->createTempPolylineItem(m_previewPolylines, previewColor());
    if (!item)
        return;
    item->setFilled(true);
    m_previewItems.push_back(item);
}

// Called by Escape, forceEnd and the end of a run. Clearing m_doc stops further previews while the
// wait unwinds.
void CmdCheckCutter::finish()
{
    if (m_window)
        m_window->releasePane(this);
    m_doc = nullptr;
    m_selection.clear();
    dropPreview();
}

bool CmdCheckCutter::onEscapePressed()
{
    finish();
    return true;
}

void CmdCheckCutter::forceEnd()
{
    if (isRunning())
        finish();
}

namespace {

// Lives as long as the program, which is how the diameter survives between runs.
CmdCheckCutter theCmdCheckCutter;

} // namespace
