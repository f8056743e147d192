#pragma once
// The trace dialog's preview: a picture drawn at a zoom factor, with traced outlines over it in
// red. The outlines are in picture pixels with y up, as the tracer gives them.

#include <QImage>
#include <QPainterPath>
#include <QPixmap>
#include <QVector>
#include <QWidget>

class ImageWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ImageWidget(QWidget* parent = nullptr);

    void setImage(const QImage& image);
    void setPaths(const QVector<QPainterPath>& paths);

    double zoom() const { return m_zoom; }
    const QImage& image() const { return m_image; }
    const QVector<QPainterPath>& paths() const { return m_paths; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public slots:
    void resetZoom();
    void zoomIn();
    // Stops once the zoom is 0.01 or less.
    void zoomOut();
    // The whole picture in the parent (the scroll area's viewport); nothing without a picture.
    void zoomToFit();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void zoomChanged();

    QImage m_image;
    QPixmap m_pixmap;
    QVector<QPainterPath> m_paths;
    double m_zoom = 1.0;
};
