#pragma once
// The registry of a document's toolpaths and the driver of their background calculation. The
// groups live in the tree model; every change that can make a toolpath stale restarts a 1000 ms
// single-shot countdown, and its step takes finished results over and starts every stale toolpath
// on the manager's pool. The document holds one by value and connects its own
// expressionContextChagned to onDocumentExpressionContextChanged. GUI thread only.

#include "base/threads/ThreadPool.h"
#include "toolpaths/ToolpathCountdown.h"
#include "toolpaths/ToolpathGroup.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

class AdvancedVCarveToolpath;
class ContourToolpath;
class DocElementEx;
class DrillingToolpath;
class EngraveToolpath;
class FacingToolpath;
class Finish3DToolpath;
class KeyholeToolpath;
class PocketToolpath;
class Rough3DToolpath;
class TextureToolpath;
class ToolpathModel;

class ToolpathManager : public QObject
{
    Q_OBJECT
public:
    static constexpr int kCountdownMs = 1000;

    explicit ToolpathManager(ToolpathDocument* document, QObject* parent = nullptr);
    // Cancels what still calculates and waits for the pool before the toolpaths go.
    ~ToolpathManager() override;

    ToolpathDocument* document() const { return m_document; }
    ToolpathModel* model() const { return m_model; }
    vx::ThreadPool& pool() { return m_pool; }

    // Groups.
    int groupCount() const;
    QVector<ToolpathGroup::Ptr> groups() const;
    // Null outside 0..count-1.
    ToolpathGroup::Ptr groupAt(int index) const;
    int groupIndex(const ToolpathGroup::Ptr& group) const;
    ToolpathGroup::Ptr findGroup(const QString& uuid) const;
    ToolpathGroup::Ptr groupOf(const IToolpath::Ptr& toolpath) const;
    // An empty name becomes "Group <count + 1>", whether or not a group has that name already.
    ToolpathGroup::Ptr createGroup(const QString& name);
    // The last group; makes "Group 1" first when there is none.
    ToolpathGroup::Ptr lastGroup();
    void addGroup(const ToolpathGroup::Ptr& group);
    // An index below 0 or past the end appends. Invalidates the group's toolpaths.
    void insertGroup(const ToolpathGroup::Ptr& group, int index);
    // The group keeps its toolpaths and they stay followed, so that putting the group back (undo
    // of a delete) needs nothing more; their calculations are cancelled, not waited for.
    void removeGroup(const ToolpathGroup::Ptr& group);
    // False at the end of the list or for a group not in it.
    bool moveGroupUp(ToolpathGroup* group);
    bool moveGroupDown(ToolpathGroup* group);
    // Takes every toolpath out of every group, then drops the groups. Cancels their calculations
    // but does not wait for them.
    void clearAll();
    void clear() { clearAll(); }

    // Toolpaths, groups in order and each group's toolpaths in order.
    QVector<IToolpath::Ptr> allToolpaths() const;
    int toolpathCount() const;
    // Null outside 0..count-1.
    IToolpath::Ptr toolpathAt(int index) const;
    IToolpath::Ptr findToolpathById(const QString& uuid) const;
    IToolpath::Ptr findToolpath(const QString& uuid) const { return findToolpathById(uuid); }
    IToolpath::Ptr findToolpathShared(const QString& uuid) const { return findToolpathById(uuid); }
    QVector<IToolpath::Ptr> toolpathsUsingElementId(const QString& id) const;
    QVector<IToolpath::Ptr> toolpathsUsingElement(const std::shared_ptr<DocElementEx>& element) const;
    // A new toolpath: it cuts the document's selection and goes to the end of the group (the
    // last group when null).
    void addToolpath(const IToolpath::Ptr& toolpath, ToolpathGroup* group);
    // The same for a toolpath read or restored with its own selection, unless takeSelection.
    void attachToolpath(const IToolpath::Ptr& toolpath, const ToolpathGroup::Ptr& group,
                        bool takeSelection = false);
    // Cancels the toolpath's own calculation and waits for the others first; nothing when no
    // group holds the toolpath.
    void removeToolpath(const IToolpath::Ptr& toolpath);
    // Hovered: that toolpath only, or none for null.
    void setHoveredToolpath(IToolpath* toolpath);

