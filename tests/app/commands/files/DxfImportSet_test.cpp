// The DXF import's reading of a drawing and the options applied, against drawings written by
// ezdxf and its own bounding boxes.
#include "../../document/docfixture.h"
#include "dxffixture.h"

#include "commands/files/import/DxfImportDialog.h"
#include "commands/files/import/DxfImportSet.h"

#include "document/CADDoc.h"
#include "import/DxfImport.h"

#include <doctest/doctest.h>

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSet>

#include <cmath>

namespace {

// Reads the file anew on each call, so a caller that applies a set can get another one untouched
// by that.
DxfImportSet convertFile(const std::string& path)
{
    return DxfImportSet::convert(importlib::DxfImport::readFile(path));
}

QString labelText(const DxfImportDialog& dialog, const char* name)
{
    auto* label = dialog.findChild<QLabel*>(QLatin1String(name));
    // A missing label gives a text that no expected value matches, so the check fails with a
    // readable message instead of reading through a null pointer.
    return label ? label->text() : QStringLiteral("<none>");
}

QRectF documentBounds(CADDoc* doc)
{
    return boundingRectOf(doc->elements());
}

void checkBounds(const QRectF& r, const std::vector<double>& e, double scale, double tolerance)
{
    // The four numbers are smallest x, smallest y, largest x and largest y in drawing units, and
    // scale turns them into millimetres. A script that printed fewer stops here, before the
    // indexing below.
    REQUIRE(e.size() >= 4);
    CHECK(std::fabs(r.left() - e[0] * scale) < tolerance);
    CHECK(std::fabs(r.top() - e[1] * scale) < tolerance);
    CHECK(std::fabs(r.right() - e[2] * scale) < tolerance);
    CHECK(std::fabs(r.bottom() - e[3] * scale) < tolerance);
}

QString topName(CADDoc* doc)
{
    const auto& list = doc->undoStack().undoList();
    // The newest entry is last in the list; an empty stack gives an empty name.
    return list.isEmpty() ? QString() : list.last()->name;
}

QString fixed3(double v)
{
    // Three decimals, as in the bounds label, so that the texts can be compared as they are.
    return QString::number(v, 'f', 3);
}

// Lines and a circle: every extreme lies on a segment end, so the curve path's cubics reach it.
const char* kDrawing = "msp.add_line((1.25, 0.5), (11.5, 6.75))\n"
                       "msp.add_circle((4, 3), 2.5)\n"
                       "extents(msp)\n";

} // namespace

