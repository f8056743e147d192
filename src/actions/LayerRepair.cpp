#include "actions/LayerRepair.h"

#include "document/CADDoc.h"

namespace LayerActions {

void ensureDefaultLayer(CADDoc* doc)
{
    // The document needs this while it starts a new design, below the actions; it keeps the
    // one copy.
    doc->ensureDefaultLayer();
}

void syncElementLayers(CADDoc* doc)
{
    const std::vector<Layer> layers = doc->layers();
    const Layer active = doc->layer(doc->activeLayerId());
    auto listed = [&layers](const QString& id) {
        for (const Layer& l : layers)
            if (l.uuid == id)
                return true;
        return false;
    };
    for (const auto& e : doc->elements())
        if (!listed(e->layer().uuid))
            e->setLayer(active);

    const Layer now = doc->layer(doc->activeLayerId());
    if (!now.visible || now.locked) {
        for (const Layer& l : layers) {
            if (l.visible && !l.locked) {
                doc->setActiveLayer(l.uuid);
                break;
            }
        }
    }
}

void reapplyLayers(CADDoc* doc)
{
    doc->setLayers({});
}

} // namespace LayerActions
