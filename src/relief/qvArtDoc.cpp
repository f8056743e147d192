/*
 * Keeps a list of shape components and turns it into what the program shows. An edit changes the
 * list, sets the relief document's rebuild flag or marks the component dirty, and ends in
 * rebuildCompositeModel, which combines the components and sends out a new mesh. The grey picture
 * is not part of that path; compositeImage makes it on request from the current composite. Undo
 * entries hold whole before and after lists and install one of them when run. Selection is kept
 * apart from the list and reported by its own signals, while blank pictures come from a
 * mutex-guarded cache shared by all documents.
 */
#include "relief/qvArtDoc.h"

#include "base/logging.h"

#include <QPointer>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

QString componentListText(const ComponentPtr& c, bool& struckOut)
{
    struckOut = !c->visible();
    return QString::fromStdString(c->name());
}

QIcon componentListIcon(const ComponentPtr& c)
{
    // Made once: the list compares icons by cache key, and a fresh icon per call would rewrite
    // every row on each refresh. Never freed, as icons must not outlive the application object.
    static const auto* icons = new std::array<QIcon, 7>{
        QIcon(QStringLiteral(":/qml/images/model_add.png")),
        QIcon(QStringLiteral(":/qml/images/model_subtract.png")),
        QIcon(QStringLiteral(":/qml/images/model_min.png")),
        QIcon(QStringLiteral(":/qml/images/model_max.png")),
        QIcon(QStringLiteral(":/qml/images/model_multiply.png")),
        QIcon(QStringLiteral(":/qml/images/model_equal.png")),
        QIcon(),
    };
    const std::int32_t mode = c->mode();
    // The array order must match the mode numbers: mode 4 gives the multiply icon, while -1 or 6
    // falls through to the blank seventh entry.
    return (mode >= 0 && mode < 6) ? (*icons)[static_cast<std::size_t>(mode)] : (*icons)[6];
}

QString componentListId(const ComponentPtr& c)
{
    return QString::fromStdString(c->id());
}

namespace {

// Kept for a few sizes, as a design that opens resizes the grid and a new one sizes it back; the
// most recent picture is always kept, older ones only within the byte budget (the largest preset
// gives 200 MB pictures).
constexpr std::size_t kBlankSizesKept = 4;
constexpr qsizetype kBlankBytesKept = qsizetype(64) << 20;

// Must be held before blankImages is called and for as long as its reference is used, since the
// list itself has no protection.
std::mutex& blankLock()
{
    static std::mutex lock;
    return lock;
}

// Most recent first.
std::vector<QImage>& blankImages()
{
    static std::vector<QImage> images;
    return images;
}

} // namespace

// A hit returns a copy that shares pixels with the cached picture, and a miss creates one and
// stores it. Either way the size asked for last ends up at the front, which decides what the
// trimming below drops.
QImage blankCompositeImage(int w, int h)
{
    const std::lock_guard<std::mutex> hold(blankLock());
    std::vector<QImage>& images = blankImages();
    const auto found = std::find_if(images.begin(), images.end(),
                                    [&](const QImage& image) { return image.size() == QSize(w, h); });
    if (found != images.end()) {
        // Moves the hit to the front and keeps the order of the rest: with sizes A, B, C a request
        // for C leaves C, A, B.
        std::rotate(images.begin(), found, found + 1);
        return images.front();
    }
    QImage image(w, h, QImage::Format_ARGB32);
    // Qt gives a null image for an invalid size or when memory runs out; it is returned without
    // entering the cache.
    if (image.isNull())
        return {};
    image.fill(qRgba(0, 0, 0, 0));
    images.insert(images.begin(), image);
    // Counts how many pictures from the front may stay. The first is taken whatever its size, and
    // counting stops at the first one that breaks a limit. With 30, 30 and 10 MB the sums are 30,
    // 60 and 70, so two stay; a 200 MB picture at the front stays alone.
    qsizetype bytes = 0;
    std::size_t keep = 0;
    while (keep < images.size() && keep < kBlankSizesKept &&
           (keep == 0 || bytes + images[keep].sizeInBytes() <= kBlankBytesKept))
        bytes += images[keep++].sizeInBytes();
    images.resize(keep);
    return image;
}

// Copies share the cache key until one is written to, when Qt detaches it under a new key. A false
// result does not prove that the image has content, as a blank picture may already have been
// trimmed from the list.
bool isBlankCompositeImage(qint64 cacheKey)
{
    const std::lock_guard<std::mutex> hold(blankLock());
    const std::vector<QImage>& images = blankImages();
    return std::any_of(images.begin(), images.end(),
                       [&](const QImage& image) { return image.cacheKey() == cacheKey; });
}

