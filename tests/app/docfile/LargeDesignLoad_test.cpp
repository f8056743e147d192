// A large genuine design, as real work makes them: a relief of 4000 x 4000 picture cells on a
// grid of 20 million, 100,000 vectors and one toolpath of every kind. The bounds an open puts on
// what records may claim must never touch it.
#include "designfixture.h"

#include "docfile/ApplicationFile.h"
#include "docfile/DocumentLoad.h"
#include "docfile/DocumentSave.h"
#include "docfile/RecordBudget.h"
#include "relief/qvArtDoc.h"
#include "relief/shapes/HeightmapShape.h"
#include "toolpaths/ToolpathManager.h"
#include "toolpaths/kinds/AdvancedVCarveToolpath.h"
#include "toolpaths/kinds/DrillingToolpath.h"
#include "toolpaths/kinds/EngraveToolpath.h"
#include "toolpaths/kinds/FacingToolpath.h"
#include "toolpaths/kinds/Finish3DToolpath.h"
#include "toolpaths/kinds/KeyholeToolpath.h"
#include "toolpaths/kinds/Rough3DToolpath.h"
#include "toolpaths/kinds/TextureToolpath.h"

#include <doctest/doctest.h>

#include <sys/resource.h>

#include <QImage>

#include <sstream>

namespace {

constexpr int kLargeVectors = 100000;
constexpr int kPictureSide = 4000;

double largeProcessCpu()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

QImage largePicture()
{
    QImage picture(kPictureSide, kPictureSide, QImage::Format_Grayscale8);
    for (int y = 0; y < kPictureSide; ++y) {
        uchar* row = picture.scanLine(y);
        for (int x = 0; x < kPictureSide; ++x)
            row[x] = uchar((x * 7 + y * 13 + (x * y) % 31) & 0xff);
    }
    return picture;
}

// The file's size and what all its records and archive files state they hold.
const char* const kPythonClaims = R"(
import sys, sqlite3, os
db = sqlite3.connect(sys.argv[1])
claimed = db.execute('SELECT total(sz) FROM items').fetchone()[0] + db.execute('SELECT total(sz) FROM sqlar').fetchone()[0]
print(os.path.getsize(sys.argv[1]), int(claimed))
)";

void buildLargeDesign(CADDoc& doc)
{
    ToolpathManager& manager = doc.toolpathManager();
    manager.setSuspended();
    // Resolution "Extreme": a grid of some 4472 x 4472 cells.
    doc.setDocumentSize(3, 1200, 1200);

    // Rows of squares and of five-point paths, each its own record, as a drawing of parts gives.
    for (int i = 0; i < kLargeVectors; ++i) {
        const double x = (i % 400) * 3.0;
        const double y = (i / 400) * 4.5;
        const QString id = QStringLiteral("{vector-%1}").arg(i);
        const ElementGeometryPtr made =
            i % 2 ? ElementGeometryPtr(
                        RectangleGeometry::create(0, {}, x, y, x + 2.0 + (i % 7) * 0.1, y + 2.5, 0.0, 0.0))
                  : PathGeometry::fromPolygon(
                        QPolygonF({QPointF(x, y), QPointF(x + 1.7, y + 0.3), QPointF(x + 2.1, y + 2.9),
                                   QPointF(x + 0.4, y + 2.2)}));
        // In the form the reader gives, so that a load and a save give back the very same file.
        doc.addElement(DocElementEx::create(id, geometryFromJson(DocElementEx::create(id, made)->toJson())));
    }

    auto heights = std::make_shared<HeightmapShape>();
    heights->setImage(largePicture());
    heights->setBoundary({design::squareOutline(10, 10, 1190, 1190)});
    REQUIRE(heights->renderRelief(*doc.artDoc(), nullptr));
    doc.artDoc()->addComponent(heights, false);

    const CADDoc::ElementList elements = doc.elements();
    const ToolpathGroup::Ptr group = manager.createGroup("Every kind");
    const std::vector<IToolpath::Ptr> kinds = {
        TextureToolpath::create(&doc, "{texture}"), Finish3DToolpath::create(&doc, "{finish}"),
        Rough3DToolpath::create(&doc, "{rough}"),   AdvancedVCarveToolpath::create(&doc, "{vcarve}"),
        PocketToolpath::create(&doc, "{pocket}"),   DrillingToolpath::create(&doc, "{drill}"),
        EngraveToolpath::create(&doc, "{engrave}"), ContourToolpath::create(&doc, "{contour}"),
        KeyholeToolpath::create(&doc, "{keyhole}"), FacingToolpath::create(&doc, "{facing}"),
    };
    int n = 0;
    for (const IToolpath::Ptr& toolpath : kinds) {
        REQUIRE(toolpath);
        manager.attachToolpath(toolpath, group);
        toolpath->setName(QStringLiteral("Kind %1").arg(++n));
        toolpath->setElementIds({elements[n]->id(), elements[n + 1000]->id()});
    }
}

} // namespace

TEST_CASE("a large genuine design opens whole and saves back the very same file" *
          doctest::test_suite("slow"))
{
    tsupport::TempDir dir;
    const std::string first = dir.file("large.qvd");
    const std::string second = dir.file("again.qvd");
    {
        doctests::DocFixture f;
        buildLargeDesign(*f.doc);
        // The toolpaths were never calculated, which the save's message says.
        QString message;
        REQUIRE(DocWriters::saveDocumentQuietly(f.doc.get(), QString::fromStdString(first), false, message));
    }
    // What its records claim stays far inside what an open allows a file of its size.
    const auto claims = tsupport::RunPython(kPythonClaims, {first});
    REQUIRE_MESSAGE(claims.exitCode == 0, claims.err);
    std::istringstream in(claims.out);
    std::int64_t size = 0, claimed = 0;
    in >> size >> claimed;
    MESSAGE("large design: ", size, " bytes, its records claim ", claimed);
    CHECK(2 * claimed < RecordBudget(size).remaining());

    doctests::DocFixture f;
    QStringList messages;
    const double before = largeProcessCpu();
    REQUIRE(QVD_LoadFile(f.doc.get(), QString::fromStdString(first), false, messages));
    const double open = largeProcessCpu() - before;
    MESSAGE("open: ", open, " s of CPU");
    CHECK_MESSAGE(messages.isEmpty(), messages.join("\n").toStdString());
    CHECK_FALSE(f.doc->needsSave());
    CHECK(f.doc->elements().size() == kLargeVectors);
    CHECK(f.doc->toolpathManager().toolpathCount() == 10);
    CHECK(f.doc->artDoc()->componentCount() == 1);

    QString message;
    REQUIRE(DocWriters::saveDocumentQuietly(f.doc.get(), QString::fromStdString(second), false, message));
    const std::string a = design::dump(first);
    const std::string b = design::dump(second);
    // The dump is too large for a readable difference; its first differing line says enough.
    if (a != b) {
        std::size_t at = 0;
        while (at < a.size() && at < b.size() && a[at] == b[at])
            ++at;
        const std::size_t line = a.rfind('\n', at) == std::string::npos ? 0 : a.rfind('\n', at) + 1;
        FAIL_CHECK("the saves differ from: " << a.substr(line, 300) << "\nagainst: " << b.substr(line, 300));
    }
    // The relief: the picture comes back pixel for pixel (its PNG bytes may be written anew).
    REQUIRE(f.doc->artDoc()->componentCount() == 1);
    const auto heights = std::dynamic_pointer_cast<HeightmapShape>(f.doc->artDoc()->component(0));
    REQUIRE(heights);
    CHECK(heights->image().convertToFormat(QImage::Format_Grayscale8) == largePicture());
}
