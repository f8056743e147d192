/*
 * Checks how ToolLibrary2 reads tool libraries from CSV, writes them back and removes them. Most
 * cases write text to a temporary folder, read it through readText or oneRow and compare the
 * tools; others save a library and read it again, or let Python's csv module write or read the
 * other side. A library needs its folder set before readCsv, which takes a bare file name and also
 * draws vendor, machines and material from it. In the tool, lengths are millimetres and angles
 * half angles, whatever units the row uses.
 */
#include "tools/ToolLibrary2.h"

#include "testsupport.h"

#include <QFile>
#include <QLocale>

#include <doctest/doctest.h>

#include <clocale>
#include <iterator>
#include <string>
#include <vector>

namespace {
QString qs(const std::string& s)
{
    return QString::fromStdString(s);
}

// Reads TEXT as a library file named NAME in a fresh folder.
std::shared_ptr<ToolLibrary2> readText(const tsupport::TempDir& dir, const std::string& text,
                                       const std::string& name = "V+M+Wood.csv")
{
    // Callers use one folder for many calls, so a second call with the same name replaces the
    // earlier file.
    tsupport::WriteBytes(dir.file(name), text);
    auto lib = std::make_shared<ToolLibrary2>();
    // The folder is given with its trailing slash, as in the other places that set it.
    lib->folder = qs(dir.path() + "/");
    REQUIRE(lib->readCsv(qs(name)));
    return lib;
}

// Rows given to oneRow follow this column order. They start with a comma when the hide cell is
// blank.
const char* const kHeader = "hide,metric,number,diameter,cornerradius,angle,type,name,URL,flutelength\n";

std::shared_ptr<qvTool> oneRow(const tsupport::TempDir& dir, const std::string& row)
{
    auto lib = readText(dir, std::string(kHeader) + row + "\n");
    // Stops the test if the row gave no tool, since front() on an empty list is undefined.
    REQUIRE(lib->tools.size() == 1);
    return lib->tools.front();
}
} // namespace

TEST_CASE("rows read into tools")
{
    tsupport::TempDir dir;
    struct Case
    {
        const char* row;
        // Expected values as the tool stores them: millimetres and half the angle in the cell. The
        // first row is in inches, so 0.25 * 25.4 = 6.35, and its 90 degrees become 45.
        double diameter, cornerRadius, angle;
        int number, type;
    };
    // Types are matched by exact case, so "Ball" becomes an end mill, as do the names drag and
    // surface. A ball's radius is half its diameter even where the cell says 0. A blank number
    // gives 10 but "abc" gives 0, and a blank or absent diameter gives 0.125. Numbers are read up
    // to the first character that does not fit, as in 12x or 6.5mm. A hide cell of "yes" reads as
    // 0 and hides nothing.
    const Case cases[] = {
        {",0,1,0.25,0,90,vee", 6.35, 0, 45, 1, qvTool::Vee},
        {",1,2,6,0,,end", 6, 0, 0, 2, qvTool::EndMill},
        {",1,3,6,0,0,ball", 6, 3, 0, 3, qvTool::BallMill},
        {",1,4,6,,,ball", 6, 3, 0, 4, qvTool::BallMill},
        // A blank angle or radius stays 0 for end and ball rows; vee and engraver keep 2 degrees.
        {",1,5,6,,,end", 6, 0, 0, 5, qvTool::EndMill},
        {",1,6,6,,,vee", 6, 0, 1.0, 6, qvTool::Vee},
        {",1,7,6,0.5,,engraver", 6, 0.5, 1.0, 7, qvTool::Engraver},
        {",1,8,6,0,90,drag", 6, 0, 45, 8, qvTool::EndMill},
        {",1,9,6,0,0,surface", 6, 0, 0, 9, qvTool::EndMill},
        {",1,9,6,0,0,Ball", 6, 0, 0, 9, qvTool::EndMill},
        {",1,,6,0,0,end", 6, 0, 0, 10, qvTool::EndMill},
        {",1,abc,6,0,0,end", 6, 0, 0, 0, qvTool::EndMill},
        {",1,12x,6.5mm,0,0,end", 6.5, 0, 0, 12, qvTool::EndMill},
        {"yes,1,13,,,,", 0.125, 0, 0, 13, qvTool::EndMill},
        {"0,1,14", 0.125, 0, 0, 14, qvTool::EndMill},
    };
    for (const Case& c : cases) {
        CAPTURE(c.row);
        auto t = oneRow(dir, c.row);
        CHECK(t->diameter() == doctest::Approx(c.diameter));
        CHECK(t->storedCornerRadius() == doctest::Approx(c.cornerRadius));
        CHECK(t->angle() == doctest::Approx(c.angle));
        CHECK(t->number() == c.number);
        CHECK(t->type() == c.type);
        // The file has no column for a uuid, so tools read from CSV have a null one.
        CHECK(t->uuid().isNull());
        CHECK_FALSE(t->readOnly());
    }
    // The drag row above reports EndMill as its type, but its angle still has to reach the
    // drop-cutter shape.
    auto drag = oneRow(dir, ",1,8,6,0,90,drag");
    CHECK(drag->dropCutterShape() == qvTool::DropShape::TaperedTip);
}

