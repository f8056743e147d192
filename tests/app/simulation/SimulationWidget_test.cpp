// The simulation view: wheel, drag and material tables, the preparation worker's hand-over (newest
// data wins, tiles reused by identity), its lifetime, and what it draws under Mesa on a virtual
// display, judged by ImageMagick's pixel reads of the grabbed frame.
#include "app/CentralPages.h"
#include "simfixture.h"

#include "app/QuarvelWindow.h"
#include "cad2d/Parameter.h"
#include "commands/base/CommandManager.h"
#include "document/ElementHelpers.h"
#include "simulation/SimulationWidget.h"
#include "simulation/render/FlatMeshRenderer.h"
#include "simulation/render/MeshRenderer.h"
#include "simulation/render/vxcamera.h"
#include "toolpaths/ToolpathTile.h"
#include "toolpaths/kinds/PocketToolpath.h"

#include "capturedlog.h"
#include "conditionwait.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QMainWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTest>
#include <QVector4D>
#include <QWheelEvent>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <string>
#include <utility>
#include <vector>

using namespace sim;
using namespace simtest;

namespace {

const char* const kChildFlag = "QUARVEL_GL_VIEW_CHILD";

bool IsChild()
{
    return qEnvironmentVariableIsSet(kChildFlag);
}

// Records the calls the view makes.
class SpyCamera : public vxCamera
{
public:
    void ZoomAt(int steps, int x, int y) override
    {
        calls.push_back("ZoomAt " + std::to_string(steps) + " " + std::to_string(x) + " " +
                        std::to_string(y));
        inZoomAt = true;
        vxCamera::ZoomAt(steps, x, y);
        inZoomAt = false;
    }
    // ZoomAt zooms through Zoom: only the view's own calls are recorded.
    void Zoom(int steps) override
    {
        if (!inZoomAt)
            calls.push_back("Zoom " + std::to_string(steps));
        vxCamera::Zoom(steps);
    }
    void Rotate(int dx, int dy) override
    {
        calls.push_back("Rotate " + std::to_string(dx) + " " + std::to_string(dy));
        vxCamera::Rotate(dx, dy);
    }
    std::vector<std::string> calls;
    bool inZoomAt = false;
};

SpyCamera* Spy(SimulationWidget& view)
{
    auto camera = std::make_unique<SpyCamera>();
    camera->Resize(view.width(), view.height());
    SpyCamera* raw = camera.get();
    view.setCamera(std::move(camera));
    return raw;
}

void Wheel(QWidget& w, int delta, QPointF at = QPointF(20.7, 30.2))
{
    QWheelEvent event(at, w.mapToGlobal(at.toPoint()), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&w, &event);
}

void Mouse(QWidget& w, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, w.mapToGlobal(at.toPoint()), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &event);
}

tri_vec_ptr Square(float x0, float y0, float size, float z)
{
    const Pointf a{x0, y0, z}, b{x0 + size, y0, z}, c{x0 + size, y0 + size, z}, d{x0, y0 + size, z};
    return std::make_shared<std::vector<tri>>(std::vector<tri>{{b, a, d}, {c, b, d}});
}

SimulationDataPtr Data(std::vector<tri_vec_ptr> tiles)
{
    auto d = std::make_shared<SimulationData>();
    d->tiles = std::move(tiles);
    StripList feed;
    feed.startLine(Point(0, 0, 1), Point(10, 0, 1));
    feed.extendLine(Point(10, 10, 1));
    d->feedLines = feed.snapshot();
    return d;
}

// The worker blocks inside its first run until released.
struct Gate
{
    std::mutex mutex;
    std::condition_variable wake;
    bool entered = false;
    bool open = false;
    std::vector<SimulationDataPtr> seen;

    std::function<void(const SimulationDataPtr&)> observer()
    {
        return [this](const SimulationDataPtr& d) {
            std::unique_lock<std::mutex> lock(mutex);
            seen.push_back(d);
            entered = true;
            wake.notify_all();
            wake.wait(lock, [this] { return open; });
        };
    }
    void waitEntered()
    {
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait(lock, [this] { return entered; });
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        wake.notify_all();
    }
    std::size_t count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return seen.size();
    }
};

// ---- Drawing checks (child process on a virtual display)

