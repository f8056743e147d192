#pragma once
// Judges a post's G-code by what LinuxCNC's interpreter makes of it: where the height of the tool
// is unknown (the start of the program, a program stop, after which the user may have zeroed the
// tool on the stock), the first move goes only up, to the safe height or above; from there, and
// after a tool change, no move below the safe height changes X or Y before the next feed move.
//
// The program runs with a work offset that puts its Z zero 80 mm below the machine's top, as on
// a real machine, so that a safe-Z move in machine coordinates (G53) lands where it would there.

#include "testsupport.h"

#include <doctest/doctest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace firstmoves {

constexpr double kWorkOffsetMM = -80.0;

// rs274's canonical calls for the program; the program's own output unit is kept.
inline std::string interpret(const std::string& gcode, const std::string& toolTable)
{
    tsupport::TempDir dir;
    const std::string table = dir.file("tools.tbl");
    tsupport::WriteBytes(table, toolTable);
    const std::string path = dir.file("job.ngc");
    tsupport::WriteBytes(path, "G21 G10 L2 P1 Z" + std::to_string(kWorkOffsetMM) + "\n" + gcode);
    const auto result = tsupport::RunRs274({"-t", table, "-g", path});
    REQUIRE_MESSAGE(result.exitCode == 0, (result.out + result.err));
    REQUIRE(result.out.find("PROGRAM_END()") != std::string::npos);
    return result.out;
}

// Where rs274 prints a height of the program (in the program's own unit).
inline double printedHeight(double programZ)
{
    return programZ;
}

// The faults found in rs274's output, one text each; safeZ in the coordinates rs274 prints.
inline std::vector<std::string> faults(const std::string& canon, double safeZ, double tolerance)
{
    std::vector<std::string> found;
    double x = 0, y = 0, z = 0;
    bool heightKnown = false;
    bool beforePlunge = true;
    std::istringstream in(canon);
    int n = 0;
    for (std::string line; std::getline(in, line); ++n) {
        // A stop hands the machine to the user; a tool change (M6) leaves the spindle where the
        // machine stands, which the post is to have lifted first.
        if (line.find("PROGRAM_STOP(") != std::string::npos) {
            heightKnown = false;
            beforePlunge = true;
            continue;
        }
        if (line.find("CHANGE_TOOL(") != std::string::npos) {
            beforePlunge = true;
            continue;
        }
        const bool feed =
            line.find("STRAIGHT_FEED(") != std::string::npos || line.find("ARC_FEED(") != std::string::npos;
        const size_t traverse = line.find("STRAIGHT_TRAVERSE(");
        if (feed) {
            if (!heightKnown)
                found.push_back("call " + std::to_string(n) + ": a feed move from an unknown height");
            const size_t open = line.find('(');
            if (line.find("STRAIGHT_FEED(") != std::string::npos)
                std::sscanf(line.c_str() + open + 1, "%lf, %lf, %lf", &x, &y, &z);
            heightKnown = true;
            beforePlunge = false;
            continue;
        }
        if (traverse == std::string::npos)
            continue;
        double nx = 0, ny = 0, nz = 0;
        REQUIRE(std::sscanf(line.c_str() + traverse + 18, "%lf, %lf, %lf", &nx, &ny, &nz) == 3);
        const bool crosses = std::fabs(nx - x) > tolerance || std::fabs(ny - y) > tolerance;
        if (!heightKnown) {
            if (crosses || nz < safeZ - tolerance)
                found.push_back("call " + std::to_string(n) + ": the first move from an unknown height is " +
                                line.substr(traverse));
            heightKnown = true;
        } else if (beforePlunge && crosses && (z < safeZ - tolerance || nz < safeZ - tolerance)) {
            found.push_back("call " + std::to_string(n) +
                            ": crosses below the safe height: " + line.substr(traverse));
        }
        x = nx;
        y = ny;
        z = nz;
    }
    return found;
}

} // namespace firstmoves
