#include "cad2d/text/FontCatalog.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRawFont>

#include <filesystem>
#include <sstream>
#include <tuple>

namespace {

// The flat test folder of fonts, made once per run from the DejaVu files.
const tsupport::TempDir& fontFolder()
{
    static const tsupport::TempDir dir;
    static const bool made = [] {
        const std::string script = tsupport::ReadBytes(QUARVEL_TEST_DATA_DIR "/make_font_folder.py");
        const tsupport::ProcessResult r = tsupport::RunPython(script, {dir.path()});
        REQUIRE_MESSAGE(r.exitCode == 0, r.err);
        return true;
    }();
    (void)made;
    return dir;
}

// The application's fonts folder of this run: its own copies, since one case deletes a file. Every
// case that may fill the process-wide catalogue calls this first.
const tsupport::TempDir& applicationFonts()
{
    static const tsupport::TempDir dir;
    static const bool made = [] {
        for (const char* name : {"Cubic.otf", "DejaVuSans.ttf"})
            REQUIRE(QFile::copy(QString::fromStdString(fontFolder().file(name)),
                                QString::fromStdString(dir.file(name))));
        setApplicationFontsFolder(QString::fromStdString(dir.path()));
        return true;
    }();
    (void)made;
    return dir;
}

using FaceKey = std::tuple<std::string, std::string, int>;

// What fontconfig lists for the plain files of the folder, in our scan order, for the scalable faces
// that hold "A".
std::vector<FaceKey> fontconfigFaces(const std::string& folder)
{
    const char* script = R"py(
import os, subprocess, sys
folder = sys.argv[1]
for name in sorted(os.listdir(folder), key=str.lower):
    path = os.path.join(folder, name)
    if not os.path.isfile(path) or name.startswith('.'):
        continue
    out = subprocess.run(['fc-scan', '--format', '%{family[0]}|%{style[0]}|%{index}|%{scalable}|%{charset}\n', path],
                         capture_output=True, text=True).stdout
    for line in out.splitlines():
        family, style, index, scalable, charset = line.split('|')
        ranges = [tuple(int(v, 16) for v in (r.split('-') * 2)[:2]) for r in charset.split()]
        if scalable == 'True' and any(lo <= 0x41 <= hi for lo, hi in ranges):
            print(f'{family}|{style}|{index}')
)py";
    const tsupport::ProcessResult r = tsupport::RunPython(script, {folder});
    REQUIRE_MESSAGE(r.exitCode == 0, r.err);
    std::vector<FaceKey> out;
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) {
        const auto a = line.find('|'), b = line.find('|', a + 1);
        out.emplace_back(line.substr(0, a), line.substr(a + 1, b - a - 1), std::stoi(line.substr(b + 1)));
    }
    return out;
}

FontEntry entry(const char* family)
{
    FontEntry e;
    e.family = QString::fromLatin1(family);
    return e;
}

int catalogIndexOf(const QString& family)
{
    for (int i = 0; i < fontCount(); ++i)
        if (fontFamilyAt(i) == family)
            return i;
    return -1;
}

// The file fontconfig's own command gives first for the name: the platform's match.
std::string fcMatch(const std::string& family)
{
    const tsupport::ProcessResult r = tsupport::RunProgram("fc-match", {"-f", "%{file}", family});
    REQUIRE_MESSAGE(r.exitCode == 0, r.err);
    return r.out;
}

// Two faces are one file's when their head and name tables agree byte for byte; a Type 1 face, read
// without tables, has none.
bool sameFace(const QRawFont& a, const QRawFont& b)
{
    for (const char* table : {"head", "name"})
        if (a.fontTable(table).isEmpty() || a.fontTable(table) != b.fontTable(table))
            return false;
    return true;
}

int repeatedPoints(const QPolygonF& p)
{
    int n = 0;
    for (int i = 1; i < p.size(); ++i)
        n += p[i] == p[i - 1] ? 1 : 0;
    return n;
}

} // namespace

TEST_CASE("Scanning a folder lists what fontconfig lists, without moving the working directory")
{
    applicationFonts();
    const std::string folder = fontFolder().path();
    const std::filesystem::path cwd = std::filesystem::current_path();

    QVector<FontEntry> entries;
    scanFontFolders(QStringList{QString::fromStdString(folder)}, entries);
    CHECK(std::filesystem::current_path() == cwd);

    std::vector<FaceKey> ours;
    for (const FontEntry& e : entries) {
        ours.emplace_back(e.family.toStdString(), e.style.toStdString(), e.faceIndex);
        CHECK(QDir::isAbsolutePath(e.folder));
        CHECK(QFile::exists(QDir(e.folder).filePath(e.fileName)));
    }
    const std::vector<FaceKey> expected = fontconfigFaces(folder);
    CHECK(ours == expected);
    // The collection gives its three faces; the digits-only face and the nested one are not there.
    CHECK(std::count_if(entries.begin(), entries.end(),
                        [](const FontEntry& e) { return e.fileName == "Trio.ttc"; }) == 3);
    CHECK(std::none_of(entries.begin(), entries.end(), [](const FontEntry& e) {
        return e.fileName == "Digits.ttf" || e.fileName == "Hidden.ttf";
    }));
}

