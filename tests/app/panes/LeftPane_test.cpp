// The left pane in the real main window: each tab puts the real design view and scene into its
// display, a switch run twice (or from inside its own tab change) changes nothing more, and the
// document's loads and set-ups bring the Design tab back.

#include "../app/windowfixture.h"

#include "canvas/CADView.h"
#include "canvas/DocScene.h"
#include "canvas/items/TempItem.h"
#include "document/CADDoc.h"
#include "panes/DesignPane.h"
#include "panes/LeftPane.h"
#include "panes/ModelPane.h"
#include "panes/ToolpathPane.h"

#include "conditionwait.h"

#include <doctest/doctest.h>

#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <functional>

namespace {

struct LeftFixture : windowtests::WindowFixture
{
    LeftFixture()
    {
        left = qobject_cast<LeftPane*>(window.leftPane());
        REQUIRE(left);
        tabs = left->tabWidget();
        // Tiling on, so that the Toolpaths tab has outlines to show.
        TileSettings tiles = doc()->tileSettings();
        tiles.enabled = true;
        doc()->setTileSettings(tiles);
        REQUIRE(static_cast<bool>(left->toolpathPane()->innerTileOutline()));
    }
    CADDoc* doc() const { return window.document(); }
    void clickTab(int index)
    {
        QTabBar* bar = tabs->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }
    // The canvas as the tab leaves it: one line per switch setting.
    void checkDisplay(LeftPane::Tab tab)
    {
        CAPTURE(int(tab));
        const bool toolpaths = tab == LeftPane::ToolpathTab;
        CHECK(tabs->currentIndex() == int(tab));
        CHECK_FALSE(window.simulationVisible());
        CHECK(window.view()->renderToolpath() == toolpaths);
        CHECK(window.scene()->renderToolpath() == toolpaths);
        CHECK(window.view()->displayMode() == toolpaths);
        CHECK(window.scene()->showToolpathTabs() == toolpaths);
        CHECK(window.view()->interactionMode() == (toolpaths ? 1 : 0));
        CHECK(left->toolpathPane()->tileOutlinesVisible() == toolpaths);
        CHECK(left->toolpathPane()->innerTileOutline()->isVisible() == toolpaths);
    }

    LeftPane* left = nullptr;
    QTabWidget* tabs = nullptr;
};

using Switch = void (LeftPane::*)();

} // namespace

TEST_CASE("left pane: three tabs with their panes, Design current after construction")
{
    LeftFixture f;
    REQUIRE(f.tabs->count() == 3);
    CHECK(f.tabs->tabText(0) == "Design");
    CHECK(f.tabs->tabText(1) == "Model");
    CHECK(f.tabs->tabText(2) == "Toolpaths");
    CHECK(f.tabs->widget(0)->isAncestorOf(f.left->designPane()));
    CHECK(f.tabs->widget(1)->isAncestorOf(f.left->modelPane()));
    CHECK(f.tabs->widget(2)->isAncestorOf(f.left->toolpathPane()));
    // The form's placeholders are gone.
    CHECK_FALSE(f.left->findChild<QWidget*>("tab"));
    CHECK_FALSE(f.left->findChild<QWidget*>("tab_2"));
    CHECK(f.window.layerList() == f.left->designPane()->layerList());
    CHECK(f.left->maximumWidth() == 700);
    f.checkDisplay(LeftPane::DesignTab);
}

TEST_CASE("left pane: each switch sets the view, the scene and the outlines; twice is the same as once")
{
    LeftFixture f;
    f.window.show();
    REQUIRE(QTest::qWaitForWindowExposed(&f.window, tsupport::kConditionWaitMs));
    QSignalSpy changes(f.tabs, &QTabWidget::currentChanged);

    struct Step
    {
        LeftPane::Tab tab;
        Switch run;
    };
    // Every pair of tabs in both directions, and each tab from itself.
    const Step steps[] = {
        {LeftPane::ToolpathTab, &LeftPane::on_btnToolpath_clicked},
        {LeftPane::ModelTab, &LeftPane::on_btnModel_clicked},
        {LeftPane::ToolpathTab, &LeftPane::on_btnToolpath_clicked},
        {LeftPane::DesignTab, &LeftPane::on_btnDesign_clicked},
        {LeftPane::ModelTab, &LeftPane::on_btnModel_clicked},
        {LeftPane::DesignTab, &LeftPane::on_btnDesign_clicked},
        {LeftPane::DesignTab, &LeftPane::on_btnDesign_clicked},
    };
    int previous = LeftPane::DesignTab;
    for (const Step& step : steps) {
        // The 3D view goes away with every switch.
        f.window.setSimulationVisible(true);
        changes.clear();
        (f.left->*step.run)();
        (f.left->*step.run)();
        CHECK(changes.count() == (int(step.tab) == previous ? 0 : 1));
        f.checkDisplay(step.tab);
        previous = step.tab;
    }

    // The same through the tab bar, as the user does it.
    for (int tab : {2, 1, 2, 0, 1, 0}) {
        f.window.setSimulationVisible(true);
        f.clickTab(tab);
        f.checkDisplay(LeftPane::Tab(tab));
    }
}

TEST_CASE("left pane: a load, a set-up or a new document brings the Design tab back")
{
    LeftFixture f;
    const std::pair<const char*, std::function<void(CADDoc*)>> events[] = {
        {"file loaded", [](CADDoc* d) { d->setLoadedFileName("/tmp/sign.qvd"); }},
        {"cleared", [](CADDoc* d) { d->clear(); }},
        {"new document", [](CADDoc* d) { d->newDocument(); }},
    };
    for (const auto& [name, happen] : events)
        for (Switch from : {&LeftPane::on_btnToolpath_clicked, &LeftPane::on_btnModel_clicked}) {
            CAPTURE(name);
            (f.left->*from)();
            REQUIRE(f.tabs->currentIndex() != LeftPane::DesignTab);
            happen(f.doc());
            // New documents switch tiling off: the outlines are gone with it.
            CHECK(f.tabs->currentIndex() == LeftPane::DesignTab);
            CHECK_FALSE(f.window.view()->renderToolpath());
            CHECK_FALSE(f.window.view()->displayMode());
            CHECK_FALSE(f.window.scene()->showToolpathTabs());
            CHECK_FALSE(f.left->toolpathPane()->tileOutlinesVisible());
        }

    // Another document shown: its loads count, the former one's no longer do.
    // On the same settings folder: a second folder would replace the application object.
    std::unique_ptr<CADDoc> other(new CADDoc(f.folder.app()));
    CADDoc* former = f.doc();
    // A fresh scene draws toolpaths; shown on the Model tab it takes the design display.
    REQUIRE(other->scene()->renderToolpath());
    f.left->on_btnModel_clicked();
    f.window.setDocument(other.get());
    CHECK(f.tabs->currentIndex() == LeftPane::ModelTab);
    CHECK_FALSE(other->scene()->renderToolpath());
    CHECK_FALSE(other->scene()->showToolpathTabs());
    f.left->on_btnToolpath_clicked();
    former->setLoadedFileName("/tmp/former.qvd");
    CHECK(f.tabs->currentIndex() == LeftPane::ToolpathTab);
    CHECK(f.window.scene()->showToolpathTabs());
    other->setLoadedFileName("/tmp/other.qvd");
    CHECK(f.tabs->currentIndex() == LeftPane::DesignTab);
    CHECK_FALSE(f.window.scene()->showToolpathTabs());
    f.window.setDocument(former);
}
