/*
 * Covers the document's settings around the elements: layers, background picture, tiles, units
 * with the grid, and the stock box. The cases set a value, read back what was stored and often
 * compare the signals sent. An unusable active layer is replaced or opened up, tile values are
 * brought into range, and a background scale or opacity of zero or less is ignored. Layer changes
 * also reach the elements' own copies and the selection.
 */
#include "docfixture.h"

#include <doctest/doctest.h>

#include <QSettings>

using namespace doctests;

TEST_CASE("CADDoc: setLayers picks a usable active layer")
{
    DocFixture f;
    CADDoc& d = *f.doc;
    const Layer a = layerNamed("a"), b = layerNamed("b"), c = layerNamed("c");
    d.setLayers({a, b, c});
    d.setActiveLayer(b.uuid);
    tsupport::SignalRecorder r;
    watchDocument(r, &d);

    SUBCASE("an empty list changes nothing")
    {
        d.setLayers({});
        CHECK(d.layers().size() == 3);
        CHECK(d.activeLayerId() == b.uuid);
        CHECK(r.log().isEmpty());
    }
    SUBCASE("a locked active layer gives way to the first visible, unlocked one")
    {
        // Puts a hidden layer first and keeps b, by its identifier, as the active one. Locking b
        // then makes the search pass over the hidden x and settle on a, while b's own record stays
        // locked.
        d.setLayers({layerNamed("x", false), Layer(b.uuid), a});
        std::vector<Layer> l = d.layers();
        l[1].locked = true;
        d.setLayers(l);
        CHECK(d.activeLayerId() == a.uuid);
        CHECK(d.layers()[1].locked);
    }
    SUBCASE("with every layer hidden or locked the first is opened up")
    {
        // b is gone and neither layer is usable, so the first is shown and unlocked; the second
        // keeps its lock.
        d.setLayers({layerNamed("x", false), layerNamed("y", true, true)});
        const std::vector<Layer> l = d.layers();
        CHECK(d.activeLayerId() == l[0].uuid);
        CHECK(l[0].visible);
        CHECK_FALSE(l[0].locked);
        CHECK(l[1].locked);
    }
    SUBCASE("a missing active layer makes the first one active")
    {
        // Unlike a locked active layer, a missing one starts no search: x is taken because it is
        // first, and opened up, although a could be used as it is.
        const Layer x = layerNamed("x", false, true);
        d.setLayers({x, a});
        CHECK(d.activeLayerId() == x.uuid);
        CHECK(d.activeLayer().visible);
        CHECK_FALSE(d.activeLayer().locked);
    }
}

TEST_CASE("CADDoc: setLayers refreshes the elements' copies and drops hidden ones from the selection")
{
    DocFixture f;
    CADDoc& d = *f.doc;
    Layer a = layerNamed("a"), b = layerNamed("b"), gone = layerNamed("gone");
    d.setLayers({a, b, gone});
    d.setActiveLayer(a.uuid);
    auto onB = square(0, 0), onGone = square(20, 0), partner = square(40, 0), other = square(60, 0);
    onB->setLayer(b);
    onGone->setLayer(gone);
    partner->setLayer(a);
    other->setLayer(a);
    onB->setGroups({"{g}"});
    partner->setGroups({"{g}"});
    d.addElements({onB, onGone, partner, other});
    d.selectElements({onB, onGone, other});
    REQUIRE(d.selectionCount() == 4);
    runBatch();
    d.markSaved();
    tsupport::SignalRecorder r;
    watchDocument(r, &d);

    // Hiding b takes onB out of the selection, and partner with it although its layer a stays
    // visible. Leaving gone out of the new list moves onGone to a.
    b.visible = false;
    a.red = 200;
    d.setLayers({a, b});
    CHECK(onB->layer() == b);
    CHECK(onGone->layer() == a); // moved to the active layer's record
    CHECK(partner->layer() == a);
    // onB left with its whole group; the others stay.
    CHECK(d.selectedElements() == CADDoc::ElementList{onGone, other});
    CHECK(d.needsSave());
    QStringList log = r.take();
    CHECK(log.count("selectionChanged") == 1);
    CHECK(log.last() == "fileChanged");
    // The batch names the layers; an element of the batch is not selected-and-changed.
    runBatch();
    CHECK(r.take() == QStringList{"elementsChanged"});
}

