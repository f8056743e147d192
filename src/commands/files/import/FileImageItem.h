#pragma once
// One tile of the sample browser: a thumbnail with its caption underneath. A press or a double
// click reports the tile as clicked.

#include <QWidget>

class QLabel;

class FileImageItem : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kThumbnailWidth = 250;
    static constexpr int kThumbnailHeight = 200;

    FileImageItem(QWidget* parent, const QString& caption);

    void setText(const QString& caption);
    QString text() const;

signals:
    void clicked();

public slots:
    void onClicked() { emit clicked(); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QLabel* m_image = nullptr;
    QLabel* m_caption = nullptr;
};
