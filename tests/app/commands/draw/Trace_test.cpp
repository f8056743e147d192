// "Trace" in the main window: a picture given as a path or as Base64 bytes, traced in the dialog
// and accepted, comes in as one group of outlines 300 mm on its larger side at the origin,
// selected, removed again by one undo. Pictures that are not PNG, JPEG, BMP or GIF, and headers
// that promise more than 100 megapixels, are refused before the dialog opens.
#include "../support/CommandDriver.h"

#include "../modalanswers.h"

#include "commands/base/CommandPrompts.h"
#include "commands/base/ImageInput.h"
#include "dialogs/trace/TraceDialog.h"
#include "docfile/DocWriters.h"
#include "document/ElementHelpers.h"

#include <doctest/doctest.h>

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPushButton>

using namespace cmdtests;

namespace {

constexpr const char* kError = "Image could not be loaded, or was not valid.";

// A 1000 x 500 picture: a black 800 x 400 rectangle with a white 400 x 200 window in it, so the
// trace gives an outline and a hole.
QString framePicture(const tsupport::TempDir& dir)
{
    const std::string png = dir.file("frame.png");
    const tsupport::ProcessResult made =
        tsupport::RunProgram("/usr/bin/env", {"convert", "-size", "1000x500", "xc:white", "-fill", "black",
                                              "-draw", "rectangle 100,50 899,449", "-fill", "white", "-draw",
                                              "rectangle 300,150 699,349", png});
    REQUIRE_MESSAGE(made.exitCode == 0, made.err);
    return QString::fromStdString(png);
}

// Traces with the dialog's own button and accepts with Ok.
int traceAndAccept(QDialog* d)
{
    auto* dialog = qobject_cast<TraceDialog*>(d);
    if (!dialog)
        return int(QDialog::Rejected);
    dialog->findChild<QPushButton*>("updateButton")->click();
    dialog->findChild<QPushButton*>("okButton")->click();
    return dialog->result();
}

// The bounding box of the exported SVG as svgelements reads it, in millimetres: x0 y0 x1 y1.
std::vector<double> svgBoundsMm(const QString& svg)
{
    const tsupport::ProcessResult r = tsupport::RunPython(
        "import sys, io, svgelements\n"
        "svg = svgelements.SVG.parse(io.StringIO(sys.stdin.read()))\n"
        "boxes = [e.bbox() for e in svg.elements() if isinstance(e, svgelements.Shape)]\n"
        "boxes = [b for b in boxes if b]\n"
        "k = 25.4 / 96\n"
        "print(len(boxes), min(b[0] for b in boxes) * k, min(b[1] for b in boxes) * k,\n"
        "      max(b[2] for b in boxes) * k, max(b[3] for b in boxes) * k, svg.height * k)\n",
        {}, svg.toStdString());
    REQUIRE_MESSAGE(r.exitCode == 0, r.err);
    std::vector<double> values;
    for (const QString& v : QString::fromStdString(r.out).split(' ', Qt::SkipEmptyParts))
        values.push_back(v.trimmed().toDouble());
    REQUIRE(values.size() == 6);
    return values;
}

} // namespace

TEST_CASE("Trace: a path and Base64 bytes both trace to one selected group 300 x 150 mm at the origin")
{
    tsupport::TempDir dir;
    const QString picture = framePicture(dir);
    QFile file(picture);
    REQUIRE(file.open(QIODevice::ReadOnly));
    const QString base64 = QString::fromLatin1(file.readAll().toBase64());

    for (const QString& parameter : {picture, base64}) {
        CAPTURE(parameter.left(40).toStdString());
        CommandDriver d;
        QStringList fileDialogs;
        d.window().boxes().openFileName = [&](QWidget*, const QString& caption, const QString&,
                                              const QString&) {
            fileDialogs << caption;
            return QString();
        };
        DialogAnswers answers(traceAndAccept);
        const CommandResult r = d.run("Trace", {parameter});
        CHECK(r.status == CommandResult::Ok);
        CHECK(fileDialogs.isEmpty());
        CHECK(answers.shown == QStringList{"Image Tracing"});

        const CADDoc::ElementList elements = d.doc()->elements();
        REQUIRE(elements.size() == 2);
        const QString group = elements[0]->outerGroupId();
        CHECK_FALSE(group.isEmpty());
        for (const auto& e : elements) {
            CHECK(e->outerGroupId() == group);
            CHECK(e->layer().uuid == d.doc()->activeLayerId());
        }
        CHECK(d.doc()->selectedElements() == elements);
        const QRectF bounds = boundingRectOf(elements);
        CHECK(std::abs(bounds.x()) < 1e-6);
        CHECK(std::abs(bounds.y()) < 1e-6);
        CHECK(std::max(bounds.width(), bounds.height()) == doctest::Approx(300.0));
        CHECK(bounds.height() == doctest::Approx(150.0).epsilon(0.005));

        // An outside reader of the exported selection sees the same drawing.
        int count = 0;
        const std::vector<double> svg = svgBoundsMm(DocWriters::toSvg(d.doc(), 2, count));
        CHECK(count == 2);
        CHECK(svg[0] == 2);
        CHECK(std::abs(svg[1]) < 0.01);
        CHECK(svg[3] == doctest::Approx(300.0).epsilon(0.001));
        CHECK(svg[4] - svg[2] == doctest::Approx(150.0).epsilon(0.005));
        CHECK(svg[4] == doctest::Approx(svg[5]).epsilon(0.001)); // lower edge on the page's y = 0

        CHECK(d.undoNames() == QStringList{"New Elements"});
        d.doc()->undo();
        CHECK(d.doc()->elements().isEmpty());
        CHECK(d.boxes().isEmpty());
    }
}

