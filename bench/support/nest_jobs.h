#pragma once
// The nesting benchmark's jobs beyond the sheet of rectangles: parts like those a CNC router cuts
// (outlines of arcs and lines, most with round holes), the letters of a sign cut from a bold font,
// and many tiny parts. Every outline is in mm, counter-clockwise, first point not repeated; both
// engines read them here.

#include "nest_sheet.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace bench {

using Ring = std::vector<std::pair<double, double>>;

struct NestShape
{
    Ring outline;
    std::vector<Ring> holes;
};

struct NestJob
{
    std::string name;
    std::vector<NestShape> shapes;
    int rotations = 8;
};

inline double RingArea(const Ring& r)
{
    double a = 0;
    for (std::size_t i = 0, j = r.size() - 1; i < r.size(); j = i++)
        a += r[j].first * r[i].second - r[i].first * r[j].second;
    return a / 2;
}

inline void Orient(Ring& r, bool counterClockwise)
{
    if ((RingArea(r) > 0) != counterClockwise)
        std::reverse(r.begin(), r.end());
}

inline double NetArea(const NestShape& s)
{
    double a = std::fabs(RingArea(s.outline));
    for (const Ring& h : s.holes)
        a -= std::fabs(RingArea(h));
    return a;
}

// An arc about (cx, cy) from angle a0 to a1 (radians), n segments, end point included.
inline void AddArc(Ring& r, double cx, double cy, double radius, double a0, double a1, int n)
{
    for (int i = 0; i <= n; ++i) {
        const double a = a0 + (a1 - a0) * i / n;
        r.emplace_back(cx + radius * std::cos(a), cy + radius * std::sin(a));
    }
}

inline Ring Circle(double cx, double cy, double radius, int n)
{
    Ring r;
    AddArc(r, cx, cy, radius, 0, 2 * M_PI * (n - 1) / n, n - 1);
    return r;
}

inline Ring RoundedRect(double w, double h, double radius)
{
    Ring r;
    AddArc(r, w - radius, radius, radius, -M_PI / 2, 0, 8);
    AddArc(r, w - radius, h - radius, radius, 0, M_PI / 2, 8);
    AddArc(r, radius, h - radius, radius, M_PI / 2, M_PI, 8);
    AddArc(r, radius, radius, radius, M_PI, 1.5 * M_PI, 8);
    return r;
}

// 24 parts as a router cuts them: plates with rounded corners and bolt holes, flanges, slotted
// bars and filleted brackets, in four sizes each.
inline NestJob CncJob()
{
    NestJob job{"cnc", {}, 8};
    for (int i = 0; i < 6; ++i) {
        const double s = 1.0 + 0.25 * (i % 4);
        NestShape plate{RoundedRect(160 * s, 100 * s, 12), {}};
        plate.holes = {Circle(25 * s, 25 * s, 8, 24), Circle(135 * s, 25 * s, 8, 24),
                       Circle(25 * s, 75 * s, 8, 24), Circle(135 * s, 75 * s, 8, 24)};
        job.shapes.push_back(plate);

        NestShape flange{Circle(0, 0, 70 * s, 64), {Circle(0, 0, 35 * s, 48)}};
        for (int k = 0; k < 4; ++k)
            flange.holes.push_back(Circle(52 * s * std::cos(k * M_PI / 2 + M_PI / 4),
                                          52 * s * std::sin(k * M_PI / 2 + M_PI / 4), 5, 16));
        job.shapes.push_back(flange);

        NestShape bar;
        AddArc(bar.outline, 220 * s, 20, 20, -M_PI / 2, M_PI / 2, 16);
        AddArc(bar.outline, 20, 20, 20, M_PI / 2, 1.5 * M_PI, 16);
        Ring slot;
        AddArc(slot, 150 * s, 20, 7, -M_PI / 2, M_PI / 2, 12);
        AddArc(slot, 60, 20, 7, M_PI / 2, 1.5 * M_PI, 12);
        bar.holes.push_back(slot);
        job.shapes.push_back(bar);

        NestShape bracket;
        const double a = 140 * s, t = 35;
        bracket.outline = {{0, 0}, {a, 0}, {a, t}};
        AddArc(bracket.outline, t + 15, t + 15, 15, -M_PI / 2, -M_PI, 8);
        bracket.outline.emplace_back(t, a);
        bracket.outline.emplace_back(0, a);
        bracket.holes = {Circle(a - 20, t / 2, 6, 16), Circle(t / 2, a - 20, 6, 16)};
        job.shapes.push_back(bracket);
    }
    for (NestShape& p : job.shapes) {
        Orient(p.outline, true);
        for (Ring& h : p.holes)
            Orient(h, true);
    }
    return job;
}

