#pragma once
// What the text command tests share: the text of an element, the docked text form and its buttons.

#include "../support/CommandDriver.h"

#include "document/CADDoc.h"
#include "elements/DocElementEx.h"
#include "forms/draw/CreateTextForm.h"

#include "cad2d/text/TextGeometry.h"

#include <doctest/doctest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

namespace textcmd {

inline std::shared_ptr<const TextGeometry> textOf(const std::shared_ptr<DocElementEx>& element)
{
    REQUIRE(element);
    auto text = std::dynamic_pointer_cast<const TextGeometry>(element->geometry());
    REQUIRE(bool(text));
    return text;
}

inline CreateTextForm* textForm(cmdtests::CommandDriver& d)
{
    auto* form = qobject_cast<CreateTextForm*>(d.dockedForm());
    REQUIRE(form);
    return form;
}

template <class W> W* child(cmdtests::CommandDriver& d, const char* name)
{
    auto* w = textForm(d)->findChild<W*>(name);
    REQUIRE(w);
    return w;
}

// Types into a field of the form and applies it, as the Apply button does.
inline void typeAndApply(cmdtests::CommandDriver& d, const char* field, const QString& value)
{
    child<QLineEdit>(d, field)->setText(value);
    child<QPushButton>(d, "apply")->click();
}

inline void pressDone(cmdtests::CommandDriver& d)
{
    child<QPushButton>(d, "cancel")->click();
}

} // namespace textcmd