TEST_CASE("rows that give no tool, and blank lines")
{
    tsupport::TempDir dir;
    // A 1 in the hide column suppresses the row.
    CHECK(readText(dir, std::string(kHeader) + "1,1,1,6\n")->tools.empty());
    // The header has ten columns; an eleventh cell with text in it makes the row unusable.
    CHECK(readText(dir, std::string(kHeader) + ",1,1,6,0,0,end,n,u,1,extra\n")->tools.empty());
    // Cells holding nothing but spaces count as a blank line, not as a tool made of defaults.
    CHECK(readText(dir, std::string(kHeader) + " , ,\n")->tools.empty());
    CHECK(readText(dir, std::string(kHeader) + "\n,1,1,6\n\n,1,2,6\n")->tools.size() == 2);
    // Blank lines before the header are not taken as the header.
    CHECK(readText(dir, "\n\r\n" + std::string(kHeader) + ",1,1,6\n")->tools.size() == 1);
    // An empty file is read successfully and gives no tools, while a file that is not there makes
    // readCsv return false.
    CHECK(readText(dir, "")->tools.empty());
    auto lib = std::make_shared<ToolLibrary2>();
    lib->folder = qs(dir.path() + "/");
    CHECK_FALSE(lib->readCsv(QStringLiteral("missing.csv")));
}

TEST_CASE("only URLs of the tool shop are kept")
{
    tsupport::TempDir dir;
    const std::string shop = kToolShopHost;
    struct Case
    {
        std::string url;
        bool kept;
    };
    // The host must be the shop's own, here bare or with www in front, over http or https. The
    // shop's name in a query, at the start of a longer host or at the end of another word is no
    // match.
    const Case cases[] = {
        {"https://" + shop + "/tools/101", true},
        {"http://www." + shop + "/x", true},
        {"https://evil.example/?r=" + shop, false},
        {"https://" + shop + ".evil.example/", false},
        {"ftp://" + shop + "/x", false},
        {"https://not" + shop + "/", false},
        {"", false},
    };
    for (const Case& c : cases) {
        CAPTURE(c.url);
        auto t = oneRow(dir, ",1,1,6,0,0,end,n," + c.url);
        // A refused URL costs the tool only its URL; the tool itself is still read.
        CHECK(t->url() == (c.kept ? qs(c.url) : QString()));
    }
}