// The letters of a sign, 250 mm high, from DejaVu Sans Bold: curves flattened to 6 segments,
// counters (the holes of A, B, D, O, P, R) kept as holes.
inline NestJob LettersJob()
{
    NestJob job{"letters", {}, 8};
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) ||
        FT_New_Face(library, "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", 0, &face))
        return job;
    struct Walk
    {
        std::vector<Ring> rings;
        double scale = 1;
        double x = 0, y = 0;
        void to(double nx, double ny)
        {
            rings.back().emplace_back(nx * scale, ny * scale);
            x = nx;
            y = ny;
        }
    };
    FT_Outline_Funcs funcs{};
    funcs.move_to = [](const FT_Vector* p, void* u) {
        auto* w = static_cast<Walk*>(u);
        w->rings.emplace_back();
        w->to(double(p->x), double(p->y));
        return 0;
    };
    funcs.line_to = [](const FT_Vector* p, void* u) {
        static_cast<Walk*>(u)->to(double(p->x), double(p->y));
        return 0;
    };
    funcs.conic_to = [](const FT_Vector* c, const FT_Vector* p, void* u) {
        auto* w = static_cast<Walk*>(u);
        const double x0 = w->x, y0 = w->y;
        for (int i = 1; i <= 6; ++i) {
            const double t = i / 6.0, m = 1 - t;
            w->to(m * m * x0 + 2 * m * t * double(c->x) + t * t * double(p->x),
                  m * m * y0 + 2 * m * t * double(c->y) + t * t * double(p->y));
        }
        return 0;
    };
    funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* p, void* u) {
        auto* w = static_cast<Walk*>(u);
        const double x0 = w->x, y0 = w->y;
        for (int i = 1; i <= 6; ++i) {
            const double t = i / 6.0, m = 1 - t;
            w->to(m * m * m * x0 + 3 * m * m * t * double(c1->x) + 3 * m * t * t * double(c2->x) +
                      t * t * t * double(p->x),
                  m * m * m * y0 + 3 * m * m * t * double(c1->y) + 3 * m * t * t * double(c2->y) +
                      t * t * t * double(p->y));
        }
        return 0;
    };
    for (const char letter : std::string("ABDEFGHKMNOPRSUW")) {
        if (FT_Load_Char(face, FT_ULong(letter), FT_LOAD_NO_SCALE))
            continue;
        Walk walk;
        walk.scale = 250.0 / double(face->units_per_EM);
        FT_Outline_Decompose(&face->glyph->outline, &funcs, &walk);
        NestShape shape;
        for (Ring& r : walk.rings) {
            if (r.size() > 1 && r.front() == r.back())
                r.pop_back();
            if (r.size() < 3)
                continue;
            if (shape.outline.empty() || std::fabs(RingArea(r)) > std::fabs(RingArea(shape.outline))) {
                if (!shape.outline.empty())
                    shape.holes.push_back(shape.outline);
                shape.outline = r;
            } else {
                shape.holes.push_back(r);
            }
        }
        Orient(shape.outline, true);
        for (Ring& h : shape.holes)
            Orient(h, true);
        job.shapes.push_back(std::move(shape));
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return job;
}

// count tiny parts: 3 mm squares and right triangles, alternating.
inline NestJob TinyJob(int count)
{
    NestJob job{"tiny" + std::to_string(count), {}, 8};
    for (int i = 0; i < count; ++i)
        job.shapes.push_back(i % 2 ? NestShape{{{0, 0}, {3, 0}, {0, 3}}, {}}
                                   : NestShape{{{0, 0}, {3, 0}, {3, 3}, {0, 3}}, {}});
    return job;
}

