#pragma once
// An event filter that lets every event through.

#include <QObject>

class TouchInputFilter : public QObject
{
    Q_OBJECT
public:
    explicit TouchInputFilter(QObject* parent);

    bool eventFilter(QObject* watched, QEvent* event) override;
};
