#pragma once
// Single-precision surface objects (vertices, edges, facets) for drop-cutter queries, and the
// cutter location that every drop raises. Objects are immutable after construction except for
// the marked flag and the container chain.

#include "geom/Primitives.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

class ArenaAllocator;
class CPolyline;

namespace vx {

// One cutter location: 16 bytes, copied freely.
struct cl_point
{
    Pointf pos{0.0f, 0.0f, 0.0f};
    std::uint32_t value : 18;    // fraction in units of 1e-5
    std::uint32_t code : 3;      // orientation code of a z-level crossing
    std::uint32_t contact : 2;   // 0 none, 1 vertex, 2 edge, 3 facet
    std::uint32_t undropped : 1; // no drop has touched the point yet
    std::uint32_t corner : 1;
    std::uint32_t inNet : 1;
    std::uint32_t extra : 1;
    std::uint32_t sample : 1;
    std::uint32_t unused : 4; // kept zero so that whole records compare bytewise

    cl_point()
        : value(0), code(0), contact(0), undropped(1), corner(0), inNet(0), extra(0), sample(1), unused(0)
    {}
    // A fresh drop sample at p.
    explicit cl_point(const Point& p) : cl_point() { pos = Pointf(p); }
    Point Position() const { return Point(pos); }
};
static_assert(sizeof(cl_point) == 16, "cutter locations are packed into arenas by the thousand");

class cl_triangle;
class cl_line;
class cl_obj_point;

class cl_object
{
public:
    enum : std::uint8_t
    {
        kMarked = 1,
        kHorizontal = 2,
        kVertical = 4,
        kExtra = 8
    };

    explicit cl_object(const Point& normalVector) : normal(normalVector) {}
    // Copies start unlinked.
    cl_object(const cl_object& o) : flags(o.flags), normal(o.normal) {}
    cl_object& operator=(const cl_object& o)
    {
        flags = o.flags;
        normal = o.normal;
        return *this;
    }
    virtual ~cl_object() = default;

    virtual double MinZ() const = 0;
    virtual double MaxZ() const = 0;
    virtual bool Equals(const cl_object& other) const = 0;
    virtual std::size_t SizeBytes() const = 0;
    virtual const cl_triangle* AsTriangle() const { return nullptr; }
    virtual const cl_line* AsLine() const { return nullptr; }
    virtual const cl_obj_point* AsPoint() const { return nullptr; }
    virtual bool NearXY(const Point2d& q, double tol) const = 0;
    virtual bool OverlapsBox(const Point2d& min, const Point2d& max) const = 0;

    bool IsMarked() const { return flags & kMarked; }
    void SetMarked(bool on) { flags = on ? (flags | kMarked) : (flags & ~kMarked); }
    bool IsHorizontal() const { return flags & kHorizontal; }
    bool IsVertical() const { return flags & kVertical; }

    // Gives both objects the normal with the greater z.
    static void KeepUpperNormal(cl_object& a, cl_object& b);

    std::uint8_t flags = 0;
    Pointf normal;
    std::atomic<cl_object*> next{nullptr};
};

class cl_obj_point : public cl_object
{
public:
    cl_obj_point(const Point& p, const Point& normalVector) : cl_object(normalVector), pos(p) {}

    double MinZ() const override { return pos.z; }
    double MaxZ() const override { return pos.z; }
    bool Equals(const cl_object& other) const override;
    std::size_t SizeBytes() const override { return sizeof(*this); }
    const cl_obj_point* AsPoint() const override { return this; }
    bool NearXY(const Point2d& q, double tol) const override;
    bool OverlapsBox(const Point2d& min, const Point2d& max) const override;

    Pointf pos;
};

class cl_line : public cl_object
{
public:
    // Throws the text "vx::cl_line::cl_line() length is zero" for coincident ends. tol is the
    // limit on |dir.z| (horizontal) and on |dir.x|, |dir.y| (vertical).
    cl_line(const Point& a, const Point& b, const Point& normalVector, double tol);

    double MinZ() const override { return p0.z; }
    double MaxZ() const override { return p1.z; }
    bool Equals(const cl_object& other) const override;
    std::size_t SizeBytes() const override { return sizeof(*this); }
    const cl_line* AsLine() const override { return this; }
    bool NearXY(const Point2d& q, double tol) const override;
    bool OverlapsBox(const Point2d& min, const Point2d& max) const override;

    Pointf p0, p1; // p0 is the lower end
    Pointf dir;    // unit, upward
    float length = 0.0f;
    float slope = 100000.0f; // rise per horizontal run; 100000 for vertical edges
};

class cl_triangle : public cl_object
{
public:
    cl_triangle(const Point& a, const Point& b, const Point& c);

    double MinZ() const override { return p0.z; }
    double MaxZ() const override { return p2.z; }
    bool Equals(const cl_object& other) const override;
    std::size_t SizeBytes() const override { return sizeof(*this); }
    const cl_triangle* AsTriangle() const override { return this; }
    bool NearXY(const Point2d& q, double tol) const override;
    bool OverlapsBox(const Point2d& min, const Point2d& max) const override;

    Pointf p0, p1, p2; // ascending z
};

// XY predicates of the facet tests; points on an edge count as inside.
bool InsideTriangleXY(const Point& p, const Point& a, const Point& b, const Point& c);
bool InsideTriangleBarycentricXY(const Point& p, const Point& a, const Point& b, const Point& c);
// The same on coordinates scaled by 1e8 and truncated, decided exactly.
bool InsideTriangleExactXY(const Point& p, const Point& a, const Point& b, const Point& c);
// p and q on the same side of the line a-b (or on it).
bool SameSideXY(const Point& p, const Point& q, const Point& a, const Point& b);

// A list of cutter locations that several workers may grow at once, each only beside nodes of
// its own stretch: linking touches the two neighbours alone and the count is atomic.
class cl_point_list
{
public:
    struct node
    {
        cl_point* value = nullptr;
        node* prev = nullptr;
        node* next = nullptr;
    };

    cl_point_list() { m_head.prev = m_head.next = &m_head; }
    ~cl_point_list() { clear(); }
    cl_point_list(const cl_point_list&) = delete;
    cl_point_list& operator=(const cl_point_list&) = delete;

    node* begin() const { return m_head.next; }
    node* end() const { return const_cast<node*>(&m_head); }
    node* first() const { return m_head.next; }
    node* last() const { return m_head.prev; }
    bool empty() const { return size() == 0; }
    std::size_t size() const { return m_size.load(); }

    void push_back(cl_point* p) { insert(end(), p); }
    // Links a new node before `before` and returns it.
    node* insert(node* before, cl_point* p);
    // Unlinks every node; the points themselves belong to their allocator.
    void clear();

private:
    node m_head;
    std::atomic<std::size_t> m_size{0};
};

// A copy of p carved from the arena.
cl_point* AllocatePoint(ArenaAllocator& arena, const cl_point& p);
void ToPolyline(const cl_point_list& list, CPolyline& out);
// The stretch from `from` up to and including `to`.
void ToPolyline(const cl_point_list::node* from, const cl_point_list::node* to, CPolyline& out);
void ToVector(const cl_point_list& list, std::vector<cl_point>& out);
// For lists whose points were allocated one by one with new.
void FreePoints(cl_point_list& list);

} // namespace vx
