// Opening and importing files by their ending, with the window's boxes shown for real and answered
// by a timer.
#include "loaderfixture.h"

#include "docfile/DocumentSave.h"

#include "cad2d/PathGeometry.h"
#include "cad2d/path.h"
#include "cad2d/text/TextGeometry.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace loadertests;

namespace {

// Ties a document from DocFixture to a window that records queued commands and to the answers for
// its boxes. Most tests make a fresh one per case, since the document, the shown boxes and the
// queue carry over from one load to the next.
struct Loader : doctests::DocFixture
{
    tsupport::TempDir dir;
    BoxWindow window;
    BoxAnswers answers;

    // Writes the bytes under the given name in the temporary directory and returns the full path.
    // Some tests reuse a name in a loop and rely on the new bytes replacing the old. For a file
    // that must be missing, they call dir.file alone, which only gives the path.
    QString file(const std::string& name, const std::string& bytes) const
    {
        tsupport::WriteBytes(dir.file(name), bytes);
        return QString::fromStdString(dir.file(name));
    }
    // A design that a failed open must leave alone: one square, one undo step, a file name.
    void seed()
    {
        doc->ensureDefaultLayer();
        auto e = doctests::square(100, 100, 7);
        // Pushing the step also applies it: nothing else here adds the square. Both functions hold
        // the same shared element, so undo removes the very object that was added.
        doc->pushUndo(CreateUndoRedoBool(
            "Seed",
            [e](CADDoc* d) {
                d->addElements({e});
                return true;
            },
            [e](CADDoc* d) {
                d->removeElement({e});
                return true;
            }));
        doc->setLoadedFileName("/somewhere/kept.qvd");
        seeded = e;
    }
    // Kept so that a test can check that this same object survived, not merely a square that looks
    // like it.
    std::shared_ptr<DocElementEx> seeded;
};

} // namespace

TEST_CASE("loaders: the file's ending chooses the reader, open by its suffix, import by its tail")
{
    const std::string dxf = Dxf().square(0, 0, 20).str();
    const std::string svg = svgSquare();
    // The seeded square explains the element counts: a successful open replaces it and leaves 1,
    // an import adds to it and gives 2, and a refused file leaves the 1 that was there.
    const struct Case
    {
        const char* name;
        const std::string* bytes;
        bool open;
        bool result;
        const char* undo; // the entry an import leaves ("" none)
        int elements;
    } cases[] = {
        {"square.DXF", &dxf, true, true, "", 1},
        {"square.Dxf", &dxf, false, true, "Insert Polygons", 2},
        {"squarexdxf", &dxf, false, true, "Insert Polygons", 2},
        // Opened, a name without a dot before "dxf" is a document, which this is not.
        {"squarexdxf", &dxf, true, false, "", 1},
        {"square.Svg", &svg, false, true, "Import SVG", 2},
        {"square.SVG", &svg, true, true, "", 1},
        {"square.txt", &dxf, false, false, "Seed", 1},
        {"square.svg.bak", &svg, false, false, "Seed", 1},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        CAPTURE(c.open);
        // A new fixture for each case, so that boxes and undo steps left by one file cannot be
        // mistaken for those of the next.
        Loader f;
        f.seed();
        const QString path = f.file(c.name, *c.bytes);
        const bool result = c.open ? DocLoaders::openFile(&f.window, f.doc.get(), path)
                                   : DocLoaders::importFile(&f.window, f.doc.get(), path);
        CHECK(result == c.result);
        CHECK(f.doc->elements().size() == c.elements);
        // A successful open starts a new history: no undo steps, nothing to save and the seeded
        // square gone. An import, or a load that fails, must keep the square.
        if (c.open && c.result) {
            CHECK(undoCount(f.doc.get()) == 0);
            CHECK_FALSE(f.doc->needsSave());
            CHECK_FALSE(f.doc->elements().contains(f.seeded));
        } else {
            // An empty name in the table means that no entry was added, so the seed's own step is
            // still the last one.
            CHECK(lastUndoName(f.doc.get()) == QString(*c.undo ? c.undo : "Seed"));
            CHECK(f.doc->elements().contains(f.seeded));
        }
        // A failed open tells the user, while an import whose ending is not recognised returns
        // false without a box. The table has only one failing open, so its file name can be
        // written out here.
        if (c.open && !c.result)
            CHECK(f.answers.shown == QStringList{"Error: Could not open squarexdxf."});
        else
            CHECK(f.answers.shown.isEmpty());
    }
}