TEST_CASE("DXF import: the file's units are detected, shown and applied")
{
    tsupport::TempDir dir;
    struct Case
    {
        const char* name;
        const char* header; // python setting the units
        bool declared;
        const char* detected;
        int presetRow;
        double fileFactor;
    };
    // presetRow indexes both the unit table and the combo box, while fileFactor is the millimetres
    // per drawing unit found in the file. The two can disagree: mils have no row, so row 2,
    // millimetres, is preset although the factor stays 0.0254. A file without units gets the same
    // row with factor 1.
    const Case cases[] = {
        {"inch", "doc.header['$INSUNITS'] = 1", true, "Auto-detected Units: Inch", 0, 25.4},
        {"none", "del doc.header['$INSUNITS']; del doc.header['$MEASUREMENT']", false,
         "The file did not define units", 2, 1.0},
        {"mils", "doc.header['$INSUNITS'] = 9", true, "Auto-detected Units: MM", 2, 0.0254},
        {"cm", "doc.header['$INSUNITS'] = 5", true, "Auto-detected Units: CM", 3, 10.0},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        const std::string file = std::string(c.name) + ".dxf";
        // The header line runs before the drawing is made, and the numbers returned are the box in
        // drawing units: 1.25 to 11.5 across and 0.5 to 6.75 up.
        const auto extents =
            dxftests::numbers(dxftests::writeDxf(dir, file, std::string(c.header) + "\n" + kDrawing));
        REQUIRE(extents.size() == 4);
        const DxfImportSet set = convertFile(dir.file(file));
        CHECK(set.unitsDeclared == c.declared);
        CHECK(set.unitFactor == c.fileFactor);
        // The line and the circle share one layer, so they share one bucket.
        CHECK(set.buckets.size() == 1);
        CHECK(set.elementCount() == 2);
        // Only the line is open; the circle does not count.
        CHECK(set.openCount == 1);

        // The dialog: units named, the size in the file's millimetres (ezdxf's box times the
        // file's factor), the combo box on the detected row.
        DxfImportDialog dialog(nullptr, set, true);
        CHECK(labelText(dialog, "detectedUnits") == QLatin1String(c.detected));
        auto* units = dialog.findChild<QComboBox*>("fileUnits");
        REQUIRE(units);
        CHECK(units->currentIndex() == c.presetRow);
        // The label is expected to use the scale of the selected row, not the factor of the file.
        // For inches the box of 10.25 by 6.25 units gives 260.350 x 158.750 mm.
        const double presetScale = dxfunits::rows()[c.presetRow].mmPerUnit;
        CHECK(labelText(dialog, "approxBounds") == QStringLiteral("Approx bounds: %1 x %2 mm")
                                                       .arg(fixed3((extents[2] - extents[0]) * presetScale),
                                                            fixed3((extents[3] - extents[1]) * presetScale)));
        // Choosing another unit rereads the drawing units at once.
        units->setCurrentIndex(1);
        CHECK(labelText(dialog, "approxBounds") ==
              QStringLiteral("Approx bounds: %1 x %2 mm")
                  .arg(fixed3((extents[2] - extents[0]) * 304.8), fixed3((extents[3] - extents[1]) * 304.8)));
        // The last argument picks the display unit. The choice made in the first dialog did not
        // touch the set, so this one starts from the detected row again; the centimetre drawing
        // shows 4.035 x 2.461 in.
        DxfImportDialog inches(nullptr, set, false);
        CHECK(labelText(inches, "approxBounds") ==
              QStringLiteral("Approx bounds: %1 x %2 in")
                  .arg(fixed3((extents[2] - extents[0]) * presetScale / 25.4),
                       fixed3((extents[3] - extents[1]) * presetScale / 25.4)));

        // Applied with the preset row, and with each other row: drawing units read as the row's.
        for (int row = 0; row < 5; ++row) {
            CAPTURE(row);
            doctests::DocFixture f;
            f.doc->ensureDefaultLayer();
            // Converted again for every row, because apply hands the set's elements to the
            // document and scales them, so a used set would not start from the file's sizes.
            DxfImportSet fresh = convertFile(dir.file(file));
            DxfImportOptions options;
            options.unitRow = row;
            fresh.apply(f.doc.get(), options);
            const double scale = dxfunits::rows()[row].mmPerUnit;
            // The chosen row replaces the file's own unit. With row 0, a width of 10.25 units
            // becomes 260.35 mm even in the file that declares mils.
            checkBounds(documentBounds(f.doc.get()), extents, scale, 1e-3);
        }
    }
}

TEST_CASE("DXF import: unit rows match within a thousandth, else millimetres")
{
    CHECK(dxfunits::rowFor(25.4f) == 0);
    // Off by 0.0009 and still inches; the next value is off by 0.0011 and falls back to row 2.
    CHECK(dxfunits::rowFor(25.4009f) == 0);
    CHECK(dxfunits::rowFor(25.4011f) == 2);
    CHECK(dxfunits::rowFor(304.8f) == 1);
    CHECK(dxfunits::rowFor(1000.0f) == 4);
    // A small factor is no match for row 2 either; it gets there through the fallback, as do mils
    // below.
    CHECK(dxfunits::rowFor(0.001f) == 2);
    CHECK(dxfunits::rowFor(0.0254f) == 2);
    // The ratio undoes the reader's factor; a factor of about zero cannot be divided by.
    CHECK(dxfunits::ratio(2, 0.0254f) == doctest::Approx(1.0 / 0.0254));
    // With a factor of zero the two functions part ways: ratio gives 1 and leaves sizes as they
    // are, while boundsRatio gives the row's own 25.4.
    CHECK(dxfunits::ratio(0, 0.0f) == 1.0);
    CHECK(dxfunits::boundsRatio(0, 0.0f) == doctest::Approx(25.4));
}

