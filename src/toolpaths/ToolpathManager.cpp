#include "toolpaths/ToolpathManager.h"

#include "elements/DocElementEx.h"

#include <QCoreApplication>
#include <QProgressDialog>

#include <chrono>
#include <thread>

ToolpathManager::ToolpathManager(ToolpathDocument* document, QObject* parent)
    : QObject(parent), m_document(document)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &ToolpathManager::onTimer);
}

ToolpathManager::~ToolpathManager()
{
    m_timer.stop();
    // The pool's destructor waits for its jobs before the groups and toolpaths go.
    for (const ToolpathGroup::Ptr& group : m_groups)
        group->disconnect(this);
}

ToolpathGroup::Ptr ToolpathManager::groupAt(int index) const
{
    if (index < 0 || index >= m_groups.size())
        return nullptr;
    return m_groups[index];
}

int ToolpathManager::groupIndex(const ToolpathGroup::Ptr& group) const
{
    return m_groups.indexOf(group);
}

ToolpathGroup::Ptr ToolpathManager::findGroup(const QString& uuid) const
{
    for (const ToolpathGroup::Ptr& group : m_groups)
        if (group->uuid() == uuid)
            return group;
    return nullptr;
}

ToolpathGroup::Ptr ToolpathManager::groupOf(const IToolpath::Ptr& toolpath) const
{
    for (const ToolpathGroup::Ptr& group : m_groups)
        if (group->indexOf(toolpath) >= 0)
            return group;
    return nullptr;
}

ToolpathGroup::Ptr ToolpathManager::createGroup(const QString& name)
{
    ToolpathGroup::Ptr group = ToolpathGroup::create(m_document);
    group->setName(name.isEmpty() ? QString("Group %1").arg(m_groups.size() + 1) : name);
    insertGroup(group, -1);
    return group;
}

ToolpathGroup::Ptr ToolpathManager::lastGroup()
{
    if (m_groups.isEmpty())
        return createGroup(QString());
    return m_groups.last();
}

void ToolpathManager::addGroup(const ToolpathGroup::Ptr& group)
{
    insertGroup(group, -1);
}

void ToolpathManager::connectGroup(ToolpathGroup* group)
{
    connect(group, &ToolpathGroup::changed, this, &ToolpathManager::onToolpathGroupChanged,
            Qt::UniqueConnection);
    connect(group, &ToolpathGroup::toolpathAdded, this, [this](IToolpath* toolpath) {
        emit toolpathAdded(toolpath);
        emit documentChanged();
    });
    connect(group, &ToolpathGroup::toolpathRemoved, this, [this](IToolpath* toolpath) {
        emit toolpathRemoved(toolpath);
        emit documentChanged();
    });
}

void ToolpathManager::connectToolpath(IToolpath* toolpath)
{
    connect(toolpath, &IToolpath::toolpathChanged, this, &ToolpathManager::onToolpathChanged,
            Qt::UniqueConnection);
    connect(toolpath, &IToolpath::toolpathDocumentChanged, this, &ToolpathManager::onToolpathDocumentChanged,
            Qt::UniqueConnection);
}

void ToolpathManager::disconnectToolpath(IToolpath* toolpath)
{
    disconnect(toolpath, nullptr, this, nullptr);
}

void ToolpathManager::insertGroup(const ToolpathGroup::Ptr& group, int index)
{
    if (!group || m_groups.contains(group))
        return;
    if (index < 0 || index > m_groups.size())
        index = m_groups.size();
    m_groups.insert(index, group);
    connectGroup(group.get());
    for (const IToolpath::Ptr& toolpath : group->toolpaths()) {
        // removeGroup cut these; a group put back (undo of a delete) must be followed again.
        connectToolpath(toolpath.get());
        emit toolpathAdded(toolpath.get());
        toolpath->invalidate();
    }
    emit documentChanged();
    emit documentChanged();
}

void ToolpathManager::removeGroup(const ToolpathGroup::Ptr& group)
{
    const int index = m_groups.indexOf(group);
    if (index < 0)
        return;
    m_groups.removeAt(index);
    group->disconnect(this);
    for (const IToolpath::Ptr& toolpath : group->toolpaths()) {
        emit toolpathRemoved(toolpath.get());
        disconnectToolpath(toolpath.get());
    }
    emit documentChanged();
}

void ToolpathManager::clearAll()
{
    const QVector<ToolpathGroup::Ptr> all = m_groups;
    m_groups.clear();
    for (const ToolpathGroup::Ptr& group : all) {
        group->disconnect(this);
        for (const IToolpath::Ptr& toolpath : group->toolpaths()) {
            emit toolpathRemoved(toolpath.get());
            disconnectToolpath(toolpath.get());
        }
    }
    emit documentChanged();
}

QVector<IToolpath::Ptr> ToolpathManager::allToolpaths() const
{
    QVector<IToolpath::Ptr> out;
    for (const ToolpathGroup::Ptr& group : m_groups)
        out += group->toolpaths();
    return out;
}

int ToolpathManager::toolpathCount() const
{
    int count = 0;
    for (const ToolpathGroup::Ptr& group : m_groups)
        count += group->count();
    return count;
}

