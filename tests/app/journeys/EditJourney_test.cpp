// A user's editing session from start to finish, in the real window on an X display: a rectangle
// and a circle drawn with the mouse, the rectangle moved and rotated by typed values, one corner
// rounded and the circle offset; then Ctrl+Z takes every step back to the empty design and the
// redo key brings them all again, and the design is the one it was, to the JSON of every element.

#include "../commands/edit/transformtests.h"
#include "journeysupport.h"

#include "cad2d/path.h"
#include "document/CADDoc.h"
#include "shell/QuarvelApp.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using cmdtests::CommandDriver;

namespace {

QByteArray designJson(const CADDoc* doc)
{
    QJsonArray elements;
    for (const auto& element : doc->elements())
        elements.append(element->toJson());
    return QJsonDocument(elements).toJson(QJsonDocument::Compact);
}

// The standard key of ACTION (Ctrl+Z, and Ctrl+Shift+Z or Ctrl+Y for redo), pressed in the view.
void pressStandardKey(CommandDriver& d, QKeySequence::StandardKey action)
{
    const QKeySequence sequence(action);
    REQUIRE(sequence.count() > 0);
    const int combined = sequence[0];
    QTest::keyClick(d.view()->viewport(), Qt::Key(combined & ~Qt::KeyboardModifierMask),
                    Qt::KeyboardModifiers(combined & Qt::KeyboardModifierMask));
}

void runJourney()
{
    CommandDriver d;
    d.setSnap(false, false);
    d.window().activateWindow();
    REQUIRE(QTest::qWaitForWindowActive(&d.window(), 120000));
    QuarvelApp::instance()->setLastRectangleRadius(0);
    CADDoc* doc = d.doc();
    doc->setDisplayMM(true);
    REQUIRE(doc->elements().isEmpty());

    // Drawn with the mouse.
    d.run("CreateRectangle", [&] {
        d.click({0, 0});
        d.click({12, 6});
    });
    REQUIRE(doc->elements().size() == 1);
    const auto rectangle = doc->elements().last();
    d.run("CreateCircle", [&] {
        d.click({-8, -6});
        d.click({-5, -6});
    });
    REQUIRE(doc->elements().size() == 2);
    const auto circle = doc->elements().last();

    // Moved and rotated by typed values.
    doc->setSelectedElements({rectangle});
    d.run("Move", [&] {
        QWidget* form = d.dockedForm();
        REQUIRE(form);
        transformtests::field(form, "xValue")->setText("2");
        transformtests::type(form, "yValue", "2");
        QTest::mouseClick(form->findChild<QPushButton*>("done"), Qt::LeftButton);
    });
    CHECK(rectangle->geometry()->boundingRect() == QRectF(2, 2, 12, 6));
    d.run("Rotate", [&] {
        QWidget* form = d.dockedForm();
        REQUIRE(form);
        transformtests::type(form, "angle", "30");
        QTest::mouseClick(form->findChild<QPushButton*>("done"), Qt::LeftButton);
    });
    const std::vector<path> rotated = rectangle->geometry()->paths();
    REQUIRE(rotated.size() == 1);
    REQUIRE(rotated[0].nodeCount() >= 4);

    // One corner rounded: the pointer goes to a corner of the turned rectangle.
    const QPointF corner(rotated[0].data()[1].point.x, rotated[0].data()[1].point.y);
    d.run("Fillet", [&] {
        auto* radius = d.dockedForm() ? d.dockedForm()->findChild<QLineEdit*>("radius") : nullptr;
        REQUIRE(radius);
        radius->setText("3");
        emit radius->editingFinished();
        d.moveTo(corner);
        d.click(corner);
        d.key(Qt::Key_Return);
    });
    CHECK(rectangle->geometry()->paths()[0].nodeCount() > rotated[0].nodeCount());

    // The circle offset outwards.
    doc->setSelectedElements({circle});
    d.run("Offset", [&] {
        QWidget* form = d.dockedForm();
        REQUIRE(form);
        auto* distance = form->findChild<QLineEdit*>("distance");
        REQUIRE(distance);
        distance->selectAll();
        QTest::keyClicks(distance, "2");
        QTest::mouseClick(form->findChild<QPushButton*>("apply"), Qt::LeftButton);
    });
    REQUIRE(doc->elements().size() == 3);
    CHECK(d.boxes().isEmpty());

    const QStringList steps = d.undoNames();
    MESSAGE(steps.join(", ").toStdString());
    CHECK(steps.size() >= 6);
    const QByteArray finished = designJson(doc);

    // Every step back with Ctrl+Z, to the empty design.
    for (int i = 0; i < steps.size(); ++i)
        pressStandardKey(d, QKeySequence::Undo);
    CHECK(d.undoNames().isEmpty());
    CHECK(doc->elements().isEmpty());

    // And every step again.
    for (int i = 0; i < steps.size(); ++i)
        pressStandardKey(d, QKeySequence::Redo);
    CHECK(d.undoNames() == steps);
    CHECK(designJson(doc) == finished);
}

} // namespace

TEST_CASE("edit journey: draw, move, rotate, fillet and offset, all undone and all redone" *
          doctest::test_suite("journey"))
{
    journeys::runOnDisplay("QUARVEL_EDIT_JOURNEY_CHILD", "edit journey*", runJourney);
}
