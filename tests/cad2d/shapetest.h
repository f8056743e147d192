#pragma once
// Helpers the parametric shape tests share: tabs, point checks, outline comparison against mapped
// points, JSON through text, and rendering SVG elements with rsvg-convert for ImageMagick to compare.

#include "cad2d/ElementGeometry.h"
#include "cad2d/PathGeometry.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <QJsonDocument>
#include <QTransform>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace shapetest {

// The geometry as its kind, failing the test when it is another.
template <typename Kind> std::shared_ptr<Kind const> as(const ElementGeometry::Ptr& g)
{
    auto k = std::dynamic_pointer_cast<Kind const>(g);
    REQUIRE_MESSAGE(bool(k), "got " << (g ? g->typeName() : "nothing"));
    return k;
}

inline Tab tabAt(double x, double y, double u = 0.0, std::int32_t index = 0)
{
    Tab t;
    t.u = u;
    t.index = index;
    t.pos = Point2d(x, y);
    return t;
}

inline void checkPoint(const Point2d& actual, double x, double y, double eps = 1e-9)
{
    CHECK(std::fabs(actual.x - x) <= eps);
    CHECK(std::fabs(actual.y - y) <= eps);
}

inline CPolyline2d outlineOf(const ElementGeometry& g)
{
    bool closed = false;
    return g.polyline(0, closed);
}

inline CPolyline2d mapped(const CPolyline2d& pl, const QTransform& t)
{
    CPolyline2d out;
    for (const Point2d& p : pl.GetPoints()) {
        const QPointF q = t.map(QPointF(p.x, p.y));
        out.AddPoint(q.x(), q.y());
    }
    return out;
}

// Largest distance of either outline's vertices from the other outline.
inline double outlineGap(const CPolyline2d& a, const CPolyline2d& b)
{
    double worst = 0.0;
    for (const Point2d& p : a.GetPoints())
        worst = std::max(worst, b.DistanceTo(p));
    for (const Point2d& p : b.GetPoints())
        worst = std::max(worst, a.DistanceTo(p));
    return worst;
}

// The geometry read back from the JSON text its object writes to.
inline QJsonObject throughText(const QJsonObject& o)
{
    return QJsonDocument::fromJson(QJsonDocument(o).toJson(QJsonDocument::Compact)).object();
}

inline bool sameTabs(const std::vector<Tab>& a, const std::vector<Tab>& b, double eps = 1e-9)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].u != b[i].u || a[i].index != b[i].index || a[i].pos.Distance(b[i].pos) > eps)
            return false;
    }
    return true;
}

inline std::vector<std::int32_t> snapKinds(const ElementGeometry& g)
{
    QVector<SnapPoint> snaps;
    g.appendSnapPoints(snaps);
    std::vector<std::int32_t> kinds;
    for (const SnapPoint& s : snaps)
        kinds.push_back(s.kind);
    return kinds;
}

inline QVector<SnapPoint> snapsOf(const ElementGeometry& g)
{
    QVector<SnapPoint> snaps;
    g.appendSnapPoints(snaps);
    return snaps;
}

// Renders SVG elements drawn in millimetres at 20 pixels per millimetre on a white page.
class SvgRenderer
{
public:
    SvgRenderer(double x, double y, double width, double height) : m_x(x), m_y(y), m_w(width), m_h(height) {}

    void render(const std::string& name, const std::string& elements)
    {
        auto num = [](double v) { return std::to_string(v); };
        const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(m_w * 20) +
                                "\" height=\"" + num(m_h * 20) + "\" viewBox=\"" + num(m_x) + " " + num(m_y) +
                                " " + num(m_w) + " " + num(m_h) + "\"><rect x=\"" + num(m_x) + "\" y=\"" +
                                num(m_y) + "\" width=\"" + num(m_w) + "\" height=\"" + num(m_h) +
                                "\" fill=\"white\"/>" + elements + "</svg>";
        tsupport::WriteBytes(m_dir.file(name + ".svg"), svg);
        const tsupport::ProcessResult r = tsupport::RunProgram(
            "/usr/bin/rsvg-convert", {"-o", m_dir.file(name + ".png"), m_dir.file(name + ".svg")});
        REQUIRE_MESSAGE(r.exitCode == 0, r.err);
    }

    // Pixels differing by more than a quarter of full range: the anti-aliasing of one shape drawn
    // twice stays below that, a displaced or reshaped edge does not.
    double differing(const std::string& a, const std::string& b)
    {
        const tsupport::ProcessResult r =
            tsupport::RunProgram("/usr/bin/compare", {"-metric", "AE", "-fuzz", "25%", m_dir.file(a + ".png"),
                                                      m_dir.file(b + ".png"), "null:"});
        REQUIRE_MESSAGE(r.exitCode <= 1, r.err);
        return std::strtod(r.err.c_str(), nullptr);
    }

private:
    tsupport::TempDir m_dir;
    double m_x, m_y, m_w, m_h;
};

} // namespace shapetest

namespace doctest {
// Geometries print as their kind and address, so that identity checks can say what they got.
template <typename T> struct StringMaker<std::shared_ptr<T>>
{
    static String convert(const std::shared_ptr<T>& p)
    {
        if (!p)
            return "null";
        return String(p->typeName()) + " at " + toString(static_cast<const void*>(p.get()));
    }
};
} // namespace doctest