TEST_CASE("DXF import: the file's layers become document layers in one undo step")
{
    tsupport::TempDir dir;
    dxftests::writeDxf(dir, "layers.dxf",
                       "doc.layers.new('A')\n"
                       "doc.layers.new('B')\n"
                       "msp.add_line((0, 0), (10, 0), dxfattribs={'layer': 'A'})\n"
                       "msp.add_line((0, 5), (10, 5), dxfattribs={'layer': 'B'})\n"
                       "msp.add_circle((5, 5), 1, dxfattribs={'layer': 'A'})\n");

    SUBCASE("from the file: existing layers by name, the others created black")
    {
        doctests::DocFixture f;
        CADDoc* doc = f.doc.get();
        doc->ensureDefaultLayer();
        Layer a = doctests::layerNamed("A");
        a.red = 200;
        // Two layers named A: the first one in the list receives the elements.
        Layer secondA = doctests::layerNamed("A");
        // The layer list replaces the old one, with the default layer kept at the front. B is
        // absent on purpose, so the import has exactly one layer to create.
        doc->setLayers({doc->layers().front(), a, secondA});
        const std::vector<Layer> before = doc->layers();

        DxfImportSet set = convertFile(dir.file("layers.dxf"));
        // Buckets go by layer, not by position in the file: the circle is drawn after the line on
        // B and still joins the first line in A's bucket.
        REQUIRE(set.buckets.size() == 2);
        CHECK(set.buckets[0].name == "A");
        CHECK(set.buckets[0].elements.size() == 2);
        CHECK(set.buckets[1].name == "B");
        // Default options take the layers from the file instead of the current layer.
        set.apply(doc, DxfImportOptions{});

        const std::vector<Layer> after = doc->layers();
        // One more layer, not two: A was found by name and only B had to be made. It is added at
        // the end, where back() finds it.
        REQUIRE(after.size() == before.size() + 1);
        const Layer& b = after.back();
        CHECK(b.name == "B");
        CHECK((b.red == 0 && b.green == 0 && b.blue == 0));
        CHECK(b.visible);
        CHECK(!b.locked);
        REQUIRE(doc->elements().size() == 3);
        for (const auto& e : doc->elements())
            CHECK(e->layer().uuid == (e == set.buckets[1].elements[0] ? b.uuid : a.uuid));
        // The imported elements become the selection.
        CHECK(doc->selectedElements() == set.elements());
        // This name stands for layer and elements together. When no layer has to be created, the
        // entry is the plain "Add Elements", as the next two cases show.
        CHECK(topName(doc) == "Import DXF");

        // One undo takes the elements and the new layer.
        doc->undo();
        CHECK(doc->elements().isEmpty());
        CHECK(doc->layers().size() == before.size());
        // Redo has to bring back the layer along with the elements that refer to it.
        doc->redo();
        CHECK(doc->elements().size() == 3);
        CHECK(doc->layers().size() == before.size() + 1);
    }

    SUBCASE("all layers known: nothing created, the entry is the addition alone")
    {
        doctests::DocFixture f;
        CADDoc* doc = f.doc.get();
        doc->ensureDefaultLayer();
        // B stands before A here, the reverse of the file, so matching has to go by name and not
        // by position.
        doc->setLayers({doc->layers().front(), doctests::layerNamed("B"), doctests::layerNamed("A")});
        DxfImportSet set = convertFile(dir.file("layers.dxf"));
        set.apply(doc, DxfImportOptions{});
        CHECK(doc->layers().size() == 3);
        CHECK(topName(doc) == "Add Elements");
    }

    SUBCASE("on the current layer")
    {
        doctests::DocFixture f;
        CADDoc* doc = f.doc.get();
        doc->ensureDefaultLayer();
        DxfImportSet set = convertFile(dir.file("layers.dxf"));
        DxfImportOptions options;
        options.currentLayer = true;
        set.apply(doc, options);
        // Neither A nor B is created, since the names in the file are not used with this option.
        CHECK(doc->layers().size() == 1);
        for (const auto& e : doc->elements())
            CHECK(e->layer().uuid == doc->activeLayerId());
        CHECK(topName(doc) == "Add Elements");
    }
}

TEST_CASE("DXF import: a path on a layer without a name goes to the active layer")
{
    // Built by hand and not read from a drawing, so that the empty layer name reaches convert
    // exactly as it is.
    importlib::ImportResult result;
    importlib::ImportShape shape;
    shape.layer = "";
    // One subpath: a move and a line, with the closed flag off.
    shape.subpaths.push_back({{importlib::MoveTo{0, 0}, importlib::LineTo{5, 0}}, false});
    result.root.children.emplace_back(shape);

    doctests::DocFixture f;
    CADDoc* doc = f.doc.get();
    doc->ensureDefaultLayer();
    DxfImportSet set = DxfImportSet::convert(result);
    REQUIRE(set.buckets.size() == 1);
    set.apply(doc, DxfImportOptions{});
    // The empty name neither creates a layer of its own nor loses the path, which still gets a
    // bucket.
    CHECK(doc->layers().size() == 1);
    REQUIRE(doc->elements().size() == 1);
    CHECK(doc->elements().front()->layer().uuid == doc->activeLayerId());
}

