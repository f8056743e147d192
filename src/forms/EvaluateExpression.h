#pragma once
// Sent to a line edit just before a form reads it, so that an expression typed there is replaced
// by its value first. Edits without an expression filter ignore it.

#include <QEvent>

class EvaluateExpression : public QEvent
{
public:
    static constexpr QEvent::Type kType = QEvent::Type(2000);
    EvaluateExpression() : QEvent(kType) {}
};
