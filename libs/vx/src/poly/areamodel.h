#pragma once
// A planar region sampled on a square lattice: for every horizontal lattice line (row) and every
// vertical one (column) the sorted, disjoint stretches (spans) of that line inside the region.
// Callers fill the lines, call Finish to take the complement, and read the region back as closed
// boundaries; the region can also be dilated by a disc.

#include "geom/polyline/Polyline.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vx {

struct area_span
{
    double s = 0; // the lower end along the line
    double e = 0;
    std::uint64_t line = 0; // row or column index, stamped by SortAndMerge
    float coord = 0;        // the line's own coordinate: y of a row, x of a column
    bool start_done = false;
    bool end_done = false;
};

using area_span_list = std::vector<area_span>;

class iarea_model
{
public:
    virtual ~iarea_model() = default;

    // Rows only: sets xmin, xmax, step and y0 and makes rowCount empty rows.
    virtual bool Init(std::size_t rowCount, double xmin, double xmax, double step, double y0) = 0;
    virtual bool InitGrid(std::size_t columnCount, std::size_t rowCount, double x0, double y0,
                          double step) = 0;
    virtual bool IsValid() const = 0;
    // Closes the region along the border of the extent (rows only).
    virtual void CloseBorders() = 0;
    virtual void AddRowSpan(std::size_t row, double a, double b) = 0;
    virtual void AddColumnSpan(std::size_t column, double a, double b) = 0;
    virtual void Inflate(double r) = 0;
    // Replaces every line by its complement within the extent.
    virtual void Finish() = 0;
    // Appends the closed boundaries: counter-clockwise ones to the first list, the others
    // (clockwise and degenerate) to the second. Outer boundaries run clockwise, holes
    // counter-clockwise.
    virtual bool ExtractBoundaries(std::vector<CPolyline>& ccw, std::vector<CPolyline>& cw) = 0;
    virtual void AddDisc(double x, double y, double r) = 0;
    // Free slots for later implementations; they do nothing here.
    virtual void Reserved1() = 0;
    virtual void Reserved2() = 0;
};

class area_model : public iarea_model
{
public:
    bool Init(std::size_t rowCount, double xmin, double xmax, double step, double y0) override;
    bool InitGrid(std::size_t columnCount, std::size_t rowCount, double x0, double y0, double step) override;
    bool IsValid() const override { return step != 0; }
    void CloseBorders() override;
    // The index must be below the line count (std::out_of_range otherwise).
    void AddRowSpan(std::size_t row, double a, double b) override;
    void AddColumnSpan(std::size_t column, double a, double b) override;
    void Inflate(double r) override;
    void Finish() override;
    bool ExtractBoundaries(std::vector<CPolyline>& ccw, std::vector<CPolyline>& cw) override;
    void AddDisc(double x, double y, double r) override;
    void Reserved1() override {}
    void Reserved2() override {}

    std::size_t RowCount() const { return rows.size(); }
    std::size_t ColumnCount() const { return columns.size(); }

    // Clamps every span to its line's extent, drops spans that lie wholly outside it, sorts,
    // merges overlapping and touching spans, stamps line and coord and clears the marks.
    void SortAndMerge();

    double step = 0;
    double x0 = 0;
    double y0 = 0;
    double xmin = 0;
    double xmax = 0;
    double ymin = 0;
    double ymax = 0;
    std::vector<area_span_list> rows;    // row i lies at y = y0 + i * step
    std::vector<area_span_list> columns; // column j lies at x = x0 + j * step

private:
    struct walk_pos
    {
        std::size_t row;
        std::size_t span;
        bool end;
        bool operator==(const walk_pos& o) const { return row == o.row && span == o.span && end == o.end; }
    };
    void TraceBoundary(walk_pos start, CPolyline& out);
    walk_pos NextOnBoundary(const walk_pos& at, bool& columnEnd) const;
    void AddColumnPoints(const Point& from, const Point& to, bool columnEnd, CPolyline& out) const;
    Point PointOf(const walk_pos& p) const;
};

} // namespace vx
