#include "panes/LeftPane.h"

#include "panes/DesignPane.h"
#include "panes/ModelPane.h"
#include "panes/ToolpathPane.h"

#include "canvas/CADView.h"
#include "canvas/CommandWindow.h"
#include "canvas/DocScene.h"
#include "document/CADDoc.h"

#include "ui_LeftPane.h"

#include <QScrollArea>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// Each tab scrolls when the window is shorter than its content.
QScrollArea* scrolled(QWidget* content)
{
    auto* area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(content);
    return area;
}

} // namespace

LeftPane::LeftPane(QWidget* parent, CommandWindow* window)
    : QWidget(parent), ui(new Ui::LeftPane), m_window(window)
{
    ui->setupUi(this);
    ui->verticalLayout->setContentsMargins(0, 0, 0, 0);
    buildTabs();

    if (QWidget* host = m_window->widget(); host && host->metaObject()->indexOfSignal("newDocument()") >= 0)
        connect(host, SIGNAL(newDocument()), this, SLOT(onNewDocument()));
    onNewDocument();
}

LeftPane::~LeftPane()
{
    delete ui;
}

QTabWidget* LeftPane::tabWidget() const
{
    return ui->tabWidget;
}

void LeftPane::buildTabs()
{
    // The design tab keeps its pane at the top of the column.
    auto* designPage = new QWidget;
    auto* designColumn = new QVBoxLayout(designPage);
    designColumn->setContentsMargins(0, 0, 0, 0);
    m_designPane = new DesignPane(designPage, m_window);
    designColumn->addWidget(m_designPane);
    designColumn->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    m_modelPane = new ModelPane(nullptr, m_window);
    m_toolpathPane = new ToolpathPane(nullptr, m_window);

    // The form's placeholders go, and so do their pages. The tab change this causes finds no
    // switch to run yet.
    QTabWidget* tabs = ui->tabWidget;
    {
        const QSignalBlocker quiet(tabs);
        while (tabs->count() > 0) {
            QWidget* placeholder = tabs->widget(0);
            tabs->removeTab(0);
            delete placeholder;
        }
        tabs->addTab(scrolled(designPage), tr("Design"));
        tabs->addTab(scrolled(m_modelPane), tr("Model"));
        tabs->addTab(scrolled(m_toolpathPane), tr("Toolpaths"));
    }
    on_btnDesign_clicked();
    tabs->setCurrentIndex(DesignTab);
}

void LeftPane::onNewDocument()
{
    for (const QMetaObject::Connection& c : m_docConnections)
        disconnect(c);
    m_docConnections.clear();
    CADDoc* doc = m_window->document();
    if (!doc)
        return;
    m_docConnections << connect(doc, &CADDoc::fileLoaded, this, &LeftPane::on_btnDesign_clicked)
                     << connect(doc, &CADDoc::initialized, this, &LeftPane::on_btnDesign_clicked);
    // A scene shown anew starts in its own display: it takes the current tab's.
    if (const int current = ui->tabWidget->currentIndex(); current >= 0)
        switchTo(Tab(current));
}

void LeftPane::on_btnDesign_clicked()
{
    switchTo(DesignTab);
}

void LeftPane::on_btnModel_clicked()
{
    switchTo(ModelTab);
}

void LeftPane::on_btnToolpath_clicked()
{
    switchTo(ToolpathTab);
}

void LeftPane::on_tabWidget_currentChanged(int index)
{
    // -1: the tabs are being replaced.
    if (index < 0)
        return;
    if (index == ui->tabWidget->count() - 1)
        on_btnToolpath_clicked();
    else if (index != DesignTab)
        on_btnModel_clicked();
    else
        on_btnDesign_clicked();
}

void LeftPane::switchTo(Tab tab)
{
    // Re-enters through the tab change when the tab was not current; every step below is
    // idempotent, so the second run changes nothing.
    ui->tabWidget->setCurrentIndex(tab);
    m_window->setSimulationVisible(false);
    const bool toolpaths = tab == ToolpathTab;
    if (CADView* view = m_window->view()) {
        view->setRenderToolpath(toolpaths);
        view->setDisplayMode(toolpaths);
        view->guiNormal();
    }
    // The document's scene directly too: it may not be the view's yet.
    if (CADDoc* doc = m_window->document())
        if (DocScene* scene = doc->scene()) {
            scene->setRenderToolpath(toolpaths);
            scene->setDisplayMode(toolpaths);
        }
    if (m_toolpathPane)
        m_toolpathPane->setTileOutlinesVisible(toolpaths);
}
