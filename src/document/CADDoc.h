#pragma once
// The design document: job setup, notes, background, tiling, the elements with their layers and
// groups, the selection, the undo stack, the toolpaths (through the manager), the 3D model and
// the canvas scene. Everything runs on the GUI thread; element changes are collected and handed
// on in one batch from a 1 ms timer, so a burst of edits reaches the toolpaths and views once.

#include "canvas/BackgroundSettings.h"
#include "canvas/SceneDocument.h"
#include "document/JobSetup.h"
#include "document/TileSettings.h"
#include "elements/DocElementEx.h"
#include "elements/Layer.h"
#include "relief/ArtDocOwner.h"
#include "toolpaths/ToolpathDocument.h"
#include "toolpaths/ToolpathManager.h"
#include "toolpaths/ToolpathTile.h"
#include "undo/UndoStack.h"

#include "base/Expression.h"
#include "geom/Bounds.h"
#include "machining/Rect2.h"

#include <QHash>
#include <QImage>
#include <QPair>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class DocScene;
class ElementItem;
class QuarvelApp;
class qvArtDoc;

using ExpressionContextPtr = std::shared_ptr<ExpressionContext>;

// What changed since the last batch; each element and layer once however often it changed.
struct DocChanges
{
    // In the order of their first change.
    std::vector<std::shared_ptr<DocElementEx>> elements;
    QSet<QString> layerIds;
    // The element layer inserted last (an empty identifier is a layer too).
    std::optional<QString> lastLayerId;
    // An element left the document after it was queued: if it came back, it is listed twice.
    bool mayRepeat = false;
};

class CADDoc : public SceneDocument, public ToolpathDocument, public ArtDocOwner
{
    Q_OBJECT

public:
    using ElementPtr = std::shared_ptr<DocElementEx>;
    using ElementList = QVector<ElementPtr>;

    explicit CADDoc(QuarvelApp* app);
    ~CADDoc() override;
    CADDoc(const CADDoc&) = delete;
    CADDoc& operator=(const CADDoc&) = delete;

    // Back to a new design from the user's last settings; needs-save false afterwards.
    void newDocument();
    // Empties the design; the needs-save flag is left as it is.
    void clear();

    JobSetup jobSetup() const { return m_job; }
    DocScene* scene() const { return m_scene; }
    ToolpathManager& toolpathManager() { return m_toolpaths; }
    const ToolpathManager& toolpathManager() const { return m_toolpaths; }
    std::shared_ptr<qvArtDoc> artDoc() const { return m_artDoc; }
    ExpressionContextPtr expressionContext() const { return m_expressions; }
    QuarvelApp* app() const { return m_app; }
    QString material() const { return m_job.material; }
    QString machine() const { return m_job.machine; }
    QString machineType() const { return m_job.machineType; }
    QString notes() const { return m_notes; }
    bool showNotes() const { return m_showNotes; }
    QString fileName() const { return m_fileName; }
    bool hasFileName() const { return !m_fileName.isEmpty(); }
    bool needsSave() const { return m_needsSave; }

    // Job setup. resolution is the 3D model's grid preset.
    void setJobSetup(const JobSetup& job, int resolution);
    void setDocumentSize(int resolution, double width, double height);
    void setMaterial(const QString& text);
    void setMachine(const QString& text);
    void setMachineType(const QString& text);
    // At least 0.1; refreshes the variables but does not mark the document changed.
    void setThickness(double thickness);
    void setRetract(double retract);
    void setZeroZ(double zeroZ);
    void setProgramZero(double x, double y);
    void setTabSize(double width, double height);
    void setTolerance(double tolerance);

    void setFileName(const QString& path);
    void setLoadedFileName(const QString& path);
    void clearFileName();
    void markSaved();

    void setNotes(const QPair<QString, bool>& notes);

    // "t", "w", "h" in the display unit, with "in" and "mm" variants, and "p".
    void updateExpressionVariables();

    // Elements, in document order.
    ElementList elements() const { return m_elements; }
    ElementList selectableElements() const;
    ElementPtr findElement(const QString& id) const;
    ElementList elementsByIds(const QStringList& ids) const;
    ElementList elementsOnLayer(const QString& layerId) const;
    int openVectorCount() const;
    // Elements and the stock rectangle of the canvas.
    QRectF elementsBounds() const;

    void addElement(ElementPtr element);
    void addElementToActiveLayer(ElementPtr element);
    void addElements(const ElementList& list);
    // addElements followed by setSelectedElements(select), with the same signals in that order,
    // the canvas items made already selected.
    void addElementsSelected(const ElementList& list, const ElementList& select);
    void removeElement(const ElementList& list);