TEST_CASE("loaders: a DXF in inches opens in millimetres, the stock sized to it and the layers apart")
{
    // doctest runs the body again for each subcase, so each one starts with a new Loader, and the
    // check for boxes at the end applies to them all.
    Loader f;
    SUBCASE("a 1 x 1 inch square is 25.4 mm, display in mm, stock its size, thickness kept")
    {
        // The display starts in inches and the thickness at 12, so the checks show that the open
        // switches the display to millimetres and sets width and height without touching the
        // thickness.
        JobSetup job = f.doc->jobSetup();
        job.displayMM = false;
        job.thickness = 12;
        f.doc->setJobSetup(job, 0);
        // The square has its corner at (1, 1) as well as a side of 1, so both position and size
        // must be scaled: left edge and width each become 25.4.
        REQUIRE(DocLoaders::openFile(&f.window, f.doc.get(), f.file("in.dxf", Dxf(1).square(1, 1, 1).str())));
        REQUIRE(f.doc->elements().size() == 1);
        const QRectF r = f.doc->elements()[0]->geometry()->boundingRect();
        CHECK(r.left() == doctest::Approx(25.4));
        CHECK(r.width() == doctest::Approx(25.4));
        CHECK(r.height() == doctest::Approx(25.4));
        CHECK(closedCount(f.doc.get()) == 1);
        CHECK(f.doc->displayMM());
        CHECK(f.doc->jobSetup().width == doctest::Approx(25.4));
        CHECK(f.doc->jobSetup().height == doctest::Approx(25.4));
        CHECK(f.doc->jobSetup().thickness == 12);
        CHECK(f.doc->elements()[0]->layer().uuid == f.doc->activeLayerId());
    }
    SUBCASE("units other than inches: unknown ones are read as millimetres; the document keeps its 25 mm "
            "least stock")
    {
        // A side of 24.9 mm is raised to a stock of 25, while 25.1 is kept. With units 5 the sizes
        // grow tenfold: a side of 1 becomes 10 mm and gets the least stock of 25, and a side of 3
        // becomes 30 mm.
        const struct
        {
            int units;
            double side;
            double stock;
        } cases[] = {{-1, 4, 25}, {0, 4, 25}, {4, 24.9, 25}, {4, 25.1, 25.1}, {5, 1, 25}, {5, 3, 30}};
        for (const auto& c : cases) {
            CAPTURE(c.units);
            CAPTURE(c.side);
            REQUIRE(DocLoaders::openFile(&f.window, f.doc.get(),
                                         f.file("u.dxf", Dxf(c.units).square(0, 0, c.side).str())));
            CHECK(f.doc->jobSetup().width == doctest::Approx(c.stock));
            CHECK(f.doc->jobSetup().height == doctest::Approx(c.stock));
        }
    }
    SUBCASE("open ends on two layers are never joined; on one layer they close")
    {
        // The three lines would make a triangle. The two on layer A join into one open path, and
        // the one on B touches both its ends yet stays apart, which gives two open elements.
        Dxf split;
        split.line(0, 0, 10, 0, "A").line(10, 0, 10, 10, "A").line(10, 10, 0, 0, "B");
        REQUIRE(DocLoaders::openFile(&f.window, f.doc.get(), f.file("split.dxf", split.str())));
        CHECK(closedCount(f.doc.get()) == 0);
        CHECK(f.doc->elements().size() == 2);

        Dxf one;
        one.line(0, 0, 10, 0, "A").line(10, 0, 10, 10, "A").line(10, 10, 0, 0, "A");
        REQUIRE(DocLoaders::openFile(&f.window, f.doc.get(), f.file("one.dxf", one.str())));
        CHECK(closedCount(f.doc.get()) == 1);
        CHECK(f.doc->elements().size() == 1);
    }
    SUBCASE("ends join within 0.005 mm, not beyond")
    {
        // The last line ends at (0, gap) instead of at the start (0, 0), so the gap is the whole
        // distance left to bridge. 0.004 closes the triangle and 0.006 leaves it open.
        for (const double gap : {0.0009, 0.004, 0.006}) {
            CAPTURE(gap);
            Dxf d;
            d.line(0, 0, 10, 0).line(10, 0, 10, 10).line(10, 10, 0, gap);
            REQUIRE(DocLoaders::openFile(&f.window, f.doc.get(), f.file("gap.dxf", d.str())));
            CHECK(closedCount(f.doc.get()) == (gap < 0.005 ? 1 : 0));
        }
    }
    CHECK(f.answers.shown.isEmpty());
}