TEST_CASE("The default face is the first of the preferred families in catalogue order")
{
    struct Case
    {
        std::vector<const char*> families;
        int expected;
    };
    const Case cases[] = {
        {{}, 0},
        {{"DejaVu Sans", "Liberation Sans"}, 0},
        {{"DejaVu Sans", "Verdana", "Arial"}, 1},
        {{"Arial", "Helvetica"}, 0}, // no ranking among the preferred names
        {{"arial", "Tahoma"}, 1},    // the names are matched with their case
        {{"Arial Black", "Arial Unicode MS"}, 1},
    };
    for (const Case& c : cases) {
        QVector<FontEntry> entries;
        for (const char* f : c.families)
            entries.append(entry(f));
        CAPTURE(c.expected);
        CHECK(preferredFontIndex(entries) == c.expected);
    }
}

TEST_CASE("Outline decomposition into polygons")
{
    QVector<QPolygonF> polygons;
    OutlineDecomposition d;
    d.polygons = &polygons;

    SUBCASE("a quadratic segment becomes ten points ending on its end point")
    {
        outlineMoveTo({0, 0}, d);
        outlineConicTo({64, 128}, {128, 0}, d);
        REQUIRE(polygons.size() == 1);
        REQUIRE(polygons[0].size() == 11);
        CHECK(polygons[0][0] == QPointF(0.0, 0.0));
        CHECK(polygons[0][5].x() == doctest::Approx(1.0));
        CHECK(polygons[0][5].y() == doctest::Approx(1.0)); // the top of the parabola, t = 1/2
        CHECK(polygons[0][10] == QPointF(2.0, 0.0));
    }
    SUBCASE("a cubic segment repeats its start point, then ten points")
    {
        outlineMoveTo({64, 64}, d);
        outlineLineTo({128, 64}, d);
        outlineCubicTo({128, 128}, {192, 128}, {192, 64}, d);
        REQUIRE(polygons.size() == 1);
        REQUIRE(polygons[0].size() == 2 + 1 + 10);
        CHECK(polygons[0][1] == polygons[0][2]);
        CHECK(polygons[0][12] == QPointF(3.0, 1.0));
        CHECK(polygons[0][7].y() == doctest::Approx(1.0 + 0.75)); // t = 1/2: 3/4 of the way to the handles
    }
    SUBCASE("a drawing step before any move starts a polygon")
    {
        outlineLineTo({64, 0}, d);
        REQUIRE(polygons.size() == 1);
        CHECK(polygons[0] == QPolygonF({QPointF(1.0, 0.0)}));
    }
    SUBCASE("two decompositions keep their own pen")
    {
        QVector<QPolygonF> other;
        OutlineDecomposition e;
        e.polygons = &other;
        outlineMoveTo({0, 0}, d);
        outlineMoveTo({6400, 6400}, e);
        outlineConicTo({0, 0}, {640, 0}, d);
        // The first point after d's move would lie near (100, 100) with a shared pen.
        CHECK(polygons[0][1].x() < 10.0);
        CHECK(polygons[0][1].y() < 10.0);
        CHECK(other.size() == 1);
        CHECK(other[0].size() == 1);
    }
}