    // Selection, in the order of selecting.
    ElementList selectedElements() const { return m_selection; }
    QStringList selectedIds() const;
    static QStringList selectedIdList(CADDoc* doc);
    int selectionCount() const { return m_selection.size(); }
    bool isSelected(const ElementPtr& element) const;
    bool isSelected(const QString& elementId) const override;
    int selectedClosedCount() const;
    QRectF selectionBounds() const;
    QPointF selectionCenter() const;
    // Selecting takes the whole outermost group along; locked elements are not selected.
    void selectElements(const ElementList& list) override;
    void deselectElements(const ElementList& list) override;
    void setSelectedElements(const ElementList& list) override;
    void clearSelection() override;
    void selectAll() override;
    // The last selected element and the rest of its outermost group.
    bool isHighlighted(const ElementPtr& element) const;
    bool isHighlighted(const QString& elementId) const override;
    // By record: an element of this document is in the sets themselves.
    bool isElementSelected(const DocElementEx* element, const QString&) const override
    {
        return m_selectedSet.count(element) != 0;
    }
    bool isElementHighlighted(const DocElementEx* element, const QString&) const override
    {
        return m_highlighted.count(element) != 0;
    }
    quint64 selectionRevision() const override { return m_selectionRevision; }
    void setElementSelected(const ElementPtr& element, bool selected) override;
    ElementList sceneElements() const override { return m_elements; }
    ElementList sceneSelection() const override { return m_selection; }

    // Layers, found by identifier.
    std::vector<Layer> layers() const { return m_layers; }
    // A fresh record when no layer has the identifier.
    Layer layer(const QString& id) const;
    QString activeLayerId() const { return m_activeLayerId; }
    Layer activeLayer() const;
    // The active layer's record when no layer has the identifier.
    Layer findLayerRecord(const QString& id) const;
    void setActiveLayer(const QString& id);
    void setLayers(const std::vector<Layer>& layers);
    // Gives a document without layers the default layer and makes it active.
    void ensureDefaultLayer();

    // Background picture.
    BackgroundSettings backgroundSettings() const { return m_background; }
    void setBackgroundVisible(bool visible);
    void setBackgroundRotation(double degrees);
    void setBackgroundScale(double scale);
    void setBackgroundOpacity(double opacity);
    void setBackgroundPosition(double x, double y);
    void setBackgroundSettings(const BackgroundSettings& settings);
    bool setBackgroundImage(const QImage& image);

    // Tiling of a stock longer than the machine reaches.
    TileSettings tileSettings() const { return m_tiles; }
    void setTileSettings(const TileSettings& tiles);
    int tileCount() const;
    Rect2 currentTileRect() const;

    bool displayMM() const override { return m_job.displayMM; }
    void setDisplayMM(bool mm);
    double unitFactor() const;
    QString unitSuffix() const;

    double gridSpacing() const override { return m_job.gridSpacing; }
    bool gridEnabled() const { return m_job.gridEnabled; }
    void setGridSpacing(double spacing);
    void setGridEnabled(bool enabled);

    // The stock in machine coordinates, relative to the program zero.
    vx::Bounds stockBox() const;

    // Undo entry points.
    void pushUndo(UndoActionPtr entry) override;
    void undo();
    void redo();
    bool canUndo() const { return m_undo.canUndo(); }
    bool canRedo() const { return m_undo.canRedo(); }
    void clearRedo();
    void clearUndo();
    const char* lastUndoTag() const { return m_undo.topTag(); }
    void pushCheckpoint();
    bool isAtCheckpoint() const { return m_undo.topIsCheckpoint(); }
    void removeCheckpoints();
    void collapseToCheckpoint(QString name);
    // Undoes down to and including the lowest checkpoint.
    void rollbackToCheckpoint();
    const UndoStack& undoStack() const { return m_undo; }

    // The change queue, on the document's thread; the batch follows 1 ms after the last queued change.
    void queueLayerChanges(const QStringList& ids);
    void queueElementChange(const ElementPtr& element);

    // The model document rebuilt its composite.
    void onCompositeModelChanged() override;

    // What the toolpaths read of the design.
    GeometryPtr findElementGeometry(const QString& uuid) const override;
    QVector<GeometryPtr> elementGeometriesOnLayer(const QString& layerId) const override;
    double retractHeight() const override { return m_job.retract; }
    double previewTolerance() const override { return m_job.tolerance; }
    void notifyToolpathChanged() override;
    // No relief while the model has no component.
    ReliefSnapshot reliefSnapshot() const override;
    // The group reader makes its toolpaths through the manager.
    ToolpathManager* toolpathManagerPtr() const override
    {
        return const_cast<ToolpathManager*>(&m_toolpaths);
    }

signals:
    void toolpathChanged();
    void fileChanged();
    void tileSettingsChanged();
    void displayUnitsChanged();
    void expressionContextChagned(ExpressionContextConstPtr context);
    void undoChanged();
    void undoCompleted();
    void initialized();
    void fileLoaded();
    void closeCurrentFile();

public slots:
    void onElementGroupsChanged(DocElementEx* e);
    void onElementLayerChanged(DocElementEx* el, Layer newLayer, Layer old);
    void onChangeTimer();
    void markNeedsSave() override;

private:
    class HeldEdit;

