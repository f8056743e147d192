// A five-layer panel on a real X display, photographed by ImageMagick: the picture is not of one
// colour, and the middle of every swatch has its layer's colour. With QUARVEL_SCREENSHOT_DIR set
// (the test script sets it) the picture is kept there as "layers-panel.png".

#include "layerui/LayerList.h"
#include "layerui/LayerWidget.h"

#include "../document/docfixture.h"

#include "layerui/ColorArea.h"
#include "picturepath.h"
#include "shell/AppFonts.h"
#include "xshot.h"

#include <doctest/doctest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace {

// ImageMagick's answer to identify -format FORMAT on the file; empty when it failed.
QString identify(const QString& format, const QString& image)
{
    QProcess p;
    p.start(QStringLiteral("identify"), {QStringLiteral("-format"), format, image});
    // A failed start also makes waitForFinished return false, so a missing program gives an empty
    // answer, as a timeout or a non-zero exit does.
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return QString();
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
}

} // namespace

// The case runs in two processes: the outer run passes the flag's name and a filter for this title
// to RunUnderXvfb, and the run that finds the flag set draws the panel and checks the picture.
TEST_CASE("layers panel under Xvfb: a five-layer panel photographed")
{
    const char* childFlag = "QUARVEL_LAYER_LIST_XVFB_CHILD";
    if (qEnvironmentVariableIsSet(childFlag)) {
        loadBuiltinFonts();
        doctests::DocFixture f;
        std::vector<Layer> layers;
        const std::vector<NamedColor> colors = defaultLayerColors();
        const char* names[] = {"Outline", "Pocket", "<b>Engrave</b>", "Hidden", "Locked"};
        for (int i = 0; i < 5; ++i) {
            Layer l = doctests::layerNamed(names[i], i != 3, i == 4);
            // Takes every third default colour, indices 0, 3, 6, 9 and 12, so the list must hold
            // at least thirteen; operator[] does not check.
            const int rgb = colors[static_cast<std::size_t>(i) * 3].value;
            // The value is packed as 0xRRGGBB: 0x12AB34 would split into 0x12, 0xAB and 0x34.
            l.red = (rgb >> 16) & 0xFF;
            l.green = (rgb >> 8) & 0xFF;
            l.blue = rgb & 0xFF;
            layers.push_back(l);
        }
        f.doc->setLayers(layers);
        f.doc->setActiveLayer(layers[1].uuid);
        LayerList list;
        list.setDocument(f.doc.get());
        list.resize(300, 200);
        list.setCurrentRow(2);
        list.show();
        REQUIRE(QTest::qWaitForWindowExposed(&list, 120000));
        tsupport::TempDir dir;
        const QString png = tsupport::PicturePath(dir.path(), "layers-panel.png");
        const xshot::Shot shot = xshot::takeDrawn(list, png);
        REQUIRE_MESSAGE(shot.ready, shot.report);

        CHECK(identify("%wx%h", png) == "300x200");
        // A failed identify gives an empty string, which toInt turns into 0, so it fails the check
        // just as a one-colour picture does.
        const int unique = identify("%k", png).toInt();
        CHECK(unique > 1);
        for (int i = 0; i < 5; ++i) {
            CAPTURE(i);
            ColorArea* swatch = list.rowWidget(i)->swatch();
            // The swatch's centre in the list's coordinates serves as a picture position, which
            // holds because the picture is as large as the list, 300x200.
            const QPoint middle = swatch->mapTo(&list, QPoint(swatch->width() / 2, swatch->height() / 2));
            // For a centre at (20, 15) this appends [1x1+20+15], so identify reads that one pixel,
            // which is then p{0,0}.
            const QString pixel = QStringLiteral("%1[1x1+%2+%3]").arg(png).arg(middle.x()).arg(middle.y());
            const QString hex = identify("%[hex:u.p{0,0}]", pixel);
            const QColor want(layers[static_cast<std::size_t>(i)].red,
                              layers[static_cast<std::size_t>(i)].green,
                              layers[static_cast<std::size_t>(i)].blue);
            // Keeps the six RGB digits, dropping any that follow, and compares them with QColor's
            // #rrggbb less its hash sign.
            CHECK(hex.left(6).toUpper() == want.name().mid(1).toUpper());
        }
        // Without this return the child would go on to launch a child of its own.
        return;
    }

    REQUIRE_MESSAGE(!QStandardPaths::findExecutable("xvfb-run").isEmpty(), "xvfb-run is not installed");
    REQUIRE_MESSAGE(!QStandardPaths::findExecutable("import").isEmpty(), "ImageMagick is not installed");
    REQUIRE_MESSAGE(!QStandardPaths::findExecutable("identify").isEmpty(), "ImageMagick is not installed");
    const tsupport::ProcessResult child = tsupport::RunUnderXvfb(childFlag, "layers panel under Xvfb*");
    REQUIRE(child.finished);
    const QString out = QString::fromStdString(child.out);
    // doctest prints this tail of the child's output only when a check below fails.
    INFO(out.right(4000).toStdString());
    CHECK(child.exitCode == 0);
    CHECK(out.contains("Status: SUCCESS!"));
}
