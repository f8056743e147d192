#include "svg/StrokeDashes.h"

#include <algorithm>
#include <cmath>

namespace svg {

namespace {

double coord(const QPointF& p, int axis)
{
    return axis == 0 ? p.x() : p.y();
}

// Where the segment a-b meets the line coord(axis) == value. The other coordinate is taken from
// the nearer end: from the far end a point 1e20 away would carry its rounding into the view.
QPointF onBoundary(const QPointF& a, const QPointF& b, int axis, double value)
{
    const QPointF& near = std::abs(value - coord(a, axis)) <= std::abs(value - coord(b, axis)) ? a : b;
    const double along = coord(b, axis) - coord(a, axis);
    const double across = coord(b, 1 - axis) - coord(a, 1 - axis);
    const double other = coord(near, 1 - axis) + (value - coord(near, axis)) * (across / along);
    return axis == 0 ? QPointF(value, other) : QPointF(other, value);
}

struct Clip
{
    double t0 = 0.0;
    double t1 = 1.0;
    QPointF from;
    QPointF to;
};

// The part of the segment a-b inside BOX (Liang and Barsky); false when it misses the box.
bool clipSegment(const QPointF& a, const QPointF& b, const QRectF& box, Clip& clip)
{
    clip = Clip{0.0, 1.0, a, b};
    int entryAxis = -1, exitAxis = -1;
    double entryValue = 0.0, exitValue = 0.0;
    for (int axis = 0; axis < 2; ++axis) {
        const double lo = axis == 0 ? box.left() : box.top();
        const double hi = axis == 0 ? box.right() : box.bottom();
        const double start = coord(a, axis);
        const double delta = coord(b, axis) - start;
        if (delta == 0.0) {
            if (start < lo || start > hi)
                return false;
            continue;
        }
        double tLo = (lo - start) / delta, tHi = (hi - start) / delta;
        double vLo = lo, vHi = hi;
        if (tLo > tHi) {
            std::swap(tLo, tHi);
            std::swap(vLo, vHi);
        }
        if (tLo > clip.t0) {
            clip.t0 = tLo;
            entryAxis = axis;
            entryValue = vLo;
        }
        if (tHi < clip.t1) {
            clip.t1 = tHi;
            exitAxis = axis;
            exitValue = vHi;
        }
        if (clip.t0 > clip.t1)
            return false;
    }
    if (entryAxis >= 0)
        clip.from = onBoundary(a, b, entryAxis, entryValue);
    if (exitAxis >= 0)
        clip.to = onBoundary(a, b, exitAxis, exitValue);
    return true;
}

double distance(const QPointF& a, const QPointF& b)
{
    return std::hypot(b.x() - a.x(), b.y() - a.y());
}

bool finite(const QPointF& p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

class Pattern
{
public:
    explicit Pattern(std::vector<double> lengths)
    {
        // An odd list repeats to make its dashes and gaps alternate.
        if (lengths.size() % 2 == 1)
            lengths.insert(lengths.end(), lengths.begin(), lengths.end());
        double sum = 0.0;
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            sum += lengths[i];
            m_ends.push_back(sum);
            if (i % 2 == 0)
                m_ink += lengths[i];
        }
    }

    double period() const { return m_ends.empty() ? 0.0 : m_ends.back(); }
    double inkShare() const { return m_ink / period(); }
    std::size_t size() const { return m_ends.size(); }

    // Phase after going DISTANCE further from phase P, both in [0, period).
    double advanced(double p, double distance) const
    {
        const double q = std::fmod(p + distance, period());
        return q >= 0.0 && q < period() ? q : 0.0;
    }

    // The entry at phase P: the first whose end lies beyond P.
    std::size_t entryAt(double p) const
    {
        const auto it = std::upper_bound(m_ends.begin(), m_ends.end(), p);
        return it == m_ends.end() ? 0 : static_cast<std::size_t>(it - m_ends.begin());
    }
    double endOf(std::size_t entry) const { return m_ends[entry]; }

private:
    std::vector<double> m_ends; // running sums of the entries
    double m_ink = 0.0;
};

} // namespace

DashedStroke dashesInView(const QPainterPath& path, const std::vector<double>& pattern, double offset,
                          const QRectF& view, double maxSteps)
{
    DashedStroke result;
    const Pattern dashes(pattern);
    const double period = dashes.period();
    if (!(period > 0.0) || !std::isfinite(period)) {
        result.solid = true; // nothing to repeat: SVG then draws the line whole
        return result;
    }
    double start = std::isfinite(offset) ? std::fmod(offset, period) : 0.0;
    if (start < 0.0)
        start += period;
    if (!(start < period))
        start = 0.0;

    const QList<QPolygonF> polygons = path.toSubpathPolygons();

    // Pattern entries the walk below would visit, before any is made.
    double steps = 0.0;
    for (const QPolygonF& polygon : polygons)
        for (int i = 1; i < polygon.size(); ++i) {
            Clip clip;
            if (finite(polygon[i - 1]) && finite(polygon[i]) &&
                clipSegment(polygon[i - 1], polygon[i], view, clip)) {
                const QPointF d = clip.to - clip.from;
                steps += (std::hypot(d.x(), d.y()) / period + 2.0) * static_cast<double>(dashes.size());
            }
        }
    if (steps > maxSteps) {
        result.solid = true;
        result.inkShare = dashes.inkShare();
        return result;
    }

    for (const QPolygonF& polygon : polygons) {
        double p = start;
        bool open = false; // the last dash made goes on into the next segment
        for (int i = 1; i < polygon.size(); ++i) {
            const QPointF a = polygon[i - 1], b = polygon[i];
            const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
            if (!finite(a) || !finite(b) || !std::isfinite(length)) {
                open = false;
                continue;
            }
            if (length == 0.0)
                continue;
            Clip clip;
            if (!clipSegment(a, b, view, clip)) {
                open = false;
                p = dashes.advanced(p, length);
                continue;
            }
            // Distances to the cut points rather than fractions of the length: a fraction of 1e9
            // carries its rounding into the phase.
            if (clip.t0 > 0.0) {
                open = false;
                p = dashes.advanced(p, distance(a, clip.from));
            }
            const QPointF delta = clip.to - clip.from;
            const double total = std::hypot(delta.x(), delta.y());
            const QPointF unit = total > 0.0 ? delta / total : QPointF();
            double d = 0.0;
            // Every turn ends an entry or the segment; the bound only guards against rounding.
            for (double turns = 0.0; d < total && turns <= maxSteps; ++turns) {
                const std::size_t entry = dashes.entryAt(p);
                const bool on = entry % 2 == 0;
                const double rest = dashes.endOf(entry) - p;
                const bool ends = rest <= total - d;
                const double e = ends ? d + rest : total;
                if (on) {
                    if (!open)
                        result.dashes.moveTo(clip.from + unit * d);
                    result.dashes.lineTo(clip.from + unit * e);
                }
                open = on && !ends;
                if (ends) {
                    p = dashes.endOf(entry);
                    if (!(p < period))
                        p = 0.0;
                } else {
                    p = std::min(p + (total - d), dashes.endOf(entry));
                }
                d = e;
            }
            if (clip.t1 < 1.0) {
                open = false;
                p = dashes.advanced(p, distance(clip.to, b));
            }
        }
    }
    return result;
}

} // namespace svg
