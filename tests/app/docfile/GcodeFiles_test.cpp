/*
 * Checks G-code from the toolpaths to the saved file. The first case sends the program each post
 * writes through rs274 and compares the feeds the interpreter reports, in order, with the moves
 * the toolpaths themselves hand to a recording output. The later cases drive
 * DocWriters::saveGcodeFile and demand that a failed save shows exactly one message and leaves the
 * target as it was, while a good one replaces it whole. Messages are caught by a CapturedMessages
 * object, which has to exist before the save that it watches.
 */
#include "docfile/DocWriters.h"

#include "writerfixture.h"

#include "app/QuarvelWindow.h"
#include "app/ToolsAndPosts.h"
#include "messagecapture.h"
#include "posts/PostBrennick.h"
#include "posts/PostJavaScript.h"
#include "qtstrings.h"
#include "scopedhook.h"
#include "testsupport.h"
#include "toolpaths/kinds/ContourToolpath.h"
#include "toolpaths/kinds/PocketToolpath.h"
#include "widgets/DialogRunner.h"

#include <doctest/doctest.h>

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

using writers::ScriptedToolpath;
using writers::WriterDoc;

namespace {

// Feed moves in the order a post receives them, with the position each starts from.
class FeedRecorder : public CNullOutput
{
public:
    // One recorded move. feed is false for retracts and rapids, and to is a full target, because
    // the overrides that get only a height or an XY take the rest from m_at.
    struct Move
    {
        bool feed;
        Point to;
    };
    // Reads the retract height at the moment of the call, so SetRetractHeight has to come before
    // the toolpath's output.
    void Retract() override { go(false, Point(m_at.x, m_at.y, GetRetractHeight())); }
    void Plunge(double z) override { go(true, Point(m_at.x, m_at.y, z)); }
    void Rapid(const Point& p) override { go(false, p); }
    void RapidXY(const Point& p) override { go(false, Point(p.x, p.y, m_at.z)); }
    void RapidZ(double z) override { go(false, Point(m_at.x, m_at.y, z)); }
    void Linear(const Point& p) override { go(true, p); }
    std::vector<Move> moves;

private:
    void go(bool feed, const Point& p)
    {
        moves.push_back({feed, p});
        m_at = p;
    }
    // Carried over from one toolpath to the next when one recorder serves several, so a plunge
    // that opens the second toolpath takes its XY from where the first one ended.
    Point m_at;
};

// Collects the end point of each STRAIGHT_FEED line in rs274's output, in program coordinates and
// in order. Other lines, rapids among them, are passed over.
std::vector<Point> interpretedFeeds(const std::string& out)
{
    std::vector<Point> feeds;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        const std::size_t at = line.find("STRAIGHT_FEED(");
        if (at == std::string::npos)
            continue;
        Point p;
        // 14 is the length of "STRAIGHT_FEED(", so reading starts at the first number:
        // "STRAIGHT_FEED(20.0, 32.0, -1.5, ..." gives (20, 32, -1.5). Further axes on the line are
        // ignored, and fewer than three numbers stop the test.
        REQUIRE(std::sscanf(line.c_str() + at + 14, "%lf, %lf, %lf", &p.x, &p.y, &p.z) == 3);
        feeds.push_back(p);
    }
    return feeds;
}

// Compares axis by axis, not by distance, with the tolerance itself still counted as near. A NaN
// coordinate is near nothing.
bool near(const Point& a, const Point& b, double tolerance)
{
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
           std::fabs(a.z - b.z) <= tolerance;
}

// Runs a program through rs274 with a tool table of its own. The table's T1 and T2 carry the
// numbers and diameters that addContourAndPocket gives its tools, so the two must be changed
// together.
tsupport::ProcessResult interpret(const std::string& program)
{
    tsupport::TempDir dir;
    const std::string table = dir.file("tools.tbl");
    tsupport::WriteBytes(table, "T1 P1 D6.35 ;\nT2 P2 D3.175 ;\n");
    const std::string path = dir.file("job.ngc");
    tsupport::WriteBytes(path, program);
    return tsupport::RunRs274({"-t", table, "-g", path});
}

