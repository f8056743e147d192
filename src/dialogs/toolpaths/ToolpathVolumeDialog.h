#pragma once
// "Toolpath Volumes": the material each toolpath of the last simulation removes, in millilitres,
// cubic inches or US fluid ounces, with an extra percentage on top, and the sums of all rows and of
// the selected ones. The unit and the percentage are kept in the settings when the dialog ends.

#include <QDialog>

#include <string>
#include <vector>

namespace Ui {
class ToolpathVolumeDialog;
}

struct ToolpathVolume
{
    std::string name;    // UTF-8
    double volume = 0.0; // mm³
};

class ToolpathVolumeDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr double kMaxExtraPercent = 500.0;

    explicit ToolpathVolumeDialog(QWidget* parent);
    ~ToolpathVolumeDialog() override;
    ToolpathVolumeDialog(const ToolpathVolumeDialog&) = delete;
    ToolpathVolumeDialog& operator=(const ToolpathVolumeDialog&) = delete;

    void setToolpaths(const std::vector<ToolpathVolume>& rows);

    // A volume in mm³ in the unit of that index (0 ml, 1 cu-in, 2 fl-oz; others ml), 3 decimals.
    static QString formatVolume(double volumeMM3, int unitIndex);
    // "ml", "cu-in", "fl-oz"; empty for an index outside them.
    static QString unitName(int unitIndex);

    // The process-wide defaults back to millilitres and 0 % (tests).
    static void resetRemembered();

    int unitIndex() const { return m_unitIndex; }
    double extraPercent() const { return m_extraPercent; }

    Ui::ToolpathVolumeDialog* ui;

private slots:
    void on_units_currentIndexChanged(int index);
    void on_table_itemSelectionChanged();
    void on_extra_editingFinished();
    void on_extra_returnPressed();

private:
    void refill();
    void updateSelectedTotal();
    double adjusted(double volumeMM3) const { return volumeMM3 * (m_extraPercent / 100.0 + 1.0); }

    std::vector<ToolpathVolume> m_rows;
    int m_unitIndex = 0;
    double m_extraPercent = 0.0;
};
