/*
 * Checks glyph runs against a second reading of the same font file. A Python script with fontTools
 * reports advances and outline boxes in font units, and the cases bring them to document units
 * through a scale taken from the run itself or from the font's ascender. Where no outside
 * reference is needed, runs are compared with each other: two heights, polygons against curves,
 * regular against bold. One case stands apart and checks how old font description strings turn
 * into a QFont.
 */
#include "cad2d/text/GlyphOutline.h"

#include "testsupport.h"
#include "textfont.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <vector>

using namespace texttest;

namespace {

// Per character of the text: the advance and the exact outline box of its glyph, in font units, as
// fontTools reads them from the font file.
struct FontGlyph
{
    double advance = 0.0;
    bool empty = true;
    // Meaningful only while empty is false. The reader below reuses one object, so a blank glyph
    // after a drawn one still carries the drawn one's box.
    double xMin = 0.0, yMin = 0.0, xMax = 0.0, yMax = 0.0;
};

// Runs the script once for the whole text and returns one entry per character, in text order, so
// callers can pair entries with glyphs by index. A character the font does not map raises an error
// in the script, and the exit code check then ends the test.
std::vector<FontGlyph> fontToolsGlyphs(const std::string& text)
{
    // BoundsPen gives the true extent of the curves, not of their control points. A contour is
    // held back until it closes and replayed only with more than two steps: a lone point is just a
    // move and a close, two steps, and would otherwise stretch the box.
    const char* script = R"(
import sys
from fontTools.ttLib import TTFont
from fontTools.pens.boundsPen import BoundsPen
from fontTools.pens.recordingPen import RecordingPen
font = TTFont(sys.argv[1])
cmap = font.getBestCmap()
glyphs = font.getGlyphSet()
for ch in sys.argv[2]:
    name = cmap[ord(ch)]
    rec = RecordingPen()
    glyphs[name].draw(rec)
    # A contour of one lone point (DejaVu's "u" has one) draws nothing.
    pen, contour = BoundsPen(glyphs), []
    for op, args in rec.value:
        contour.append((op, args))
        if op in ('closePath', 'endPath'):
            if len(contour) > 2:
                for o, a in contour:
                    getattr(pen, o)(*a)
            contour = []
    b = pen.bounds
    adv = font['hmtx'][name][0]
    if b is None:
        print(adv, 0)
    else:
        print(adv, 1, *b)
)";
    const tsupport::ProcessResult r = tsupport::RunPython(script, {dejaVuSansFile(), text});
    REQUIRE_MESSAGE(r.exitCode == 0, r.err);
    std::istringstream in(r.out);
    std::vector<FontGlyph> out;
    FontGlyph g;
    int hasBox = 0;
    // The second number says whether four more follow, so blank and drawn glyphs can be mixed in
    // one stream. The loop ends when no further advance can be read.
    while (in >> g.advance >> hasBox) {
        g.empty = hasBox == 0;
        if (!g.empty)
            in >> g.xMin >> g.yMin >> g.xMax >> g.yMax;
        out.push_back(g);
    }
    return out;
}

// A null rectangle, zero in width and height, means nothing gathered yet. A polygon of a single
// point has such a box as well, and QRectF::united ignores it, which agrees with the script
// dropping lone points.
QRectF pointBox(const GlyphOutline& g)
{
    QRectF box;
    for (const QPolygonF& p : g.polygons)
        box = box.isNull() ? p.boundingRect() : box.united(p.boundingRect());
    return box;
}

} // namespace

