// Every command whose form the Design, Model and Toolpaths tabs dock, in the real main window on an
// X display: each ends on its form's Done button, on Enter (on the form, or on the canvas) and on
// Escape (in the form's first field, or on the canvas), and gives the pane back. Enter in a text
// field confirms what was typed there, as the forms' own tests show. The commands are found
// as the narrow-pane test finds them, so that a form added later is held to the same.

#include "../panes/tabcommands.h"
#include "app/CommandDispatcher.h"
#include "app/PaneDock.h"

#include "canvas/CADView.h"

#include "conditionwait.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QPointer>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>

namespace {

enum class EndBy
{
    Done,
    EnterOnForm,
    EscapeInField,
    EnterOnCanvas,
    EscapeOnCanvas,
};

const char* wayName(EndBy way)
{
    switch (way) {
    case EndBy::Done:
        return "Done";
    case EndBy::EnterOnForm:
        return "Enter on the form";
    case EndBy::EscapeInField:
        return "Escape in a field";
    case EndBy::EnterOnCanvas:
        return "Enter on the canvas";
    case EndBy::EscapeOnCanvas:
        return "Escape on the canvas";
    }
    return "";
}

// The form's button that ends it keeping what it did: Done or OK, else Apply (the offset form's).
QAbstractButton* doneButton(QWidget* pane)
{
    for (const char* wanted : {"Done", "OK", "Ok", "Apply"})
        for (QAbstractButton* button : pane->findChildren<QAbstractButton*>())
            if (button->isVisibleTo(pane) && button->isEnabled() && button->text().remove('&') == wanted)
                return button;
    return nullptr;
}

// The first field of the form, or the form itself when it has none.
QWidget* firstField(QWidget* pane)
{
    for (QLineEdit* edit : pane->findChildren<QLineEdit*>())
        if (edit->isVisibleTo(pane) && edit->isEnabled())
            return edit;
    return pane;
}

// Ends the docked form PANE the way asked; what could not be done, or empty.
QString endForm(QuarvelWindow* window, QWidget* pane, EndBy way)
{
    if (way == EndBy::Done) {
        QAbstractButton* done = doneButton(pane);
        if (!done)
            return "the form has no Done or OK button";
        done->click();
        return QString();
    }
    const bool canvas = way == EndBy::EnterOnCanvas || way == EndBy::EscapeOnCanvas;
    const bool enter = way == EndBy::EnterOnForm || way == EndBy::EnterOnCanvas;
    const Qt::Key key = enter ? Qt::Key_Return : Qt::Key_Escape;
    // Enter in a text field confirms what was typed there; elsewhere on the form it ends it.
    QWidget* target = canvas ? static_cast<QWidget*>(window->view()) : (enter ? pane : firstField(pane));
    target->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(target, key);
    return QString();
}

} // namespace

TEST_CASE("form keys under Xvfb: every form command ends on Done, Enter and Escape and gives the pane back")
{
    panetests::onTabsWindow(
        "QUARVEL_FORM_KEYS_XVFB_CHILD", "form keys under Xvfb*",
        [](QuarvelWindow* window, CADDoc* doc, QTabWidget* tabs) {
            panetests::freshDesign(doc);
            panetests::ModalCloser closer;
            const QStringList commands = panetests::commandsOfTabs(window, tabs);
            cmdtests::DialogAnswers dialogs([](QDialog*) { return int(QDialog::Rejected); });

            QStringList tried;
            for (const QString& name : commands) {
                for (const EndBy way : {EndBy::Done, EndBy::EnterOnForm, EndBy::EscapeInField,
                                        EndBy::EnterOnCanvas, EndBy::EscapeOnCanvas}) {
                    const std::string command = name.toStdString() + ", " + wayName(way);
                    CAPTURE(command);
                    panetests::freshDesign(doc);
                    QPointer<QWidget> pane;
                    bool acted = false;
                    int rounds = 0;
                    QString fault;
                    panetests::runWatched(window, name, [&] {
                        if (!acted) {
                            QWidget* docked = window->dock().pane();
                            if (!docked || !docked->isVisible())
                                return;
                            pane = docked;
                            acted = true;
                            fault = endForm(window, docked, way);
                            return;
                        }
                        // A form that ends goes within a few rounds of the event loop; one that stays is
                        // ended here, so that the test goes on.
                        if (pane && window->dock().pane() == pane && ++rounds > 100) {
                            if (fault.isEmpty())
                                fault = "the form stays docked";
                            panetests::endDockedCommand(window);
                        }
                    });
                    if (!acted)
                        break; // The command docks no form.
                    if (way == EndBy::Done)
                        tried << name;
                    CHECK_MESSAGE(fault.isEmpty(), fault.toStdString());
                    CHECK(tsupport::WaitUntil(
                        [&] { return window->dock().pane() == nullptr && pane.isNull(); }));
                    panetests::dropQueuedCommands(window);
                }
            }
            MESSAGE("form commands: ", tried.join(", ").toStdString());
            for (const char* known :
                 {"LinearArray", "CircularArray", "Trim", "Nest", "Fillet", "ContourToolpath"})
                CHECK_MESSAGE(tried.contains(known), known);
        });
}
