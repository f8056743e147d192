#pragma once
// Runs a G-code program through LinuxCNC's stand-alone interpreter and reads back the feed moves
// it made of it.

#include "geom/Primitives.h"
#include "testsupport.h"

#include <sstream>
#include <string>
#include <vector>

namespace rs274 {

inline tsupport::ProcessResult run(const std::string& program)
{
    tsupport::TempDir dir;
    const std::string path = dir.file("job.ngc");
    tsupport::WriteBytes(path, program);
    return tsupport::RunRs274({"-g", path});
}

// The end points of the interpreter's STRAIGHT_FEED calls, in order.
inline std::vector<Point> feeds(const std::string& interpreterOutput)
{
    std::vector<Point> out;
    std::istringstream in(interpreterOutput);
    for (std::string l; std::getline(in, l);) {
        const std::size_t at = l.find("STRAIGHT_FEED(");
        if (at == std::string::npos)
            continue;
        Point p;
        char comma;
        std::istringstream args(l.substr(at + 14));
        args >> p.x >> comma >> p.y >> comma >> p.z;
        out.push_back(p);
    }
    return out;
}

} // namespace rs274