TEST_CASE("Trace refuses what is no picture it may read, before any dialog")
{
    tsupport::TempDir dir;
    const QString text = QString::fromStdString(dir.file("notes.png"));
    tsupport::WriteBytes(text.toStdString(), "not a picture");
    // Formats an installed plug-in reads, but which the program does not offer.
    const QString svg = QString::fromStdString(dir.file("frame.svg"));
    tsupport::WriteBytes(svg.toStdString(), "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'>"
                                            "<rect width='20' height='10'/></svg>");
    REQUIRE_FALSE(QImage(svg).isNull());
    const QString ico = QString::fromStdString(dir.file("frame.ico"));
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::black);
    REQUIRE(icon.save(ico, "ICO"));
    // A whole, valid 20000 x 20000 PNG of one bit per pixel: 50 kB that would decode to 50 MB.
    const QString huge = QString::fromStdString(dir.file("huge.png"));
    REQUIRE(
        tsupport::RunPython("import struct, sys, zlib\n"
                            "def chunk(kind, data):\n"
                            "    return struct.pack('>I', len(data)) + kind + data + "
                            "struct.pack('>I', zlib.crc32(kind + data))\n"
                            "ihdr = struct.pack('>IIBBBBB', 20000, 20000, 1, 0, 0, 0, 0)\n"
                            "idat = zlib.compress(b'\\0' * 2501 * 20000, 9)\n"
                            "open(sys.argv[1], 'wb').write(b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', ihdr)"
                            " + chunk(b'IDAT', idat) + chunk(b'IEND', b''))\n",
                            {huge.toStdString()})
            .exitCode == 0);
    REQUIRE(QImageReader(huge).size() == QSize(20000, 20000));
    QFile hugeFile(huge);
    REQUIRE(hugeFile.open(QIODevice::ReadOnly));
    const QString hugeBase64 = QString::fromLatin1(hugeFile.readAll().toBase64());

    const struct
    {
        const char* name;
        QString parameter;
    } cases[] = {
        {"neither a file nor Base64", "no such picture"},
        {"a text file", text},
        {"an SVG file", svg},
        {"an icon file", ico},
        {"a header of 400 megapixels", huge},
        {"the same header in Base64", hugeBase64},
    };
    for (const auto& c : cases) {
        CAPTURE(c.name);
        CommandDriver d;
        DialogAnswers answers(traceAndAccept);
        const CommandResult r = d.run("Trace", {c.parameter});
        CHECK(r.status == CommandResult::Error);
        CHECK(r.message == kError);
        CHECK(answers.shown.isEmpty());
        CHECK(d.doc()->elements().isEmpty());
        CHECK(d.undoNames().isEmpty());
    }
}

TEST_CASE("picture sizes: up to 100 megapixels are read, one pixel more is not")
{
    const struct
    {
        QSize size;
        bool accepted;
    } cases[] = {
        {{10000, 10000}, true},  {{10000, 10001}, false}, {{100000000, 1}, true}, {{100000001, 1}, false},
        {{20000, 20000}, false}, {{0, 10}, false},        {{-1, -1}, false},      {{1, 1}, true},
    };
    for (const auto& c : cases) {
        CAPTURE(c.size.width());
        CAPTURE(c.size.height());
        CHECK(imageinput::acceptsSize(c.size) == c.accepted);
    }
}

TEST_CASE("Trace without a parameter asks for a file; Cancel in either place, or no outline, adds nothing")
{
    tsupport::TempDir dir;
    const QString picture = framePicture(dir);
    CommandDriver d;

    QString chosen;
    QStringList captions;
    d.window().boxes().openFileName = [&](QWidget*, const QString& caption, const QString&, const QString&) {
        captions << caption;
        return chosen;
    };

    // The file dialog cancelled.
    {
        DialogAnswers answers(traceAndAccept);
        const CommandResult r = d.run("Trace");
        CHECK(r.status == CommandResult::Error);
        CHECK(r.message == kError);
        CHECK(answers.shown.isEmpty());
    }
    // A file chosen, the tracing dialog cancelled.
    chosen = picture;
    {
        DialogAnswers answers([](QDialog* dialog) {
            dialog->findChild<QPushButton*>("cancelButton")->click();
            return dialog->result();
        });
        CHECK(d.run("Trace").status == CommandResult::Ok);
        CHECK(answers.shown == QStringList{"Image Tracing"});
    }
    // Accepted without any outline: nothing to place.
    {
        DialogAnswers answers([](QDialog*) { return int(QDialog::Accepted); });
        CHECK(d.run("Trace").status == CommandResult::Ok);
    }
    CHECK(d.doc()->elements().isEmpty());
    CHECK(d.undoNames().isEmpty());
    // Chosen and accepted: the file's folder is remembered.
    {
        DialogAnswers answers(traceAndAccept);
        CHECK(d.run("Trace").status == CommandResult::Ok);
    }
    CHECK(captions == QStringList{"Open File", "Open File", "Open File", "Open File"});
    CHECK(d.doc()->elements().size() == 2);
    CHECK(QuarvelApp::instance()->lastBackgroundFolder() == picture);
}
