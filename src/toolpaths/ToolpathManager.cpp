/*
 * Keeps a document's toolpaths followed and their results current. A change of a toolpath or of
 * its validity restarts the countdown; its expiry runs update(), which takes finished results
 * over, hands stale toolpaths to the pool and restarts the countdown, so the step keeps recurring.
 * Changes of structure go through the tree model first and are announced afterwards. Callers that
 * need an idle pool block in waitForPool(), which goes on serving events, so state read before
 * such a wait can be out of date after it.
 */
#include "toolpaths/ToolpathManager.h"

#include "elements/DocElementEx.h"
#include "toolpaths/ToolpathModel.h"

#include <QApplication>
#include <QEventLoop>
#include <QProgressDialog>

ToolpathManager::ToolpathManager(ToolpathDocument* document, QObject* parent)
    : QObject(parent), m_document(document), m_model(new ToolpathModel(document, this))
{
    // No countdown exists yet, so this only installs and connects one; nothing ticks until the
    // first start().
    setCountdown(std::make_unique<WallCountdown>());
}

ToolpathManager::~ToolpathManager()
{
    // Stopped first, so that an expiry cannot start new jobs behind the cancels below.
    m_countdown->stop();
    // Nobody takes the results over any more; killed jobs end at their next progress check, and
    // the pool's destructor then waits for them before the groups and toolpaths go.
    for (const IToolpath::Ptr& toolpath : allToolpaths())
        toolpath->cancel();
    // Groups are shared and may outlive the manager. Cut here, they cannot reach it while its
    // members are already being destroyed, before the QObject base drops its connections.
    for (const ToolpathGroup::Ptr& group : groups())
        group->disconnect(this);
}

int ToolpathManager::groupCount() const
{
    return m_model->groupCount();
}

QVector<ToolpathGroup::Ptr> ToolpathManager::groups() const
{
    return m_model->groups();
}

ToolpathGroup::Ptr ToolpathManager::groupAt(int index) const
{
    if (index < 0 || index >= groupCount())
        return nullptr;
    return m_model->groups()[index];
}

int ToolpathManager::groupIndex(const ToolpathGroup::Ptr& group) const
{
    // Compares pointers, not uuids. The result is -1 for a group the model does not hold, which
    // insertGroup() and removeGroup() use as their membership test.
    return m_model->groups().indexOf(group);
}

ToolpathGroup::Ptr ToolpathManager::findGroup(const QString& uuid) const
{
    return m_model->findGroup(uuid);
}

ToolpathGroup::Ptr ToolpathManager::groupOf(const IToolpath::Ptr& toolpath) const
{
    return m_model->groupOf(toolpath.get());
}

ToolpathGroup::Ptr ToolpathManager::createGroup(const QString& name)
{
    ToolpathGroup::Ptr group = ToolpathGroup::create(m_document);
    // The number is worked out before the insertion: with two groups present the new one becomes
    // "Group 3".
    group->setName(name.isEmpty() ? QString("Group %1").arg(groupCount() + 1) : name);
    insertGroup(group, -1);
    return group;
}

ToolpathGroup::Ptr ToolpathManager::lastGroup()
{
    if (groupCount() == 0)
        return createGroup(QString());
    return m_model->groups().last();
}

void ToolpathManager::addGroup(const ToolpathGroup::Ptr& group)
{
    insertGroup(group, -1);
}