// A contour (tool 1) and a pocket (tool 2) of one square, calculated.
void addContourAndPocket(CADDoc& doc, double x, double y)
{
    auto square = doctests::square(x, y, 40);
    doc.addElement(square);
    ToolpathManager& manager = doc.toolpathManager();

    auto contour = std::static_pointer_cast<ContourToolpath>(ContourToolpath::create(&doc, "{contour}"));
    manager.attachToolpath(contour, manager.lastGroup());
    contour->setElementIds({square->id()});
    // The tool is changed in a local variable and takes effect through setTool, which has to come
    // before calculate for the paths to fit the new diameter.
    qvTool tool = contour->tool();
    tool.setNumber(1);
    tool.setDiameter(6.35);
    contour->setTool(tool);
    contour->setStepdown(1.5);
    // The end depth is twice the stepdown here and for the pocket below, so both toolpaths have to
    // go down in more than one pass.
    contour->setEndDepth(Parameter(std::string("3")));
    REQUIRE(contour->calculate(ToolpathTile(), doc.expressionContext(), true));

    auto pocket = std::static_pointer_cast<PocketToolpath>(PocketToolpath::create(&doc, "{pocket}"));
    manager.attachToolpath(pocket, manager.lastGroup());
    pocket->setElementIds({square->id()});
    qvTool small = pocket->tool();
    small.setNumber(2);
    small.setDiameter(3.175);
    pocket->setTool(small);
    pocket->setStepdown(1.0);
    pocket->setEndDepth(Parameter(std::string("2")));
    pocket->calculate(ToolpathTile(), doc.expressionContext(), true);
    // Success is read from the toolpath's own state here, not from what calculate returns.
    REQUIRE(pocket->isValid());
    // A save refuses while toolpaths are still calculating, so nothing may be pending when this
    // returns.
    REQUIRE_FALSE(manager.updateCalculatingState());
}

// The program must reach every feed move of the toolpaths, written in document coordinates, less
// the origin; moves that go nowhere are not written by the posts.
void checkFeeds(CADDoc& doc, const std::string& program, const Point& origin)
{
    const auto result = interpret(program);
    REQUIRE_MESSAGE(result.exitCode == 0, (result.out + result.err));
    const std::vector<Point> feeds = interpretedFeeds(result.out);

    FeedRecorder recorded;
    // The safe height is measured from zero Z: a retract of 5.0 with zero Z at 0.5 gives 4.5.
    // Adding origin.z below turns it back into the document height 5.0.
    const double safe = doc.jobSetup().retract - doc.jobSetup().zeroZ;
    for (const IToolpath::Ptr& t : doc.toolpathManager().allToolpaths()) {
        recorded.SetRetractHeight(safe + origin.z);
        // A zero origin makes the toolpath deliver document coordinates. The height passed here
        // must equal the one set on the recorder, or its retracts would end at another Z than the
        // toolpath's own moves.
        REQUIRE(t->output(Point(0, 0, 0), &recorded, nullptr, false, safe + origin.z));
    }
    // A post may write a retract as a feed move; every feed of the toolpaths must be there in order.
    std::size_t k = 0;
    int compared = 0;
    // A start far from the work, so that the first recorded move cannot be taken for one that goes
    // nowhere.
    Point at(1e9, 1e9, 1e9);
    for (const FeedRecorder::Move& m : recorded.moves) {
        // Measured from the previous recorded target, which moves on even when the move is
        // skipped. A plunge to the height already reached is dropped this way, as the posts drop
        // it.
        const bool nowhere = near(m.to, at, 0.0005);
        at = m.to;
        if (nowhere)
            continue;
        // Interpreted feeds are in program coordinates, so the origin is added first: with origin
        // (10, 528, 0.5), a feed to (20, 32, -1.5) is the document point (30, 560, -1). The test
        // of k comes first and keeps the index inside feeds.
        const bool reached = k < feeds.size() && near(feeds[k] + origin, m.to, 0.001);
        if (!m.feed) {
            // A rapid or retract uses up an interpreted feed only when the post wrote it as one;
            // otherwise k stays, and the same feed is tried against the next move.
            k += reached;
            continue;
        }
        REQUIRE_MESSAGE(reached, "feed ", k, " of ", feeds.size(), " wanted at ", m.to.x, ",", m.to.y, ",",
                        m.to.z);
        ++k;
        ++compared;
    }
    // Nothing may be left over: a feed in the program that no recorded move accounts for fails
    // here.
    CHECK(k == feeds.size());
    // Keeps the comparison from passing on toolpaths that hold next to no cuts.
    CHECK(compared > 20);
}

// Builds a new post for each call, so no program depends on what an earlier one left in the
// object. The script comes from the Qt resources, and a failed load ends the test at once.
std::shared_ptr<CPostJavaScript> basicPost()
{
    auto post = std::make_shared<CPostJavaScript>();
    post->setInputUnits(1);
    post->setOutputUnits(1);
    REQUIRE(post->loadPost(L":/r/resources/posts/basic-gcode.post"));
    return post;
}

std::string sha256(const std::string& path)
{
    const auto r = tsupport::RunProgram("sha256sum", {path});
    REQUIRE(r.exitCode == 0);
    // sha256sum prints the 64 hex digits first and the file name after them.
    return r.out.substr(0, 64);
}

} // namespace

