#pragma once
// The read-out of the measure command: the first point, the cursor, and the distance, angle and x
// and y distances between them. The form never touches the document.

#include <QPointF>
#include <QWidget>

#include <optional>

namespace Ui {
class MeasureForm;
}

class MeasureForm : public QWidget
{
    Q_OBJECT

public:
    MeasureForm(QWidget* parent, bool metric);
    ~MeasureForm() override;
    MeasureForm(const MeasureForm&) = delete;
    MeasureForm& operator=(const MeasureForm&) = delete;

    Ui::MeasureForm* ui;

signals:
    void done();

public slots:
    // Millimetres. A new first point also becomes the cursor, so the distances read 0.
    void setPoint1(double x, double y);
    void setPoint1(const QPointF& point);
    // Millimetres; the distances only once a first point is set.
    void setPoint2(double x, double y);
    void setPoint2(const QPointF& point);

private slots:
    void on_pushButton_clicked();

private:
    std::optional<QPointF> m_first;
    std::optional<QPointF> m_second;
    bool m_metric = true;
};
