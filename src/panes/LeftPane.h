#pragma once
// The tab host of the window's left column: the Design, Model and Toolpaths tabs. Choosing a tab
// puts the canvas into the matching display (toolpaths drawn and their tab handles shown only on
// the Toolpaths tab, tile outlines too) and hides the 3D view; a document that is loaded or set up
// anew brings the Design tab back.

#include <QList>
#include <QMetaObject>
#include <QWidget>

class CommandWindow;
class DesignPane;
class ModelPane;
class QTabWidget;
class ToolpathPane;

namespace Ui {
class LeftPane;
}

class LeftPane : public QWidget
{
    Q_OBJECT

public:
    enum Tab : int
    {
        DesignTab = 0,
        ModelTab = 1,
        ToolpathTab = 2
    };

    // WINDOW is never null and outlives the pane.
    LeftPane(QWidget* parent, CommandWindow* window);
    ~LeftPane() override;

    QTabWidget* tabWidget() const;
    DesignPane* designPane() const { return m_designPane; }
    ModelPane* modelPane() const { return m_modelPane; }
    ToolpathPane* toolpathPane() const { return m_toolpathPane; }

    // The switches: each makes its tab current and sets the canvas to match. Running one again,
    // or from inside the tab change it causes, changes nothing more.
    void on_btnDesign_clicked();
    void on_btnModel_clicked();
    void on_btnToolpath_clicked();

public slots:
    // Follows the window's current document: its loads and set-ups bring the Design tab back.
    void onNewDocument();
    void on_tabWidget_currentChanged(int index);

private:
    void buildTabs();
    void switchTo(Tab tab);

    Ui::LeftPane* ui;
    CommandWindow* m_window;
    DesignPane* m_designPane = nullptr;
    ModelPane* m_modelPane = nullptr;
    ToolpathPane* m_toolpathPane = nullptr;
    QList<QMetaObject::Connection> m_docConnections;
};
