// The boolean command in the window: the preview per operation, OK as one "Boolean" entry and its
// undo, the two check boxes, the buttons offered for the selection, the keys it swallows, the
// tabs carried over, and a confirmation that would change nothing.
#include "../support/CommandDriver.h"
#include "edittests.h"

#include "canvas/DocScene.h"
#include "canvas/items/TempItem.h"
#include "document/CADDoc.h"
#include "forms/edit/BooleanForm.h"

#include "cad2d/CircleGeometry.h"
#include "cad2d/PathGeometry.h"

#include <doctest/doctest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGraphicsScene>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace cmdtests;
using edittests::pathElement;

namespace {

using ElementList = CADDoc::ElementList;

std::shared_ptr<DocElementEx> rectangle(double x0, double y0, double x1, double y1,
                                        const std::vector<Tab>& tabs = {})
{
    return DocElementEx::create(
        DocElementEx::newId(),
        PathGeometry::create(edittests::pathThrough({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, true), tabs));
}

std::shared_ptr<DocElementEx> circle(double x, double y, double r)
{
    return DocElementEx::create(DocElementEx::newId(), CircleGeometry::create(x, y, r));
}

BooleanForm* form(CommandDriver& d)
{
    auto* f = qobject_cast<BooleanForm*>(d.dockedForm());
    REQUIRE(f);
    return f;
}

// A widget of the docked form by its name, as the user sees it.
template <class T = QPushButton> T* in(CommandDriver& d, const char* name)
{
    auto* w = form(d)->findChild<T*>(QString::fromLatin1(name));
    REQUIRE_MESSAGE(w, name);
    return w;
}

void clickOk(CommandDriver& d)
{
    QTest::mouseClick(in<QDialogButtonBox>(d, "buttonBox")->button(QDialogButtonBox::Ok), Qt::LeftButton);
}

void clickCancel(CommandDriver& d)
{
    QTest::mouseClick(in<QDialogButtonBox>(d, "buttonBox")->button(QDialogButtonBox::Cancel), Qt::LeftButton);
}

// The blue previews on the canvas: their count and the union of their boxes.
struct Previews
{
    int count = 0;
    QRectF box;
};

Previews previews(CommandDriver& d)
{
    Previews p;
    for (QGraphicsItem* item : d.view()->scene()->items()) {
        auto* temp = dynamic_cast<TempItem*>(item);
        if (!temp || temp->color() != QColor(0, 0, 255))
            continue;
        ++p.count;
        p.box = p.box.united(temp->path().boundingRect());
    }
    return p;
}

struct Scene
{
    std::shared_ptr<DocElementEx> rect = rectangle(0, 0, 40, 20);
    std::shared_ptr<DocElementEx> disc = circle(40, 10, 5);

    void place(CommandDriver& d, const ElementList& selection)
    {
        ElementList all = d.doc()->elements();
        for (const auto& e : selection)
            if (!all.contains(e))
                all.append(e);
        d.doc()->addElements(all);
        d.doc()->setSelectedElements(selection);
    }
};

} // namespace

TEST_CASE("boolean: rectangle then circle, subtraction previewed and confirmed; undo brings both back")
{
    CommandDriver d;
    Scene s;
    s.place(d, {s.rect, s.disc});
    const int undoBefore = d.undoNames().size();

    const CommandResult r = d.run("BooleanSubtraction", [&] {
        CHECK(in(d, "subtract")->isChecked());
        // The rectangle with a bite out of its right side: one outline, 40 wide.
        Previews p = previews(d);
        CHECK(p.count == 1);
        CHECK(p.box.width() == doctest::Approx(40).epsilon(1e-4));
        // Another operation replaces the preview: the circle minus the rectangle.
        QTest::mouseClick(in(d, "subtract2"), Qt::LeftButton);
        CHECK(in(d, "subtract2")->isChecked());
        CHECK_FALSE(in(d, "subtract")->isChecked());
        p = previews(d);
        CHECK(p.count == 1);
        CHECK(p.box.left() == doctest::Approx(40).epsilon(1e-4));
        QTest::mouseClick(in(d, "subtract"), Qt::LeftButton);
        // The canvas keys do nothing, the selection included.
        for (int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter})
            d.key(key);
        CHECK(d.doc()->selectionCount() == 2);
        CHECK(d.current() != nullptr);
        clickOk(d);
    });
    CHECK(r.status == CommandResult::Ok);
    CHECK(previews(d).count == 0);
    const ElementList after = d.doc()->elements();
    REQUIRE(after.size() == 1);
    CHECK_FALSE(after.contains(s.rect));
    CHECK_FALSE(after.contains(s.disc));
    CHECK(after[0]->geometry()->boundingRect().width() == doctest::Approx(40).epsilon(1e-4));
    CHECK(d.doc()->selectedElements() == after);
    CHECK(d.undoNames().size() == undoBefore + 1);
    CHECK(d.undoNames().last() == "Boolean");

