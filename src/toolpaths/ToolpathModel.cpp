/*
 * Shows groups and their toolpaths to Qt's views as a tree of two levels and one column. An index
 * carries the raw address of its group or toolpath, and the methods tell the two apart by looking
 * that address up in the group list. Signals of the groups become row insertions and removals,
 * those of the toolpaths become dataChanged. A drag carries uuids, and a valid drop becomes a
 * moveToolpath() action, handed to the document's undo when there is a document. Groups are shared
 * with other holders, so connections are cut whenever one leaves the tree.
 */
#include "toolpaths/ToolpathModel.h"

#include <QApplication>
#include <QColor>
#include <QDataStream>
#include <QFont>
#include <QIcon>
#include <QMimeData>

#include <cmath>

ToolpathModel::ToolpathModel(ToolpathDocument* document, QObject* parent)
    : QAbstractItemModel(parent), m_document(document)
{}

ToolpathModel::~ToolpathModel()
{
    // Shared groups can outlive the model; their lambdas use m_groups, so they are cut while it
    // still exists.
    for (const ToolpathGroup::Ptr& group : m_groups)
        disconnectGroup(group.get());
}

// Compares addresses and does not read through the pointer. Other methods rely on that: they pass
// an index's internal pointer cast to a group even when it is a toolpath, and -1 then means that
// it is not a group.
int ToolpathModel::groupRow(const ToolpathGroup* group) const
{
    if (!group)
        return -1;
    for (int i = 0; i < m_groups.size(); ++i)
        if (m_groups[i].get() == group)
            return i;
    return -1;
}

QModelIndex ToolpathModel::index(int row, int column, const QModelIndex& parent) const
{
    // hasIndex() checks against rowCount() and columnCount(), so the row is within m_groups when
    // the parent is invalid.
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    if (!parent.isValid())
        return createIndex(row, 0, static_cast<void*>(m_groups[row].get()));
    const int g = groupRow(static_cast<const ToolpathGroup*>(parent.internalPointer()));
    if (g < 0 || row >= m_groups[g]->count())
        return QModelIndex();
    return createIndex(row, 0, static_cast<void*>(m_groups[g]->toolpathAt(row)));
}

QModelIndex ToolpathModel::parent(const QModelIndex& index) const
{
    // The address of a group found in the list marks a top-level row, which has no parent.
    if (!index.isValid() || groupRow(static_cast<const ToolpathGroup*>(index.internalPointer())) >= 0)
        return QModelIndex();
    // For a toolpath that has left the tree, groupOf() gives null and indexOfGroup() turns that
    // into an invalid index.
    return indexOfGroup(groupOf(static_cast<const IToolpath*>(index.internalPointer())).get());
}

int ToolpathModel::rowCount(const QModelIndex& parent) const
{
    // By Qt's convention only the first column has children.
    if (parent.column() > 0)
        return 0;
    if (!parent.isValid())
        return m_groups.size();
    const int g = groupRow(static_cast<const ToolpathGroup*>(parent.internalPointer()));
    // A toolpath's address is not in the group list, so it gets 0 rows and is a leaf.
    return g < 0 ? 0 : m_groups[g]->count();
}

int ToolpathModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QString ToolpathModel::statusText(const IToolpath& toolpath)
{
    const double minutes = toolpath.machiningTime();
    if (toolpath.isCalculating())
        return QString("Calculating %1%").arg(QString::number(toolpath.progress() * 100.0, 'f', 1));
    // Waiting for the manager to start it, or for its result to be taken over: its time is not
    // known yet, and reading 0 as an empty toolpath would tell the user it cuts nothing.
    const bool queued = !toolpath.isValid() && toolpath.isEnabled() && toolpath.errorCode() == 0;
    // A queued toolpath reads "Calculating 0.0%", one whose result only waits to be taken over
    // "Calculating 100.0%". A stale toolpath with an error is not queued and falls through to the
    // texts below unless a result is pending.
    if (queued || toolpath.hasPendingResult())
        return QString("Calculating %1%").arg(QString::number(queued ? 0.0 : 100.0, 'f', 1));
    // Written as a negated comparison so that a time that is not a number counts as empty too.
    if (!(minutes > 0))
        return "EMPTY TOOLPATH";
    if (minutes < 2)
        return "Under 2 minutes";
    // Rounded down: 12.9 gives "12 minutes", and exactly 2 gives "2 minutes" because the test
    // above is strict.
    return QString("%1 minutes").arg(static_cast<qlonglong>(std::floor(minutes)));
}

