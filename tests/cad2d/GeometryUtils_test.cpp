/*
 * Checks curve fitting, the joining of loose polylines, circle detection and the conversions
 * between polygon and polyline types. Hand-made inputs sit just inside and just outside each
 * limit, so a shifted threshold flips a result. Random inputs are judged by a second opinion:
 * Python with numpy or shapely, fed through standard input, or the pairwise version of
 * checkVectors. checkVectors changes both of its lists in place, so whatever the judge needs is
 * copied or written out before the call.
 */
#include "cad2d/GeometryUtils.h"

#include "geom/Bezier.h"

#include "pairwisecheckvectors.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Points = std::vector<Point2d>;

// Approx adds 1 to the magnitude before scaling its epsilon, so an expected 0 still has some
// slack.
void CheckPoint(const Point2d& actual, const Point2d& expected)
{
    CHECK(actual.x == doctest::Approx(expected.x));
    CHECK(actual.y == doctest::Approx(expected.y));
}

// Every segment starts where the previous one ended; the first starts at `front`, the last ends
// at `back`.
void CheckChain(const CurveFit& fit, const Point2d& front, const Point2d& back)
{
    // front() and back() need a non-empty vector. A segment is four control points, start, two
    // handles and end, so a joint is stored twice: at index 3 as an end and again at 4 as a start.
    REQUIRE(!fit.points.empty());
    REQUIRE(fit.points.size() % 4 == 0);
    CHECK(fit.points.front().IsIdentical(front));
    CHECK(fit.points.back().IsIdentical(back));
    for (std::size_t i = 4; i < fit.points.size(); i += 4)
        CHECK(fit.points[i].IsIdentical(fit.points[i - 1]));
}

} // namespace

TEST_CASE("rebuildCurve of two points and of one")
{
    // Two points give a straight segment with its handles at the thirds of the chord: (1, 2) and
    // (2, 4) between (0, 0) and (3, 6).
    const CurveFit two = rebuildCurve({{0, 0}, {3, 6}}, 0.1);
    REQUIRE(two.points.size() == 4);
    CheckPoint(two.points[0], {0, 0});
    CheckPoint(two.points[1], {1, 2});
    CheckPoint(two.points[2], {2, 4});
    CheckPoint(two.points[3], {3, 6});
    CHECK(two.error == 0);

    // Fewer than two points give no segment, and an error of 0 rather than a failure value, so a
    // caller has to look at points to tell the cases apart.
    for (const Points& few : {Points{}, Points{{1, 1}}}) {
        const CurveFit fit = rebuildCurve(few, 0.1);
        CHECK(fit.points.empty());
        CHECK(fit.error == 0);
    }
}

TEST_CASE("rebuildCurve of points on a line is one segment on that line")
{
    Points line;
    for (int i = 0; i <= 10; ++i)
        line.emplace_back(i * 2.0, i * 1.0 + 5);
    const CurveFit fit = rebuildCurve(line, 0.01);
    REQUIRE(fit.points.size() == 4);
    // The loop covers the two handles as well as the ends; a handle off the line would bend the
    // segment although its ends are right.
    for (const Point2d& p : fit.points)
        CHECK(p.y == doctest::Approx(p.x / 2 + 5));
    // The error is a squared distance, so only the square of rounding noise is left here.
    CHECK(fit.error < 1e-20);
}

TEST_CASE("rebuildCurve splits until within the tolerance")
{
    // A tent is split until every piece lies within the tolerance; the apex is a sharp turn
    // that only a joint can follow.
    const Points tent{{0, 0}, {1, 0}, {2, 0}, {3, 3}, {4, 0}, {5, 0}, {6, 0}};
    const CurveFit fit = rebuildCurve(tent, 0.05);
    CheckChain(fit, tent.front(), tent.back());
    CHECK(fit.points.size() > 4);
    // The error is squared, so it is compared with the square of the tolerance.
    CHECK(fit.error < 0.05 * 0.05);
    bool apexIsJoint = false;
    // Segment ends sit at 3, 7, 11 and so on. The bound leaves out the very last point, which is
    // the end of the curve and not a joint.
    for (std::size_t i = 3; i + 1 < fit.points.size(); i += 4)
        apexIsJoint = apexIsJoint || fit.points[i].IsIdentical(tent[3]);
    CHECK(apexIsJoint);

    // Within the tolerance: one segment, and the error is that of its worst point.
    const Points gentle{{0, 0}, {1, 0.2}, {2, 0.3}, {3, 0.2}, {4, 0}};
    // The tolerance of 1 is wide enough for a single segment, whose error then gives the exact
    // threshold for the next two fits.
    const CurveFit one = rebuildCurve(gentle, 1.0);
    CHECK(one.points.size() == 4);
    CHECK(one.error > 0);
    CHECK(one.error < 1.0);
    // The same points at a tolerance just below the first fit's error are split.
    const CurveFit tighter = rebuildCurve(gentle, std::sqrt(one.error) * 0.999);
    CHECK(tighter.points.size() > 4);
    // The root of the squared error is the tolerance at which the single segment is just refused,
    // so 0.999 of it splits and 1.001 of it does not.
    CHECK(rebuildCurve(gentle, std::sqrt(one.error) * 1.001).points.size() == 4);
}