// Outlines whose closing edge has both ends on the rest and the same bounds as the rest: the edge
// is part of the outline, not a duplicate of it.
TEST_CASE("loaders: a closing edge whose ends lie on the rest of the outline closes it")
{
    Loader f;
    // Adds up the steps between listed points only, so the result matches the full perimeter only
    // if the polyline of a closed element repeats its first point at the end.
    const auto perimeter = [](const std::shared_ptr<DocElementEx>& e) {
        bool closed = false;
        const CPolyline2d p = e->geometry()->polyline(0, closed);
        double length = 0.0;
        for (std::size_t i = 0; i + 1 < p.Size(); ++i)
            length += std::hypot(p[i + 1].x - p[i].x, p[i + 1].y - p[i].y);
        return length;
    };
    // A shallow arc from (0, 0) to (40, 10) inside the bounds of its chord: bulge 0.1.
    const double chord = std::hypot(40.0, 10.0);
    // A bulge is the tangent of a quarter of the arc's angle. With 0.1 the angle is about 0.3987
    // and the radius about 104.1, so the arc is about 41.51 long over a chord of about 41.23.
    const double angle = 4 * std::atan(0.1);
    const double radius = chord / 2 / std::sin(angle / 2);
    struct Case
    {
        const char* name;
        Dxf drawing;
        double perimeter;
    };
    // The perimeter shows whether the closing edge was kept. The bow-tie gives 30 + 50 + 30 + 50 =
    // 160; without its last diagonal it would measure 110 and be open.
    Case cases[] = {
        {"a triangle: two sides, then the long one", Dxf(), 40 + 30 + 50},
        {"a D: a shallow arc and its chord", Dxf(), chord + radius * angle},
        {"a bow-tie: side, diagonal, side, then the other diagonal", Dxf(), 30 + 50 + 30 + 50},
    };
    // Group 70 is 0 in these polylines, which leaves them open, so the separate line drawn after
    // each is the only thing that can close the outline.
    cases[0].drawing(0, "LWPOLYLINE")(8, "0")(90, 3)(70, 0)(10, 0)(20, 0)(10, 40)(20, 0)(10, 40)(20, 30);
    cases[0].drawing.line(40, 30, 0, 0);
    cases[1].drawing(0, "LWPOLYLINE")(8, "0")(90, 2)(70, 0)(10, 0)(20, 0)(42, 0.1)(10, 40)(20, 10);
    cases[1].drawing.line(40, 10, 0, 0);
    cases[2].drawing(0, "LWPOLYLINE")(8, "0")(90, 4)(70, 0)(10, 0)(20, 30)(10, 0)(20, 0)(10, 40)(20, 30)(
        10, 40)(20, 0);
    cases[2].drawing.line(40, 0, 0, 30);
    for (const Case& c : cases) {
        CAPTURE(c.name);
        // Opening and importing must treat the outline alike, so each drawing goes through both.
        for (const bool insert : {false, true}) {
            CAPTURE(insert);
            const QString path = f.file("outline.dxf", c.drawing.str());
            // An import adds to what is there. Without the clear, the outline from the round
            // before would still be in the document and the count of one would fail.
            f.doc->clear();
            REQUIRE((insert ? DocLoaders::importFile : DocLoaders::openFile)(&f.window, f.doc.get(), path));
            REQUIRE(f.doc->elements().size() == 1);
            CHECK(closedCount(f.doc.get()) == 1);
            // The relative tolerance leaves room for the arc being measured along straight steps;
            // for a perimeter of 120 it is about 0.012.
            CHECK(perimeter(f.doc->elements()[0]) == doctest::Approx(c.perimeter).epsilon(1e-4));
        }
    }
    // A true copy is still a duplicate: the same square twice, the second drawn the other way round.
    Dxf twice;
    twice.square(0, 0, 10).line(0, 0, 0, 10).line(0, 10, 10, 10).line(10, 10, 10, 0).line(10, 0, 0, 0);
    REQUIRE(DocLoaders::openFile(&f.window, f.doc.get(), f.file("twice.dxf", twice.str())));
    CHECK(f.doc->elements().size() == 1);
    CHECK(f.answers.shown.isEmpty());
}

TEST_CASE("loaders: a DXF's units are read as the import reads them; what it holds but cannot draw is named")
{
    Loader f;
    SUBCASE("$INSUNITS 0 and $MEASUREMENT 0: inches")
    {
        Dxf d;
        // $INSUNITS 0 by itself is read as millimetres, as the table of units in the previous DXF
        // test shows. Here $MEASUREMENT 0 beside it makes the same value mean inches, so a side of
        // 1 becomes 25.4.
        const std::string text =
            "0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n0\n9\n$MEASUREMENT\n70\n0\n0\nENDSEC\n" +
            d.square(1, 1, 1).str();
        REQUIRE(DocLoaders::openFile(&f.window, f.doc.get(), f.file("imperial.dxf", text)));
        REQUIRE(f.doc->elements().size() == 1);
        CHECK(f.doc->elements()[0]->geometry()->boundingRect().width() == doctest::Approx(25.4));
        CHECK(f.answers.shown.isEmpty());
    }
    SUBCASE("a drawing of text and hatches alone: the box names them")
    {
        Dxf d;
        d(0, "TEXT")(8, "0")(10, 1)(20, 1)(1, "label")(0, "HATCH")(8, "0")(0, "TEXT")(8, "0")(1, "more");
        CHECK_FALSE(DocLoaders::openFile(&f.window, f.doc.get(), f.file("words.dxf", d.str())));
        CHECK(f.answers.shown ==
              QStringList{"Error: Error:\n\nLINE 5: Skipping unsupported DXF entity: TEXT "
                          "(2 entities)\nLINE 15: Skipping unsupported DXF entity: HATCH\n"});
    }
}

