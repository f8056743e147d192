#pragma once
// Shared by the Move, Rotate, Scale and Measure tests: rectangles to transform, their bounds
// rounded past the last bits that turns leave behind, the running transform command, and the
// fields of its docked form.

#include "../support/CommandDriver.h"

#include "canvas/items/BoundsItem.h"
#include "commands/base/CadCommandEx.h"
#include "commands/edit/transform/TransformCommand.h"
#include "document/CADDoc.h"
#include "elements/DocElementEx.h"

#include "cad2d/RectangleGeometry.h"

#include "conditionwait.h"

#include <doctest/doctest.h>

#include <QLineEdit>
#include <QRectF>
#include <QTest>

#include <cmath>
#include <functional>
#include <memory>

namespace transformtests {

inline std::shared_ptr<DocElementEx> rectangle(double x1, double y1, double x2, double y2)
{
    return DocElementEx::create(DocElementEx::newId(),
                                RectangleGeometry::create(0, {}, x1, y1, x2, y2, 0, 0));
}

inline double rounded(double v)
{
    return std::round(v * 1e6) / 1e6 + 0.0;
}

inline QRectF rounded(const QRectF& r)
{
    return QRectF(rounded(r.x()), rounded(r.y()), rounded(r.width()), rounded(r.height()));
}

inline QRectF boundsOf(const std::shared_ptr<DocElementEx>& e)
{
    return rounded(e->geometry()->boundingRect());
}

inline TransformCommand* transformCommand(const char* name)
{
    return dynamic_cast<TransformCommand*>(CadCommandEx::findCommand(name, nullptr));
}

inline QRectF frameRect(const char* name)
{
    TransformCommand* c = transformCommand(name);
    return c && c->frame() ? rounded(c->frame()->rect()) : QRectF();
}

inline QLineEdit* field(QWidget* form, const char* name)
{
    QLineEdit* edit = form ? form->findChild<QLineEdit*>(QString::fromLatin1(name)) : nullptr;
    REQUIRE_MESSAGE(edit, name);
    return edit;
}

// As a user types a value and confirms it with Return.
inline void type(QWidget* form, const char* name, const QString& text)
{
    QLineEdit* edit = field(form, name);
    edit->setText(text);
    QTest::keyClick(edit, Qt::Key_Return);
}

inline double shown(QWidget* form, const char* name)
{
    return field(form, name)->text().toDouble();
}

// A drag that starts at FROM: the press lies 3 pixels before it, so the first move, the one that
// starts the drag, is at FROM. Then STEPS moves to TO and the release there.
inline void userDrag(cmdtests::CommandDriver& d, QPointF from, QPointF to, int steps = 10)
{
    d.press(from - QPointF(3 * cmdtests::CommandDriver::kPixelSize, 0));
    d.moveTo(from, Qt::LeftButton);
    for (int i = 1; i <= steps; ++i)
        d.moveTo(from + (to - from) * (double(i) / steps), Qt::LeftButton);
    d.release(to);
}

// The document reports changes of selected elements from a zero-delay batch: wait for it.
inline bool waitFor(const std::function<bool()>& condition)
{
    return tsupport::WaitUntil(condition);
}

} // namespace transformtests
