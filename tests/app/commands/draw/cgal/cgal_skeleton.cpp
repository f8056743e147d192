// CGAL's interior straight skeleton of one simple polygon, as the outside judge of the centre
// lines: for a convex polygon it is the medial axis. Reads "n x0 y0 ..." from standard input and
// writes the total length of the skeleton's edges that are not polygon edges.

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/create_straight_skeleton_2.h>

#include <cmath>
#include <iostream>

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Polygon = CGAL::Polygon_2<Kernel>;

int main()
{
    std::size_t n = 0;
    if (!(std::cin >> n) || n < 3)
        return 1;
    Polygon polygon;
    for (std::size_t i = 0; i < n; ++i) {
        double x = 0, y = 0;
        if (!(std::cin >> x >> y))
            return 1;
        polygon.push_back(Kernel::Point_2(x, y));
    }
    if (polygon.is_clockwise_oriented())
        polygon.reverse_orientation();
    const auto skeleton =
        CGAL::create_interior_straight_skeleton_2(polygon.vertices_begin(), polygon.vertices_end(), Kernel());
    if (!skeleton)
        return 2;
    double total = 0;
    for (auto h = skeleton->halfedges_begin(); h != skeleton->halfedges_end(); ++h) {
        if (!h->is_bisector())
            continue;
        const auto a = h->vertex()->point();
        const auto b = h->opposite()->vertex()->point();
        // Each edge is met once from each side.
        total += 0.5 * std::sqrt(CGAL::to_double(CGAL::squared_distance(a, b)));
    }
    std::cout.precision(17);
    std::cout << total << "\n";
    return 0;
}
