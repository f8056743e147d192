#pragma once
// "CheckCutter": a translucent red preview of where a cylindrical cutter reaches inside the
// selected closed vectors (shrunk by the radius, grown back), so corners and gaps too narrow for it
// stand out. The preview follows the selection and the diameter typed in its pane; the document
// is never changed. The diameter is kept from run to run.

#include "commands/base/CadCommandEx.h"

#include "geom/polyline/Polyline2d.h"

#include <QPointer>
#include <QVector>
#include <QWidget>

#include <memory>
#include <vector>

class CADDoc;
class DocElementEx;
class TempItem;

class CmdCheckCutter final : public CadCommandEx
{
    Q_OBJECT

public:
    static constexpr double kDefaultDiameterMM = 6.35;
    static constexpr double kTolerance = 0.025;

    // The region a cutter of that diameter sweeps inside the closed contours: the contours shrunk
    // by the radius and grown back. Empty for a diameter of 0.
    static std::vector<CPolyline2d> reachableArea(const std::vector<CPolyline2d>& closedContours,
                                                  double diameter);
    // A typed diameter in display units, brought into the accepted range.
    static double clampDiameter(double value);

    CmdCheckCutter();
    ~CmdCheckCutter() override;

    std::vector<std::string> commandNames() const override { return {"CheckCutter"}; }
    void forceEnd() override;
    bool onEscapePressed() override;

    void updatePreview();
    void finish();

    // Millimetres.
    double cutterDiameter() const { return m_cutterDiameter; }
    // What the preview shows now; empty when nothing is shown.
    const std::vector<CPolyline2d>& previewPolylines() const { return m_previewPolylines; }
    const std::vector<std::shared_ptr<TempItem>>& previewItems() const { return m_previewItems; }
    QWidget* pane() const { return m_pane; }

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override;

private:
    QWidget* buildPane(QWidget* parent, bool metric);
    void dropPreview();

    CommandWindow* m_window = nullptr;
    CADDoc* m_doc = nullptr;
    QVector<std::shared_ptr<DocElementEx>> m_selection;
    std::vector<std::shared_ptr<TempItem>> m_previewItems;
    std::vector<CPolyline2d> m_previewPolylines;
    double m_cutterDiameter = kDefaultDiameterMM;
    bool m_firstUse = true;
    QPointer<QWidget> m_pane;
};