TEST_CASE("The catalogue opens listed faces and reads their glyphs")
{
    const tsupport::TempDir& appFolder = applicationFonts();
    const std::filesystem::path cwd = std::filesystem::current_path();
    initFontCatalog();
    CHECK(initFontCatalog() == 0);
    CHECK(std::filesystem::current_path() == cwd);

    const int cubic = catalogIndexOf(QStringLiteral("Cubic Test"));
    const int sans = catalogIndexOf(QStringLiteral("DejaVu Sans"));
    REQUIRE(cubic >= 0);
    REQUIRE(sans >= 0);
    CHECK(fontStyleAt(cubic) == QStringLiteral("Regular"));
    CHECK(fontDisplayNames().value(cubic) == QStringLiteral("Cubic Test - Regular"));
    CHECK(fontDisplayNames().size() == fontCount());

    FontFace face;
    REQUIRE(openFontFace(cubic, face));
    REQUIRE(face.face != nullptr);
    CHECK(face.scale > 0.0);

    // "A" is 600 of 1000 units wide, the space 250; at 64 pixels per em: 38.4 and 16 pixels.
    const std::vector<GlyphOutline> run = textGlyphOutlines(U"A \u00e9", face);
    REQUIRE(run.size() == 3);
    REQUIRE(run[0].polygons.size() == 1);
    CHECK(repeatedPoints(run[0].polygons[0]) >= 2); // each of the two cubic segments repeats its start
    CHECK(std::abs(run[0].advance - 38.4) <= 1.0);
    const QRectF box = run[0].polygons[0].boundingRect();
    CHECK(std::abs(box.left() - 6.4) < 0.75); // units 100 to 500, y from about -75 to 300
    CHECK(std::abs(box.right() - 32.0) < 0.75);
    CHECK(box.bottom() > 10.0); // y up, as FreeType gives it
    CHECK(run[1].polygons.isEmpty());
    CHECK(std::abs(run[1].advance - 16.0) <= 1.0);
    CHECK(run[2].polygons.isEmpty()); // the face has no "é"
    CHECK(run[2].advance == 0.0);

    SUBCASE("glyph loading: the offset and the failures")
    {
        REQUIRE(openFontFace(sans, face));
        QVector<QPolygonF> plain, moved;
        std::string error;
        const long advance = loadGlyphOutline(face.face, U'H', 0, plain, error);
        CHECK(advance > 0);
        CHECK(loadGlyphOutline(face.face, U'H', 640, moved, error) == advance);
        CHECK(error.empty());
        REQUIRE(plain.size() == moved.size());
        CHECK(moved[0].boundingRect().left() == doctest::Approx(plain[0].boundingRect().left() + 10.0));
        QVector<QPolygonF> none;
        CHECK(loadGlyphOutline(face.face, 0x10FFFD, 0, none, error) == 0);
        CHECK(error == "FT_Get_Char_Index: 0");
        CHECK(none.isEmpty());
    }
    SUBCASE("indexes outside the catalogue and vanished files open nothing")
    {
        for (int bad : {-1, fontCount()}) {
            CAPTURE(bad);
            REQUIRE(openFontFace(cubic, face));
            CHECK_FALSE(openFontFace(bad, face));
            CHECK(face.face == nullptr);
        }
        REQUIRE(QFile::remove(QString::fromStdString(appFolder.file("Cubic.otf"))));
        CHECK_FALSE(openFontFace(cubic, face));
        CHECK(face.face == nullptr);
        QFile::copy(QString::fromStdString(fontFolder().file("Cubic.otf")),
                    QString::fromStdString(appFolder.file("Cubic.otf")));
    }
    releaseFontFace(face.face);
    CHECK(face.face == nullptr);
    CHECK(std::filesystem::current_path() == cwd);
}

TEST_CASE("A family resolves to the catalogue's face, else to the platform's match; Qt draws from that file")
{
    const tsupport::TempDir& appFolder = applicationFonts();
    initFontCatalog();
    const QString cubic = QFileInfo(QString::fromStdString(appFolder.file("Cubic.otf"))).absoluteFilePath();
    const QString sans =
        QFileInfo(QString::fromStdString(appFolder.file("DejaVuSans.ttf"))).absoluteFilePath();
    REQUIRE(fontCount() > 0);

    struct Case
    {
        const char* family;
        QString file; // empty: what fc-match gives for the name
    };
    const Case cases[] = {
        {"Cubic Test", cubic}, // a face only the catalogue holds
        {"CUBIC test", cubic},
        {"DejaVu Sans", sans},        // the catalogue's copy before the platform's file
        {"DejaVu Sans [PfEd]", sans}, // Qt's name for one maker's faces of a family
        {"Helvetica", {}},            // aliases, as the platform configures them
        {"Arial", {}},
        {"Sans", {}},
        {"Zq No Such Family", {}}, // the platform's sans-serif face, not Qt's application font
    };
    for (const Case& c : cases) {
        CAPTURE(c.family);
        FontEntry face;
        REQUIRE(resolveFontFamily(QString::fromLatin1(c.family), face));
        const QString expected = c.file.isEmpty() ? QString::fromStdString(fcMatch(c.family)) : c.file;
        CHECK(fontFilePath(face) == expected);
        CHECK(face.faceIndex == 0);

        const QFont font = fontForFamily(QString::fromLatin1(c.family), 20);
        CHECK(font.pointSize() == 20);
        const QRawFont drawn = QRawFont::fromFont(font);
        const QRawFont fromFile(fontFilePath(face), 20);
        REQUIRE(fromFile.isValid());
        CHECK(sameFace(drawn, fromFile));

        // The font's own family names the same face again (the catalogue's copy of a platform file
        // may stand in): a text keeps its face when its family is remembered and asked for once more.
        FontEntry again;
        REQUIRE(resolveFontFamily(font.family(), again));
        CHECK(sameFace(QRawFont(fontFilePath(again), 20), fromFile));
    }

    // No name: the catalogue's default face.
    FontEntry face;
    REQUIRE(resolveFontFamily(QString(), face));
    CHECK(face.family == fontFamilyAt(defaultFontIndex()));
    CHECK(face.style == fontStyleAt(defaultFontIndex()));
}