QString ToolpathModel::iconPath(const QString& typeId)
{
    // Stays in force for each type the chain does not name, so an unknown type still gets an icon.
    // The comparisons are case-sensitive.
    const char* name = "pocket";
    if (typeId == "finish3d")
        name = "3dfinish";
    else if (typeId == "rough3d")
        name = "3drough";
    else if (typeId == "texture2d")
        name = "texture";
    else if (typeId == "vcarve2d" || typeId == "advancedvcarve")
        name = "vcarve";
    else if (typeId == "contour2d")
        name = "contour";
    else if (typeId == "drilling2d")
        name = "drill";
    else if (typeId == "engrave")
        name = "drag";
    else if (typeId == "keyhole_toolpath")
        name = "keyhole";
    return QString(":/qml/images/toolpath_%1.png").arg(name);
}

QVariant ToolpathModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    // Fonts and icons need a GUI application; a headless caller gets no value for them.
    const bool gui = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    void* item = index.internalPointer();
    // Decides between group and toolpath before the pointer is used as either.
    const int g = groupRow(static_cast<const ToolpathGroup*>(item));
    if (g >= 0) {
        const ToolpathGroup& group = *m_groups[g];
        switch (role) {
        case Qt::DisplayRole:
            return group.name();
        case Qt::EditRole:
            return false;
        case Qt::FontRole: {
            if (!gui)
                return QVariant();
            QFont font = QApplication::font();
            font.setStrikeOut(!group.isEnabled());
            return font;
        }
        // Both roles give the uuid; mimeData() relies on the second one for groups and toolpaths
        // alike.
        case Qt::UserRole:
        case Qt::UserRole + 1:
            return group.uuid();
        default:
            return QVariant();
        }
    }
    // Looked up among the groups before it is read, so an index whose toolpath has left the tree
    // yields no value. The shared pointer also keeps the toolpath alive while its texts are put
    // together.
    const IToolpath::Ptr toolpath = sharedToolpath(static_cast<IToolpath*>(item));
    if (!toolpath)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return toolpath->displayName() + " - " + statusText(*toolpath);
    case Qt::DecorationRole:
        if (!gui)
            return QVariant();
        return QIcon(iconPath(toolpath->typeId()));
    case Qt::EditRole:
        return false;
    // An error replaces the tool and time lines instead of being added to them.
    case Qt::ToolTipRole:
        if (toolpath->errorCode() != 0)
            return "Error: " + QString::fromStdString(toolpath->errorMessage());
        return toolpath->displayName() + "\nTool: " + toolpath->tool().description() + "\n" +
               statusText(*toolpath);
    case Qt::FontRole: {
        if (!gui)
            return QVariant();
        QFont font = QApplication::font();
        font.setStrikeOut(!toolpath->isEnabled());
        return font;
    }
    case Qt::BackgroundRole:
        return QColor(toolpath->errorCode() != 0 ? "#FFFF00" : "#FFFFFF");
    case Qt::UserRole:
    case Qt::UserRole + 1:
        return toolpath->uuid();
    default:
        return QVariant();
    }
}

QVariant ToolpathModel::headerData(int, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return QString("Header");
    return QVariant();
}

Qt::ItemFlags ToolpathModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Both levels accept drops, but only toolpaths can be dragged. An invalid index accepts none,
    // in line with dropMimeData(), which refuses a drop without a parent.
    Qt::ItemFlags base = QAbstractItemModel::flags(index) | Qt::ItemIsDropEnabled;
    if (groupRow(static_cast<const ToolpathGroup*>(index.internalPointer())) >= 0)
        return base;
    return base | Qt::ItemIsDragEnabled;
}

QStringList ToolpathModel::mimeTypes() const
{
    return {kMimeType};
}

QMimeData* ToolpathModel::mimeData(const QModelIndexList& indexes) const
{
    // Ownership passes to the caller, as Qt expects of mimeData().
    auto* mime = new QMimeData;
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // The uuids are written one after another without a count; dropMimeData() reads until the data
    // ends, so the two must change together.
    for (const QModelIndex& index : indexes)
        if (index.isValid())
            stream << data(index, Qt::UserRole + 1).toString();
    mime->setData(kMimeType, bytes);
    return mime;
}