TEST_CASE("CADDoc: setActiveLayer")
{
    DocFixture f;
    CADDoc& d = *f.doc;
    const Layer a = layerNamed("a"), hidden = layerNamed("hidden", false, true);
    d.setLayers({a, hidden});
    d.setActiveLayer(a.uuid);
    auto e = square(0, 0);
    e->setLayer(hidden);
    d.addElement(e);
    runBatch();
    d.markSaved();
    tsupport::SignalRecorder r;
    watchDocument(r, &d);

    SUBCASE("a visible, unlocked layer is made active silently")
    {
        d.setActiveLayer(a.uuid);
        CHECK(r.log().isEmpty());
        CHECK_FALSE(d.needsSave());
    }
    SUBCASE("a hidden, locked layer is opened up with its elements and saved")
    {
        d.setActiveLayer(hidden.uuid);
        CHECK(d.activeLayerId() == hidden.uuid);
        CHECK(d.activeLayer().visible);
        CHECK_FALSE(d.activeLayer().locked);
        // The element follows at once: visible and pickable.
        CHECK(e->isVisible());
        CHECK_FALSE(e->isLocked());
        d.selectElements({e});
        CHECK(d.isSelected(e));
        CHECK(d.needsSave());
    }
    SUBCASE("an unknown identifier makes the first layer active and marks the document")
    {
        d.setActiveLayer("{nowhere}");
        // a was active before and stays so, but the document is marked all the same.
        CHECK(d.activeLayerId() == a.uuid);
        CHECK(r.take() == QStringList{"fileChanged"});
    }
    SUBCASE("layer lookups")
    {
        CHECK(d.layer(a.uuid) == a);
        // An unknown identifier gets a made-up layer, visible, unlocked and new on each call. Its
        // identifier is a UUID, 36 characters and 2 braces, not the one asked for.
        // findLayerRecord() answers the same question with the active layer.
        const Layer x = d.layer("{nowhere}"), y = d.layer("{nowhere}");
        CHECK(x.uuid != y.uuid);
        CHECK(x.uuid.size() == 38);
        CHECK(x.visible);
        CHECK_FALSE(x.locked);
        CHECK(d.findLayerRecord("{nowhere}") == d.activeLayer());
    }
}

TEST_CASE("CADDoc: background settings")
{
    DocFixture f;
    CADDoc& d = *f.doc;
    tsupport::SignalRecorder r;
    watchDocument(r, &d);
    const BackgroundSettings before = d.backgroundSettings();

    for (double bad : {0.0, -1.0}) {
        d.setBackgroundScale(bad);
        d.setBackgroundOpacity(bad);
    }
    CHECK(r.log().isEmpty());
    CHECK(d.backgroundSettings() == before);

    d.setBackgroundRotation(30);
    d.setBackgroundScale(2);
    d.setBackgroundPosition(5, 6);
    d.setBackgroundVisible(false);
    d.setBackgroundOpacity(0.2);
    CHECK(r.take().count("fileChanged") == 5);

    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(Qt::red);
    CHECK(d.setBackgroundImage(picture));
    CHECK(r.take().count("fileChanged") == 6);
    const BackgroundSettings b = d.backgroundSettings();
    // A new picture starts afresh: shown again, at scale 1, unturned, at the origin and half
    // opaque, in place of the five values set above.
    CHECK(b.visible);
    CHECK(b.scale == 1.0);
    CHECK(b.rotation == 0.0);
    CHECK(b.position == QPointF(0, 0));
    CHECK(b.opacity == 0.5);
    CHECK(b.image == picture);

    BackgroundSettings whole = b;
    whole.rotation = 90;
    // Storing the whole record sends one signal, where the single setters send one each.
    d.setBackgroundSettings(whole);
    CHECK(d.backgroundSettings() == whole);
    CHECK(r.take() == QStringList{"fileChanged"});
}

