#pragma once
// Shared by the model command tests: closed vectors to select, the design's model document and
// its components, and the widgets of a docked pane by object name or text.

#include "../support/CommandDriver.h"

#include "document/CADDoc.h"
#include "elements/DocElementEx.h"
#include "relief/qvArtDoc.h"

#include "cad2d/CircleGeometry.h"
#include "cad2d/RectangleGeometry.h"

#include <doctest/doctest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

// Shared pointers (components, the model) print as their addresses in failed checks.
namespace doctest {
template <class T> struct StringMaker<std::shared_ptr<T>>
{
    static String convert(const std::shared_ptr<T>& p)
    {
        return p ? toString(static_cast<const void*>(p.get())) : String("null");
    }
};
} // namespace doctest

namespace modeltests {

inline std::shared_ptr<DocElementEx> circle(double x, double y, double r)
{
    return DocElementEx::create(DocElementEx::newId(), CircleGeometry::create(x, y, r));
}

inline std::shared_ptr<DocElementEx> rectangle(double x1, double y1, double x2, double y2)
{
    return DocElementEx::create(DocElementEx::newId(),
                                RectangleGeometry::create(0, {}, x1, y1, x2, y2, 0, 0));
}

// Adds the elements to the document and selects them, in order.
inline void select(CADDoc* doc, const QVector<std::shared_ptr<DocElementEx>>& elements)
{
    doc->addElements(elements);
    doc->setSelectedElements(elements);
}

inline qvArtDoc& model(cmdtests::CommandDriver& d)
{
    REQUIRE(bool(d.doc()->artDoc()));
    return *d.doc()->artDoc();
}

template <class W = QWidget> W* child(QWidget* pane, const char* name)
{
    W* w = pane ? pane->findChild<W*>(QString::fromLatin1(name)) : nullptr;
    REQUIRE_MESSAGE(w, name);
    return w;
}

// The push button of the pane with that text.
inline QPushButton* button(QWidget* pane, const QString& text)
{
    REQUIRE(pane);
    for (QPushButton* b : pane->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    FAIL("no button " << text.toStdString());
    return nullptr;
}

inline void click(QPushButton* b)
{
    QTest::mouseClick(b, Qt::LeftButton);
}

// As a user types into a field and confirms with Return.
inline void type(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

} // namespace modeltests