TEST_CASE("DXF import: groups of one layer are kept, groups across layers dissolved")
{
    tsupport::TempDir dir;
    // Three inserts, 20 units apart in y. ONE lies wholly on P, MIXED has a line on P and one on
    // Q, and OUTER holds an insert of ONE and a line of its own, all on P.
    dxftests::writeDxf(dir, "groups.dxf",
                       "one = doc.blocks.new('ONE')\n"
                       "one.add_line((0, 0), (5, 0), dxfattribs={'layer': 'P'})\n"
                       "one.add_circle((2, 2), 1, dxfattribs={'layer': 'P'})\n"
                       "mixed = doc.blocks.new('MIXED')\n"
                       "mixed.add_line((0, 0), (5, 0), dxfattribs={'layer': 'P'})\n"
                       "mixed.add_line((0, 1), (5, 1), dxfattribs={'layer': 'Q'})\n"
                       "# the outer block holds the one-layer block and a line of its own\n"
                       "outer = doc.blocks.new('OUTER')\n"
                       "outer.add_blockref('ONE', (0, 0), dxfattribs={'layer': 'P'})\n"
                       "outer.add_line((0, 9), (5, 9), dxfattribs={'layer': 'P'})\n"
                       "msp.add_blockref('ONE', (0, 0))\n"
                       "msp.add_blockref('MIXED', (0, 20))\n"
                       "msp.add_blockref('OUTER', (0, 40))\n");
    DxfImportSet set = convertFile(dir.file("groups.dxf"));
    CHECK(set.hasGroups);
    // Set because of MIXED alone, whose group spans P and Q; hasGroups is true at the same time,
    // as the other groups survive.
    CHECK(set.groupsRemoved);
    CHECK(set.warnings.endsWith("Groups spanning multiple layers were removed."));

    // Elements by where they were put: y below 10 the first insert, 20..30 the mixed one, above 40
    // the outer one.
    QVector<std::shared_ptr<DocElementEx>> single, mixed, outer;
    for (const auto& e : set.elements()) {
        // The centres are at y = 0 and 2 for the first insert, 20 and 21 for the mixed one, and
        // 40, 42 and 49 for the outer one, so both limits fall in clear gaps.
        const double y = e->geometry()->boundingRect().center().y();
        (y < 10 ? single : y < 30 ? mixed : outer).append(e);
    }
    REQUIRE(single.size() == 2);
    REQUIRE(mixed.size() == 2);
    // Two elements from the nested block and the line of the outer block itself.
    REQUIRE(outer.size() == 3);
    CHECK(single[0]->groups().size() == 1);
    // Both elements carry the same single id, which is what makes them one group.
    CHECK(single[0]->groups() == single[1]->groups());
    for (const auto& e : mixed)
        CHECK(e->groups().isEmpty());
    // Nested: the outermost group, last in the list, is shared by everything the outer insert made.
    QSet<QString> outermost;
    for (const auto& e : outer)
        outermost.insert(e->outerGroupId());
    CHECK(outermost.size() == 1);
    // Each insert gets ids of its own: the block ONE is used in both places, yet the two results
    // are not grouped together.
    CHECK(!outermost.contains(single[0]->outerGroupId()));
    int nested = 0;
    for (const auto& e : outer)
        nested += e->groups().size() == 2 ? 1 : 0;
    // The nested line and circle belong to the inner and the outer group, while the outer block's
    // own line has only the outer one.
    CHECK(nested == 2);

    // The dialog offers to keep them and shows the warning as plain text.
    DxfImportDialog dialog(nullptr, set, true);
    auto* warnings = dialog.findChild<QPlainTextEdit*>("importWarnings");
    REQUIRE(warnings);
    CHECK(warnings->toPlainText().contains("Groups spanning multiple layers were removed."));
    // Read from an untouched dialog, so keeping groups is what the user gets without changing
    // anything.
    CHECK(dialog.options().preserveGroups);

    doctests::DocFixture f;
    f.doc->ensureDefaultLayer();
    DxfImportOptions options;
    // Turning the option off strips the groups that survived conversion as well, so no element may
    // have any left.
    options.preserveGroups = false;
    set.apply(f.doc.get(), options);
    for (const auto& e : f.doc->elements())
        CHECK(e->groups().isEmpty());
}

