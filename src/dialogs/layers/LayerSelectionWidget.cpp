/*
 * Builds one display-only row from a copy of a layer: colour swatch, two icon marks and the name.
 * The marks reflect the layer as it was at construction and are not updated later.
 */
#include "dialogs/layers/LayerSelectionWidget.h"

#include "layerui/ColorArea.h"
#include "shell/AppFonts.h"

#include <QHBoxLayout>
#include <QLabel>

LayerSelectionWidget::LayerSelectionWidget(QWidget* parent, const Layer& layer)
    : QWidget(parent), m_layer(layer)
{
    const QFont icons = applicationFont();
    m_swatch = new ColorArea(this, layer.red, layer.green, layer.blue, 15);
    // The marks are single characters of the icon font, so each label needs that font set to show
    // them.
    m_visible = new QLabel(QString(QChar(layer.visible ? 0xF06E : 0xF070)), this);
    m_visible->setFont(icons);
    m_lock = new QLabel(QString(QChar(layer.locked ? 0xF023 : 0xF3C1)), this);
    m_lock->setFont(icons);
    m_name = new QLabel(this);
    // Set before the text, so that a layer name containing markup is shown literally.
    m_name->setTextFormat(Qt::PlainText);
    m_name->setText(layer.name);
    if (!layer.visible) {
        QFont struck = m_name->font();
        struck.setStrikeOut(true);
        m_name->setFont(struck);
    }

    // The list under the row takes every click: it selects the row and reports double-clicks.
    for (QWidget* part : {static_cast<QWidget*>(m_swatch), static_cast<QWidget*>(m_visible),
                          static_cast<QWidget*>(m_lock), static_cast<QWidget*>(m_name)})
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The row itself must let clicks through as well, since the gaps between its parts belong to
    // it.
    setAttribute(Qt::WA_TransparentForMouseEvents);

    auto* row = new QHBoxLayout(this);
    row->addWidget(m_swatch, 0, Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(m_visible, 0, Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(m_lock, 0, Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(m_name, 1, Qt::AlignVCenter);
}
