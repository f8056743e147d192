#include "poly/clipper_poly2.h"

#include "geom/Polyline.h"
#include "geom/Polyline2d.h"

clipper_poly2::clipper_poly2(const CPolyline& polyline)
{
    AddContour(polyline, false);
}

clipper_poly2::clipper_poly2(const CPolyline2d& polyline)
{
    AddContour(polyline, false);
}

clipper_poly2::clipper_poly2(const vx::clip::Path& path) : m_paths{path} {}

bool clipper_poly2::AddContour(const CPolyline& polyline, bool hole)
{
    m_paths.push_back(vx::clip::ToContour(polyline, hole));
    return true;
}

bool clipper_poly2::AddContour(const CPolyline2d& polyline, bool hole)
{
    m_paths.push_back(vx::clip::ToContour(polyline, hole));
    return true;
}