// count tiny parts as a traced drawing gives them: 3 mm squares, and triangles on a 3 mm base
// whose apex lies at random (in the upper half of the square above the base, to 1 micrometre), so
// that about half the parts are shapes of their own.
inline NestJob TinyDistinctJob(int count)
{
    NestJob job{"tinydistinct" + std::to_string(count), {}, 8};
    std::mt19937 rng(20261219u);
    std::uniform_int_distribution<int> x(0, 3000), y(1500, 3000);
    for (int i = 0; i < count; ++i) {
        if (i % 2 == 0) {
            job.shapes.push_back(NestShape{{{0, 0}, {3, 0}, {3, 3}, {0, 3}}, {}});
            continue;
        }
        const double ax = x(rng) / 1000.0, ay = y(rng) / 1000.0;
        job.shapes.push_back(NestShape{{{0, 0}, {3, 0}, {ax, ay}}, {}});
    }
    return job;
}

inline NestJob RectsJob()
{
    NestJob job{"rects", {}, kNestRotations};
    for (const NestRect& r : NestRects())
        job.shapes.push_back({{{0, 0}, {r.w, 0}, {r.w, r.h}, {0, r.h}}, {}});
    return job;
}

// Four standard sets of the nesting literature (bench/data/nest_standard_sets.txt: dagli, fu,
// mao, shirts), each scaled so that its strip width is the sheet's, 8 turns as the other jobs.
inline std::vector<NestJob> StandardJobs()
{
    std::vector<NestJob> jobs;
    std::ifstream in(QUARVEL_NEST_SETS);
    double scale = 1;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "set") {
            double width = 0;
            jobs.push_back({});
            words >> jobs.back().name >> width;
            scale = width > 0 ? kSheetWidth / width : 1;
        } else if (kind == "piece" && !jobs.empty()) {
            int quantity = 0;
            words >> quantity;
            Ring ring;
            for (double x = 0, y = 0; words >> x >> y;)
                ring.emplace_back(x * scale, y * scale);
            if (ring.size() > 1 && ring.front() == ring.back())
                ring.pop_back();
            Orient(ring, true);
            for (int q = 0; q < quantity; ++q)
                jobs.back().shapes.push_back({ring, {}});
        }
    }
    return jobs;
}

// The jobs by number, as the benchmarks' argument: the eight sets both engines are compared on.
inline const NestJob& JobAt(int k)
{
    static const std::vector<NestJob> jobs = [] {
        std::vector<NestJob> all{RectsJob(), CncJob(), LettersJob(), TinyJob(200)};
        for (NestJob& job : StandardJobs())
            all.push_back(std::move(job));
        return all;
    }();
    return jobs[std::size_t(k)];
}
constexpr int kJobCount = 8;

// Placed outlines with their holes, in the form bench/nest_run_check.py reads: a part per line,
// "x y x y ..." for the outline, then " | x y ..." for each hole.
inline void ExportShapes(const std::string& name, const std::vector<NestShape>& placed)
{
    std::FILE* f = OpenExport(name);
    if (!f)
        return;
    for (const NestShape& s : placed) {
        for (const auto& [x, y] : s.outline)
            std::fprintf(f, "%.9g %.9g ", x, y);
        for (const Ring& h : s.holes) {
            std::fprintf(f, "| ");
            for (const auto& [x, y] : h)
                std::fprintf(f, "%.9g %.9g ", x, y);
        }
        std::fprintf(f, "\n");
    }
    std::fclose(f);
}

inline double ShapesUtilisation(const std::vector<NestShape>& placed)
{
    std::vector<PlacedOutline> outlines;
    std::vector<double> areas;
    for (const NestShape& s : placed) {
        outlines.push_back({s.outline});
        areas.push_back(NetArea(s));
    }
    return PlacedUtilisation(outlines, areas);
}

} // namespace bench