    // Per element of the document: the batch it was last queued in, so that an element that
    // changes many times joins a batch once, found by its address rather than its identifier.
    // It watches its element from the moment it is made until it goes.
    struct Member final : ElementWatcher
    {
        Member(CADDoc* doc, const ElementPtr& element);
        ~Member();
        Member(const Member&) = delete;
        Member& operator=(const Member&) = delete;

        void elementGeometryChanged(DocElementEx* element, const ElementGeometry::Ptr& geometry) override;
        void elementLayerChanged(DocElementEx* element, const Layer& newLayer, const Layer& old) override;
        void elementGroupsChanged(DocElementEx* element) override;

        CADDoc* doc;
        ElementPtr element;
        // Its canvas item, which the document keeps up to date.
        ElementItem* item = nullptr;
        quint64 queuedIn = 0;
    };
    enum class ElementChange
    {
        Geometry,
        Layer,
        Groups
    };

    void markChanged();
    void queueElementChangeById(const QString& id);
    void queueMember(Member& member);
    // Out of the index; a batch that holds it may then list it twice.
    void forgetMember(const DocElementEx* element);
    void onElementGeometryChanged(Member& member, const ElementGeometryPtr& geometry);
    void onElementLayerChanged(Member& member, const Layer& newLayer, const Layer& old);
    // A change made on another thread: handled on this one, if the element is still here by then.
    void followChangeElsewhere(const DocElementEx* element, ElementChange change,
                               std::shared_ptr<const std::pair<Layer, Layer>> layers = nullptr);
    // Restarts the batch timer, or notes the start for the end of the undo step that is running.
    void startChangeTimer();
    // An element changed: starts the batch timer and marks the document, or notes both for the end
    // of the undo step that is running.
    void noteElementChange();
    // Selection repair, highlight and signals after an undo or redo step.
    void afterUndoStep();
    void bindLayer(const ElementPtr& element);
    // Watched, listed and given a canvas item.
    void attachElement(const ElementPtr& element);
    Member& indexElement(const ElementPtr& element);
    void unindexElement(DocElementEx* element);
    bool contains(const DocElementEx* element) const;
    void updateHighlighted();
    // Members of the outermost group, in document order, rebuilt after the list or groups change.
    const ElementList& groupMembers(const QString& outerGroupId) const;
    void setSelectionList(const ElementList& list);
    // Without the signals; true when listeners must hear of a change.
    bool addToSelection(const ElementList& list);
    bool replaceSelection(const ElementList& list);
    void notifySelection();
    void backgroundStepChanged();
    void resetBackground();
    // Scale 1, no rotation, at the origin, half opacity: one step at a time, each told and marked.
    void resetBackgroundPlacement(bool visible);
    void stepTilingOff();

    QuarvelApp* m_app;
    DocScene* m_scene = nullptr;
    JobSetup m_job;
    QString m_notes;
    bool m_showNotes = true;
    ExpressionContextPtr m_expressions;
    BackgroundSettings m_background;
    TileSettings m_tiles;
    ElementList m_elements;
    std::vector<Layer> m_layers;
    QString m_activeLayerId;
    ToolpathManager m_toolpaths;
    ElementList m_selection;
    UndoStack m_undo;
    QString m_fileName;
    bool m_needsSave = false;
    std::shared_ptr<qvArtDoc> m_artDoc;
    // The change batch is filled and taken on the document's thread only: a change made on another
    // thread reaches it through a queued call (followChangeElsewhere), so it needs no lock.
    std::shared_ptr<DocChanges> m_changes;
    // An emptied batch record whose room the next batch takes.
    std::shared_ptr<DocChanges> m_spareChanges;
    quint64 m_batchSerial = 1;
    QTimer m_changeTimer;

    // Lookups that keep the answers of plain scans: the first element of each identifier (with a
    // count, so a duplicate identifier falls back to a scan), and sets for membership.
    struct IdEntry
    {
        ElementPtr first;
        int count = 0;
    };
    QHash<QString, IdEntry> m_byId;
    std::unordered_map<const DocElementEx*, Member> m_members;
    std::unordered_set<const DocElementEx*> m_selectedSet;
    std::unordered_set<const DocElementEx*> m_highlighted;
    // Moved wherever the two sets above change.
    quint64 m_selectionRevision = nextSelectionRevision();
    mutable QHash<QString, ElementList> m_groupIndex;
    mutable bool m_groupIndexDirty = true;
    bool m_clearingToolpaths = false;
    // While a change batch reaches the toolpaths, their change notices are gathered into one.
    bool m_holdToolpathNotice = false;
    bool m_toolpathNoticeHeld = false;
    // Undo steps running (nested entries count too), and what they left for their end.
    int m_holdDepth = 0;
    bool m_heldTimer = false;
    bool m_heldChange = false;
};
