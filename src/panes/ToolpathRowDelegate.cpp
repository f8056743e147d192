/*
 * Fits a tree row's text to the width its style leaves for it, then lets the style draw the row.
 * Both paint and shownText go through fittedOption, which measures the text rectangle and hands
 * the inner width to fitRowText, so the text reported is the text drawn. Top-level rows skip the
 * fitting.
 */
#include "panes/ToolpathRowDelegate.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

namespace {

const QString kRowSeparator = QStringLiteral(" - ");

} // namespace

QString ToolpathRowDelegate::fitRowText(const QString& text, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    // The last separator counts, so a name may contain " - " itself: "Slot - rough - 12 minutes"
    // splits before "12 minutes".
    const int cut = text.lastIndexOf(kRowSeparator);
    if (cut < 0)
        return metrics.elidedText(text, Qt::ElideRight, width);
    const QString status = text.mid(cut);
    const int room = width - metrics.horizontalAdvance(status);
    const QString ellipsis(QChar(0x2026));
    // The room can be negative when the status alone is wider than the row; such rows fall through
    // to the last return.
    if (room >= metrics.horizontalAdvance(ellipsis)) {
        const QString name = metrics.elidedText(text.left(cut), Qt::ElideRight, room);
        if (!name.isEmpty())
            return name + status;
    }
    // Not even the status fits: its end, the percentage, is what is kept.
    return metrics.elidedText(text.mid(cut + kRowSeparator.size()), Qt::ElideLeft, width);
}

QStyleOptionViewItem ToolpathRowDelegate::fittedOption(const QStyleOptionViewItem& option,
                                                       const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // Groups have no status; their names are elided as usual.
    if (!index.parent().isValid() || !opt.features.testFlag(QStyleOptionViewItem::HasDisplay))
        return opt;
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
    // The style keeps a margin on either side of the text inside that rectangle.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    opt.text = fitRowText(opt.text, QFontMetrics(opt.font), textRect.width() - 2 * margin);
    // With elision left on, the style could shorten the text again from its own measurement and
    // cut into the status.
    opt.textElideMode = Qt::ElideNone;
    return opt;
}

QString ToolpathRowDelegate::shownText(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return fittedOption(option, index).text;
}

void ToolpathRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const
{
    const QStyleOptionViewItem opt = fittedOption(option, index);
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // Drawn directly because the base class's paint would run initStyleOption again and bring back
    // the full text.
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
}