TEST_CASE("a contour and a pocket pass rs274 through both posts, on the tile and program zero")
{
    WriterDoc w;
    CADDoc& doc = *w.doc;
    doc.setRetract(5.0);
    doc.setDocumentSize(0, 300, 1200);
    doc.setProgramZero(10, 20);
    doc.setZeroZ(0.5);
    TileSettings tiles;
    // Strips of 508 over a height of 1200 make three, the last one partial. Index 1 counts from
    // zero, so the current strip runs from 508 to 1016.
    tiles.tileHeight = 508.0;
    tiles.currentIndex = 1;
    tiles.enabled = true;
    doc.setTileSettings(tiles);
    // On the second strip.
    addContourAndPocket(doc, 30, 560);
    // Program zero within the strip plus the strip's own start in Y, with zero Z as the height.
    const Point origin(10, 20 + 508, 0.5);

    // doctest runs the whole case again for each subcase, so each post gets a newly built
    // document.
    SUBCASE("built-in post")
    {
        CPostBrennick post;
        QString errors;
        const std::string text = DocWriters::gcodeText(&doc, &post, nullptr, errors);
        CHECK(errors.isEmpty());
        CHECK(text.find("(Tile: 2 of 3)") != std::string::npos);
        checkFeeds(doc, text, origin);
    }
    SUBCASE("basic G-code post")
    {
        QString errors;
        const QString text = DocWriters::writeGcodeFile(&doc, basicPost(), errors);
        CHECK(errors.isEmpty());
        checkFeeds(doc, text.toStdString(), origin);
    }
}

TEST_CASE("saving G-code: a failure leaves the earlier file untouched and is shown")
{
    // setup spoils the document in one way, withPost says whether the selector yields a post, and
    // title and text are the one message expected.
    struct Case
    {
        const char* name;
        std::function<void(WriterDoc&)> setup;
        bool withPost;
        const char* title;
        const char* text;
    };
    const Case cases[] = {
        {"a toolpath whose output fails", [](WriterDoc& w) { w.add("Broken", 1, "t")->succeeds = false; },
         true, "Post Error", "Toolpath \"Broken\" could not be written.\n\nNo G-code was saved."},
        {"a toolpath that throws", [](WriterDoc& w) { w.add("Boom", 1, "t")->throwText = "bad"; }, true,
         "Post Error", "Toolpath \"Boom\" stopped the G-code: bad\n\nNo G-code was saved."},
        {"a toolpath still waiting to calculate", [](WriterDoc& w) { w.add("Stale", 1, "t")->valid = false; },
         true, "Error", "Toolpaths are still calculating.  No G-code was saved."},
        {"no post processor", [](WriterDoc& w) { w.add("Fine", 1, "t"); }, false, "Error",
         "The selected post processor could not be initialized"},
        {"a retract height that is no number",
         [](WriterDoc& w) {
             w.add("Fine", 1, "t");
             w.doc->setRetract(std::numeric_limits<double>::infinity());
         },
         true, "Post Error",
         "The job's safe height (retract height less zero Z) is not a number.\n\nNo G-code was saved."},
        {"a zero Z that is no number",
         [](WriterDoc& w) {
             w.add("Fine", 1, "t");
             w.doc->setZeroZ(std::numeric_limits<double>::quiet_NaN());
         },
         true, "Post Error",
         "The job's safe height (retract height less zero Z) is not a number.\n\nNo G-code was saved."},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        WriterDoc w;
        c.setup(w);
        // A sound toolpath follows the broken one, so a later success must not hide the earlier
        // failure.
        w.add("After", 1, "t");
        const DocWriters::PostSelector use = [&c](QWidget*) { return c.withPost ? basicPost() : nullptr; };
        tsupport::TempDir dir;
        const std::string path = dir.file("job.nc");
        tsupport::WriteBytes(path, "G0 X1\nM02\n");
        const std::string before = sha256(path);
        CapturedMessages boxes;
        CHECK_FALSE(DocWriters::saveGcodeFile(nullptr, w.doc.get(), QString::fromStdString(path), use));
        // REQUIRE, because the lines below index the first message.
        REQUIRE(boxes.messages.size() == 1);
        CHECK(boxes.messages[0].title == c.title);
        CHECK(boxes.messages[0].text == c.text);
        CHECK(sha256(path) == before);
        // No temporary file is left beside it.
        CHECK(QDir(QString::fromStdString(dir.path())).entryList(QDir::Files) == QStringList{"job.nc"});
    }
}

