// The renderers against a real OpenGL: Mesa's software driver under Xvfb. Each GL case runs itself
// again in a child process on a virtual display; the parent judges the child's output (and, for the
// call trace, the trace apitrace wrote).
#include "simulation/render/FlatMeshRenderer.h"
#include "simulation/render/MeshRenderer.h"
#include "simulation/render/MinimalRenderer.h"
#include "simulation/render/ShaderProgram.h"
#include "simulation/render/vxcamera.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QProcess>
#include <QStandardPaths>
#include <QVector4D>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace sim;

namespace {

const char* const kChildFlag = "QUARVEL_GL_RENDERER_CHILD";

bool IsChild()
{
    return qEnvironmentVariableIsSet(kChildFlag);
}

// A current context on an offscreen surface for the length of a case.
struct GLContext
{
    QOffscreenSurface surface;
    QOpenGLContext context;

    GLContext()
    {
        surface.create();
        REQUIRE(context.create());
        REQUIRE(context.makeCurrent(&surface));
    }
    ~GLContext() { context.doneCurrent(); }
    QOpenGLFunctions* f() { return context.functions(); }
};

// Every build of a renderer's files: plain, and for packed meshes where it draws those.
std::vector<QByteArray> Variants(const MeshRendererBase& renderer)
{
    if (renderer.drawsPackedMeshes())
        return {QByteArray(), MeshRendererBase::kPackedDefines};
    return {QByteArray()};
}

// Compiles and links the two files with the driver's own calls; false with the driver's log.
bool LinkRaw(QOpenGLFunctions* f, const MeshRendererBase::ShaderFiles& files, const QByteArray& defines,
             std::string& log)
{
    const GLuint program = f->glCreateProgram();
    bool ok = true;
    for (const auto& [name, type] : {std::pair{files.vertex, GLenum(GL_VERTEX_SHADER)},
                                     std::pair{files.fragment, GLenum(GL_FRAGMENT_SHADER)}}) {
        const QByteArray source = ShaderProgram::source(name, defines);
        if (source.isEmpty())
            return false;
        const char* text = source.constData();
        const GLuint shader = f->glCreateShader(type);
        f->glShaderSource(shader, 1, &text, nullptr);
        f->glCompileShader(shader);
        GLint status = 0;
        f->glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
        char buffer[2048] = {};
        f->glGetShaderInfoLog(shader, sizeof buffer, nullptr, buffer);
        log += buffer;
        ok = ok && status == GL_TRUE;
        f->glAttachShader(program, shader);
        f->glDeleteShader(shader);
    }
    f->glBindAttribLocation(program, 0, "vertex");
    f->glBindAttribLocation(program, 1, "normal");
    f->glLinkProgram(program);
    GLint linked = 0;
    f->glGetProgramiv(program, GL_LINK_STATUS, &linked);
    char buffer[2048] = {};
    f->glGetProgramInfoLog(program, sizeof buffer, nullptr, buffer);
    log += buffer;
    f->glDeleteProgram(program);
    return ok && linked == GL_TRUE;
}

tri_vec_ptr Square(double x0, double y0, double size, double z)
{
    // Corners ordered so that (c0 − c1) × (c2 − c1) points up, towards the light.
    const float x1 = float(x0 + size), y1 = float(y0 + size);
    const Pointf a{float(x0), float(y0), float(z)}, b{x1, float(y0), float(z)}, c{x1, y1, float(z)},
        d{float(x0), y1, float(z)};
    return std::make_shared<std::vector<tri>>(std::vector<tri>{{b, a, d}, {c, b, d}});
}

tri_vec_ptr Join(const tri_vec_ptr& a, const tri_vec_ptr& b)
{
    auto out = std::make_shared<std::vector<tri>>(*a);
    out->insert(out->end(), b->begin(), b->end());
    return out;
}

constexpr int kSize = 128;

// The scene of the pixel checks: a square exactly at the warning level 5, one just above it, and
// the cutter's square at the origin, drawn moved by (10, 20, 5).
struct Scene
{
    vxCamera camera;
    MeshRenderer stock{false};
    FlatMeshRenderer cutter{false};

