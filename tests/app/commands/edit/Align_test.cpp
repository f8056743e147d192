// "Align": each button moves the selection's blocks at once from where they stood at the start;
// Ok keeps the last move as one "Replace Geometry" entry, Cancel takes it back, a change of the
// selection counts as Ok. Spacing puts the inner blocks' centres evenly between the outer ones.
#include "copiestests.h"

#include "commands/base/CommandManager.h"
#include "commands/edit/transform/CmdAlign.h"
#include "forms/transform/AlignForm.h"

#include "conditionwait.h"

#include <QApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

using namespace cmdtests;
using namespace copiestests;

namespace {

AlignForm* alignForm(CommandDriver& d)
{
    return dockedForm<AlignForm>(d);
}

// The user presses the button: alignment acts on the press.
void press(CommandDriver& d, const char* button)
{
    QTest::mouseClick(child<QPushButton>(alignForm(d), button), Qt::LeftButton);
}

// Rounded to a nanometre, so that sums of offsets compare exactly.
QRectF rounded(const QRectF& r)
{
    auto round = [](double v) { return std::round(v * 1e6) / 1e6 + 0.0; };
    return QRectF(round(r.x()), round(r.y()), round(r.width()), round(r.height()));
}

} // namespace

TEST_CASE("align to the last selection: every button moves only the other block, from the start")
{
    CommandDriver d;
    // r moves against the reference t, selected last. y grows upwards: top is y + height.
    auto r = rectangle(0, 0, 10, 4), t = rectangle(20, 10, 6, 6);
    d.doc()->addElements({r, t});
    d.doc()->setSelectedElements({r, t});
    const QRectF tStart = boundsOf(t);
    struct Row
    {
        const char* button;
        QRectF expected;
    };
    const Row rows[] = {
        {"centerH", {18, 0, 10, 4}},      {"centerV", {0, 11, 10, 4}},      {"center", {18, 11, 10, 4}},
        {"insideRight", {16, 0, 10, 4}},  {"insideLeft", {20, 0, 10, 4}},   {"insideTop", {0, 12, 10, 4}},
        {"insideBottom", {0, 10, 10, 4}}, {"outsideLeft", {10, 0, 10, 4}},  {"outsideRight", {26, 0, 10, 4}},
        {"outsideTop", {0, 16, 10, 4}},   {"outsideBottom", {0, 6, 10, 4}},
    };
    const QStringList before = d.undoNames();
    d.run("Align", [&] {
        auto* form = alignForm(d);
        CHECK(child<QRadioButton>(form, "alignToLast")->isChecked());
        CHECK(child<QRadioButton>(form, "alignToLast")->isEnabled());
        CHECK(child<QGroupBox>(form, "spaceGroup")->isHidden());
        for (const Row& row : rows) {
            CAPTURE(row.button);
            press(d, row.button);
            CHECK(rounded(boundsOf(r)) == row.expected);
            CHECK(boundsOf(t) == tStart);
            // Nothing on the undo list until Ok.
            CHECK(d.undoNames() == before);
        }
        press(d, "insideLeft");
        press(d, "insideTop");
        QTest::mouseClick(child<QPushButton>(form, "done"), Qt::LeftButton);
    });
    CHECK_FALSE(d.dockedForm());
    // Only the last alignment is in force, as one entry.
    CHECK(rounded(boundsOf(r)) == QRectF(0, 12, 10, 4));
    CHECK(d.undoNames() == before + QStringList{"Replace Geometry"});
    d.window().undo();
    CHECK(boundsOf(r) == QRectF(0, 0, 10, 4));
}

TEST_CASE("align: a group moves as one block by the offset of its common rectangle")
{
    CommandDriver d;
    auto a = rectangle(0, 0, 4, 4), b = rectangle(6, 2, 4, 6), t = rectangle(30, -10, 2, 2);
    a->setGroups({"g"});
    b->setGroups({"g"});
    d.doc()->addElements({a, b, t});
    d.doc()->setSelectedElements({a, t});
    REQUIRE(d.doc()->selectionCount() == 3);
    d.run("Align", [&] {
        // The group's rectangle is (0, 0) to (10, 8); its right edge goes to t's right edge, 32.
        press(d, "insideRight");
        QTest::mouseClick(child<QPushButton>(alignForm(d), "done"), Qt::LeftButton);
    });
    CHECK(boundsOf(a) == QRectF(22, 0, 4, 4));
    CHECK(boundsOf(b) == QRectF(28, 2, 4, 6));
    CHECK(boundsOf(t) == QRectF(30, -10, 2, 2));
}

TEST_CASE("align: one vector can only go to the stock, whose rectangle starts at the origin")
{
    CommandDriver d;
    d.doc()->setProgramZero(50, 50);
    auto r = rectangle(-5, -5, 10, 4);
    d.doc()->addElements({r});
    d.doc()->setSelectedElements({r});
    const JobSetup job = d.doc()->jobSetup();
    d.run("Align", [&] {
        auto* form = alignForm(d);
        CHECK(child<QRadioButton>(form, "alignStock")->isChecked());
        CHECK_FALSE(child<QRadioButton>(form, "alignToLast")->isEnabled());
        press(d, "center");
        QTest::mouseClick(child<QPushButton>(form, "done"), Qt::LeftButton);
    });
    CHECK(rounded(boundsOf(r)) == rounded(QRectF(job.width / 2 - 5, job.height / 2 - 2, 10, 4)));
}

