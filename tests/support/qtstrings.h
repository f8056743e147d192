#pragma once
// Lets doctest print QString and QStringList values in failed checks.

#include <QString>
#include <QStringList>

#include <doctest/doctest.h>

namespace doctest {
template <> struct StringMaker<QString>
{
    static String convert(const QString& value) { return ("\"" + value + "\"").toUtf8().constData(); }
};
template <> struct StringMaker<QStringList>
{
    static String convert(const QStringList& value)
    {
        return ("[\"" + value.join("\", \"") + "\"]").toUtf8().constData();
    }
};
} // namespace doctest
