#pragma once
// "Edit Tool": one tool record shown and typed in its own unit (millimetres or inches). Lengths and
// rates take expressions with units, the angle and stepover plain expressions, as the forms' fields
// do. Ok checks the ranges and writes every value back through the record's setters, in millimetres.

#include <QDialog>

#include <memory>

class qvTool;
namespace Ui {
class ToolDialog;
}

class ToolDialog : public QDialog
{
    Q_OBJECT
public:
    ToolDialog(QWidget* parent, std::shared_ptr<qvTool> tool);
    ~ToolDialog() override;

public slots:
    // Range checks (with a message), integer checks (focus only), then write back and accept.
    void onOk();

private:
    bool checkRanges();
    bool checkIntegers();
    void writeBack();

    std::unique_ptr<Ui::ToolDialog> m_ui;
    std::shared_ptr<qvTool> m_tool;
    // Shown value × factor = stored millimetres (or millimetres per minute).
    double m_unitFactor = 25.4;
};

// Runs the editor modally on the record. True when Ok passed every check and the record took the
// new values; false when cancelled, closed, or when the record is read-only (Ok is disabled then,
// since its setters would change nothing).
bool editToolDialog(QWidget* parent, const std::shared_ptr<qvTool>& tool);

// A writable copy of the application's default tool made into a new tool of the given type and
// unit: no name, number 10, and a 90 degree included angle for vee and engraving tools.
std::shared_ptr<qvTool> makeNewTool(int type, bool metric);
// makeNewTool completed in the editor; none when the editor did not end with Ok.
std::shared_ptr<qvTool> newToolDialog(QWidget* parent, int type, bool metric);
