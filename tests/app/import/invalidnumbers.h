#pragma once
// Entities of every kind both DXF readers turn into shapes, each with one of its numbers replaced
// by one that is not finite (or too large for a double), followed by a sound LINE on layer "Ok".
// The section starts the file, so the poisoned entity's "0" line is line 5.

#include <string>
#include <utility>
#include <vector>

namespace invalidnumbers {

using Pairs = std::vector<std::pair<int, std::string>>;

struct Entity
{
    const char* kind;
    Pairs pairs; // after the entity's "0" pair; VERTEX and SEQEND pairs included
};

inline const std::vector<Entity>& entities()
{
    static const std::vector<Entity> all{
        {"LINE", {{8, "L"}, {10, "1"}, {20, "2"}, {30, "0"}, {11, "3"}, {21, "4"}, {31, "0"}}},
        {"CIRCLE",
         {{8, "L"}, {10, "5"}, {20, "5"}, {30, "0"}, {40, "2"}, {210, "0"}, {220, "0"}, {230, "1"}}},
        {"ARC",
         {{8, "L"},
          {10, "0"},
          {20, "0"},
          {30, "0"},
          {40, "3"},
          {50, "10"},
          {51, "200"},
          {210, "0"},
          {220, "0"},
          {230, "1"}}},
        {"ELLIPSE",
         {{8, "L"},
          {10, "0"},
          {20, "0"},
          {30, "0"},
          {11, "4"},
          {21, "0"},
          {31, "0"},
          {40, "0.5"},
          {41, "0"},
          {42, "6.283185307179586"}}},
        {"LWPOLYLINE",
         {{8, "L"},
          {100, "AcDbPolyline"},
          {90, "3"},
          {70, "0"},
          {10, "0"},
          {20, "0"},
          {42, "0.5"},
          {10, "5"},
          {20, "0"},
          {10, "5"},
          {20, "5"},
          {210, "0"},
          {220, "0"},
          {230, "1"}}},
        {"POLYLINE", {{8, "L"},      {66, "1"}, {10, "0"}, {20, "0"}, {30, "0"},    {70, "0"},
                      {0, "VERTEX"}, {8, "L"},  {10, "0"}, {20, "0"}, {30, "0"},    {42, "0.5"},
                      {0, "VERTEX"}, {8, "L"},  {10, "5"}, {20, "0"}, {30, "0"},    {0, "VERTEX"},
                      {8, "L"},      {10, "5"}, {20, "5"}, {30, "0"}, {0, "SEQEND"}}},
        {"SPLINE", {{8, "L"},  {100, "AcDbSpline"}, {70, "0"}, {71, "3"}, {72, "8"}, {73, "4"}, {74, "0"},
                    {40, "0"}, {40, "0"},           {40, "0"}, {40, "0"}, {40, "1"}, {40, "1"}, {40, "1"},
                    {40, "1"}, {10, "0"},           {20, "0"}, {30, "0"}, {10, "1"}, {20, "2"}, {30, "0"},
                    {10, "3"}, {20, "2"},           {30, "0"}, {10, "4"}, {20, "0"}, {30, "0"}}},
    };
    return all;
}

inline const std::vector<std::string>& badValues()
{
    static const std::vector<std::string> all{"nan", "inf", "-inf", "1e400"};
    return all;
}

// Coordinates, radii, bulges, scales, angles and the extrusion.
inline bool isPlacingNumber(int code)
{
    return (code >= 10 && code <= 51) || (code >= 210 && code <= 230);
}

inline std::string pairText(const Pairs& pairs)
{
    std::string text;
    for (const auto& [code, value] : pairs)
        text += std::to_string(code) + "\n" + value + "\n";
    return text;
}

// The entity with pairs[poisoned] given the bad value, then the sound line, in an ENTITIES section.
inline std::string drawing(const Entity& entity, std::size_t poisoned, const std::string& bad)
{
    Pairs pairs = entity.pairs;
    if (poisoned < pairs.size())
        pairs[poisoned].second = bad;
    return "0\nSECTION\n2\nENTITIES\n0\n" + std::string(entity.kind) + "\n" + pairText(pairs) +
           "0\nLINE\n8\nOk\n10\n0\n20\n0\n30\n0\n11\n1\n21\n1\n31\n0\n0\nENDSEC\n0\nEOF\n";
}

// f(code, bad value, drawing) for every number of the entity, with every bad value in turn.
template <class F> void forEachPoisoned(const Entity& entity, F&& f)
{
    for (std::size_t i = 0; i < entity.pairs.size(); ++i)
        if (isPlacingNumber(entity.pairs[i].first))
            for (const std::string& bad : badValues())
                f(entity.pairs[i].first, bad, drawing(entity, i, bad));
}

} // namespace invalidnumbers
