#pragma once
// What a writer put into a line edit: the text and the exact value behind it. Kept as a child of
// the edit, so it lives and dies with the field; a reader trusts it only while the field still
// shows that text and the user has not edited it.

#include "cad2d/Parameter.h"

#include <QObject>
#include <QString>

#include <optional>

class QLineEdit;

class ShownValue : public QObject
{
    Q_OBJECT

public:
    enum class Kind
    {
        Number, // value is the number shown
        Length, // value is millimetres, shown in the units of metric
        Expression
    };

    // Records what was just written (the edit already shows text); marks the field unedited.
    static void record(QLineEdit* edit, Kind kind, double value, bool metric);
    static void recordParameter(QLineEdit* edit, const Parameter& parameter, bool metric);
    // The record while the edit shows its text unedited; null otherwise.
    static const ShownValue* find(const QLineEdit* edit);

    QString text;
    Kind kind = Kind::Number;
    double value = 0.0;
    bool metric = true;
    std::optional<Parameter> parameter;

private:
    explicit ShownValue(QLineEdit* edit);
    static ShownValue* recordOf(QLineEdit* edit);
};