Qt::DropActions ToolpathModel::supportedDropActions() const
{
    return Qt::MoveAction;
}

bool ToolpathModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                 const QModelIndex& parent)
{
    // Qt's convention: an ignored drop counts as handled and changes nothing.
    if (action == Qt::IgnoreAction)
        return true;
    if (!data || !data->hasFormat(kMimeType) || column > 0)
        return false;

    QByteArray bytes = data->data(kMimeType);
    QDataStream stream(&bytes, QIODevice::ReadOnly);
    IToolpath::Ptr toolpath;
    int toolpaths = 0;
    while (!stream.atEnd()) {
        QString uuid;
        stream >> uuid;
        // Data cut short ends the reading here; the uuids read before it still count.
        if (stream.status() != QDataStream::Ok)
            break;
        // A group's uuid is passed over uncounted, so a drag of a group alone ends with a count of
        // 0 and is refused below.
        if (findGroup(uuid))
            continue;
        if (IToolpath::Ptr found = findToolpath(uuid)) {
            toolpath = found;
            ++toolpaths;
        }
    }
    // Several toolpaths, or a group, are never moved by a drag.
    if (toolpaths != 1)
        return false;
    const ToolpathGroup::Ptr source = groupOf(toolpath.get());
    if (!source)
        return false;
    const int sourceRow = source->indexOf(toolpath);

    ToolpathGroup::Ptr target;
    int targetRow = -1;
    if (!parent.isValid())
        return false;
    void* item = parent.internalPointer();
    if (groupRow(static_cast<const ToolpathGroup*>(item)) >= 0) {
        target = groupShared(static_cast<const ToolpathGroup*>(item));
        // Qt passes -1 when the drop is on the group itself and not between its rows;
        // moveToolpath() takes that as a request to append.
        targetRow = row;
        // Qt's row is the one to insert before; within the group the toolpath's own row goes
        // first, so a move downwards lands one row higher than the row it was dropped above.
        if (target == source && targetRow > sourceRow) {
            // With the toolpath at row 1, a drop above row 3 becomes 2, its place once row 1 is
            // gone. A drop above row 2 becomes 1, where it already is, so nothing is moved.
            --targetRow;
            if (targetRow == sourceRow)
                return false;
        }
    } else {
        const IToolpath* onto = static_cast<const IToolpath*>(item);
        if (onto == toolpath.get())
            return false;
        target = groupOf(onto);
        if (!target)
            return false;
        // Not lowered as above: the toolpath takes the row the other one has now. Row 0 dropped on
        // row 2 goes in at 2 after its removal, behind the other, which has moved up to 1; row 2
        // dropped on row 0 goes in before it.
        targetRow = target->indexOf(onto);
    }
    // Appending what is already last would only leave an undo step without effect.
    if (targetRow < 0 && target == source && sourceRow == source->count() - 1)
        return false;

    // Without a document the move is carried out directly; its functions ignore their document
    // argument, so null will do.
    UndoActionPtr move = moveToolpath(toolpath, source, target, targetRow);
    if (m_document)
        m_document->pushUndo(move);
    else
        move->redo(nullptr);
    return true;
}

// Nothing is rearranged between the two signals; they only make the views lay out again. Belongs
// after the end call of a row change, not between begin and end.
void ToolpathModel::announceLayout()
{
    emit layoutAboutToBeChanged();
    emit layoutChanged();
}

void ToolpathModel::connectGroup(ToolpathGroup* group)
{
    // These lambdas cannot be unique connections, so a group must be connected once only;
    // insertGroup() sees to that.
    connect(group, &ToolpathGroup::changed, this, [this, group] { groupDataChanged(group); });
    // Qt wants the begin call before the row count changes and the end call after it. The group's
    // before and after signals must therefore come in pairs, with the row the toolpath will really
    // get.
    connect(group, &ToolpathGroup::beforeAddToolpath, this,
            [this](ToolpathGroup* g, IToolpath*, int row) { beginInsertRows(indexOfGroup(g), row, row); });
    connect(group, &ToolpathGroup::afterAddToolpath, this, [this](ToolpathGroup*, IToolpath* toolpath) {
        endInsertRows();
        // Also connects a toolpath again that was cut off on removal, as in the remove and insert
        // of moveToolpath().
        connectToolpath(toolpath);
        announceLayout();
    });
    connect(group, &ToolpathGroup::beforeRemoveToolpath, this, [this](ToolpathGroup* g, IToolpath* toolpath) {
        // Found while the toolpath is still in the group; after the removal its row could not be
        // told any more.
        const int row = g->indexOf(toolpath);
        beginRemoveRows(indexOfGroup(g), row, row);
    });
    connect(group, &ToolpathGroup::afterRemoveToolpath, this, [this](ToolpathGroup*, IToolpath* toolpath) {
        endRemoveRows();
        // A toolpath moved to another group stays followed; one that left the tree does not.
        if (!groupOf(toolpath))
            disconnect(toolpath, nullptr, this, nullptr);
        announceLayout();
    });
}

