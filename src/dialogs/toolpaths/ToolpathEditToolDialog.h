#pragma once
// "Edit Tool": the cutting tool of a toolpath and its cutting values (stepover, depth per pass,
// plunge and feed rate, RPM). The dialog works on its own copies; the caller reads them back with
// getValues only after an accepted run. OK checks the shown fields in a fixed order and stays open
// at the first one out of range; hidden fields are skipped and keep their values.

#include "tools/qvTool.h"

#include "machining/FeedSpeeds.h"

#include <QDialog>

#include <functional>
#include <memory>

class CADDoc;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;

class ToolpathEditToolDialog : public QDialog
{
    Q_OBJECT
public:
    ToolpathEditToolDialog(QWidget* parent, CADDoc* doc, const qvTool& tool, const FeedSpeeds& speeds,
                           bool metric, double stepover, double depthPerPass, bool allowZeroRpm);

    void hideStepover();
    void hideDepthPerPass();
    // From now on "Select Tool" takes only tools with an angle above 0.
    void requireVeeCutter();

    void getValues(qvTool& tool, FeedSpeeds& speeds, double& stepover, double& depthPerPass) const;

    // Shows the dialog's values in its fields.
    void loadValues();

    // The tool library browser: the chosen tool or null when cancelled. By default the library
    // browser in its choosing mode; tests choose without a dialog. An empty browser brings the
    // default back. Returns the one installed before.
    using ToolBrowser = std::function<std::shared_ptr<qvTool>(QWidget* parent, CADDoc* doc)>;
    static ToolBrowser setToolBrowser(ToolBrowser browser);

    QLabel* toolLabel() const { return m_toolLabel; }
    QPushButton* selectToolButton() const { return m_selectToolButton; }
    QLineEdit* stepoverEdit() const { return m_stepover; }
    QLineEdit* stepDownEdit() const { return m_stepDown; }
    QLineEdit* plungeRateEdit() const { return m_plungeRate; }
    QLineEdit* feedRateEdit() const { return m_feedRate; }
    QLineEdit* rpmEdit() const { return m_rpm; }
    QLabel* unitsLabel() const { return m_unitsLabel; }
    QDialogButtonBox* buttonBox() const { return m_buttonBox; }

public slots:
    void done(int r) override;

private slots:
    void on_selectToolButton_clicked();

private:
    bool readFields();

    CADDoc* m_doc = nullptr;
    qvTool m_tool;
    FeedSpeeds m_speeds;
    double m_stepoverValue = 0.0;
    double m_depthPerPass = 0.0;
    bool m_metric = true;
    bool m_allowZeroRpm = false;
    bool m_veeOnly = false;
    bool m_stepoverHidden = false;
    bool m_depthHidden = false;

    QLabel* m_toolLabel = nullptr;
    QPushButton* m_selectToolButton = nullptr;
    QLineEdit* m_stepover = nullptr;
    QLabel* m_stepoverLabel = nullptr;
    QLineEdit* m_stepDown = nullptr;
    QLabel* m_stepDownLabel = nullptr;
    QLineEdit* m_plungeRate = nullptr;
    QLineEdit* m_feedRate = nullptr;
    QLineEdit* m_rpm = nullptr;
    QLabel* m_unitsLabel = nullptr;
    QDialogButtonBox* m_buttonBox = nullptr;
};