TEST_CASE("rebuildCurveRange fits the points between two indices")
{
    Points p;
    for (int i = 0; i < 20; ++i)
        p.emplace_back(i, std::sin(i * 0.3) * 4);
    // Both indices are inclusive: 5 to 12 are eight points, which is why the copy below ends at
    // begin() + 13.
    const CurveFit range = rebuildCurveRange(p, 5, 12, 0.05);
    CheckChain(range, p[5], p[12]);
    const Points part(p.begin() + 5, p.begin() + 13);
    const CurveFit same = rebuildCurve(part, 0.05);
    REQUIRE(same.points.size() == range.points.size());
    for (std::size_t i = 0; i < same.points.size(); ++i)
        CHECK(same.points[i].IsIdentical(range.points[i]));
    // Compared exactly, without slack, since fitting the range must do the same arithmetic as
    // fitting a copy of those points.
    CHECK(same.error == range.error);

    // There are 20 points, so 19 is the last valid index. The pairs cover a negative start, a
    // range of one point, a reversed range, an end one past the last point and an end far beyond
    // it.
    struct Case
    {
        int first, last;
    } refused[] = {{-1, 5}, {5, 5}, {6, 5}, {0, 20}, {19, 25}};
    for (const Case& c : refused) {
        CAPTURE(c.first);
        CAPTURE(c.last);
        CHECK(rebuildCurveRange(p, c.first, c.last, 0.1).points.empty());
    }
    CHECK(rebuildCurveRange({{0, 0}}, 0, 0, 0.1).points.empty());
}

TEST_CASE("rebuildCurve fits a piece without a tangent direction as a straight segment")
{
    // Equal first points: no start tangent. The whole run becomes its chord, and the error says
    // how far the points stray from it.
    const Points startRepeat{{0, 0}, {0, 0}, {5, 2}, {10, 0}};
    const CurveFit fit = rebuildCurve(startRepeat, 0.1);
    REQUIRE(fit.points.size() == 4);
    CheckPoint(fit.points[1], {10.0 / 3, 0});
    CheckPoint(fit.points[2], {20.0 / 3, 0});
    // The point (5, 2) lies 2 above the middle of the chord from (0, 0) to (10, 0), and 2 squared
    // is 4. That is far over the tolerance of 0.1: a run without a tangent is not split further,
    // so a caller must read the error to notice.
    CHECK(fit.error == doctest::Approx(4));

    // Equal neighbours around the worst point (a spike out and back): both halves are chords.
    const Points spike{{0, 0}, {1, 0}, {2, 0}, {2, 5}, {2, 0}, {3, 0}, {4, 0}};
    const CurveFit sp = rebuildCurve(spike, 0.1);
    CheckChain(sp, spike.front(), spike.back());
    // Eight control points are two segments, one chord up to the spike and one back, and their
    // joint at index 3 is the tip itself.
    CHECK(sp.points.size() == 8);
    CHECK(sp.points[3].IsIdentical(spike[3]));

    // All points equal.
    const CurveFit same = rebuildCurve({{2, 2}, {2, 2}, {2, 2}}, 0.1);
    // Equal points still give a full segment, shrunk to that one point, and not an empty result as
    // a single point does.
    REQUIRE(same.points.size() == 4);
    for (const Point2d& p : same.points)
        CHECK(p.IsIdentical(Point2d(2, 2)));
    CHECK(same.error == 0);
}

