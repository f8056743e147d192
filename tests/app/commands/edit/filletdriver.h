#pragma once
// What the two fillet commands' tests share: a millimetre window whose selection the test places,
// and the docked form of type Form with its radius typed and confirmed as the user does.

#include "../support/CommandDriver.h"

#include "document/CADDoc.h"

#include <doctest/doctest.h>

#include <QLabel>
#include <QLineEdit>

template <class Form> struct FilletFormDriver : cmdtests::CommandDriver
{
    FilletFormDriver() { doc()->setDisplayMM(true); }

    void place(const CADDoc::ElementList& elements)
    {
        doc()->addElements(elements);
        doc()->setSelectedElements(elements);
    }

    Form* form() const
    {
        auto* f = qobject_cast<Form*>(dockedForm());
        REQUIRE(f);
        return f;
    }

    // Typed into the form's field and confirmed, as the user does.
    void typeRadius(const QString& text)
    {
        auto* edit = form()->template findChild<QLineEdit*>("radius");
        REQUIRE(edit);
        edit->setText(text);
        emit edit->editingFinished();
    }

    QString countText() const { return form()->template findChild<QLabel*>("numNodes")->text(); }
};
