// Outside references judge the layer on own drawings: svgelements the geometry, rsvg-convert the
// thumbnails.
#include "image_checks.h"
#include "oracle_drawings.h"
#include "svg/SvgImage.h"
#include "svg/Thumbnail.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

using namespace svg;

namespace {

// svgelements parses the same file; every shape's outline is sampled on both sides and the largest
// distance from either outline to the other comes back, one line per shape.
const char* const kSvgElementsDistances = R"PY(
import json, sys
import numpy as np
from scipy.spatial import cKDTree
from svgelements import SVG, Shape, Move
ts = np.linspace(0.0, 1.0, 65)
def dense(runs):
    # Each run resampled every 0.005 units, so that nearest samples stand for nearest points.
    out = []
    for run in runs:
        run = np.asarray(run)
        s = np.concatenate([[0.0], np.cumsum(np.hypot(*np.diff(run, axis=0).T))])
        at = np.linspace(0.0, s[-1], max(2, int(s[-1] / 0.005) + 2))
        out.append(np.column_stack([np.interp(at, s, run[:, 0]), np.interp(at, s, run[:, 1])]))
    return np.concatenate(out)
for request in json.load(sys.stdin):
    svg = SVG.parse(request['file'], reify=True, ppi=96.0)
    theirs = []
    for element in svg.elements():
        if not isinstance(element, Shape):
            continue
        runs = [np.array([[p.x, p.y] for p in (segment.point(t) for t in ts)]) * request['scale']
                for segment in element.segments(transformed=True)
                if not isinstance(segment, Move) and segment.start is not None and segment.end is not None]
        if runs:
            theirs.append(dense(runs))
    mine = [dense(shape) for shape in request['shapes']]
    print(len(theirs), len(mine))
    for m, t in zip(mine, theirs):
        print(max(cKDTree(t).query(m)[0].max(), cKDTree(m).query(t)[0].max()))
)PY";

// Writes the image as nested JSON lists, shapes holding paths holding [x, y] pairs, the form in
// which the Python script above reads request['shapes']. A path must have its start point, which
// is read without a check.
std::string samplesJson(const Image& image)
{
    std::ostringstream out;
    // The default of six digits would round large coordinates noticeably against the tolerance of
    // 0.05; twelve keep that error far below it.
    out.precision(12);
    out << "[";
    for (std::size_t s = 0; s < image.shapes.size(); ++s) {
        out << (s ? "," : "") << "[";
        const auto& paths = image.shapes[s].paths;
        for (std::size_t p = 0; p < paths.size(); ++p) {
            out << (p ? "," : "") << "[";
            const auto& q = paths[p].points;
            out << "[" << q[0].x() << "," << q[0].y() << "]";
            for (std::size_t i = 1; i + 2 < q.size(); i += 3) {
                // Starts at 1 because t = 0 is the end of the run before, or the start point
                // already written, so joints are not listed twice.
                for (int k = 1; k <= 64; ++k) {
                    const double t = k / 64.0, u = 1.0 - t;
                    const QPointF b = u * u * u * q[i - 1] + 3 * u * u * t * q[i] + 3 * u * t * t * q[i + 1] +
                                      t * t * t * q[i + 2];
                    out << ",[" << b.x() << "," << b.y() << "]";
                }
            }
            out << "]";
        }
        out << "]";
    }
    out << "]";
    return out.str();
}

} // namespace

