/*
 * Edits the width and height of tabs. loadValues shows the members in the fields, and storeValues
 * reads them back. The unit flag must be set before either runs, and OK emits done only when the
 * values were stored.
 */
#include "dialogs/toolpaths/TabPane.h"

#include "document/CADDoc.h"
#include "forms/ExpressionEventFilter.h"
#include "forms/FormFields.h"

#include "base/require.h"

#include "ui_TabPane.h"

namespace {

constexpr double kMinTabMM = 0.1;
constexpr double kMaxTabMM = 100.0;
constexpr double kMinTabIn = 0.01;
constexpr double kMaxTabIn = 4.0;

} // namespace

TabPane::TabPane(QWidget* parent, CADDoc* doc) : QWidget(parent), ui(new Ui::TabPane)
{
    VX_REQUIRE(doc != nullptr, "the tab pane needs a document");
    ui->setupUi(this);
    setTitleFont(ui->title);
    installDimensionFilter(ui->tabWidth, doc->expressionContext(), doc->displayMM());
    installDimensionFilter(ui->tabHeight, doc->expressionContext(), doc->displayMM());
}

TabPane::~TabPane()
{
    delete ui;
}

// Ends with the size box hidden, so storeValues(true) checks no range until the box is shown
// again.
void TabPane::loadValues()
{
    setUnitsLabel(ui->unitsLabel1, metric);
    setUnitsLabel(ui->unitsLabel2, metric);
    setDimensionText(ui->tabWidth, metric, -1, tabWidth);
    setDimensionText(ui->tabHeight, metric, -1, tabHeight);
    ui->sizeBox->hide();
}

bool TabPane::storeValues(bool validate)
{
    // isVisibleTo asks whether the box itself is hidden within the pane, so the checks also run
    // while the pane is not yet on screen.
    if (!validate || !ui->sizeBox->isVisibleTo(this)) {
        readDimension(ui->tabWidth, tabWidth, metric);
        readDimension(ui->tabHeight, tabHeight, metric);
        return true;
    }
    // Read aside: a refused field leaves its member as it was.
    double width = tabWidth;
    if (!readDimensionInRange(this, ui->tabWidth, width, metric, tr("Tab Width"), false, kMinTabMM, kMaxTabMM,
                              kMinTabIn, kMaxTabIn))
        return false;
    tabWidth = width;
    // The width is already stored here, so refusing the height keeps the new width: 5 mm and then
    // 200 mm stores the 5 and returns false.
    double height = tabHeight;
    if (!readDimensionInRange(this, ui->tabHeight, height, metric, tr("Tab Height"), false, kMinTabMM,
                              kMaxTabMM, kMinTabIn, kMaxTabIn))
        return false;
    tabHeight = height;
    return true;
}

void TabPane::onToolpathChanged(IToolpath*) {}

void TabPane::onNumTabsChanged(int n)
{
    setIntLabel(ui->numberOfTabs, n);
}

void TabPane::on_clearTabsButton_clicked()
{
    emit clearTabs();
}

void TabPane::on_okButton_clicked()
{
    if (storeValues(true))
        emit done();
}
