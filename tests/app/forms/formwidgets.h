#pragma once
// Reaches a form's widgets by their object names, as a command's user sees them.

#include <QString>
#include <QWidget>

#include <doctest/doctest.h>

namespace formtests {

template <class T> T* child(const QWidget* form, const char* name)
{
    T* widget = form->findChild<T*>(QString::fromLatin1(name));
    REQUIRE_MESSAGE(widget != nullptr, name);
    return widget;
}

} // namespace formtests