TEST_CASE("loaders: the element tolerance is a thousandth of the larger side within 0.003 and 0.025")
{
    // The sides lie close to both limits: 2.9 would give 0.0029 and is raised to 0.003, 3.1 gives
    // 0.0031, 24.9 gives 0.0249, and 25.1 would give 0.0251 and is cut to 0.025. Approx allows
    // only about 0.000012 at this size, so these steps of 0.0001 are told apart.
    const struct
    {
        double side;
        double tolerance;
    } cases[] = {{1, 0.003},     {2.9, 0.003},  {3.1, 0.0031}, {10, 0.01},
                 {24.9, 0.0249}, {25.1, 0.025}, {900, 0.025}};
    for (const auto& c : cases) {
        CAPTURE(c.side);
        // The height of 0.5 is below the side in each case, so the larger side is always c.side.
        const QVector<QPolygonF> closed{
            QPolygonF(QVector<QPointF>{QPointF(0, 0), QPointF(c.side, 0.5), QPointF(0, 0)})};
        CHECK(DocLoaders::elementTolerance(closed, {}) == doctest::Approx(c.tolerance));
        // A straight open line has bounds without area and still counts.
        const QVector<QPolygonF> open{QPolygonF(QVector<QPointF>{QPointF(0, 0), QPointF(0, c.side)})};
        CHECK(DocLoaders::elementTolerance({}, open) == doctest::Approx(c.tolerance));
    }
}

TEST_CASE("loaders: the error box lists seven messages and says more only past seven")
{
    // 7 and 8 are the pair that matters: seven messages fill the list exactly, and the eighth is
    // not shown but brings the extra line. With no messages only the heading is left.
    const struct
    {
        int count;
        bool more;
    } cases[] = {{0, false}, {6, false}, {7, false}, {8, true}, {20, true}};
    for (const auto& c : cases) {
        CAPTURE(c.count);
        QStringList errors;
        for (int i = 0; i < c.count; ++i)
            errors << QString("m%1").arg(i);
        QString expected = "Error:\n\n";
        for (int i = 0; i < std::min(c.count, 7); ++i)
            expected += QString("m%1\n").arg(i);
        if (c.more)
            expected += "...MORE...\n";
        CHECK(DocLoaders::errorText(errors) == expected);
    }

    // A drawing that reads with block references shows their messages after it is open.
    for (const int inserts : {6, 7, 8}) {
        CAPTURE(inserts);
        Loader f;
        Dxf d;
        // The square gives the drawing something to open; the block references alone add no
        // element. Unlike repeated TEXT entities, repeated INSERTs are not folded together, so
        // each counts towards the seven.
        d.square(0, 0, 10);
        for (int i = 0; i < inserts; ++i)
            d(0, "INSERT")(2, "B")(5, "1A")(10, 1)(20, 1)(30, 0);
        REQUIRE(DocLoaders::openFile(&f.window, f.doc.get(), f.file("blocks.dxf", d.str())));
        CHECK(f.doc->elements().size() == 1);
        REQUIRE(f.answers.shown.size() == 1);
        const QString text = f.answers.shown[0];
        CHECK(text.startsWith("Error: Error:\n\nLINE "));
        CHECK(text.count("INSERT BLOCK NOT IMPLEMENTED\n") == std::min(inserts, 7));
        // Comparing the two truth values checks both directions: the line must be there for 8
        // references and must be absent for 6 and 7.
        CHECK(text.endsWith("...MORE...\n") == (inserts > 7));
    }
}