TEST_CASE("no program through the built-in post either from a safe height that is no number, and none stored "
          "by a save")
{
    WriterDoc w;
    w.add("Fine", 1, "t");
    CPostBrennick post;
    QString errors;
    // Shows that this document and post do give a program, so the refusal below can come only from
    // the height.
    CHECK_FALSE(DocWriters::gcodeText(w.doc.get(), &post, nullptr, errors).empty());
    CHECK(errors.isEmpty());
    CHECK(DocWriters::gcodeRefusal(w.doc.get()).isEmpty());

    w.doc->setRetract(-std::numeric_limits<double>::infinity());
    CHECK(DocWriters::gcodeText(w.doc.get(), &post, nullptr, errors).empty());
    CHECK(errors == "The job's safe height (retract height less zero Z) is not a number.");
    CHECK(DocWriters::gcodeRefusal(w.doc.get()) == errors);
}

TEST_CASE("saving G-code: a complete program replaces the file; a file that cannot be written is shown")
{
    WriterDoc w;
    w.add("Outline", 1, "t");
    const DocWriters::PostSelector use = [](QWidget*) { return basicPost(); };
    tsupport::TempDir dir;
    CapturedMessages boxes;

    const std::string path = dir.file("job.nc");
    // An old file of 5000 bytes shows a partial overwrite: any tail left behind a shorter program
    // would break the comparison below.
    tsupport::WriteBytes(path, std::string(5000, 'x'));
    REQUIRE(DocWriters::saveGcodeFile(nullptr, w.doc.get(), QString::fromStdString(path), use));
    QString errors;
    // The expected text comes from a second run with a new post, so the output must also be the
    // same from run to run.
    const QString expected = DocWriters::writeGcodeFile(w.doc.get(), basicPost(), errors);
    CHECK(tsupport::ReadBytes(path) == expected.toStdString());
    CHECK(boxes.messages.isEmpty());

    // The folder does not exist, so the program itself is sound and only writing it fails.
    const QString missing = QString::fromStdString(dir.file("no-such-folder/job.nc"));
    CHECK_FALSE(DocWriters::saveGcodeFile(nullptr, w.doc.get(), missing, use));
    REQUIRE(boxes.messages.size() == 1);
    CHECK(boxes.messages[0].title == "Error");
    CHECK(boxes.messages[0].text.startsWith("The G-code file " + missing + " could not be written: "));
    CHECK_FALSE(QFileInfo::exists(missing));
}

TEST_CASE("saving G-code through the main window with the post chosen in the settings")
{
    WriterDoc w;
    w.doc->setRetract(5.0);
    QuarvelWindow window;
    if (!window.document())
        window.setDocument(w.doc.get());
    // The window may have had a document already, so the toolpaths are added to whichever one it
    // holds.
    CADDoc* doc = window.document();
    addContourAndPocket(*doc, 20, 30);
    tsupport::TempDir dir;
    CapturedMessages boxes;
    QuarvelApp* app = w.folder.app();
    // The window's own chooser, which its Toolpaths tab saves with.
    const DocWriters::PostSelector chooser = [&window](QWidget* parent) {
        return window.toolsAndPosts().selectPostProcessor(parent, false);
    };

    SUBCASE("basic G-code post chosen")
    {
        // Set before the save, since the chooser runs inside it.
        app->setLastPostProcessor(":/r/resources/posts/basic-gcode.post");
        app->setLastPostProcessorMetric(true);
        const std::string path = dir.file("window.nc");
        REQUIRE(DocWriters::saveGcodeFile(window.widget(), doc, QString::fromStdString(path), chooser));
        CHECK(boxes.messages.isEmpty());
        const auto result = interpret(tsupport::ReadBytes(path));
        CHECK_MESSAGE(result.exitCode == 0, (result.out + result.err));
        CHECK(interpretedFeeds(result.out).size() > 20);
    }
    SUBCASE("no post chosen: the chooser opens and is cancelled")
    {
        app->setLastPostProcessor("");
        int asked = 0;
        // Takes the place of running the dialog, which would otherwise wait for a user. It counts
        // the calls and answers as Cancel does.
        tsupport::ScopedHook runner(dialogrunner::setModalRunner, [&](QDialog*) {
            ++asked;
            return int(QDialog::Rejected);
        });
        const QString path = QString::fromStdString(dir.file("none.nc"));
        CHECK_FALSE(DocWriters::saveGcodeFile(window.widget(), doc, path, chooser));
        // Cancelling must not bring the chooser up a second time.
        CHECK(asked == 1);
        REQUIRE(boxes.messages.size() == 1);
        CHECK(boxes.messages[0].title == "Error");
        CHECK(boxes.messages[0].text == "The selected post processor could not be initialized");
        CHECK_FALSE(QFileInfo::exists(path));
    }
}
