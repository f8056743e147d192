// Join on a drawing exploded into loose lines and arcs: the file is written by ezdxf, imported as
// a user imports it, joined with everything selected, and judged by shapely's snap and linemerge:
// the paths and their closed flags against the file's exact entities, the lengths against the
// pieces Join was given (the reader's flattening of the arcs is not Join's to answer for).
#include "../support/CommandDriver.h"
#include "edittests.h"

#include "docfile/DocLoaders.h"
#include "document/CADDoc.h"

#include <doctest/doctest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

using namespace cmdtests;

namespace {

using Path = std::pair<double, bool>; // length, closed

const std::string kScript = std::string(QUARVEL_TEST_DATA_DIR) + "/join_outline.py";

std::vector<Path> fromJson(const std::string& text)
{
    std::vector<Path> paths;
    for (const QJsonValue& v : QJsonDocument::fromJson(QByteArray::fromStdString(text)).array())
        paths.emplace_back(v.toObject()["length"].toDouble(), v.toObject()["closed"].toBool());
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::vector<Path> pathsOf(const CADDoc::ElementList& elements)
{
    std::vector<Path> paths;
    for (const auto& e : elements) {
        const auto g = e->geometry();
        double length = 0.0;
        for (int k = 0; k < g->pathCount(); ++k) {
            bool closed = false;
            length += g->polyline(k, closed).Length();
        }
        paths.emplace_back(length, !g->isOpen());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// The elements' outlines as JSON lists of points, for the script's standard input.
std::string outlinesJson(const CADDoc::ElementList& elements)
{
    QJsonArray lines;
    for (const auto& e : elements) {
        bool closed = false;
        const CPolyline2d outline = e->geometry()->polyline(0, closed);
        QJsonArray points;
        for (const Point2d& p : outline.GetPoints())
            points.append(QJsonArray{p.x, p.y});
        lines.append(points);
    }
    return QJsonDocument(lines).toJson(QJsonDocument::Compact).toStdString();
}

} // namespace

TEST_CASE("join oracle: 200 shuffled lines and arcs with gaps up to 0.04 mm join into the paths shapely "
          "merges, with the same closed flags and lengths")
{
    tsupport::TempDir out;
    const std::string file = out.file("exploded.dxf");
    const std::uint64_t seed = tsupport::TestSeed() % 1000000;
    const auto made = tsupport::RunProgram("/usr/bin/python3", {kScript, file, std::to_string(seed)});
    REQUIRE_MESSAGE(made.exitCode == 0, made.err);
    const std::vector<Path> fromFile = fromJson(made.out);
    REQUIRE(fromFile.size() == 3);

    CommandDriver d;
    d.doc()->setDisplayMM(true);
    d.view()->setPixelSize(0.05);
    REQUIRE(DocLoaders::importFile(&d.window(), d.doc(), QString::fromStdString(file)));
    // The reader closes gaps up to 0.005 mm itself; the rest is left to Join.
    const CADDoc::ElementList imported = d.doc()->elements();
    CHECK(imported.size() > 3);
    for (const auto& e : imported)
        REQUIRE(e->geometry()->isOpen());
    const auto judged = tsupport::RunProgram("/usr/bin/python3", {kScript, "-"}, outlinesJson(imported));
    REQUIRE_MESSAGE(judged.exitCode == 0, judged.err);
    const std::vector<Path> fromPieces = fromJson(judged.out);

    d.doc()->selectAll();
    REQUIRE(d.run("Join").status == CommandResult::Ok);
    CHECK(d.boxes().isEmpty());
    const std::vector<Path> ours = pathsOf(d.doc()->elements());

    REQUIRE(ours.size() == fromFile.size());
    REQUIRE(ours.size() == fromPieces.size());
    double ourTotal = 0.0, theirTotal = 0.0;
    for (std::size_t k = 0; k < ours.size(); ++k) {
        CAPTURE(k);
        CAPTURE(ours[k].first);
        CAPTURE(fromPieces[k].first);
        CAPTURE(fromFile[k].first);
        CHECK(ours[k].second == fromFile[k].second);
        CHECK(ours[k].second == fromPieces[k].second);
        // The reader's chords of the arcs lose a few hundredths against the exact arcs.
        CHECK(std::fabs(ours[k].first - fromFile[k].first) < 0.1);
        ourTotal += ours[k].first;
        theirTotal += fromPieces[k].first;
    }
    CHECK(std::fabs(ourTotal - theirTotal) < 0.01);

    // One step takes it all back.
    d.doc()->undo();
    CHECK(d.doc()->elements().size() == imported.size());
}