TEST_CASE("outlines match svgelements within 0.05, in px and in mm" * doctest::test_suite("slow"))
{
    tsupport::TempDir dir;
    std::vector<Image> images;
    std::string requests = "[";
    for (const OracleDrawing& drawing : kOracleDrawings) {
        const std::string file = dir.file(std::string(drawing.name) + ".svg");
        tsupport::WriteBytes(file, drawing.text());
        // Each drawing is queued twice, px before mm, so image k belongs to drawing k / 2 and an
        // odd k means mm. The reading loop below depends on this order.
        for (const Units units : {Units::Px, Units::Mm}) {
            ParseResult parsed = parseSvgFile(QString::fromStdString(file), units);
            REQUIRE(parsed.image);
            // svgelements works in px at 96 to the inch, so its outlines are multiplied by 25.4 /
            // 96 = 0.264583... to compare with mm. The comma depends on images being empty for the
            // first request, so the image must be stored after this text is built.
            requests += std::string(images.empty() ? "" : ",") + "{\"file\":\"" + file +
                        "\",\"scale\":" + (units == Units::Mm ? "0.26458333333333333" : "1") +
                        ",\"shapes\":" + samplesJson(*parsed.image) + "}";
            images.push_back(std::move(*parsed.image));
        }
    }
    // One Python process answers all requests, since the closing bracket completes a single list.
    // Its answers come back in the order of the requests.
    const auto result = tsupport::RunPython(kSvgElementsDistances, {}, requests + "]");
    REQUIRE_MESSAGE(result.exitCode == 0, result.err);
    std::istringstream lines(result.out);
    for (std::size_t k = 0; k < images.size(); ++k) {
        CAPTURE(kOracleDrawings[k / 2].name);
        CAPTURE(k % 2 ? "mm" : "px");
        // If the output ends early both counts stay 0, and the comparison with the number of
        // shapes then fails.
        std::size_t theirs = 0, mine = 0;
        lines >> theirs >> mine;
        CHECK(theirs == mine);
        CHECK(mine == images[k].shapes.size());
        for (std::size_t i = 0; i < mine; ++i) {
            // A read at the end of the output leaves the variable as it was, so a missing line
            // fails as a distance of 1e9 and cannot pass as 0.
            double distance = 1e9;
            lines >> distance;
            CAPTURE(i);
            // The bound is in the units of the image: in mm, 0.05 corresponds to about 0.19 px.
            CHECK(distance < 0.05);
        }
    }
}

namespace {

// The drawing on standard input as outline-only paths in the thumbnail's frame: tx, ty, scale.
const char* const kFlattenedOutlines = R"PY(
import io, json, sys
from svgelements import SVG, Shape, Path
for job in json.load(sys.stdin):
    drawing = SVG.parse(io.StringIO(job['text']), reify=True, ppi=96.0)
    paths = ''.join("<path d='%s'/>" % Path(e.segments(transformed=True)).d()
                    for e in drawing.elements() if isinstance(e, Shape))
    with open(job['out'], 'w') as out:
        out.write("<svg xmlns='http://www.w3.org/2000/svg' width='250' height='250'><g transform='translate(%r %r) "
                  "scale(%r)' fill='none' stroke='#000' stroke-width='%r'>%s</g></svg>"
                  % (job['tx'], job['ty'], job['scale'], 1.0 / job['scale'], paths))
)PY";

// The coverage of IMAGE as a grey image: black ink on transparent black differs only in alpha,
// which compare would not see.
bool saveAlpha(const QImage& image, const std::string& path)
{
    // The alpha goes into all three channels, so the grey value equals it: an alpha of 128 becomes
    // grey 128. The result of saving is returned for the caller to check.
    QImage alpha(image.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            alpha.setPixel(
                x, y, qRgb(qAlpha(image.pixel(x, y)), qAlpha(image.pixel(x, y)), qAlpha(image.pixel(x, y))));
    return alpha.save(QString::fromStdString(path));
}

} // namespace

