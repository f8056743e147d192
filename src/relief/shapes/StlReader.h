#pragma once
// Binary STL files read into facets with unit normals: an 80-byte header, a little-endian facet
// count and 50-byte facets. ASCII STL is recognised only to be refused with a clear message.

#include "geom/Plane.h"

#include <cstdint>
#include <string>
#include <vector>

// The import commands read at most one facet fewer than this; a file declaring more is refused.
constexpr std::uint32_t kStlFaceLimit = 20000000;

enum class StlFailure
{
    None,
    CannotOpen,
    Header,
    TooManyFaces,
    Memory,
    // The file ends inside a facet.
    Truncated,
    NotFinite,
    Ascii
};

struct StlReadResult
{
    // Empty on success.
    std::wstring message;
    bool ok = false;
    StlFailure failure = StlFailure::None;
    // The facet, counted from 1, at which a Truncated or NotFinite read stopped; 0 otherwise.
    std::uint32_t face = 0;
};

// Fills faces (emptied first) with the usable facets in file order; after a failure it holds those
// accepted before it. Facets with an edge below 1e-5 or a zero cross product are skipped; a
// stored normal is made unit length, and a zero one is replaced by the right-hand normal of the
// corners. Room is reserved only for as many facets as the file's size can hold, so a count
// written in a short file costs no memory. Never throws.
StlReadResult readBinaryStl(const std::wstring& path, std::vector<CFace>& faces, std::uint32_t maxFaces);
