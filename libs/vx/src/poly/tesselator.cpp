#include "poly/tesselator.h"

#include "base/require.h"

#include <GL/glu.h>

#include <cstdlib>

struct Tesselator::VertexRecord
{
    double x;
    double y;
    double z;
};

namespace {

// GLU takes every callback through one pointer type.
template <class Fn> _GLUfuncptr AsGluCallback(Fn fn)
{
    return reinterpret_cast<_GLUfuncptr>(fn);
}

// Contours are reduced first: GLU makes slivers of nearly collinear runs.
constexpr double kSimplifyTolerance = 1e-4;

} // namespace

Tesselator& Tesselator::Instance()
{
    // One per thread: the GLU object keeps state between calls and the callbacks find their
    // instance here, so sharing one would let two polygons interleave.
    thread_local Tesselator instance;
    return instance;
}

Tesselator::Tesselator()
{
    Init();
}

Tesselator::~Tesselator()
{
    if (m_tess)
        gluDeleteTess(m_tess);
    FreeRecords();
}

void Tesselator::Init()
{
    VX_REQUIRE(!m_open, "Tesselator::Init: a polygon is open");
    if (m_tess)
        gluDeleteTess(m_tess);
    m_tess = gluNewTess();
    VX_REQUIRE(m_tess != nullptr, "Tesselator::Init: gluNewTess failed");
    gluTessCallback(m_tess, GLU_TESS_VERTEX, AsGluCallback(&Tesselator::cb_vertex));
    gluTessCallback(m_tess, GLU_TESS_BEGIN, AsGluCallback(&Tesselator::cb_begin));
    gluTessCallback(m_tess, GLU_TESS_COMBINE, AsGluCallback(&Tesselator::cb_combineCallback));
    // With an edge-flag callback GLU hands out separate triangles only, never strips or fans.
    gluTessCallback(m_tess, GLU_TESS_EDGE_FLAG, AsGluCallback(&Tesselator::cb_edgeFlag));
    gluTessProperty(m_tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
}

void Tesselator::BeginPolygon()
{
    VX_REQUIRE(!m_open, "Tesselator::BeginPolygon: a polygon is already open");
    triangles.clear();
    m_primitive = -1;
    m_open = true;
    gluTessBeginPolygon(m_tess, nullptr);
}

void Tesselator::AddContour(CPolyline2d& contour)
{
    VX_REQUIRE(m_open, "Tesselator::AddContour: no polygon is open");
    if (contour.Size() < 2)
        return;
    contour.Simplify(kSimplifyTolerance);
    if (contour.Size() > 1 && contour.GetFront() == contour.GetBack())
        contour.Trim(std::int64_t(contour.Size()) - 1);

    gluTessBeginContour(m_tess);
    for (std::size_t i = 0; i < contour.Size(); ++i) {
        VertexRecord* r = NewRecord(contour[i].x, contour[i].y, 0.0);
        gluTessVertex(m_tess, &r->x, r);
    }
    gluTessEndContour(m_tess);
}

void Tesselator::EndPolygon()
{
    VX_REQUIRE(m_open, "Tesselator::EndPolygon: no polygon is open");
    gluTessEndPolygon(m_tess);
    m_open = false;
    m_pending.clear();
    m_primitive = -1;
    FreeRecords();
}

Tesselator::VertexRecord* Tesselator::NewRecord(double x, double y, double z)
{
    // Room first, so that a failed growth cannot lose a record.
    if (m_records.size() == m_records.capacity())
        m_records.reserve(2 * m_records.size() + 64);
    auto* r = static_cast<VertexRecord*>(std::malloc(sizeof(VertexRecord)));
    VX_REQUIRE(r != nullptr, "vertex");
    r->x = x;
    r->y = y;
    r->z = z;
    m_records.push_back(r);
    return r;
}

void Tesselator::FreeRecords()
{
    for (VertexRecord* r : m_records)
        std::free(r);
    m_records.clear();
}

void Tesselator::AddVertex(const VertexRecord* r)
{
    m_pending.emplace_back(r->x, r->y);
    if (m_pending.size() < 3)
        return;
    triangles.push_back({{m_pending[0], m_pending[1], m_pending[2]}});
    switch (m_primitive) {
    case GL_TRIANGLES:
        m_pending.clear();
        break;
    case GL_TRIANGLE_STRIP:
        m_pending.erase(m_pending.begin());
        break;
    case GL_TRIANGLE_FAN:
        m_pending.erase(m_pending.begin() + 1);
        break;
    default:
        VX_REQUIRE(false, "0");
    }
}

void Tesselator::cb_begin(unsigned int kind)
{
    Tesselator& t = Instance();
    t.m_primitive = int(kind);
    t.m_pending.clear();
}

void Tesselator::cb_vertex(void* data)
{
    Instance().AddVertex(static_cast<const VertexRecord*>(data));
}

void Tesselator::cb_edgeFlag(unsigned char) {}

void Tesselator::cb_combineCallback(double coords[3], void* vertexData[4], float[4], void** out)
{
    // A new vertex where edges cross; it carries no attributes, so the weights are not needed.
    VX_REQUIRE(vertexData != nullptr, "vertex_data");
    *out = Instance().NewRecord(coords[0], coords[1], coords[2]);
}