    d.doc()->undo();
    const ElementList restored = d.doc()->elements();
    CHECK(restored.size() == 2);
    CHECK(restored.contains(s.rect));
    CHECK(restored.contains(s.disc));
    CHECK(d.doc()->selectedElements() == ElementList{s.rect, s.disc});
    d.doc()->redo();
    CHECK(d.doc()->elements() == after);
}

TEST_CASE("boolean: keep the originals; the result goes on the active layer and undo takes only it")
{
    CommandDriver d;
    Scene s;
    const Layer first = doctests::layerNamed("first"), second = doctests::layerNamed("second");
    d.doc()->setLayers({first, second});
    s.rect->setLayer(first);
    s.disc->setLayer(first);
    s.place(d, {s.rect, s.disc});
    d.doc()->setActiveLayer(second.uuid);

    d.run("BooleanUnion", [&] {
        CHECK(in(d, "union_2")->isChecked());
        in<QCheckBox>(d, "keepOriginal")->setChecked(true);
        clickOk(d);
    });
    const ElementList after = d.doc()->elements();
    REQUIRE(after.size() == 3);
    const auto result = after.last();
    CHECK(result->layerRecord().uuid == second.uuid);
    CHECK(d.doc()->selectedElements() == ElementList{result});
    CHECK(d.undoNames().last() == "Boolean");
    d.doc()->undo();
    CHECK(d.doc()->elements() == ElementList{s.rect, s.disc});
    CHECK(d.doc()->selectedElements() == ElementList{s.rect, s.disc});
}

TEST_CASE("boolean: grouped output of a shape with a hole shares one new group")
{
    CommandDriver d;
    const auto outer = rectangle(0, 0, 50, 40);
    const auto inner = circle(25, 20, 10);
    Scene s;
    s.place(d, {outer, inner});
    d.run("BooleanSubtraction", [&] {
        in<QCheckBox>(d, "groupOutput")->setChecked(true);
        clickOk(d);
    });
    const ElementList after = d.doc()->elements();
    REQUIRE(after.size() == 2);
    CHECK(after[0]->groups().size() == 1);
    CHECK_FALSE(after[0]->outerGroupId().isEmpty());
    CHECK(after[0]->outerGroupId() == after[1]->outerGroupId());
}

TEST_CASE("boolean: three shapes offer subtraction and weld only, in the Design tab and in the form")
{
    CommandDriver d;
    const auto a = rectangle(0, 0, 20, 20), b = rectangle(10, 10, 30, 30), c = rectangle(15, -5, 25, 40);
    Scene s;
    s.place(d, {a, b, c});
    QuarvelWindow& w = d.window();
    const auto shown = [&](const char* button) {
        auto* b = w.findChild<QPushButton*>(QString::fromLatin1(button));
        REQUIRE(b);
        return b->isVisibleTo(w.leftPane());
    };
    CHECK_FALSE(shown("booleanUnion"));
    CHECK_FALSE(shown("booleanIntersection"));
    CHECK(shown("booleanSubtraction"));
    CHECK(shown("booleanWeld"));
    d.doc()->setSelectedElements({a, b});
    CHECK(shown("booleanUnion"));
    CHECK(shown("booleanIntersection"));
    d.doc()->setSelectedElements({a, b, c});

    d.run("BooleanWeld", [&] {
        CHECK(in(d, "weld")->isChecked());
        CHECK(in(d, "union_2")->isHidden());
        CHECK(in(d, "intersect")->isHidden());
        CHECK_FALSE(in(d, "subtract")->isHidden());
        // Weld gives one outline around all three.
        CHECK(previews(d).count == 1);
        clickCancel(d);
    });
    // Cancel leaves everything as it was.
    CHECK(d.doc()->elements() == ElementList{a, b, c});
    CHECK(d.undoNames().isEmpty());
}