// ImageMagick's reading of the pixels of a square of radius r about (x, y), as "r,g,b" triples.
std::vector<QColor> MagickPixels(const std::string& png, int x, int y, int r)
{
    const std::string crop = std::to_string(2 * r + 1) + "x" + std::to_string(2 * r + 1) + "+" +
                             std::to_string(x - r) + "+" + std::to_string(y - r);
    const auto out = tsupport::RunProgram("convert", {png, "-crop", crop, "-depth", "8", "txt:-"});
    REQUIRE_MESSAGE(out.exitCode == 0, out.err);
    std::vector<QColor> colours;
    const QRegularExpression pixel(R"(: \((\d+),(\d+),(\d+))");
    for (auto it = pixel.globalMatch(QString::fromStdString(out.out)); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        colours.emplace_back(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    }
    return colours;
}

QColor MagickPixel(const std::string& png, const QPoint& p)
{
    const auto colours = MagickPixels(png, p.x(), p.y(), 0);
    REQUIRE(colours.size() == 1);
    return colours[0];
}

// The mean brightness (r + g + b) of a square about a pixel: the material pictures are noisy.
double Mean(const std::string& png, const QPoint& p, int r)
{
    const auto colours = MagickPixels(png, p.x(), p.y(), r);
    REQUIRE_FALSE(colours.empty());
    double sum = 0;
    for (const QColor& c : colours)
        sum += c.red() + c.green() + c.blue();
    return sum / double(colours.size());
}

// The pixels of the box around a model segment's projection, a few pixels wider.
std::vector<QColor> AlongSegment(const std::string& png, const QPoint& a, const QPoint& b)
{
    const QRect box = QRect(a, b).normalized().adjusted(-3, -3, 3, 3);
    const QPoint c = box.center();
    return MagickPixels(png, c.x(), c.y(), std::max(box.width(), box.height()) / 2);
}

bool AnyOf(const std::vector<QColor>& colours, const std::function<bool(const QColor&)>& test)
{
    for (const QColor& c : colours)
        if (test(c))
            return true;
    return false;
}

bool Green(const QColor& c)
{
    return c.green() > 200 && c.red() < 60 && c.blue() < 60;
}

bool Red(const QColor& c)
{
    return c.red() > 200 && c.green() < 60 && c.blue() < 60;
}

std::string Describe(const QColor& c)
{
    return std::to_string(c.red()) + "," + std::to_string(c.green()) + "," + std::to_string(c.blue());
}

// Where a model point lands in the view's last frame.
QPoint Pixel(SimulationWidget& view, const Point& p)
{
    const QVector3D ndc = (view.camera().GetProjection() * view.camera().GetModelView() *
                           QVector4D(float(p.x), float(p.y), float(p.z), 1.0f))
                              .toVector3DAffine();
    return QPoint(int((ndc.x() + 1) / 2 * view.width()), int((1 - ndc.y()) / 2 * view.height()));
}

// The grabbed frame, kept beside the test programs for CI to collect.
std::string SaveFrame(const QImage& image, const QString& name)
{
    const QString dir = QCoreApplication::applicationDirPath() + "/artefacts";
    QDir().mkpath(dir);
    const QString path = dir + "/" + name;
    REQUIRE(image.save(path));
    return path.toStdString();
}

// A 100 × 60 × 10 stock cut by RUN; run() restarts the simulation, cuts every move and hands the
// result to the view, publish() hands the current state again.
struct CutStock
{
    explicit CutStock(const Run& run) : doc(100, 60, 10)
    {
        manager = std::make_unique<SimulationManager>(nullptr, doc.doc.get(), scripted({run}));
        REQUIRE(manager->buildActions(doc.doc.get(), std::make_shared<vx::progress>()));
    }
    void run(SimulationWidget& view)
    {
        QObject::connect(manager.get(), &SimulationManager::dataReady, &view,
                         &SimulationWidget::simulationRenderDataReady);
        // The empty stock of the restart is prepared before the cut one is published.
        const int start = view.preparedCount();
        manager->restart();
        REQUIRE(tsupport::WaitUntil([&] { return view.preparedCount() > start; }));
        while (!manager->isFinished())
            manager->step(1000);
        publish(view);
    }
    void publish(SimulationWidget& view)
    {
        const int before = view.preparedCount();
        REQUIRE(manager->publish());
        REQUIRE(tsupport::WaitUntil([&] { return view.preparedCount() > before; }));
    }

    Doc doc;
    std::unique_ptr<SimulationManager> manager;
};

// One slot 3 deep cut by a 10 mm cutter along y = 30: a rapid from the origin, a feed ramp into the
// stock from (10, 30, 5), the slot to x = 90, rapids out and along y = 55 above the stock.
Run SlotRun()
{
    Run run;
    run.tool = flat(10);
    run.moves = {{Point(0, 0, 5), false},   {Point(10, 30, 5), false}, {Point(20, 30, -3), true},
                 {Point(90, 30, -3), true}, {Point(90, 30, 5), false}, {Point(95, 55, 5), false},
                 {Point(40, 55, 5), false}};
    return run;
}

// A V-carve's way: many separate feed moves of 0.1 mm, each reached by a rapid, at a depth that
// swells and shrinks; then a bent zig-zag strip and rapids above the stock.
Run VCarveRun()
{
    Run run;
    run.tool = flat(1);
    for (int k = 0; k < 4000; ++k) {
        const double t = k * 0.1;
        const double x = 5 + std::fmod(t, 90.0), y = 5 + 4.0 * std::floor(t / 90.0);
        const double z = -1 - 0.5 * std::sin(t * 0.7);
        run.moves.push_back({Point(x, y, z), false});
        run.moves.push_back({Point(x + 0.1, y + 0.05 * std::sin(t), z + 0.02), true});
    }
    for (int k = 0; k < 40; ++k)
        run.moves.push_back({Point(5 + 2.2 * k, k % 2 ? 40 : 55, -2 - 0.05 * k), true});
    run.moves.push_back({Point(90, 58, 5), false});
    run.moves.push_back({Point(10, 30, 8), false});
    return run;
}

// The frame tests' view: 320 × 240 on the virtual display.
void ShowFrameView(SimulationWidget& view)
{
    view.resize(320, 240);
    view.show();
    REQUIRE(QTest::qWaitForWindowExposed(&view, tsupport::kConditionWaitMs));
}

QImage Frame(SimulationWidget& view)
{
    view.fitToWindow();
    QImage image = view.grabFramebuffer();
    REQUIRE_FALSE(image.isNull());
    return image;
}

void RunChild(const std::string& testCase)
{
    REQUIRE_MESSAGE(!QStandardPaths::findExecutable("xvfb-run").isEmpty(), "xvfb-run is not installed");
    qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
    qputenv("MESA_DEBUG", "1");
    const tsupport::ProcessResult child = tsupport::RunUnderXvfb(kChildFlag, testCase);
    qunsetenv("MESA_DEBUG");
    REQUIRE(child.finished);
    const QString out = QString::fromStdString(child.out);
    INFO(out.right(6000).toStdString());
    CHECK(child.exitCode == 0);
    CHECK(out.contains("Status: SUCCESS!"));
    CHECK_FALSE(out.contains("Mesa: User error"));
    CHECK_FALSE(out.contains("GL_INVALID"));
}

} // namespace

