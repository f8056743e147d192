#pragma once
// DXF drawings written by ezdxf for the import commands' tests, with what ezdxf itself says of
// them printed by the script.

#include "testsupport.h"

#include <doctest/doctest.h>

#include <sstream>
#include <string>
#include <vector>

namespace dxftests {

// Runs BODY after `doc = ezdxf.new(units=4)` and `msp = doc.modelspace()`, then saves the drawing
// as NAME in DIR. `extents(entities)` prints ezdxf's bounding box as "xmin ymin xmax ymax". Returns
// what the script printed.
inline std::string writeDxf(const tsupport::TempDir& dir, const std::string& name, const std::string& body)
{
    const std::string script =
        "import sys, ezdxf\n"
        "from ezdxf import bbox, path\n"
        "doc = ezdxf.new(units=4)\n"
        "msp = doc.modelspace()\n"
        "def extents(entities):\n"
        "    e = bbox.extents(entities)\n"
        "    print('%.9f %.9f %.9f %.9f' % (e.extmin.x, e.extmin.y, e.extmax.x, e.extmax.y))\n" +
        body + "\ndoc.saveas(sys.argv[1])\n";
    const auto run = tsupport::RunPython(script, {dir.file(name)});
    REQUIRE_MESSAGE(run.exitCode == 0, run.err);
    return run.out;
}

inline std::vector<double> numbers(const std::string& text)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    std::vector<double> values;
    double v = 0.0;
    while (in >> v)
        values.push_back(v);
    return values;
}

} // namespace dxftests