TEST_CASE("DXF import: inserted blocks land where ezdxf puts them")
{
    tsupport::TempDir dir;
    struct Case
    {
        const char* name;
        const char* attributes;
    };
    // Between them the cases cover equal scaling with a quarter turn, a negative scale, unequal
    // scales that turn the circle into an ellipse, and an angle that is not a multiple of 90
    // degrees.
    const Case cases[] = {
        {"rotated and scaled", "{'rotation': 90, 'xscale': 2, 'yscale': 2}"},
        {"mirrored", "{'xscale': -1}"},
        {"stretched", "{'rotation': 90, 'xscale': 2, 'yscale': 0.5}"},
        {"turned a third", "{'rotation': 120, 'xscale': 1.5, 'yscale': 1.5}"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        // The base point (1, 1) is what lands on the insert point (10, 10). In the first case the
        // line's end (4, 1) is 3 from it, is scaled to 6 and turned upwards, and so arrives at
        // (10, 16).
        const std::string body = std::string("b = doc.blocks.new('B', base_point=(1, 1))\n"
                                             "b.add_line((1, 1), (4, 1))\n"
                                             "b.add_circle((2, 3), 1)\n"
                                             "b.add_lwpolyline([(5, 5), (7, 5), (7, 6)], close=True)\n"
                                             "msp.add_blockref('B', (10, 10), dxfattribs=") +
                                 c.attributes + ")\nextents(msp)\n";
        // Each case writes the file again under the same name, so it has to be converted before
        // the next one replaces it.
        const auto extents = dxftests::numbers(dxftests::writeDxf(dir, "insert.dxf", body));
        DxfImportSet set = convertFile(dir.file("insert.dxf"));
        // The line, the circle and the closed polyline, each as one element.
        CHECK(set.elementCount() == 3);
        doctests::DocFixture f;
        f.doc->ensureDefaultLayer();
        set.apply(f.doc.get(), DxfImportOptions{});
        // Scale 1: with default options the drawing's numbers are expected to arrive unchanged.
        checkBounds(documentBounds(f.doc.get()), extents, 1.0, 1e-3);
    }
}

TEST_CASE("DXF import: segments into the curve path")
{
    using dxfsegments::Kind;
    using dxfsegments::Segment;
    SUBCASE("a quadratic becomes the cubic that equals it")
    {
        dxfsegments::Subpath sub;
        // The quadratic lists its control point (4, 8) before its end (7, 2), and starts where the
        // move left off, at (1, 2). The first cubic control point is then 1 + 2/3 * 3 = 3 and 2 +
        // 2/3 * 6 = 6, the second 7 - 2/3 * 3 = 5 and again 6.
        sub.segments = {Segment{Kind::Move, 1, 2}, Segment{Kind::Quadratic, 4, 8, 7, 2}};
        const path p = curvePathOf(sub);
        // One node for the start and one for the curve.
        REQUIRE(p.nodeCount() == 2);
        const pathNode& n = p.node(1);
        CHECK(n.type == pathNode::CUBICTO);
        // P + 2/3 (C - P) and E + 2/3 (C - E).
        CHECK(n.cp1.x == doctest::Approx(3.0));
        CHECK(n.cp1.y == doctest::Approx(6.0));
        CHECK(n.cp2.x == doctest::Approx(5.0));
        CHECK(n.cp2.y == doctest::Approx(6.0));
        // The end point is copied, not computed, so it is compared exactly.
        CHECK(n.point.x == 7.0);
        CHECK(n.point.y == 2.0);
    }
    SUBCASE("a move after the start is a line; the closed flag closes")
    {
        dxfsegments::Subpath sub;
        sub.closed = true;
        // The last segment is a second move, in the middle of the subpath. Taken as a move it
        // would start a new piece and break the outline in two.
        sub.segments = {Segment{Kind::Move, 0, 0}, Segment{Kind::Line, 5, 0}, Segment{Kind::Move, 5, 5}};
        const path p = curvePathOf(sub);
        // The closing node repeats the start, then the close record.
        REQUIRE(p.nodeCount() == 5);
        // Node 2 comes from that second move and must have the type of a line, ending at (5, 5).
        CHECK(p.node(2).type == pathNode::LINETO);
        CHECK(p.node(2).point.y == 5.0);
        CHECK(p.isClosed());
    }
    SUBCASE("single points make nothing")
    {
        importlib::ImportResult result;
        importlib::ImportShape shape;
        shape.layer = "0";
        // One single point left open and one marked closed: the flag must not turn a point into an
        // element.
        shape.subpaths.push_back({{importlib::MoveTo{3, 3}}, false});
        shape.subpaths.push_back({{importlib::MoveTo{4, 4}}, true});
        result.root.children.emplace_back(shape);
        CHECK(DxfImportSet::convert(result).isEmpty());
    }
}
