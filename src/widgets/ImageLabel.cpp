#include "widgets/ImageLabel.h"

#include <QPixmap>
#include <QResizeEvent>

ImageLabel::ImageLabel(QWidget* parent) : QLabel(parent) {}

ImageLabel::~ImageLabel() = default;

void ImageLabel::setImage(const QImage& image)
{
    m_source = image;
    rescale(size());
}

void ImageLabel::rescale(const QSize& size)
{
    // Qt warns about scaling a null image; without one the label is simply empty.
    if (m_source.isNull() || size.isEmpty()) {
        setPixmap(QPixmap());
        return;
    }
    const QImage scaled = m_source.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    setPixmap(QPixmap::fromImage(scaled, Qt::AutoColor));
}

void ImageLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    rescale(event->size());
}