TEST_CASE("view wheel: notches from accumulated deltas, remainder kept with its sign")
{
    struct Row
    {
        std::vector<int> deltas;
        int steps;
        int remainder;
    };
    for (const Row& row :
         {Row{{15, 15, 15, 15, 15, 15, 15}, 0, -105}, Row{{15, 15, 15, 15, 15, 15, 15, 15}, -24, 0},
          Row{{-250}, 48, 10}, Row{{120}, -24, 0}, Row{{-119}, 0, 119}, Row{{-119, -1}, 24, 0},
          Row{{360}, -72, 0}, Row{{100, -100}, 0, 0}}) {
        int remainder = 0, steps = 0;
        for (int delta : row.deltas)
            steps += SimulationWidget::wheelZoomSteps(remainder, delta);
        INFO("first delta " << row.deltas.front() << " of " << row.deltas.size());
        CHECK(steps == row.steps);
        CHECK(remainder == row.remainder);
    }

    AppFolder folder;
    SimulationWidget view;
    view.resize(200, 100);
    SpyCamera* camera = Spy(view);
    for (int i = 0; i < 7; ++i)
        Wheel(view, 15);
    CHECK(camera->calls.empty());
    Wheel(view, 15);
    REQUIRE(camera->calls.size() == 1);
    // The position is truncated towards zero.
    CHECK(camera->calls[0] == "ZoomAt -24 20 30");
    camera->calls.clear();
    Wheel(view, -250);
    REQUIRE(camera->calls.size() == 1);
    CHECK(camera->calls[0] == "ZoomAt 48 20 30");
    CHECK(view.wheelRemainder() == 10);
}

TEST_CASE("view drags: modes by buttons and modifiers, the first move only records the place")
{
    using M = Qt::KeyboardModifiers;
    struct Row
    {
        Qt::MouseButtons buttons;
        M modifiers;
        SimulationWidget::DragMode mode;
    };
    for (const Row& row :
         {Row{Qt::LeftButton, M(), SimulationWidget::DragRotate},
          Row{Qt::LeftButton, M(Qt::ShiftModifier), SimulationWidget::DragZoom},
          Row{Qt::LeftButton, M(Qt::ControlModifier), SimulationWidget::DragZoom},
          Row{Qt::LeftButton | Qt::RightButton, M(Qt::ControlModifier), SimulationWidget::DragZoom},
          Row{Qt::LeftButton | Qt::RightButton, M(), SimulationWidget::DragRotate},
          Row{Qt::RightButton, M(), SimulationWidget::DragPan},
          Row{Qt::RightButton, M(Qt::ShiftModifier), SimulationWidget::DragPan},
          Row{Qt::MiddleButton, M(), SimulationWidget::DragNone},
          Row{Qt::MiddleButton, M(Qt::ControlModifier), SimulationWidget::DragNone},
          Row{Qt::NoButton, M(), SimulationWidget::DragNone}}) {
        INFO(int(row.buttons) << " " << int(row.modifiers));
        CHECK(SimulationWidget::dragModeFor(row.buttons, row.modifiers) == row.mode);
    }

    AppFolder folder;
    SimulationWidget view;
    view.resize(200, 100);
    SpyCamera* camera = Spy(view);
    // The first move of the widget's life only records where the mouse is.
    Mouse(view, QEvent::MouseButtonPress, QPointF(10, 10), Qt::LeftButton, Qt::LeftButton);
    Mouse(view, QEvent::MouseMove, QPointF(14, 10), Qt::NoButton, Qt::LeftButton);
    CHECK(camera->calls.empty());
    Mouse(view, QEvent::MouseMove, QPointF(20.6, 7.4), Qt::NoButton, Qt::LeftButton);
    REQUIRE(camera->calls.size() == 1);
    CHECK(camera->calls[0] == "Rotate 7 -3");
    Mouse(view, QEvent::MouseButtonRelease, QPointF(21, 7), Qt::LeftButton, Qt::NoButton);

    // A later drag starts from the place of its press; the right button pans the scene with the
    // cursor (screen y grows downwards).
    const Point panBefore = camera->GetPan();
    Mouse(view, QEvent::MouseButtonPress, QPointF(50, 50), Qt::RightButton, Qt::RightButton);
    Mouse(view, QEvent::MouseMove, QPointF(60, 40), Qt::NoButton, Qt::RightButton);
    CHECK(camera->calls.size() == 1);
    CHECK_FALSE(camera->GetPan() == panBefore);
    // The middle button alone moves nothing.
    const Point panAfter = camera->GetPan();
    Mouse(view, QEvent::MouseButtonPress, QPointF(60, 40), Qt::MiddleButton, Qt::MiddleButton);
    Mouse(view, QEvent::MouseMove, QPointF(90, 90), Qt::NoButton, Qt::MiddleButton);
    Mouse(view, QEvent::MouseMove, QPointF(120, 95), Qt::NoButton, Qt::MiddleButton);
    CHECK(camera->calls.size() == 1);
    CHECK(camera->GetPan() == panAfter);
}

