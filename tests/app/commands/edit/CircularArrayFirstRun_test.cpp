// "CircularArray" on the process's first run: the default settings and the first centre one box
// height below the selection; the centre a run leaves is where the next one starts. A file of its
// own: the settings outlive every test case of the process.
#include "copiestests.h"

#include "commands/edit/arrays/CmdCircularArray.h"
#include "forms/arrays/CircularArrayForm.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

using namespace cmdtests;
using namespace copiestests;

TEST_CASE("circular array: first run defaults give copies at 72, 144, 216 and 288 degrees")
{
    CommandDriver d;
    d.setSnap(false, false);
    // 10 x 4 with its centre at (5, 2): the first centre is (5, -2), 4 mm below.
    auto e = rectangle(0, 0, 10, 4);
    d.doc()->addElements({e});
    d.doc()->setSelectedElements({e});
    auto* command = dynamic_cast<CmdCircularArray*>(CadCommandEx::findCommand("CircularArray", nullptr));
    REQUIRE(command);
    d.run("CircularArray", [&] {
        auto* form = dockedForm<CircularArrayForm>(d);
        CHECK(child<QSpinBox>(form, "num")->value() == 5);
        CHECK(child<QRadioButton>(form, "fullCircle")->isChecked());
        CHECK(child<QLineEdit>(form, "angle")->text() == "180.0");
        CHECK(child<QCheckBox>(form, "rotateItems")->isChecked());
        CHECK_FALSE(child<QCheckBox>(form, "groupOutput")->isChecked());
        CHECK(child<QCheckBox>(form, "linkToolpaths")->isChecked());
        const CircularArraySettings s = command->settings();
        CHECK(near(QPointF(s.centerX, s.centerY), QPointF(5, -2)));
        d.key(Qt::Key_Return);
    });
    const auto copies = addedSince(*d.doc(), {e});
    REQUIRE(copies.size() == 4);
    for (int k = 1; k <= 4; ++k) {
        // The centre (5, 2) turned about (5, -2): radius 4, starting straight up.
        const double angle = M_PI / 2 + k * 2 * M_PI / 5;
        CHECK(near(boundsOf(copies[k - 1]).center(),
                   QPointF(5 + 4 * std::cos(angle), -2 + 4 * std::sin(angle)), 1e-9));
    }

    // Another selection far away: the centre stays where the last run left it.
    auto other = rectangle(20, 20, 2, 2);
    d.doc()->addElements({other});
    d.doc()->setSelectedElements({other});
    d.run("CircularArray", [&] {
        const CircularArraySettings s = command->settings();
        CHECK(near(QPointF(s.centerX, s.centerY), QPointF(5, -2)));
        d.click({1, 1});
        d.key(Qt::Key_Return);
    });
    d.doc()->setSelectedElements({e});
    d.run("CircularArray", [&] {
        const CircularArraySettings s = command->settings();
        CHECK(near(QPointF(s.centerX, s.centerY), QPointF(1, 1)));
        d.key(Qt::Key_Escape);
    });
}
