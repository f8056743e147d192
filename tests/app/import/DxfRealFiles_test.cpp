// Drawings written by other programs: every supported entity ezdxf finds on a layer is one shape
// of ours on that layer, and every insertion one group.

#include "import/DxfImport.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <map>
#include <sstream>
#include <string>
#include <utility>

using namespace importlib;

namespace {

using Counts = std::map<std::pair<std::string, std::string>, int>;

// "layer<TAB>kind" lines: kind is "shape" or "group". A polyline needs two vertices to be drawn.
Counts ezdxfCounts(const std::string& path)
{
    // The raw string leaves `\t` for Python to turn into a tab. An INSERT is printed with an empty
    // layer, so insertions on different layers add up under one key, as they do in ourCounts.
    const char* const script = R"PY(
import sys, ezdxf
shapes = {'LINE', 'CIRCLE', 'ARC', 'ELLIPSE', 'LWPOLYLINE', 'POLYLINE', 'SPLINE'}
for e in ezdxf.readfile(sys.argv[1]).modelspace():
    t = e.dxftype()
    if (t == 'LWPOLYLINE' and len(e) < 2) or (t == 'POLYLINE' and len(e.vertices) < 2):
        continue
    if t in shapes:
        print(e.dxf.layer + '\tshape')
    elif t == 'INSERT':
        print('\tgroup')
)PY";
    const tsupport::ProcessResult run = tsupport::RunPython(script, {path});
    // REQUIRE ends the test case, so output cut short by a failed script is never counted.
    REQUIRE_MESSAGE(run.exitCode == 0, run.err);
    Counts counts;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        // "Cut<TAB>shape" gives the key {"Cut", "shape"}; "<TAB>group" has its tab at 0 and gives
        // {"", "group"}. A line with no tab becomes both halves of its key, since npos + 1 wraps
        // to 0, and so shows up as a mismatch.
        const auto tab = line.find('\t');
        ++counts[{line.substr(0, tab), line.substr(tab + 1)}];
    }
    return counts;
}

// Counts only the direct children of the root and does not descend into groups, just as iterating
// modelspace() yields an INSERT but not the contents of its block. The keys must stay the same as
// those the script prints.
Counts ourCounts(const ImportResult& result)
{
    Counts counts;
    for (const ImportElement& element : result.root.children) {
        if (const auto* shape = std::get_if<ImportShape>(&element.node))
            ++counts[{shape->layer, "shape"}];
        else if (std::holds_alternative<ImportGroup>(element.node))
            ++counts[{"", "group"}];
    }
    return counts;
}

// The map is sorted by key, so equal counts give equal strings, and a failed CHECK shows both
// sides in full, such as "Cut/shape=3 ".
std::string text(const Counts& counts)
{
    std::string out;
    for (const auto& [key, n] : counts)
        out += key.first + "/" + key.second + "=" + std::to_string(n) + " ";
    return out;
}

void compare(const std::string& path)
{
    // Callers run this in a loop, so a failure has to name its drawing.
    CAPTURE(path);
    const ImportResult result = DxfImport::readFile(path);
    std::string warnings;
    for (const std::string& w : result.warnings)
        warnings += w + "\n";
    CHECK_MESSAGE(result.warnings.empty(), warnings);
    const Counts theirs = ezdxfCounts(path);
    // Two empty results would compare equal; asking for at least two different layer and kind
    // pairs keeps the next check meaningful.
    CHECK(theirs.size() > 1);
    CHECK(text(ourCounts(result)) == text(theirs));
}

} // namespace

TEST_CASE("drawings saved by LibreCAD as R12 and as 2007")
{
    // Made by scripts/make-librecad-fixtures.sh through LibreCAD's own save dialog.
    for (const char* name : {"librecad-r12.dxf", "librecad-2007.dxf"})
        compare(std::string(QUARVEL_IMPORT_FIXTURES) + "/" + name);
}

TEST_CASE("drawings exported by Inkscape" * doctest::test_suite("slow"))
{
    tsupport::TempDir dir;
    const std::string svg = dir.file("layers.svg");
    tsupport::WriteBytes(svg, R"(<svg xmlns="http://www.w3.org/2000/svg"
  xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape" width="200mm" height="100mm" viewBox="0 0 200 100">
<g inkscape:groupmode="layer" inkscape:label="Cut" id="cut">
  <rect x="10" y="10" width="30" height="20" rx="4" fill="none" stroke="#000"/>
  <circle cx="60" cy="60" r="15" fill="none" stroke="#f00"/>
  <path d="M 100 10 L 150 10 L 125 40 Z" fill="none" stroke="#000"/>
</g>
<g inkscape:groupmode="layer" inkscape:label="Engrave" id="engrave">
  <path d="M 5 90 C 20 70 40 95 60 80 L 90 90 A 10 5 30 0 1 110 95" fill="none" stroke="#00f"/>
  <ellipse cx="160" cy="60" rx="20" ry="8" fill="none" stroke="#000"/>
  <polyline points="120,80 130,70 140,85 150,70" fill="none" stroke="#000"/>
</g>
</svg>
)");
    // Inkscape runs its export extensions with the python3 it finds first.
    for (const char* extension : {"org.ekips.output.dxf_outlines", "org.inkscape.output.dxf_twelve"}) {
        const std::string out = dir.file(std::string(extension) + ".dxf");
        // env sets PATH before it looks up inkscape, and HOME points into the temporary directory
        // rather than at the user's own settings.
        const tsupport::ProcessResult run = tsupport::RunProgram(
            "/usr/bin/env", {"PATH=/usr/bin:/bin", "HOME=" + dir.file("home"), "inkscape", svg,
                             "--export-filename=" + out, std::string("--export-extension=") + extension});
        // A failed export stops the whole test case, so the remaining extension is not tried.
        REQUIRE_MESSAGE(run.exitCode == 0, run.err);
        compare(out);
    }
}
