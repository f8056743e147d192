#include "relief/shapes/StlReader.h"

#include "stlfixtures.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::wstring wide(const std::string& path)
{
    return std::wstring(path.begin(), path.end());
}

// Random triangles with normals of every kind, and the facets numpy expects the reader to keep:
// degenerate ones dropped, stored normals made unit in double, zero ones replaced by the float
// cross product (v2 - v1) x (v3 - v1) normalised in double. The header begins with "solid" but the
// size is exact, so it is a binary file. Expected records: nine corner floats, three normal floats.
const char* kMixedMesh = R"(
rng = np.random.default_rng(7)
n = 300
corners = rng.uniform(-50, 50, (n, 3, 3)).astype(np.float32)
normals = rng.uniform(-3, 3, (n, 3)).astype(np.float32)
normals[rng.random(n) < 0.3] = 0
corners[0] = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]; normals[0] = (0, 0, 0)
corners[1] = [(0, 0, 0), (0, 1, 0), (1, 0, 0)]; normals[1] = (0, 0, 2)
corners[2] = [(0, 0, 0), (1, 1, 1), (2, 2, 2)]; normals[2] = (1, 0, 0)
corners[3] = [(0, 0, 0), (4e-6, 0, 0), (0, 1, 0)]; normals[3] = (0, 0, 1)
corners[4] = [(5, 5, 5), (5, 5, 5 + 8e-6), (7, 5, 5)]
corners[5] = [(1, 1, 1), (2, 2, 2), (1, 1, 1)]
write(sys.argv[1], normals, corners, header=b'solid made by numpy')
write(sys.argv[2], normals, corners, tail=b'trailing bytes are not facets')
write(sys.argv[3], normals, corners, header=b'solid with a tail', tail=b'x' * 50)
p1, p2, p3 = corners[:, 0], corners[:, 1], corners[:, 2]
def dist(a, b):
    d = a - b
    return np.sqrt((d * d).astype(np.float64).sum(axis=1))
usable = (dist(p1, p2) >= 1e-5) & (dist(p2, p3) >= 1e-5) & (dist(p3, p1) >= 1e-5)
usable &= np.any(np.cross(p1 - p3, p2 - p3) != 0, axis=1)
stored = normals.astype(np.float64)
length = np.sqrt((stored * stored).sum(axis=1))
right = np.cross(p2 - p1, p3 - p1).astype(np.float64)
rlen = np.sqrt((right * right).sum(axis=1))
unit = np.where(length[:, None] != 0, stored / np.where(length == 0, 1, length)[:, None],
                right / np.where(rlen == 0, 1, rlen)[:, None])
usable &= (length != 0) | (rlen > 0)
expected = np.concatenate([corners.reshape(n, 9), unit.astype(np.float32)], axis=1)[usable]
expected.astype('<f4').tofile(sys.argv[4])
print(int(usable.sum()))
)";

std::vector<float> floatsOf(const std::string& bytes)
{
    std::vector<float> out(bytes.size() / sizeof(float));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
    return out;
}

} // namespace

TEST_CASE("facets read equal numpy's arrays: degenerate ones skipped, normals unit or rebuilt")
{
    tsupport::TempDir dir;
    const std::string expectedCount =
        stlfixtures::runPython(kMixedMesh, {dir.file("solid.stl"), dir.file("tail.stl"),
                                            dir.file("solidtail.stl"), dir.file("exp")});
    const std::vector<float> expected = floatsOf(tsupport::ReadBytes(dir.file("exp")));
    REQUIRE(expected.size() == std::stoul(expectedCount) * 12);

    for (const char* name : {"solid.stl", "tail.stl"}) {
        CAPTURE(name);
        std::vector<CFace> faces;
        const StlReadResult r = readBinaryStl(wide(dir.file(name)), faces, kStlFaceLimit);
        REQUIRE(r.ok);
        CHECK(r.message.empty());
        CHECK(r.failure == StlFailure::None);
        REQUIRE(faces.size() * 12 == expected.size());
        int cornerMismatches = 0;
        int normalMismatches = 0;
        for (std::size_t i = 0; i < faces.size(); ++i) {
            const float* e = &expected[i * 12];
            const CFace& f = faces[i];
            const float got[9] = {f.p1.x, f.p1.y, f.p1.z, f.p2.x, f.p2.y, f.p2.z, f.p3.x, f.p3.y, f.p3.z};
            for (int k = 0; k < 9; ++k)
                cornerMismatches += got[k] != e[k];
            normalMismatches += std::abs(f.normal.x - e[9]) > 1e-6f || std::abs(f.normal.y - e[10]) > 1e-6f ||
                                std::abs(f.normal.z - e[11]) > 1e-6f;
            CHECK(f.normal.Length() == doctest::Approx(1.0).epsilon(1e-6));
        }
        CHECK(cornerMismatches == 0);
        CHECK(normalMismatches == 0);
        // The two written facets: a zero normal takes the right-hand rule, (0, 0, 2) stays upward
        // against its clockwise corners.
        CHECK(faces[0].normal.IsIdentical(Pointf(0, 0, 1)));
        CHECK(faces[1].normal.IsIdentical(Pointf(0, 0, 1)));
        CHECK(faces[1].p2.IsIdentical(Pointf(0, 1, 0)));
    }

    // "solid" with a size that is not 84 + 50 n: an ASCII file as far as the reader can tell.
    std::vector<CFace> faces;
    const StlReadResult r = readBinaryStl(wide(dir.file("solidtail.stl")), faces, kStlFaceLimit);
    CHECK_FALSE(r.ok);
    CHECK(r.failure == StlFailure::Ascii);
    CHECK(faces.empty());
}

