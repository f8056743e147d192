// "ModelMove": the placement round trip, drags that become one entry each (none for a drag that
// changes nothing) with undo leaving the command running, the mode keys and the text fields they
// must leave alone, the move form moving the selected vectors, and the ends of a run.
#include "modeltests.h"

#include "canvas/TransformRect2.h"
#include "commands/model/CmdModelMove.h"
#include "forms/transform/MoveForm.h"
#include "relief/shapes/HeightmapShape.h"
#include "relief/shapes/ModelShape.h"

#include <QApplication>
#include <QKeyEvent>
#include <QRadioButton>

#include <cmath>

using namespace cmdtests;
using namespace modeltests;

namespace {

CmdModelMove* command()
{
    return dynamic_cast<CmdModelMove*>(CadCommandEx::findCommand("ModelMove", nullptr));
}

// A component whose one cell is placed as the square (x, y) to (x + side, y + side) in mm.
std::shared_ptr<HeightmapShape> square(double x, double y, double side)
{
    auto c = std::make_shared<HeightmapShape>();
    mat3 m;
    m.m[0] = side / c->localBounds().max.x;
    m.m[4] = side / c->localBounds().max.y;
    m.m[2] = x;
    m.m[5] = y;
    c->setTransform(m);
    return c;
}

// The keyboard focus on the design view, away from the docked form's fields.
void focusView(CommandDriver& d)
{
    QApplication::setActiveWindow(&d.window());
    d.view()->setFocus();
    REQUIRE(QApplication::focusWidget() == d.view());
}

QPointF mapped(const mat3& m, double x, double y)
{
    return {m.m[0] * x + m.m[1] * y + m.m[2], m.m[3] * x + m.m[4] * y + m.m[5]};
}

} // namespace

TEST_CASE("model move: a rotated, scaled placement survives the canvas transform exactly")
{
    const double a = 0.3;
    mat3 m;
    const double v[9] = {
        2.5 * std::cos(a), -1.5 * std::sin(a), 12.25, 2.5 * std::sin(a), 1.5 * std::cos(a), -7.75, 0, 0, 1};
    std::copy(std::begin(v), std::end(v), m.m);
    const QTransform t = toQTransform(m);
    const mat3 back = fromQTransform(t);
    for (int i = 0; i < 9; ++i) {
        CAPTURE(i);
        CHECK(back.m[i] == m.m[i]);
    }
    // Row vectors on the canvas, column vectors in the model: the same point either way.
    const QPointF p = t.map(QPointF(3, 4));
    const QPointF q = mapped(m, 3, 4);
    CHECK(p.x() == doctest::Approx(q.x()));
    CHECK(p.y() == doctest::Approx(q.y()));
}

TEST_CASE("model move: each drag that moves the component is one entry; undo leaves the command running")
{
    CommandDriver d;
    d.setSnap(false, false);
    auto& m = model(d);
    auto first = square(100, 100, 20);
    auto target = square(10, 10, 20);
    m.addComponent(first, false);
    m.addComponent(target, true);
    m.selectComponent(target);
    const QStringList undoBefore = d.undoNames();
    const mat3 start = target->transform();

    const CommandResult result = d.run("ModelMove", [&] {
        REQUIRE(command()->isRunning());
        TransformRect2* handles = command()->handles();
        REQUIRE(handles);
        CHECK(handles->mode() == TransformRect2::Rotate);
        CHECK(qobject_cast<MoveForm*>(d.dockedForm()));
        CHECK(d.doc()->scene()->items().contains(handles));

        // A press and release on the centre handle changes nothing.
        d.click(QPointF(20, 20));
        CHECK(d.undoNames() == undoBefore);

        focusView(d);
        d.key(Qt::Key_M);
        CHECK(handles->mode() == TransformRect2::Move);
        d.drag(QPointF(20, 20), QPointF(25, 22));
        CHECK(d.undoNames() == undoBefore + QStringList{"Replace Model Component Transform"});
        const QPointF corner = mapped(target->transform(), 0, 0);
        CHECK(corner.x() == doctest::Approx(15));
        CHECK(corner.y() == doctest::Approx(12));
        CHECK(first->transform() == square(100, 100, 20)->transform());

        d.window().undo();
        CHECK(target->transform() == start);
        CHECK(d.current() == command());
        CHECK(d.dockedForm());

        // A drag that ends where it started leaves no entry either.
        d.press(QPointF(20, 20));
        d.moveTo(QPointF(24, 20), Qt::LeftButton);
        d.moveTo(QPointF(20, 20), Qt::LeftButton);
        d.release(QPointF(20, 20));
        CHECK(d.undoNames() == undoBefore);
        CHECK(target->transform() == start);
        d.key(Qt::Key_Escape);
    });
    CHECK(result.status == CommandResult::Ok);
    CHECK(result.message.empty());
    CHECK(d.dockedForm() == nullptr);
    CHECK(command()->handles() == nullptr);
    CHECK(d.view()->eventHandler() == nullptr);
}

