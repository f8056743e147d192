// CGAL's Minkowski sum of two integer polygons, as the outside judge of the no-fit polygons.
// Reads "n x0 y0 ... " twice from standard input (A, then B), writes the boundaries of A (+) B,
// one per line: "outer" or "hole", then the point count and the points.

#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/minkowski_sum_2.h>

#include <iostream>

using Kernel = CGAL::Exact_predicates_exact_constructions_kernel;
using Polygon = CGAL::Polygon_2<Kernel>;

namespace {

bool readPolygon(Polygon& out)
{
    std::size_t n = 0;
    if (!(std::cin >> n))
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        double x = 0, y = 0; // integer values, exact in a double
        if (!(std::cin >> x >> y))
            return false;
        out.push_back(Kernel::Point_2(x, y));
    }
    if (out.is_clockwise_oriented())
        out.reverse_orientation();
    return true;
}

void write(const char* kind, const Polygon& p)
{
    std::cout << kind << ' ' << p.size();
    for (auto v = p.vertices_begin(); v != p.vertices_end(); ++v)
        std::cout << ' ' << CGAL::to_double(v->x()) << ' ' << CGAL::to_double(v->y());
    std::cout << '\n';
}

} // namespace

int main()
{
    Polygon a, b;
    if (!readPolygon(a) || !readPolygon(b))
        return 2;
    const auto sum = CGAL::minkowski_sum_2(a, b);
    std::cout.precision(17);
    write("outer", sum.outer_boundary());
    for (auto h = sum.holes_begin(); h != sum.holes_end(); ++h)
        write("hole", *h);
    return 0;
}
