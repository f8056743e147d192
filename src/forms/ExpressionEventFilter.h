#pragma once
// Lets a line edit take an arithmetic expression: "=" typed in the field, or a form about to read
// it (EvaluateExpression), replaces the text by its value as a length in the display units, a plain
// number or an integer. A failed "=" leaves the text and shows the error as the field's tool tip.
// The filter is a child of its line edit and lives as long as it.

#include "base/Expression.h"

#include <QObject>
#include <QString>

#include <memory>

class CADDoc;
class QLineEdit;
class QTimer;

using ExpressionContextConstPtr = std::shared_ptr<ExpressionContext const>;

class ExpressionEventFilter : public QObject
{
    Q_OBJECT

public:
    enum Mode
    {
        Dimension = 0,
        Number = 1,
        Integer = 2
    };

    // Follows the document: its context, and in dimension mode its display units.
    ExpressionEventFilter(QLineEdit* edit, CADDoc* doc, int mode);
    // Dimension mode in the given units.
    ExpressionEventFilter(QLineEdit* edit, ExpressionContextConstPtr context, bool metric);
    // Number mode.
    ExpressionEventFilter(QLineEdit* edit, ExpressionContextConstPtr context);

    // Dimension mode only: new display units, and a context of the same variables in them.
    void setUnits(bool metric);

    bool eventFilter(QObject* watched, QEvent* event) override;

    int mode() const { return m_mode; }
    bool metric() const { return m_metric; }
    ExpressionContextConstPtr context() const { return m_context; }
    // The error of the last "=" that failed; empty after a success.
    QString message() const { return m_message; }
    QTimer* timer() const { return m_timer; }

public slots:
    void onTimer();
    void onExpressionContextChanged(ExpressionContextConstPtr context);

private:
    ExpressionEventFilter(QLineEdit* edit, ExpressionContextConstPtr context, bool metric, int mode);
    QLineEdit* lineEdit() const;
    friend ExpressionEventFilter* installIntegerFilter(QLineEdit* edit, ExpressionContextConstPtr context);
    // Handles "=" (typed true) or the evaluation event; the event is consumed either way. Returns
    // the error of a text that does not evaluate, left as typed; empty on success.
    QString evaluate(QLineEdit* edit, bool typed);
    bool evaluateText(QLineEdit* edit, double& result, std::string& error) const;

    QTimer* m_timer = nullptr;
    QString m_message;
    ExpressionContextConstPtr m_context;
    bool m_metric = true;
    int m_mode = Dimension;
};

ExpressionEventFilter* installDocDimensionFilter(QLineEdit* edit, CADDoc* doc);
ExpressionEventFilter* installDocNumberFilter(QLineEdit* edit, CADDoc* doc);
ExpressionEventFilter* installDocIntegerFilter(QLineEdit* edit, CADDoc* doc);
// Keeps the units it is given when the document's units change later.
ExpressionEventFilter* installDimensionFilter(QLineEdit* edit, ExpressionContextConstPtr context,
                                              bool metric);
ExpressionEventFilter* installNumberFilter(QLineEdit* edit, ExpressionContextConstPtr context);
// Integer mode with a context of its own.
ExpressionEventFilter* installIntegerFilter(QLineEdit* edit, ExpressionContextConstPtr context);