TEST_CASE("file names give vendor, machines and material")
{
    tsupport::TempDir dir;
    // The first part of the name is the vendor, the last the material, and what lies between are
    // machines.
    auto a = readText(dir, kHeader, "Brennick+Tarvik KLX+Hardwood.csv");
    CHECK(a->vendor == QStringLiteral("Brennick"));
    CHECK(a->machines == QStringList{QStringLiteral("Tarvik KLX")});
    CHECK(a->material == QStringLiteral("Hardwood"));
    CHECK(a->displayName() == QStringLiteral("Brennick-Tarvik KLX-Hardwood"));
    auto b = readText(dir, kHeader, "A+B+C+D.csv");
    CHECK(b->vendor == QStringLiteral("A"));
    CHECK(b->material == QStringLiteral("D"));
    // Machines are listed from the last to the first: B+C in the name gives C, B.
    CHECK(b->machines == (QStringList{QStringLiteral("C"), QStringLiteral("B")}));
    // With no plus sign the whole base name is the vendor, and machines and material stay empty.
    auto c = readText(dir, kHeader, "Tools.csv");
    CHECK(c->vendor == QStringLiteral("Tools"));
    CHECK(c->machines.isEmpty());
    CHECK(c->material.isEmpty());
    // The constructor only stores the folder and name; it is readCsv that splits the name into its
    // parts.
    CHECK(ToolLibrary2(qs(dir.path() + "/"), QStringLiteral("Tools.csv")).vendor.isEmpty());

    QString vendor = QStringLiteral("  My+Tools "), machine = QStringLiteral("M"),
            material = QStringLiteral("W");
    // The plus sign separates the parts of a file name, so one inside a part becomes a space. The
    // arguments are changed in place: the caller's vendor is left trimmed and without its plus.
    CHECK(ToolLibrary2::makeFileName(vendor, machine, material) == QStringLiteral("My Tools+M+W.csv"));
    CHECK(vendor == QStringLiteral("My Tools"));

    // Machine and material cells add to the library.
    auto d = readText(dir, "machine,material\n\"X, Y\",Oak\nY,\n", "Tools.csv");
    // One quoted cell may list several machines separated by commas. The Y of the second row is
    // not added again, and its blank material leaves Oak in place.
    CHECK(d->machines == (QStringList{QStringLiteral("X"), QStringLiteral("Y")}));
    CHECK(d->material == QStringLiteral("Oak"));
}

TEST_CASE("cells are escaped so that every text reads back unchanged")
{
    struct Case
    {
        const char* text;
        const char* written;
    };
    // Only a comma, a quote or a line break forces quotes around a cell, and quotes inside are
    // doubled. A lone carriage return counts as a line break.
    const Case cases[] = {
        {"plain", "plain"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"quoted\"", "\"\"\"quoted\"\"\""},
        {"\"start", "\"\"\"start\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\rhere", "\"cr\rhere\""},
    };
    for (const Case& c : cases)
        CHECK(ToolLibrary2::escapeField(QString::fromUtf8(c.text)).toStdString() == c.written);

    tsupport::TempDir dir;
    auto lib = std::make_shared<ToolLibrary2>(qs(dir.path() + "/"), QStringLiteral("V+M+W.csv"));
    for (const Case& c : cases) {
        auto t = std::make_shared<qvTool>();
        t->setName(QString::fromUtf8(c.text));
        t->setModel(QString::fromUtf8(c.text));
        lib->tools.append(t);
    }
    REQUIRE(lib->save());
    // The saved bytes are copied to readText's default file name, so a new library object parses
    // them with nothing left over from the one that wrote them.
    auto back = readText(dir, tsupport::ReadBytes(dir.file("V+M+W.csv")));
    REQUIRE(back->tools.size() == lib->tools.size());
    for (int i = 0; i < back->tools.size(); ++i) {
        CHECK(back->tools[i]->name() == lib->tools[i]->name());
        CHECK(back->tools[i]->model() == lib->tools[i]->model());
    }
    // Older files left doubled quotes in unquoted cells.
    CHECK(oneRow(dir, ",1,1,6,0,0,end,say \"\"hi\"\"")->name() == QStringLiteral("say \"hi\""));
}