void ToolpathManager::connectGroup(ToolpathGroup* group)
{
    // Qt::UniqueConnection needs a member function as its slot, so only this connection guards
    // itself against repeats. The lambdas below would fire twice if a group were connected twice;
    // the membership test in insertGroup() and the disconnect in removeGroup() and clearAll() keep
    // it to once.
    connect(group, &ToolpathGroup::changed, this, &ToolpathManager::onToolpathGroupChanged,
            Qt::UniqueConnection);
    // A toolpath put straight into the group is followed like one placed by the manager.
    connect(group, &ToolpathGroup::toolpathAdded, this, [this](IToolpath* toolpath) {
        // Connected before the announcement, so that a listener which changes the toolpath in its
        // handler is already heard.
        connectToolpath(toolpath);
        emit toolpathAdded(toolpath);
        emit documentChanged();
    });
    connect(group, &ToolpathGroup::toolpathRemoved, this, [this](IToolpath* toolpath) {
        // Nobody waits for the result of a toolpath taken out of the document (a delete, or the
        // undo of its adding): its worker stops now instead of running on unseen.
        toolpath->cancel();
        emit toolpathRemoved(toolpath);
        emit documentChanged();
    });
}

// Can be reached repeatedly for one toolpath: from the toolpathAdded lambda, from placeToolpath()
// after it, and from insertGroup() when a removed group comes back. The unique connections keep
// each signal at one delivery.
void ToolpathManager::connectToolpath(IToolpath* toolpath)
{
    connect(toolpath, &IToolpath::toolpathChanged, this, &ToolpathManager::onToolpathChanged,
            Qt::UniqueConnection);
    connect(toolpath, &IToolpath::toolpathDocumentChanged, this, &ToolpathManager::onToolpathDocumentChanged,
            Qt::UniqueConnection);
    connect(toolpath, &IToolpath::progressChanged, this, &ToolpathManager::onToolpathProgressChanged,
            Qt::UniqueConnection);
    // An invalidation must raise the calculating flag at once, not one step later.
    connect(toolpath, &IToolpath::toolpathValidChanged, this, &ToolpathManager::onToolpathValidChanged,
            Qt::UniqueConnection);
}

void ToolpathManager::insertGroup(const ToolpathGroup::Ptr& group, int index)
{
    if (!group || groupIndex(group) >= 0)
        return;
    // The model takes the group first, so that a listener of toolpathAdded can already find the
    // toolpath through groupOf() or findToolpathById().
    m_model->insertGroup(group, index);
    connectGroup(group.get());
    for (const IToolpath::Ptr& toolpath : group->toolpaths()) {
        connectToolpath(toolpath.get());
        emit toolpathAdded(toolpath.get());
        // Comes after the connecting, because insertGroup() does not call start() itself: the
        // toolpath's validity signal has to reach onToolpathValidChanged() for the countdown to
        // restart.
        toolpath->invalidate();
    }
    emit documentChanged();
}

void ToolpathManager::removeGroup(const ToolpathGroup::Ptr& group)
{
    if (!group || groupIndex(group) < 0)
        return;
    m_model->removeGroup(group);
    // What happens inside the group while it is out of the tree no longer raises documentChanged
    // here; insertGroup() connects it again.
    group->disconnect(this);
    for (const IToolpath::Ptr& toolpath : group->toolpaths()) {
        toolpath->cancel();
        emit toolpathRemoved(toolpath.get());
    }
    emit documentChanged();
}

bool ToolpathManager::moveGroupUp(ToolpathGroup* group)
{
    // The model takes the group out and puts it back by itself, without the manager's
    // removeGroup(). Running calculations therefore go on, and neither toolpathRemoved nor
    // toolpathAdded is emitted for the move.
    if (!m_model->moveGroupUp(group))
        return false;
    emit documentChanged();
    return true;
}

bool ToolpathManager::moveGroupDown(ToolpathGroup* group)
{
    if (!m_model->moveGroupDown(group))
        return false;
    emit documentChanged();
    return true;
}

void ToolpathManager::clearAll()
{
    // Both lists are copied before the model is emptied, because clear() empties the groups as
    // well as the list. The copies keep the objects alive and reachable for the disconnecting
    // below.
    const QVector<ToolpathGroup::Ptr> all = groups();
    QVector<IToolpath::Ptr> toolpaths = allToolpaths();
    for (const IToolpath::Ptr& toolpath : toolpaths)
        toolpath->cancel();
    m_model->clear();
    // Groups and toolpaths may live on in undo entries; they no longer reach this document.
    for (const ToolpathGroup::Ptr& group : all)
        group->disconnect(this);
    for (const IToolpath::Ptr& toolpath : toolpaths)
        disconnect(toolpath.get(), nullptr, this, nullptr);
    emit documentChanged();
}

