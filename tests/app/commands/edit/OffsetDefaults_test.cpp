// "Offset" keeps the distance and direction of its last apply for the life of the process; until
// then it opens at 6 mm "Inside" in a millimetre document and a quarter inch in an inch one. In a
// file of its own, so that CTest runs it in a fresh process.
#include "../support/CommandDriver.h"
#include "edittests.h"

#include "document/CADDoc.h"
#include "forms/edit/OffsetForm.h"

#include <doctest/doctest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace cmdtests;

TEST_CASE("offset remembers its last applied distance and direction; until then the defaults by unit")
{
    CommandDriver d;
    const auto rect = edittests::pathElement({{0, 0}, {40, 0}, {40, 20}, {0, 20}}, true);
    d.doc()->addElements({rect});
    // What the form shows when it opens, then Cancel.
    const auto shown = [&](bool metric) {
        d.doc()->setDisplayMM(metric);
        d.doc()->setSelectedElements({rect});
        QString distance;
        int direction = -1;
        d.run("Offset", [&] {
            QWidget* form = d.dockedForm();
            REQUIRE(form);
            distance = form->findChild<QLineEdit*>("distance")->text();
            direction = form->findChild<QComboBox*>("direction")->currentIndex();
            QTest::mouseClick(form->findChild<QPushButton*>("cancel"), Qt::LeftButton);
        });
        return std::make_pair(distance, direction);
    };
    CHECK(shown(true) == std::make_pair(QString("6.000"), 1));
    // Cancel keeps the defaults, so an inch document starts at a quarter inch.
    CHECK(shown(false) == std::make_pair(QString("0.2500"), 1));
    CHECK(shown(true) == std::make_pair(QString("6.000"), 1));

    d.doc()->setSelectedElements({rect});
    d.run("Offset", [&] {
        QWidget* form = d.dockedForm();
        auto* field = form->findChild<QLineEdit*>("distance");
        field->selectAll();
        QTest::keyClicks(field, "3");
        form->findChild<QComboBox*>("direction")->setCurrentIndex(0);
        QTest::mouseClick(form->findChild<QPushButton*>("apply"), Qt::LeftButton);
    });
    CHECK(d.doc()->elements().size() == 2);
    CHECK(shown(true) == std::make_pair(QString("3.000"), 0));
    CHECK(shown(false) == std::make_pair(QString("0.1181"), 0));
}
