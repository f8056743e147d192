/*
 * Checks how a document's toolpaths become a stream of moves and then G-code text. Scripted
 * toolpaths with known cuts, failures or exceptions are added to a small document. A recording
 * output keeps what the writer sends as text lines, which are compared with lines built by cut and
 * join. The later cases send the same kind of document through a built-in post and through
 * JavaScript posts, and look at the finished text and the error string. Where a progress node goes
 * along with the write, it can stop the write, and it has to end complete.
 */
#include "docfile/DocWriters.h"

#include "writerfixture.h"

#include "capturedlog.h"
#include "posts/PostBrennick.h"
#include "posts/PostJavaScript.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <QFile>

#include <functional>
#include <string>
#include <vector>

using writers::RecordingOutput;
using writers::ScriptedToolpath;
using writers::WriterDoc;

namespace {

using Lines = std::vector<std::string>;

// The lines of one scripted toolpath that cuts from (x0, y0) to (x1, y0) at z, relative to the
// program zero, with the safe height given.
Lines cut(int index, const std::string& name, double x0, double x1, double y, double z, double safe)
{
    // The plunge at x0 and the cut to x1 share this y and z, so the two G1 lines differ in x
    // alone.
    const std::string yz = RecordingOutput::num(y) + " " + RecordingOutput::num(z);
    return {"Index " + std::to_string(index),
            "Comment Toolpath: " + name,
            "Feed 500.000",
            "G0 " + RecordingOutput::num(x0) + " " + RecordingOutput::num(y) + " " +
                RecordingOutput::num(safe),
            "G1 " + RecordingOutput::num(x0) + " " + yz,
            "G1 " + RecordingOutput::num(x1) + " " + yz};
}

// Flattens the parts in the order given, so that a case can mix literal comment lines with the
// result of cut.
Lines join(std::initializer_list<Lines> parts)
{
    Lines out;
    for (const Lines& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The index counts from 0 while the written comment counts from 1: index 1 comes out as tile 2.
// The total of 3 follows from the document set up in the loop below, whose 1200 takes three strips
// of 508.
void tiles(CADDoc& doc, int index, bool enabled)
{
    TileSettings t;
    t.tileHeight = 508.0;
    t.currentIndex = index;
    t.enabled = enabled;
    doc.setTileSettings(t);
}

} // namespace

TEST_CASE("the move stream: comments, order, origin, tiles, disabled toolpaths, failures and cancels")
{
    struct Case
    {
        const char* name;
        // Gets the loop's own node by reference, so that a case can arrange for it to be killed
        // while the write is running.
        std::function<void(WriterDoc&, std::shared_ptr<vx::progress>&)> setup;
        bool ignoreTileOffset;
        Lines expected;
        bool result;
        // Separate from result, because a cancelled run also returns false but names no toolpath
        // here.
        QStringList failed;
        bool cancelled;
    };
    auto none = [](WriterDoc&, std::shared_ptr<vx::progress>&) {};
    const Case cases[] = {
        {"no toolpaths: a retract only", none, false, {"Retract"}, true, {}, false},
        {"tools 3 and 1: the table in ascending numbers before any toolpath",
         [](WriterDoc& w, auto&) {
             // Tool 3 is added first and keeps index 0. The tool comments are sorted by number,
             // but the toolpaths stay in the order they were added.
             w.add("First", 3, "three");
             w.add("Second", 1, "one");
         },
         false,
         join({{"Comment TOOL 1: one", "Comment TOOL 3: three"},
               cut(0, "First", 1, 11, 2, -1, 5),
               cut(1, "Second", 1, 11, 2, -1, 5),
               {"Retract"}}),
         true,
         {},
         false},
        {"two tools numbered 1: one comment with the later text",
         [](WriterDoc& w, auto&) {
             w.add("A", 1, "first");
             w.add("B", 1, "second");
         },
         false,
         join({{"Comment TOOL 1: second"},
               cut(0, "A", 1, 11, 2, -1, 5),
               cut(1, "B", 1, 11, 2, -1, 5),
               {"Retract"}}),
         true,
         {},
         false},
        {"tile 2 of 3, height 508: the strip's offset moves the program zero",
         [](WriterDoc& w, auto&) {
             tiles(*w.doc, 1, true);
             // Tile index 1 starts at 1 * 508, so y 600 is written as 600 - 508 = 92. X and z are
             // not moved.
             w.add("A", 1, "t", {Point(1, 600, -1), Point(11, 600, -1)});
         },
         false,
         join({{"Comment Tile: 2 of 3", "Comment TOOL 1: t"}, cut(0, "A", 1, 11, 92, -1, 5), {"Retract"}}),
         true,
         {},
         false},
        {"tile 2 of 3 for the simulation: the same comment, no offset",
         [](WriterDoc& w, auto&) {
             tiles(*w.doc, 1, true);
             w.add("A", 1, "t", {Point(1, 600, -1), Point(11, 600, -1)});
         },
         true,
         join({{"Comment Tile: 2 of 3", "Comment TOOL 1: t"}, cut(0, "A", 1, 11, 600, -1, 5), {"Retract"}}),
         true,
         {},
         false},
        {"tiling off: no comment and no offset even with an index",
         [](WriterDoc& w, auto&) {
             // The index stays at 1, so the enabled flag alone has to switch off both the tile
             // comment and the offset.
             tiles(*w.doc, 1, false);
             w.add("A", 1, "t", {Point(1, 600, -1), Point(11, 600, -1)});
         },
         false,
         join({{"Comment TOOL 1: t"}, cut(0, "A", 1, 11, 600, -1, 5), {"Retract"}}),
         true,
         {},
         false},
        {"program zero and zero Z: moves relative to them, safe height retract minus zero Z",
         [](WriterDoc& w, auto&) {
             w.doc->setProgramZero(10, 20);
             w.doc->setZeroZ(2);
             // The default cut runs from x 1 to 11 at y 2 and z -1. Less the zeros that gives x 1
             // - 10 = -9 to 11 - 10 = 1, y 2 - 20 = -18, z -1 - 2 = -3 and a safe height of 5 - 2
             // = 3.
             w.add("A", 4, "t");
         },
         false,
         join({{"Comment TOOL 4: t"}, cut(0, "A", -9, 1, -18, -3, 3), {"Retract"}}),
         true,
         {},
         false},
        {"a disabled toolpath: its comment but no moves, and not a failure",
         [](WriterDoc& w, auto&) {
             w.add("On", 1, "t");
             // A disabled toolpath still counts: its tool is in the table, and its index and name
             // are written. Feed and moves are left out.
             w.add("Off", 2, "u")->setEnabled(false);
         },
         false,
         join({{"Comment TOOL 1: t", "Comment TOOL 2: u"},
               cut(0, "On", 1, 11, 2, -1, 5),
               {"Index 1", "Comment Toolpath: Off", "Retract"}}),
         true,
         {},
         false},
        {"a failing toolpath: the later ones are still written, the run fails naming it",
         [](WriterDoc& w, auto&) {
             // The scripted toolpath writes its moves although it reports failure, so the lines of
             // a failed toolpath stay in the output.
             w.add("Broken", 1, "t")->succeeds = false;
             w.add("Fine", 1, "t");
         },
         false,
         join({{"Comment TOOL 1: t"},
               cut(0, "Broken", 1, 11, 2, -1, 5),
               cut(1, "Fine", 1, 11, 2, -1, 5),
               {"Retract"}}),
         false,
         {"Broken"},
         false},
        {"a kill during the first toolpath: it ends the loop, the retract still follows",
         [](WriterDoc& w, std::shared_ptr<vx::progress>& node) {
             // The kill comes from inside the first toolpath, whose lines are nevertheless
             // expected in full; the second does not even get its index line. The reference is to
             // the loop's node, which is alive for the whole write.
             w.add("First", 1, "t")->during = [&node] { node->Kill(); };
             w.add("Second", 1, "t");
         },
         false,
         join({{"Comment TOOL 1: t"}, cut(0, "First", 1, 11, 2, -1, 5), {"Retract"}}),
         false,
         {},
         true},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        WriterDoc w;
        // This is the last argument of cut in the expectations, except in the case where a zero Z
        // of 2 lowers it to 3.
        w.doc->setRetract(5.0);
        w.doc->setDocumentSize(0, 400, 1200);
        // Made before setup runs, since the kill case stores a reference to it.
        auto node = std::make_shared<vx::progress>();
        c.setup(w, node);
        RecordingOutput out;
        DocWriters::WriteReport report;
        const bool ok = DocWriters::writeFileReporting(w.doc.get(), c.ignoreTileOffset, &out, node, report);
        CHECK(ok == c.result);
        CHECK(out.lines == c.expected);
        CHECK(report.failedToolpaths == c.failed);
        CHECK(report.cancelled == c.cancelled);
        // The node ends complete whatever happened: a waiting thread stops waiting.
        CHECK(node->GetPercentComplete() == 1.0);
        // One child for each toolpath in the document, also for a disabled one and for the one
        // that a kill kept from being written.
        CHECK(node->GetChildCount() == std::size_t(w.doc->toolpathManager().toolpathCount()));
    }
}

TEST_CASE(
    "the move stream: a plain function; a null node is made, names go out as UTF-8, each toolpath is logged")
{
    WriterDoc w;
    // The two bytes C3 98 are one letter in UTF-8. They have to reach both the output and the log
    // unchanged.
    w.add(QString::fromUtf8("Tasche \xC3\x98 6"), 1, "t");
    RecordingOutput out;
    // Passed in empty. The writer takes the pointer by reference and puts its own node there,
    // which the caller can read afterwards.
    std::shared_ptr<vx::progress> node;
    // Has to exist before the write, or the line logged for the toolpath would be missed.
    tsupport::CapturedLog log;
    // Handed on as a plain function (the simulation's recorder takes it so).
    const std::function<bool(CADDoc*, bool, COutput*, std::shared_ptr<vx::progress>&)> write =
        DocWriters::writeFile;
    CHECK(write(w.doc.get(), false, &out, node));
    REQUIRE(static_cast<bool>(node));
    CHECK(node->GetPercentComplete() == 1.0);
    CHECK(std::find(out.lines.begin(), out.lines.end(), "Comment Toolpath: Tasche \xC3\x98 6") !=
          out.lines.end());
    // The text is checked up to the duration, which differs from run to run.
    CHECK(log.Contains("DocWriters::writeFile Operation Tasche \xC3\x98 6 completed in "));
}

TEST_CASE("built-in post: a complete program, and every failure named in the errors")
{
    // doctest runs the whole case again for each subcase, so each one starts with a new document,
    // post and empty error string.
    WriterDoc w;
    w.doc->setRetract(5.0);
    CPostBrennick post;
    QString errors;

    SUBCASE("complete")
    {
        w.add("Outline", 1, "t");
        const std::string text = DocWriters::gcodeText(w.doc.get(), &post, nullptr, errors);
        CHECK(errors.isEmpty());
        CHECK(text.find("(Toolpath: Outline)") != std::string::npos);
        CHECK(text.find("(TOOL 1: t)") != std::string::npos);
        // The program end is four characters with its newline. On a text shorter than that, the
        // subtraction would wrap and substr would throw.
        CHECK(text.substr(text.size() - 4) == "M02\n");
    }
    SUBCASE("a toolpath that fails")
    {
        w.add("Broken", 1, "t")->succeeds = false;
        w.add("Fine", 1, "t");
        DocWriters::gcodeText(w.doc.get(), &post, nullptr, errors);
        CHECK(errors == "Toolpath \"Broken\" could not be written.");
    }
    SUBCASE("a toolpath that throws")
    {
        w.add("Boom", 1, "t")->throwText = "no result";
        auto node = std::make_shared<vx::progress>();
        // The exception must not leave gcodeText: its text is joined to the toolpath's name in
        // errors, and the node is still completed.
        DocWriters::gcodeText(w.doc.get(), &post, node, errors);
        CHECK(errors == "Toolpath \"Boom\" stopped the G-code: no result");
        CHECK(node->GetPercentComplete() == 1.0);
    }
    SUBCASE("a cancelled save")
    {
        w.add("A", 1, "t");
        w.add("B", 1, "t");
        auto node = std::make_shared<vx::progress>();
        // Killed before the write starts, so a cancel that is already set has to be noticed too.
        // The check on the text is on the second toolpath alone.
        node->Kill();
        const std::string text = DocWriters::gcodeText(w.doc.get(), &post, node, errors);
        CHECK(errors == "G-code writing was cancelled.");
        CHECK(text.find("(Toolpath: B)") == std::string::npos);
    }
}

TEST_CASE("post script: the worker's failures reach the errors, and a throwing toolpath ends the wait")
{
    WriterDoc w;
    auto load = [](const std::string& script) {
        // Static, so that the script files last until the program ends, whatever the returned post
        // does with them later. The counter gives each script a file name of its own.
        static tsupport::TempDir dir;
        static int n = 0;
        const std::string path = dir.file("p" + std::to_string(++n) + ".post");
        tsupport::WriteBytes(path, script);
        auto post = std::make_shared<CPostJavaScript>();
        REQUIRE(post->loadPost(QString::fromStdString(path).toStdWString()));
        return post;
    };
    auto basic = [] {
        auto post = std::make_shared<CPostJavaScript>();
        REQUIRE(post->loadPost(L":/r/resources/posts/basic-gcode.post"));
        return post;
    };
    QString errors;

    SUBCASE("complete")
    {
        w.add("Outline", 1, "t");
        const QString text = DocWriters::writeGcodeFile(w.doc.get(), basic(), errors);
        CHECK(errors.isEmpty());
        CHECK(text.contains("G1"));
    }
    SUBCASE("a toolpath that throws on the worker")
    {
        w.add("Boom", 1, "t")->throwText = "bad cut";
        // The exception is thrown on another thread than the one that waits. If it did not end the
        // wait, this call would hang rather than fail a check.
        DocWriters::writeGcodeFile(w.doc.get(), basic(), errors);
        CHECK(errors == "Toolpath \"Boom\" stopped the G-code: bad cut");
    }
    SUBCASE("a toolpath that fails")
    {
        w.add("Broken", 1, "t")->succeeds = false;
        DocWriters::writeGcodeFile(w.doc.get(), basic(), errors);
        CHECK(errors == "Toolpath \"Broken\" could not be written.");
    }
    SUBCASE("closing functions that fail")
    {
        w.add("Outline", 1, "t");
        // The basic post with a closing function that fails.
        QFile basicScript(":/r/resources/posts/basic-gcode.post");
        REQUIRE(basicScript.open(QIODevice::ReadOnly));
        // In JavaScript a later function declaration replaces an earlier one of the same name, so
        // appending to the script is enough.
        const std::string script =
            basicScript.readAll().toStdString() + "\nfunction onClose() { throw new Error(\"no end\"); }\n";
        DocWriters::writeGcodeFile(w.doc.get(), load(script), errors);
        // Looks for the script's own words only, as the text around them is not fixed by this
        // test.
        CHECK_MESSAGE(errors.contains("no end"), errors.toStdString());
    }
    SUBCASE("no post")
    {
        // Without a post there is nothing to run: the text is empty and the reason is in errors.
        CHECK(DocWriters::writeGcodeFile(w.doc.get(), nullptr, errors).isEmpty());
        CHECK_FALSE(errors.isEmpty());
    }
}
