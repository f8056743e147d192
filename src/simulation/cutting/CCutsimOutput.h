#pragma once
// A move sink that cuts every move into a height field of its own as the document writer plays
// the toolpaths into it, and keeps the moves as feed and rapid polylines. Its owner then takes a
// grey-scale height image, a mesh (the merged tile meshes or one reduced mesh of the whole
// field), the polylines or the volume each toolpath removed. The interactive simulation records
// and replays instead; this one is for whole-job results at once.

#include "geom/polyline/Polyline.h"
#include "machining/Output.h"
#include "simulation/cutting/Cutsim.h"

#include <QImage>

#include <memory>
#include <vector>

namespace sim {

class CCutsimOutput : public COutput
{
public:
    // The field is sized like the simulation's for about PIXEL_BUDGET pixels, its minimum pixel
    // in millimetres (unit 1) or inches; top at the stock's maximum Z, bottom at its minimum.
    // A stock without area (or a budget the memory refuses) leaves no field: moves then only
    // move, and every result is empty.
    CCutsimOutput(const Point& stockMin, const Point& stockMax, int unit, double pixelBudget);
    ~CCutsimOutput() override;
    CCutsimOutput(const CCutsimOutput&) = delete;
    CCutsimOutput& operator=(const CCutsimOutput&) = delete;

    void Retract() override;
    void Plunge(double z) override;
    void Rapid(const Point& target) override;
    void RapidXY(const Point& target) override;
    void RapidZ(double z) override;
    void Linear(const Point& target) override;
    void ArcXY(const Point& centre, const Point& start, const Point& end, bool counterClockwise) override;
    // A full turn about the X axis in 100 steps, cut with the current toolpath.
    void RotateFullTurn() override;
    void SetSpindleSpeed(int) override {}
    bool QueryFlag() override { return false; }
    void SetPlungeRate(double) override {}
    void SetRapidRate(double) override {}
    void SetFeedrate(double) override {}
    void SetRetractHeight(double z) override { m_retractHeight = z; }
    double GetRetractHeight() override { return m_retractHeight; }
    bool SetTool(std::shared_ptr<const CTool> tool) override;
    bool IsPostProcessor() override { return false; }
    void SetToolpathIndex(int index) override;

    // Grey levels of the heights, white at the top and black at or below the bottom; pixel (x, y)
    // is field pixel (x, y). A null image without a field.
    QImage GetImage(double& pixelSize, double& depth);
    // A new list in OUT: the reduced mesh of the whole field (WHOLE) or the merged tile meshes;
    // OK false, and the list empty, when there is no field or meshing failed.
    void mesh(tri_vec_ptr& out, bool whole, bool& ok);
    // Volume in mm³ per toolpath index, up to the highest index given (at most 254 entries: marks
    // tell no more toolpaths apart).
    std::vector<double> removedVolumes();
    std::vector<CPolyline> feedPaths() const { return m_feedPaths; }
    std::vector<CPolyline> rapidPaths() const { return m_rapidPaths; }

    const Point& position() const { return m_position; }
    Cutsim& cutsim() { return m_cutsim; }

private:
    // Cuts from the position to END (the stream's first move only places the cutter) and
    // extends the open path of that kind.
    void moveTo(const Point& end, int toolpathIndex, bool feed);
    void flush();

    bool m_pending = true;
    double m_retractHeight;
    bool m_firstMove = true;
    Point m_position;
    int m_unit;
    bool m_feedPath = false;
    Point m_stockMax;
    Cutsim m_cutsim;
    std::vector<CPolyline> m_feedPaths;
    std::vector<CPolyline> m_rapidPaths;
    CPolyline m_openPath;
    int m_toolpathIndex = 0;
    int m_highestIndex = 0;
};

} // namespace sim
