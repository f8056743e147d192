/*
 * Builds a tile from two stacked labels, a white placeholder picture above a centred caption, and
 * turns mouse presses on it into clicked().
 */
#include "commands/files/import/FileImageItem.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QSpacerItem>
#include <QVBoxLayout>

FileImageItem::FileImageItem(QWidget* parent, const QString& caption) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    QPixmap blank(kThumbnailWidth, kThumbnailHeight);
    blank.fill(Qt::white);
    m_image = new QLabel(this);
    m_image->setPixmap(blank);
    m_image->setScaledContents(true);
    m_caption = new QLabel(caption, this);
    m_caption->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_image);
    layout->addWidget(m_caption);
    // Takes up spare height, so that picture and caption stay together at the top of a tall tile.
    layout->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
}

void FileImageItem::setText(const QString& caption)
{
    m_caption->setText(caption);
}

QString FileImageItem::text() const
{
    return m_caption->text();
}

void FileImageItem::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    emit clicked();
}

void FileImageItem::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The first press of a double click has already emitted clicked(), so a double click reports
    // twice.
    event->accept();
    emit clicked();
}
