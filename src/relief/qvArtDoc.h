#pragma once
// The 3D model of one design: the ordered component list that the Model tab shows, the relief
// document that combines the components into the composite, the composite's render mesh for the
// 3D view and its grey image for the canvas. Removal and reordering are offered as undo entries.
// Everything runs on the calling thread (the GUI thread in the program).

#include "relief/ArtDocOwner.h"
#include "relief/Component.h"
#include "relief/ReliefDoc.h"
#include "relief/RenderMesh.h"
#include "relief/SyncedModelVector.h"

#include <QIcon>
#include <QImage>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

namespace vx {
class binary_file_reader;
class binary_file_writer;
} // namespace vx

using ComponentPtr = std::shared_ptr<art::Component>;
using ComponentList = SyncedModelVector<ComponentPtr>;

// How the component list shows a component: its name (struck out when hidden), the icon of its
// combine mode, and its id under the list's data role.
QString componentListText(const ComponentPtr& c, bool& struckOut);
QIcon componentListIcon(const ComponentPtr& c);
QString componentListId(const ComponentPtr& c);

// The transparent picture of an empty composite of w × h cells. Every new design shows one, so the
// pictures of the last few sizes are shared by all documents (copies share the pixels until one
// is written to).
QImage blankCompositeImage(int w, int h);
// Whether the image with this cache key is one of those shared pictures, unchanged.
bool isBlankCompositeImage(qint64 cacheKey);

class qvArtDoc : public QObject, public std::enable_shared_from_this<qvArtDoc>
{
    Q_OBJECT

public:
    // The owner is the parent when the parent implements ArtDocOwner.
    static qvArtDoc* create(QObject* parent);
    static qvArtDoc* create(QObject* parent, ArtDocOwner* owner);
    ~qvArtDoc() override;

    Q_INVOKABLE void initializeDocument(double w, double h, art::DocResolution r);
    void scheduleRebuild();
    bool needsRebuild() const;
    Q_INVOKABLE void rebuildCompositeModel();
    double sampleAt(double x, double y) const;
    QImage compositeImage() const;

    ComponentList* components() const { return m_components; }
    // Taken on the GUI thread for a save on another thread: the list may change meanwhile, the
    // copy does not.
    std::vector<ComponentPtr> componentsCopy() const { return m_components->items; }
    int componentCount() const;
    ComponentPtr component(int index) const;
    ComponentPtr findComponent(const QString& id) const;
    void addComponent(ComponentPtr c, bool rebuild);
    void removeComponent(const QString& id, bool rebuild);
    void removeComponent(const ComponentPtr& c, bool rebuild);
    bool updateComponent(const ComponentPtr& c);
    UndoActionPtr removeComponentAction(const QString& id, bool rebuild);
    // newIndex counts positions of the list before the move (componentCount moves to the end).
    // Throws std::bad_weak_ptr when the document is not owned by a std::shared_ptr.
    UndoActionPtr reorderComponent(const ComponentPtr& c, int newIndex);
    void clear();

    // The stored model: header, grid frame and every component (ModelArchive.cpp). save is true
    // only when every write succeeded; load is true only when the model was read whole.
    bool save(vx::binary_file_writer& out) const;
    bool load(vx::binary_file_reader& in);

    void selectComponent(const ComponentPtr& c);
    void clearSelection();
    void deselectComponent(const ComponentPtr& c);
    bool isSelected(const ComponentPtr& c) const;

    std::shared_ptr<art::Doc> reliefDoc() const { return m_doc; }
    art::DocResolution resolution() const { return m_resolution; }
    ArtDocOwner* owner() const { return m_owner; }

signals:
    void compositeModelChanged();
    void renderDataComplete(tri_vec_ptr mesh);
    void componentsChanged();
    void selectionChanged();
    void calculationProgress(int curVal, int maxVal);
    void selectionStateChanged(QString uuid, bool selected);

public slots:
    void onCompositeModelChanged();
    void onComponentsChanged();

private:
    qvArtDoc(QObject* parent, ArtDocOwner* owner);

    // The steps that end every change of the list.
    void listChanged(bool rebuild);
    void setList(const std::vector<ComponentPtr>& list);
    // Puts the components read by load in place of the list and rebuilds; never marks the design.
    void installLoaded(const std::vector<ComponentPtr>& list);
    void markNeedsSave();
    // An entry whose redo installs `after` and whose undo installs `before`. A reorder neither
    // rebuilds nor marks before it refreshes; the design's undo and redo rebuild after it.
    UndoActionPtr listAction(const QString& name, std::vector<ComponentPtr> before,
                             std::vector<ComponentPtr> after, bool reorder, bool rebuild);
    // A drag in the list: the new order goes through the undo stack and the composite follows.
    bool reorderByDrag(const std::vector<ComponentPtr>& order);

    std::vector<ComponentPtr> m_selection;
    ArtDocOwner* m_owner = nullptr;
    std::shared_ptr<art::Doc> m_doc;
    art::DocResolution m_resolution = 0;
    ComponentList* m_components = nullptr;
};
