#pragma once
// Binary STL files for the mesh tests, written by numpy through Debian's python3 so that the
// reader under test never checks files of its own making.

#include "testsupport.h"

#include <doctest/doctest.h>

#include <string>

namespace stlfixtures {

// Python that defines write(path, normals, corners, declared=None, header=b'...', tail=b'') and
// box(sx, sy, sz) -> (normals, corners): the twelve outward-facing triangles of [0, sx] x [0, sy]
// x [0, sz]. Arrays are float32, corners shaped (n, 3, 3).
inline const char* pythonPrelude()
{
    return R"(
import sys, struct, numpy as np
REC = np.dtype([('n', '<f4', 3), ('v', '<f4', (3, 3)), ('a', '<u2')])
def write(path, normals, corners, declared=None, header=b'quarvel test mesh', tail=b''):
    corners = np.asarray(corners, np.float32).reshape(-1, 3, 3)
    a = np.zeros(len(corners), REC)
    a['n'] = np.asarray(normals, np.float32).reshape(-1, 3)
    a['v'] = corners
    count = len(corners) if declared is None else declared
    data = header.ljust(80, b' ')[:80] + struct.pack('<I', count) + a.tobytes() + tail
    open(path, 'wb').write(data)
    return data
def box(sx, sy, sz):
    p = lambda i, j, k: (i * sx, j * sy, k * sz)
    quads = [((0,0,0),(0,1,0),(1,1,0),(1,0,0),(0,0,-1)), ((0,0,1),(1,0,1),(1,1,1),(0,1,1),(0,0,1)),
             ((0,0,0),(1,0,0),(1,0,1),(0,0,1),(0,-1,0)), ((0,1,0),(0,1,1),(1,1,1),(1,1,0),(0,1,0)),
             ((0,0,0),(0,0,1),(0,1,1),(0,1,0),(-1,0,0)), ((1,0,0),(1,1,0),(1,1,1),(1,0,1),(1,0,0))]
    corners, normals = [], []
    for a, b, c, d, n in quads:
        corners += [[p(*a), p(*b), p(*c)], [p(*a), p(*c), p(*d)]]
        normals += [n, n]
    return np.array(normals, np.float32), np.array(corners, np.float32)
)";
}

// Runs the prelude and then BODY with sys.argv[1:] = ARGS; the script must succeed.
inline std::string runPython(const std::string& body, const std::vector<std::string>& args)
{
    const tsupport::ProcessResult r = tsupport::RunPython(std::string(pythonPrelude()) + body, args);
    INFO(r.err);
    REQUIRE(r.exitCode == 0);
    return r.out;
}

// An sx x sy x sz box with a corner at the origin.
inline void writeBox(const std::string& path, double sx, double sy, double sz)
{
    runPython("normals, corners = box(float(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4]))\n"
              "write(sys.argv[1], normals, corners)\n",
              {path, std::to_string(sx), std::to_string(sy), std::to_string(sz)});
}

} // namespace stlfixtures
