#pragma once
// How the sender link reads the bytes it receives: UTF-8, ending at the first NUL.

#include <QByteArray>
#include <QString>

QString linkTextUpToNul(const QByteArray& bytes);