TEST_CASE("rebuildCurve of a sampled sine stays within its tolerance, judged by numpy")
{
    // The samples run from x = 0 to 19.9, a little over three periods, so the wider tolerances can
    // use longer segments.
    Points sine;
    for (int i = 0; i < 200; ++i) {
        const double x = i * 0.1;
        sine.emplace_back(x, 3 * std::sin(x));
    }
    for (const double tol : {0.5, 0.05, 0.01}) {
        CAPTURE(tol);
        const CurveFit fit = rebuildCurve(sine, tol);
        CheckChain(fit, sine.front(), sine.back());
        CHECK(fit.error < tol * tol);
        std::ostringstream in;
        // Seventeen significant digits bring a double back unchanged, so Python judges the same
        // numbers.
        in.precision(17);
        in << tol << "\n";
        // The text is the tolerance, then one sample a line, then "--", then the control points.
        // The script splits on that mark and takes them in fours.
        for (const Point2d& p : sine)
            in << p.x << " " << p.y << "\n";
        in << "--\n";
        for (const Point2d& p : fit.points)
            in << p.x << " " << p.y << "\n";
        // The script measures both ways. Every sample must have a curve point within the
        // tolerance, and every fifth curve point must lie near the true sine, which catches a
        // curve that swings out between samples. The second test allows 5 percent more, as the
        // sine itself is a grid of points, drawn 1 beyond each end.
        const auto r = tsupport::RunPython(
            "import sys, numpy as np\n"
            "head, rest = sys.stdin.read().split('--\\n')\n"
            "lines = head.split('\\n')\n"
            "tol = float(lines[0])\n"
            "samples = np.array([[float(v) for v in l.split()] for l in lines[1:] if l])\n"
            "ctrl = np.array([[float(v) for v in l.split()] for l in rest.split('\\n') if l]).reshape(-1, 4, "
            "2)\n"
            "t = np.linspace(0, 1, 1001)[:, None]\n"
            "curve = np.concatenate([(1-t)**3*c[0] + 3*(1-t)**2*t*c[1] + 3*(1-t)*t**2*c[2] + t**3*c[3] for c "
            "in ctrl])\n"
            "d = np.sqrt(((samples[:, None, :] - curve[None, :, :])**2).sum(-1)).min(1)\n"
            "# the curve's own distance from the sine it replaces\n"
            "xs = np.linspace(samples[0, 0] - 1, samples[-1, 0] + 1, 16001)\n"
            "sine = np.stack([xs, 3*np.sin(xs)], 1)\n"
            "off = max(np.sqrt(((c[None, :] - sine)**2).sum(-1)).min() for c in curve[::5])\n"
            "print(int(d.max() <= tol), int(off <= tol * 1.05), off, len(ctrl))\n",
            {}, in.str());
        REQUIRE(r.exitCode == 0);
        std::istringstream out(r.out);
        int samplesWithin = 0, curveWithin = 0, segments = 0;
        double off = 0;
        // The order follows the script's print: two flags, the largest stray distance, the segment
        // count.
        out >> samplesWithin >> curveWithin >> off >> segments;
        CAPTURE(off);
        CHECK(samplesWithin == 1);
        CHECK(curveWithin == 1);
        // Matching counts show that the script has read all the control points.
        CHECK(segments == int(fit.points.size() / 4));
    }
}

namespace {

QPolygonF Poly(std::initializer_list<QPointF> points)
{
    return QPolygonF(QVector<QPointF>(points));
}

// A negative ry stands for a circle; any other value makes an ellipse with that half height. The
// first point is not repeated at the end, so n is the number of distinct vertices.
QPolygonF CirclePoints(double cx, double cy, double r, int n, double ry = -1)
{
    QPolygonF out;
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * M_PI * i / n;
        out.append(QPointF(cx + r * std::cos(a), cy + (ry < 0 ? r : ry) * std::sin(a)));
    }
    return out;
}

bool SamePoint(const QPointF& a, const QPointF& b, double tol = 1e-9)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y()) <= tol;
}

} // namespace

