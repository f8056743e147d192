#pragma once
// V-carving whose depth follows the width of the shape, with flat floors where the V-bit reaches its
// depth. The floors may be cleared by a flat tool held in a second object of this class, the linked
// pocket member; the two members share a link uuid and find each other through a process-wide list.

#include "geom/polyline/Polyline.h"
#include "geom/polyline/Polyline2d.h"
#include "toolpaths/LinkedToolpath.h"
#include "toolpaths/ToolSettings.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// What one calculation produced, together with the values it evaluated, so that the moves are
// written from the same numbers the cuts were made with.
struct AdvancedVCarveResult : ToolpathResult
{
    std::vector<std::vector<CPolyline2d>> pocketCuts;
    std::vector<std::vector<CPolyline2d>> narrowFloorCuts;
    std::vector<CPolyline2d> floorOutlines;
    std::vector<std::vector<CPolyline2d>> floorRestCuts;
    // z is the depth below the start depth, positive downwards.
    std::vector<CPolyline> carvePaths;

    // The pocket block with start depth, end depth and tolerance taken from the V-bit's block.
    ToolSettings pocketSettings;
    double startDepth = 0.0; // absolute values
    double endDepth = 0.0;
    double tolerance = 0.005;
    bool pocketEnabled = true;
    bool inlayEnabled = false;
    // The name when the calculation started: the moves may be written on a worker while the
    // toolpath is renamed.
    QString name;

    bool empty() const
    {
        return pocketCuts.empty() && narrowFloorCuts.empty() && floorOutlines.empty() &&
               floorRestCuts.empty() && carvePaths.empty();
    }
};

class AdvancedVCarveToolpath : public LinkedToolpath
{
    Q_OBJECT
public:
    enum LinkType
    {
        Unlinked = 0,
        VCarveMember = 1,
        PocketMember = 2
    };

    static std::shared_ptr<IToolpath> create(ToolpathDocument* document, const QString& uuid);

    AdvancedVCarveToolpath(ToolpathDocument* document, const QString& uuid);
    AdvancedVCarveToolpath(const AdvancedVCarveToolpath& other, const QString& uuid,
                           const std::string& linkUuid);
    ~AdvancedVCarveToolpath() override;

    QVector<Ptr> clone(const QString& uuid) const override;

    ToolSettings pocketToolSettings() const;
    void setPocketToolSettings(const ToolSettings& settings);
    bool pocketEnabled() const;
    void setPocketEnabled(bool value);
    bool inlayEnabled() const;
    void setInlayEnabled(bool value);
    bool pocketFirst() const;
    void setPocketFirst(bool value);

    std::string linkUuid() const;
    int linkType() const;
    bool legacyLink() const;

    // The one other live toolpath sharing this link uuid; null when there is none or more than one.
    AdvancedVCarveToolpath* getLinked() const;
    // The partner, or a new pocket member made for it (the caller places it in a group).
    std::shared_ptr<IToolpath> ensureLinked();
    bool copyLinkSettings(const AdvancedVCarveToolpath& source);

    qvTool tool() const override;
    std::vector<qvTool> tools() const override;
    QString displayName() const override;
    std::string typeName() const override { return "Advanced VCarve Toolpath"; }
    QString typeId() const override { return "advancedvcarve"; }
    std::string typeKey() const override { return "advanced_vcarve_toolpath"; }
    bool dependsOnRelief() const override { return false; }
    void clearResults() override;
    void doCalculate(CalculationJob& job) override;
    bool output(const Point& origin, COutput* out, std::shared_ptr<vx::progress> progress, bool force,
                double retractHeight) override;
    bool writeMoves(const ToolpathResult& result, const ToolSettings& settings, const Point& origin,
                    COutput* out, const std::shared_ptr<vx::progress>& progress,
                    double retractHeight) override;
    void writeExtraParameters(QJsonObject& object) override;
    bool readExtraParameters(const QJsonObject& object, int version) override;
    void remapLinkedIds(IdMap& map) override;
    std::function<bool(ToolpathDocument*)> restoreStateAction() override;

    // The last published result; null before the first calculation and after an invalidation.
    std::shared_ptr<const AdvancedVCarveResult> results() const;

private:
    struct Fields
    {
        ToolSettings pocket;
        bool pocketEnabled = true;
        bool inlayEnabled = false;
        bool pocketFirst = true;
        std::string linkUuid;
        int linkType = Unlinked;
        bool legacyLink = false;
    };
    Fields fields() const;
    void setLink(const std::string& uuid, int type);
    template <class T> void storeFlag(T Fields::*field, const T& value, bool invalidates);

    mutable std::mutex m_fieldsMutex;
    Fields m_fields;
};
