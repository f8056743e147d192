#pragma once
// A scrolling grid of file tiles: as many columns as the width allows, tiles in row-major
// order; a click on a tile reports its index.

#include <QScrollArea>
#include <QString>

#include <vector>

class FileImageItem;
class QGridLayout;

class FileImageList : public QScrollArea
{
    Q_OBJECT

public:
    static constexpr int kTileWidth = 200;
    static constexpr int kSpacing = 10;

    explicit FileImageList(QWidget* parent = nullptr);

    // The new tile's index; the image path is kept for later use and not shown yet.
    int addItem(const QString& caption, const QString& imagePath);
    // Places every tile again, row-major, in this many columns (at least one).
    void relayout(int columns);
    // For a list this wide.
    static int columnsForWidth(int width, int spacing);

    int columnCount() const { return m_columns; }
    int count() const { return int(m_items.size()); }
    FileImageItem* item(int index) const { return m_items.at(std::size_t(index)); }

signals:
    void selected(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QGridLayout* m_grid = nullptr;
    std::vector<FileImageItem*> m_items;
    int m_columns = 0;
};
