#pragma once
// A label that looks and acts like a link: blue, underlined, a pointing hand, and a callback on
// a left-button release. The panes use it for actions that are too small for a button.

#include <QObject>

#include <functional>

class QEvent;
class QLabel;

// Watches one object and runs its callback on a left-button release there, which it consumes;
// every other event passes on. A child of the watched object, so it goes with it.
class ClickFilter : public QObject
{
    Q_OBJECT

public:
    ClickFilter(QObject* watched, std::function<void()> callback);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> m_callback;
};

void makeLinkLabel(QLabel* label, std::function<void()> callback);