TEST_CASE("locale-free numbers")
{
    struct NumberCase
    {
        const char* text;
        double value;
    };
    // The longest leading number counts and the rest is ignored: -3.25e1x is -32.5. "1,5" gives 1
    // in every locale because only the point is a decimal separator; text without a number gives
    // 0.
    const NumberCase cases[] = {{"1.5", 1.5}, {"+2", 2},  {"-3.25e1x", -32.5}, {"abc", 0},
                                {"", 0},      {" 7 ", 7}, {"1,5", 1},          {".5", 0.5}};
    for (const NumberCase& c : cases) {
        CAPTURE(c.text);
        CHECK(toolCsvAtof(QString::fromUtf8(c.text)) == c.value);
    }
    // The fraction is cut off, not rounded: 12.9 gives 12.
    CHECK(toolCsvAtol(QStringLiteral("12.9")) == 12);
    CHECK(toolCsvAtol(QStringLiteral("-4x")) == -4);
    CHECK(toolCsvAtol(QStringLiteral("yes")) == 0);
    // Numbers are written with six significant digits. That hides the rounding noise of converting
    // between inches and millimetres, but it also turns 1234567 into 1.23457e+06, so saved values
    // compare only within a tolerance.
    CHECK(toolCsvNumber(0.25 / 25.4 * 25.4) == QStringLiteral("0.25"));
    CHECK(toolCsvNumber(1.0 / 3) == QStringLiteral("0.333333"));
    CHECK(toolCsvNumber(1234567) == QStringLiteral("1.23457e+06"));
    CHECK(toolCsvNumber(100) == QStringLiteral("100"));
}

namespace {
// Two tools of every kind, inch and metric.
std::shared_ptr<ToolLibrary2> sampleLibrary(const std::string& folder)
{
    auto lib = std::make_shared<ToolLibrary2>(qs(folder + "/"), QStringLiteral("My+Tarvik KLX+Oak.csv"));
    const int types[] = {qvTool::EndMill, qvTool::BallMill, qvTool::Vee, qvTool::Engraver};
    int n = 1;
    for (bool mm : {false, true})
        for (int type : types) {
            auto t = std::make_shared<qvTool>();
            // n goes up here, so the fields below use the next value: tool 1 gets a diameter of
            // 3.175 * 2 = 6.35.
            t->setNumber(n++);
            t->setType(type);
            // Tools alternate between an empty name and one with a comma, quotes and a line break,
            // so both kinds pass through the file.
            t->setName(n % 2 ? QStringLiteral("a, \"b\"\nc") : QString());
            t->setVendor(QStringLiteral("Brennick"));
            t->setModel(QStringLiteral("BR-%1").arg(n));
            // The URL must be on the shop's host, or reading would drop it and the comparison
            // would fail.
            t->setUrl(QStringLiteral("https://%1/t/%2").arg(QLatin1String(kToolShopHost)).arg(n));
            t->setDiameter(3.175 * n);
            // A ball mill must have exactly half its diameter here, since reading works its radius
            // out from the diameter.
            t->setCornerRadius(type == qvTool::BallMill ? 3.175 * n / 2 : type == qvTool::Engraver ? 0.1 : 0);
            t->setLength(12.7 + n);
            t->setOverallLength(25.4 + n);
            t->setFlutes(1 + n % 3);
            // These are half angles, 30 + 4 = 34 for the first vee. The reader halves the cell, so
            // the file has to hold the full angle for them to come back.
            t->setAngle(type == qvTool::Vee ? 30 + n : type == qvTool::Engraver ? 15 : 0);
            t->setDisplayMm(mm);
            t->setSlotDepth(1.5);
            t->setSlotFeedrate(1000 + n);
            t->setSlotRpm(18000);
            t->setPlungerate(300);
            t->setFinishAllowance(0.25);
            t->setSurfacingFeedrate(1200.5);
            t->setSurfacingRpm(16000);
            t->setSurfacingStepover(12.5);
            lib->tools.append(t);
        }
    return lib;
}

// Pass the original as a and the tool read back as b: the radius is compared between a's
// cornerRadius and b's storedCornerRadius. The uuid is left out because CSV does not keep it.
bool sameWithinDigits(const qvTool& a, const qvTool& b)
{
    // Relative above 1 and absolute below. Six significant digits are off by at most 5e-6 of the
    // value, so 1e-5 leaves room for the unit conversion as well.
    auto near = [](double x, double y) { return std::abs(x - y) <= 1e-5 * std::max(1.0, std::abs(x)); };
    return a.name() == b.name() && a.model() == b.model() && a.vendor() == b.vendor() && a.url() == b.url() &&
           a.number() == b.number() && a.type() == b.type() && a.flutes() == b.flutes() &&
           a.displayMm() == b.displayMm() && a.slotRpm() == b.slotRpm() &&
           a.surfacingRpm() == b.surfacingRpm() && near(a.diameter(), b.diameter()) &&
           near(a.cornerRadius(), b.storedCornerRadius()) && near(a.length(), b.length()) &&
           near(a.overallLength(), b.overallLength()) && near(a.angle(), b.angle()) &&
           near(a.slotDepth(), b.slotDepth()) && near(a.slotFeedrate(), b.slotFeedrate()) &&
           near(a.plungerate(), b.plungerate()) && near(a.finishAllowance(), b.finishAllowance()) &&
           near(a.surfacingFeedrate(), b.surfacingFeedrate()) &&
           near(a.surfacingStepover(), b.surfacingStepover());
}

// Takes the file's path as its argument and one "name|diameter in mm" line per tool on standard
// input, in file order. Line breaks in names arrive as a backslash and n, since each tool must
// stay on one line, and names must not contain the bar. The header is checked exactly, including
// the empty column after its trailing comma. Rows whose metric cell is not 1 are in inches and are
// multiplied by 25.4 before comparing.
const char* const kPythonCheck = R"(
import csv, sys
path = sys.argv[1]
with open(path, newline='', encoding='utf-8') as f:
    rows = list(csv.reader(f))
names = ["number","vendor","model","URL","name","type","diameter","cornerradius","flutelength",
 "shaftdiameter","angle","numflutes","stickout","coating","metric","notes","machine","material",
 "plungerate","feedrate","rpm","depth","cutpower","finishallowance","3dstepover","3dfeedrate","3drpm"]
assert rows[0] == names + [""], rows[0]
expected = [l.rstrip("\n").split("|") for l in sys.stdin]
assert len(rows) - 1 == len(expected), (len(rows), len(expected))
for row, (name, mm) in zip(rows[1:], expected):
    cell = dict(zip(names, row))
    assert cell["name"] == name.replace("\\n", "\n"), (cell["name"], name)
    scale = 1.0 if cell["metric"] == "1" else 25.4
    for key, want in (("diameter", mm), ):
        got = float(cell[key]) * scale
        assert abs(got - float(want)) < 1e-4 * max(1, float(want)), (key, got, want)
print("ok")
)";
} // namespace

