#pragma once
// The nesting benchmark's job: 30 rectangles (sides 40 to 300 mm, drawn once from Python's
// random.Random(20261214).randint(40, 300)) on one 1220 x 2440 mm sheet, 6 mm apart, 4 turns.
// Both engines read it here, and both write their placements in one text form that
// bench/nest_run_check.py judges with Shapely.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace bench {

struct NestRect
{
    double w, h;
};

inline const std::vector<NestRect>& NestRects()
{
    static const std::vector<NestRect> rects{
        {87, 196},  {215, 77},  {59, 162},  {124, 81},  {193, 71},  {52, 100},  {98, 57},   {248, 134},
        {73, 127},  {94, 135},  {55, 71},   {150, 142}, {96, 200},  {271, 150}, {135, 190}, {67, 195},
        {233, 146}, {212, 128}, {128, 142}, {300, 246}, {103, 174}, {112, 224}, {219, 69},  {145, 213},
        {129, 225}, {86, 133},  {43, 206},  {226, 175}, {174, 244}, {157, 194},
    };
    return rects;
}

constexpr double kSheetWidth = 1220, kSheetHeight = 2440, kNestSpacing = 6;
constexpr int kNestRotations = 4;

struct PlacedOutline
{
    std::vector<std::pair<double, double>> points; // mm
};

// Net area of the placed parts over the area of their bounding box.
inline double PlacedUtilisation(const std::vector<PlacedOutline>& placed, const std::vector<double>& areas)
{
    if (placed.empty())
        return 0;
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300, net = 0;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        net += areas[i];
        for (const auto& [x, y] : placed[i].points) {
            x0 = std::min(x0, x);
            y0 = std::min(y0, y);
            x1 = std::max(x1, x);
            y1 = std::max(y1, y);
        }
    }
    return net / ((x1 - x0) * (y1 - y0));
}

// $QUARVEL_NEST_EXPORT/<name>.txt opened for writing; null when no folder is given or it fails.
inline std::FILE* OpenExport(const std::string& name)
{
    const char* folder = std::getenv("QUARVEL_NEST_EXPORT");
    if (!folder || !*folder)
        return nullptr;
    return std::fopen((std::string(folder) + "/" + name + ".txt").c_str(), "w");
}

// One line per placed outline, "x y x y ...", into $QUARVEL_NEST_EXPORT/<name>.txt when that
// folder is given.
inline void ExportPlacement(const std::string& name, const std::vector<PlacedOutline>& placed)
{
    std::FILE* f = OpenExport(name);
    if (!f)
        return;
    for (const PlacedOutline& o : placed) {
        for (const auto& [x, y] : o.points)
            std::fprintf(f, "%.9g %.9g ", x, y);
        std::fprintf(f, "\n");
    }
    std::fclose(f);
}

} // namespace bench