    Scene()
    {
        camera.Resize(kSize, kSize);
        camera.SetBounds(vx::Bounds(Point(0, 0, 0), Point(40, 40, 10)));
        camera.FitToBounds();
        stock.setMesh(Join(Square(20, 0, 8, 5.0), Square(30, 0, 8, 5.01)));
        cutter.setMeshes(std::make_shared<VertexDataTriangles>(Square(0, 0, 4, 0)));
        cutter.setOffset(QVector3D(10, 20, 5));
    }

    void init(QOpenGLFunctions* f)
    {
        stock.init(f);
        cutter.init(f);
        QImage blue(4, 4, QImage::Format_RGB32);
        blue.fill(QColor(0, 0, 255));
        stock.setTexture(blue);
    }

    void draw(QOpenGLFunctions* f, double top, double bottom, double warning)
    {
        for (MeshRendererBase* r :
             {static_cast<MeshRendererBase*>(&stock), static_cast<MeshRendererBase*>(&cutter)}) {
            r->setProjection(camera.GetProjection());
            r->setModelView(camera.GetModelView());
            r->setNormalMatrix(camera.GetModelView().normalMatrix());
            r->setLightPosition(QVector3D(0, 0, 500));
        }
        stock.setLevels(top, bottom, warning);
        f->glViewport(0, 0, kSize, kSize);
        f->glEnable(GL_DEPTH_TEST);
        f->glClearColor(0, 0, 0, 1);
        f->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        stock.draw(f);
        cutter.draw(f);
    }

    QColor at(const QImage& image, const Point& p) const
    {
        const QVector3D ndc = (camera.GetProjection() * camera.GetModelView() *
                               QVector4D(float(p.x), float(p.y), float(p.z), 1.0f))
                                  .toVector3DAffine();
        const int x = int((ndc.x() + 1) / 2 * kSize), y = int((1 - ndc.y()) / 2 * kSize);
        return image.pixelColor(x, y);
    }
};

bool Red(const QColor& c)
{
    return c.red() > 100 && c.green() < 60 && c.blue() < 60;
}

bool Blue(const QColor& c)
{
    return c.blue() > 100 && c.red() < 60;
}

std::string Describe(const QColor& c)
{
    return std::to_string(c.red()) + "," + std::to_string(c.green()) + "," + std::to_string(c.blue());
}

// The trace of this executable's case TEST_CASE, run under apitrace on a virtual display.
tsupport::ProcessResult RunTraced(const QString& traceFile, const std::string& testCase)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildFlag, "1");
    env.insert("QT_QPA_PLATFORM", "xcb");
    // apitrace preloads its wrapper ahead of the sanitizer's runtime; Mesa's driver keeps its
    // allocations to the end.
    const QString asan = env.value("ASAN_OPTIONS");
    env.insert("ASAN_OPTIONS",
               (asan.isEmpty() ? QString() : asan + ":") + "detect_leaks=0:verify_asan_link_order=0");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    QStringList command;
    for (const std::string& word : tsupport::XvfbRun())
        command << QString::fromStdString(word);
    command << "apitrace"
            << "trace"
            << "--api"
            << "gl"
            << "--output" << traceFile << QCoreApplication::applicationFilePath()
            << "-tc=" + QString::fromStdString(testCase) << "--no-run=0";
    child.start(command.takeFirst(), command);
    tsupport::ProcessResult result;
    result.finished = child.waitForFinished(240000);
    if (!result.finished) {
        child.kill();
        child.waitForFinished(5000);
    }
    result.out = QString::fromLocal8Bit(child.readAll()).toStdString();
    result.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    return result;
}

} // namespace

TEST_CASE("shaders: every source compiles with glslangValidator for the version it declares")
{
    const QString validator = QStandardPaths::findExecutable("glslangValidator");
    REQUIRE_MESSAGE(!validator.isEmpty(), "glslangValidator is not installed (scripts/install-deps.sh)");
    tsupport::TempDir dir;
    int files = 0;
    const MeshRenderer mesh(false);
    const FlatMeshRenderer flat(false);
    for (const MeshRendererBase* renderer :
         {static_cast<const MeshRendererBase*>(&mesh), static_cast<const MeshRendererBase*>(&flat)})
        for (bool es : {false, true})
            for (const QByteArray& defines : Variants(*renderer)) {
                const MeshRendererBase::ShaderFiles names = renderer->shaderFiles(es);
                for (const auto& [name, stage] :
                     {std::pair{names.vertex, "vert"}, std::pair{names.fragment, "frag"}}) {
                    const QByteArray source = ShaderProgram::source(name, defines);
                    REQUIRE_MESSAGE(!source.isEmpty(), name.toStdString());
                    INFO(name.toStdString() << " " << defines.toStdString());
                    CHECK(source.startsWith(es ? "#version 100\n" : "#version 110\n"));
                    if (es)
                        CHECK(source.contains("precision mediump float;"));
                    const std::string path = dir.file("shader" + std::to_string(files++) + ".glsl");
                    tsupport::WriteBytes(path, source.toStdString());
                    const auto r = tsupport::RunProgram(validator.toStdString(), {"-S", stage, path});
                    INFO(r.out << r.err);
                    CHECK(r.exitCode == 0);
                }
            }
    // Plain and packed builds of the textured renderer, the flat one plain; desktop and ES each.
    CHECK(files == 12);
}

