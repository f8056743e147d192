/*
 * Exercises advanced V-carve toolpaths from naming, JSON and the linking of a V-bit member with
 * its pocket member through to calculated geometry and written moves. Most calculation cases build
 * a Carve, which owns the document, the outlines and the tools; pocketMember() links a partner,
 * run() calculates a member, and results() or output() is then inspected. Settings changed on one
 * member after linking reach the other through copyLinkSettings(). The slow cases hand paths to a
 * shapely script, to a G-code interpreter or to vcarve_check, so that depths are judged
 * independently of the calculation.
 */
#include "gcode_text.h"
#include "toolpath_fixture.h"
#include "vcarve_depth_check.h"

#include "cad2d/text/TextGeometry.h"

#include "machining/Tool.h"
#include "testsupport.h"
#include "toolpaths/kinds/AdvancedVCarveToolpath.h"

#include <doctest/doctest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QJsonArray>
#include <QTransform>

#include <cmath>
#include <random>
#include <sstream>

using namespace fixture;

namespace {

using VCarvePtr = std::shared_ptr<AdvancedVCarveToolpath>;

// A fresh uuid per call keeps toolpaths in one document apart. The cast yields null if create()
// returns another kind of toolpath.
VCarvePtr make(ToolpathDocument* doc)
{
    return std::dynamic_pointer_cast<AdvancedVCarveToolpath>(
        AdvancedVCarveToolpath::create(doc, LoopToolpath::newUuid()));
}

VCarvePtr as(const std::shared_ptr<IToolpath>& p)
{
    return std::dynamic_pointer_cast<AdvancedVCarveToolpath>(p);
}

// Objects released through deleteLater() live on until their DeferredDelete event is delivered,
// and no event loop runs between the steps of a test. Without this call a dropped toolpath could
// still be found when getLinked() looks for partners.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The angle is measured from the tool axis to the flank, so a cut of depth D reaches D *
// tan(halfAngle) to either side: 3 at 45 degrees and about 1.73 at 30 degrees for a depth of 3.
qvTool vbit(double halfAngle)
{
    qvTool t;
    t.setDiameter(12.0);
    t.setAngle(halfAngle);
    t.setNumber(3);
    return t;
}

qvTool flat(double diameter)
{
    qvTool t;
    t.setDiameter(diameter);
    t.setNumber(7);
    return t;
}

// A V-bit toolpath on the given outlines, depths as typed, pocket tool of the given diameter.
struct Carve
{
    // Depths are passed as text because Parameter takes expressions, which lets the failure cases
    // supply malformed ones.
    Carve(const std::vector<CPolyline2d>& outlines, double halfAngle, const char* start, const char* end,
          double pocketDiameter = 6.35)
    {
        t = make(&doc);
        QStringList ids;
        for (std::size_t i = 0; i < outlines.size(); ++i) {
            const QString id = QString("e%1").arg(i);
            // The toolpath is given ids alone; the geometry behind them sits in the document under
            // the same ids.
            doc.elements.insert(id, PathGeometry::fromPolyline(outlines[i]));
            ids.append(id);
        }
        t->setElementIds(ids);
        t->setTool(vbit(halfAngle));
        t->setStartDepth(Parameter(std::string(start)));
        t->setEndDepth(Parameter(std::string(end)));
        t->setStepdown(1.0);
        t->setStepover(0.5);
        // This is a copy, so the edits below take effect when it is set back.
        ToolSettings pocket = t->pocketToolSettings();
        pocket.tool = flat(pocketDiameter);
        pocket.stepover = 2.0;
        pocket.stepdown = 1.0;
        t->setPocketToolSettings(pocket);
    }
    // Creates the pocket partner on the first call and returns the same one afterwards. Later
    // changes to t have to be copied over, as the failure test does with copyLinkSettings().
    VCarvePtr pocketMember()
    {
        auto p = as(t->ensureLinked());
        return p;
    }
    // The result is returned rather than checked here, because the failure cases expect errors and
    // read errorMessage() instead.
    bool run(const VCarvePtr& which) { return which->calculate(ToolpathTile(), metricContext(), true); }

