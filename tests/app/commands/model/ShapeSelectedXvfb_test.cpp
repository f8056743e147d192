// "ShapeSelected" in the main window on a real X display with Mesa's OpenGL: a selected circle
// shaped, Show 3D pressed, the window photographed as another X client sees it (the 3D view's part
// holds more than a few colours, so the shaped relief is drawn), and Done leaving the shape in the model.
// With QUARVEL_SCREENSHOT_DIR set the screenshot is kept there as "shape-selected.png".

#include "modeltests.h"

#include "panes/ModelShapePane.h"
#include "relief/shapes/VectorShape.h"
#include "simulation/SimulationWidget.h"

#include "picturepath.h"
#include "testsupport.h"
#include "xshot.h"

#include <QSet>
#include <QStandardPaths>

using namespace cmdtests;
using namespace modeltests;

namespace {

// Distinct colours of the picture: one flat colour when the view shows nothing.
int colourCount(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    QSet<QRgb> colours;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            colours.insert(row[x] & 0xFFFFFF);
    }
    return colours.size();
}

} // namespace

TEST_CASE("ShapeSelected under Xvfb: the shaped circle shows in the 3D view and stays after Done")
{
    const char* childFlag = "QUARVEL_SHAPE_SELECTED_XVFB_CHILD";
    if (qEnvironmentVariableIsSet(childFlag)) {
        CommandDriver d;
        d.doc()->setDisplayMM(true);
        d.window().resize(1200, 800);
        REQUIRE(QTest::qWaitForWindowExposed(&d.window(), 120000));
        auto& m = model(d);
        select(d.doc(), {circle(150, 150, 80)});
        const int before = m.componentCount();

        tsupport::TempDir dir;
        const QString png = tsupport::PicturePath(dir.path(), "shape-selected.png");
        sim::SimulationWidget* view = d.window().simulationWidget();
        REQUIRE(view);
        QRect viewArea;
        xshot::Shot shot;
        std::size_t triangles = 0;
        QObject listener;
        QObject::connect(&m, &qvArtDoc::renderDataComplete, &listener,
                         [&](tri_vec_ptr mesh) { triangles = mesh ? mesh->size() : 0; });

        const CommandResult result = d.run("ShapeSelected", [&] {
            auto* pane = qobject_cast<ModelShapePane*>(d.dockedForm());
            REQUIRE(pane);
            click(child<QPushButton>(pane, "show3dButton"));
            CHECK(d.window().simulationVisible());
            CHECK(view->showsSimulation() == false);
            CHECK(view->materialIndex() == 3);
            // The relief mesh reaches the view, which repaints every 30 ms: the window is
            // photographed until the view's part of it shows the shaded relief.
            REQUIRE_MESSAGE(tsupport::WaitUntil([&] { return triangles > 0; }),
                            "no relief mesh reached the view");
            CHECK_FALSE(view->glFailed());
            viewArea = QRect(view->mapTo(&d.window(), QPoint(0, 0)), view->size());
            shot = xshot::takeUntil(d.window().winId(), png,
                                    "the shaded relief in the view's part of the window",
                                    [&](const QImage& image, std::string& seen) {
                                        const int colours = colourCount(image.copy(viewArea));
                                        seen = std::to_string(colours) + " colours in the view's part";
                                        return colours > 16;
                                    });
            click(child<QPushButton>(pane, "doneButton"));
        });
        CHECK(result.status == CommandResult::Ok);
        CHECK_FALSE(d.window().simulationVisible());
        REQUIRE(m.componentCount() == before + 1);
        const auto shape = std::dynamic_pointer_cast<VectorShape>(m.component(before));
        REQUIRE(shape);
        CHECK(QString::fromStdString(shape->name()).startsWith("Shape"));
        CHECK(d.undoNames().last() == "Create Shape Component");

        REQUIRE(viewArea.width() > 100);
        REQUIRE_MESSAGE(shot.ready, shot.report);
        CHECK(colourCount(shot.image.copy(viewArea)) > 16);
        return;
    }

    REQUIRE_MESSAGE(!QStandardPaths::findExecutable("xvfb-run").isEmpty(), "xvfb-run is not installed");
    REQUIRE_MESSAGE(!QStandardPaths::findExecutable("import").isEmpty(), "ImageMagick is not installed");
    const tsupport::ProcessResult child = tsupport::RunUnderXvfb(childFlag, "ShapeSelected under Xvfb*");
    REQUIRE(child.finished);
    const QString out = QString::fromStdString(child.out);
    INFO(out.right(4000).toStdString());
    CHECK(child.exitCode == 0);
    CHECK(out.contains("Status: SUCCESS!"));
}