TEST_CASE("CADDoc: tiling")
{
    DocFixture f;
    CADDoc& d = *f.doc;
    d.setDocumentSize(0, 400, 1000);

    struct Case
    {
        bool enabled;
        double tileHeight;
        int index;
        double margin;
        int storedIndex;
        double storedMargin;
        int count;
    };
    // The stock is 1000 high, so tiles of 508 need 1000 / 508 = 1.97, rounded up to 2; an index of
    // 5 becomes 1 and -3 becomes 0. A height of 1000 fits exactly and gives one tile, while 999.9
    // already needs a second. Tiling switched off, or a height of zero or less, counts as one tile
    // with index 0.
    const Case cases[] = {
        // on, height, index, margin -> index, margin, count
        {true, 508, 5, 25.4, 1, 25.4, 2},  {true, 508, 1, 25.4, 1, 25.4, 2},
        {true, 508, 0, 25.4, 0, 25.4, 2},  {true, 508, -3, -1, 0, 0, 2},
        {true, 1000, 1, 25.4, 0, 25.4, 1}, {true, 999.9, 1, 25.4, 1, 25.4, 2},
        {false, 508, 5, 25.4, 0, 25.4, 1}, {true, 0, 5, 25.4, 0, 25.4, 1},
        {true, -5, 2, 25.4, 0, 25.4, 1},
    };
    for (const Case& c : cases) {
        CAPTURE(c.enabled);
        CAPTURE(c.tileHeight);
        CAPTURE(c.index);
        TileSettings t;
        t.enabled = c.enabled;
        t.tileHeight = c.tileHeight;
        t.currentIndex = c.index;
        t.marginX = c.margin;
        tsupport::SignalRecorder r;
        watchDocument(r, &d);
        d.setTileSettings(t);
        CHECK(r.take() == QStringList{"fileChanged", "tileSettingsChanged"});
        CHECK(d.tileSettings().currentIndex == c.storedIndex);
        CHECK(d.tileSettings().marginX == c.storedMargin);
        // The tile height is stored as given, even 0 or -5; only the index and the margin are
        // brought into range.
        CHECK(d.tileSettings().tileHeight == c.tileHeight);
        CHECK(d.tileCount() == c.count);
    }

    TileSettings t;
    t.enabled = true;
    t.currentIndex = 1;
    d.setTileSettings(t);
    Rect2 rect = d.currentTileRect();
    CHECK(rect.valid);
    // The second tile spans 508 to 1016 and reaches 12.7 further at each end: 495.3 to 1028.7. Its
    // far end is not cut at the stock's 1000. Across, the 400 wide stock gains 25.4 on both sides.
    CHECK(rect.min.x == doctest::Approx(-25.4));
    CHECK(rect.max.x == doctest::Approx(425.4));
    CHECK(rect.min.y == doctest::Approx(495.3));
    CHECK(rect.max.y == doctest::Approx(1028.7));
    t.enabled = false;
    d.setTileSettings(t);
    CHECK_FALSE(d.currentTileRect().valid);
}

TEST_CASE("CADDoc: display units and grid")
{
    DocFixture f;
    CADDoc& d = *f.doc;
    QSettings* s = f.folder.app()->settings();
    tsupport::SignalRecorder r;
    watchDocument(r, &d);

    d.setDisplayMM(false);
    CHECK(d.unitFactor() * 25.4 == doctest::Approx(1.0));
    CHECK(d.unitSuffix() == "in");
    // Setting the same unit still announces it.
    CHECK(r.take() == QStringList{"expressionContextChagned(...)", "displayUnitsChanged",
                                  "gridChanged(6.35,true)", "fileChanged", "fileChanged"});

    // Below the smallest spacing, so 0.1 is stored and announced instead.
    d.setGridSpacing(0.01);
    CHECK(d.gridSpacing() == 0.1);
    CHECK(s->value("gridSpacingInch").toDouble() == 0.1);
    CHECK(r.take() == QStringList{"gridChanged(0.1,true)", "fileChanged"});

    // Each unit has a setting of its own: the 0.1 just stored does not carry over, and the 2.5 set
    // next leaves it untouched.
    d.setDisplayMM(true);
    CHECK(d.unitFactor() == 1.0);
    CHECK(d.gridSpacing() == 6.0); // the millimetre setting's default
    d.setGridSpacing(2.5);
    CHECK(s->value("gridSpacingMM").toDouble() == 2.5);
    CHECK(s->value("gridSpacingInch").toDouble() == 0.1);

    r.clear();
    d.setGridEnabled(false);
    CHECK(r.take() == QStringList{"gridChanged(2.5,false)", "fileChanged"});
    // Unlike the spacing, the switch is not written to the application's settings.
    CHECK_FALSE(s->contains("gridEnabled"));
}

TEST_CASE("CADDoc: the stock box is relative to the program zero")
{
    DocFixture f;
    CADDoc& d = *f.doc;
    d.setDocumentSize(0, 300, 200);
    d.setThickness(20);
    struct Case
    {
        double zx, zy, zz;
        double minX, maxX, minY, maxY, minZ, maxZ;
    };
    // Each side is the stock's own coordinate less the zero: with the zero at (150, 100), x runs
    // from 0 - 150 to 300 - 150. The stock's top is at 0 and its bottom at -20, so a zero at -20
    // gives 0 to 20.
    const Case cases[] = {
        {0, 0, 0, 0, 300, 0, 200, -20, 0},
        {0, 0, -20, 0, 300, 0, 200, 0, 20},
        {150, 100, 0, -150, 150, -100, 100, -20, 0},
    };
    for (const Case& c : cases) {
        d.setProgramZero(c.zx, c.zy);
        d.setZeroZ(c.zz);
        const vx::Bounds b = d.stockBox();
        CHECK(b.min.x == c.minX);
        CHECK(b.max.x == c.maxX);
        CHECK(b.min.y == c.minY);
        CHECK(b.max.y == c.maxY);
        CHECK(b.min.z == c.minZ);
        CHECK(b.max.z == c.maxZ);
    }
}
