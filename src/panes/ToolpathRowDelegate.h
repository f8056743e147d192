#pragma once
// Draws the rows of the toolpath tree. A toolpath row reads "name - status"; where the pane is too
// narrow for it, the name is shortened with "…" and the status ("Calculating 42.5%", "12 minutes")
// stays whole, so that the progress of a calculation can still be read.

#include <QStyledItemDelegate>

class QFontMetrics;

class ToolpathRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // TEXT fitted into WIDTH pixels: the part before the last " - " is elided first; only when
    // the status alone is too wide is it shortened too, from its start, keeping its end.
    static QString fitRowText(const QString& text, const QFontMetrics& metrics, int width);

    // The text a row shows in OPTION's rectangle.
    QString shownText(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    // The row's option with the fitted text, elision switched off (the text already fits).
    QStyleOptionViewItem fittedOption(const QStyleOptionViewItem& option, const QModelIndex& index) const;
};