TEST_CASE("checkVectors joins ends that meet and closes a polyline whose ends meet")
{
    SUBCASE("two open polygons meeting within the tolerance become one")
    {
        QVector<QPolygonF> open{Poly({{0, 0}, {10, 0}}), Poly({{10, 0.0005}, {10, 10}})};
        QVector<QPolygonF> closed;
        // Both lists are input and output: joined pieces leave the open list, and what closes
        // moves to the other one.
        checkVectors(open, closed, 0.001);
        CHECK(closed.isEmpty());
        REQUIRE(open.size() == 1);
        const QPolygonF& p = open[0];
        // The corner was given twice, 0.0005 apart, and may keep one point or both, so the count
        // has only a lower bound.
        REQUIRE(p.size() >= 3);
        CHECK(SamePoint(p.first(), {0, 0}));
        CHECK(SamePoint(p.last(), {10, 10}));
        // The kept joint points lie on the corner within the simplification's tolerance.
        for (const QPointF& q : p)
            CHECK((std::fabs(q.y()) < 1e-3 || std::fabs(q.x() - 10) < 1e-3));
    }
    SUBCASE("ends of one polyline meeting within the tolerance close it")
    {
        QVector<QPolygonF> open{Poly({{0, 0}, {10, 0}, {10, 10}, {0, 0.0005}})};
        QVector<QPolygonF> closed;
        checkVectors(open, closed, 0.001);
        CHECK(open.isEmpty());
        REQUIRE(closed.size() == 1);
        // The ends were 0.0005 apart on input; closing makes them the same point instead of
        // leaving the gap.
        CHECK(closed[0].first() == closed[0].last());
    }
    SUBCASE("a ring cut into single sides closes, though each last side touches the rest at both ends")
    {
        QVector<QPolygonF> open{Poly({{0, 0}, {10, 0}}), Poly({{0, 8}, {0, 0.0005}}),
                                Poly({{10, 0}, {0, 8}})};
        QVector<QPolygonF> closed;
        checkVectors(open, closed, 0.001);
        CHECK(open.isEmpty());
        REQUIRE(closed.size() == 1);
        // Three sides make three corners, and the first is repeated at the end.
        CHECK(closed[0].size() == 4);
    }
    SUBCASE("ends farther apart than the tolerance stay apart, on both sides of it")
    {
        for (const double gap : {0.0009, 0.0011}) {
            CAPTURE(gap);
            QVector<QPolygonF> open{Poly({{0, 0}, {10, 0}}), Poly({{10, gap}, {10, 10}})};
            QVector<QPolygonF> closed;
            checkVectors(open, closed, 0.001);
            // A gap of 0.0009 is within the tolerance of 0.001 and gives one polyline; 0.0011
            // leaves two.
            CHECK(open.size() == (gap < 0.001 ? 1 : 2));
        }
    }
    SUBCASE("a polyline running along another within ten times the tolerance is never joined to it")
    {
        // b starts on a's end and strays h from a: joined only when h reaches 10 * tol.
        for (const double h : {0.009, 0.011}) {
            CAPTURE(h);
            QVector<QPolygonF> open{Poly({{0, 0}, {10, 0}}), Poly({{10, 0.0005}, {5, h}})};
            QVector<QPolygonF> closed;
            checkVectors(open, closed, 0.001);
            // The ends at x = 10 are 0.0005 apart in both rounds, so they would meet. Only the
            // stray h decides: 0.009 is under 10 * 0.001 and keeps the two apart, 0.011 lets them
            // join.
            CHECK(open.size() == (h < 0.01 ? 2 : 1));
            CHECK(closed.isEmpty());
        }
    }
    SUBCASE("duplicates go, empty input stays empty")
    {
        const QPolygonF square = Poly({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
        // The open pair is the same stroke twice, and its ends coincide as well. One copy must go
        // before joining, or the two would form a closed sliver.
        QVector<QPolygonF> open{Poly({{20, 0}, {30, 5}}), Poly({{20, 0}, {30, 5}})};
        QVector<QPolygonF> closed{square, square};
        checkVectors(open, closed, 0.001);
        CHECK(open.size() == 1);
        CHECK(closed.size() == 1);
        QVector<QPolygonF> none, none2;
        checkVectors(none, none2, 0.001);
        CHECK(none.isEmpty());
        CHECK(none2.isEmpty());
    }
}

TEST_CASE("checkVectors on polygons cut into pieces agrees with shapely's linemerge" *
          doctest::test_suite("slow"))
{
    auto rng = tsupport::MakeRng();
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double tol = 0.01;
    // One Python run judges every round: a run costs more than the rounds themselves.
    std::ostringstream in;
    in.precision(17);
    in << tol << "\n";
    // Holds the number of polylines known from how the drawing was made beside the number
    // checkVectors returned, until Python gives its own count.
    struct Counts
    {
        int expectOpen, expectClosed, open, closed;
    };
    std::vector<Counts> counts;
    for (int round = 0; round < 4; ++round) {
        CAPTURE(round);
        QVector<QPolygonF> open, closed;
        int expectOpen = 0, expectClosed = 0;
        const int polygons = 6 + int(unit(rng) * 6);
        for (int k = 0; k < polygons; ++k) {
            // Star-free convex-ish rings far apart, their sides long against 10 * tol.
            const int n = 5 + int(unit(rng) * 8);
            // The centres are 100 apart and a vertex lies at most 15 * 1.1 = 16.5 from its own, so
            // pieces of different rings cannot meet.
            const double cx = 100.0 * k, cy = 50.0 * (round % 2), r = 5.0 + 10.0 * unit(rng);
            std::vector<QPointF> ring;
            for (int i = 0; i < n; ++i) {
                const double a = 2.0 * M_PI * (i + 0.3 * unit(rng)) / n;
                const double rr = r * (0.9 + 0.2 * unit(rng));
                ring.emplace_back(cx + rr * std::cos(a), cy + rr * std::sin(a));
            }
            // Repeating the first vertex makes index n valid, so the last piece can run to it.
            ring.push_back(ring[0]);
            // Cut at random vertices; the joints move by less than the tolerance.
            std::vector<int> cuts{0};
            // Vertices 0 and n are cuts in any case, so a ring with no other cut arrives as one
            // polyline whose ends meet.
            for (int i = 1; i < n; ++i)
                if (unit(rng) < 0.5)
                    cuts.push_back(i);
            cuts.push_back(n);
            // A piece is dropped only when there are two or more, since otherwise nothing of the
            // ring would be left to count. The remaining pieces still form one chain, so the ring
            // counts as one open polyline.
            const bool dropOne = unit(rng) < 0.3 && cuts.size() > 2;
            // Without a drop the index is -1, which matches no piece.
            const int dropped = dropOne ? int(unit(rng) * (cuts.size() - 1)) : -1;
            for (std::size_t c = 0; c + 1 < cuts.size(); ++c) {
                if (int(c) == dropped)
                    continue;
                QPolygonF piece;
                for (int i = cuts[c]; i <= cuts[c + 1]; ++i) {
                    QPointF q = ring[std::size_t(i)];
                    // Only the ends of a piece are moved, by up to 0.3 * tol on each axis. Two
                    // ends at one vertex are then at most 0.6 * tol apart per axis, about 0.85 *
                    // tol in all, so they still meet.
                    if (i == cuts[c] || i == cuts[c + 1])
                        q += QPointF((unit(rng) - 0.5) * 0.6 * tol, (unit(rng) - 0.5) * 0.6 * tol);
                    piece.append(q);
                }
                // Half of the pieces are turned round, so joining has to try both ends of a piece.
                if (unit(rng) < 0.5)
                    std::reverse(piece.begin(), piece.end());
                open.append(piece);
            }
            (dropOne ? expectOpen : expectClosed)++;
        }
        std::shuffle(open.begin(), open.end(), rng);

        in << "==\n";
        // Written out before the call, because checkVectors replaces the pieces with the joined
        // result.
        for (const QPolygonF& p : open) {
            for (const QPointF& q : p)
                in << q.x() << " " << q.y() << " ";
            in << "\n";
        }
        checkVectors(open, closed, tol);
        for (const QPolygonF& c : closed)
            CHECK(c.first() == c.last());
        counts.push_back({expectOpen, expectClosed, int(open.size()), int(closed.size())});
    }
    // linemerge joins only ends that are equal, so the script first snaps each end to the first
    // earlier end within the tolerance. It then prints the open and closed counts of each block on
    // one line.
    const auto r = tsupport::RunPython("import sys\n"
                                       "from shapely.geometry import MultiLineString\n"
                                       "from shapely.ops import linemerge\n"
                                       "blocks = sys.stdin.read().split('==\\n')\n"
                                       "tol = float(blocks[0])\n"
                                       "for block in blocks[1:]:\n"
                                       "    reps = []\n"
                                       "    def snap(p):\n"
                                       "        for q in reps:\n"
                                       "            if (p[0]-q[0])**2 + (p[1]-q[1])**2 < tol*tol: return q\n"
                                       "        reps.append(p)\n"
                                       "        return p\n"
                                       "    parts = []\n"
                                       "    for l in block.split('\\n'):\n"
                                       "        v = [float(x) for x in l.split()]\n"
                                       "        if not v: continue\n"
                                       "        pts = list(zip(v[0::2], v[1::2]))\n"
                                       "        pts[0] = snap(pts[0]); pts[-1] = snap(pts[-1])\n"
                                       "        parts.append(pts)\n"
                                       "    m = linemerge(MultiLineString(parts))\n"
                                       "    geoms = list(m.geoms) if hasattr(m, 'geoms') else [m]\n"
                                       "    rings = sum(1 for g in geoms if g.is_ring)\n"
                                       "    print(len(geoms) - rings, rings)\n",
                                       {}, in.str());
    REQUIRE(r.exitCode == 0);
    std::istringstream out(r.out);
    for (std::size_t round = 0; round < counts.size(); ++round) {
        CAPTURE(round);
        int shapelyOpen = -1, shapelyClosed = -1;
        out >> shapelyOpen >> shapelyClosed;
        // Shapely is held against the construction first, and checkVectors against shapely after,
        // so a failure shows whether the drawing or the joining is at odds.
        CHECK(shapelyOpen == counts[round].expectOpen);
        CHECK(shapelyClosed == counts[round].expectClosed);
        CHECK(counts[round].open == shapelyOpen);
        CHECK(counts[round].closed == shapelyClosed);
    }
}

TEST_CASE("checkVectors answers exactly like the pairwise scan on random drawings")
{
    auto rng = tsupport::MakeRng();
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Each coordinate moves by up to half the tolerance, so two ends at one corner can be up to
    // 1.41 * tol apart. Most meet and some just miss, which is what the comparison needs.
    const auto jitter = [&](double tol) { return QPointF((unit(rng) - 0.5) * tol, (unit(rng) - 0.5) * tol); };
    for (int round = 0; round < 24; ++round) {
        CAPTURE(round);
        const double tol = round % 3 == 0 ? 0.005 : 0.001;
        // Far from the origin in some rounds, where a cell holds few representable steps.
        const QPointF origin = round % 4 == 3 ? QPointF(2.5e5, -7.3e5) : QPointF(0, 0);
        QVector<QPolygonF> open, closed;
        const int rings = 3 + int(unit(rng) * 6);
        for (int k = 0; k < rings; ++k) {
            const int n = 3 + int(unit(rng) * 9);
            const QPointF c = origin + QPointF(40.0 * k, 20.0 * (k % 2));
            const double r = 2.0 + 10.0 * unit(rng);
            std::vector<QPointF> ring;
            for (int i = 0; i < n; ++i) {
                const double a = 2.0 * M_PI * (i + 0.3 * unit(rng)) / n;
                ring.emplace_back(c + QPointF(r * std::cos(a), r * std::sin(a)));
            }
            for (int i = 0; i < n; ++i) {
                if (unit(rng) < 0.1)
                    continue; // a gap: the ring stays open
                QPolygonF side =
                    Poly({ring[std::size_t(i)] + jitter(tol), ring[std::size_t((i + 1) % n)] + jitter(tol)});
                if (unit(rng) < 0.5)
                    std::reverse(side.begin(), side.end());
                open.append(side);
                if (unit(rng) < 0.1)
                    open.append(side); // a duplicate stroke
                if (unit(rng) < 0.1)   // a shorter stroke along the side, from the same end
                    open.append(Poly({side[0], side[0] + 0.4 * (side[1] - side[0]) + jitter(tol)}));
            }
        }
        // Stars: several ends at one point, where the order of joining decides the outcome.
        const int stars = int(unit(rng) * 4);
        for (int k = 0; k < stars; ++k) {
            const QPointF c = origin + QPointF(40.0 * k + 20.0, -30.0);
            const int arms = 3 + int(unit(rng) * 4);
            for (int i = 0; i < arms; ++i) {
                const double a = 2.0 * M_PI * (i + 0.2 * unit(rng)) / arms;
                // Only the inner end is jittered, so the arms compete for partners at the centre
                // while their outer ends stay far apart.
                QPolygonF arm = Poly({c + jitter(tol), c + QPointF(5.0 * std::cos(a), 5.0 * std::sin(a))});
                if (unit(rng) < 0.5)
                    std::reverse(arm.begin(), arm.end());
                open.append(arm);
            }
        }
        // Ends on both sides of the tolerance.
        const QPointF lone = origin + QPointF(-50, -50);
        // The first gap is 0.9 * tol and joins; the second, at the far corner, is 1.1 * tol and
        // does not. The strokes lie at (-50, -50) from the origin, away from the rings and stars.
        open.append(Poly({lone, lone + QPointF(3, 0)}));
        open.append(Poly({lone + QPointF(3, 0.9 * tol), lone + QPointF(3, 4)}));
        open.append(Poly({lone + QPointF(3, 4 + 1.1 * tol), lone + QPointF(0, 4)}));
        // In every fifth round the closed list already holds a triangle, so its handling is
        // compared as well.
        if (round % 5 == 0)
            closed.append(Poly({origin, origin + QPointF(1, 0), origin + QPointF(0, 1), origin}));
        std::shuffle(open.begin(), open.end(), rng);

        // Both versions work in place, so each needs its own copy of the same shuffled input.
        QVector<QPolygonF> expectOpen = open, expectClosed = closed;
        pairwisecheckvectors::checkVectors(expectOpen, expectClosed, tol);
        checkVectors(open, closed, tol);
        // The whole lists are compared, so the order of the results and the points in each must
        // agree, not just the counts.
        CHECK(open == expectOpen);
        CHECK(closed == expectClosed);
    }
}

TEST_CASE("checkVectors keeps the pairwise answer for ends that are not finite or far out, and a negative "
          "tolerance")
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Dividing 1e300 by the tolerance fits no integer type, and NaN and infinity fit none either,
    // so a lookup by cell needs another way for them. The ends at 1e300 and at -1e15 differ from
    // their partners only by 0.0004 and 0.0002 in y, within the tolerance of 0.001.
    const QVector<QPolygonF> drawing{Poly({{0, 0}, {10, 0}}),      Poly({{10, 0.0005}, {10, 10}}),
                                     Poly({{nan, 0}, {10, 10}}),   Poly({{inf, 5}, {0, 0}}),
                                     Poly({{1e300, 0}, {0, 0}}),   Poly({{1e300, 0.0004}, {5, 5}}),
                                     Poly({{-1e15, 0}, {20, 20}}), Poly({{20, 20}, {-1e15, 0.0002}})};
    for (const double tol : {0.001, -0.001}) {
        CAPTURE(tol);
        QVector<QPolygonF> open = drawing, closed, expectOpen = drawing, expectClosed;
        pairwisecheckvectors::checkVectors(expectOpen, expectClosed, tol);
        checkVectors(open, closed, tol);
        // CHECK goes on after a failure, so the loop below stops at the shorter list instead of
        // running past its end.
        CHECK(open.size() == expectOpen.size());
        CHECK(closed.size() == expectClosed.size());
        // NaN never equals itself, so the points are compared bit for bit.
        for (int i = 0; i < std::min(open.size(), expectOpen.size()); ++i) {
            REQUIRE(open[i].size() == expectOpen[i].size());
            // A bitwise comparison also tells -0.0 from 0.0, so even the sign of a zero must
            // agree.
            for (int j = 0; j < open[i].size(); ++j)
                CHECK(std::memcmp(&open[i][j], &expectOpen[i][j], sizeof(QPointF)) == 0);
        }
    }
}

TEST_CASE("detectCircle finds circles and refuses near misses on both sides of each rule")
{
    double cx = 0, cy = 0, radius = 0;
    SUBCASE("64 points on a circle")
    {
        REQUIRE(detectCircle(CirclePoints(3, -2, 10, 64), cx, cy, radius, 0.1));
        // The centre has to be right to a quarter of the tolerance, 0.25 * 0.1 = 0.025.
        CHECK(std::fabs(cx - 3) <= 0.025);
        CHECK(std::fabs(cy + 2) <= 0.025);
        CHECK(radius == doctest::Approx(10).epsilon(0.001));
    }
    SUBCASE("the 16-point minimum")
    {
        CHECK(detectCircle(CirclePoints(0, 0, 5, 16), cx, cy, radius, 0.1));
        CHECK_FALSE(detectCircle(CirclePoints(0, 0, 5, 15), cx, cy, radius, 0.1));
    }
    SUBCASE("width and height may differ by ten grid steps")
    {
        // The width is 20. A half height of 9.88 gives a height of 19.76, a difference of 0.24,
        // and 9.87 gives 19.74, a difference of 0.26; the limit of 0.25 lies between them.
        CHECK(detectCircle(CirclePoints(0, 0, 10, 64, 9.88), cx, cy, radius, 0.1));
        CHECK_FALSE(detectCircle(CirclePoints(0, 0, 10, 64, 9.87), cx, cy, radius, 0.1));
        CHECK_FALSE(detectCircle(CirclePoints(0, 0, 10, 64, 8), cx, cy, radius, 0.1));
    }
    SUBCASE("the error of a coarse polygon against the tolerance")
    {
        // A regular 20-gon scores R (1 - cos(pi/20)) / 2: 0.092 at R = 15, 0.105 at R = 17.
        CHECK(detectCircle(CirclePoints(0, 0, 15, 20), cx, cy, radius, 0.1));
        CHECK_FALSE(detectCircle(CirclePoints(0, 0, 17, 20), cx, cy, radius, 0.1));
    }
    SUBCASE("a gap longer than 1.75 mean sides, with centre and radius written all the same")
    {
        QPolygonF gap = CirclePoints(1, 1, 10, 64);
        // Taking out one of 64 vertices leaves one side about twice as long as the mean, which is
        // over the limit of 1.75.
        gap.remove(10);
        // Set to -1 so that the checks below show the values were written although the call
        // returns false.
        cx = cy = radius = -1;
        CHECK_FALSE(detectCircle(gap, cx, cy, radius, 0.1));
        CHECK(std::fabs(cx - 1) < 0.1);
        CHECK(radius == doctest::Approx(10).epsilon(0.01));
        // One vertex moved along the circle: sides of 1.6 and 1.8 steps against the limit 1.75.
        for (const double shift : {0.6, 0.8}) {
            CAPTURE(shift);
            QPolygonF moved = CirclePoints(0, 0, 10, 64);
            const double a = 2.0 * M_PI * (10 + shift) / 64;
            moved[10] = QPointF(10 * std::cos(a), 10 * std::sin(a));
            // Moving the vertex by 0.6 of a step stretches the side before it to 1.6 steps and is
            // accepted; 0.8 makes it 1.8 and is refused. The vertex stays on the circle, so the
            // radius error plays no part.
            CHECK(detectCircle(moved, cx, cy, radius, 0.1) == (shift < 0.75));
        }
    }
}

TEST_CASE("detectCircle of noisy circles agrees with numpy's least-squares circle")
{
    auto rng = tsupport::MakeRng();
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double tol = 0.1;
    std::ostringstream in;
    in.precision(17);
    std::vector<std::array<double, 3>> found;
    for (int k = 0; k < 8; ++k) {
        const double cx = 100 * (unit(rng) - 0.5), cy = 100 * (unit(rng) - 0.5);
        const double r = 5 + 25 * unit(rng);
        const int n = 64 + int(unit(rng) * 200);
        QPolygonF p;
        for (int i = 0; i < n; ++i) {
            const double a = 2.0 * M_PI * i / n;
            // The noise is at most 0.02 either way, well under the tolerance of 0.1, so each
            // circle must be found.
            const double rr = r + (unit(rng) - 0.5) * 0.04;
            p.append(QPointF(cx + rr * std::cos(a), cy + rr * std::sin(a)));
        }
        double x = 0, y = 0, radius = 0;
        REQUIRE(detectCircle(p, x, y, radius, tol));
        found.push_back({x, y, radius});
        // One line for each circle, in the order of found, because the results are matched by
        // position alone.
        for (const QPointF& q : p)
            in << q.x() << " " << q.y() << " ";
        in << "\n";
    }
    // The circle equation is linear in x, y and c when written as 2px + 2qy + c = p² + q² for a
    // point (p, q), so least squares solves it directly. The radius is then the root of c + x² +
    // y².
    const auto r = tsupport::RunPython("import sys, numpy as np\n"
                                       "for l in sys.stdin.read().split('\\n'):\n"
                                       "    v = [float(x) for x in l.split()]\n"
                                       "    if not v: continue\n"
                                       "    p = np.array(v).reshape(-1, 2)\n"
                                       "    A = np.c_[2*p, np.ones(len(p))]\n"
                                       "    b = (p**2).sum(1)\n"
                                       "    (x, y, c), *_ = np.linalg.lstsq(A, b, rcond=None)\n"
                                       "    print(repr(x), repr(y), repr(np.sqrt(c + x*x + y*y)))\n",
                                       {}, in.str());
    REQUIRE(r.exitCode == 0);
    std::istringstream out(r.out);
    for (const auto& f : found) {
        double x = 0, y = 0, radius = 0;
        out >> x >> y >> radius;
        // The two methods need not minimise the same error, so centre and radius may differ by a
        // quarter of the tolerance, 0.025.
        CHECK(std::fabs(f[0] - x) <= 0.25 * tol);
        CHECK(std::fabs(f[1] - y) <= 0.25 * tol);
        CHECK(std::fabs(f[2] - radius) <= 0.25 * tol);
    }
}

TEST_CASE("polygon and polyline conversions keep every point; polylinesOverlap either way round")
{
    const QPolygonF poly = Poly({{1.5, -2}, {3, 4.25}, {-7, 0}});
    const CPolyline p3 = polylineFromPolygon(poly);
    REQUIRE(p3.Size() == 3);
    // The polygon has no third coordinate, so z is filled with 0.
    CHECK(p3[1].z == 0.0);
    CHECK(polygonFromPolyline(p3) == poly);
    const CPolyline2d p2 = cpolylineFromPolygon(poly);
    CHECK(polygonFromCPolyline(p2) == poly);
    CHECK(polygonFromPolyline(CPolyline()).isEmpty());

    // A short piece along a long line: the piece lies within d of the line, not the other way.
    const CPolyline line = polylineFromPolygon(Poly({{0, 0}, {10, 0}}));
    for (const double h : {0.09, 0.11}) {
        CAPTURE(h);
        const CPolyline piece = polylineFromPolygon(Poly({{2, h}, {3, h}}));
        // The end (0, 0) of the line is 2 away from the piece, so a test in one direction only
        // would fail for one order of the arguments.
        CHECK(polylinesOverlap(line, piece, 0.1) == (h < 0.1));
        CHECK(polylinesOverlap(piece, line, 0.1) == (h < 0.1));
    }
}
