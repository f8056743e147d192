#pragma once
// Composite finish: one finishing operation that owns a waterline finish for the steep walls, a
// parallel raster and a pencil finish for the inside corners, and runs them in that order with one
// set of values. The finish type leaves the raster out ("2D Finish Operation").
//
// The waterline finish is held through `waterline_part`, the few settings the composite hands on,
// so that its tests can watch what reaches it; a default composite holds a real vxOpWaterline.

#include "machining/MachineRegion.h"
#include "mops/MachineOp.h"

#include <memory>

class vxOpParallelFinish;
class vxOpPencil;

// What the composite needs of its waterline finish beyond the common operation interface.
class waterline_part
{
public:
    virtual ~waterline_part();
    virtual CMachineOp3D& Op() = 0;
    virtual void SetStepdown(const Dimension& stepdown) = 0;
    virtual void SetMinAngle(double degrees) = 0;
    virtual void SetDepthFirst(bool on) = 0;
    virtual void SetEnableArcFit(bool on) = 0;
    // A deep copy of the operation and its settings.
    virtual std::unique_ptr<waterline_part> Copy() const = 0;
};

class vxOpFinish : public CMachineOp3D
{
public:
    // With a vxOpWaterline as its waterline; a composite given none does not calculate.
    vxOpFinish();
    explicit vxOpFinish(std::unique_ptr<waterline_part> waterline);
    ~vxOpFinish() override;
    vxOpFinish(const vxOpFinish&) = delete;
    vxOpFinish& operator=(const vxOpFinish&) = delete;

    // Set from a static initialiser of the waterline's file; the last one set wins.

    bool Output(COutput& out, std::shared_ptr<vx::progress> progress) override;
    std::wstring GetDefaultDescription() const override;
    void ClearToolpath() override;
    void SetTool(std::shared_ptr<CTool> tool) override;
    void SetSpindleSpeed(long rpm) override;
    // Every member copied, the parts as copies of their own, then the toolpaths cleared.
    std::shared_ptr<CMachineOp> Clone() const override;
    void SetFeedrate(const Dimension& rate) override;
    void SetPlungeRate(const Dimension& rate) override;
    void SetTolerance(const Dimension& tolerance) override;
    // The parts stay enabled; a disabled composite neither calculates nor writes them.
    void SetEnabled(bool on) override { m_enabled = on; }
    void SetOutputEnabled(bool on) override;
    bool IsFinishing() const override { return true; }
    const char* GetDefaultsKey() const override { return "compositeFinishDefaults"; }
    vx::json_value WriteJson() const override;
    // Never fails; a missing key keeps its member. "maxAngle" is clamped to 0..90.
    bool ReadJson(const vx::json_value& in) override;
    const char* GetTypeKey() const override { return TypeKey(); }
    bool UsesRegion() const override { return true; }

    // The parts get the job's region only; a failed or cancelled part ends with false, the parts
    // before it keep their toolpaths.
    bool Calculate(std::shared_ptr<vx::cl_geometry> geometry, std::shared_ptr<vx::cl_net> net, vx::Bounds box,
                   const MachineRegion::Polylines& region, Point origin,
                   std::shared_ptr<vx::progress> progress) override;

    void SetStepdown(const Dimension& stepdown);
    Dimension GetStepdown() const { return m_stepdown; }
    void SetStepover(const Dimension& stepover);
    Dimension GetStepover() const { return m_stepover; }
    void SetMaxAngle(double degrees);
    double GetMaxAngle() const { return m_maxAngle; }
    // 0 along X, 1 along Y, 2 both.
    void SetDirection(int direction);
    int GetDirection() const { return m_direction; }
    void SetDontMachineTop(bool on);
    bool GetDontMachineTop() const { return m_dontMachineTop; }
    // 0 "3D Finish Operation", 1 "2D Finish Operation" (no raster), 2 "2.5D Finish Operation".
    void SetFinishType(int type) { m_finishType = type; }
    int GetFinishType() const { return m_finishType; }

    waterline_part* GetWaterline() const { return m_waterline.get(); }
    vxOpParallelFinish& GetParallel() const { return *m_parallel; }
    vxOpPencil& GetPencil() const { return *m_pencil; }

    static const char* TypeKey() { return "compositefinish"; }
    static std::shared_ptr<CMachineOp> Create();

private:
    template <class F> void PassOn(F f);

    // Owned by the composite alone, never handed out.
    std::unique_ptr<waterline_part> m_waterline;
    std::shared_ptr<vxOpParallelFinish> m_parallel;
    std::shared_ptr<vxOpPencil> m_pencil;
    Dimension m_stepover{Dimension::Inch, 0.1};
    Dimension m_stepdown{Dimension::Inch, 0.1};
    int m_direction = 0;
    int m_finishType = 0;
    double m_maxAngle = 45.0;
    bool m_dontMachineTop = false;
};
