#pragma once
// A named boundary polyline of the job setup. Every construction from points makes a fresh
// identifier; a copy keeps the original's.

#include "geom/Primitives.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class MachiningBoundary
{
public:
    explicit MachiningBoundary(std::vector<Point> points);
    MachiningBoundary(std::vector<Point> points, std::wstring name);

    const std::vector<Point>& GetPoints() const { return m_points; }
    void SetPoints(std::vector<Point> points) { m_points = std::move(points); }
    const std::string& GetId() const { return m_id; }
    const std::wstring& GetName() const { return m_name; }
    void SetName(std::wstring name) { m_name = std::move(name); }
    std::uint64_t GetTag() const { return m_tag; }
    void SetTag(std::uint64_t tag) { m_tag = tag; }

private:
    std::vector<Point> m_points;
    std::string m_id;
    std::wstring m_name;
    std::uint64_t m_tag = 0;
};
