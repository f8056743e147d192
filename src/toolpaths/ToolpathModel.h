#pragma once
// The toolpath tree of the Toolpaths pane and the one place a document keeps its toolpath groups:
// a row per group, under it a row per toolpath. Views follow the groups' before/after signals;
// dragging one toolpath elsewhere is an undoable move on the document's stack. GUI thread only.

#include "toolpaths/ToolpathGroup.h"

#include <QAbstractItemModel>
#include <QStringList>
#include <QVector>

class QMimeData;

class ToolpathModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    static constexpr const char* kMimeType = "application/vnd.text.list";

    ToolpathModel(ToolpathDocument* document, QObject* parent);
    ~ToolpathModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDropActions() const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

    // An index outside 0..count appends.
    void insertGroup(const ToolpathGroup::Ptr& group, int index);
    void appendGroup(const ToolpathGroup::Ptr& group) { insertGroup(group, -1); }
    void removeGroup(const ToolpathGroup::Ptr& group);
    bool moveGroupUp(ToolpathGroup* group);
    bool moveGroupDown(ToolpathGroup* group);
    // Takes every toolpath out of its group, with the groups' signals, then drops the groups.
    void clear();

    int groupCount() const { return m_groups.size(); }
    const QVector<ToolpathGroup::Ptr>& groups() const { return m_groups; }
    QVector<IToolpath::Ptr> allToolpaths() const;
    ToolpathGroup::Ptr findGroup(const QString& uuid) const;
    IToolpath::Ptr findToolpath(const QString& uuid) const;
    ToolpathGroup::Ptr groupOf(const IToolpath* toolpath) const;
    IToolpath::Ptr sharedToolpath(IToolpath* toolpath) const;
    ToolpathGroup::Ptr groupShared(const ToolpathGroup* group) const;
    QModelIndex indexOfGroup(const ToolpathGroup* group) const;
    QModelIndex indexOfToolpath(const IToolpath* toolpath) const;

    // "EMPTY TOOLPATH", "Under 2 minutes", "<n> minutes" or "Calculating <p>%"; a toolpath waiting
    // for its calculation to start shows 0%, one whose result waits to be taken over 100%.
    static QString statusText(const IToolpath& toolpath);
    // The resource image of a toolpath kind's icon.
    static QString iconPath(const QString& typeId);

private slots:
    void toolpathDataChanged(const IToolpath* toolpath);
    void groupDataChanged(const ToolpathGroup* group);
    void connectToolpath(const IToolpath* toolpath);

private:
    int groupRow(const ToolpathGroup* group) const;
    void connectGroup(ToolpathGroup* group);
    void disconnectGroup(ToolpathGroup* group);
    // A layout change with both halves, so that views keep their persistent indexes.
    void announceLayout();

    ToolpathDocument* const m_document;
    QVector<ToolpathGroup::Ptr> m_groups;
};

// One undo step "Move Toolpath Group", not yet applied: the toolpath leaves the from group and
// enters the to group at the index (a negative index appends); undo puts it back where it was.
UndoActionPtr moveToolpath(const IToolpath::Ptr& toolpath, const ToolpathGroup::Ptr& from,
                           const ToolpathGroup::Ptr& to, int index);
