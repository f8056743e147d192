/*
 * Reads the decoration role of an index as a QImage and paints it into the cell, drawing nothing
 * when there is no image or the margins leave no room.
 */
#include "canvas/ImageDelegate.h"

#include <QImage>
#include <QPainter>
#include <QVariant>

namespace {
constexpr int kMargin = 5;
constexpr int kCell = 250;
} // namespace

void ImageDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const
{
    const QVariant data = index.data(Qt::DecorationRole);
    if (data.isNull())
        return;
    const QImage image = qvariant_cast<QImage>(data);
    if (image.isNull())
        return;
    const QSize fit(option.rect.width() - 2 * kMargin, option.rect.height() - 2 * kMargin);
    if (fit.width() <= 0 || fit.height() <= 0)
        return;
    const QImage scaled = image.scaled(fit, Qt::KeepAspectRatio, Qt::FastTransformation);
    // In a 250 by 250 cell fit is 240 by 240; a 480 by 240 image shrinks to 240 by 120 and lands 5
    // right of and 65 below the cell's corner.
    const QPoint at = option.rect.topLeft() + QPoint(kMargin, kMargin) +
                      QPoint((fit.width() - scaled.width()) / 2, (fit.height() - scaled.height()) / 2);
    painter->drawImage(at, scaled);
}

QSize ImageDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return QSize(kCell, kCell);
}