TEST_CASE("view properties: materials by name and index, flags emit on every call")
{
    AppFolder folder;
    SimulationWidget view;
    QSignalSpy materialChanged(&view, &SimulationWidget::materialChanged);
    QSignalSpy changed(&view, &SimulationWidget::changed);

    CHECK(view.getMaterials() == QStringList{"Aluminum", "Beech", "Brass", "Cherry", "Pine", "MDF", "Padauk",
                                             "White Wood", "Wood Grain"});
    CHECK(view.material() == "Aluminum");
    CHECK(view.materialIndex() == 0);
    // Every picture of the table is in the resources and decodes.
    for (const SimulationWidget::Material& m : SimulationWidget::materialTable()) {
        const QImage image(m.texture);
        INFO(m.texture.toStdString());
        CHECK_FALSE(image.isNull());
    }
    CHECK(SimulationWidget::materialTable()[3].texture == ":/qml/textures/cherry2.jpg");
    CHECK(SimulationWidget::materialTable()[6].texture == ":/qml/textures/cherry.jpg");

    view.setMaterial("Cherry");
    CHECK(view.materialIndex() == 3);
    CHECK(view.property("material").toString() == "Cherry");
    CHECK(materialChanged.count() == 1);
    // Names are case-sensitive; indexes outside the table and the index in use change nothing.
    for (const QString& name : {QString("cherry"), QString(), QString("Oak")})
        view.setMaterial(name);
    for (int index : {9, -1, 100, 3})
        view.setMaterialIndex(index);
    CHECK(view.materialIndex() == 3);
    CHECK(materialChanged.count() == 1);
    view.setMaterialIndex(8);
    CHECK(view.material() == "Wood Grain");
    CHECK(materialChanged.count() == 2);

    view.setToolpathVisible(true);
    view.setToolpathVisible(true);
    CHECK(changed.count() == 2);
    view.setRapidsVisible(true);
    view.setToolpathVisible(false);
    CHECK_FALSE(view.rapidsVisible());
    CHECK_FALSE(view.property("rapidsVisible").toBool());
    view.setToolpathVisible(true);
    CHECK(view.rapidsVisible());
    view.setSimulationVisible(false);
    view.setCutterVisible(false);
    CHECK(changed.count() == 7);
    CHECK(view.sizeHint() == QSize(400, 400));
    CHECK(view.minimumSizeHint() == QSize(50, 50));

    // The content switch takes effect at the next paint; nothing is emitted.
    view.showModelData();
    CHECK_FALSE(view.showsSimulation());
    view.showSimulationData();
    CHECK(view.showsSimulation());
    CHECK(changed.count() == 7);
}

TEST_CASE("view hand-over: the newest data wins, tiles are reused by identity")
{
    AppFolder folder;
    tsupport::CapturedLog log;
    SimulationWidget view;
    Gate gate;
    view.setPrepareObserver(gate.observer());

    const tri_vec_ptr a = Square(0, 0, 10, 0), b = Square(10, 0, 10, 0);
    tri_vec_ptr c = Square(20, 0, 10, -2);
    view.simulationRenderDataReady(Data({a, b}));
    gate.waitEntered();
    // Three sets while the first is prepared: only the last one is prepared next.
    SimulationDataPtr last = Data({a, b, c});
    view.simulationRenderDataReady(Data({a}));
    view.simulationRenderDataReady(Data({b}));
    view.simulationRenderDataReady(last);
    gate.release();
    REQUIRE(tsupport::WaitUntil([&] { return view.preparedCount() == 2; }));
    REQUIRE(gate.count() == 2);
    CHECK(gate.seen[1].get() == last.get());
    CHECK(log.Contains("SimulationWidget PREPARE TASK - 2 new tiles, 0 still valid 4 triangles in"));
    CHECK(log.Contains("SimulationWidget PREPARE TASK - 1 new tiles, 2 still valid 6 triangles in"));
    CHECK(view.showsSimulation());
    const vx::Bounds box = view.simulationRenderer()->getBounds();
    CHECK(box.GetMax().x == doctest::Approx(30));
    CHECK(box.GetMin().z == doctest::Approx(-2));
    CHECK(view.feedVertexCount() == 3);
    CHECK(view.rapidVertexCount() == 0);
    CHECK(view.sceneBounds().GetMax().z == doctest::Approx(1));

    // The same tile objects again: nothing is rebuilt.
    view.simulationRenderDataReady(Data({a, b, c}));
    REQUIRE(tsupport::WaitUntil([&] { return view.preparedCount() == 3; }));
    CHECK(log.Count("SimulationWidget PREPARE TASK - 0 new tiles, 3 still valid 6 triangles in") == 1);

    // A tile the manager replaced is rebuilt although its triangles are equal...
    const tri_vec_ptr c2 = std::make_shared<std::vector<tri>>(*c);
    view.simulationRenderDataReady(Data({a, b, c2}));
    REQUIRE(tsupport::WaitUntil([&] { return view.preparedCount() == 4; }));
    CHECK(log.Contains("SimulationWidget PREPARE TASK - 1 new tiles, 3 still valid 6 triangles in"));
    // ...and the old tile's entry goes once nothing holds its mesh.
    std::weak_ptr<std::vector<tri>> oldC = c;
    c.reset();
    last.reset();
    {
        std::lock_guard<std::mutex> lock(gate.mutex);
        gate.seen.clear();
    }
    CHECK(oldC.expired());
    view.simulationRenderDataReady(Data({a, b, c2}));
    REQUIRE(tsupport::WaitUntil([&] { return view.preparedCount() == 5; }));
    CHECK(log.Count("SimulationWidget PREPARE TASK - 0 new tiles, 3 still valid 6 triangles in") == 2);

    // Clearing empties the lines and the stock at once; the tile cache stays.
    view.clearSimulationData();
    CHECK(view.feedVertexCount() == 0);
    CHECK(view.simulationRenderer()->getBounds().GetMax().x == doctest::Approx(1));
    view.simulationRenderDataReady(Data({a, b, c2}));
    REQUIRE(tsupport::WaitUntil([&] { return view.preparedCount() == 6; }));
    CHECK(log.Count("SimulationWidget PREPARE TASK - 0 new tiles, 3 still valid 6 triangles in") == 3);
}

