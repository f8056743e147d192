// Every toolpath and drawing form, docked in the real main window on an X display with the left
// pane at its least width: no widget reaches past the pane, no horizontal scroll bar shows and no
// label, button or group title is cut. With QUARVEL_SCREENSHOT_DIR set the pane of each is kept
// there as "narrow-<command>.png".

#include "../commands/toolpaths/toolpathwindow.h"
#include "../toolpaths/manual_countdown.h"
#include "app/CommandDispatcher.h"
#include "app/PaneDock.h"

#include "shell/AppFonts.h"

#include "conditionwait.h"
#include "picturepath.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTest>
#include <QTextDocument>

#include <functional>
#include <memory>

using namespace tpcmdtests;

namespace {

QString plainText(const QLabel* label)
{
    if (label->textFormat() == Qt::PlainText || !Qt::mightBeRichText(label->text()))
        return label->text();
    QTextDocument rich;
    rich.setHtml(label->text());
    return rich.toPlainText();
}

// What of the docked pane does not fit its area, one line each; empty when all of it fits.
QStringList narrowPaneFaults(QScrollArea* area, QWidget* pane)
{
    QStringList faults;
    if (area->horizontalScrollBar()->isVisible())
        faults << "a horizontal scroll bar shows";
    QWidget* viewport = area->viewport();
    if (pane->width() > viewport->width())
        faults << QString("the pane is %1 px wide in %2 px").arg(pane->width()).arg(viewport->width());
    for (QWidget* w : pane->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(pane) || w->width() <= 0)
            continue;
        const QString name = w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName();
        const QRect inViewport(w->mapTo(viewport, QPoint(0, 0)), w->size());
        if (inViewport.left() < 0 || inViewport.right() >= viewport->width())
            faults << QString("%1 spans x %2 to %3 past the pane's %4 px")
                          .arg(name)
                          .arg(inViewport.left())
                          .arg(inViewport.right())
                          .arg(viewport->width());
        if (auto* label = qobject_cast<QLabel*>(w)) {
            const QString text = plainText(label);
            if (text.trimmed().isEmpty() || !label->pixmap(Qt::ReturnByValue).isNull())
                continue;
            if (label->wordWrap()) {
                // Wrapped, no word may be wider than the label, nor the lines taller.
                const QFontMetrics metrics(label->font());
                const int room = label->contentsRect().width() - 2 * std::max(0, label->margin());
                for (const QString& word : text.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
                    if (metrics.horizontalAdvance(word) > room)
                        faults << QString("%1: the word \"%2\" is cut").arg(name, word);
                if (label->heightForWidth(label->width()) > label->height())
                    faults << QString("%1: \"%2\" is cut at its foot").arg(name, text);
            } else if (label->width() < label->minimumSizeHint().width()) {
                faults << QString("%1: \"%2\" is cut (%3 px of %4)")
                              .arg(name, text)
                              .arg(label->width())
                              .arg(label->minimumSizeHint().width());
            }
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            if (!button->text().isEmpty() && button->width() < button->minimumSizeHint().width())
                faults << QString("%1: \"%2\" is cut (%3 px of %4)")
                              .arg(name, button->text())
                              .arg(button->width())
                              .arg(button->minimumSizeHint().width());
        } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
            QStyleOptionGroupBox option;
            option.initFrom(box);
            option.text = box->title();
            option.subControls = QStyle::SC_GroupBoxLabel |
                                 (box->isCheckable() ? QStyle::SC_GroupBoxCheckBox : QStyle::SC_None);
            option.features = box->isFlat() ? QStyleOptionFrame::Flat : QStyleOptionFrame::None;
            option.textAlignment = box->alignment();
            const QRect title =
                box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
            if (!box->title().isEmpty() && title.right() >= box->width())
                faults << QString("%1: the title \"%2\" is cut").arg(name, box->title());
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            // A combo box narrower than its longest item elides it.
            if (combo->width() < combo->minimumSizeHint().width())
                faults << QString("%1: \"%2\" is cut").arg(name, combo->currentText());
        }
    }
    return faults;
}