void ToolpathModel::disconnectGroup(ToolpathGroup* group)
{
    // Drops only what leads from this sender to the model; connections to other receivers, such as
    // the manager, stay.
    disconnect(group, nullptr, this, nullptr);
    for (const IToolpath::Ptr& toolpath : group->toolpaths())
        disconnect(toolpath.get(), nullptr, this, nullptr);
}

void ToolpathModel::connectToolpath(const IToolpath* toolpath)
{
    if (!toolpath)
        return;
    connect(toolpath, &IToolpath::toolpathChanged, this, &ToolpathModel::toolpathDataChanged,
            Qt::UniqueConnection);
    connect(toolpath, &IToolpath::toolpathValidChanged, this, &ToolpathModel::toolpathDataChanged,
            Qt::UniqueConnection);
    connect(toolpath, &IToolpath::progressChanged, this, &ToolpathModel::toolpathDataChanged,
            Qt::UniqueConnection);
}

void ToolpathModel::toolpathDataChanged(const IToolpath* toolpath)
{
    // Invalid for a toolpath that no group holds, in which case there is no row to refresh.
    const QModelIndex index = indexOfToolpath(toolpath);
    if (index.isValid())
        emit dataChanged(index, index);
}

void ToolpathModel::groupDataChanged(const ToolpathGroup* group)
{
    const QModelIndex index = indexOfGroup(group);
    if (index.isValid())
        emit dataChanged(index, index);
}

void ToolpathModel::insertGroup(const ToolpathGroup::Ptr& group, int index)
{
    // A group already present is ignored. Taken in twice, it would have two sets of lambdas and
    // open two row changes for a single toolpath.
    if (!group || groupRow(group.get()) >= 0)
        return;
    if (index < 0 || index > m_groups.size())
        index = m_groups.size();
    // The index has been brought into 0 to size by now, with size meaning append, as both Qt's
    // call and QVector::insert() need it.
    beginInsertRows(QModelIndex(), index, index);
    m_groups.insert(index, group);
    endInsertRows();
    // Connected after endInsertRows(), so that a signal of the group finds it in the list and can
    // be given a valid parent index.
    connectGroup(group.get());
    for (const IToolpath::Ptr& toolpath : group->toolpaths())
        connectToolpath(toolpath.get());
    announceLayout();
}

void ToolpathModel::removeGroup(const ToolpathGroup::Ptr& group)
{
    const int row = groupRow(group.get());
    if (row < 0)
        return;
    beginRemoveRows(QModelIndex(), row, row);
    // Keeps the group alive until it is disconnected, even if the list held the last reference.
    const ToolpathGroup::Ptr keep = m_groups.takeAt(row);
    endRemoveRows();
    disconnectGroup(keep.get());
    announceLayout();
}

bool ToolpathModel::moveGroupUp(ToolpathGroup* group)
{
    const int row = groupRow(group);
    if (row <= 0)
        return false;
    // A copy and not a reference into m_groups, because removeGroup() takes that entry out.
    const ToolpathGroup::Ptr keep = m_groups[row];
    removeGroup(keep);
    insertGroup(keep, row - 1);
    return true;
}

bool ToolpathModel::moveGroupDown(ToolpathGroup* group)
{
    const int row = groupRow(group);
    if (row < 0 || row >= m_groups.size() - 1)
        return false;
    // Moves the neighbour up instead of the group down: with A, B, C and A to move, B is taken out
    // and inserted at row 0, giving B, A, C. The group asked for never leaves the tree.
    const ToolpathGroup::Ptr next = m_groups[row + 1];
    removeGroup(next);
    insertGroup(next, row);
    return true;
}

