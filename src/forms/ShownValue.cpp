/*
 * Ties the exact value to the text a line edit shows. Writers set the text first and then record
 * it; find returns the record only while text and modified flag prove the field untouched.
 */
#include "forms/ShownValue.h"

#include <QLineEdit>

ShownValue::ShownValue(QLineEdit* edit) : QObject(edit) {}

ShownValue* ShownValue::recordOf(QLineEdit* edit)
{
    if (auto* existing = edit->findChild<ShownValue*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new ShownValue(edit);
}

void ShownValue::record(QLineEdit* edit, Kind kind, double value, bool metric)
{
    ShownValue* r = recordOf(edit);
    r->text = edit->text();
    r->kind = kind;
    r->value = value;
    r->metric = metric;
    r->parameter.reset();
    // A writer that found its text already there did not call setText, which clears the flag.
    edit->setModified(false);
}

void ShownValue::recordParameter(QLineEdit* edit, const Parameter& parameter, bool metric)
{
    record(edit, Kind::Expression, 0.0, metric);
    // Must follow record, which clears the parameter of the record it reuses.
    recordOf(edit)->parameter = parameter;
}

const ShownValue* ShownValue::find(const QLineEdit* edit)
{
    const auto* r = edit->findChild<ShownValue*>(QString(), Qt::FindDirectChildrenOnly);
    // The flag also catches a user who edited the field and typed the same digits again.
    if (!r || edit->isModified() || edit->text() != r->text)
        return nullptr;
    return r;
}