TEST_CASE("loaders: DXF files that give nothing, and failed opens, leave the design as it was")
{
    Loader f;
    f.seed();
    const int steps = undoCount(f.doc.get());
    // One failure, one box: the one that says why.
    const auto unchanged = [&](const QString& told) {
        CHECK(f.doc->elements() == CADDoc::ElementList{f.seeded});
        CHECK(undoCount(f.doc.get()) == steps);
        CHECK(lastUndoName(f.doc.get()) == "Seed");
        CHECK(f.doc->fileName() == "/somewhere/kept.qvd");
        CHECK(f.answers.shown == QStringList{told});
        // Clearing lets a subcase try another file and again expect exactly one box. It must stay
        // last, since some callers pass a reference to an entry of this very list.
        f.answers.shown.clear();
    };

    SUBCASE("three POINTs: the error box says no geometry was found")
    {
        Dxf d;
        d(0, "POINT")(10, 1)(20, 1)(30, 0)(0, "POINT")(10, 2)(20, 2)(30, 0)(0, "POINT")(10, 3)(20, 3)(30, 0);
        CHECK_FALSE(DocLoaders::openFile(&f.window, f.doc.get(), f.file("points.dxf", d.str())));
        unchanged("Error: Error:\n\nNo geometry found in file.\n");
        // Imported, the same file adds nothing and says so once.
        CHECK_FALSE(DocLoaders::importFile(&f.window, f.doc.get(), f.file("points.dxf", d.str())));
        CHECK(f.answers.shown == QStringList{"Error: Error:\n\nNo geometry found in file.\n"});
        CHECK(undoCount(f.doc.get()) == steps);
    }
    SUBCASE("a DXF that cannot be read")
    {
        // The file is never written; dir.file only gives a path inside the temporary directory.
        CHECK_FALSE(
            DocLoaders::openFile(&f.window, f.doc.get(), QString::fromStdString(f.dir.file("none.dxf"))));
        unchanged("Error: Error:\n\nError loading file\n");
        CHECK_FALSE(
            DocLoaders::openFile(&f.window, f.doc.get(), f.file("junk.dxf", "\x01\x02 not a drawing\n\n\n")));
        // The reader's reason for this file is not fixed by the test, only that there is one box
        // with the usual heading. The box's own text is then handed to unchanged, which checks the
        // rest of the state.
        REQUIRE(f.answers.shown.size() == 1);
        CHECK(f.answers.shown.front().startsWith("Error: Error:\n\n"));
        unchanged(f.answers.shown.front());
    }
    SUBCASE("a broken SVG")
    {
        CHECK_FALSE(
            DocLoaders::openFile(&f.window, f.doc.get(), f.file("broken.svg", "<svg><path d=\"M0 0L5")));
        // The reader's reason follows.
        REQUIRE(f.answers.shown.size() == 1);
        CHECK(
            f.answers.shown.front().startsWith("Error: Could not open broken.svg.\n\nNot well-formed XML: "));
        unchanged(f.answers.shown.front());
    }
    SUBCASE("an SVG without vectors, and one that is not there: opened or imported, each says so")
    {
        // The first file has no content, and the second only a move without a line and an empty
        // group: both can be read but draw nothing, so the box says that no vectors were found. An
        // empty svg string marks the file that is not written, which gets the message for a failed
        // open instead.
        const struct
        {
            const char* file;
            std::string svg;
            const char* told;
        } cases[] = {
            {"empty.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="10mm" height="10mm"/>)",
             "Error: No vectors were found in empty.svg"},
            {"dots.svg", R"(<svg xmlns="http://www.w3.org/2000/svg"><path d="M 5 5"/><g/></svg>)",
             "Error: No vectors were found in dots.svg"},
            {"missing.svg", "", "Error: Could not open missing.svg."},
        };
        for (const auto& c : cases) {
            CAPTURE(c.file);
            const QString path =
                c.svg.empty() ? QString::fromStdString(f.dir.file(c.file)) : f.file(c.file, c.svg);
            // The list is emptied before the import and again before the open, so that each must
            // show its own single box.
            f.answers.shown.clear();
            CHECK_FALSE(DocLoaders::importFile(&f.window, f.doc.get(), path));
            CHECK(f.answers.shown == QStringList{c.told});
            CHECK(undoCount(f.doc.get()) == steps);
            f.answers.shown.clear();
            CHECK_FALSE(DocLoaders::openFile(&f.window, f.doc.get(), path));
            CHECK(f.answers.shown == QStringList{c.told});
            CHECK(f.doc->elements() == CADDoc::ElementList{f.seeded});
            CHECK(f.doc->fileName() == "/somewhere/kept.qvd");
        }
    }
    SUBCASE("a truncated document")
    {
        doctests::DocFixture source;
        source.doc->ensureDefaultLayer();
        // Forty squares, set 12 apart, give the saved document some length, so that cuts at a
        // third and at half of it fall well inside the data.
        for (int i = 0; i < 40; ++i)
            source.doc->addElement(doctests::square(i * 12, 0));
        const std::string path = f.dir.file("whole.qvd");
        QString message;
        REQUIRE(
            DocWriters::saveDocumentQuietly(source.doc.get(), QString::fromStdString(path), false, message));
        const std::string bytes = tsupport::ReadBytes(path);
        // The cuts run from an empty file to half a document. None may load in part: the open must
        // fail with the design unchanged, and the import must fail without adding an undo step.
        for (const std::size_t keep :
             {std::size_t(0), std::size_t(100), bytes.size() / 3, bytes.size() / 2}) {
            CAPTURE(keep);
            const QString cut = f.file("cut.qvd", bytes.substr(0, keep));
            CHECK_FALSE(DocLoaders::openFile(&f.window, f.doc.get(), cut));
            unchanged("Error: Could not open cut.qvd.");
            // The import is expected to show no box. One would still be in the list when the next
            // cut is checked, and the comparison with a single message would fail.
            CHECK_FALSE(DocLoaders::importFile(&f.window, f.doc.get(), cut));
            CHECK(undoCount(f.doc.get()) == steps);
        }
    }
}

TEST_CASE("loaders: an inserted DXF is one undo entry whose redo takes the layer then active")
{
    Loader f;
    Layer a = doctests::layerNamed("A"), b = doctests::layerNamed("B");
    a.uuid = "{layer-a}";
    b.uuid = "{layer-b}";
    f.doc->setLayers({a, b});
    const QString layerA = a.uuid, layerB = b.uuid;
    f.doc->setActiveLayer(layerA);
    auto kept = doctests::square(-50, -50);
    f.doc->addElementToActiveLayer(kept);
    // Marked as saved so that the later check of needsSave is about the import and not about the
    // setup above.
    f.doc->markSaved();

    Dxf d;
    d.square(0, 0, 10).line(20, 0, 30, 5);
    REQUIRE(DocLoaders::importFile(&f.window, f.doc.get(), f.file("parts.dxf", d.str())));
    CHECK(lastUndoName(f.doc.get()) == "Insert Polygons");
    CHECK(f.doc->needsSave());
    REQUIRE(f.doc->elements().size() == 3);
    // The import selects what it added and nothing else, which is how the test gets hold of the
    // new elements.
    const CADDoc::ElementList inserted = f.doc->selectedElements();
    REQUIRE(inserted.size() == 2);
    CHECK_FALSE(inserted.contains(kept));
    for (const auto& e : inserted)
        CHECK(e->layer().uuid == layerA);
    // Closed first, then open.
    CHECK_FALSE(inserted[0]->geometry()->isOpen());
    CHECK(inserted[1]->geometry()->isOpen());

    f.doc->undo();
    CHECK(f.doc->elements() == CADDoc::ElementList{kept});

    // The active layer changes between undo and redo. The redo must put the same two element
    // objects on layer B, although they were first inserted on A, and leave the older square on A.
    f.doc->setActiveLayer(layerB);
    f.doc->redo();
    CHECK(f.doc->elements().size() == 3);
    for (const auto& e : inserted) {
        CHECK(f.doc->elements().contains(e));
        CHECK(e->layer().uuid == layerB);
    }
    CHECK(kept->layer().uuid == layerA);
    CHECK(f.doc->selectedElements() == inserted);
    CHECK(f.answers.shown.isEmpty());
}