TEST_CASE("A glyph run matches the font file's advances and outline boxes, without kerning")
{
    // "AV" and "To" are kerned pairs in DejaVu Sans: a kerned advance would show against hmtx.
    const std::string text = "Quarvel AVTo";
    const std::vector<GlyphOutline> run = glyphOutlines(QString::fromStdString(text), dejaVuSans(), 20.0);
    const std::vector<FontGlyph> ref = fontToolsGlyphs(text);
    // The text is plain ASCII, so its byte count is also its character count. Both sizes must hold
    // before the loop indexes the two lists together.
    REQUIRE(run.size() == text.size());
    REQUIRE(ref.size() == text.size());

    // One scale turns font units into document units for every glyph.
    const double k = run[0].advance / ref[0].advance;
    // Qt flattens the curves at the 2000-point size, where a 20-unit text is about 2700 pixels high.
    const double flatTolerance = 20.0 / 2000.0;
    for (std::size_t i = 0; i < run.size(); ++i) {
        CAPTURE(i);
        // For the first glyph this holds by construction, since k comes from it; the later ones
        // are the real test. The space is checked here too, before the loop skips its missing box.
        CHECK(run[i].advance / k == doctest::Approx(ref[i].advance).epsilon(1e-3));
        CHECK(run[i].polygons.isEmpty() == ref[i].empty);
        if (ref[i].empty)
            continue;
        const QRectF box = pointBox(run[i]);
        CHECK(std::abs(box.left() - ref[i].xMin * k) < flatTolerance);
        CHECK(std::abs(box.right() - ref[i].xMax * k) < flatTolerance);
        CHECK(std::abs(box.top() - ref[i].yMin * k) < flatTolerance); // y up: top() is the lowest point
        CHECK(std::abs(box.bottom() - ref[i].yMax * k) < flatTolerance);
    }
}

TEST_CASE("The ascent of the font ends at the requested height")
{
    // Qt's ascent of DejaVu Sans is the hhea ascender, 1901 of 2048 units.
    const std::vector<GlyphOutline> run = glyphOutlines(QStringLiteral("l"), dejaVuSans(), 20.0);
    const std::vector<FontGlyph> ref = fontToolsGlyphs("l");
    REQUIRE(run.size() == 1);
    // One font unit is 20 / 1901 document units: an advance of 1901 units would give 20, and the
    // full em of 2048 units about 21.55.
    CHECK(run[0].advance == doctest::Approx(ref[0].advance * 20.0 / 1901.0).epsilon(1e-3));
}

TEST_CASE("Doubling the height doubles every coordinate and advance")
{
    const QFont font = dejaVuSans();
    const std::vector<GlyphOutline> a = glyphOutlines(QStringLiteral("Qg"), font, 10.0);
    const std::vector<GlyphOutline> b = glyphOutlines(QStringLiteral("Qg"), font, 20.0);
    REQUIRE(a.size() == 2);
    REQUIRE(b.size() == 2);
    for (std::size_t i = 0; i < a.size(); ++i) {
        CHECK(b[i].advance == doctest::Approx(2.0 * a[i].advance).epsilon(1e-12));
        REQUIRE(a[i].polygons.size() == b[i].polygons.size());
        for (int j = 0; j < a[i].polygons.size(); ++j) {
            // Equal point counts show that the flattening does not depend on the requested height,
            // which is what lets the coordinates agree to 1e-12.
            REQUIRE(a[i].polygons[j].size() == b[i].polygons[j].size());
            for (int p = 0; p < a[i].polygons[j].size(); ++p) {
                CHECK(b[i].polygons[j][p].x() ==
                      doctest::Approx(2.0 * a[i].polygons[j][p].x()).epsilon(1e-12));
                CHECK(b[i].polygons[j][p].y() ==
                      doctest::Approx(2.0 * a[i].polygons[j][p].y()).epsilon(1e-12));
            }
        }
    }
}

