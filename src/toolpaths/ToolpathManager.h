#pragma once
// The registry of a document's toolpaths: an ordered list of groups, each an ordered list of
// toolpaths, and the signals the document, the canvas and the panes follow. The document holds
// one by value and connects its own expressionContextChagned to
// onDocumentExpressionContextChanged. GUI thread only.

#include "base/threads/ThreadPool.h"
#include "toolpaths/ToolpathGroup.h"

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include <memory>
#include <vector>

class DocElementEx;

class ToolpathManager : public QObject
{
    Q_OBJECT
public:
    explicit ToolpathManager(ToolpathDocument* document, QObject* parent = nullptr);
    ~ToolpathManager() override;

    ToolpathDocument* document() const { return m_document; }
    vx::ThreadPool& pool() { return m_pool; }

    // Groups.
    int groupCount() const { return m_groups.size(); }
    QVector<ToolpathGroup::Ptr> groups() const { return m_groups; }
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
    // An index below 0 or past the end appends.
    void insertGroup(const ToolpathGroup::Ptr& group, int index);
    // The group keeps its toolpaths; calculations are neither waited for nor cancelled.
    void removeGroup(const ToolpathGroup::Ptr& group);
    void clearAll();
    void clear() { clearAll(); }

    // Toolpaths, groups in order and each group's toolpaths in order.
    QVector<IToolpath::Ptr> allToolpaths() const;
    int toolpathCount() const;
    // Null outside 0..count-1.
    IToolpath::Ptr toolpathAt(int index) const;
    IToolpath::Ptr findToolpathById(const QString& uuid) const;
    IToolpath::Ptr findToolpath(const QString& uuid) const { return findToolpathById(uuid); }
    QVector<IToolpath::Ptr> toolpathsUsingElementId(const QString& id) const;
    QVector<IToolpath::Ptr> toolpathsUsingElement(const std::shared_ptr<DocElementEx>& element) const;
    // Puts the toolpath at the end of the group (the last group when null) and follows its signals;
    // its element selection is left as it is.
    void attachToolpath(const IToolpath::Ptr& toolpath, const ToolpathGroup::Ptr& group);
    // Waits for running calculations first; nothing when no group holds the toolpath.
    void removeToolpath(const IToolpath::Ptr& toolpath);

    // Changes of the document. The out list gets the identifiers of the toolpaths that used the
    // element.
    void removeElement(const std::shared_ptr<DocElementEx>& element, QStringList& out);
    // Whether any toolpath used that element or layer (and is now invalid).
    bool elementsChanged(const QString& elementId);
    bool layersChanged(const QString& layerId);
    void invalidateAll();
    // Whether an enabled toolpath depends on the relief.
    bool reliefChanged();

    // Scheduling.
    void setSuspended();
    void resume();
    bool isSuspended() const { return m_suspended; }
    void start();
    void update();
    // Whether a toolpath calculates at present; announces a change of the answer.
    bool updateCalculatingState();
    bool isCalculating() const { return m_calculating; }
    // Calculations queued or running on the pool.
    int runningCount() const { return m_pool.PendingJobCount(); }
    // Blocks, with a busy dialog, until no calculation runs; cancels nothing.
    void finishCalculations();

public slots:
    void onDocumentExpressionContextChanged(ExpressionContextConstPtr context);
    void onToolpathGroupChanged();
    void onReliefChanged();
    void onToolpathChanged(IToolpath* toolpath);
    void onToolpathDocumentChanged(IToolpath* toolpath);

signals:
    void documentChanged();
    void toolpathChanged(IToolpath* toolpath);
    void toolpathAdded(IToolpath* toolpath);
    void toolpathRemoved(IToolpath* toolpath);
    void toolpathsCalculatingChanged();

private:
    void connectGroup(ToolpathGroup* group);
    void connectToolpath(IToolpath* toolpath);
    void disconnectToolpath(IToolpath* toolpath);
    void onTimer();

    ToolpathDocument* const m_document;
    QVector<ToolpathGroup::Ptr> m_groups;
    vx::ThreadPool m_pool;
    QTimer m_timer;
    bool m_suspended = false;
    bool m_calculating = false;
};
