#pragma once
// The toolpath commands' own test support: a main window over a document of the test's own, the
// tool and cut depth the creation defaults come from, the window's boxes recorded, and answers
// for the selection prompt and for the docked toolpath pane.

#include "../../app/windowfixture.h"
#include "../modalanswers.h"
#include "app/PaneDock.h"

#include "app/QuarvelWindow.h"
#include "dialogs/toolpaths/EditToolpathPane.h"
#include "document/CADDoc.h"
#include "shell/QuarvelApp.h"
#include "toolpaths/ToolpathManager.h"

#include <doctest/doctest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>

namespace tpcmdtests {

// The last tool of the creation defaults: its slot and surfacing values all differ.
inline qvTool testTool()
{
    qvTool tool;
    tool.setName("Quarter inch end mill");
    tool.setType(qvTool::EndMill);
    tool.setDiameter(6.35);
    tool.setSurfacingFeedrate(1500);
    tool.setSlotFeedrate(1000);
    tool.setPlungerate(300);
    tool.setSlotRpm(18000);
    tool.setSlotDepth(3);
    return tool;
}

struct ToolpathWindow
{
    ToolpathWindow()
    {
        QuarvelApp* app = docs.folder.app();
        app->setLastTool(testTool());
        app->setLastCutDepth(Parameter(std::string("6.35")));
        doc->setDisplayMM(true);
        doc->ensureDefaultLayer();
        window->setDocument(doc);
    }
    // Adds a closed square on the active layer and selects it.
    std::shared_ptr<DocElementEx> selectSquare(double side = 50.0)
    {
        auto square = doctests::square(10, 10, side);
        doc->addElementToActiveLayer(square);
        doc->setSelectedElements({square});
        return square;
    }
    ToolpathManager& manager() { return doc->toolpathManager(); }
    int undoCount() const { return doc->undoStack().undoList().size(); }
    QString lastUndoName() const
    {
        const UndoActionList& list = doc->undoStack().undoList();
        return list.isEmpty() ? QString() : list.back()->name;
    }

    doctests::DocFixture docs;
    windowtests::RecordedBoxes boxes;
    cmdtests::ReopenAfter reopen;
    CADDoc* doc = docs.doc.get();
    // On the heap: the closing test destroys it in the middle of a run.
    std::unique_ptr<QuarvelWindow> window{new QuarvelWindow(QString(), boxes.recorded)};
};

// Answers the selection prompt with that button.
inline void answerPrompt(const QString& button)
{
    cmdtests::clickInBox(QStringLiteral("Select Features"), button);
}

// The helpers below run inside the command's wait: they check, never REQUIRE.

// Calls answer once with the toolpath pane as soon as the window has it docked (polled every
// 5 ms, a minute at most). The timer is the application's: answer may destroy the window.
inline void onPane(QuarvelWindow* window, std::function<void(EditToolpathPane*)> answer)
{
    auto* timer = new QTimer(qApp);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QPointer<QuarvelWindow> watched(window);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, watched, answer, clock] {
        auto* pane = watched ? qobject_cast<EditToolpathPane*>(watched->dock().pane()) : nullptr;
        if (!pane && clock->elapsed() <= 60000)
            return;
        timer->stop();
        timer->deleteLater();
        if (pane)
            answer(pane);
    });
    timer->start();
}

inline void clickPane(EditToolpathPane* pane, const char* button)
{
    auto* b = pane->findChild<QPushButton*>(button);
    CHECK_MESSAGE(b != nullptr, button);
    if (b)
        b->click();
}

inline void typeIntoPane(EditToolpathPane* pane, const char* field, const QString& text)
{
    auto* edit = pane->findChild<QLineEdit*>(field);
    CHECK_MESSAGE(edit != nullptr, field);
    if (!edit)
        return;
    edit->setText(text);
    edit->setModified(true);
}

inline void chooseInPane(EditToolpathPane* pane, const char* combo, int index)
{
    auto* box = pane->findChild<QComboBox*>(combo);
    CHECK_MESSAGE(box != nullptr, combo);
    if (box)
        box->setCurrentIndex(index);
}

} // namespace tpcmdtests
