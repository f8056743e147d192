/*
 * Reads a binary STL file block by block and turns its records into faces with unit normals.
 * readBinaryStl opens the file, then readOpened checks the format, the header and the declared
 * count before it touches a facet. buildFace judges each record: a usable one is appended, a
 * degenerate one is dropped, and a number that is not finite ends the whole read. Failures,
 * exceptions included, come back as an StlReadResult.
 */
#include "relief/shapes/StlReader.h"

#include "base/fileutil.h"
#include "geom/Primitives.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// 80 bytes of header text and the 4-byte facet count.
constexpr std::uint64_t kHeaderBytes = 84;
// Twelve 4-byte floats and a 2-byte attribute field: 48 + 2.
constexpr std::uint64_t kFacetBytes = 50;
// Facets taken from the file per read: the per-read cost would otherwise dominate.
constexpr std::uint64_t kChunkFacets = 1024;

enum class FacetVerdict
{
    Accept,
    Skip,
    NotFinite
};

// Closes the file on every way out of its scope, exceptions included. The pointer must not be
// null, so it is created only after the open has been checked.
struct FileCloser
{
    std::FILE* file;
    ~FileCloser() { std::fclose(file); }
};

StlReadResult failed(StlFailure kind, std::wstring message, std::uint32_t face = 0)
{
    StlReadResult r;
    r.message = std::move(message);
    r.ok = false;
    r.failure = kind;
    r.face = face;
    return r;
}

