/*
 * Supplies the defaults of a document without elements: selection requests do nothing, the element
 * lists are empty and lengths show in millimetres.
 */
#include "canvas/SceneDocument.h"

#include <atomic>

SceneDocument::SceneDocument(QObject* parent) : QObject(parent) {}

SceneDocument::~SceneDocument() = default;

quint64 SceneDocument::nextSelectionRevision()
{
    // One atomic counter serves all documents, so two of them cannot draw the same value, even on
    // different threads. Incrementing first makes 1 the first result and leaves 0 for "not
    // counted".
    static std::atomic<quint64> last{0};
    return ++last;
}

void SceneDocument::setElementSelected(const std::shared_ptr<DocElementEx>&, bool) {}

void SceneDocument::selectElements(const QVector<std::shared_ptr<DocElementEx>>&) {}

void SceneDocument::deselectElements(const QVector<std::shared_ptr<DocElementEx>>&) {}

void SceneDocument::setSelectedElements(const QVector<std::shared_ptr<DocElementEx>>&) {}

void SceneDocument::clearSelection() {}

void SceneDocument::selectAll() {}

QVector<std::shared_ptr<DocElementEx>> SceneDocument::sceneElements() const
{
    return {};
}

QVector<std::shared_ptr<DocElementEx>> SceneDocument::sceneSelection() const
{
    return {};
}

double SceneDocument::gridSpacing() const
{
    return 0.0;
}

bool SceneDocument::displayMM() const
{
    return true;
}