TEST_CASE("mesh renderers under Mesa: programs link, warning red above the level, the cutter moved")
{
    if (IsChild()) {
        GLContext gl;
        QOpenGLFunctions* f = gl.f();
        // Every variant links in this context: desktop and ES sources alike (Mesa takes both). Raw
        // GL calls, because Qt rewrites precision qualifiers out of sources for a desktop context.
        const MeshRenderer mesh(false);
        const FlatMeshRenderer flat(false);
        for (const MeshRendererBase* renderer :
             {static_cast<const MeshRendererBase*>(&mesh), static_cast<const MeshRendererBase*>(&flat)})
            for (bool es : {false, true})
                for (const QByteArray& defines : Variants(*renderer)) {
                    const MeshRendererBase::ShaderFiles names = renderer->shaderFiles(es);
                    std::string log;
                    INFO(names.vertex.toStdString() << " " << defines.toStdString());
                    CHECK(LinkRaw(f, names, defines, log));
                    INFO(log);
                    CHECK(log.empty());
                }

        QOpenGLFramebufferObject fbo(kSize, kSize, QOpenGLFramebufferObject::CombinedDepthStencil);
        REQUIRE(fbo.bind());
        Scene scene;
        scene.init(f);
        // The variant follows the context it got, not what the constructor was told.
        MeshRenderer askedForEs(true);
        askedForEs.init(f);
        CHECK(askedForEs.usesEs() == gl.context.isOpenGLES());
        CHECK(askedForEs.isLinked());
        CHECK(scene.stock.isLinked());
        CHECK(scene.cutter.isLinked());

        scene.draw(f, 10, 0, 5);
        CHECK(f->glGetError() == GL_NO_ERROR);
        // No attribute is left pointing into a mesh that the next publication may free.
        GLint enabled = 1;
        f->glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        CHECK(enabled == 0);
        // Each mesh went into a buffer object once; a second frame uploads nothing new.
        CHECK(scene.stock.bufferCount() == 1);
        CHECK(scene.cutter.bufferCount() == 1);
        const QImage image = fbo.toImage();
        const QColor atLevel = scene.at(image, Point(24, 4, 5.0)),
                     above = scene.at(image, Point(34, 4, 5.01));
        const QColor cutter = scene.at(image, Point(12, 22, 5)), origin = scene.at(image, Point(2, 2, 0));
        INFO("at level " << Describe(atLevel) << " above " << Describe(above) << " cutter "
                         << Describe(cutter) << " origin " << Describe(origin));
        CHECK(Blue(atLevel));
        CHECK(Red(above));
        CHECK(Red(cutter));
        CHECK(origin.red() + origin.green() + origin.blue() < 10);
        // Half way down, the top square is shaded to 0.7 of the material.
        CHECK(atLevel.blue() == doctest::Approx(0.7 * 255).epsilon(0.05));

        // A stock without height is all top: full brightness, not a division by zero.
        scene.draw(f, 5, 5, 100);
        const QImage flatStock = fbo.toImage();
        const QColor top = scene.at(flatStock, Point(24, 4, 5.0)),
                     raised = scene.at(flatStock, Point(34, 4, 5.01));
        INFO("flat stock " << Describe(top) << " / " << Describe(raised));
        CHECK(scene.stock.bufferCount() == 1);
        CHECK(top.blue() > 245);
        CHECK(Blue(raised));
        CHECK(f->glGetError() == GL_NO_ERROR);
        // A mesh that left the list loses its buffer.
        scene.cutter.clearMeshes();
        scene.draw(f, 10, 0, 5);
        CHECK(scene.cutter.bufferCount() == 0);

        // Packed and float meshes in one list, each drawn where it lies: the textured renderer
        // changes programs between them, the flat one puts float corners back in its one program.
        auto packed = [](const tri_vec_ptr& mesh) {
            auto data = std::make_shared<VertexDataTriangles>(mesh);
            REQUIRE(data->pack());
            return data;
        };
        std::vector<VertexDataTrianglesPtr> stockMeshes{
            std::make_shared<VertexDataTriangles>(Square(0, 30, 8, 5.0)), packed(Square(20, 0, 8, 5.0)),
            std::make_shared<VertexDataTriangles>(Square(30, 0, 8, 5.01)), packed(Square(30, 20, 8, 5.01))};
        REQUIRE(stockMeshes[1]->isIndexed());
        scene.stock.swapMeshes(stockMeshes);
        std::vector<VertexDataTrianglesPtr> cutterMeshes{
            packed(Square(0, 0, 4, 0)), std::make_shared<VertexDataTriangles>(Square(0, 8, 4, 0))};
        scene.cutter.swapMeshes(cutterMeshes);
        scene.draw(f, 10, 0, 5);
        CHECK(f->glGetError() == GL_NO_ERROR);
        const QImage mixed = fbo.toImage();
        const QColor floatFirst = scene.at(mixed, Point(4, 34, 5.0)),
                     packedLevel = scene.at(mixed, Point(24, 4, 5.0)),
                     floatAbove = scene.at(mixed, Point(34, 4, 5.01)),
                     packedAbove = scene.at(mixed, Point(34, 24, 5.01)),
                     packedCutter = scene.at(mixed, Point(12, 22, 5)),
                     floatCutter = scene.at(mixed, Point(12, 30, 5));
        INFO("mixed " << Describe(floatFirst) << " / " << Describe(packedLevel) << " / "
                      << Describe(floatAbove) << " / " << Describe(packedAbove) << " cutter "
                      << Describe(packedCutter) << " / " << Describe(floatCutter));
        CHECK(Blue(floatFirst));
        CHECK(Blue(packedLevel));
        // A flat square lit from above: its facet's normal is its corners' normal.
        CHECK(packedLevel.blue() == doctest::Approx(atLevel.blue()).epsilon(0.02));
        CHECK(Red(floatAbove));
        CHECK(packedAbove == floatAbove);
        // The flat shading has no facet normals: packed corners come out dimmer, in place.
        CHECK(packedCutter.red() > 40);
        CHECK(packedCutter.red() > 3 * packedCutter.green());
        CHECK(floatCutter == cutter);
        CHECK(scene.stock.bufferCount() == 4);
        // Indexed corners straight from the meshes' memory: the very same picture.
        scene.stock.setUseBuffers(false);
        scene.cutter.setUseBuffers(false);
        scene.draw(f, 10, 0, 5);
        CHECK(f->glGetError() == GL_NO_ERROR);
        CHECK(fbo.toImage() == mixed);
        scene.stock.setUseBuffers(true);
        scene.cutter.setUseBuffers(true);

        MinimalRenderer minimal(false);
        minimal.init(f);
        CHECK(minimal.isLinked());
        f->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        f->glDisable(GL_DEPTH_TEST);
        minimal.draw(f);
        const QImage triangle = fbo.toImage();
        CHECK(triangle.pixelColor(kSize / 2, kSize / 2) == QColor(255, 0, 0));
        CHECK(triangle.pixelColor(2, 2) == QColor(0, 0, 0));
        CHECK(f->glGetError() == GL_NO_ERROR);
        fbo.release();
        return;
    }

    REQUIRE_MESSAGE(!QStandardPaths::findExecutable("xvfb-run").isEmpty(), "xvfb-run is not installed");
    // Mesa reports every GL error it sees on standard error.
    qputenv("MESA_DEBUG", "1");
    const tsupport::ProcessResult child = tsupport::RunUnderXvfb(kChildFlag, "mesh renderers under Mesa*");
    qunsetenv("MESA_DEBUG");
    REQUIRE(child.finished);
    const QString out = QString::fromStdString(child.out);
    INFO(out.right(4000).toStdString());
    CHECK(child.exitCode == 0);
    CHECK(out.contains("Status: SUCCESS!"));
    CHECK_FALSE(out.contains("Mesa: User error"));
    CHECK_FALSE(out.contains("GL_INVALID"));
    for (const char* line :
         {"[info] MeshRenderer::init(), Program Log:", "[info] FlatMeshRenderer::init(), Program Log:",
          "[info] MinimalRenderer::init(), Program Log:"})
        CHECK(out.contains(line));
}