TEST_CASE("saved libraries read back and Python's csv reads them, in any locale")
{
    for (const bool german : {false, true}) {
        CAPTURE(german);
        // setlocale returns null if the locale is not installed. The pass is left before QLocale
        // is touched, so nothing has to be put back.
        if (german && !std::setlocale(LC_ALL, "de_DE.UTF-8")) {
            MESSAGE("de_DE.UTF-8 is not installed; the German pass is skipped");
            continue;
        }
        // German writes a decimal comma. The C locale governs functions such as strtod and printf,
        // and QLocale governs Qt's formatting, so both are switched to catch either one leaking
        // into the file.
        QLocale::setDefault(german ? QLocale(QLocale::German, QLocale::Germany) : QLocale::c());
        tsupport::TempDir dir;
        auto lib = sampleLibrary(dir.path());
        REQUIRE(lib->save());
        auto back = std::make_shared<ToolLibrary2>();
        back->folder = qs(dir.path() + "/");
        REQUIRE(back->readCsv(lib->fileName));
        REQUIRE(back->tools.size() == lib->tools.size());
        for (int i = 0; i < lib->tools.size(); ++i) {
            CAPTURE(i);
            CHECK(sameWithinDigits(*lib->tools[i], *back->tools[i]));
        }
        // Builds the script's input. 17 digits give Python the exact double, and QString::number
        // uses a point in any locale.
        std::string expected;
        for (const auto& t : lib->tools)
            expected += QString(t->name()).replace(QLatin1Char('\n'), QStringLiteral("\\n")).toStdString() +
                        "|" + QString::number(t->diameter(), 'g', 17).toStdString() + "\n";
        const auto r = tsupport::RunPython(kPythonCheck, {dir.file("My+Tarvik KLX+Oak.csv")}, expected);
        // Both settings hold for the whole process and would carry over into later test cases.
        std::setlocale(LC_ALL, "C");
        QLocale::setDefault(QLocale::c());
        CHECK_MESSAGE(r.out == "ok\n", r.err);
    }
}