TEST_CASE("model move: M, S and R switch modes outside text fields; typed units stay in the field")
{
    CommandDriver d;
    d.doc()->setDisplayMM(false);
    auto& m = model(d);
    m.addComponent(square(0, 0, 50), true);
    auto r = rectangle(5, 5, 15, 10);
    select(d.doc(), {r});

    d.run("ModelMove", [&] {
        TransformRect2* handles = command()->handles();
        REQUIRE(handles);
        // With none selected in the model pane, the handles frame component 0.
        CHECK(handles->sceneBoundingRect().width() == doctest::Approx(50));
        CHECK(handles->sceneBoundingRect().left() == doctest::Approx(0));
        const struct
        {
            Qt::Key key;
            int mode;
        } keys[] = {{Qt::Key_S, 1}, {Qt::Key_M, 0}, {Qt::Key_R, 2}, {Qt::Key_S, 1}};
        focusView(d);
        for (const auto& k : keys) {
            d.key(k.key);
            CHECK(handles->mode() == k.mode);
        }
        // M and R are the window's keys of Move and Rotate too: neither was started.
        CHECK(d.boxes().isEmpty());
        CHECK(d.current() == command());
        // Ctrl+S is not a mode key.
        QKeyEvent ctrlS(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier);
        CHECK(CmdModelMove::modeForKey(ctrlS, nullptr) == -1);

        auto* form = qobject_cast<MoveForm*>(d.dockedForm());
        REQUIRE(form);
        QLineEdit* x = child<QLineEdit>(form, "xValue");
        QLineEdit* y = child<QLineEdit>(form, "yValue");
        y->setText("0.5");
        x->setFocus();
        REQUIRE(QApplication::focusWidget() == x);
        x->clear();
        QTest::keyClicks(x, "10mm");
        CHECK(x->text() == "10mm");
        CHECK(handles->mode() == TransformRect2::Scale);
        QTest::keyClick(x, Qt::Key_Return);
        CHECK(form->x == doctest::Approx(10.0));
        CHECK(form->y == doctest::Approx(12.7));
        CHECK(r->geometry()->boundingRect().left() == doctest::Approx(10.0));
        CHECK(r->geometry()->boundingRect().top() == doctest::Approx(12.7));
        click(child<QPushButton>(form, "done"));
    });
    CHECK(d.undoNames().last() == "Change Geometry");
}

TEST_CASE("model move: Apply moves the selected vectors by the corner; with none selected the run ends")
{
    CommandDriver d;
    d.doc()->setDisplayMM(true);
    auto& m = model(d);
    auto component = square(0, 0, 30);
    m.addComponent(component, true);
    const mat3 placement = component->transform();
    auto a = rectangle(2, 3, 12, 8);
    auto b = circle(20, 20, 2);
    select(d.doc(), {a, b});

    d.run("ModelMove", [&] {
        auto* form = qobject_cast<MoveForm*>(d.dockedForm());
        REQUIRE(form);
        // Empty until the first Apply or corner choice.
        CHECK(child<QLineEdit>(form, "xValue")->text().isEmpty());
        child<QLineEdit>(form, "xValue")->setText("50");
        type(child<QLineEdit>(form, "yValue"), "60");
        CHECK(a->geometry()->boundingRect().topLeft() == QPointF(50, 60));
        CHECK(b->geometry()->boundingRect().bottomRight().x() == doctest::Approx(70));
        CHECK(child<QLineEdit>(form, "xValue")->text().toDouble() == 50.0);

        // A corner choice shows that corner of the selection.
        child<QRadioButton>(form, "cen")->click();
        CHECK(form->x == doctest::Approx(60));
        CHECK(form->y == doctest::Approx(69.5));
        CHECK(component->transform() == placement);

        d.doc()->setSelectedElements({});
        child<QRadioButton>(form, "sw")->click();
    });
    CHECK(d.dockedForm() == nullptr);
    CHECK(d.current() == nullptr);
    CHECK(d.undoNames().last() == "Change Geometry");
}

TEST_CASE("model move: without components nothing is docked")
{
    CommandDriver d;
    REQUIRE(model(d).componentCount() == 0);
    const QStringList undoBefore = d.undoNames();
    const CommandResult result = d.run("ModelMove");
    CHECK(result.status == CommandResult::Ok);
    CHECK(result.message.empty());
    CHECK(d.dockedForm() == nullptr);
    CHECK(d.undoNames() == undoBefore);
    CHECK(d.boxes().isEmpty());
}