// Shifts build the number from little-endian bytes whatever the byte order of the machine, and
// memcpy avoids an unaligned or aliased access. The bytes 00 00 80 3F give 0x3F800000, which is
// 1.0.
float floatAt(const unsigned char* p)
{
    const std::uint32_t bits = std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) |
                               (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
    float f = 0.0f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Bytes of a regular file; 0 when the size cannot be known (a pipe, a device).
std::uint64_t regularFileSize(std::FILE* file)
{
    struct stat st
    {};
    if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0)
        return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

// Floats 0 to 2 are the stored normal and 3 to 11 the three corners; the two attribute bytes are
// not looked at. The face may be half filled unless the verdict is Accept.
FacetVerdict buildFace(const unsigned char* record, CFace& face)
{
    float v[12];
    for (int k = 0; k < 12; ++k) {
        v[k] = floatAt(record + 4 * k);
        // NaN would pass every degenerate test below and poison the bounds of the whole mesh.
        if (!std::isfinite(v[k]))
            return FacetVerdict::NotFinite;
    }
    face.p1 = Pointf(v + 3);
    face.p2 = Pointf(v + 6);
    face.p3 = Pointf(v + 9);
    if (!face.IsValid())
        return FacetVerdict::Skip;

    // In double: a tiny stored normal squared in float would underflow to a false zero.
    const double nx = v[0], ny = v[1], nz = v[2];
    const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
    // A stored normal of (0, 0, 2) has length 2 and becomes (0, 0, 1).
    if (length != 0.0) {
        face.normal = Pointf(static_cast<float>(nx / length), static_cast<float>(ny / length),
                             static_cast<float>(nz / length));
        return FacetVerdict::Accept;
    }
    // With no stored direction the corner order decides: (0,0,0), (1,0,0), (0,1,0) give a normal
    // of (0, 0, 1).
    const Pointf cross = (face.p2 - face.p1).Cross(face.p3 - face.p1);
    Point n(cross.x, cross.y, cross.z);
    if (!n.Normalize() || n.Length() <= 1e-5)
        return FacetVerdict::Skip;
    face.normal = Pointf(n);
    return FacetVerdict::Accept;
}

StlReadResult readOpened(std::FILE* file, std::vector<CFace>& faces, std::uint32_t maxFaces)
{
    unsigned char header[kHeaderBytes];
    const std::size_t got = std::fread(header, 1, kHeaderBytes, file);
    const std::uint64_t size = regularFileSize(file);
    // After a short read the count bytes were never filled in, so the count is taken as 0 instead.
    const std::uint32_t n = got == kHeaderBytes
                                ? std::uint32_t(header[80]) | (std::uint32_t(header[81]) << 8) |
                                      (std::uint32_t(header[82]) << 16) | (std::uint32_t(header[83]) << 24)
                                : 0;
    // A binary header may begin with "solid" too; only its size tells the two apart.
    if (got >= 5 && std::memcmp(header, "solid", 5) == 0 &&
        (got < kHeaderBytes || size != kHeaderBytes + kFacetBytes * std::uint64_t(n)))
        return failed(StlFailure::Ascii, L"This is an ASCII STL file; only binary STL files can be read.");
    // Tested after the ASCII check, so that a very short ASCII file gets its own message.
    if (got < kHeaderBytes)
        return failed(StlFailure::Header, L"Error in STL header.");
    // Zero is tested first because maxFaces - 1 would wrap round to the largest count. With a
    // limit of 10, 9 facets pass and 10 are refused.
    if (maxFaces == 0 || n > maxFaces - 1)
        return failed(StlFailure::TooManyFaces, L"Too many faces in file.");

    // A file of 184 bytes has room for (184 - 84) / 50 = 2 facets, whatever its count says. An
    // unknown size gives 0, and the vector then grows as it is filled.
    const std::uint64_t room = size > kHeaderBytes ? (size - kHeaderBytes) / kFacetBytes : 0;
    try {
        faces.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(n, room)));
    } catch (const std::exception&) {
        return failed(StlFailure::Memory, L"Not enough memory could be allocated.");
    }

    std::vector<unsigned char> buffer(kChunkFacets * kFacetBytes);
    std::uint32_t index = 0;
    while (index < n) {
        // A count of 2500 is read as 1024, 1024 and 452 facets.
        const std::uint64_t want = std::min<std::uint64_t>(kChunkFacets, n - index);
        const std::size_t read = std::fread(buffer.data(), 1, want * kFacetBytes, file);
        // A cut record at the end is left out, but the whole ones before it are still processed
        // before the truncation is reported.
        const std::uint64_t whole = read / kFacetBytes;
        for (std::uint64_t k = 0; k < whole; ++k, ++index) {
            CFace face;
            switch (buildFace(buffer.data() + k * kFacetBytes, face)) {
            case FacetVerdict::Skip:
                // This continues the for loop, which still advances index, so face numbers count
                // skipped facets too.
                continue;
            case FacetVerdict::NotFinite:
                return failed(StlFailure::NotFinite,
                              L"Face " + std::to_wstring(index + 1) + L" holds a number that is not finite.",
                              index + 1);
            case FacetVerdict::Accept:
                break;
            }
            try {
                faces.push_back(face);
            } catch (const std::exception&) {
                return failed(StlFailure::Memory, L"Not enough memory could be allocated.");
            }
        }
        if (whole < want)
            return failed(StlFailure::Truncated, L"Error reading face data.", index + 1);
    }
    StlReadResult r;
    r.ok = true;
    return r;
}

} // namespace

StlReadResult readBinaryStl(const std::wstring& path, std::vector<CFace>& faces, std::uint32_t maxFaces)
{
    faces.clear();
    try {
        std::FILE* file = vx::wfopen(path, "rb");
        if (!file)
            return failed(StlFailure::CannotOpen, L"Cannot open file for read.");
        const FileCloser closer{file};
        return readOpened(file, faces, maxFaces);
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so it has to be caught first, or lack of memory
        // would be reported as a file that cannot be opened.
        return failed(StlFailure::Memory, L"Not enough memory could be allocated.");
    } catch (const std::exception&) {
        // A path that cannot be put into UTF-8 names no file.
        return failed(StlFailure::CannotOpen, L"Cannot open file for read.");
    }
}
