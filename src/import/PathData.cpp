/*
 * Reads SVG path data into subpaths of absolute segments, one command at a time. The run loop
 * picks the next command, which is a letter or, before bare numbers, the one remembered in
 * m_previous; execute then reads its arguments through the cursor and appends a segment. The
 * current point, the subpath start, the last control point and the previous command carry over
 * between calls, so a command's result depends on those before it. The subpath list is moved out
 * at the end, so a parser serves for one run.
 */
#include "import/PathData.h"

#include "svg/PathDataCursor.h"

#include <cmath>

namespace importlib::SvgImport {

namespace {

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool startsNumber(char c)
{
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

class PathDataParser
{
public:
    PathDataParser(std::string_view data, std::vector<std::string>& warnings)
        : m_cursor(data), m_warnings(warnings)
    {}

    std::vector<ImportSubpath> run()
    {
        while (true) {
            m_cursor.skipSeparators();
            if (m_cursor.atEnd())
                break;
            const char c = m_cursor.peek();
            char command = 0;
            // The letters e and E belong to the exponent of a number, so neither is taken as a
            // command.
            if (isAsciiLetter(c) && c != 'e' && c != 'E') {
                command = c;
                m_cursor.advance();
            } else if (m_cursor.numberFollows() && m_previous != 0) {
                // Bare numbers repeat the last command. After a moveto that is a lineto: "M 1 1 5
                // 5" gives MoveTo 1,1 and LineTo 5,5.
                command = m_previous;
            } else {
                break;
            }
            if (!execute(command)) {
                // An unknown letter, or numbers after a closepath: skipped up to the next command
                // letter, so that the loop always consumes something.
                skipNumbers();
                continue;
            }
            if (command != 'M' && command != 'm' && command != 'Z' && command != 'z') {
                m_cursor.skipSeparators();
                // Further argument sets of the same letter are read here: "L 1 1 2 2" gives two
                // lines. A moveto is left out because its repeats must become linetos, which the
                // outer loop gets from m_previous.
                while (startsNumber(m_cursor.peek())) {
                    execute(command);
                    m_cursor.skipSeparators();
                }
            }
        }
        return std::move(m_subpaths);
    }

private:
    float number()
    {
        // Starts at 0 so that the result is defined even if the cursor stores nothing.
        float value = 0.0f;
        m_cursor.readNumber(value);
        return value;
    }

    bool flag()
    {
        bool value = false;
        m_cursor.readFlag(value);
        return value;
    }

    // The origin for a command's coordinates: the current point for a lowercase (relative) letter,
    // 0,0 for an uppercase one.
    Vec2 base(char command) const { return command >= 'a' && command <= 'z' ? m_current : Vec2{}; }

    // Gives the segments of the open subpath, opening one at the current point if there is none.
    // After "M 0 0 L 9 0 Z", a further "L 5 5" thus starts a second subpath with MoveTo 0,0. Call
    // it before changing m_current, or that MoveTo lands on the wrong point. The reference holds
    // only until m_subpaths grows.
    std::vector<PathSegment>& ensureSubpath()
    {
        if (m_open < 0) {
            m_subpaths.push_back({});
            m_open = static_cast<long>(m_subpaths.size()) - 1;
            m_subpaths.back().segments.push_back(MoveTo{m_current.x, m_current.y});
            m_start = m_current;
        }
        return m_subpaths[static_cast<std::size_t>(m_open)].segments;
    }

    // Drops the numbers left behind by a command that can't repeat: in "Z 5 5 L 1 1" the reading
    // resumes at L.
    void skipNumbers()
    {
        while (true) {
            m_cursor.skipSeparators();
            const char c = m_cursor.peek();
            if (m_cursor.atEnd() || (isAsciiLetter(c) && c != 'e' && c != 'E'))
                return;
            if (!startsNumber(c))
                return; // the main loop ends the reading here
            float ignored = 0.0f;
            m_cursor.readNumber(ignored);
        }
    }

    // False when the command is unknown or a closepath: numbers may not repeat it.
    bool execute(char command)
    {
        // Taken once, before m_current moves, so all pairs of a relative curve count from the
        // segment's start. From 10,10 "c 1 0 2 0 3 0" has controls 11,10 and 12,10 and ends at
        // 13,10.
        const Vec2 b = base(command);
        switch (command) {
        case 'M':
        case 'm': {
            const float x = number();
            const float y = number();
            const Vec2 p{b.x + x, b.y + y};
            m_subpaths.push_back({});
            m_open = static_cast<long>(m_subpaths.size()) - 1;
            m_subpaths.back().segments.push_back(MoveTo{p.x, p.y});
            m_current = m_start = p;
            // Keeps the case of the letter, so that pairs after "m" stay relative.
            m_previous = command == 'M' ? 'L' : 'l';
            return true;
        }
        case 'L':
        case 'l': {
            const float x = number();
            const float y = number();
            const Vec2 p{b.x + x, b.y + y};
            ensureSubpath().push_back(LineTo{p.x, p.y});
            m_current = p;
            break;
        }
        case 'H':
        case 'h': {
            const float x = number();
            // Must come before the current point moves, since it may write a MoveTo there.
            auto& segments = ensureSubpath();
            m_current.x = command == 'h' ? m_current.x + x : x;
            segments.push_back(LineTo{m_current.x, m_current.y});
            break;
        }
        case 'V':
        case 'v': {
            const float y = number();
            auto& segments = ensureSubpath();
            m_current.y = command == 'v' ? m_current.y + y : y;
            segments.push_back(LineTo{m_current.x, m_current.y});
            break;
        }
        case 'C':
        case 'c': {
            float v[6];
            for (float& value : v)
                value = number();
            const CubicTo cubic{b.x + v[0], b.y + v[1], b.x + v[2], b.y + v[3], b.x + v[4], b.y + v[5]};
            ensureSubpath().push_back(cubic);
            m_control = {cubic.x2, cubic.y2};
            m_current = {cubic.x, cubic.y};
            break;
        }
        case 'S':
        case 's': {
            float v[4];
            for (float& value : v)
                value = number();
            // m_previous still names the command before this one, as it is updated only at the
            // end. Without a cubic before it, the first control point is the current point.
            const bool smooth =
                m_previous == 'C' || m_previous == 'c' || m_previous == 'S' || m_previous == 's';
            const Vec2 first = smooth ? reflected() : m_current;
            const CubicTo cubic{first.x, first.y, b.x + v[0], b.y + v[1], b.x + v[2], b.y + v[3]};
            ensureSubpath().push_back(cubic);
            m_control = {cubic.x2, cubic.y2};
            m_current = {cubic.x, cubic.y};
            break;
        }
        case 'Q':
        case 'q': {
            float v[4];
            for (float& value : v)
                value = number();
            const QuadTo quad{b.x + v[0], b.y + v[1], b.x + v[2], b.y + v[3]};
            ensureSubpath().push_back(quad);
            m_control = {quad.x1, quad.y1};
            m_current = {quad.x, quad.y};
            break;
        }
        case 'T':
        case 't': {
            const float x = number();
            const float y = number();
            const bool smooth =
                m_previous == 'Q' || m_previous == 'q' || m_previous == 'T' || m_previous == 't';
            // Stored even when nothing is reflected, because a following T mirrors it in turn.
            // After "Q 5 10 10 0", a T mirrors 5,10 about 10,0 and gets 15,-10.
            m_control = smooth ? reflected() : m_current;
            const QuadTo quad{m_control.x, m_control.y, b.x + x, b.y + y};
            ensureSubpath().push_back(quad);
            m_current = {quad.x, quad.y};
            break;
        }
        case 'A':
        case 'a': {
            const float rx = number();
            const float ry = number();
            const float rotation = number();
            // Single characters, so that the compact form "1150" reads as two flags and 50.
            const bool large = flag();
            const bool sweep = flag();
            const float x = number();
            const float y = number();
            // The sign of a radius carries no meaning, so it is dropped.
            const ArcTo arc{std::fabs(rx), std::fabs(ry), rotation, large, sweep, b.x + x, b.y + y};
            ensureSubpath().push_back(arc);
            m_current = {arc.x, arc.y};
            break;
        }
        case 'Z':
        case 'z':
            if (m_open >= 0) {
                ImportSubpath& subpath = m_subpaths[static_cast<std::size_t>(m_open)];
                subpath.segments.push_back(ClosePath{});
                subpath.closed = true;
            }
            // The pen returns to the subpath's start even when no subpath is open; the index of -1
            // makes the next drawing command open a new one.
            m_current = m_start;
            m_open = -1;
            m_previous = command;
            return false;
        default:
            m_warnings.push_back(std::string("Unknown path command: ") + command);
            m_previous = command;
            return false;
        }
        m_previous = command;
        return true;
    }

    // The last control point mirrored about the current point: with 8,6 and 10,10 it is 12,14.
    Vec2 reflected() const { return {2.0f * m_current.x - m_control.x, 2.0f * m_current.y - m_control.y}; }

    svg::PathDataCursor m_cursor;
    std::vector<std::string>& m_warnings;
    std::vector<ImportSubpath> m_subpaths;
    long m_open = -1; // index of the open subpath
    Vec2 m_current;
    Vec2 m_start;
    // In absolute coordinates: the second control point of a cubic, the only one of a quadratic.
    Vec2 m_control;
    // 0 until a command has been met, so data that begins with a number yields nothing.
    char m_previous = 0;
};

} // namespace

std::vector<ImportSubpath> parsePathData(std::string_view data, std::vector<std::string>& warnings)
{
    return PathDataParser(data, warnings).run();
}

} // namespace importlib::SvgImport
