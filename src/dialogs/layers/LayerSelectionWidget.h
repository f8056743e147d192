#pragma once
// One row of the layer chooser: swatch, visibility and lock marks in the icon font, and the name
// as plain text (struck out when the layer is hidden). It takes no input of its own, so clicks
// reach the list it sits in.

#include "elements/Layer.h"

#include <QWidget>

class ColorArea;
class QLabel;

class LayerSelectionWidget : public QWidget
{
    Q_OBJECT
public:
    LayerSelectionWidget(QWidget* parent, const Layer& layer);

    const Layer& layer() const { return m_layer; }
    ColorArea* swatch() const { return m_swatch; }
    QLabel* visibilityMark() const { return m_visible; }
    QLabel* lockMark() const { return m_lock; }
    QLabel* nameLabel() const { return m_name; }

private:
    Layer m_layer;
    ColorArea* m_swatch = nullptr;
    QLabel* m_visible = nullptr;
    QLabel* m_lock = nullptr;
    QLabel* m_name = nullptr;
};