TEST_CASE("rows written by Python's csv.writer read back exactly")
{
    tsupport::TempDir dir;
    // csv.writer quotes only where needed and ends rows with CR LF, so this tests a file in
    // another style than the library's own, with five columns in a different order. Keep its names
    // in step with the list below, which is compared by index.
    const auto r = tsupport::RunPython(R"(
import csv, sys
names = ['plain', 'a,b', 'say "hi"', '"quoted"', 'two\nlines', 'cr\r\nlf', 'ünï, "x"']
with open(sys.argv[1], 'w', newline='', encoding='utf-8') as f:
    w = csv.writer(f)
    w.writerow(["metric", "number", "diameter", "name", "model"])
    for i, n in enumerate(names):
        w.writerow([1, i + 1, 3, n, n])
)",
                                       {dir.file("P+M+W.csv")});
    REQUIRE(r.exitCode == 0);
    auto lib = std::make_shared<ToolLibrary2>();
    lib->folder = qs(dir.path() + "/");
    REQUIRE(lib->readCsv(QStringLiteral("P+M+W.csv")));
    // The CR LF inside a quoted cell must survive as both characters, although the same pair ends
    // a row outside quotes.
    const QStringList names{QStringLiteral("plain"),        QStringLiteral("a,b"),
                            QStringLiteral("say \"hi\""),   QStringLiteral("\"quoted\""),
                            QStringLiteral("two\nlines"),   QStringLiteral("cr\r\nlf"),
                            QString::fromUtf8("ünï, \"x\"")};
    REQUIRE(lib->tools.size() == names.size());
    for (int i = 0; i < names.size(); ++i) {
        CHECK(lib->tools[i]->name() == names[i]);
        CHECK(lib->tools[i]->model() == names[i]);
    }
}

TEST_CASE("save and remove")
{
    tsupport::TempDir dir;
    auto lib = sampleLibrary(dir.path());
    ToolLibrary2 unnamed;
    // With neither folder nor file name there is nowhere to write, so save reports failure.
    CHECK_FALSE(unnamed.save());
    REQUIRE(lib->save());
    // Taken before the removal, to show that the file is renamed with its bytes unchanged.
    const std::string content = tsupport::ReadBytes(dir.file("My+Tarvik KLX+Oak.csv"));
    CHECK(content.substr(0, 7) == "number,");
    REQUIRE(lib->remove());
    // The cleared name marks the library as no longer on disk, and so the second remove below
    // fails.
    CHECK(lib->fileName.isEmpty());
    CHECK_FALSE(QFile::exists(qs(dir.file("My+Tarvik KLX+Oak.csv"))));
    CHECK(tsupport::ReadBytes(dir.file("~My+Tarvik KLX+Oak.csv")) == content);
    CHECK_FALSE(lib->remove());

    // A folder that cannot be written leaves the library as it was.
    auto stuck = std::make_shared<ToolLibrary2>(qs(dir.path() + "/no/such/"), QStringLiteral("A+B+C.csv"));
    // The folder does not exist, so neither the write nor the rename can succeed, and the library
    // must keep its file name.
    CHECK_FALSE(stuck->save());
    CHECK_FALSE(stuck->remove());
    CHECK(stuck->fileName == QStringLiteral("A+B+C.csv"));

    auto readOnly = std::make_shared<ToolLibrary2>();
    readOnly->folder = QStringLiteral(":/r/resources/tools/");
    REQUIRE(readOnly->readCsv(QStringLiteral("Brennick+Any+Any.csv")));
    // Reading from the resource folder locks the library and each of its tools, and save refuses
    // while the lock is on. setWritable has to release both levels, or the tools would stay locked
    // in a writable library.
    CHECK(readOnly->readOnly);
    REQUIRE_FALSE(readOnly->tools.isEmpty());
    CHECK(readOnly->tools.front()->readOnly());
    CHECK_FALSE(readOnly->save());
    readOnly->setWritable();
    CHECK_FALSE(readOnly->readOnly);
    CHECK_FALSE(readOnly->tools.front()->readOnly());
}