    // Declared before t so that it is destroyed after it: the toolpath was made with a pointer to
    // this document.
    TestDocument doc;
    VCarvePtr t;
};

// The first point is repeated at the end, which is what makes the outline closed; the points run
// counterclockwise.
CPolyline2d square(double x, double y, double size)
{
    CPolyline2d p;
    p.Add(x, y).Add(x + size, y).Add(x + size, y + size).Add(x, y + size).Add(x, y);
    return p;
}

CPolyline2d circle(double cx, double cy, double r, bool clockwise = false)
{
    CPolyline2d p;
    const int n = 256;
    for (int i = 0; i <= n; ++i) {
        // The modulo makes the last point use the angle 0 again, so it equals the first exactly.
        // With i itself, the sine of 2 pi would miss zero by a rounding error.
        const double a = (clockwise ? -1 : 1) * 2.0 * M_PI * (i % n) / n;
        p.Add(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    return p;
}

} // namespace

TEST_CASE("advanced v-carve: new toolpaths, names, display names and tools")
{
    TestDocument doc;
    auto a = make(&doc);
    auto b = make(&doc);
    // "VCarve " is seven characters long, so the rest is the number. It is read instead of assumed
    // to be 1, because toolpaths made by earlier tests may have moved the counter on.
    const int first = a->name().mid(7).toInt();
    CHECK(a->name().startsWith("VCarve "));
    CHECK(b->name() == QString("VCarve %1").arg(first + 1));
    CHECK(a->pocketEnabled());
    CHECK_FALSE(a->inlayEnabled());
    CHECK(a->pocketFirst());
    CHECK(a->linkType() == 0);
    CHECK(a->isEnabled());
    CHECK(a->displayName() == a->name());
    CHECK(a->typeKey() == "advanced_vcarve_toolpath");
    CHECK_FALSE(a->dependsOnRelief());

    // Copies keep the name and do not count.
    auto copy = as(a->clone(LoopToolpath::newUuid()).front());
    CHECK(copy->name() == a->name());
    // The numbers first and first + 1 went to a and b; had the clone taken one, this would be
    // first + 3.
    CHECK(make(&doc)->name() == QString("VCarve %1").arg(first + 2));

    a->setTool(vbit(45));
    ToolSettings pocket = a->pocketToolSettings();
    pocket.tool = flat(6.35);
    a->setPocketToolSettings(pocket);
    auto p = as(a->ensureLinked());
    // The prefix appears once the toolpath is linked; before that the display name was the plain
    // name.
    CHECK(a->displayName() == "[VEE] " + a->name());
    CHECK(p->displayName() == "[POCKET] " + p->name());
    CHECK(p->name() == a->name());

    std::vector<qvTool> tools = a->tools();
    REQUIRE(tools.size() == 2);
    CHECK(tools[0].angle() == 45);
    CHECK(tools[1].diameter() == doctest::Approx(6.35));
    // The pocket member lists the pocket tool in both places, whereas the V-bit member lists its
    // V-bit and then the pocket tool.
    tools = p->tools();
    REQUIRE(tools.size() == 2);
    CHECK(tools[0].diameter() == doctest::Approx(6.35));
    CHECK(tools[1].diameter() == doctest::Approx(6.35));
    a->setPocketEnabled(false);
    CHECK(a->tools().size() == 1);
}

TEST_CASE("advanced v-carve: parameter JSON, legacy files and inlay gap")
{
    TestDocument doc;
    auto t = make(&doc);
    ToolSettings pocket = t->pocketToolSettings();
    pocket.tool = flat(4.0);
    // The stepover, stepdown and stock values differ from the defaults of 1.0, so a key lost on
    // the way through JSON would show up as a 1.0.
    pocket.stepover = 1.5;
    pocket.stepdown = 2.5;
    pocket.stock_to_leave = 0.25;
    pocket.speeds.feedrate = 900;
    t->setPocketToolSettings(pocket);
    t->setInlayEnabled(true);
    t->setPocketFirst(false);
    // Linking comes before writing so that the JSON carries a link uuid and a link type, which the
    // legacy cases below then remove.
    t->ensureLinked();
    QJsonObject json;
    t->writeParameters(json);

    auto back = make(&doc);
    REQUIRE(back->readParameters(json, 1));
    ToolSettings read = back->pocketToolSettings();
    CHECK(read.tool.diameter() == doctest::Approx(4.0));
    CHECK(read.stepover == 1.5);
    CHECK(read.stepdown == 2.5);
    CHECK(read.stock_to_leave == 0.25);
    CHECK(read.speeds.feedrate == 900);
    CHECK(back->inlayEnabled());
    CHECK_FALSE(back->pocketFirst());
    CHECK(back->linkUuid() == t->linkUuid());
    CHECK(back->linkType() == 1);
    CHECK_FALSE(back->legacyLink());

    struct Case
    {
        const char* what;
        bool withLink;
        bool pocket;
        bool inlayGap;
        int linkType;
        bool legacy;
        bool inlay;
    };
    const Case cases[] = {
        {"legacy with pocket", false, true, false, 1, true, true},
        {"legacy without pocket", false, false, false, 0, true, true},
        {"inlay gap forces inlay off", true, true, true, 1, false, false},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.what));
        QJsonObject o = json;
        // Dropped in all cases, so the stepover must fall back to 1.0 instead of the 1.5 written
        // above.
        o.remove("stepover_pocket");
        o.insert("pocket_enabled", c.pocket);
        if (!c.withLink) {
            // Missing link keys mark a legacy file. The link type is then derived from the pocket
            // flag, 1 with a pocket and 0 without, and the uuid stays empty until a link is made.
            o.remove("link_uuid");
            o.remove("link_type");
        }
        if (c.inlayGap)
            o.insert("inlay_gap", 0.5);
        auto r = make(&doc);
        REQUIRE(r->readParameters(o, 1));
        CHECK(r->linkType() == c.linkType);
        CHECK(r->legacyLink() == c.legacy);
        CHECK(r->inlayEnabled() == c.inlay);
        CHECK(r->pocketToolSettings().stepover == 1.0);
        if (!c.withLink)
            CHECK(r->linkUuid().empty());
        CHECK(r->getLinked() == nullptr);
    }

    // Absent keys read as the documented defaults.
    auto bare = make(&doc);
    bare->readParameters(QJsonObject(), 1);
    // An absent key reads as off, although a newly created toolpath starts with its pocket on.
    CHECK_FALSE(bare->pocketEnabled());
    CHECK(bare->pocketFirst());
    CHECK(bare->pocketToolSettings().stepdown == 1.0);
    CHECK(bare->pocketToolSettings().stock_to_leave == 1.0);
}