    // Changes of the document. The out list gets the identifiers of the toolpaths that used the
    // element.
    void removeElement(const std::shared_ptr<DocElementEx>& element, QStringList& out);
    // Whether any toolpath used that element or layer (and is now invalid).
    bool elementsChanged(const QString& elementId);
    // The same for a batch: each toolpath invalidated once, however many of its elements changed.
    bool elementsChanged(const QSet<QString>& elementIds);
    bool layersChanged(const QString& layerId);
    void invalidateAll();
    // Whether an enabled toolpath depends on the relief.
    bool reliefChanged();

    // Scheduling.
    void setSuspended();
    void resume();
    bool isSuspended() const { return m_suspended; }
    // (Re)starts the countdown.
    void start();
    bool isCountingDown() const { return m_countdown->isActive(); }
    // Replaces the countdown (a wall clock by default); the manager owns it. Stops the old one.
    void setCountdown(std::unique_ptr<ToolpathCountdown> countdown);
    // The step: takes finished results over, starts stale toolpaths unless suspended.
    void update();
    // Whether a toolpath calculates or waits to; announces a change of the answer.
    bool updateCalculatingState();
    bool isCalculating() const { return m_calculating; }
    // Calculations queued or running on the pool.
    int runningCount() const { return m_pool.PendingJobCount(); }
    // Blocks, with a busy dialog, until no calculation is pending; cancels nothing.
    void finishCalculations();
    // Cancels every calculation and blocks until the pool is idle.
    void cancelAll();
    // The variables calculations are started with.
    ExpressionContextConstPtr expressionContext() const { return m_context; }

    // A new toolpath of one kind with that uuid: it cuts the document's selection and goes to the
    // end of the group (the last group when null). Null when the kind could not be made.
    ContourToolpath* addContourToolpath(const QString& uuid, ToolpathGroup* group);
    PocketToolpath* addPocketToolpath(const QString& uuid, ToolpathGroup* group);
    AdvancedVCarveToolpath* addAdvancedVCarveToolpath(const QString& uuid, ToolpathGroup* group);
    DrillingToolpath* addDrillingToolpath(const QString& uuid, ToolpathGroup* group);
    KeyholeToolpath* addKeyholeToolpath(const QString& uuid, ToolpathGroup* group);
    FacingToolpath* addFacingToolpath(const QString& uuid, ToolpathGroup* group);
    EngraveToolpath* addEngraveToolpath(const QString& uuid, ToolpathGroup* group);
    Rough3DToolpath* addRough3DToolpath(const QString& uuid, ToolpathGroup* group);
    Finish3DToolpath* addFinish3DToolpath(const QString& uuid, ToolpathGroup* group);
    TextureToolpath* addTextureToolpath(const QString& uuid, ToolpathGroup* group);
    // The same for the kind stored under that "type" key (exact case); null for an unknown key.
    IToolpath* addToolpathOfType(const QString& type, const QString& uuid, ToolpathGroup* group);

public slots:
    void onDocumentExpressionContextChanged(ExpressionContextConstPtr context);
    void onToolpathGroupChanged();
    void onReliefChanged();
    void onTimer();
    void onToolpathChanged(IToolpath* toolpath);
    void onToolpathValidChanged(IToolpath* toolpath);
    void onToolpathDocumentChanged(IToolpath* toolpath);
    void onToolpathProgressChanged(IToolpath* toolpath);

signals:
    void documentChanged();
    void toolpathChanged(IToolpath* toolpath);
    void toolpathAdded(IToolpath* toolpath);
    void toolpathRemoved(IToolpath* toolpath);
    void toolpathsCalculatingChanged();

private:
    void connectGroup(ToolpathGroup* group);
    void connectToolpath(IToolpath* toolpath);
    void placeToolpath(const IToolpath::Ptr& toolpath, ToolpathGroup* group, bool takeSelection);
    // Serves events under a busy dialog (when there is a GUI) until the pool is idle, woken by the
    // pool's end rather than polling it.
    void waitForPool(const QString& label);

    ToolpathDocument* const m_document;
    // A child: deleted with the manager, after the pool has stopped.
    ToolpathModel* m_model = nullptr;
    vx::ThreadPool m_pool;
    std::unique_ptr<ToolpathCountdown> m_countdown;
    ExpressionContextConstPtr m_context;
    bool m_calculating = false;
    bool m_suspended = false;
};
