#pragma once
// The base of every toolpath of a document: identity, the enabled and hover flags, the selection
// of input vectors (element uuids or layer names) with a cache of their polylines per entry, the
// error state, the machining-time estimate, the signals the manager, the tree and the canvas follow,
// and the common part of the toolpath JSON. Lives on the GUI thread; other threads only read
// progress, isCalculating and machiningTime, and stream the published result through output.

#include "base/uuidmap.h"
#include "geom/Primitives.h"
#include "geom/polyline/Polyline2d.h"
#include "toolpaths/ToolpathDocument.h"
#include "toolpaths/ToolpathTile.h"
#include "tools/qvTool.h"

#include <QJsonObject>
#include <QObject>
#include <QPointF>
#include <QPolygonF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class COutput;
class DocElementEx;
namespace vx {
class ThreadPool;
class progress;
} // namespace vx

// One selected element or layer with the polylines last read for it.
struct SelectionEntry
{
    QString id;
    std::vector<CPolyline2d> polylines;
    // False: the next gathering reads the polylines from the document again.
    bool cached = false;
};

struct ToolpathSelection
{
    QStringList elementIds;
    QStringList layerNames;
};

class IToolpath : public QObject, public std::enable_shared_from_this<IToolpath>
{
    Q_OBJECT
public:
    using Ptr = std::shared_ptr<IToolpath>;

    IToolpath(ToolpathDocument* document, const QString& uuid, int version);
    // A copy under a new identity: selection with its caches, name, machining time and enabled
    // flag; not hovered, no error.
    IToolpath(const IToolpath& other, const QString& uuid, int version);
    ~IToolpath() override;

    virtual QVector<Ptr> clone(const QString& uuid) const = 0;
    virtual QVector<QPolygonF> stroke() const = 0;
    virtual std::string typeName() const = 0;
    virtual QString typeId() const = 0;
    virtual std::string typeKey() const = 0;
    virtual std::function<bool(ToolpathDocument*)> restoreStateAction() = 0;
    virtual bool isValid() const = 0;
    virtual void invalidate() = 0;
    virtual qvTool tool() const = 0;
    virtual std::vector<qvTool> tools() const;
    virtual bool evaluateEndDepth(ExpressionContextConstPtr context, double& out) = 0;
    virtual void setElementIds(const QStringList& ids);
    virtual void addElementId(const QString& id);
    virtual void removeElementId(const QString& id);
    virtual void addElement(const std::shared_ptr<DocElementEx>& element);
    void addElements(const QVector<std::shared_ptr<DocElementEx>>& elements);
    void removeElements(const QVector<std::shared_ptr<DocElementEx>>& elements);
    virtual bool containsElementId(const QString& id) const;
    virtual bool elementGeometryChanged(const QString& uuid);
    // The same for a batch: every listed element re-read, the toolpath invalidated once.
    bool elementsGeometryChanged(const QSet<QString>& uuids);
    virtual QStringList elementIds() const;
    virtual bool layerChanged(const QString& layerName);
    virtual bool calculate(const ToolpathTile& tile, ExpressionContextConstPtr context, bool force) = 0;
    virtual bool calculateInThreadPool(const ToolpathTile& tile, ExpressionContextConstPtr context,
                                       vx::ThreadPool& pool, bool force) = 0;
    virtual bool isCalculating() const = 0;
    virtual double progress() const = 0;
    virtual double machiningTime() const { return m_machiningTime.load(); }
    virtual void cancel() = 0;
    // Writes nothing unless the toolpath is valid without error, and nothing when it is disabled
    // and force is false.
    virtual bool output(const Point& origin, COutput* out, std::shared_ptr<vx::progress> progress, bool force,
                        double retractHeight) = 0;
    virtual bool hasPendingResult() const = 0;
    virtual void finishCalculation() = 0;
    virtual void setName(const QString& name);
    virtual QString name() const { return m_name; }
    virtual QString displayName() const { return name(); }
    virtual bool reliefChanged() { return false; }
    // Any change of the document's variables may change a typed-in value.
    virtual void expressionContextChanged(ExpressionContextConstPtr context) { invalidate(); }
    virtual void writeParameters(QJsonObject& object) = 0;
    virtual bool readParameters(const QJsonObject& object, int version) = 0;
    virtual void remapLinkedIds(IdMap& map) {}