TEST_CASE("advanced v-carve: pairs are cloned, pasted and found together")
{
    TestDocument doc;
    auto solo = make(&doc);
    QVector<IToolpath::Ptr> copies = solo->clone("fixed-uuid");
    REQUIRE(copies.size() == 1);
    // An unlinked toolpath has a single copy, which takes the uuid passed in. A pair cannot share
    // one uuid, so there the argument is not used.
    CHECK(copies[0]->uuid() == "fixed-uuid");
    CHECK(as(copies[0])->linkUuid().empty());

    auto vee = make(&doc);
    auto pocket = as(vee->ensureLinked());
    REQUIRE(pocket);
    CHECK(vee->linkType() == 1);
    CHECK(pocket->linkType() == 2);
    CHECK(vee->getLinked() == pocket.get());
    CHECK(pocket->getLinked() == vee.get());
    // A second call finds the partner and changes nothing.
    const std::string link = vee->linkUuid();
    CHECK(vee->ensureLinked() == pocket);
    CHECK(vee->linkUuid() == link);

    for (bool pocketFirst : {true, false}) {
        CAPTURE(pocketFirst);
        vee->setPocketFirst(pocketFirst);
        // The order flag is held by both members. It is copied across so that cloning from either
        // one returns the pair in the same order.
        pocket->copyLinkSettings(*vee);
        for (const VCarvePtr& from : {vee, pocket}) {
            QVector<IToolpath::Ptr> pair = from->clone("ignored");
            REQUIRE(pair.size() == 2);
            auto first = as(pair[0]), second = as(pair[1]);
            CHECK(first->linkUuid() == second->linkUuid());
            CHECK(first->linkUuid() != link);
            CHECK(first->uuid() != "ignored");
            CHECK(second->uuid() != "ignored");
            // Link type 2 is the pocket member and 1 the V-bit member, so the type at the front
            // shows which section comes first.
            CHECK(first->linkType() == (pocketFirst ? 2 : 1));
            CHECK(second->linkType() == (pocketFirst ? 1 : 2));
        }
        // Clears away the copies of this round before the links are examined again.
        flushDeletes();
    }

    // A third toolpath with the same link uuid makes the partner ambiguous.
    {
        IdMap same;
        same.insert(QString::fromStdString(link), QString::fromStdString(link));
        auto third = make(&doc);
        QJsonObject o;
        third->writeParameters(o);
        o.insert("link_uuid", QString::fromStdString(link));
        // Two members of type 2 now carry this link, so the V-bit member has no unique partner;
        // getLinked() gives null and clone() returns an empty list instead of half a pair.
        o.insert("link_type", 2);
        third->readParameters(o, 1);
        CHECK(vee->getLinked() == nullptr);
        CHECK(vee->clone("x").isEmpty());
    }
    flushDeletes();
    CHECK(vee->getLinked() == pocket.get());

    // Pasting: one map for both members keeps them together; one member alone gets a link nobody has.
    {
        IdMap map;
        auto a = as(vee->clone("a").front()), b = as(vee->clone("b").front());
        (void)a;
        (void)b;
        flushDeletes();
        auto pasteVee = as(AdvancedVCarveToolpath::create(&doc, "v2"));
        auto pastePocket = as(AdvancedVCarveToolpath::create(&doc, "p2"));
        QJsonObject o;
        vee->writeParameters(o);
        pasteVee->readParameters(o, 1);
        pocket->writeParameters(o);
        pastePocket->readParameters(o, 1);
        // The first remap records the new link for the old one in the map, and the second finds it
        // there. This is why both pasted members must go through the same map.
        pasteVee->remapLinkedIds(map);
        pastePocket->remapLinkedIds(map);
        CHECK(pasteVee->linkUuid() == pastePocket->linkUuid());
        CHECK(pasteVee->linkUuid() != link);
        CHECK(pasteVee->getLinked() == pastePocket.get());

        IdMap alone;
        auto lone = as(AdvancedVCarveToolpath::create(&doc, "l2"));
        // The JSON still holds the pocket member's parameters. With a map of its own, the same old
        // link becomes a different new one, and no partner exists for it.
        lone->readParameters(o, 1);
        lone->remapLinkedIds(alone);
        CHECK(lone->linkUuid() != link);
        CHECK(lone->linkUuid() != pasteVee->linkUuid());
        CHECK(lone->getLinked() == nullptr);
        CHECK(lone->clone("z").isEmpty());
    }

    // A member whose partner is gone keeps its link but has nobody to copy with.
    const std::string pocketLink = pocket->linkUuid();
    pocket.reset();
    // Letting go of the pointer is not enough; the partner disappears once its deferred delete has
    // been delivered.
    flushDeletes();
    CHECK(vee->linkUuid() == pocketLink);
    CHECK(vee->getLinked() == nullptr);
    CHECK(vee->clone("q").isEmpty());

    // An unlinked toolpath with its pocket off gets a disabled pocket member.
    auto off = make(&doc);
    off->setPocketEnabled(false);
    // Linking still yields a member when the pocket is off. Disabling it keeps the pair complete
    // without letting it write moves.
    auto member = as(off->ensureLinked());
    CHECK_FALSE(member->isEnabled());
    CHECK(member->linkType() == 2);
}

TEST_CASE("advanced v-carve: pocket order does not invalidate; undo snapshot")
{
    Carve c({square(0, 0, 20)}, 45, "0", "3");
    REQUIRE(c.run(c.t));
    REQUIRE(c.t->isValid());
    int changed = 0;
    // Serves as the context of the connection. It is destroyed before the toolpath and takes the
    // connection with it, so the lambda cannot run once the counter is gone.
    QObject scope;
    QObject::connect(c.t.get(), &IToolpath::toolpathChanged, &scope, [&] { ++changed; });
    c.t->setPocketFirst(false);
    CHECK(changed == 1);
    // The order matters when moves are written, not for the calculated geometry, so the results
    // stay valid. The inlay flag below changes the depths and has to discard them.
    CHECK(c.t->isValid());
    c.t->setInlayEnabled(true);
    CHECK(changed == 2);
    CHECK_FALSE(c.t->isValid());

    // Taken after inlay was switched on, so restoring must bring inlay back as on, together with
    // the old name, the enabled pocket and the stepdown of 1.0 set by Carve.
    auto undo = c.t->restoreStateAction();
    const QString oldName = c.t->name();
    c.t->setName("renamed");
    c.t->setPocketEnabled(false);
    c.t->setStepdown(2.0);
    REQUIRE(undo(nullptr));
    CHECK(c.t->name() == oldName);
    CHECK(c.t->pocketEnabled());
    CHECK(c.t->inlayEnabled());
    CHECK(c.t->stepdown() == 1.0);

    auto gone = make(&c.doc);
    auto stale = gone->restoreStateAction();
    gone.reset();
    flushDeletes();
    // The action may outlive its toolpath, for example in an undo stack, and must then report
    // failure.
    CHECK_FALSE(stale(nullptr));
}

