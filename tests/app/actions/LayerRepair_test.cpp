#include "actions/LayerRepair.h"

#include "../document/docfixture.h"

#include <memory>

using doctests::layerNamed;

namespace {

struct RepairFixture : doctests::DocFixture
{
    std::shared_ptr<DocElementEx> add(const Layer& l)
    {
        auto e = createCircleElement(0, 0, 5);
        e->setLayer(l);
        doc->addElement(e);
        return e;
    }
};

} // namespace

TEST_CASE("layer repair: the default layer")
{
    RepairFixture f;
    CADDoc& d = *f.doc;
    d.clear();
    REQUIRE(d.layers().empty());
    LayerActions::ensureDefaultLayer(&d);
    REQUIRE(d.layers().size() == 1);
    const Layer l = d.layers()[0];
    CHECK(l.uuid.isEmpty());
    CHECK(l.name == "DEFAULT");
    CHECK((l.red == 0 && l.green == 0 && l.blue == 0));
    CHECK(l.visible);
    CHECK_FALSE(l.locked);
    CHECK(d.activeLayerId().isEmpty());

    const Layer a = layerNamed("a");
    d.setLayers({a});
    LayerActions::ensureDefaultLayer(&d);
    REQUIRE(d.layers().size() == 1);
    CHECK(d.layers()[0] == a);
}

TEST_CASE("layer repair: elements on unknown layers move to the active one")
{
    RepairFixture f;
    CADDoc& d = *f.doc;
    const Layer a = layerNamed("a"), b = layerNamed("b");
    d.setLayers({a, b});
    d.setActiveLayer(b.uuid);
    auto known = f.add(a);
    auto stray = f.add(layerNamed("stray"));
    // An element whose record differs from the list keeps it; a loader may still be filling it.
    Layer oldA = a;
    oldA.red = 9;
    known->setLayer(oldA);
    // The document put the stray element on the active layer when it was added; a loader that
    // fills records afterwards leaves it on an unknown one again.
    stray->setLayer(layerNamed("stray"));
    LayerActions::syncElementLayers(&d);
    CHECK(known->layer() == oldA);
    CHECK(stray->layer() == b);
}

TEST_CASE("layer repair: reapplying the layers changes nothing")
{
    RepairFixture f;
    CADDoc& d = *f.doc;
    const Layer a = layerNamed("a"), b = layerNamed("b", false), c = layerNamed("c", true, true);
    d.setLayers({a, b, c});
    d.setActiveLayer(a.uuid);
    auto e = f.add(b);
    tsupport::SignalRecorder r;
    r.watch(static_cast<SceneDocument*>(&d), &SceneDocument::elementsChanged, "elementsChanged");
    r.watch(&d, &CADDoc::fileChanged, "fileChanged");
    const std::vector<Layer> before = d.layers();
    LayerActions::reapplyLayers(&d);
    LayerActions::syncElementLayers(&d);
    CHECK(d.layers() == before);
    CHECK(d.activeLayerId() == a.uuid);
    CHECK(e->layer() == b);
    CHECK(r.log().isEmpty());
}