qvArtDoc* qvArtDoc::create(QObject* parent)
{
    // The cast gives null when the parent is no ArtDocOwner, so each use of m_owner in this class
    // has to test it first.
    return new qvArtDoc(parent, dynamic_cast<ArtDocOwner*>(parent));
}

qvArtDoc* qvArtDoc::create(QObject* parent, ArtDocOwner* owner)
{
    return new qvArtDoc(parent, owner);
}

qvArtDoc::qvArtDoc(QObject* parent, ArtDocOwner* owner)
    : QObject(parent), m_owner(owner), m_doc(std::make_shared<art::Doc>()),
      m_components(new ComponentList(componentListText, componentListIcon, componentListId, this))
{
    registerRenderMeshTypes();
    m_components->setReorderFn(
        [this](const std::vector<ComponentPtr>& order) { return reorderByDrag(order); });

    connect(m_doc.get(), &art::Doc::compositeUpdated, this, &qvArtDoc::onCompositeModelChanged);
    // Edits, moves, insertions and removals in the list model all lead to the same refresh of its
    // rows.
    connect(m_components, &QStandardItemModel::itemChanged, this, &qvArtDoc::onComponentsChanged);
    connect(m_components, &QAbstractItemModel::rowsMoved, this, &qvArtDoc::onComponentsChanged);
    connect(m_components, &QAbstractItemModel::rowsInserted, this, &qvArtDoc::onComponentsChanged);
    connect(m_components, &QAbstractItemModel::rowsRemoved, this, &qvArtDoc::onComponentsChanged);
    connect(m_doc.get(), &art::Doc::calculationProgress, this,
            [this](int done, int total) { emit calculationProgress(done, total); });
}

qvArtDoc::~qvArtDoc()
{
    vx::LogInfo("qvArtDoc::~qvArtDoc()");
    // The relief document is not a QObject child; its signals must not reach a half-destroyed
    // document.
    m_doc->disconnect(this);
    // Others may hold the relief document through reliefDoc(), so it can outlive this reset; that
    // is why the connections are cut beforehand.
    m_doc.reset();
    m_selection.clear();
}

// Sets up the grid and announces it, but combines nothing; components already in the list need a
// rebuild afterwards.
void qvArtDoc::initializeDocument(double w, double h, art::DocResolution r)
{
    m_doc->init(r, w, h);
    m_resolution = r;
    emit compositeModelChanged();
}

void qvArtDoc::scheduleRebuild()
{
    // The flag has to be set before the rebuild, which would otherwise depend on some component
    // being dirty.
    m_doc->setForceRebuild(true);
    rebuildCompositeModel();
}

bool qvArtDoc::needsRebuild() const
{
    return m_doc->forceRebuild();
}

// Combines the components, then builds the mesh from the result, all before returning. Progress
// runs from 0 to 1000, except for an empty list, which sends no progress.
void qvArtDoc::rebuildCompositeModel()
{
    if (m_components->items.empty()) {
        // Receivers get an empty mesh rather than no signal, so that they can replace the one they
        // had.
        emit renderDataComplete(std::make_shared<std::vector<tri>>());
        m_doc->clearComposite();
        return;
    }
    emit calculationProgress(0, 1000);
    // The owner test comes last so that the rebuild also runs in a document without an owner. The
    // owner hears of it only when rebuildComposite returns true.
    if (m_doc->rebuildComposite(std::vector<ComponentPtr>(m_components->items)) && m_owner)
        m_owner->onCompositeModelChanged();

    // Held for the whole build: a later rebuild installs a new grid instead of changing this one.
    const std::shared_ptr<art::relief> composite = m_doc->composite();
    auto mesh = std::make_shared<std::vector<tri>>();
    // This line does the work as well as the logging: buildRenderMesh fills the mesh and returns
    // the text to log, so dropping the call would send out an empty mesh.
    vx::LogInfo(buildRenderMesh(*composite, m_doc->frame().cellSize, *mesh));
    emit renderDataComplete(mesh);
    emit calculationProgress(1000, 1000);
}

double qvArtDoc::sampleAt(double x, double y) const
{
    return m_doc->sampleAt(x, y);
}