TEST_CASE("advanced v-carve: calculation failures")
{
    // The last point does not return to the first, so this outline encloses no area.
    CPolyline2d open;
    open.Add(0, 0).Add(10, 0).Add(10, 10);
    struct Case
    {
        const char* what;
        std::vector<CPolyline2d> outlines;
        double angle;
        const char* start;
        const char* end;
        bool inlay;
        const char* message; // empty: no error
    };
    // In inlay mode the depth cut is the sum of start and end. Start 5 with end 3 therefore gives
    // 8, and start 1 with end 0 gives 1, both valid, while the same kind of input without inlay
    // leaves nothing to cut and is an error.
    const Case cases[] = {
        {"start below end", {square(0, 0, 20)}, 45, "5", "3", false, "Invalid Max Depth"},
        {"start below end, inlay", {square(0, 0, 20)}, 45, "5", "3", true, ""},
        {"end depth 0", {square(0, 0, 20)}, 45, "0", "0", false, "Invalid Max Depth"},
        {"end depth 0, inlay with a gap", {square(0, 0, 20)}, 45, "1", "0", true, ""},
        {"open vectors only", {open}, 45, "0", "3", false, "No closed vectors selected"},
        {"flat V-bit", {square(0, 0, 20)}, 0, "0", "3", false, "Invalid V-bit angle"},
        {"end depth expression", {square(0, 0, 20)}, 45, "0", "3 +* z", false, "Error parsing Max Depth"},
        {"start depth expression", {square(0, 0, 20)}, 45, "((", "3", false, "Error parsing Start Depth"},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.what));
        Carve carve(c.outlines, c.angle, c.start, c.end);
        carve.t->setInlayEnabled(c.inlay);
        carve.run(carve.t);
        CHECK(carve.t->errorMessage() == c.message);
        // A message goes with code 2 and null results; success goes with an empty message, code 0
        // and results.
        CHECK(carve.t->errorCode() == (*c.message ? 2 : 0));
        if (*c.message)
            CHECK(carve.t->results() == nullptr);
        else
            CHECK(carve.t->results() != nullptr);
    }

    // The pocket member with its pocket off returns at once.
    Carve off({square(0, 0, 20)}, 45, "0", "3");
    auto pocket = off.pocketMember();
    off.t->setPocketEnabled(false);
    // The partner was linked while the pocket was still on, so the new flag has to be copied to
    // it.
    pocket->copyLinkSettings(*off.t);
    CHECK(off.run(pocket));
    CHECK(pocket->errorCode() == 0);
    CHECK(pocket->results() == nullptr);
    // Having nothing to do counts as success. Progress must still reach 1, or a job waiting on
    // this member would look unfinished.
    CHECK(pocket->progress() == doctest::Approx(1.0));

    // A disabled toolpath writes nothing but shows its output done, and keeps a pending cancel.
    pocket->setEnabled(false);
    for (const bool cancelled : {false, true}) {
        CAPTURE(cancelled);
        auto node = std::make_shared<vx::progress>();
        if (cancelled)
            node->Kill();
        // The cancel was set on the node before output() ran. Marking the node complete must not
        // clear it, since the same cancel may be meant for the toolpaths that follow.
        RecordingOutput out;
        CHECK(pocket->output(Point(0, 0, 0), &out, node, false, 5.0));
        CHECK(out.text.empty());
        CHECK(node->GetPercentComplete() == doctest::Approx(1.0));
        CHECK(node->IsKilled() == cancelled);
    }
}

TEST_CASE("advanced v-carve: floors sorted by width on both sides of each threshold")
{
    // 45 degree bit to depth 3: W = 3, pocket tool radius 3.175. A floor needs a square wider than
    // 6.01, a wide floor one wider than 12.36.
    struct Case
    {
        double size;
        bool floor;
        bool wide;
    };
    // The bit takes 3 mm off either side. A 12.3 square keeps a floor of 6.3, just under the
    // tool's 6.35, and a 12.5 square keeps 6.5, just over it; 6.0 keeps nothing and 6.1 a sliver
    // of 0.1.
    const Case cases[] = {
        {6.0, false, false}, {6.1, true, false}, {12.3, true, false}, {12.5, true, true}, {20.0, true, true}};
    for (const Case& c : cases) {
        CAPTURE(c.size);
        Carve carve({square(0, 0, c.size)}, 45, "0", "3");
        auto pocket = carve.pocketMember();
        REQUIRE(carve.run(carve.t));
        REQUIRE(carve.run(pocket));
        auto vee = carve.t->results();
        auto pock = pocket->results();
        REQUIRE(vee);
        REQUIRE(pock);
        CHECK_FALSE(vee->carvePaths.empty());
        CHECK(pock->carvePaths.empty());
        CHECK(pock->floorOutlines.empty());
        // A floor is handled in one of two ways: the pocket tool clears it if it fits, otherwise
        // the V-bit does so through narrowFloorCuts. These checks hold the two apart.
        CHECK(pock->pocketCuts.empty() == !c.wide);
        CHECK(vee->narrowFloorCuts.empty() == !(c.floor && !c.wide));
        CHECK(vee->floorOutlines.empty() == !c.wide);
        CHECK(vee->pocketCuts.empty());
        // Of the sizes above just the 20 mm square qualifies, with a floor of 20 - 2 * 3 = 14.
        if (c.wide && c.size > 15) {
            // The outline of the floor is the 14 mm square; its corners are left to the V-bit.
            REQUIRE(vee->floorOutlines.size() == 1);
            double lo = 1e9, hi = -1e9;
            for (const Point2d& p : vee->floorOutlines[0].GetPoints()) {
                lo = std::min(lo, p.x);
                hi = std::max(hi, p.x);
            }
            CHECK(hi - lo == doctest::Approx(14.0).epsilon(0.002));
            // A round pocket tool cannot reach into the square corners of the floor, so some area
            // must remain for the V-bit.
            CHECK_FALSE(vee->floorRestCuts.empty());
        }
        // With the pocket off every floor is outlined and nothing is cleared.
        carve.t->setPocketEnabled(false);
        REQUIRE(carve.run(carve.t));
        auto bare = carve.t->results();
        CHECK(bare->floorOutlines.empty() == !c.floor);
        CHECK(bare->narrowFloorCuts.empty());
        CHECK(bare->floorRestCuts.empty());
    }

    // A pocket tool too wide for the floor: the V-bit clears it all, the pocket member has nothing.
    Carve narrow({square(0, 0, 20)}, 45, "0", "3", 16.0);
    auto pocket = narrow.pocketMember();
    REQUIRE(narrow.run(narrow.t));
    REQUIRE(narrow.run(pocket));
    CHECK_FALSE(narrow.t->results()->narrowFloorCuts.empty());
    CHECK(narrow.t->results()->floorOutlines.empty());
    CHECK(pocket->results()->pocketCuts.empty());

    // In inlay plug mode the narrow square counts as a floor region and is trimmed.
    Carve inlay({square(0, 0, 6.0)}, 45, "1", "3");
    inlay.t->setInlayEnabled(true);
    REQUIRE(inlay.run(inlay.t));
    CHECK(inlay.t->results()->startDepth == 1.0);
    for (const CPolyline& path : inlay.t->results()->carvePaths)
        for (const Point& p : path.GetPoints())
            CHECK(p.z <= 3.0 + 1e-6);

    // A stepover of 0 still clears, with the smallest spacing (0.01 against 0.5: about 50 times the path).
    auto clearedLength = [](double stepover) {
        Carve fine({square(0, 0, 8)}, 45, "0", "3", 16.0);
        fine.t->setStepover(stepover);
        REQUIRE(fine.run(fine.t));
        double length = 0;
        for (const auto& group : fine.t->results()->narrowFloorCuts)
            for (const CPolyline2d& c : group)
                for (std::size_t i = 1; i < c.Size(); ++i)
                    length += c[i].Distance(c[i - 1]);
        return length;
    };
    // Asking for a factor of 20 where about 50 is expected leaves room for the parts of the path
    // that do not grow with the spacing.
    CHECK(clearedLength(0.0) > 20 * clearedLength(0.5));
}