TEST_CASE("view hand-over: cutter mesh rebuilt only for a new object, model data switches content")
{
    AppFolder folder;
    tsupport::CapturedLog log;
    SimulationWidget view;
    const tri_vec_ptr cutter = Square(-1, -1, 2, 0);
    view.simulationCutterLocation(cutter, QVector3D(10, 20, 5));
    CHECK(view.cutterRenderer()->offset() == QVector3D(10, 20, 5));
    CHECK(view.cutterRenderer()->getBounds().GetMax().x == doctest::Approx(1));
    view.simulationCutterLocation(cutter, QVector3D(11, 20, 5));
    CHECK(view.cutterRenderer()->offset() == QVector3D(11, 20, 5));
    view.simulationCutterLocation(Square(-3, -3, 6, 0), QVector3D(0, 0, 0));
    CHECK(view.cutterRenderer()->getBounds().GetMax().x == doctest::Approx(3));

    // The worker bears the first 15 bytes of its name, all Linux keeps.
    std::string threadName;
    view.setPrepareObserver([&threadName](const SimulationDataPtr&) {
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        threadName = name;
    });
    view.simulationRenderDataReady(Data({Square(0, 0, 5, 0)}));
    REQUIRE(tsupport::WaitUntil([&] { return view.preparedCount() == 1; }));
    CHECK(threadName == "SimulationWidge");
    CHECK(log.Contains("SimulationWidget - starting the worker \"SimulationWidget - Prep sim data\""));
    CHECK(std::string(SimulationWidget::kPrepName) == "SimulationWidget - Prep sim data");
    CHECK(view.showsSimulation());
    view.modelRenderDataReady(Square(0, 0, 50, 3), 2.5);
    CHECK_FALSE(view.showsSimulation());
    CHECK(log.Contains("SimulationWidget::modelRenderDataReady - Get 2 triangles"));
    CHECK(view.modelRenderer()->getBounds().GetMax().x == doctest::Approx(50));
    // The scene holds the relief and the lines.
    CHECK(view.sceneBounds().GetMax().x == doctest::Approx(50));
    view.clearSimulationData();
    CHECK(view.showsSimulation());
}

TEST_CASE("view lifetime: destroyed while preparing, cleanup twice, data after cleanup")
{
    AppFolder folder;
    // Enough tiles that the worker is still busy when the view goes.
    std::vector<tri_vec_ptr> tiles;
    for (int i = 0; i < 400; ++i) {
        auto mesh = std::make_shared<std::vector<tri>>();
        for (int k = 0; k < 100; ++k)
            mesh->push_back((*Square(float(i), float(k), 1, 0))[0]);
        tiles.push_back(mesh);
    }
    for (int round = 0; round < 3; ++round) {
        auto view = std::make_unique<SimulationWidget>();
        std::atomic<bool> entered{false};
        view->setPrepareObserver([&entered](const SimulationDataPtr&) { entered = true; });
        view->simulationRenderDataReady(Data(tiles));
        view->simulationRenderDataReady(Data(tiles));
        REQUIRE(tsupport::WaitUntil([&] { return entered.load(); }));
        view.reset();
    }

    SimulationWidget view;
    view.cleanup();
    view.cleanup();
    CHECK(view.simulationRenderer().get() == nullptr);
    CHECK(view.modelRenderer().get() == nullptr);
    view.simulationRenderDataReady(Data({Square(0, 0, 5, 0)}));
    view.simulationCutterLocation(Square(0, 0, 1, 0), QVector3D(1, 2, 3));
    view.modelRenderDataReady(Square(0, 0, 5, 0), 1);
    view.clearSimulationData();
    REQUIRE(tsupport::WaitUntil([&] { return view.preparedCount() == 1; }));
    CHECK(view.sceneBounds().IsValid());
    view.fitToWindow();
    view.resetView();
}

