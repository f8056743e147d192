#pragma once
// A named, ordered group of a document's toolpaths. The order of the groups and of the toolpaths
// in them is the order the toolpaths are listed and cut in. Always owned through a shared pointer;
// GUI thread only.

#include "toolpaths/IToolpath.h"
#include "undo/undo_action.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVector>

#include <memory>

class ToolpathGroup : public QObject, public std::enable_shared_from_this<ToolpathGroup>
{
    Q_OBJECT
public:
    using Ptr = std::shared_ptr<ToolpathGroup>;

    static Ptr create(ToolpathDocument* document);
    explicit ToolpathGroup(ToolpathDocument* document);
    // Document, name and flags of the other group under a new identity, without its toolpaths.
    ToolpathGroup(const ToolpathGroup& other);
    ~ToolpathGroup() override;

    ToolpathDocument* document() const { return m_document; }

    const QString& uuid() const { return m_uuid; }
    void setUuid(const QString& uuid);
    const QString& name() const { return m_name; }
    void setName(const QString& name);
    bool isEnabled() const { return m_enabled; }
    // Passes the flag on to every toolpath of the group.
    void setEnabled(bool enabled);
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);

    void addToolpath(const IToolpath::Ptr& toolpath);
    // An index outside 0..count-1 appends. A toolpath already in the group is never moved.
    void insertToolpath(const IToolpath::Ptr& toolpath, int index);
    bool removeToolpath(const IToolpath::Ptr& toolpath);
    bool removeToolpath(IToolpath* toolpath);
    void removeAllToolpaths();

    int indexOf(const IToolpath::Ptr& toolpath) const { return indexOf(toolpath.get()); }
    int indexOf(const IToolpath* toolpath) const;
    bool contains(const IToolpath* toolpath) const { return indexOf(toolpath) >= 0; }
    int count() const { return m_toolpaths.size(); }
    const QVector<IToolpath::Ptr>& toolpaths() const { return m_toolpaths; }
    QVector<IToolpath::Ptr> at() const { return m_toolpaths; }
    // No range check: the caller keeps 0 <= index < count.
    IToolpath* toolpathAt(int index) const { return m_toolpaths[index].get(); }
    IToolpath::Ptr findToolpath(const QString& uuid) const;

    // New identities through one map shared with whatever is copied together.
    void remapIds(IdMap& map);

    // An undoable "Move Toolpath" step, not yet applied; null when the toolpath is not in the group
    // or already at that place. Throws std::bad_weak_ptr when no shared pointer owns the group.
    UndoActionPtr moveToolpathTo(const IToolpath::Ptr& toolpath, int newIndex);

    QJsonObject toJson(bool withToolpaths) const;
    // The group's keys and every toolpath listed, each made by the document's manager from its
    // "type" (unknown types are skipped) and added to this group. False without a document.
    bool fromJson(const QJsonObject& object);

public slots:
    Q_INVOKABLE IToolpath* getToolpath(int index) const { return toolpathAt(index); }
    void onDocumentExpressionContextChanged(ExpressionContextConstPtr context);

signals:
    void changed();
    void toolpathAdded(IToolpath* toolpath);
    void toolpathRemoved(IToolpath* toolpath);
    void beforeAddToolpath(ToolpathGroup* group, IToolpath* toolpath, int index);
    void afterAddToolpath(ToolpathGroup* group, IToolpath* toolpath);
    void beforeRemoveToolpath(ToolpathGroup* group, IToolpath* toolpath);
    void afterRemoveToolpath(ToolpathGroup* group, IToolpath* toolpath);

private:
    void placeToolpath(const IToolpath::Ptr& toolpath, int index);

    ToolpathDocument* const m_document;
    QString m_uuid;
    QString m_name;
    QVector<IToolpath::Ptr> m_toolpaths;
    bool m_enabled = true;
    bool m_expanded = true;
};
