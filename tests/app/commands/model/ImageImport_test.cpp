// "TextureModel": pictures from a path, Base64 bytes or the file dialog become height-map
// components inside the selected outlines; components are found for editing by id or index; every
// completed run leaves one undo entry.
#include "modeltests.h"

#include "commands/base/CommandPrompts.h"
#include "commands/model/BoundedImage.h"
#include "commands/model/CmdModelImportImage.h"
#include "relief/shapes/VectorShape.h"
#include "shell/QuarvelApp.h"

#include <QFileInfo>

#include <limits>

using namespace cmdtests;
using namespace modeltests;

namespace {

// Answers the import file dialog with a fixed path and counts the times it was asked.
struct FileDialogAnswer
{
    FileDialogAnswer(CommandDriver& driver, QString answer) : window(driver.window()), path(std::move(answer))
    {
        window.boxes().openFileName = [this](QWidget*, const QString& caption, const QString& folder,
                                             const QString& filter) {
            ++asked;
            lastCaption = caption;
            lastFolder = folder;
            lastFilter = filter;
            return path;
        };
    }
    ~FileDialogAnswer() { window.boxes().openFileName = {}; }
    FileDialogAnswer(const FileDialogAnswer&) = delete;
    FileDialogAnswer& operator=(const FileDialogAnswer&) = delete;

    QuarvelWindow& window;
    QString path;
    int asked = 0;
    QString lastCaption, lastFolder, lastFilter;
};

std::shared_ptr<HeightmapShape> heightmapAt(CADDoc* doc, int index)
{
    return std::dynamic_pointer_cast<HeightmapShape>(doc->artDoc()->component(index));
}

// Writes a PNG whose header declares width x height pixels of 8-bit grey, with one tiny image
// data chunk: a few dozen bytes that would decode into width x height bytes.
QString writeDeclaredPng(const tsupport::TempDir& dir, int width, int height)
{
    const std::string path = dir.file("declared.png");
    const auto r = tsupport::RunPython(R"(
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
w, h = int(sys.argv[2]), int(sys.argv[3])
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 0, 0, 0, 0))
png += chunk(b'IDAT', zlib.compress(b'\0' * 64)) + chunk(b'IEND', b'')
open(sys.argv[1], 'wb').write(png)
)",
                                       {path, std::to_string(width), std::to_string(height)});
    REQUIRE(r.exitCode == 0);
    return QString::fromStdString(path);
}

} // namespace