TEST_CASE("Empty texts, spaces and the painter-path run")
{
    const QFont font = dejaVuSans();
    CHECK(glyphOutlines(QString(), font, 20.0).empty());
    CHECK(glyphPaths(QString(), font, 20.0).empty());

    const std::vector<GlyphOutline> space = glyphOutlines(QStringLiteral(" "), font, 20.0);
    const std::vector<GlyphOutline> l = glyphOutlines(QStringLiteral("l"), font, 20.0);
    REQUIRE(space.size() == 1);
    // A space still takes an entry in the run: no polygons, but an advance that moves the next
    // glyph on.
    CHECK(space[0].polygons.isEmpty());
    const std::vector<FontGlyph> ref = fontToolsGlyphs(" l");
    // Dividing by the advance of "l" cancels the scale between font and document units, so no
    // ascender is needed.
    CHECK(space[0].advance / l[0].advance == doctest::Approx(ref[0].advance / ref[1].advance).epsilon(1e-3));

    // The curves and the polygons are the same glyphs at the same place.
    const std::vector<GlyphPath> paths = glyphPaths(QStringLiteral("Og "), font, 20.0);
    const std::vector<GlyphOutline> polys = glyphOutlines(QStringLiteral("Og "), font, 20.0);
    REQUIRE(paths.size() == 3);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        CHECK(paths[i].advance == polys[i].advance);
        const QRectF a = paths[i].curves.boundingRect(), b = pointBox(polys[i]);
        // The curve box is exact while the polygon box comes from flattened points, hence 0.01 and
        // not equality. For the space pointBox gives a null rectangle.
        CHECK(std::abs(a.left() - b.left()) < 0.01);
        CHECK(std::abs(a.right() - b.right()) < 0.01);
        CHECK(std::abs(a.top() - b.top()) < 0.01);
        CHECK(std::abs(a.bottom() - b.bottom()) < 0.01);
    }
    CHECK(paths[2].curves.isEmpty());
}

TEST_CASE("Legacy font descriptions")
{
    struct Case
    {
        const char* description;
        const char* family;
        int weight;
        bool italic;
    };
    // The family is the text before the first dash, while the style words count wherever they
    // stand and "ITALIC" reads like "Italic". "Book" and "Condensed" change neither weight nor
    // slant.
    const Case cases[] = {
        {"DejaVu Sans-Bold Italic", "DejaVu Sans", QFont::Bold, true},
        {"DejaVu Sans-Book", "DejaVu Sans", QFont::Normal, false},
        {"DejaVu Sans-ITALIC", "DejaVu Sans", QFont::Normal, true},
        {"DejaVu Sans Bold-Condensed", "DejaVu Sans Bold", QFont::Bold, false},    // before the dash too
        {"DejaVu Serif", "DejaVu Serif", QFont::Normal, false},                    // no dash at all
        {"Liberation Sans-Condensed-Bold", "Liberation Sans", QFont::Bold, false}, // first dash cuts
    };
    for (const Case& c : cases) {
        CAPTURE(c.description);
        const QFont f = fontFromLegacyString(QString::fromLatin1(c.description));
        CHECK(f.family() == QString::fromLatin1(c.family));
        CHECK(f.weight() == c.weight);
        CHECK((f.style() == QFont::StyleItalic) == c.italic);
    }
    // Nothing before the dash reads as no font at all: the system font, even with the style words.
    const QFont system = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    for (const char* d : {"", "-Bold Italic"}) {
        CAPTURE(d);
        const QFont f = fontFromLegacyString(QString::fromLatin1(d));
        CHECK(f.family() == system.family());
        CHECK(f.weight() == system.weight());
        CHECK(f.style() == system.style());
    }
}

TEST_CASE("Runs of different faces and sizes of one family do not mix")
{
    QFont regular = dejaVuSans();
    QFont bold = regular;
    // A style name takes precedence over the weight when Qt matches a font, so one left over from
    // the regular face could keep the bold request from having effect.
    bold.setStyleName(QString());
    bold.setWeight(QFont::Bold);
    const double plain = glyphOutlines(QStringLiteral("W"), regular, 20.0)[0].advance;
    const double heavy = glyphOutlines(QStringLiteral("W"), bold, 20.0)[0].advance;
    CHECK(heavy > plain * 1.05); // DejaVu Sans Bold's "W" is wider
    // Asked again after the bold run: a result remembered by family and height alone would bring
    // back the bold advance. The next line does the same for the height.
    CHECK(glyphOutlines(QStringLiteral("W"), regular, 20.0)[0].advance == plain);
    CHECK(glyphOutlines(QStringLiteral("W"), regular, 40.0)[0].advance == doctest::Approx(2.0 * plain));
}