IToolpath::Ptr ToolpathManager::toolpathAt(int index) const
{
    if (index < 0)
        return nullptr;
    for (const ToolpathGroup::Ptr& group : m_groups) {
        if (index < group->count())
            return group->toolpaths()[index];
        index -= group->count();
    }
    return nullptr;
}

IToolpath::Ptr ToolpathManager::findToolpathById(const QString& uuid) const
{
    for (const ToolpathGroup::Ptr& group : m_groups)
        if (IToolpath::Ptr found = group->findToolpath(uuid))
            return found;
    return nullptr;
}

QVector<IToolpath::Ptr> ToolpathManager::toolpathsUsingElementId(const QString& id) const
{
    QVector<IToolpath::Ptr> out;
    for (const IToolpath::Ptr& toolpath : allToolpaths())
        if (toolpath->containsElementId(id))
            out.append(toolpath);
    return out;
}

QVector<IToolpath::Ptr>
ToolpathManager::toolpathsUsingElement(const std::shared_ptr<DocElementEx>& element) const
{
    if (!element)
        return {};
    return toolpathsUsingElementId(element->id());
}

void ToolpathManager::attachToolpath(const IToolpath::Ptr& toolpath, const ToolpathGroup::Ptr& group)
{
    if (!toolpath)
        return;
    toolpath->setHovered(false);
    const ToolpathGroup::Ptr target = group ? group : lastGroup();
    target->addToolpath(toolpath);
    connectToolpath(toolpath.get());
    emit toolpathChanged(toolpath.get());
    emit documentChanged();
    start();
}

void ToolpathManager::removeToolpath(const IToolpath::Ptr& toolpath)
{
    finishCalculations();
    const QVector<ToolpathGroup::Ptr> all = m_groups;
    for (const ToolpathGroup::Ptr& group : all) {
        if (group->removeToolpath(toolpath)) {
            emit toolpathChanged(toolpath.get());
            emit documentChanged();
            return;
        }
    }
}

void ToolpathManager::removeElement(const std::shared_ptr<DocElementEx>& element, QStringList& out)
{
    if (element) {
        for (const IToolpath::Ptr& toolpath : toolpathsUsingElementId(element->id())) {
            out.append(toolpath->uuid());
            toolpath->removeElementId(element->id());
        }
    }
    start();
    emit documentChanged();
}

bool ToolpathManager::elementsChanged(const QString& elementId)
{
    bool any = false;
    for (const IToolpath::Ptr& toolpath : allToolpaths())
        any = toolpath->elementGeometryChanged(elementId) || any;
    return any;
}

bool ToolpathManager::layersChanged(const QString& layerId)
{
    bool any = false;
    for (const IToolpath::Ptr& toolpath : allToolpaths())
        any = toolpath->layerChanged(layerId) || any;
    return any;
}

void ToolpathManager::invalidateAll()
{
    for (const IToolpath::Ptr& toolpath : allToolpaths())
        toolpath->invalidate();
}

bool ToolpathManager::reliefChanged()
{
    bool any = false;
    for (const IToolpath::Ptr& toolpath : allToolpaths())
        any = (toolpath->reliefChanged() && toolpath->isEnabled()) || any;
    return any;
}

void ToolpathManager::onReliefChanged()
{
    reliefChanged();
    updateCalculatingState();
    start();
}

bool ToolpathManager::updateCalculatingState()
{
    bool calculating = false;
    for (const IToolpath::Ptr& toolpath : allToolpaths()) {
        if (toolpath->isCalculating()) {
            calculating = true;
            break;
        }
    }
    if (calculating != m_calculating) {
        m_calculating = calculating;
        emit toolpathsCalculatingChanged();
    }
    return m_calculating;
}

void ToolpathManager::setSuspended()
{
    m_suspended = true;
}

void ToolpathManager::resume()
{
    m_suspended = false;
}

void ToolpathManager::start()
{
    m_timer.start();
}

void ToolpathManager::update()
{
    // Calculation is not driven from here yet: the pass only keeps the countdown going.
    m_timer.start();
    updateCalculatingState();
}

void ToolpathManager::onTimer()
{
    update();
}

void ToolpathManager::finishCalculations()
{
    if (runningCount() == 0)
        return;
    QProgressDialog dialog;
    dialog.setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    dialog.setLabelText("Finishing toolpaths...");
    dialog.setCancelButton(nullptr);
    dialog.setRange(0, 0);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    while (runningCount() != 0) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

void ToolpathManager::onDocumentExpressionContextChanged(ExpressionContextConstPtr context)
{
    for (const IToolpath::Ptr& toolpath : allToolpaths())
        toolpath->expressionContextChanged(context);
}

void ToolpathManager::onToolpathGroupChanged()
{
    emit documentChanged();
}

void ToolpathManager::onToolpathChanged(IToolpath* toolpath)
{
    start();
    updateCalculatingState();
    emit toolpathChanged(toolpath);
}

void ToolpathManager::onToolpathDocumentChanged(IToolpath*)
{
    emit documentChanged();
}