TEST_CASE("advanced v-carve: carving depth follows the distance to the outline" * doctest::test_suite("slow"))
{
    CPolyline2d letterOuter;
    letterOuter.Add(0, 0).Add(14, 0).Add(14, 22).Add(0, 22).Add(0, 0);
    CPolyline2d counter;
    counter.Add(4, 10).Add(10, 10).Add(10, 18).Add(4, 18).Add(4, 10);
    struct Case
    {
        const char* what;
        std::vector<CPolyline2d> outlines;
        double halfAngle;
        bool carves; // a disc with a floor is cut by its floor outline alone
    };
    // The ring's inner circle runs against the outer one, while the letter's counter runs the same
    // way as its outline. Holes must come out right in both cases.
    const Case cases[] = {
        {"square", {square(0, 0, 20)}, 45, true},
        {"disc", {circle(0, 0, 8)}, 30, false},
        {"ring", {circle(0, 0, 10), circle(0, 0, 6, true)}, 45, true},
        {"letter with a counter", {letterOuter, counter}, 45, true},
        {"narrow bar, no floor", {square(0, 0, 4)}, 45, true},
    };
    // Reads the half angle and depth from the first line, then one record per line: R for an
    // outline, F for a floor outline, P for a carve path as x y z triples. Outlines are combined
    // by symmetric difference, so nested ones become holes whatever their direction. At distance d
    // from the outline the depth should be min(d / tan, D), within 0.06; the floor should be the
    // region shrunk by D * tan. It prints the sample count, the bad samples, the floor mismatch
    // and the floor area.
    const char* script = R"(
import sys, math
from shapely.geometry import Polygon, Point, LineString
from shapely.ops import unary_union
lines = sys.stdin.read().split('\n')
tan = math.tan(math.radians(float(lines[0].split()[0]))); D = float(lines[0].split()[1])
rings = []; pts = []; floors = []
for l in lines[1:]:
    if not l: continue
    k, rest = l[0], [float(v) for v in l[2:].split()]
    xy = list(zip(rest[0::2], rest[1::2]))
    if k == 'R': rings.append(xy)
    elif k == 'F': floors.append(Polygon(xy))
    else:
        # Linear moves: the depth must hold between the vertices too.
        v = list(zip(rest[0::3], rest[1::3], rest[2::3]))
        for a, b in zip(v, v[1:]):
            for i in range(10):
                f = i / 10.0
                pts.append([a[j] + f * (b[j] - a[j]) for j in range(3)])
        pts.append(list(v[-1]))
region = Polygon(rings[0]).buffer(0)
for r in rings[1:]: region = region.symmetric_difference(Polygon(r).buffer(0))
bad = 0
for x, y, z in pts:
    d = region.exterior.distance(Point(x, y))
    for i in region.interiors: d = min(d, i.distance(Point(x, y)))
    want = min(d / tan, D)
    if abs(z - want) > 0.06: bad += 1
floor = region.buffer(-D * tan)
got = unary_union([f.buffer(0) for f in floors]) if floors else Polygon()
diff = got.symmetric_difference(floor).area
print(len(pts), bad, round(diff, 4), round(floor.area, 4))
)";
    for (const Case& c : cases) {
        CAPTURE(std::string(c.what));
        Carve carve(c.outlines, c.halfAngle, "0", "3");
        // With the pocket off all floors are reported as outlines, which the script needs in order
        // to compare the whole floor area.
        carve.t->setPocketEnabled(false);
        REQUIRE(carve.run(carve.t));
        auto r = carve.t->results();
        REQUIRE(r);
        std::ostringstream in;
        in.precision(10);
        in << c.halfAngle << ' ' << 3.0 << '\n';
        for (const CPolyline2d& o : c.outlines) {
            in << 'R';
            for (const Point2d& p : o.GetPoints())
                in << ' ' << p.x << ' ' << p.y;
            in << '\n';
        }
        for (const CPolyline2d& o : r->floorOutlines) {
            in << 'F';
            for (const Point2d& p : o.GetPoints())
                in << ' ' << p.x << ' ' << p.y;
            in << '\n';
        }
        std::size_t sent = 0;
        for (const CPolyline& path : r->carvePaths) {
            if (path.Size() < 2)
                continue;
            in << 'P';
            for (const Point& p : path.GetPoints())
                in << ' ' << p.x << ' ' << p.y << ' ' << p.z;
            in << '\n';
            // Mirrors the script's sampling: ten points per segment plus the last vertex, so a
            // path of three points counts 21. Comparing the totals later shows that no path was
            // lost on the way.
            sent += 10 * (path.Size() - 1) + 1;
        }
        CAPTURE(r->carvePaths.size());
        REQUIRE((sent > 0) == c.carves);
        tsupport::ProcessResult py = tsupport::RunPython(script, {}, in.str());
        REQUIRE_MESSAGE(py.exitCode == 0, py.err);
        std::istringstream got(py.out);
        std::size_t points = 0, bad = 0;
        double diff = 0, area = 0;
        got >> points >> bad >> diff >> area;
        CAPTURE(py.out);
        CHECK(points == sent);
        CHECK(bad == 0);
        // The disc sends no path points, so its depth check passes trivially. Asking for a real
        // floor keeps the case meaningful: 8 - 3 * tan(30) leaves a radius of about 6.27.
        if (!c.carves)
            CHECK(area > 1.0);
        // The constant part matters for the narrow bar: it has no floor, so the relative part is 0
        // and an unwanted floor outline over 0.05 in area would fail.
        CHECK(diff <= 0.01 * area + 0.05);
    }
}

