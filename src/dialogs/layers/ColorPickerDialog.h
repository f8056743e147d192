#pragma once
// "Layer Color": the sixteen default layer colours as a 4 x 4 grid of swatches. Releasing a press
// on a swatch picks its colour and accepts; "Cancel", Escape or closing rejects.

#include <QDialog>

#include <vector>

class ColorArea;

class ColorPickerDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ColorPickerDialog(QWidget* parent);

    // Entry index of the default colour list, in grid order (row index / 4, column index % 4).
    ColorArea* swatch(int index) const;

    // 0xRRGGBB of the picked swatch; read it only after the dialog was accepted.
    int color = 0;

private slots:
    void on_cancel_clicked();

private:
    std::vector<ColorArea*> m_swatches;
};