TEST_CASE("thumbnails agree with rsvg-convert drawing the same outlines" * doctest::test_suite("slow"))
{
    // The same frames, handed to librsvg. librsvg here ignores non-scaling strokes, so svgelements
    // first flattens every shape's transforms into plain path data; librsvg then draws those with
    // a one-pixel black outline and no fill, at the thumbnail's offset and scale (plus the half
    // pixel that puts whole coordinates on pixel centres).
    tsupport::TempDir dir;
    std::ostringstream jobs;
    // 17 significant digits carry a double through text without loss, so both renderers get the
    // same offset and scale.
    jobs.precision(17);
    jobs << "[";
    for (const OracleDrawing& drawing : kOracleDrawings) {
        const svg::ParseResult parsed = svg::parseSvgText(QByteArray::fromStdString(drawing.text()));
        REQUIRE(parsed.image);
        const svg::Box box = parsed.image->bounds();
        const double width = box.maxX - box.minX, height = box.maxY - box.minY;
        // The smaller quotient lets the whole drawing fit. A box of 100 x 50 gives min(2.34, 4.68)
        // = 2.34 and is drawn 234 wide and 117 high.
        const double scale = std::min(234.0 / width, 234.0 / height);
        // Centres the box and drops the fraction. For the 100 x 50 box at the origin tx is
        // trunc(8) + 0.5 = 8.5 and ty is trunc(66.5) + 0.5 = 66.5.
        const double tx = std::trunc(-box.minX * scale + (250 - width * scale) * 0.5) + 0.5;
        const double ty = std::trunc(-box.minY * scale + (250 - height * scale) * 0.5) + 0.5;
        std::string text = drawing.text();
        for (std::size_t at; (at = text.find('\'')) != std::string::npos;)
            text[at] = '"';
        // Runs after the single quotes have become double ones, so that those are escaped too. The
        // step of 2 passes the new backslash and its quote; a smaller one would find the same
        // quote again without end. Only quotes are escaped, so a drawing's text must hold no raw
        // line breaks or backslashes.
        for (std::size_t at = 0; (at = text.find('"', at)) != std::string::npos; at += 2)
            text.insert(at, "\\");
        jobs << (&drawing == kOracleDrawings ? "" : ",") << "{\"text\":\"" << text << "\",\"tx\":" << tx
             << ",\"ty\":" << ty << ",\"scale\":" << scale << ",\"out\":\""
             << dir.file(std::string(drawing.name) + "-ref.svg") << "\"}";
    }
    jobs << "]";
    // The script's result is the files it writes, one -ref.svg per drawing, which rsvg-convert
    // reads in the loop below.
    const auto flat = tsupport::RunPython(kFlattenedOutlines, {}, jobs.str());
    REQUIRE_MESSAGE(flat.exitCode == 0, flat.err);

    for (const OracleDrawing& drawing : kOracleDrawings) {
        CAPTURE(drawing.name);
        const std::string stem = dir.file(drawing.name);
        const auto rsvg =
            tsupport::RunProgram("/usr/bin/rsvg-convert", {"-o", stem + "-ref.png", stem + "-ref.svg"});
        REQUIRE_MESSAGE(rsvg.exitCode == 0, rsvg.err);
        const QImage reference(QString::fromStdString(stem + "-ref.png"));
        const QImage mine = rasterizeSvgText(QString::fromStdString(drawing.text()), 250, 16, 1.0);
        REQUIRE(saveAlpha(mine, stem + "-mine.a.png"));
        REQUIRE(saveAlpha(reference, stem + "-ref.a.png"));
        // The AE metric counts the pixels that differ, -fuzz lets small differences in edge
        // smoothing pass as equal, and "null:" discards the difference picture.
        const auto compare =
            tsupport::RunProgram("/usr/bin/compare", {"-metric", "AE", "-fuzz", "20%", stem + "-mine.a.png",
                                                      stem + "-ref.a.png", "null:"});
        // compare exits with 1 when the images merely differ, which is expected here; 2 means that
        // it could not compare them.
        REQUIRE(compare.exitCode != 2);
        // compare prints the metric on standard error, and atof reads the number at its start.
        const double differing = std::atof(compare.err.c_str());
        const int outline = coverage(reference).count;
        CAPTURE(compare.err);
        CAPTURE(outline);
        // The tolerance is a share of the reference's own count, so a nearly blank reference would
        // say little. At a count of 1000 fewer than 20 pixels may differ.
        CHECK(outline > 200);
        CHECK(differing < 0.02 * outline);
    }
}