TEST_CASE("view under Mesa: clear colour, darker floor, green feed and red rapid lines")
{
    if (!IsChild())
        return RunChild("view under Mesa: clear colour*");

    AppFolder folder;
    SimulationWidget view;
    ShowFrameView(view);
    CutStock stock(SlotRun());
    stock.run(view);

    QImage image = Frame(view);
    CHECK(view.glDescription().contains("(OpenGL "));
    CHECK_FALSE(view.glFailed());
    CHECK(view.hasLineProgram());
    // Each tile went into a buffer once and gave up its floats.
    CHECK(view.simulationRenderer()->bufferCount() > 0);
    const SimulationWidget::MemoryUse use = view.memoryUse();
    CHECK(use.clientVertexBytes == 0);
    CHECK(use.bufferBytes > 0);
    // The view took every tile: the field keeps none of their triangles.
    CHECK(stock.manager->cutsim().meshBytes() == 0);

    const std::string png = SaveFrame(image, "simulation-view.png");
    const QColor corner = MagickPixel(png, QPoint(1, 1));
    const double top = Mean(png, Pixel(view, Point(50, 50, 0)), 4);
    const double floor = Mean(png, Pixel(view, Point(50, 33, -3)), 4);
    // The visible part of the feed ramp, above the stock's top, and a rapid above the stock.
    const QPoint rampA = Pixel(view, Point(10, 30, 5)), rampB = Pixel(view, Point(16, 30, 0));
    const QPoint rapidA = Pixel(view, Point(80, 55, 5)), rapidB = Pixel(view, Point(60, 55, 5));
    INFO("corner " << Describe(corner) << " top " << top << " floor " << floor);
    CHECK(corner == QColor(241, 241, 241));
    CHECK(top < 3 * 241 - 30);
    // The floor is shaded darker than the uncut top: 3 mm down a 10 mm stock, 0.6 + 0.4 · 0.7² of it.
    CHECK(floor < top * 0.9);
    CHECK(floor > top * 0.7);
    CHECK(AnyOf(AlongSegment(png, rampA, rampB), Green));
    CHECK(AnyOf(AlongSegment(png, rapidA, rapidB), Red));

    // The stock hidden: the feed lines show although the toolpath switch is off; rapids need it.
    view.setSimulationVisible(false);
    view.setToolpathVisible(false);
    image = Frame(view);
    const std::string hidden = SaveFrame(image, "simulation-view-stock-hidden.png");
    CHECK(MagickPixel(hidden, Pixel(view, Point(50, 40, -3))) == QColor(241, 241, 241));
    CHECK(AnyOf(AlongSegment(hidden, Pixel(view, Point(30, 30, -3)), Pixel(view, Point(70, 30, -3))), Green));
    CHECK_FALSE(
        AnyOf(AlongSegment(hidden, Pixel(view, Point(80, 55, 5)), Pixel(view, Point(60, 55, 5))), Red));

    // The model content draws no lines.
    view.setSimulationVisible(true);
    view.setToolpathVisible(true);
    view.modelRenderDataReady(Square(0, 0, 100, -1), 0);
    image = Frame(view);
    const std::string model = SaveFrame(image, "simulation-view-model.png");
    CHECK_FALSE(AnyOf(
        MagickPixels(model, Pixel(view, Point(5, 15, 5)).x(), Pixel(view, Point(5, 15, 5)).y(), 2), Red));
}

// Pixels that differ between two frames of one size.
int Differing(const QImage& a, const QImage& b)
{
    REQUIRE(a.size() == b.size());
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col)
            count += x.pixel(col, row) != y.pixel(col, row);
    return count;
}

int Counted(const QImage& image, const std::function<bool(const QColor&)>& test)
{
    int count = 0;
    for (int row = 0; row < image.height(); ++row)
        for (int col = 0; col < image.width(); ++col)
            count += test(image.pixelColor(col, row));
    return count;
}

// Pixels of A that B does not show within one pixel, telling only lines (either colour) from
// everything else: lines that moved further than that. Feed and rapid lines at one depth may swap
// which of them shows, as any change of a vertex's depth may make them.
int MovedFurther(const QImage& a, const QImage& b)
{
    REQUIRE(a.size() == b.size());
    const auto line = [](const QImage& image, int col, int row) {
        const QColor c = image.pixelColor(col, row);
        return Green(c) || Red(c);
    };
    int count = 0;
    for (int row = 0; row < a.height(); ++row)
        for (int col = 0; col < a.width(); ++col) {
            const bool want = line(a, col, row);
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx) {
                    const int c = col + dx, r = row + dy;
                    near = c >= 0 && r >= 0 && c < b.width() && r < b.height() && line(b, c, r) == want;
                }
            count += !near;
        }
    return count;
}