TEST_CASE("advanced v-carve: moves by levels and passes")
{
    TestDocument doc;
    auto t = make(&doc);
    ToolSettings settings = t->settings();
    settings.tool = vbit(45);
    settings.stepdown = 1.0;
    settings.speeds.feedrate = 600;
    settings.speeds.plungerate = 200;

    // Filled in by hand instead of calculated, so the expected moves can be worked out from these
    // few numbers.
    AdvancedVCarveResult r;
    r.name = "VCarve X";
    r.startDepth = 0;
    r.endDepth = 3;
    r.floorOutlines.push_back(square(0, 0, 10));
    CPolyline path;
    path.Add(Point(0, 0, 0));
    path.Add(Point(5, 0, 2.5));
    path.Add(Point(10, 0, 0.5));
    r.carvePaths.push_back(path);
    // One group holding one small square; it lies on the floor and is to be cut at the end depth.
    r.floorRestCuts.push_back({square(1, 1, 1)});

    struct Sink : RecordingOutput
    {
        // Comments are kept apart from the recorded text, because plunges() expects records of a
        // letter and three numbers.
        bool Comment(const std::string& text) override
        {
            comments.push_back(text);
            return true;
        }
        bool SetTool(std::shared_ptr<const CTool> tool) override
        {
            tools.push_back(tool);
            // Passed on so that the base class still does its own recording.
            return RecordingOutput::SetTool(tool);
        }
        std::vector<std::string> comments;
        std::vector<std::shared_ptr<const CTool>> tools;
    };
    auto plunges = [](const std::string& text) {
        std::vector<double> z;
        std::istringstream in(text);
        std::string op;
        double a, b, c;
        // Reading stops at the first record that lacks three numbers after its letter. For a "P"
        // record the first of them is the depth plunged to.
        while (in >> op >> a >> b >> c)
            if (op == "P")
                z.push_back(a);
        return z;
    };

    Sink out;
    REQUIRE(t->writeMoves(r, settings, Point(0, 0, 0), &out, std::make_shared<vx::progress>(), 5.0));
    REQUIRE(out.comments.size() == 1);
    CHECK(out.comments[0] == "VCarve X - Vee");
    REQUIRE(out.tools.size() == 1);
    // The V-bit is announced as a tool with a tiny tip; its entered diameter of 12 appears as the
    // shaft diameter.
    CHECK(out.tools[0]->GetDiameter() == doctest::Approx(0.025));
    CHECK(out.tools[0]->GetFluteLength() == 10.0);
    CHECK(out.tools[0]->GetShaftDiameter() == doctest::Approx(12.0));
    // Floor outline at -1, -2, -3; the rest cut once at the bottom; the carve path in 3 passes.
    CHECK(plunges(out.text) == std::vector<double>{-1, -2, -3, -3, 0, 0, 0});
    CHECK(out.text.find("G0 0 0 -0.5\n") != std::string::npos);
    // The vertex at depth 2.5 is limited by the pass being cut: 1 in the first, 2 in the second
    // and its full 2.5 in the third. The path starts at depth 0, so its three plunges above are
    // all 0.
    CHECK(out.text.find("G1 5 0 -2.5\n") != std::string::npos);
    CHECK(out.text.find("G1 5 0 -2\n") != std::string::npos);
    CHECK(out.text.find("G1 5 0 -1\n") != std::string::npos);
    // Every contour ends going straight up to the safe height at the feed rate.
    CHECK(out.text.find("G1 0 0 5\n") != std::string::npos);

    // Inlay plug mode: from 0 down to -4, carving lowered by the gap, the origin subtracted.
    r.inlayEnabled = true;
    r.startDepth = 1;
    Sink inlay;
    t->writeMoves(r, settings, Point(0, 0, 0), &inlay, std::make_shared<vx::progress>(), 5.0);
    // The outline goes down in steps of 1 to 1 + 3 = 4 and the rest cut follows at 4. The carve
    // path's start at depth 0 is lowered by 1, which gives -1 in its three passes, and its deepest
    // vertex becomes 2.5 + 1 = 3.5.
    CHECK(plunges(inlay.text) == std::vector<double>{-1, -2, -3, -4, -4, -1, -1, -1});
    CHECK(inlay.text.find("G1 5 0 -3.5\n") != std::string::npos);

    // Pocket section first when asked, with the pocket tool's own rates.
    r.inlayEnabled = false;
    r.startDepth = 0;
    r.pocketCuts.push_back({square(2, 2, 4)});
    r.pocketSettings.tool = flat(6.35);
    r.pocketSettings.stepdown = 1.5;
    for (bool first : {true, false}) {
        t->setPocketFirst(first);
        Sink both;
        t->writeMoves(r, settings, Point(0, 0, 0), &both, std::make_shared<vx::progress>(), 5.0);
        // One comment and one tool change per section, so the same index picks out both for the
        // pocket.
        REQUIRE(both.comments.size() == 2);
        CHECK(both.comments[first ? 0 : 1] == "VCarve X - Pocket");
        CHECK(both.tools[first ? 0 : 1]->GetDiameter() == doctest::Approx(6.35));
    }

    // Nothing to cut: no comment and no tool.
    Sink none;
    t->writeMoves(AdvancedVCarveResult(), settings, Point(0, 0, 0), &none, std::make_shared<vx::progress>(),
                  5.0);
    CHECK(none.comments.empty());
    CHECK(none.text.empty());
}