    const QString& uuid() const { return m_uuid; }
    ToolpathDocument* document() const { return m_document; }
    int version() const { return m_version; }
    bool isEnabled() const { return m_enabled.load(); }
    bool isHovered() const { return m_hovered; }
    int errorCode() const { return m_errorCode.load(); }
    std::string errorMessage() const;

    // Throws std::bad_weak_ptr when no shared pointer owns the toolpath.
    Ptr sharedSelf() { return shared_from_this(); }

    void setEnabled(bool enabled);
    void setHovered(bool hovered);
    ToolpathSelection selection() const;
    // Fills one list only: the layers when any are given, else the elements; duplicates dropped.
    bool setSelection(const ToolpathSelection& selection);
    void copySelectionFrom(const IToolpath& other);
    // New identities for a pasted or inserted toolpath. Element and layer identifiers go through
    // the same map, so a layer copied together with the toolpath stays its input.
    void remapIds(IdMap& map);
    QStringList selectedLayers() const { return selection().layerNames; }
    QVector<Ptr> cloneWithNewId() const;

    // The input polylines of the selection, closed outlines closed. False (out untouched) when
    // nothing could be read.
    bool gatherInput(std::vector<CPolyline2d>& out, bool force);

    // Streams the toolpath into the time estimate; minutes.
    double computeMachiningTime();
    void setMachiningTime(double minutes) { m_machiningTime.store(minutes); }

    QJsonObject toJson();
    bool fromJson(const QJsonObject& object);

signals:
    void toolpathChanged(IToolpath* toolpath);
    void toolpathValidChanged(IToolpath* toolpath);
    void progressChanged(IToolpath* toolpath);
    void toolpathDocumentChanged(IToolpath* toolpath);
    // The spelling is the one every listener connects to.
    void toolpathStrokeChnaged(QVector<QPolygonF> stroke);
    void tabLocationsChanged(QVector<QPointF> tabs);
    void enableChanged(bool enabled);
    void hoverStateChanged(bool isHovered);

protected:
    // GUI thread only.
    void setError(int code, const std::string& message);
    void clearError() { setError(0, std::string()); }
    // Retract height of the document, 3.0 without one.
    double documentRetractHeight() const;
    void emitChanged();

    // Guards the two entry lists.
    mutable std::mutex m_toolpathMutex;

private:
    bool gatherFromElements(std::vector<CPolyline2d>& out, bool force);
    bool gatherFromLayers(std::vector<CPolyline2d>& out, bool force);
    void applyEnabled(bool enabled);

    const int m_version;
    ToolpathDocument* const m_document;
    QString m_uuid;
    QString m_name;
    QVector<SelectionEntry> m_elementEntries;
    QVector<SelectionEntry> m_layerEntries;
    std::atomic<int> m_errorCode{0};
    std::string m_errorMessage;
    std::atomic<double> m_machiningTime{0.0};
    bool m_hovered = false;
    std::atomic<bool> m_enabled{true};
};

class Parameter;

// Evaluation only reads the context; Parameter asks for a mutable pointer all the same.
std::shared_ptr<ExpressionContext> evaluationContext(const ExpressionContextConstPtr& context);
// A depth parameter's value in the context; false, and out untouched, when it does not evaluate.
bool evaluateDepth(Parameter depth, const ExpressionContextConstPtr& context, double& out);

// Shows an output that writes nothing as done. A pending cancel stays: Reset would clear it.
void completeWithoutMoves(vx::progress& progress);

// A path as a canvas polygon in the plane, its Z dropped.
template <class Polyline> QPolygonF previewPolygon(const Polyline& path)
{
    QPolygonF polygon;
    polygon.reserve(static_cast<int>(path.Size()));
    for (const auto& p : path.GetPoints())
        polygon.append(QPointF(p.x, p.y));
    return polygon;
}

// The polylines of a selection read afresh from the document: the elements in order, or when
// there are none, every element of each named layer.
void selectionPolylines(ToolpathDocument* document, const ToolpathSelection& selection,
                        std::vector<CPolyline2d>& out);

// Toolpaths die on the GUI thread's event loop, whichever thread drops the last pointer.
template <class T, class... Args> std::shared_ptr<T> makeToolpath(Args&&... args)
{
    return std::shared_ptr<T>(new T(std::forward<Args>(args)...), [](T* t) { t->deleteLater(); });
}