// Once the window has a pane docked (polled every 5 ms, until the wait for a condition ends), hands
// it over and ends the command that docked it.
void onDocked(QuarvelWindow* window, std::function<void(QWidget*)> look, bool& docked)
{
    auto* timer = new QTimer(qApp);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, window, look, clock, &docked] {
        QWidget* pane = window->dock().pane();
        if ((!pane || !pane->isVisible()) && clock->elapsed() <= tsupport::kConditionWaitMs)
            return;
        timer->stop();
        timer->deleteLater();
        if (!pane)
            return;
        docked = true;
        look(pane);
        if (CadCommandEx* owner = window->dock().owner())
            owner->forceEnd();
    });
    timer->start();
}

} // namespace

TEST_CASE("narrow pane under Xvfb: every toolpath and drawing form fits the pane at its least width")
{
    const char* childFlag = "QUARVEL_NARROW_PANE_XVFB_CHILD";
    if (!qEnvironmentVariableIsSet(childFlag)) {
        REQUIRE_MESSAGE(!QStandardPaths::findExecutable("xvfb-run").isEmpty(), "xvfb-run is not installed");
        const tsupport::ProcessResult child = tsupport::RunUnderXvfb(childFlag, "narrow pane under Xvfb*");
        REQUIRE(child.finished);
        const QString out = QString::fromStdString(child.out);
        INFO(out.right(6000).toStdString());
        CHECK(child.exitCode == 0);
        CHECK(out.contains("Status: SUCCESS!"));
        return;
    }

    loadBuiltinFonts();
    ToolpathWindow f;
    f.manager().setCountdown(std::make_unique<ManualCountdown>());
    QuarvelWindow* window = f.window.get();
    window->resize(1200, 800);
    window->show();
    REQUIRE(QTest::qWaitForWindowExposed(window, 120000));
    // The splitter gives the left pane no more than its least width.
    auto* splitter = window->findChild<QSplitter*>();
    REQUIRE(splitter);
    splitter->setSizes({1, 5000});
    QCoreApplication::processEvents();
    QScrollArea* area = window->dockArea();
    REQUIRE(area);

    struct Form
    {
        const char* command;
        bool toolpath; // asks which vectors to use
    };
    const Form forms[] = {
        {"ContourToolpath", true}, {"PocketToolpath", true},   {"FacingToolpath", true},
        {"TextureToolpath", true}, {"3dRoughToolpath", true},  {"3dFinishToolpath", true},
        {"CreateCircle", false},   {"CreateRectangle", false}, {"CreatePolygon", false},
        {"CreateCurve", false},    {"CreatePolyline", false},  {"CreateText", false},
        {"Tabs", false},           {"CheckCutter", false},     {"Offset", false},
        {"Fillet", false},         {"Smooth", false},          {"Move", false},
        {"Rotate", false},         {"Scale", false},           {"Align", false},
        {"Duplicate", false},      {"LinearArray", false},     {"CircularArray", false},
        {"Measure", false},        {"EditNode", false},
    };
    const bool keep = tsupport::PicturesKept();
    for (const Form& form : forms) {
        const std::string command = form.command;
        CAPTURE(command);
        f.selectSquare(50.0);
        if (form.toolpath)
            answerPrompt("Use Current Selection");
        QStringList faults;
        bool docked = false;
        onDocked(
            window,
            [&](QWidget* pane) {
                QCoreApplication::processEvents();
                CHECK(area->viewport()->width() <= 300);
                faults = narrowPaneFaults(area, pane);
                if (keep)
                    CHECK(area->grab().save(
                        tsupport::PicturePath({}, QStringLiteral("narrow-%1.png").arg(form.command))));
            },
            docked);
        window->runCommand(form.command);
        CHECK_MESSAGE(docked, "no pane docked within ", tsupport::kConditionWaitMs / 1000, " s");
        CHECK_MESSAGE(faults.isEmpty(), faults.join("\n").toStdString());
        REQUIRE(tsupport::WaitUntil([&] { return !window->commands().isCommandRunning(); }));
    }
}