TEST_CASE("advanced v-carve: a calculated pair writes its own sections")
{
    Carve c({square(0, 0, 20)}, 45, "0", "3");
    auto pocket = c.pocketMember();
    REQUIRE(c.run(c.t));
    REQUIRE(c.run(pocket));
    CHECK(c.t->machiningTime() > 0);
    CHECK(pocket->machiningTime() > 0);
    CHECK_FALSE(c.t->stroke().isEmpty());

    RecordingOutput vee, pock;
    // The progress node may be null here, unlike in the disabled case above, where its state is
    // checked.
    REQUIRE(c.t->output(Point(), &vee, nullptr, false, 5.0));
    REQUIRE(pocket->output(Point(), &pock, nullptr, false, 5.0));
    CHECK_FALSE(vee.text.empty());
    CHECK_FALSE(pock.text.empty());
    CHECK(vee.text != pock.text);

    // Disabled: nothing unless forced.
    c.t->setEnabled(false);
    RecordingOutput off, forced;
    CHECK(c.t->output(Point(), &off, nullptr, false, 5.0));
    CHECK(off.text.empty());
    // The fourth argument forces output of a disabled toolpath. The moves must match the earlier
    // ones exactly, since disabling does not alter the results.
    c.t->output(Point(), &forced, nullptr, true, 5.0);
    CHECK(forced.text == vee.text);
}

namespace {

// Keeps the section comments in the order written and leaves everything else to the null output,
// so a test can compare titles without parsing moves.
class CommentLog : public CNullOutput
{
public:
    bool Comment(const std::string& text) override
    {
        comments.push_back(text);
        return true;
    }
    std::vector<std::string> comments;
};

} // namespace

TEST_CASE("advanced v-carve: section comments keep the names the calculations started with")
{
    Carve c({square(0, 0, 20)}, 45, "0", "3");
    auto pocket = c.pocketMember();
    c.t->setName("Sign");
    pocket->setName("Sign floor");
    REQUIRE(c.run(c.t));
    REQUIRE(c.run(pocket));
    // The results carry the name they were calculated under. Renaming afterwards must not change
    // the comment, or the written section would no longer match the calculation it came from.
    c.t->setName("Renamed");
    pocket->setName("Renamed floor");
    CommentLog vee, floor;
    REQUIRE(c.t->output(Point(), &vee, nullptr, false, 5.0));
    REQUIRE(pocket->output(Point(), &floor, nullptr, false, 5.0));
    CHECK(vee.comments == std::vector<std::string>{"Sign - Vee"});
    CHECK(floor.comments == std::vector<std::string>{"Sign floor - Pocket"});

    // A new calculation picks up the current name.
    c.t->invalidate();
    REQUIRE(c.run(c.t));
    CommentLog again;
    REQUIRE(c.t->output(Point(), &again, nullptr, false, 5.0));
    CHECK(again.comments == std::vector<std::string>{"Renamed - Vee"});
}

TEST_CASE("advanced v-carve: both members' moves run in a G-code interpreter" * doctest::test_suite("slow"))
{
    CPolyline2d letterOuter;
    letterOuter.Add(0, 0).Add(14, 0).Add(14, 22).Add(0, 22).Add(0, 0);
    CPolyline2d counter;
    counter.Add(4, 10).Add(10, 10).Add(10, 18).Add(4, 18).Add(4, 10);
    // The square starts at x = 30, clear of the 14 mm wide letter, so the shapes do not combine
    // into one region.
    Carve c({square(30, 0, 20), letterOuter, counter}, 45, "0", "3");
    auto pocket = c.pocketMember();
    REQUIRE(c.run(c.t));
    REQUIRE(c.run(pocket));
    GcodeText gcode;
    REQUIRE(pocket->output(Point(), &gcode, nullptr, false, 5.0));
    REQUIRE(c.t->output(Point(), &gcode, nullptr, false, 5.0));
    // Both sections form one program, and the end code is added once after them. Finding
    // PROGRAM_END in the output shows that the interpreter got through all of it.
    gcode.text += "M2\n";

    tsupport::TempDir dir;
    const std::string path = dir.file("job.ngc");
    tsupport::WriteBytes(path, gcode.text);
    const auto result = tsupport::RunRs274({"-g", path});
    REQUIRE_MESSAGE(result.exitCode == 0, (result.out + result.err));
    CHECK(result.out.find("PROGRAM_END()") != std::string::npos);
    // Every feed move the interpreter saw stays between the safe height and the end depth.
    double lowest = 1e9, highest = -1e9;
    const std::vector<Point> feedMoves = interpretedFeeds(result.out);
    for (const Point& p : feedMoves) {
        lowest = std::min(lowest, p.z);
        highest = std::max(highest, p.z);
    }
    const int feeds = static_cast<int>(feedMoves.size());
    // Guards against a listing from which no moves were read; the limits would then still hold
    // their starting values.
    CHECK(feeds > 100);
    CHECK(lowest == doctest::Approx(-3.0).epsilon(1e-4));
    // Feed moves reach the safe height of 5 because contours end with a retract at the feed rate.
    CHECK(highest == doctest::Approx(5.0));
}