TEST_CASE("view under Mesa: lines drawn as segments are the very picture of their strips")
{
    if (!IsChild())
        return RunChild("view under Mesa: lines drawn as segments*");

    AppFolder folder;
    SimulationWidget view;
    ShowFrameView(view);

    CutStock stock(VCarveRun());

    // The fitted view, then close up on the V-carve, where a move spans pixels, turned so that
    // lines run every way.
    const auto frames = [&] {
        view.resetView();
        const QImage far = Frame(view);
        const QPoint at = Pixel(view, Point(30, 9, -1));
        view.camera().ZoomAt(-240, at.x(), at.y());
        view.camera().Rotate(30, 20);
        return std::make_pair(far, view.grabFramebuffer());
    };

    // Every segment in every frame: the strips' picture exactly.
    view.setFullLineDetail(true);
    view.setDrawLineStrips(true);
    stock.run(view);
    const auto [strips, stripsNear] = frames();
    view.setDrawLineStrips(false);
    stock.publish(view);
    const auto [segments, segmentsNear] = frames();
    SaveFrame(strips, "simulation-view-strips.png");
    SaveFrame(stripsNear, "simulation-view-strips-near.png");
    SaveFrame(segments, "simulation-view-segments.png");
    SaveFrame(segmentsNear, "simulation-view-segments-near.png");

    // Not an empty comparison: both colours of line show, near and far.
    for (const QImage* image : {&segments, &segmentsNear}) {
        CHECK(Counted(*image, Green) > 500);
        CHECK(Counted(*image, Red) > 50);
    }
    CHECK(Differing(strips, segments) == 0);
    CHECK(Differing(stripsNear, segmentsNear) == 0);

    // In the detail the view needs: from afar fewer segments, each line within 3/8 pixel of
    // where it was, so few pixels change and hardly any line pixel lies further than one from a
    // line pixel of the full picture; close up, every segment and the very same picture.
    view.resetView();
    Frame(view);
    const int allSegments = view.drawnLineSegments();
    view.setFullLineDetail(false);
    const auto [detail, detailNear] = frames();
    SaveFrame(detail, "simulation-view-detail.png");
    view.resetView();
    Frame(view);
    const int linePixels = Counted(segments, [](const QColor& c) { return Green(c) || Red(c); });
    INFO("segments " << view.drawnLineSegments() << " of " << allSegments << ", pixels differing "
                     << Differing(segments, detail) << " of " << linePixels << " line pixels");
    CHECK(view.drawnLineSegments() < allSegments * 3 / 4);
    CHECK(Differing(segments, detail) < linePixels / 20);
    // A line at the depth of the surface it cut may show or hide as its depth moves by the
    // fraction of a pixel: a few pixels may.
    CHECK(MovedFurther(detail, segments) <= linePixels / 100);
    CHECK(MovedFurther(segments, detail) <= linePixels / 100);
    CHECK(Differing(detailNear, segmentsNear) == 0);
}

TEST_CASE("view under Mesa: lines go coarse while the camera moves, and at rest the picture is as before")
{
    if (!IsChild())
        return RunChild("view under Mesa: lines go coarse*");

    AppFolder folder;
    SimulationWidget view;
    ShowFrameView(view);
    CutStock stock(VCarveRun());
    stock.run(view);

    // The picture before the camera ever moved, drawn as it always was.
    view.resetView();
    const QImage still = Frame(view);
    const int stillSegments = view.drawnLineSegments();
    const double zAngle = view.camera().GetZAngle(), xAngle = view.camera().GetXAngle();
    SaveFrame(still, "simulation-view-still.png");
    REQUIRE(Counted(still, Green) > 500);
    REQUIRE_FALSE(view.moving());

    // A drag turns the view; turned back to the same angles it is still moving.
    const auto drag = [&] {
        Mouse(view, QEvent::MouseButtonPress, QPointF(100, 100), Qt::LeftButton, Qt::LeftButton);
        Mouse(view, QEvent::MouseMove, QPointF(100, 100), Qt::NoButton, Qt::LeftButton);
        Mouse(view, QEvent::MouseMove, QPointF(130, 110), Qt::NoButton, Qt::LeftButton);
        Mouse(view, QEvent::MouseButtonRelease, QPointF(130, 110), Qt::LeftButton, Qt::NoButton);
        view.camera().SetRotation(zAngle, xAngle);
    };
    drag();
    REQUIRE(view.moving());
    const QImage moving = view.grabFramebuffer();
    SaveFrame(moving, "simulation-view-moving.png");
    INFO("segments moving " << view.drawnLineSegments() << " of " << stillSegments);
    CHECK(view.drawnLineSegments() < stillSegments / 2);
    CHECK(Counted(moving, Green) > 100);
    CHECK(Differing(moving, still) > 0);

    // The rest delay ends the motion: the lines in full, the very picture of before.
    REQUIRE(tsupport::WaitUntil([&] { return !view.moving(); }));
    CHECK(Differing(view.grabFramebuffer(), still) == 0);
    CHECK(view.drawnLineSegments() == stillSegments);

    // Without the coarse drawing a moving frame is the still one.
    view.setCoarseWhileMoving(false);
    drag();
    REQUIRE(view.moving());
    CHECK(Differing(view.grabFramebuffer(), still) == 0);
    CHECK(view.drawnLineSegments() == stillSegments);
    view.rest();
    CHECK_FALSE(view.moving());

    // The wheel moves the view too.
    Wheel(view, 120);
    CHECK(view.moving());
}

