/*
 * Sends the unnamed constructor through the named one, so the identifier is made in one place.
 */
#include "machining/MachiningBoundary.h"

#include "base/uniqueid.h"

#include <utility>

MachiningBoundary::MachiningBoundary(std::vector<Point> points) : MachiningBoundary(std::move(points), {}) {}

MachiningBoundary::MachiningBoundary(std::vector<Point> points, std::wstring name)
    : m_points(std::move(points)), m_id(vx::MakeUniqueId("BOUNDARY")), m_name(std::move(name))
{}