namespace {

// A bar with a stub on its side, the stub's inside corners facing each other.
CPolyline2d barWithStub(double width, double length, double stubAt, double stubWidth, double stubLength)
{
    // The two inside corners lie at x = width, at stubAt and at stubAt + stubWidth. The caller
    // must keep the stub within the bar's length, or the outline crosses itself.
    CPolyline2d p;
    p.Add(0, 0).Add(width, 0).Add(width, stubAt).Add(width + stubLength, stubAt);
    p.Add(width + stubLength, stubAt + stubWidth).Add(width, stubAt + stubWidth).Add(width, length);
    p.Add(0, length).Add(0, 0);
    return p;
}

// Two rooms joined by a doorway: two pairs of inside corners face each other across it.
CPolyline2d twoRooms(double room, double door, double doorWidth)
{
    // Centres the doorway: a room of 12 with an opening of 4 gives y0 = 4 and y1 = 8. The opening
    // has to be narrower than the room.
    const double y0 = (room - doorWidth) / 2.0, y1 = y0 + doorWidth;
    CPolyline2d p;
    p.Add(0, 0).Add(room, 0).Add(room, y0).Add(room + door, y0).Add(room + door, 0).Add(2 * room + door, 0);
    p.Add(2 * room + door, room).Add(room + door, room).Add(room + door, y1).Add(room, y1).Add(room, room);
    p.Add(0, room).Add(0, 0);
    return p;
}

std::vector<CPolyline2d> letters(const QString& text, double height)
{
    // Static, so the font is registered once per process however often letters are made. Naming
    // the file keeps the shapes independent of the system's default font.
    static const int id =
        QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    TextParams p;
    p.font = QFont(QFontDatabase::applicationFontFamilies(id).value(0));
    p.text = text;
    p.fontHeight = height;
    std::vector<CPolyline2d> outlines;
    TextGeometry::createFull(QTransform(), p, {}, ArcParams())->addToCAMGeometry(outlines);
    return outlines;
}

} // namespace

TEST_CASE("advanced v-carve: no cut goes deeper than the V fits, and the cuts cover the band" *
          doctest::test_suite("slow"))
{
    std::mt19937_64 rng = tsupport::MakeRng();
    std::uniform_real_distribution<double> u(0.0, 1.0);
    struct Shape
    {
        std::string what;
        std::vector<CPolyline2d> outlines;
    };
    std::vector<Shape> shapes;
    // The stub's inside corners are 8.56 apart, so midway between them a 45 degree V fits no
    // deeper than 4.28. That is well short of the maximum of 6, and a cut down to the full depth
    // there would count as bad.
    shapes.push_back({"reproducer", {barWithStub(11.17, 45, 8.34, 8.56, 6.53)}});
    {
        const double width = 5 + 8 * u(rng), length = 20 + 15 * u(rng);
        // stubWidth is drawn first because the range of stubAt depends on it. The stub keeps at
        // least 1 from either end of the bar: with length 20 and stub width 10, stubAt runs from 1
        // to 9 and the stub ends at 19 at the latest.
        const double stubWidth = 2 + 8 * u(rng), stubAt = 1 + (length - stubWidth - 2) * u(rng);
        shapes.push_back({"bar with stub", {barWithStub(width, length, stubAt, stubWidth, 2 + 6 * u(rng))}});
    }
    // Rooms measure 8 to 14 and openings 2 to 6, so the opening is narrower than the room for all
    // draws.
    shapes.push_back({"two rooms", {twoRooms(8 + 6 * u(rng), 1 + 5 * u(rng), 2 + 4 * u(rng))}});
    // Seed 19 of scripts/explore-seeds.sh: the judge counted 2 % of this band as missed.
    shapes.push_back(
        {"two rooms of seed 19", {twoRooms(12.905912006499465, 2.5678943044549465, 4.7220550781235335)}});
    shapes.push_back({"letters", letters(QStringLiteral("Rk&8"), 14.0)});

    for (const Shape& shape : shapes) {
        CAPTURE(shape.what);
        // The four combinations of angle and depth are collected first and judged in one call per
        // shape.
        std::vector<vcarve_check::Combination> combos;
        for (double halfAngle : {30.0, 45.0})
            for (double maxDepth : {6.0, 1.5}) {
                CAPTURE(halfAngle);
                CAPTURE(maxDepth);
                // The temporary text lives until the constructor returns, which is long enough
                // because the constructor copies it into a string.
                Carve carve(shape.outlines, halfAngle, "0", std::to_string(maxDepth).c_str());
                carve.t->setPocketEnabled(false);
                carve.t->setStepdown(10.0); // one pass: every sample is at its final depth
                ToolSettings s = carve.t->settings();
                // The same tolerance is handed to the judge below; the two values have to be
                // changed together.
                s.tolerance = 0.005;
                carve.t->setToolSettings(s);
                REQUIRE(carve.run(carve.t));
                GcodeText gcode;
                REQUIRE(carve.t->output(Point(), &gcode, nullptr, false, 5.0));
                gcode.text += "M2\n";
                tsupport::TempDir dir;
                tsupport::WriteBytes(dir.file("job.ngc"), gcode.text);
                const auto interpreted = tsupport::RunRs274({"-g", dir.file("job.ngc")});
                REQUIRE_MESSAGE(interpreted.exitCode == 0, (interpreted.out + interpreted.err));
                combos.push_back({halfAngle, maxDepth, 0.005, vcarve_check::feedMoves(interpreted.out)});
            }
        std::string error;
        const std::vector<vcarve_check::Verdict> verdicts =
            vcarve_check::judge(shape.outlines, combos, error);
        // Must pass before the verdicts are read, as an error may leave them empty and the loop
        // below would then check nothing.
        REQUIRE_MESSAGE(error.empty(), error);
        for (std::size_t i = 0; i < verdicts.size(); ++i) {
            const vcarve_check::Verdict& v = verdicts[i];
            // Verdicts are matched to combinations by position.
            CAPTURE(combos[i].halfAngle);
            CAPTURE(combos[i].maxDepth);
            CAPTURE(v.deepest);
            CAPTURE(v.shallowest);
            // With hardly any samples a count of zero bad ones would prove nothing, so enough of
            // them are required first.
            CHECK(v.samples > 100);
            CHECK(v.bad == 0);
            // Depth alone would be satisfied by cutting too little; this asks that at least 99.9 %
            // of the band is reached as well.
            CHECK(v.coverage >= 0.999);
        }
    }
}
