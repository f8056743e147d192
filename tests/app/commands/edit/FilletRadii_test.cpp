// The radii the two fillet commands start with. Both live as long as the process, so this file
// holds nothing else that runs them: CTest runs each file in a process of its own.
#include "../support/CommandDriver.h"
#include "edittests.h"

#include "commands/edit/shaping/CmdFillet.h"
#include "commands/edit/shaping/CmdFilletAll.h"
#include "document/CADDoc.h"

#include <QLineEdit>

#include <doctest/doctest.h>

using namespace cmdtests;
using namespace edittests;

namespace {

QLineEdit* radiusField(CommandDriver& d)
{
    REQUIRE(d.dockedForm());
    auto* edit = d.dockedForm()->findChild<QLineEdit*>("radius");
    REQUIRE(edit);
    return edit;
}

void typeRadius(CommandDriver& d, const QString& text)
{
    QLineEdit* edit = radiusField(d);
    edit->setText(text);
    emit edit->editingFinished();
}

} // namespace

TEST_CASE("fillet radius: the first run in an inch document starts at 12.7 mm; a radius set in a run is "
          "where the next run starts")
{
    CommandDriver d;
    auto corner = pathElement({{-10, -10}, {10, -10}, {10, 10}});
    d.doc()->addElements({corner});
    d.doc()->setSelectedElements({corner});
    auto* command = dynamic_cast<CmdFillet*>(CadCommandEx::findCommand("Fillet", nullptr));
    REQUIRE(command);
    CHECK(command->radius() == -1);

    d.doc()->setDisplayMM(false);
    d.run("Fillet", [&] {
        CHECK(command->radius() == 12.7);
        CHECK(radiusField(d)->text() == "0.5000");
        typeRadius(d, "0.2");
        d.key(Qt::Key_Escape);
    });
    CHECK(command->radius() == doctest::Approx(5.08));

    d.doc()->setDisplayMM(true);
    d.run("Fillet", [&] {
        CHECK(radiusField(d)->text() == "5.080");
        CHECK(command->corners().size() == 1);
        d.key(Qt::Key_Escape);
    });
}

TEST_CASE("smooth radius: set once by the first run's unit, then every run starts from it again")
{
    CommandDriver d;
    auto corner = pathElement({{-10, -10}, {10, -10}, {10, 10}}, true);
    d.doc()->addElements({corner});
    d.doc()->setSelectedElements({corner});
    CHECK(CmdFilletAll::startRadius() == -1);

    d.doc()->setDisplayMM(false);
    d.run("Smooth", [&] {
        CHECK(radiusField(d)->text() == "0.5000");
        typeRadius(d, "0.1");
        d.key(Qt::Key_Escape);
    });
    CHECK(CmdFilletAll::startRadius() == 12.7);

    // A millimetre document now: the start stays what the first run made it.
    d.doc()->setDisplayMM(true);
    d.run("Smooth", [&] {
        CHECK(radiusField(d)->text() == "12.700");
        typeRadius(d, "3");
        d.key(Qt::Key_Escape);
    });
    CHECK(CmdFilletAll::startRadius() == 12.7);
}