// Every column read as a number, given nan, inf, -inf or 1e400 in a row between two good ones: the
// row gives no tool, the good rows do, and one warning counts the skipped rows and names the line
// of the first. 1e-400 is 0, as atof reads it, and a finite value that overflows once scaled from
// inches is refused too.
TEST_CASE("rows with numbers that are not finite are skipped with one warning")
{
    tsupport::TempDir dir;
    const char* const header =
        "number,metric,diameter,flutelength,stickout,cornerradius,angle,depth,feedrate,"
        "plungerate,finishallowance,3dfeedrate,3dstepover,type,name\n";
    const std::string good = "1,1,6,20,40,0,90,2,1000,300,0.5,1200,25,vee,good\n";
    // Must stay in the order of the header from its third column on: the index picks the cell to
    // replace, and the name only labels a failure.
    const char* const columns[] = {"diameter",        "flutelength", "stickout",  "cornerradius",
                                   "angle",           "depth",       "feedrate",  "plungerate",
                                   "finishallowance", "3dfeedrate",  "3dstepover"};
    for (std::size_t c = 0; c < std::size(columns); ++c) {
        for (const char* bad : {"nan", "inf", "-inf", "1e400", "-1e400", "infinity", "NAN"}) {
            CAPTURE(columns[c]);
            CAPTURE(bad);
            // The row's cells, with column c (the third cell on) replaced.
            std::vector<std::string> cells = {"2",    "1",   "6",   "20",   "40", "0",   "90", "2",
                                              "1000", "300", "0.5", "1200", "25", "vee", "bad"};
            // Skips number and metric, which are not tested here: index 0, diameter, is cell 2.
            cells[c + 2] = bad;
            std::string row;
            for (const std::string& cell : cells)
                row += cell + ",";
            const auto lib = readText(dir, std::string(header) + good + "\n" + row + "\n" + good);
            REQUIRE(lib->tools.size() == 2);
            for (const auto& t : lib->tools)
                CHECK(t->name() == "good");
            CHECK(lib->warnings == QStringList{"1 tool with invalid numbers was skipped, on line 4."});
        }
    }

    // Finite as written, but 1e307 * 25.4 = 2.54e308 exceeds the largest double, about 1.8e308.
    // The metric cell of 0 is what brings in the scaling.
    const std::string big = "3,0,1e307,20,40,0,90,2,1000,300,0.5,1200,25,end,big\n";
    const auto lib = readText(dir, std::string(header) + "4,1,nan,,,,,,,,,,,end,a\n" + good + big +
                                       "5,1,1e-400,,,,,,,,,,,end,tiny\n");
    REQUIRE(lib->tools.size() == 2);
    CHECK(lib->tools[0]->name() == "good");
    CHECK(lib->tools[1]->name() == "tiny");
    CHECK(lib->tools[1]->diameter() == 0.0);
    CHECK(lib->warnings == QStringList{"2 tools with invalid numbers were skipped, the first on line 2."});
    // A clean file leaves no warning behind from the read before.
    CHECK(readText(dir, std::string(header) + good)->warnings.isEmpty());
    auto again = readText(dir, std::string(header) + big, "again.csv");
    CHECK(again->warnings.size() == 1);
    // Reads the clean file that the readText call just above left under its default name, this
    // time into an object that already holds a warning.
    REQUIRE(again->readCsv(qs("V+M+Wood.csv")));
    CHECK(again->warnings.isEmpty());
}