TEST_CASE("loaders: polygons as the design and into it; two empty lists change nothing")
{
    Loader f;
    f.seed();
    CHECK_FALSE(DocLoaders::loadIntoDocument(f.doc.get(), {}, {}));
    CHECK_FALSE(DocLoaders::insertFromPolygons(f.doc.get(), {}, {}));
    CHECK(f.doc->elements() == CADDoc::ElementList{f.seeded});
    CHECK(lastUndoName(f.doc.get()) == "Seed");

    // A polygon that is a circle within the tolerance becomes a circle, and keeps its place.
    QPolygonF circle;
    // Runs to 64 inclusive, so the last point falls on the first again and the polygon is closed.
    for (int i = 0; i <= 64; ++i)
        circle << QPointF(40 + 5 * std::cos(i * 2 * M_PI / 64), 30 + 5 * std::sin(i * 2 * M_PI / 64));
    int loaded = 0;
    QObject::connect(f.doc.get(), &CADDoc::fileLoaded, [&loaded] { ++loaded; });
    // The closed polygons come first in the document, so the circle is element 0 and the open line
    // element 1.
    REQUIRE(DocLoaders::loadIntoDocument(f.doc.get(), {circle},
                                         {QPolygonF(QVector<QPointF>{QPointF(0, 0), QPointF(1, 1)})}));
    CHECK(loaded == 1);
    REQUIRE(f.doc->elements().size() == 2);
    CHECK(f.doc->elements()[0]->geometry()->typeName() == QString("circle"));
    CHECK(f.doc->elements()[0]->geometry()->boundingRect().center().x() ==
          doctest::Approx(40).epsilon(0.001));
    CHECK(undoCount(f.doc.get()) == 0);
    CHECK(f.doc->selectedElements().isEmpty());
    CHECK_FALSE(f.doc->needsSave());
    // The line starts at (0, 0) and the circle reaches x = 40 + 5 and y = 30 + 5, so the stock
    // covers 45 x 35.
    CHECK(f.doc->jobSetup().width == doctest::Approx(45));
    CHECK(f.doc->jobSetup().height == doctest::Approx(35));
}

TEST_CASE("loaders: SVG open and import, the trace question and the text warning")
{
    const QString trace =
        "SVG Import: The SVG contains embedded images, which are not directly usable by Quarvel.  "
        "\n\nWould you like to use the Trace command to convert the images to vectors?";
    const QString text =
        "SVG Import Error: The SVG contains embedded text, which is not supported by Quarvel.  \n"
        "Only the vectors have been loaded.";
    // The seeded square makes the counts differ again: 1 after an open, 2 after an import. The
    // opened file with only an image ends with 0 elements and still succeeds, because the image
    // goes on to Trace. Where a file has both images and text, only the question about the images
    // is shown.
    const struct Case
    {
        const char* what;
        std::string svg;
        bool open;
        bool yes;
        QStringList shown;
        QStringList queued;
        int elements;
    } cases[] = {
        {"image, Yes", svgSquare(svgImage()), true, true, {trace}, {QString("Trace[") + kPixelPng + "]"}, 1},
        {"image, No", svgSquare(svgImage()), true, false, {trace}, {}, 1},
        {"image alone, opened",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">" +
             svgImage() + "</svg>",
         true,
         true,
         {trace},
         {QString("Trace[") + kPixelPng + "]"},
         0},
        {"image and text: the images are asked about",
         svgSquare(svgImage() + "<text>A</text>"),
         false,
         true,
         {trace},
         {QString("Trace[") + kPixelPng + "]"},
         2},
        {"text, imported", svgSquare("<text x=\"1\" y=\"1\">A</text>"), false, true, {text}, {}, 2},
        {"text, opened", svgSquare("<TSPAN/>"), true, true, {text}, {}, 1},
        {"plain", svgSquare(), false, true, {}, {}, 2},
    };
    for (const Case& c : cases) {
        CAPTURE(c.what);
        Loader f;
        f.seed();
        f.answers.yes = c.yes;
        const QString path = f.file("drawing.svg", c.svg);
        const bool done = c.open ? DocLoaders::openFile(&f.window, f.doc.get(), path)
                                 : DocLoaders::importFile(&f.window, f.doc.get(), path);
        // Declining the trace is not a failure here: the file with the square and the image still
        // loads its square.
        CHECK(done);
        CHECK(f.answers.shown == c.shown);
        CHECK(f.window.queued == c.queued);
        CHECK(f.doc->elements().size() == c.elements);
        if (c.open) {
            // No file name, so that a save asks for one.
            CHECK(f.doc->fileName().isEmpty());
            CHECK_FALSE(f.doc->needsSave());
            CHECK(undoCount(f.doc.get()) == 0);
        } else {
            // An import leaves the design under its own name but with something to save, where an
            // open drops the name and counts as unchanged.
            CHECK(f.doc->fileName() == "/somewhere/kept.qvd");
            CHECK(f.doc->needsSave());
            CHECK(lastUndoName(f.doc.get()) == "Import SVG");
        }
    }
}