TEST_CASE("texture model: a path or Base64 bytes start create mode without the dialog, only with outlines")
{
    tsupport::TempDir dir;
    // Wider than the dialog's limit: a parameter's picture keeps its size.
    const QImage picture = rampImage(2100, 30);
    const QString path = writePng(dir, "ramp.png", picture);
    const QString bytes = base64Png(picture);

    struct Case
    {
        const char* name;
        QStringList parameters;
    };
    const Case cases[] = {
        {"path", {path}},
        {"Base64", {bytes}},
        // A picture is never read as a component reference, whatever follows it.
        {"path before an index", {path, "0"}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        CommandDriver d;
        FileDialogAnswer dialog(d, QString{});

        // Without outlines nothing happens, and no dialog is shown.
        const CommandResult refused = d.run("TextureModel", c.parameters);
        CHECK(refused.status == CommandResult::Error);
        CHECK(refused.message == "No vectors selected");
        CHECK(d.boxes() == QStringList{"Error: No vectors selected"});
        CHECK(d.doc()->artDoc()->componentCount() == 0);

        selectRectangle(d.doc(), 10, 10, 60, 40);
        d.boxes().clear();
        const CommandResult made = d.run("TextureModel", c.parameters, [&] {
            ModelImportPane* pane = importPane(d);
            REQUIRE(pane);
            // The first Apply has rendered the new component already.
            auto shape = heightmapAt(d.doc(), 0);
            REQUIRE(shape.get());
            CHECK(shape->renderKey() != 0);
            CHECK(pane->name.startsWith("Heightmap "));
            clickPaneButton(pane, "doneButton");
        });
        CHECK(made.status == CommandResult::Ok);
        CHECK(dialog.asked == 0);
        CHECK(d.boxes().isEmpty());
        REQUIRE(d.doc()->artDoc()->componentCount() == 1);
        auto shape = heightmapAt(d.doc(), 0);
        REQUIRE(shape.get());
        CHECK(shape->image().size() == picture.size());
        CHECK(shape->boundary().size() == 1);
        CHECK(d.undoNames() == QStringList{"Create Heightmap Component"});
        CHECK(d.dockedForm() == nullptr);
    }
}

TEST_CASE("texture model: components are found for editing by id, then by list index")
{
    CommandDriver d;
    auto first = addHeightmap(d.doc(), 0, 0, 20, 20);
    auto second = addHeightmap(d.doc(), 30, 0, 50, 20);
    auto vectors = std::make_shared<VectorShape>();
    d.doc()->artDoc()->addComponent(vectors, false);
    REQUIRE(d.doc()->artDoc()->componentCount() == 3);

    struct Case
    {
        QString parameter;
        std::shared_ptr<HeightmapShape> edited; // null: refused with the message
        const char* message;
    };
    const Case cases[] = {
        {"0", first, ""},
        {QString::fromStdString(second->id()), second, ""},
        {"1", second, ""},
        {"-1", nullptr, "Component not found for editing"},
        {"3", nullptr, "Component not found for editing"},
        {"UUID-COMP-none", nullptr, "Component not found for editing"},
        {"2", nullptr, "Component is not a heightmap"},
        {QString::fromStdString(vectors->id()), nullptr, "Component is not a heightmap"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.parameter.toStdString());
        const QStringList before = componentIds(d.doc());
        const int entries = d.undoNames().size();
        d.boxes().clear();
        QString shownName;
        const CommandResult r = d.run("TextureModel", {c.parameter}, [&] {
            if (ModelImportPane* pane = importPane(d)) {
                shownName = pane->name;
                clickPaneButton(pane, "doneButton");
            }
        });
        CHECK(componentIds(d.doc()) == before);
        if (c.edited) {
            CHECK(r.status == CommandResult::Ok);
            CHECK(shownName == QString::fromStdString(c.edited->name()));
            CHECK(d.undoNames().size() == entries + 1);
            CHECK(d.undoNames().last() == "Edit Heightmap Component");
            // The row holds the run's working copy, under the same id.
            const ComponentPtr now = d.doc()->artDoc()->findComponent(QString::fromStdString(c.edited->id()));
            REQUIRE(now.get());
            CHECK(now.get() != c.edited.get());
        } else {
            CHECK(r.status == CommandResult::Error);
            CHECK(r.message == c.message);
            CHECK(d.boxes() == QStringList{QString("Error: ") + c.message});
            CHECK(d.undoNames().size() == entries);
        }
    }
}

TEST_CASE("texture model: the dialog's picture is reduced to 2000 pixels; the parameter's path is remembered")
{
    tsupport::TempDir dir;
    struct Case
    {
        QSize picture;
        QSize kept;
    };
    const Case cases[] = {
        {{3000, 1500}, {2000, 1000}}, {{1500, 3000}, {1000, 2000}}, {{2000, 2000}, {2000, 2000}},
        {{2001, 40}, {2000, 40}},     {{40, 2001}, {40, 2000}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.picture.width());
        CAPTURE(c.picture.height());
        const QImage picture = rampImage(c.picture.width(), c.picture.height());
        CHECK(CmdModelImportImage::reducedForDialog(picture).size() == c.kept);
    }
    // A picture that is reduced keeps what it shows: the fast scaling picks pixels, it does not blend.
    const QImage reduced = CmdModelImportImage::reducedForDialog(rampImage(3000, 10));
    CHECK(qGray(reduced.pixel(1999, 0)) == 255);

    // Through the command: the picture chosen in the dialog is the one reduced.
    CommandDriver d;
    selectRectangle(d.doc(), 10, 10, 60, 40);
    const QString path = writePng(dir, "wide.png", rampImage(3000, 1500));
    FileDialogAnswer dialog(d, path);
    const CommandResult r = d.run("TextureModel", [&] { clickPaneButton(importPane(d), "doneButton"); });
    CHECK(r.status == CommandResult::Ok);
    CHECK(dialog.asked == 1);
    CHECK(dialog.lastCaption == "Open File");
    CHECK(dialog.lastFilter == "Image files (*.png *jpg *bmp *tiff);;JPG Files (*.jpg *jpeg);;PNG files "
                               "(*.png);;BMP files (*.bmp);;TIFF files (*.tiff)");
    auto shape = heightmapAt(d.doc(), 0);
    REQUIRE(shape.get());
    CHECK(shape->image().size() == QSize(2000, 1000));
    CHECK(QuarvelApp::instance()->lastImageFolder() == path);

    // The next dialog opens at that file.
    dialog.path.clear();
    d.run("TextureModel");
    CHECK(dialog.lastFolder == path);
}

TEST_CASE("texture model: a cancelled dialog, a file that is no picture and a decompression bomb add nothing")
{
    tsupport::TempDir dir;
    const QString text = QString::fromStdString(dir.file("notes.png"));
    tsupport::WriteBytes(text.toStdString(), "not a picture");
    // 100000 x 100000 grey pixels would be 10 GB once decoded.
    const QString bomb = writeDeclaredPng(dir, 100000, 100000);
    CHECK(QFileInfo(bomb).size() < 200);

    for (const QString& answer : {QString(), text, bomb}) {
        CAPTURE(answer.toStdString());
        CommandDriver d;
        QuarvelApp::instance()->setLastImageFolder("/before");
        selectRectangle(d.doc(), 10, 10, 60, 40);
        FileDialogAnswer dialog(d, answer);
        const CommandResult r = d.run("TextureModel");
        CHECK(dialog.asked == 1);
        CHECK(r.status == CommandResult::Error);
        CHECK(r.message == "Image file could not be loaded.");
        CHECK(d.doc()->artDoc()->componentCount() == 0);
        CHECK(d.undoNames().isEmpty());
        CHECK(QuarvelApp::instance()->lastImageFolder() == "/before");
    }

    // The bomb's bytes as a parameter are no picture either; with no component to edit the run
    // ends there.
    CommandDriver d;
    selectRectangle(d.doc(), 10, 10, 60, 40);
    const QByteArray bombBytes = QByteArray::fromStdString(tsupport::ReadBytes(bomb.toStdString()));
    const CommandResult r = d.run("TextureModel", {QString::fromLatin1(bombBytes.toBase64())});
    CHECK(r.message == "Component not found for editing");
    CHECK(d.doc()->artDoc()->componentCount() == 0);
}

TEST_CASE("bounded image: the 256 MB limit by size and pixel format, on both sides")
{
    struct Case
    {
        QSize size;
        QImage::Format format;
        bool fits;
    };
    // 2^28 bytes: 16384 x 16384 at one byte, 8192 x 8192 at four, 8192 x 4096 at eight.
    const Case cases[] = {
        {{16384, 16384}, QImage::Format_Grayscale8, true}, {{16384, 16385}, QImage::Format_Grayscale8, false},
        {{8192, 8192}, QImage::Format_ARGB32, true},       {{8192, 8193}, QImage::Format_ARGB32, false},
        {{8192, 8192}, QImage::Format_Invalid, true},      {{8193, 8192}, QImage::Format_Invalid, false},
        {{8192, 4096}, QImage::Format_RGBA64, true},       {{8192, 4097}, QImage::Format_RGBA64, false},
        {{100000, 100000}, QImage::Format_Mono, false},    {{0, 10}, QImage::Format_ARGB32, false},
    };
    for (const Case& c : cases) {
        CAPTURE(c.size.width());
        CAPTURE(c.size.height());
        CAPTURE(int(c.format));
        CHECK(boundedimage::fitsLimit(c.size, c.format) == c.fits);
    }
    // What Qt reports for the two usual PNG kinds.
    tsupport::TempDir dir;
    const QString grey = writeDeclaredPng(dir, 16385, 16384);
    CHECK(boundedimage::fromFile(grey).isNull());
    const QImage small =
        boundedimage::fromData(QByteArray::fromBase64(base64Png(rampImage(5, 3)).toLatin1()));
    CHECK(small.size() == QSize(5, 3));
}

TEST_CASE("texture model: the fitted XY scale lets the picture cover the selection")
{
    // A selection 100 x 50 mm, a 1000 x 1000 picture and 0.1 mm cells: max(100/100, 50/100).
    CHECK(CmdModelImportImage::fittedXyScale(QRectF(0, 0, 100, 50), 0.1, QSize(1000, 1000)) ==
          doctest::Approx(1.0));
    CHECK(CmdModelImportImage::fittedXyScale(QRectF(0, 0, 50, 100), 0.1, QSize(1000, 500)) ==
          doctest::Approx(2.0));

    CommandDriver d;
    useTenthMillimetreCells(d.doc());
    selectRectangle(d.doc(), 0, 25, 100, 75);
    double shown = 0;
    const CommandResult r = d.run("TextureModel", {base64Png(rampImage(1000, 1000))}, [&] {
        ModelImportPane* pane = importPane(d);
        REQUIRE(pane);
        shown = pane->xyScale;
        clickPaneButton(pane, "doneButton");
    });
    CHECK(r.status == CommandResult::Ok);
    CHECK(shown == doctest::Approx(1.0));
    auto shape = heightmapAt(d.doc(), 0);
    REQUIRE(shape.get());
    CHECK(shape->settings().xyScale == doctest::Approx(1.0));
    CHECK(shape->settings().height == 3.0);
}

TEST_CASE("texture model: one entry per run; create undoes to nothing, edit undoes to the starting copy")
{
    CommandDriver d;
    d.doc()->setDisplayMM(true);
    auto existing = addHeightmap(d.doc(), 60, 60, 80, 80);
    selectRectangle(d.doc(), 10, 10, 40, 40);
    const QString picture = base64Png(rampImage(40, 40));

    // Done without any change still records the run.
    CHECK(d.run("TextureModel", {picture}, [&] { clickPaneButton(importPane(d), "doneButton"); }).status ==
          CommandResult::Ok);
    CHECK(d.undoNames() == QStringList{"Create Heightmap Component"});
    const QStringList withNew = componentIds(d.doc());
    REQUIRE(withNew.size() == 2);
    const ComponentPtr created = d.doc()->artDoc()->component(1);
    d.doc()->undo();
    CHECK(componentIds(d.doc()) == QStringList{withNew[0]});
    d.doc()->redo();
    CHECK(componentIds(d.doc()) == withNew);
    CHECK(d.doc()->artDoc()->component(1).get() == created.get());

    // An edit that changes height, name and merge type through the pane.
    const double heightBefore = existing->settings().height;
    const std::string nameBefore = existing->name();
    const CommandResult edited = d.run("TextureModel", {QString::fromStdString(existing->id())}, [&] {
        ModelImportPane* pane = importPane(d);
        REQUIRE(pane);
        setPaneText(pane, "height", "7.5");
        setPaneText(pane, "name", "Edited");
        clickPaneButton(pane, "applyButton");
        // Apply has put the working copy, rendered with the new height, in the row.
        auto now = heightmapAt(d.doc(), 0);
        REQUIRE(now.get());
        CHECK(now->settings().height == doctest::Approx(7.5));
        // Rendered again: the highest cell is past the old 3 mm and within the new 7.5.
        const float top = now->reliefGrid()->MaxValue();
        CHECK(top > 6.0f);
        CHECK(top <= 7.5f + 1e-4f);
        clickPaneButton(pane, "doneButton");
    });
    CHECK(edited.status == CommandResult::Ok);
    CHECK(d.undoNames().last() == "Edit Heightmap Component");
    auto after = heightmapAt(d.doc(), 0);
    REQUIRE(after.get());
    CHECK(after->name() == "Edited");
    CHECK(after->id() == existing->id());

    d.doc()->undo();
    auto restored = heightmapAt(d.doc(), 0);
    REQUIRE(restored.get());
    CHECK(restored.get() != after.get());
    CHECK(restored->settings().height == heightBefore);
    CHECK(restored->name() == nameBefore);
    d.doc()->redo();
    CHECK(heightmapAt(d.doc(), 0).get() == after.get());
}

TEST_CASE(
    "texture model: a new selection only offers Apply; forceEnd closes the pane and the run still records")
{
    CommandDriver d;
    selectRectangle(d.doc(), 10, 10, 40, 40);
    bool ended = false;
    const CommandResult r = d.run("TextureModel", {base64Png(rampImage(16, 16))}, [&] {
        ModelImportPane* pane = importPane(d);
        REQUIRE(pane);
        auto* apply = pane->findChild<QPushButton*>("applyButton");
        REQUIRE(apply);
        CHECK_FALSE(apply->isEnabled());
        d.doc()->clearSelection();
        CHECK(apply->isEnabled());
        // The 3D view the user opened goes when the run ends.
        d.window().setSimulationVisible(true);
        d.current()->forceEnd();
        ended = true;
    });
    CHECK(ended);
    CHECK(r.status == CommandResult::Ok);
    CHECK(d.dockedForm() == nullptr);
    CHECK_FALSE(d.window().simulationVisible());
    CHECK(d.undoNames() == QStringList{"Create Heightmap Component"});
    REQUIRE(d.doc()->artDoc()->componentCount() == 1);
    // The boundary stays the outlines the run started with.
    auto shape = heightmapAt(d.doc(), 0);
    REQUIRE(shape.get());
    CHECK(shape->boundary().size() == 1);
}

// The pane's numbers given NaN or an infinity and handed over as the pane hands them: Apply says
// why it refuses, and the component keeps its settings.
TEST_CASE("texture model: Apply refuses a height, angle, scale or base height that is not finite")
{
    CommandDriver d;
    selectRectangle(d.doc(), 0, 0, 40, 40);
    const CommandResult r = d.run("TextureModel", {base64Png(rampImage(40, 40))}, [&] {
        ModelImportPane* pane = importPane(d);
        REQUIRE(pane);
        auto shape = heightmapAt(d.doc(), 0);
        REQUIRE(shape.get());
        const HeightmapShape::Settings kept = shape->settings();
        const double inf = std::numeric_limits<double>::infinity();
        double ModelImportPane::*const fields[] = {&ModelImportPane::height, &ModelImportPane::angle,
                                                   &ModelImportPane::xyScale, &ModelImportPane::baseHeight};
        for (double ModelImportPane::*field : fields) {
            const double good = pane->*field;
            for (const double number : {std::numeric_limits<double>::quiet_NaN(), inf, -inf}) {
                CAPTURE(number);
                d.boxes().clear();
                pane->*field = number;
                emit pane->apply(pane);
                CHECK(d.boxes() ==
                      QStringList{"Error: The height, angle, scale and base height must be finite numbers."});
                const HeightmapShape::Settings now = heightmapAt(d.doc(), 0)->settings();
                CHECK(now.height == kept.height);
                CHECK(now.angle == kept.angle);
                CHECK(now.xyScale == kept.xyScale);
            }
            pane->*field = good;
        }
        clickPaneButton(pane, "doneButton");
    });
    CHECK(r.status == CommandResult::Ok);
}