void ToolpathModel::clear()
{
    beginResetModel();
    // The loops below work on a copy while m_groups keeps its contents until the groups are empty.
    // All groups are cut off before the first is emptied, so their row signals do not reach the
    // model.
    const QVector<ToolpathGroup::Ptr> all = m_groups;
    // Inside a reset the views must not hear row removals.
    for (const ToolpathGroup::Ptr& group : all)
        disconnectGroup(group.get());
    // The groups are emptied and not merely dropped, so another holder of a group is left with it
    // empty.
    for (const ToolpathGroup::Ptr& group : all)
        group->removeAllToolpaths();
    m_groups.clear();
    endResetModel();
}

QVector<IToolpath::Ptr> ToolpathModel::allToolpaths() const
{
    QVector<IToolpath::Ptr> out;
    for (const ToolpathGroup::Ptr& group : m_groups)
        out += group->toolpaths();
    return out;
}

ToolpathGroup::Ptr ToolpathModel::findGroup(const QString& uuid) const
{
    for (const ToolpathGroup::Ptr& group : m_groups)
        if (group->uuid() == uuid)
            return group;
    return nullptr;
}

IToolpath::Ptr ToolpathModel::findToolpath(const QString& uuid) const
{
    for (const ToolpathGroup::Ptr& group : m_groups)
        if (IToolpath::Ptr found = group->findToolpath(uuid))
            return found;
    return nullptr;
}

ToolpathGroup::Ptr ToolpathModel::groupOf(const IToolpath* toolpath) const
{
    if (!toolpath)
        return nullptr;
    // Asks each group by address; the toolpath itself is not read here, which lets callers pass
    // the raw pointer of an index.
    for (const ToolpathGroup::Ptr& group : m_groups)
        if (group->contains(toolpath))
            return group;
    return nullptr;
}

IToolpath::Ptr ToolpathModel::sharedToolpath(IToolpath* toolpath) const
{
    const ToolpathGroup::Ptr group = groupOf(toolpath);
    if (!group)
        return nullptr;
    // Turns the raw pointer of an index into the group's own shared one; making a new owner from
    // the raw pointer would delete the toolpath twice.
    return group->toolpaths()[group->indexOf(toolpath)];
}

ToolpathGroup::Ptr ToolpathModel::groupShared(const ToolpathGroup* group) const
{
    const int row = groupRow(group);
    return row < 0 ? nullptr : m_groups[row];
}

QModelIndex ToolpathModel::indexOfGroup(const ToolpathGroup* group) const
{
    const int row = groupRow(group);
    if (row < 0)
        return QModelIndex();
    return createIndex(row, 0, static_cast<void*>(m_groups[row].get()));
}

QModelIndex ToolpathModel::indexOfToolpath(const IToolpath* toolpath) const
{
    const ToolpathGroup::Ptr group = groupOf(toolpath);
    if (!group)
        return QModelIndex();
    const int row = group->indexOf(toolpath);
    // The address comes from the group and not from the argument, which is const; index() stores
    // the same one, so both make equal indexes.
    return createIndex(row, 0, static_cast<void*>(group->toolpathAt(row)));
}

UndoActionPtr moveToolpath(const IToolpath::Ptr& toolpath, const ToolpathGroup::Ptr& from,
                           const ToolpathGroup::Ptr& to, int index)
{
    // Taken when the action is made, so it must be made before the toolpath moves; undo puts the
    // toolpath back at this row.
    const int sourceRow = from->indexOf(toolpath);
    // Becomes a row past the last, 4 for a group of three, and stays fixed, so a repeated redo
    // uses the same value.
    if (index < 0)
        index = to->count() + 1;
    // Removal comes first, so the index counts the rows without the toolpath; this is why
    // dropMimeData() lowers it for a downward move. The captured shared pointers keep the toolpath
    // and both groups alive as long as the function.
    auto redo = [toolpath, from, to, index](CADDoc*) {
        from->removeToolpath(toolpath);
        to->insertToolpath(toolpath, index);
        return true;
    };
    // The mirror of redo: with one group as source and target, the toolpath must be out before its
    // old row means the same place again.
    auto undo = [toolpath, from, to, sourceRow](CADDoc*) {
        to->removeToolpath(toolpath);
        from->insertToolpath(toolpath, sourceRow);
        return true;
    };
    return CreateUndoRedoBool("Move Toolpath Group", redo, undo);
}