QVector<IToolpath::Ptr> ToolpathManager::allToolpaths() const
{
    return m_model->allToolpaths();
}

int ToolpathManager::toolpathCount() const
{
    int count = 0;
    for (const ToolpathGroup::Ptr& group : m_model->groups())
        count += group->count();
    return count;
}

IToolpath::Ptr ToolpathManager::toolpathAt(int index) const
{
    if (index < 0)
        return nullptr;
    for (const ToolpathGroup::Ptr& group : m_model->groups()) {
        // Index 3 with groups of 2 and 3 toolpaths: the first group is too short, the index drops
        // to 1, and the second group returns its entry 1.
        if (index < group->count())
            return group->toolpaths()[index];
        index -= group->count();
    }
    return nullptr;
}

IToolpath::Ptr ToolpathManager::findToolpathById(const QString& uuid) const
{
    return m_model->findToolpath(uuid);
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

void ToolpathManager::placeToolpath(const IToolpath::Ptr& toolpath, ToolpathGroup* group, bool takeSelection)
{
    if (!toolpath)
        return;
    // With takeSelection set and no document, the toolpath ends up with an empty selection,
    // whatever it held before.
    if (takeSelection)
        toolpath->setElementIds(m_document ? m_document->selectedIds() : QStringList());
    toolpath->setHovered(false);
    // lastGroup() returns a temporary pointer, but the model shares the group, so the raw pointer
    // stays valid after this line.
    ToolpathGroup* target = group ? group : lastGroup().get();
    target->addToolpath(toolpath);
    connectToolpath(toolpath.get());
    emit toolpathChanged(toolpath.get());
    emit documentChanged();
    // Asked for explicitly, since a toolpath that is already stale when it arrives need not emit
    // anything that would restart the countdown.
    start();
}

void ToolpathManager::addToolpath(const IToolpath::Ptr& toolpath, ToolpathGroup* group)
{
    placeToolpath(toolpath, group, true);
}

void ToolpathManager::attachToolpath(const IToolpath::Ptr& toolpath, const ToolpathGroup::Ptr& group,
                                     bool takeSelection)
{
    placeToolpath(toolpath, group.get(), takeSelection);
}

void ToolpathManager::removeToolpath(const IToolpath::Ptr& toolpath)
{
    // The toolpath that goes is not waited for: its run stops, and the wait is for the others.
    if (toolpath && groupOf(toolpath))
        toolpath->cancel();
    // The wait serves events, and these may change the groups; that is why the list is read after
    // it and not before.
    finishCalculations();
    const QVector<ToolpathGroup::Ptr> all = groups();
    for (const ToolpathGroup::Ptr& group : all) {
        if (group->removeToolpath(toolpath)) {
            emit toolpathChanged(toolpath.get());
            emit documentChanged();
            return;
        }
    }
}

void ToolpathManager::setHoveredToolpath(IToolpath* toolpath)
{
    for (const IToolpath::Ptr& each : allToolpaths())
        each->setHovered(each.get() == toolpath);
}

void ToolpathManager::removeElement(const std::shared_ptr<DocElementEx>& element, QStringList& out)
{
    if (element) {
        // The list is complete before the first removal, so taking the identifier out of a
        // toolpath cannot disturb the loop.
        for (const IToolpath::Ptr& toolpath : toolpathsUsingElementId(element->id())) {
            out.append(toolpath->uuid());
            toolpath->removeElementId(element->id());
        }
    }
    // Reached for a null element and for one that no toolpath uses as well; the countdown and the
    // signal follow in each case.
    start();
    emit documentChanged();
}

bool ToolpathManager::elementsChanged(const QString& elementId)
{
    bool any = false;
    // The call stands left of the || on purpose: the other way round, the first true would skip it
    // for the remaining toolpaths, and they would never hear of the change.
    for (const IToolpath::Ptr& toolpath : allToolpaths())
        any = toolpath->elementGeometryChanged(elementId) || any;
    return any;
}

bool ToolpathManager::elementsChanged(const QSet<QString>& elementIds)
{
    if (elementIds.isEmpty())
        return false;
    bool any = false;
    for (const IToolpath::Ptr& toolpath : allToolpaths())
        any = toolpath->elementsGeometryChanged(elementIds) || any;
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
    // Disabled toolpaths are told of the change too, because the call comes before isEnabled();
    // they just do not count in the answer.
    for (const IToolpath::Ptr& toolpath : allToolpaths())
        any = (toolpath->reliefChanged() && toolpath->isEnabled()) || any;
    return any;
}

void ToolpathManager::onReliefChanged()
{
    // The answer is not needed: the flag is brought up to date and the countdown restarted in
    // either case.
    reliefChanged();
    updateCalculatingState();
    start();
}

// The waiting test has to agree with the one update() starts toolpaths by. Error code 2 is left
// out in both: a toolpath counted here but skipped there would hold the flag up for as long as it
// stayed stale.
bool ToolpathManager::updateCalculatingState()
{
    bool calculating = false;
    for (const IToolpath::Ptr& toolpath : allToolpaths()) {
        if (!toolpath)
            continue;
        // A stale toolpath that the step will start counts too: a G-code writer must not write
        // during the countdown, nor before the new result is taken over.
        const bool waiting = toolpath->isEnabled() && toolpath->errorCode() != 2 &&
                             (!toolpath->isValid() || toolpath->hasPendingResult());
        if (toolpath->isCalculating() || waiting) {
            calculating = true;
            break;
        }
    }
    // The member is set before the signal, so a listener that asks isCalculating() reads the new
    // answer; an unchanged answer is not announced.
    if (calculating != m_calculating) {
        m_calculating = calculating;
        emit toolpathsCalculatingChanged();
    }
    return m_calculating;
}

// Holds back new starts only. The countdown goes on, and update() still takes finished results
// over.
void ToolpathManager::setSuspended()
{
    m_suspended = true;
}

// Starts nothing by itself; stale toolpaths are picked up by the next step, which recurs because
// update() restarts the countdown while suspended too.
void ToolpathManager::resume()
{
    m_suspended = false;
}

void ToolpathManager::start()
{
    // A restart moves the expiry back: three changes 400 ms apart lead to one step, 1000 ms after
    // the last of them.
    m_countdown->start(kCountdownMs);
}

void ToolpathManager::setCountdown(std::unique_ptr<ToolpathCountdown> countdown)
{
    // Read before the old countdown is stopped, so that a running wait carries over to the new
    // one, with its full length again. The new countdown must not be null: start() and
    // isCountingDown() use it untested.
    const bool wasActive = m_countdown && m_countdown->isActive();
    if (m_countdown)
        m_countdown->stop();
    m_countdown = std::move(countdown);
    connect(m_countdown.get(), &ToolpathCountdown::expired, this, &ToolpathManager::onTimer);
    if (wasActive)
        start();
}

void ToolpathManager::update()
{
    // A copy, since listeners may change the groups while results are taken over.
    const QVector<IToolpath::Ptr> toolpaths = allToolpaths();
    for (const IToolpath::Ptr& toolpath : toolpaths)
        if (toolpath && toolpath->hasPendingResult() && !toolpath->isCalculating())
            toolpath->finishCalculation();
    if (!m_suspended) {
        // Read once, so that the toolpaths started in this step all get the same tile. The results
        // were taken over before this, so a toolpath that became valid by its result is not
        // started again.
        const ToolpathTile tile = m_document ? m_document->currentTileRect() : ToolpathTile();
        for (const IToolpath::Ptr& toolpath : toolpaths) {
            if (!toolpath || toolpath->isValid() || toolpath->isCalculating() || !toolpath->isEnabled() ||
                toolpath->errorCode() == 2)
                continue;
            toolpath->calculateInThreadPool(tile, m_context, m_pool, false);
        }
    }
    // Restarted even when nothing was started: the next round is what collects jobs that finish in
    // between. The flag comes last, to reflect both loops.
    start();
    updateCalculatingState();
}

void ToolpathManager::onTimer()
{
    update();
}

void ToolpathManager::waitForPool(const QString& label)
{
    // Application-modal: the wait runs inside undo steps and document actions, which user input
    // must not enter again while events are processed. Without a GUI there is nothing to show.
    std::unique_ptr<QProgressDialog> dialog;
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        dialog = std::make_unique<QProgressDialog>();
        dialog->setLabelText(label);
        dialog->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
        dialog->setCancelButton(nullptr);
        // A range of 0 to 0 makes Qt show a busy indicator, as the end of the wait cannot be
        // foreseen.
        dialog->setRange(0, 0);
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->show();
    }
    // Qt's event loop needs an application object; without one the thread simply blocks on the
    // pool.
    if (!QCoreApplication::instance()) {
        m_pool.WaitIdle();
        return;
    }
    // Events are served while the pool works (the calculations' completions arrive as queued
    // calls), and the worker that ends the last job wakes the loop: nothing polls.
    QEventLoop loop;
    // Declared after the loop and so destroyed before it: the listener, which refers to the loop,
    // has left the pool by the time the loop goes. If the last job ends between the count and
    // exec(), the queued quit stays in the event queue and exec() returns on it.
    struct Listening
    {
        vx::ThreadPool& pool;
        const int id;
        ~Listening() { pool.RemoveIdleListener(id); }
    } listening{m_pool, m_pool.AddIdleListener([&loop] {
                    // By name, so that Qt makes and frees the queued call itself.
                    QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
                })};
    // Checked again after each wake: a job started by an event meanwhile is waited for as well.
    while (runningCount() != 0)
        loop.exec();
}

