#pragma once
// A list delegate that paints each row's decoration picture scaled to fit its cell, centred with a
// margin of 5 pixels. Nothing else of the row is drawn; every row asks for 250 by 250 pixels.

#include <QStyledItemDelegate>

class ImageDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