// Higher cells come out darker and empty ones transparent. Row 0 of the grid becomes the top scan
// line, unlike relief::toImage, which flips the rows. A null image means there is no grid or no
// memory for the picture.
QImage qvArtDoc::compositeImage() const
{
    if (!m_doc)
        return {};
    // An empty composite is answered from its size alone, so that its cells are not made for it.
    const art::Doc::CompositeState state = m_doc->compositeState();
    if (state.columns <= 0 || state.rows <= 0)
        return {};
    if (state.empty)
        return blankCompositeImage(static_cast<int>(state.columns), static_cast<int>(state.rows));
    const std::shared_ptr<art::relief> composite = m_doc->composite();
    if (!composite->hasData())
        return {};
    const auto w = static_cast<int>(composite->width());
    const auto h = static_cast<int>(composite->height());
    QImage image(w, h, QImage::Format_ARGB32);
    if (image.isNull())
        return {};
    float top = composite->MaxValue();
    // Keeps the division below away from zero and from a negative top, which would reverse the
    // shading.
    if (top <= 0.0f)
        top = 1.0f;
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const float* cells = composite->data() + static_cast<std::int64_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            const float v = cells[x];
            if (art::isEmptyCell(v)) {
                line[x] = qRgba(0, 0, 0, 0);
                continue;
            }
            // With a top of 8, a cell of 8 gives 0 (black), a cell of 2 gives 191.25, cut to 191,
            // and a cell of 0 gives 255. Heights below zero are held at white.
            const float g = std::min(255.0f, std::max(0.0f, (1.0f - v / top) * 255.0f));
            const int grey = static_cast<int>(g);
            line[x] = qRgba(grey, grey, grey, 255);
        }
    }
    return image;
}

int qvArtDoc::componentCount() const
{
    return static_cast<int>(m_components->items.size());
}

// An index outside the list gives a null pointer, so callers can probe without checking the count.
ComponentPtr qvArtDoc::component(int index) const
{
    if (index < 0 || index >= componentCount())
        return {};
    return m_components->items[static_cast<std::size_t>(index)];
}

ComponentPtr qvArtDoc::findComponent(const QString& id) const
{
    const std::string key = id.toStdString();
    for (const ComponentPtr& c : m_components->items) {
        if (c->id() == key)
            return c;
    }
    return {};
}

void qvArtDoc::markNeedsSave()
{
    if (m_owner)
        m_owner->markNeedsSave();
}

// The rows are refreshed before componentsChanged so that its receivers find the list view up to
// date. Without a rebuild the force flag stays set, and the next rebuild recombines.
void qvArtDoc::listChanged(bool rebuild)
{
    // Membership and order changes recombine even when no component is dirty.
    m_doc->setForceRebuild(true);
    markNeedsSave();
    m_components->refresh();
    emit componentsChanged();
    if (rebuild)
        rebuildCompositeModel();
}

void qvArtDoc::addComponent(ComponentPtr c, bool rebuild)
{
    // A null entry would break every reader of the list.
    if (!c)
        return;
    m_components->append(c);
    listChanged(rebuild);
}

void qvArtDoc::removeComponent(const QString& id, bool rebuild)
{
    // An unknown id leaves before listChanged, so the design is not marked as needing a save for
    // nothing.
    if (!findComponent(id))
        return;
    const std::string key = id.toStdString();
    const auto& items = m_components->items;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i]->id() == key) {
            m_components->removeAt(static_cast<int>(i));
            break;
        }
    }
    listChanged(rebuild);
}

// Matches by pointer, not by id: another component object with the same id is not removed.
void qvArtDoc::removeComponent(const ComponentPtr& c, bool rebuild)
{
    const auto& items = m_components->items;
    const auto it = std::find(items.begin(), items.end(), c);
    if (it != items.end())
        m_components->removeAt(static_cast<int>(it - items.begin()));
    listChanged(rebuild);
}

// Swaps in c for the entry with the same id, which may be a different object. Returns false when c
// is null or its id is not in the list.
bool qvArtDoc::updateComponent(const ComponentPtr& c)
{
    if (!c)
        return false;
    const auto& items = m_components->items;
    const auto it =
        std::find_if(items.begin(), items.end(), [&](const ComponentPtr& e) { return e->id() == c->id(); });
    if (it == items.end())
        return false;
    const int i = static_cast<int>(it - items.begin());
    bool replaced = false;
    if (i < m_components->rowCount()) {
        m_components->replaceAt(i, c);
        replaced = true;
    }
    // The editing command records its own undo entry, so the design is not marked here.
    c->markDirty();
    emit componentsChanged();
    rebuildCompositeModel();
    return replaced;
}

// Only exchanges the entries. The caller must still set the force flag, refresh and emit
// componentsChanged, as both branches in listAction do.
void qvArtDoc::setList(const std::vector<ComponentPtr>& list)
{
    m_components->clear();
    m_components->items.clear();
    for (const ComponentPtr& c : list)
        m_components->append(c);
}

