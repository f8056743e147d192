/*
 * Fills a four-column grid with one swatch per default layer colour and wires each so that a click
 * stores its value in color and accepts. The caller runs the dialog modally and reads color after
 * acceptance; a rejected dialog leaves it at 0.
 */
#include "dialogs/layers/ColorPickerDialog.h"

#include "elements/Layer.h"
#include "layerui/ColorArea.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

ColorPickerDialog::ColorPickerDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Layer Color"));
    resize(400, 300);

    auto* column = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->setObjectName(QStringLiteral("gridLayout"));
    column->addLayout(grid);

    const std::vector<NamedColor> colors = defaultLayerColors();
    for (int i = 0; i < static_cast<int>(colors.size()); ++i) {
        const int value = colors[static_cast<std::size_t>(i)].value;
        // The value is split into bytes: 0x3366CC gives red 51, green 102 and blue 204.
        auto* swatch = new ColorArea(this, (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF, 32);
        swatch->setObjectName(colors[static_cast<std::size_t>(i)].name);
        grid->addWidget(swatch, i / 4, i % 4, Qt::AlignCenter);
        m_swatches.push_back(swatch);
        // color is set before accept(), so a caller that sees Accepted reads the picked value.
        connect(swatch, &ColorArea::clicked, this, [this, value] {
            color = value;
            accept();
        });
    }

    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    column->addLayout(buttons);

    // Pairs the object name "cancel" with on_cancel_clicked, so the button must exist by now.
    QMetaObject::connectSlotsByName(this);
}

ColorArea* ColorPickerDialog::swatch(int index) const
{
    // An index outside the grid gives nullptr.
    if (index < 0 || index >= static_cast<int>(m_swatches.size()))
        return nullptr;
    return m_swatches[static_cast<std::size_t>(index)];
}

void ColorPickerDialog::on_cancel_clicked()
{
    reject();
}
