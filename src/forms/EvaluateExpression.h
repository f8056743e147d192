#pragma once
// Sent to a line edit just before a form reads it, so that an expression typed there is replaced
// by its value first. Edits without an expression filter ignore it. A filter that cannot evaluate
// the text leaves it as typed and puts its error here, so that the reader refuses the field rather
// than take the digits the text starts with.

#include <QEvent>
#include <QString>

class EvaluateExpression : public QEvent
{
public:
    static constexpr QEvent::Type kType = QEvent::Type(2000);
    EvaluateExpression() : QEvent(kType) {}

    // Empty unless a filter failed to evaluate the text.
    QString error;
};
