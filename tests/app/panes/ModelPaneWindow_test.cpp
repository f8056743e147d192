// The Model tab of the real main window: chosen from the tab bar, a row click puts handles on the
// canvas, "Disable" hides the component in the document without an undo entry, a double click
// queues the component's edit command that the window then runs by name with the id, leaving the
// tab drops the handles, coming back makes them again, and an undo clears them.

#include "../app/windowfixture.h"
#include "app/CommandDispatcher.h"
#include "modeltabfixture.h"
#include "panefixture.h"

#include "canvas/CADView.h"
#include "canvas/DocScene.h"
#include "canvas/TransformRect2.h"
#include "panes/LeftPane.h"
#include "panes/ModelPane.h"
#include "relief/shapes/ModelShape.h"

#include "conditionwait.h"

#include <doctest/doctest.h>

#include <QListView>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

TEST_CASE("model tab in the main window: handles, Disable, double click and undo")
{
    windowtests::WindowFixture f;
    panetests::Recorded recorded;
    QuarvelWindow& window = f.window;
    CADDoc* doc = window.document();
    const auto components = modeltab::addThreeComponents(*doc->artDoc());
    auto* left = qobject_cast<LeftPane*>(window.leftPane());
    REQUIRE(left);
    ModelPane* pane = left->modelPane();
    auto* list = pane->findChild<QListView*>("listView");
    REQUIRE(list->model() == doc->artDoc()->components());
    window.show();
    REQUIRE(QTest::qWaitForWindowExposed(&window, tsupport::kConditionWaitMs));

    QTabBar* bar = left->tabWidget()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(LeftPane::ModelTab).center());
    REQUIRE(pane->isVisible());
    CHECK_FALSE(window.view()->displayMode());

    const auto centre = [list](int row) { return list->visualRect(list->model()->index(row, 0)).center(); };
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre(0));
    TransformRectModel* handles = pane->transformHandles();
    REQUIRE(handles);
    CHECK(handles->component() == components[0]);
    CHECK(handles->scene() == window.scene());
    CHECK(window.view()->eventHandler() == handles);

    // "Disable" from the row's menu: hidden in the model, handles gone, nothing to undo.
    const int entries = doc->undoStack().undoList().size();
    recorded.choose = "Disable";
    emit list->customContextMenuRequested(centre(0));
    CHECK(recorded.menus == QStringList{"Edit Component|Delete|Disable|Create Outline Vectors"});
    CHECK_FALSE(components[0]->visible());
    CHECK_FALSE(pane->transformHandles());
    CHECK(window.view()->eventHandler() == nullptr);
    CHECK(doc->undoStack().undoList().size() == entries);

    // The double click queues the edit command; the window's timer runs it by name with the id.
    QStringList ran;
    window.commands().setDispatch([&ran](QuarvelWindow*, const QString& name, const QStringList& parameters) {
        ran << name + ":" + parameters.join("|");
        return CommandResult();
    });
    for (int row : {0, 2}) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre(row));
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, centre(row));
    }
    REQUIRE(window.commands().queue().size() == 1);
    CHECK(window.commands().queue().front().name == "ShapeSelected");
    window.commands().serveQueue();
    CHECK(ran == QStringList{"ShapeSelected:" + modeltab::idOf(components[0])});

    // Leaving the tab drops the handles; coming back makes them for the current row.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre(1));
    REQUIRE(pane->transformHandles());
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(LeftPane::ToolpathTab).center());
    CHECK_FALSE(pane->transformHandles());
    CHECK(window.view()->displayMode());
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(LeftPane::ModelTab).center());
    REQUIRE(pane->transformHandles());
    CHECK(pane->transformHandles()->component() == components[1]);
    CHECK(window.view()->eventHandler() == pane->transformHandles());

    // The user moves the component, then undoes the move through the window.
    mat3 moved = components[1]->transform();
    moved.m[5] += 4.0;
    REQUIRE(replaceMatrixAction(*doc->artDoc(), components[1], moved));
    window.undo();
    CHECK(components[1]->transform() != moved);
    CHECK_FALSE(pane->transformHandles());
    CHECK(pane->undoClears() == 1);
}