TEST_CASE("mesh renderers with a moving camera: no GL call without a current context")
{
    if (IsChild()) {
        auto gl = std::make_unique<GLContext>();
        QOpenGLFunctions* f = gl->f();
        auto fbo = std::make_unique<QOpenGLFramebufferObject>(kSize, kSize,
                                                              QOpenGLFramebufferObject::CombinedDepthStencil);
        fbo->bind();
        auto scene = std::make_unique<Scene>();
        scene->init(f);
        scene->draw(f, 10, 0, 5);
        gl->context.doneCurrent();
        REQUIRE(QOpenGLContext::currentContext() == nullptr);

        // What the view does from mouse handlers and fits, and the preparation worker's side.
        vxCamera& camera = scene->camera;
        camera.Resize(kSize * 2, kSize);
        camera.Rotate(25, -40);
        camera.Pan(10, -7);
        camera.ZoomAt(-30, 20, 90);
        camera.Zoom(15);
        camera.SetBounds(scene->stock.getBounds());
        camera.FitToBounds();
        camera.ResetView();
        Point hit;
        CHECK(camera.PickOnPlane(kSize, kSize / 2, Plane(0, 0, 1, -5), hit));
        scene->stock.setMesh(Square(0, 0, 40, 2));
        scene->cutter.setOffset(QVector3D(1, 2, 3));

        REQUIRE(gl->context.makeCurrent(&gl->surface));
        fbo->bind();
        scene->draw(f, 10, 0, 5);
        CHECK(f->glGetError() == GL_NO_ERROR);
        // GL resources go with the context current.
        scene.reset();
        fbo.reset();
        gl.reset();
        return;
    }

    const QString apitrace = QStandardPaths::findExecutable("apitrace");
    REQUIRE_MESSAGE(!apitrace.isEmpty(), "apitrace is not installed (scripts/install-deps.sh)");
    tsupport::TempDir dir;
    const QString trace = QString::fromStdString(dir.file("camera.trace"));
    const tsupport::ProcessResult child =
        RunTraced(trace, "mesh renderers with a moving camera: no GL call without a current context");
    REQUIRE(child.finished);
    INFO(child.out.substr(child.out.size() > 4000 ? child.out.size() - 4000 : 0));
    CHECK(child.exitCode == 0);
    REQUIRE(QFile::exists(trace));

    const auto dump =
        tsupport::RunProgram(apitrace.toStdString(), {"dump", "--color=never", trace.toStdString()});
    REQUIRE(dump.exitCode == 0);
    // Walks the calls in order: which context is current after each glXMakeCurrent, and every GL
    // call outside one.
    const auto r = tsupport::RunPython(R"PY(
import re, sys
current = False
outside, draws, switches, uploads = [], 0, 0, 0
for line in sys.stdin:
    m = re.match(r"(\d+) (\w+)\((.*)\)", line)
    if not m:
        continue
    name, args = m.group(2), m.group(3)
    if name in ("glXMakeCurrent", "glXMakeContextCurrent"):
        ctx = re.search(r"ctx = (\w+)", args).group(1)
        current = ctx not in ("NULL", "0x0", "0")
        switches += 1
    elif name.startswith("glX"):
        continue
    elif name.startswith("gl"):
        if not current:
            outside.append(line.strip()[:200])
        if name == "glDrawArrays":
            draws += 1
        if name == "glBufferData":
            uploads += 1
print(draws, switches, len(outside), uploads)
for line in outside[:20]:
    print(line)
)PY",
                                       {}, dump.out);
    REQUIRE(r.exitCode == 0);
    INFO(r.out << r.err);
    int draws = 0, switches = 0, outside = -1, uploads = 0;
    std::istringstream(r.out) >> draws >> switches >> outside >> uploads;
    // Two frames of the stock and the cutter; the context was released and taken again.
    CHECK(draws >= 4);
    CHECK(switches >= 3);
    CHECK(outside == 0);
    // The stock and the cutter once each in the first frame, the stock's new mesh in the second:
    // meshes are not sent again every frame.
    CHECK(uploads == 3);
}