TEST_CASE("loaders: pictures alone, their tracing declined, bring nothing and say so once")
{
    for (const bool open : {true, false}) {
        CAPTURE(open);
        Loader f;
        f.seed();
        // Without this the document could already need saving from the seed, and the last check
        // would say nothing about the loader.
        f.doc->markSaved();
        f.answers.yes = false;
        const QString path =
            f.file("logo.svg",
                   "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">" +
                       svgImage() + "<text>Logo</text></svg>");
        const bool done = open ? DocLoaders::openFile(&f.window, f.doc.get(), path)
                               : DocLoaders::importFile(&f.window, f.doc.get(), path);
        CHECK_FALSE(done);
        // First the question about the images, then the message that nothing was found. The text
        // in the file brings no third box.
        REQUIRE(f.answers.shown.size() == 2);
        CHECK(f.answers.shown[0].startsWith("SVG Import: The SVG contains embedded images"));
        CHECK(f.answers.shown[1] == "Error: No vectors were found in logo.svg");
        CHECK(f.window.queued.isEmpty());
        // The design as it was: its square, its step, its name, nothing to save.
        CHECK(f.doc->elements() == CADDoc::ElementList{f.seeded});
        CHECK(lastUndoName(f.doc.get()) == "Seed");
        CHECK(f.doc->fileName() == "/somewhere/kept.qvd");
        CHECK_FALSE(f.doc->needsSave());
    }
}

TEST_CASE("loaders: SVG text from the clipboard or the library is one entry; images alone count")
{
    Loader f;
    QStringList images;
    // Starts as true so that the check below proves the call sets it to false, rather than leaving
    // it as it was.
    bool hasText = true;
    CHECK(DocLoaders::loadSvgString(f.doc.get(), QString::fromStdString(svgSquare()), images, hasText));
    CHECK(images.isEmpty());
    CHECK_FALSE(hasText);
    CHECK(lastUndoName(f.doc.get()) == "Import SVG");
    CHECK(f.doc->needsSave());
    CHECK(f.doc->elements().size() == 1);

    f.doc->markSaved();
    const QString onlyImage = QString::fromStdString(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">" +
        svgImage() + "<text>x</text></svg>");
    // The string has no vectors, yet the call succeeds because it hands back an image. The
    // document keeps the one square from the first call.
    CHECK(DocLoaders::loadSvgString(f.doc.get(), onlyImage, images, hasText));
    CHECK(images == QStringList{kPixelPng});
    CHECK(hasText);
    CHECK(f.doc->elements().size() == 1);

    f.doc->markSaved();
    // The two strings that follow fail in different ways, one as broken XML and the other as a
    // valid but empty drawing. Neither may leave the document needing a save or show a box.
    images.clear();
    CHECK_FALSE(DocLoaders::loadSvgString(f.doc.get(), "<svg", images, hasText));
    CHECK_FALSE(DocLoaders::loadSvgString(f.doc.get(), "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", images,
                                          hasText));
    CHECK_FALSE(f.doc->needsSave());
    CHECK(f.answers.shown.isEmpty());
}