TEST_CASE("broken, oversized and ASCII files fail with their message and keep the facets before")
{
    tsupport::TempDir dir;
    // Three usable facets in each of the small files; the truncations are head -c of the whole file.
    stlfixtures::runPython(R"(
d = sys.argv[1]
corners = np.array([[(0, 0, 0), (1, 0, 0), (0, 1, 0)], [(0, 0, 1), (1, 0, 1), (0, 1, 1)],
                    [(0, 0, 2), (1, 0, 2), (0, 1, 2)]], np.float32)
normals = np.tile(np.float32([0, 0, 1]), (3, 1))
full = write(d + '/three.stl', normals, corners)
open(d + '/short.stl', 'wb').write(full[:83])
write(d + '/empty.stl', normals[:0], corners[:0])
open(d + '/two_of_three.stl', 'wb').write(full[:84 + 2 * 50 + 20])
write(d + '/declares_20m.stl', normals, corners, declared=20000000)
write(d + '/declares_19m.stl', normals[:1], corners[:1], declared=19999999)
nan = corners.copy(); nan[1, 2, 1] = np.nan
write(d + '/nan.stl', normals, nan)
inf = normals.copy(); inf[0, 0] = np.inf
write(d + '/inf_normal.stl', inf, corners)
)",
                           {dir.path()});
    // ASCII from another writer, and the same mesh written back as binary by it.
    stlfixtures::writeBox(dir.file("box.stl"), 10, 20, 30);
    const auto ascii = tsupport::RunProgram(
        "/usr/bin/admesh", {"--write-ascii-stl=" + dir.file("ascii.stl"),
                            "--write-binary-stl=" + dir.file("admesh.stl"), dir.file("box.stl")});
    REQUIRE(ascii.exitCode == 0);
    REQUIRE(tsupport::ReadBytes(dir.file("ascii.stl")).size() > 84);
    CHECK(tsupport::ReadBytes(dir.file("declares_19m.stl")).size() == 134);

    struct Case
    {
        const char* file;
        bool ok;
        StlFailure failure;
        const wchar_t* message;
        std::size_t faces;
        std::uint32_t face;
    };
    const Case cases[] = {
        {"three.stl", true, StlFailure::None, L"", 3, 0},
        {"admesh.stl", true, StlFailure::None, L"", 12, 0},
        {"missing.stl", false, StlFailure::CannotOpen, L"Cannot open file for read.", 0, 0},
        {"short.stl", false, StlFailure::Header, L"Error in STL header.", 0, 0},
        {"empty.stl", true, StlFailure::None, L"", 0, 0},
        {"two_of_three.stl", false, StlFailure::Truncated, L"Error reading face data.", 2, 3},
        {"declares_20m.stl", false, StlFailure::TooManyFaces, L"Too many faces in file.", 0, 0},
        {"declares_19m.stl", false, StlFailure::Truncated, L"Error reading face data.", 1, 2},
        {"nan.stl", false, StlFailure::NotFinite, L"Face 2 holds a number that is not finite.", 1, 2},
        {"inf_normal.stl", false, StlFailure::NotFinite, L"Face 1 holds a number that is not finite.", 0, 1},
        {"ascii.stl", false, StlFailure::Ascii,
         L"This is an ASCII STL file; only binary STL files can be read.", 0, 0},
    };
    for (const Case& c : cases) {
        CAPTURE(c.file);
        // Left-overs of an earlier read are cleared.
        std::vector<CFace> faces(5);
        const StlReadResult r = readBinaryStl(wide(dir.file(c.file)), faces, kStlFaceLimit);
        CHECK(r.ok == c.ok);
        CHECK(r.failure == c.failure);
        CHECK((r.message == c.message));
        CHECK(faces.size() == c.faces);
        CHECK(r.face == c.face);
        // Room for what the file can hold, not for what it declares: 19,999,999 facets would
        // have reserved about a gigabyte.
        CHECK(faces.capacity() <= 1024);
    }
}

TEST_CASE("the face limit refuses the declared count at the limit and reads the one below it")
{
    tsupport::TempDir dir;
    stlfixtures::writeBox(dir.file("box.stl"), 1, 2, 3);
    std::vector<CFace> faces;
    CHECK(readBinaryStl(wide(dir.file("box.stl")), faces, 13).ok);
    CHECK(faces.size() == 12);
    const StlReadResult r = readBinaryStl(wide(dir.file("box.stl")), faces, 12);
    CHECK(r.failure == StlFailure::TooManyFaces);
    CHECK(faces.empty());
}
