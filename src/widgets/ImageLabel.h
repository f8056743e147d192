#pragma once
// A label that shows an image scaled to its own size, keeping the proportions, smoothly filtered;
// rescaled at every resize.

#include <QImage>
#include <QLabel>

class QResizeEvent;

class ImageLabel : public QLabel
{
public:
    explicit ImageLabel(QWidget* parent = nullptr);
    ~ImageLabel() override;

    // Shown at once, scaled to the label's current size.
    void setImage(const QImage& image);
    // The largest picture of the image's proportions that fits the size; none for an empty size
    // or without an image.
    void rescale(const QSize& size);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage m_source;
};
