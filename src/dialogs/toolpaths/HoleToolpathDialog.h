#pragma once
// What the drilling and keyhole dialogs share: the tool, the vectors, the start and maximum depth
// and the name around two rows of their own. The dialog edits copies of the toolpath's values; OK
// checks the fields in a fixed order, stays open at the first refusal, and only when every check
// passed writes the values into the toolpath through its setters. Cancel, Escape and closing the
// window change nothing.

#include "toolpaths/IToolpath.h"
#include "toolpaths/ToolSettings.h"

#include "cad2d/Parameter.h"

#include <QDialog>

class CADDoc;
class LinkedToolpath;
class QDialogButtonBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

class HoleToolpathDialog : public QDialog
{
    Q_OBJECT
public:
    ~HoleToolpathDialog() override;
    HoleToolpathDialog(const HoleToolpathDialog&) = delete;
    HoleToolpathDialog& operator=(const HoleToolpathDialog&) = delete;

public slots:
    // 1 checks and writes; anything else closes at once.
    void done(int r) override;

private slots:
    void on_editTool_clicked();
    void on_buttonBox_accepted();
    void on_buttonBox_rejected();
    void on_topOfStock_linkActivated(const QString& link);
    void on_bottomOfStock_linkActivated(const QString& link);
    void on_changeVectors_clicked();
    void on_selectCurrent_clicked();

protected:
    HoleToolpathDialog(QWidget* parent, CADDoc* doc, LinkedToolpath* toolpath, const QString& title);

    // The kind's own rows go into rows 4 and 5 of the parameters grid, before finishSetup.
    QGridLayout* parametersGrid() const { return m_grid; }
    QVBoxLayout* column() const { return m_column; }
    // Puts the button box last, fills the fields, fits the size and installs the expression entry
    // of the shared fields; the kind's constructor calls it once its own rows are in place. The
    // two fields come between the depths and the name in the tab order.
    void finishSetup(int width, int height, QWidget* firstOwn, QWidget* secondOwn);

    // The kind's checks after both depths; false leaves the dialog open.
    virtual bool readOwnFields() = 0;
    // The kind's setters, after the settings block and the name.
    virtual void writeOwnValues() = 0;
    // A tool was accepted in the tool dialog.
    virtual void toolChanged() {}

    static QLabel* makeLabel(QWidget* parent, const char* name, const QString& text);
    static QLineEdit* makeEdit(QWidget* parent, const char* name);

    CADDoc* m_doc = nullptr;
    LinkedToolpath* m_toolpath = nullptr;
    bool m_metric = true;
    ToolSettings m_toolSettings;
    Parameter m_startDepthParam{0.0};
    Parameter m_endDepthParam{0.0};
    ToolpathSelection m_selection;
    bool m_selectionChanged = false;

    QGroupBox* m_parameters = nullptr;
    QLineEdit* m_startDepth = nullptr;
    QLineEdit* m_maxDepth = nullptr;
    QLineEdit* m_name = nullptr;

private:
    QVBoxLayout* m_column = nullptr;
    QGridLayout* m_grid = nullptr;
    QLabel* m_toolLabel = nullptr;
    QLabel* m_contourLabel = nullptr;
    QPushButton* m_selectCurrent = nullptr;
    QLabel* m_units1 = nullptr;
    QLabel* m_units2 = nullptr;
    QDialogButtonBox* m_buttonBox = nullptr;
};
