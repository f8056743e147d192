#pragma once
// The pane docked while the user places and removes tabs with the mouse: instructions, a button
// that asks the command to clear every tab, and Ok to end. The tab size group is built but hidden
// when the values are loaded, so Ok hands the loaded size back unchanged.

#include <QWidget>

class CADDoc;
class IToolpath;

namespace Ui {
class TabPane;
}

class TabPane : public QWidget
{
    Q_OBJECT

public:
    // The document gives the two size fields their expression context and units; it is not kept.
    TabPane(QWidget* parent, CADDoc* doc);
    ~TabPane() override;
    TabPane(const TabPane&) = delete;
    TabPane& operator=(const TabPane&) = delete;

    // Shows tabWidth and tabHeight in the display units and hides the size group.
    void loadValues();
    // Reads the two lengths back; the range checks apply only with validate and the size group
    // shown. An unedited field gives back exactly what loadValues wrote.
    bool storeValues(bool validate);

    // Millimetres; the command reads them when the pane has ended.
    double tabWidth = 0.0;
    double tabHeight = 0.0;
    bool metric = true;

signals:
    void done();
    void clearTabs();

public slots:
    void onToolpathChanged(IToolpath* tp);
    void onNumTabsChanged(int n);
    void on_clearTabsButton_clicked();
    void on_okButton_clicked();

private:
    Ui::TabPane* ui;
};
