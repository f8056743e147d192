/*
 * Keeps the ordered list of toolpaths and announces every change to it by signals. All insertions
 * end in placeToolpath and all removals in the shared pointer overload of removeToolpath, so
 * listeners see the same sequence of signals whichever call started it. Undo steps for a move are
 * built from those same two operations. The list holds neither null nor the same toolpath twice,
 * which lets indexOf identify a toolpath by its address.
 */
#include "toolpaths/ToolpathGroup.h"

#include "base/uuidmap.h"

#include <QJsonArray>

ToolpathGroup::Ptr ToolpathGroup::create(ToolpathDocument* document)
{
    return std::make_shared<ToolpathGroup>(document);
}

ToolpathGroup::ToolpathGroup(ToolpathDocument* document) : m_document(document), m_uuid(newUuidString()) {}

// The QObject base starts afresh because a QObject cannot be copied, so connections to the other
// group are not carried over. The copy has no shared owner until it is put in a shared pointer.
ToolpathGroup::ToolpathGroup(const ToolpathGroup& other)
    : QObject(), std::enable_shared_from_this<ToolpathGroup>(), m_document(other.m_document),
      m_uuid(newUuidString()), m_name(other.m_name), m_enabled(other.m_enabled), m_expanded(other.m_expanded)
{}

ToolpathGroup::~ToolpathGroup()
{
    m_toolpaths.clear();
}

void ToolpathGroup::setUuid(const QString& uuid)
{
    m_uuid = uuid;
    emit changed();
}

void ToolpathGroup::setName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    emit changed();
}

// Toolpaths are touched only when the group's own flag changes, so one switched individually keeps
// its state until then.
void ToolpathGroup::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    for (const IToolpath::Ptr& toolpath : m_toolpaths)
        toolpath->setEnabled(enabled);
    emit changed();
}

void ToolpathGroup::setExpanded(bool expanded)
{
    m_expanded = expanded;
}

int ToolpathGroup::indexOf(const IToolpath* toolpath) const
{
    for (int i = 0; i < m_toolpaths.size(); ++i)
        if (m_toolpaths[i].get() == toolpath)
            return i;
    return -1;
}

// The callers have already ruled out null, duplicates and an index outside 0..count. Listeners of
// the before signal see the list without the toolpath, those of the later signals see it in place.
void ToolpathGroup::placeToolpath(const IToolpath::Ptr& toolpath, int index)
{
    emit beforeAddToolpath(this, toolpath.get(), index);
    m_toolpaths.insert(index, toolpath);
    emit afterAddToolpath(this, toolpath.get());
    // A disabled group switches the newcomer off; an enabled group leaves the toolpath's own flag
    // alone.
    if (!m_enabled)
        toolpath->setEnabled(false);
    toolpath->invalidate();
    emit toolpathAdded(toolpath.get());
    emit changed();
}

void ToolpathGroup::addToolpath(const IToolpath::Ptr& toolpath)
{
    if (!toolpath || contains(toolpath.get()))
        return;
    placeToolpath(toolpath, m_toolpaths.size());
}

void ToolpathGroup::insertToolpath(const IToolpath::Ptr& toolpath, int index)
{
    if (index < 0 || index >= m_toolpaths.size()) {
        addToolpath(toolpath);
        return;
    }
    if (!toolpath || contains(toolpath.get()))
        return;
    placeToolpath(toolpath, index);
}

bool ToolpathGroup::removeToolpath(const IToolpath::Ptr& toolpath)
{
    // A null pointer is never in the list, so it ends here with false.
    const int index = indexOf(toolpath.get());
    if (index < 0)
        return false;
    // Held here so that the signals after the removal still see a live toolpath.
    const IToolpath::Ptr keep = toolpath;
    emit beforeRemoveToolpath(this, keep.get());
    m_toolpaths.removeAt(index);
    emit afterRemoveToolpath(this, keep.get());
    emit toolpathRemoved(keep.get());
    emit changed();
    return true;
}

bool ToolpathGroup::removeToolpath(IToolpath* toolpath)
{
    const int index = indexOf(toolpath);
    if (index < 0)
        return false;
    // The copy keeps the argument independent of the list slot that the removal erases.
    return removeToolpath(IToolpath::Ptr(m_toolpaths[index]));
}

void ToolpathGroup::removeAllToolpaths()
{
    // Loops over a copy, since each removal changes m_toolpaths.
    const QVector<IToolpath::Ptr> all = m_toolpaths;
    for (const IToolpath::Ptr& toolpath : all)
        removeToolpath(toolpath);
}

IToolpath::Ptr ToolpathGroup::findToolpath(const QString& uuid) const
{
    for (const IToolpath::Ptr& toolpath : m_toolpaths)
        if (toolpath->uuid() == uuid)
            return toolpath;
    return nullptr;
}

void ToolpathGroup::remapIds(IdMap& map)
{
    // Set directly rather than through setUuid, so changed is emitted once, after the toolpaths
    // have their new ids too.
    m_uuid = mapToNewUuid(map, m_uuid);
    for (const IToolpath::Ptr& toolpath : m_toolpaths)
        toolpath->remapIds(map);
    emit changed();
}

UndoActionPtr ToolpathGroup::moveToolpathTo(const IToolpath::Ptr& toolpath, int newIndex)
{
    const int old = indexOf(toolpath.get());
    if (old < 0 || old == newIndex)
        return nullptr;
    // Throws when no shared pointer owns the group. The step keeps the group alive: the group may
    // leave the document (a deleted group) while the step is still on the stack.
    const Ptr group = shared_from_this();
    const IToolpath::Ptr moved = toolpath;
    auto redo = [group, moved, old, newIndex](CADDoc*) {
        group->removeToolpath(moved);
        // newIndex counts places before the removal, which shifts later toolpaths down by one. In
        // A B C D, moving B (old 1) to 3 leaves A C D and inserts at 2, giving A C B D.
        group->insertToolpath(moved, newIndex < old ? newIndex : newIndex - 1);
        emit group->changed();
        return true;
    };
    auto undo = [group, moved, old](CADDoc*) {
        group->removeToolpath(moved);
        // Taking the toolpath out again restores the list the old index was measured in, less the
        // toolpath itself, so no shift is needed. If it was last, the index equals the count and
        // insertToolpath appends.
        group->insertToolpath(moved, old);
        emit group->changed();
        return true;
    };
    return CreateUndoRedoBool("Move Toolpath", redo, undo);
}

QJsonObject ToolpathGroup::toJson(bool withToolpaths) const
{
    QJsonObject object;
    object.insert("name", m_name);
    object.insert("uuid", m_uuid);
    object.insert("enabled", m_enabled);
    object.insert("expanded", m_expanded);
    if (withToolpaths) {
        QJsonArray list;
        for (const IToolpath::Ptr& toolpath : m_toolpaths) {
            QJsonObject item = toolpath->toJson();
            // Each toolpath record also names its group by uuid, besides being nested in it.
            item.insert("toolpath_group", m_uuid);
            list.append(item);
        }
        object.insert("TOOLPATH_OBJECTS", list);
    }
    return object;
}

void ToolpathGroup::onDocumentExpressionContextChanged(ExpressionContextConstPtr context)
{
    for (const IToolpath::Ptr& toolpath : m_toolpaths)
        toolpath->expressionContextChanged(context);
}