TEST_CASE("align: spacing three blocks puts the middle centre half way; two blocks hide it")
{
    CommandDriver d;
    // Centres at x 0, 10 and 50, selected out of order; y centres 0, 3 and 20.
    auto a = rectangle(-1, -1, 2, 2), b = rectangle(9, 2, 2, 2), c = rectangle(49, 19, 2, 2);
    d.doc()->addElements({a, b, c});
    d.doc()->setSelectedElements({c, a, b});
    d.run("Align", [&] {
        CHECK_FALSE(child<QGroupBox>(alignForm(d), "spaceGroup")->isHidden());
        QTest::mouseClick(child<QPushButton>(alignForm(d), "spaceHor"), Qt::LeftButton);
        CHECK(boundsOf(b).center() == QPointF(25, 3));
        CHECK(boundsOf(a).center() == QPointF(0, 0));
        CHECK(boundsOf(c).center() == QPointF(50, 20));
        // Vertically, from the start again: the middle of 0 and 20 is 10.
        QTest::mouseClick(child<QPushButton>(alignForm(d), "spaceVertical"), Qt::LeftButton);
        CHECK(boundsOf(b).center() == QPointF(10, 10));
        QTest::mouseClick(child<QPushButton>(alignForm(d), "done"), Qt::LeftButton);
    });
    CHECK(boundsOf(b).center() == QPointF(10, 10));

    d.doc()->setSelectedElements({a, b});
    d.run("Align", [&] {
        CHECK(child<QGroupBox>(alignForm(d), "spaceGroup")->isHidden());
        QTest::mouseClick(child<QPushButton>(alignForm(d), "cancel"), Qt::LeftButton);
    });
}

TEST_CASE("align: Cancel after several moves puts every block back and adds nothing")
{
    CommandDriver d;
    auto a = rectangle(0, 0, 4, 4), b = rectangle(10, 20, 2, 2), c = rectangle(-20, 5, 6, 1);
    d.doc()->addElements({a, b, c});
    d.doc()->setSelectedElements({a, b, c});
    const QStringList before = d.undoNames();
    d.run("Align", [&] {
        press(d, "outsideTop");
        QTest::mouseClick(child<QRadioButton>(alignForm(d), "alignStock"), Qt::LeftButton);
        press(d, "center");
        QTest::mouseClick(child<QPushButton>(alignForm(d), "spaceHor"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(alignForm(d), "cancel"), Qt::LeftButton);
    });
    CHECK(boundsOf(a) == QRectF(0, 0, 4, 4));
    CHECK(boundsOf(b) == QRectF(10, 20, 2, 2));
    CHECK(boundsOf(c) == QRectF(-20, 5, 6, 1));
    CHECK(d.undoNames() == before);
}

TEST_CASE("align: a change of the selection keeps the move like Ok; nothing selected is refused")
{
    CommandDriver d;
    CHECK(d.run("Align").message == "No vectors selected");
    CHECK_FALSE(d.window().commandAvailable("Align", {}));

    auto r = rectangle(0, 0, 10, 4), t = rectangle(20, 10, 6, 6);
    d.doc()->addElements({r, t});
    d.doc()->setSelectedElements({r, t});
    const QStringList before = d.undoNames();
    d.run("Align", [&] {
        press(d, "insideBottom");
        // Escape, which the command leaves to the canvas, clears the selection.
        d.key(Qt::Key_Escape);
        CHECK(d.doc()->selectionCount() == 0);
    });
    CHECK_FALSE(d.dockedForm());
    CHECK(boundsOf(r) == QRectF(0, 10, 10, 4));
    CHECK(d.undoNames() == before + QStringList{"Replace Geometry"});
}

TEST_CASE("align: the program's end takes the move back and ends the run with status 1")
{
    CommandDriver d;
    auto r = rectangle(0, 0, 10, 4), t = rectangle(20, 10, 6, 6);
    d.doc()->addElements({r, t});
    d.doc()->setSelectedElements({r, t});
    const CommandResult result = d.run("Align", [&] {
        press(d, "insideTop");
        CommandManager::setProgramClosing();
        CommandManager::endAllCommands();
    });
    CommandManager::reopenProgramForTests();
    // A closing program leaves its commands marked running; this one goes on living.
    CadCommandEx::findCommand("Align", nullptr)->finishCommand();
    CHECK(result.status == CommandResult::Ended);
    CHECK(result.message.empty());
    CHECK(boundsOf(r) == QRectF(0, 0, 10, 4));
}

TEST_CASE("align through the main window: F10 on two rectangles, a button, then Ok")
{
    CommandDriver d;
    auto r = rectangle(0, 0, 10, 4), t = rectangle(20, 10, 6, 6);
    d.doc()->addElements({r, t});
    d.doc()->setSelectedElements({r, t});
    QApplication::setActiveWindow(&d.window());
    REQUIRE(QTest::qWaitForWindowActive(&d.window(), tsupport::kConditionWaitMs));
    d.view()->setFocus();
    bool scripted = false;
    QTimer::singleShot(0, [&] {
        REQUIRE(d.dockedForm());
        press(d, "insideRight");
        QTest::mouseClick(child<QPushButton>(alignForm(d), "done"), Qt::LeftButton);
        scripted = true;
    });
    // The key's shortcut runs the command, which waits inside the key press until Ok.
    QTest::keyClick(&d.window(), Qt::Key_F10);
    CHECK(scripted);
    CHECK_FALSE(d.current());
    CHECK(boundsOf(r) == QRectF(16, 0, 10, 4));
    CHECK(d.undoNames().value(d.undoNames().size() - 1) == "Replace Geometry");
}