TEST_CASE("view under Mesa: moved to another window it draws again; out of memory reported once")
{
    if (!IsChild())
        return RunChild("view under Mesa: moved to another window*");

    AppFolder folder;
    {
        QMainWindow first, second;
        auto* view = new SimulationWidget;
        first.setCentralWidget(view);
        first.resize(320, 240);
        first.show();
        REQUIRE(QTest::qWaitForWindowExposed(&first, tsupport::kConditionWaitMs));
        CutStock stock(SlotRun());
        stock.run(*view);
        const std::string before = SaveFrame(Frame(*view), "simulation-view-first-window.png");
        const double floorBefore = Mean(before, Pixel(*view, Point(50, 33, -3)), 4);
        CHECK(floorBefore < Mean(before, Pixel(*view, Point(50, 50, 0)), 4) * 0.9);

        // A new top-level window: the old context goes (cleanup), the new one recreates the
        // renderers and the last data is prepared again for them.
        const int prepared = view->preparedCount();
        second.setCentralWidget(view);
        second.resize(320, 240);
        second.show();
        REQUIRE(QTest::qWaitForWindowExposed(&second, tsupport::kConditionWaitMs));
        view->grabFramebuffer();
        REQUIRE(tsupport::WaitUntil([&] { return view->preparedCount() > prepared; }));
        REQUIRE(view->simulationRenderer().get() != nullptr);
        const std::string after = SaveFrame(Frame(*view), "simulation-view-second-window.png");
        const double floorAfter = Mean(after, Pixel(*view, Point(50, 33, -3)), 4);
        INFO("before " << floorBefore << " after " << floorAfter);
        CHECK(floorAfter == doctest::Approx(floorBefore).epsilon(0.02));
        CHECK_FALSE(view->glFailed());
    }

    // Out of memory while the lines go up in initializeGL: no line program, one report, and no
    // GL work afterwards.
    SimulationWidget view;
    CutStock stock(SlotRun());
    stock.run(view);
    int errors = 0;
    view.setGlErrorSource([&errors]() -> GLenum { return ++errors == 1 ? GL_OUT_OF_MEMORY : GL_NO_ERROR; });
    QSignalSpy reported(&view, &SimulationWidget::openGlError);
    view.resize(200, 150);
    view.show();
    REQUIRE(QTest::qWaitForWindowExposed(&view, tsupport::kConditionWaitMs));
    REQUIRE(tsupport::WaitUntil([&] { return reported.count() == 1; }));
    CHECK(reported.at(0).at(0).toString() == "Out of memory");
    CHECK(view.glFailed());
    CHECK_FALSE(view.hasLineProgram());
    const int reads = errors;
    view.grabFramebuffer();
    view.repaint();
    QCoreApplication::processEvents();
    CHECK(errors == reads);
    CHECK(reported.count() == 1);
}

TEST_CASE("view through the main window: a calculated pocket shows on page 1 with its floor")
{
    if (!IsChild())
        return RunChild("view through the main window*");

    AppFolder folder;
    CommandManager::reopenProgramForTests();
    {
        QuarvelWindow window;
        CADDoc* doc = window.document();
        doc->toolpathManager().setSuspended();
        JobSetup job;
        job.width = 120;
        job.height = 120;
        job.thickness = 10;
        job.retract = 5;
        doc->setJobSetup(job, 0);
        auto circle = createCircleElement(60, 60, 30);
        doc->addElement(circle);
        doc->selectElements({circle});
        PocketToolpath* pocket = doc->toolpathManager().addPocketToolpath("{pocket}", nullptr);
        REQUIRE(pocket);
        qvTool tool = pocket->tool();
        tool.setDiameter(6);
        pocket->setTool(tool);
        pocket->setStepdown(2);
        pocket->setStartDepth(Parameter(std::string("0")));
        pocket->setEndDepth(Parameter(std::string("3")));
        pocket->setStepover(2.4);
        REQUIRE(pocket->calculate(ToolpathTile(), doc->toolpathManager().expressionContext(), true));

        window.resize(900, 600);
        window.show();
        REQUIRE(QTest::qWaitForWindowExposed(&window, tsupport::kConditionWaitMs));
        SimulationWidget* view = window.simulationWidget();
        REQUIRE(view);
        QSignalSpy visible(&window, &QuarvelWindow::simulationVisibleChanged);

        SimulationManager manager(nullptr, doc, documentHooks(false));
        QObject::connect(&manager, &SimulationManager::dataReady, view,
                         &SimulationWidget::simulationRenderDataReady);
        QObject::connect(&manager, &SimulationManager::cutterLocation, view,
                         &SimulationWidget::simulationCutterLocation);
        REQUIRE(manager.buildActions(doc, std::make_shared<vx::progress>()));
        const int start = view->preparedCount();
        manager.restart();
        REQUIRE(tsupport::WaitUntil([&] { return view->preparedCount() > start; }));
        while (!manager.isFinished())
            manager.step(2000);
        const int before = view->preparedCount();
        REQUIRE(manager.publish());
        REQUIRE(tsupport::WaitUntil([&] { return view->preparedCount() > before; }));

        window.setSimulationVisible(true);
        CHECK(window.simulationVisible());
        CHECK(window.viewStack()->currentIndex() == 1);
        CHECK(window.viewStack()->currentWidget() == view);
        REQUIRE(visible.count() == 1);
        CHECK(visible.at(0).at(0).toBool());
        REQUIRE(QTest::qWaitForWindowExposed(view->window(), tsupport::kConditionWaitMs));

        view->setCutterVisible(false);
        view->setToolpathVisible(false);
        const QImage image = Frame(*view);
        const std::string png = SaveFrame(image, "simulation-view-pocket.png");
        const double top = Mean(png, Pixel(*view, Point(110, 110, 0)), 6);
        // Floor points inside the pocket's outline, away from its wall.
        for (const Point& p : {Point(60, 60, -3), Point(75, 60, -3), Point(45, 70, -3), Point(60, 40, -3)}) {
            const QPoint at = Pixel(*view, p);
            const double floor = Mean(png, at, 6);
            INFO("top " << top << " floor " << floor << " at " << at.x() << "," << at.y());
            CHECK(MagickPixel(png, at) != QColor(241, 241, 241));
            CHECK(floor < top * 0.9);
        }

        window.pages().showDrawingPage();
        CHECK(window.isDrawingVisible());
    }
    CommandManager::reopenProgramForTests();
}
