/*
 * Keeps the tiles in a vector whose order decides both their index and their grid cell. Adding a
 * tile or resizing the list lays the whole grid out again through relayout, which also remembers
 * the column count for the next added tile.
 */
#include "commands/files/import/FileImageList.h"

#include "commands/files/import/FileImageItem.h"

#include <QGridLayout>
#include <QResizeEvent>

#include <algorithm>

FileImageList::FileImageList(QWidget* parent) : QScrollArea(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setWidgetResizable(true);
    auto* content = new QWidget(this);
    m_grid = new QGridLayout(content);
    m_grid->setHorizontalSpacing(kSpacing);
    m_grid->setVerticalSpacing(4 * kSpacing);
    setWidget(content);
}

int FileImageList::addItem(const QString& caption, const QString& /*imagePath*/)
{
    if (!m_grid)
        return -1;
    auto* tile = new FileImageItem(widget(), caption);
    const int index = int(m_items.size());
    m_items.push_back(tile);
    // The index is captured by value and stays right because tiles are only appended.
    connect(tile, &FileImageItem::clicked, this, [this, index] { emit selected(index); });
    relayout(m_columns);
    return index;
}

void FileImageList::relayout(int columns)
{
    m_columns = columns;
    const int perRow = std::max(1, columns);
    for (FileImageItem* tile : m_items)
        m_grid->removeWidget(tile);
    // With 3 columns, tile 4 lands in row 1, column 1.
    for (std::size_t i = 0; i < m_items.size(); ++i)
        m_grid->addWidget(m_items[i], int(i) / perRow, int(i) % perRow);
}

int FileImageList::columnsForWidth(int width, int spacing)
{
    // With spacing -1, a width of 1000 gives 999 / 199 = 5 and so 4 columns; 500 gives 2 and so 1.
    const int n = (width + spacing) / (kTileWidth + spacing);
    return n >= 3 ? n - 1 : 1;
}

void FileImageList::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    // Also called for the viewport's resizes: the list's own width counts. The grid's common
    // spacing is -1 while its two spacings differ, as they do here.
    relayout(columnsForWidth(width(), m_grid->spacing()));
}