TEST_CASE("boolean: confirming an empty result, or a selection without two closed groups, changes nothing")
{
    CommandDriver d;
    const auto a = rectangle(0, 0, 10, 10), far = circle(50, 50, 5);
    Scene s;
    s.place(d, {a, far});
    const QStringList undoBefore = d.undoNames();
    d.run("BooleanIntersection", [&] {
        CHECK(previews(d).count == 0);
        clickOk(d);
    });
    CHECK(d.doc()->elements() == ElementList{a, far});
    CHECK(d.doc()->selectedElements() == ElementList{a, far});
    CHECK(d.undoNames() == undoBefore);

    // One closed shape and one open polyline: no buttons, and by name nothing happens.
    const auto open = pathElement({{0, 20}, {10, 30}, {20, 20}});
    s.place(d, {a, open});
    CHECK_FALSE(d.window().commandAvailable("BooleanWeld", {}));
    CHECK_FALSE(d.window().commandAvailable("BooleanSubtraction", {}));
    bool formShown = true;
    d.run("BooleanWeld", [&] { formShown = d.dockedForm() != nullptr; });
    CHECK_FALSE(formShown);
    CHECK(d.undoNames() == undoBefore);
}

TEST_CASE("boolean: open vectors outside the groups that took part stay; tabs reach every result")
{
    CommandDriver d;
    Tab tab;
    tab.pos = Point2d(0, 10); // on the rectangle's left side, which the union keeps
    const auto rect = rectangle(0, 0, 40, 20, {tab});
    const auto disc = circle(40, 10, 5);
    const auto open = pathElement({{0, 40}, {10, 50}});
    const auto island = circle(20, 10, 3);
    island->setGroups({"g"});
    rect->setGroups({"g"});
    Scene s;
    // The open line comes first and is left alone; the rectangle's group has an island in it, so
    // the union has two contours, and both carry the tab list.
    s.place(d, {open, island, rect, disc});
    CHECK(d.window().commandAvailable("BooleanWeld", {}));
    CHECK_FALSE(d.window().commandAvailable("BooleanUnion", {}));
    d.run("BooleanWeld", [&] {
        // Weld fills the island: one outline.
        CHECK(previews(d).count == 1);
        QTest::mouseClick(in(d, "union_2"), Qt::LeftButton);
        CHECK(previews(d).count == 2);
        clickOk(d);
    });
    const ElementList after = d.doc()->elements();
    REQUIRE(after.size() == 3);
    CHECK(after[0] == open);
    for (int k = 1; k < 3; ++k) {
        CAPTURE(k);
        const std::vector<Tab>& tabs = after[k]->geometry()->tabs();
        // Seated on the outline when it runs there, dropped where it does not.
        const bool onOutline = after[k]->geometry()->boundingRect().left() == 0;
        REQUIRE(tabs.size() == (onOutline ? 1u : 0u));
        if (onOutline)
            CHECK(tabs[0].pos == Point2d(0, 10));
    }
    d.doc()->undo();
    CHECK(d.doc()->elements().size() == 4);
    CHECK(d.doc()->selectedElements().size() == 4);
}

TEST_CASE("main window: two shapes, the Design tab's subtraction button, OK on the docked form")
{
    CommandDriver d;
    Scene s;
    s.place(d, {s.rect, s.disc});
    QuarvelWindow& w = d.window();
    auto* button = w.findChild<QPushButton*>(QStringLiteral("booleanSubtraction"));
    REQUIRE(button);
    REQUIRE(button->isVisibleTo(w.leftPane()));
    bool docked = false;
    // The button runs the command at once and waits inside the click; the user acts meanwhile.
    QTimer::singleShot(0, &w, [&] {
        docked = qobject_cast<BooleanForm*>(d.dockedForm()) != nullptr;
        if (docked)
            clickOk(d);
    });
    QTest::mouseClick(button, Qt::LeftButton);
    CHECK(docked);
    CHECK(d.current() == nullptr);
    REQUIRE_FALSE(d.undoNames().isEmpty());
    CHECK(d.undoNames().last() == "Boolean");
    CHECK(d.doc()->elements().size() == 1);
}
