// Every form that the Design, Model and Toolpaths tabs dock, docked in the real main window on an X
// display with the left pane at its least width: no widget reaches past the pane, no horizontal
// scroll bar shows and no label, button, group title or combo box row is cut. The forms are found,
// not listed: every button of the three tabs is pressed with the window's dispatch taken over, and
// each command a button asks for is then run for real; those that dock a form are checked, so that
// a form added later is checked too. The dialogs those commands run are checked at the size they
// open with, and the tabs themselves with their longest rows. With QUARVEL_SCREENSHOT_DIR set the
// pane of each is kept there as "narrow-<command>.png".

#include "app/CommandDispatcher.h"
#include "app/PaneDock.h"
#include "tabcommands.h"

#include "conditionwait.h"
#include "picturepath.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QTabWidget>
#include <QTest>
#include <QTextDocument>

#include <functional>
#include <memory>

namespace {

QString plainText(const QLabel* label)
{
    if (label->textFormat() == Qt::PlainText || !Qt::mightBeRichText(label->text()))
        return label->text();
    QTextDocument rich;
    rich.setHtml(label->text());
    return rich.toPlainText();
}

// What of PANE's widgets reaches past FRAME or is cut, one line each; empty when all of it fits.
QStringList widgetFaults(QWidget* frame, QWidget* pane)
{
    QStringList faults;
    for (QWidget* w : pane->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(pane) || w->width() <= 0)
            continue;
        const QString name = w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName();
        const QRect inFrame(w->mapTo(frame, QPoint(0, 0)), w->size());
        if (inFrame.left() < 0 || inFrame.right() >= frame->width())
            faults << QString("%1 spans x %2 to %3 past the pane's %4 px")
                          .arg(name)
                          .arg(inFrame.left())
                          .arg(inFrame.right())
                          .arg(frame->width());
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
            // A row wider than the box's text field is shown elided.
            QStyleOptionComboBox option;
            option.initFrom(combo);
            option.editable = combo->isEditable();
            const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                               QStyle::SC_ComboBoxEditField, combo);
            const QFontMetrics metrics(combo->font());
            for (int i = 0; i < combo->count(); ++i)
                if (metrics.horizontalAdvance(combo->itemText(i)) > field.width())
                    faults << QString("%1: the row \"%2\" is cut").arg(name, combo->itemText(i));
        }
    }
    return faults;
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
    return faults + widgetFaults(viewport, pane);
}

// What of a dialog is cut at the size it opens with.
QStringList dialogFaults(QDialog* dialog)
{
    dialog->show();
    QCoreApplication::processEvents();
    QStringList faults = widgetFaults(dialog, dialog);
    dialog->hide();
    for (QString& fault : faults)
        fault = dialog->windowTitle() + ": " + fault;
    return faults;
}

} // namespace

TEST_CASE("narrow pane under Xvfb: every form the tabs dock fits the pane at its least width")
{
    panetests::onTabsWindow(
        "QUARVEL_NARROW_PANE_XVFB_CHILD", "narrow pane under Xvfb*",
        [](QuarvelWindow* window, CADDoc* doc, QTabWidget* tabs) {
            // The splitter gives the left pane no more than its least width.
            auto* splitter = window->findChild<QSplitter*>();
            REQUIRE(splitter);
            splitter->setSizes({1, 5000});
            QCoreApplication::processEvents();
            QScrollArea* area = window->dockArea();
            REQUIRE(area);

            auto setUp = [doc] { panetests::freshDesign(doc); };
            setUp();
            panetests::ModalCloser closer;
            const QStringList commands = panetests::commandsOfTabs(window, tabs);
            MESSAGE("the tabs' commands: ", commands.join(", ").toStdString());

            QStringList dialogFaultList;
            cmdtests::DialogAnswers dialogs([&dialogFaultList](QDialog* dialog) {
                dialogFaultList << dialogFaults(dialog);
                return int(QDialog::Rejected);
            });
            const bool keep = tsupport::PicturesKept();
            QStringList docked;
            for (const QString& name : commands) {
                const std::string command = name.toStdString();
                CAPTURE(command);
                setUp();
                QStringList faults;
                bool seen = false;
                panetests::runWatched(window, name, [&] {
                    QWidget* pane = window->dock().pane();
                    if (seen || !pane || !pane->isVisible())
                        return;
                    seen = true;
                    QCoreApplication::processEvents();
                    CHECK(area->viewport()->width() <= 300);
                    faults = narrowPaneFaults(area, pane);
                    if (keep)
                        CHECK(area->grab().save(tsupport::PicturePath({}, "narrow-" + name + ".png")));
                    panetests::endDockedCommand(window);
                });
                if (seen)
                    docked << name;
                CHECK_MESSAGE(faults.isEmpty(), faults.join("\n").toStdString());
                panetests::dropQueuedCommands(window);
            }
            MESSAGE("forms docked: ", docked.join(", ").toStdString());
            // The search finds the forms of each tab.
            for (const char* known : {"CreateText", "Trim", "Nest", "LinearArray", "Fillet",
                                      "ContourToolpath", "3dFinishToolpath", "ShapeSelected"})
                CHECK_MESSAGE(docked.contains(known), known);
            CHECK_MESSAGE(dialogs.shown.contains("Tile Setup"), dialogs.shown.join(", ").toStdString());
            CHECK_MESSAGE(dialogFaultList.isEmpty(), dialogFaultList.join("\n").toStdString());

            // The tabs themselves, with their longest rows: three tiles on the Toolpaths tab.
            setUp();
            REQUIRE(doc->tileCount() == 3);
            for (int i = 0; i < tabs->count(); ++i) {
                CAPTURE(i);
                tabs->setCurrentIndex(i);
                QCoreApplication::processEvents();
                CHECK(tabs->width() <= 310);
                const QStringList faults = widgetFaults(tabs, tabs->widget(i));
                CHECK_MESSAGE(faults.isEmpty(), faults.join("\n").toStdString());
            }
            tabs->setCurrentIndex(0);
        });
}