TEST_CASE("loaders: documents open with their notes queued, and outline-less elements go")
{
    Loader f;
    doctests::DocFixture source;
    source.doc->ensureDefaultLayer();
    source.doc->addElement(doctests::square(0, 0));
    // An element whose path holds no outline. Opening the saved document must drop it, while the
    // text element made of a single blank must stay.
    auto empty = DocElementEx::create("{empty-path}", PathGeometry::create(path(), {}));
    source.doc->addElement(empty);
    auto text = DocElementEx::create(
        "{blank-text}",
        TextGeometry::fromJson(QJsonObject{{"text", " "}, {"font_height", 10.0}, {"x", 1.0}, {"y", 2.0}}));
    REQUIRE(text->geometry());
    source.doc->addElement(text);
    QString message;

    // The Notes command is queued only if there is text and the show flag is set; the second and
    // third cases each lack one of the two.
    const struct
    {
        const char* notes;
        bool show;
        QStringList queued;
    } cases[] = {{"Clamp first.", true, {"Notes[]"}}, {"Clamp first.", false, {}}, {"", true, {}}};
    for (const auto& c : cases) {
        CAPTURE(c.notes);
        CAPTURE(c.show);
        source.doc->setNotes(qMakePair(QString(c.notes), c.show));
        const QString path = QString::fromStdString(f.dir.file("notes.qvd"));
        REQUIRE(DocWriters::saveDocumentQuietly(source.doc.get(), path, false, message));
        f.window.queued.clear();
        REQUIRE(DocLoaders::openFile(&f.window, f.doc.get(), path));
        CHECK(f.window.queued == c.queued);
        // A document keeps its path as the file name, unlike an opened SVG, which is left without
        // one.
        CHECK(f.doc->fileName() == path);
        QStringList kinds;
        for (const auto& e : f.doc->elements())
            kinds << e->geometry()->typeName();
        CHECK(kinds == QStringList{"path", "text"});
        CHECK(f.doc->findElement(empty->id()) == nullptr);
        CHECK(f.doc->findElement(text->id()) != nullptr);
        CHECK(undoCount(f.doc.get()) == 0);
    }

    // Imported, a document is merged as one step and nothing is queued or removed.
    f.window.queued.clear();
    // The last open left two elements and an empty history, so the single undo step counted below
    // belongs to the merge.
    const int before = f.doc->elements().size();
    REQUIRE(DocLoaders::importFile(&f.window, f.doc.get(), QString::fromStdString(f.dir.file("notes.qvd"))));
    CHECK(f.window.queued.isEmpty());
    CHECK(f.doc->elements().size() > before);
    CHECK(undoCount(f.doc.get()) == 1);
    CHECK(f.answers.shown.isEmpty());
}

// Ten drawings saved by LibreCAD and twenty written by ezdxf, against the rings shapely builds
// from their exact lines and arcs, layer by layer.
TEST_CASE("loaders: closed elements of line and arc outlines match shapely's rings" *
          doctest::test_suite("slow"))
{
    tsupport::TempDir out;
    // The test folder is the data folder's parent, which need not exist.
    const std::string folder = QFileInfo(QUARVEL_TEST_DATA_DIR).path().toStdString();
    const std::string script = folder + "/../../../scripts/make-dxf-outlines.py";
    const std::string fixtures = folder + "/fixtures";
    std::vector<std::string> files;
    // Each number from 0 to 29 gives one file: the stored LibreCAD drawing if there is one, or
    // else a drawing the script writes into the temporary folder. The name built after the run
    // must match the one the script uses.
    for (int k = 0; k < 30; ++k) {
        char name[64];
        std::snprintf(name, sizeof name, "/librecad-outline-%02d.dxf", k);
        if (QFile::exists(QString::fromStdString(fixtures + name))) {
            files.push_back(fixtures + name);
            continue;
        }
        const auto made =
            tsupport::RunProgram("/usr/bin/python3", {script, out.path(), std::to_string(k), "1"});
        REQUIRE_MESSAGE(made.exitCode == 0, made.err);
        std::snprintf(name, sizeof name, "/outline-%02d.dxf", k);
        files.push_back(out.path() + name);
    }
    REQUIRE(files.size() == 30);
    int fromLibreCad = 0;
    for (const std::string& file : files)
        fromLibreCad += file.find("librecad-") != std::string::npos ? 1 : 0;
    // The loop fills any gap with a generated drawing, so the total is 30 even if stored ones are
    // absent. This count is what notices that.
    CHECK(fromLibreCad == 10);

    // One run of the script covers all the files and prints a JSON object, with the paths as
    // passed for keys and a list of ring areas for each.
    std::vector<std::string> args{script, "--rings"};
    args.insert(args.end(), files.begin(), files.end());
    const auto oracle = tsupport::RunProgram("/usr/bin/python3", args);
    REQUIRE_MESSAGE(oracle.exitCode == 0, oracle.err);
    const QJsonObject rings = QJsonDocument::fromJson(QByteArray::fromStdString(oracle.out)).object();

    double worst = 0.0;
    for (const std::string& file : files) {
        CAPTURE(file);
        Loader f;
        REQUIRE(DocLoaders::openFile(&f.window, f.doc.get(), QString::fromStdString(file)));
        std::vector<double> ours;
        for (const auto& e : f.doc->elements())
            if (!e->geometry()->isOpen())
                ours.push_back(outlineArea(e->geometry()));
        // Areas are paired by rank, not by element. Only our side is sorted here, so the script's
        // lists have to arrive in ascending order.
        std::sort(ours.begin(), ours.end());
        const QJsonArray expected = rings.value(QString::fromStdString(file)).toArray();
        // Must hold before the loop, which uses one index for both lists; a missing or extra
        // closed element stops the test here.
        REQUIRE(ours.size() == std::size_t(expected.size()));
        for (std::size_t i = 0; i < ours.size(); ++i) {
            const double ring = expected[int(i)].toDouble();
            CAPTURE(ring);
            CAPTURE(ours[i]);
            worst = std::max(worst, std::fabs(ours[i] - ring) / ring);
            // The limit is relative, a thousandth of the ring: an area of 2000 may be off by 2.
            // The largest difference over all files is only reported at the end, not checked
            // again.
            CHECK(std::fabs(ours[i] - ring) <= 0.001 * ring);
        }
        CHECK(f.answers.shown.isEmpty());
    }
    MESSAGE("largest relative area difference: " << worst);
}