void ToolpathManager::finishCalculations()
{
    // Spares the caller the dialog and the event processing when nothing is pending.
    if (runningCount() == 0)
        return;
    waitForPool("Finishing toolpaths...");
}

void ToolpathManager::cancelAll()
{
    if (runningCount() == 0)
        return;
    // The wait serves events, so the countdown can expire during it; unsuspended, update() would
    // start the cancelled toolpaths again. The earlier state is put back at the end, which also
    // overrides a setSuspended() or resume() called meanwhile.
    const bool wasSuspended = m_suspended;
    m_suspended = true;
    for (const IToolpath::Ptr& toolpath : allToolpaths())
        toolpath->cancel();
    waitForPool("Cancelling all toolpaths...");
    m_suspended = wasSuspended;
}

void ToolpathManager::onDocumentExpressionContextChanged(ExpressionContextConstPtr context)
{
    // Stored before the toolpaths hear of it, so that a calculation started from here on gets the
    // new variables.
    m_context = context;
    for (const IToolpath::Ptr& toolpath : allToolpaths())
        toolpath->expressionContextChanged(context);
}

void ToolpathManager::onToolpathGroupChanged()
{
    emit documentChanged();
}

void ToolpathManager::onToolpathChanged(IToolpath* toolpath)
{
    // The flag is updated before the signal goes on, so that listeners of toolpathChanged find
    // isCalculating() current.
    start();
    updateCalculatingState();
    emit toolpathChanged(toolpath);
}

void ToolpathManager::onToolpathValidChanged(IToolpath*)
{
    start();
    updateCalculatingState();
}

void ToolpathManager::onToolpathDocumentChanged(IToolpath*)
{
    emit documentChanged();
}

// Nothing for the manager to do: the tree model listens to the same signal itself and refreshes
// the toolpath's row.
void ToolpathManager::onToolpathProgressChanged(IToolpath*) {}
