#pragma once
// Fills polygons given as closed contours (outer boundaries, holes, islands, crossing contours)
// with triangles under the odd winding rule: a point is inside when an odd number of contours
// enclose it. The relief model rasterises vector shapes through it.
//
// Every thread gets its own instance, so two threads never share the GLU object or the result.
// Calling order for one polygon: Instance, (Init), BeginPolygon, AddContour per contour,
// EndPolygon, then read `triangles`.

#include "geom/Primitives.h"
#include "geom/polyline/Polyline2d.h"

#include <vector>

struct GLUtesselator;

struct Triangle2d
{
    Point2d p[3];
};

class Tesselator
{
public:
    // The calling thread's instance, created and initialised on its first call.
    static Tesselator& Instance();

    ~Tesselator();
    Tesselator(const Tesselator&) = delete;
    Tesselator& operator=(const Tesselator&) = delete;

    // A fresh GLU object. Not allowed while a polygon is open.
    void Init();
    // Empties `triangles` and opens a polygon.
    void BeginPolygon();
    // Simplifies the contour in place (1e-4 mm), drops its closing repeat and feeds it. Contours
    // of fewer than 2 points are skipped. Callers that need their polyline unchanged pass a copy.
    void AddContour(CPolyline2d& contour);
    // Tessellates, then frees every vertex made for this polygon.
    void EndPolygon();

    // The triangles of the latest polygon, corners in the order GLU gives them.
    std::vector<Triangle2d> triangles;

private:
    struct VertexRecord;

    Tesselator();
    void AddVertex(const VertexRecord* record);
    VertexRecord* NewRecord(double x, double y, double z);
    void FreeRecords();

    static void cb_begin(unsigned int kind);
    static void cb_vertex(void* data);
    static void cb_edgeFlag(unsigned char flag);
    static void cb_combineCallback(double coords[3], void* vertexData[4], float weight[4], void** out);

    GLUtesselator* m_tess = nullptr;
    int m_primitive = 0;
    std::vector<Point2d> m_pending;
    std::vector<VertexRecord*> m_records;
    bool m_open = false;
};