// The lists are captured by value but their entries are shared pointers, so an entry restores
// membership and order, not earlier contents of a component.
UndoActionPtr qvArtDoc::listAction(const QString& name, std::vector<ComponentPtr> before,
                                   std::vector<ComponentPtr> after, bool reorder, bool rebuild)
{
    // Entries outlive nothing they rely on: a document gone by the time one runs makes it a no-op.
    const QPointer<qvArtDoc> self(this);
    auto install = [self, reorder, rebuild](const std::vector<ComponentPtr>& list) {
        if (!self)
            return false;
        self->setList(list);
        // The rebuild argument has no effect for a reorder; the flag set here leaves the
        // recombining to whoever runs the entry.
        if (reorder) {
            self->m_doc->setForceRebuild(true);
            self->m_components->refresh();
            emit self->componentsChanged();
            self->markNeedsSave();
        } else {
            self->listChanged(rebuild);
        }
        return true;
    };
    return CreateUndoRedoBool(
        name, [install, after = std::move(after)](CADDoc*) { return install(after); },
        [install, before = std::move(before)](CADDoc*) { return install(before); });
}

// Changes nothing by itself; the component leaves the list when the entry's redo runs.
UndoActionPtr qvArtDoc::removeComponentAction(const QString& id, bool rebuild)
{
    const std::string key = id.toStdString();
    std::vector<ComponentPtr> before = m_components->items;
    std::vector<ComponentPtr> after;
    std::copy_if(before.begin(), before.end(), std::back_inserter(after),
                 [&](const ComponentPtr& c) { return c->id() != key; });
    return listAction(QStringLiteral("Remove Component"), std::move(before), std::move(after), false,
                      rebuild);
}

// Returns null when c is not listed, is already at newIndex, or newIndex is out of range. The list
// itself stays untouched until the entry runs.
UndoActionPtr qvArtDoc::reorderComponent(const ComponentPtr& c, int newIndex)
{
    std::vector<ComponentPtr> before = m_components->items;
    std::vector<ComponentPtr> work = before;
    const auto it = std::find(work.begin(), work.end(), c);
    if (it == work.end())
        return {};
    const int old = static_cast<int>(it - work.begin());
    if (old == newIndex)
        return {};
    // Outside the list there is no place to move to.
    if (newIndex < 0 || newIndex > componentCount())
        return {};
    work.erase(it);
    // Taking c out shifts everything behind it down by one. In A, B, C, D, moving A to 2 leaves B,
    // C, D and index 1, giving B, A, C, D: A lands before C, which stood at 2.
    if (old < newIndex)
        --newIndex;
    work.insert(work.begin() + newIndex, c);
    // Throws when the document is not shared-owned, as callers rely on.
    const std::shared_ptr<qvArtDoc> keep = shared_from_this();
    return listAction(QStringLiteral("Reorder Component List"), std::move(before), std::move(work), true,
                      false);
}

bool qvArtDoc::reorderByDrag(const std::vector<ComponentPtr>& order)
{
    // A drag that ends where it began succeeds without leaving an undo entry.
    if (order == m_components->items)
        return true;
    UndoActionPtr entry =
        listAction(QStringLiteral("Reorder Component List"), m_components->items, order, true, false);
    if (m_owner)
        m_owner->pushUndo(entry);
    else
        entry->redo(nullptr);
    rebuildCompositeModel();
    return true;
}

// The lists are emptied first, so the rebuild takes its short path and sends an empty mesh. The
// design is not marked for saving and the selection is left as it is.
void qvArtDoc::clear()
{
    m_components->clear();
    m_components->items.clear();
    m_doc->reset();
    m_components->refresh();
    rebuildCompositeModel();
    emit compositeModelChanged();
    emit componentsChanged();
}

void qvArtDoc::clearSelection()
{
    // The selection is emptied before any signal goes out, so a slot that asks isSelected gets the
    // new state, and the local copy keeps the components alive meanwhile.
    const std::vector<ComponentPtr> former = std::move(m_selection);
    m_selection.clear();
    for (const ComponentPtr& c : former)
        emit selectionStateChanged(QString::fromStdString(c->id()), false);
    emit selectionChanged();
}

// Leaves c as the only selected component. The old selection is reported as dropped first, so
// selectionChanged is emitted twice, once with nothing selected.
void qvArtDoc::selectComponent(const ComponentPtr& c)
{
    if (!c)
        return;
    clearSelection();
    m_selection.push_back(c);
    emit selectionStateChanged(QString::fromStdString(c->id()), true);
    emit selectionChanged();
}

// Both signals go out even if c was not selected.
void qvArtDoc::deselectComponent(const ComponentPtr& c)
{
    if (!c)
        return;
    m_selection.erase(std::remove(m_selection.begin(), m_selection.end(), c), m_selection.end());
    emit selectionStateChanged(QString::fromStdString(c->id()), false);
    emit selectionChanged();
}

bool qvArtDoc::isSelected(const ComponentPtr& c) const
{
    return std::find(m_selection.begin(), m_selection.end(), c) != m_selection.end();
}

void qvArtDoc::onCompositeModelChanged()
{
    if (m_owner)
        m_owner->onCompositeModelChanged();
}

void qvArtDoc::onComponentsChanged()
{
    m_components->refresh();
}
