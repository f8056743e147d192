#include "simulation/SimulationWidget.h"

#include "base/logging.h"
#include "base/threads/taskloop.h"
#include "shell/QuarvelApp.h"
#include "simulation/render/FlatMeshRenderer.h"
#include "simulation/render/MeshRenderer.h"
#include "simulation/render/vxcamera.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLShaderProgram>
#include <QTimer>
#include <QWheelEvent>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>

namespace sim {

namespace {

const QVector3D kLightPosition(0, 0, 500);
const QVector3D kFeedColour(0, 1, 0);
const QVector3D kRapidColour(1, 0, 0);
// Well above the rounding of a packed corner (one part in 65535 of the height, and float error).
constexpr double kPackedMargin = 1e-3;

QPoint wholePixels(const QPointF& p)
{
    return QPoint(qRound(p.x()), qRound(p.y()));
}

// Out of memory ends the GL work of the current initializeGL, paintGL or upload.
struct GlOutOfMemory : std::runtime_error
{
    GlOutOfMemory() : std::runtime_error("Out of memory") {}
};

} // namespace

const char* const SimulationWidget::kPrepName = "SimulationWidget - Prep sim data";

const std::vector<SimulationWidget::Material>& SimulationWidget::materialTable()
{
    static const std::vector<Material> table{
        {"Aluminum", ":/qml/textures/aluminum.jpg"},   {"Beech", ":/qml/textures/beech.jpg"},
        {"Brass", ":/qml/textures/brass.jpg"},         {"Cherry", ":/qml/textures/cherry2.jpg"},
        {"Pine", ":/qml/textures/pine.png"},           {"MDF", ":/qml/textures/mdf.jpg"},
        {"Padauk", ":/qml/textures/cherry.jpg"},       {"White Wood", ":/qml/textures/white.jpg"},
        {"Wood Grain", ":/qml/textures/woodgrain.jpg"}};
    return table;
}

SimulationWidget::DragMode SimulationWidget::dragModeFor(Qt::MouseButtons buttons,
                                                         Qt::KeyboardModifiers modifiers)
{
    if (buttons & Qt::LeftButton)
        return modifiers & (Qt::ShiftModifier | Qt::ControlModifier) ? DragZoom : DragRotate;
    if (buttons & Qt::RightButton)
        return DragPan;
    return DragNone;
}

int SimulationWidget::wheelZoomSteps(int& remainder, int delta)
{
    int r = remainder - delta;
    int steps = 0;
    while (r >= kWheelNotch) {
        r -= kWheelNotch;
        steps += kWheelNotch;
    }
    while (r <= -kWheelNotch) {
        r += kWheelNotch;
        steps -= kWheelNotch;
    }
    remainder = r;
    return steps / 5;
}

SimulationWidget::SimulationWidget(QWidget* parent)
    : QOpenGLWidget(parent, Qt::WindowFlags()), m_camera(std::make_unique<vxCamera>())
{
    registerSimulationTypes();
    m_repaintTimer = new QTimer(this);
    m_repaintTimer->setInterval(kRepaintInterval);
    connect(m_repaintTimer, &QTimer::timeout, this, &SimulationWidget::onRepaintTimer);
    m_repaintTimer->start();
    m_restTimer = new QTimer(this);
    m_restTimer->setSingleShot(true);
    m_restTimer->setInterval(kRestDelay);
    connect(m_restTimer, &QTimer::timeout, this, &SimulationWidget::rest);

    m_useEs = QuarvelApp::openGlEs();
    createRenderers();
    m_cutterRenderer = std::make_shared<FlatMeshRenderer>(m_useEs);

    m_transparent = QCoreApplication::arguments().contains(QStringLiteral("--transparent"));
    if (m_transparent)
        setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::ClickFocus);
}

SimulationWidget::~SimulationWidget()
{
    // The worker goes before anything it reads.
    if (m_prepLoop) {
        m_prepLoop->stop();
        m_prepLoop.reset();
    }
    // The context outlives this part of the object: its last signal must not reach it.
    disconnect(m_contextConnection);
    cleanup();
}

void SimulationWidget::createRenderers()
{
    // Tiles and the relief live in buffer objects once drawn; their floats are freed then.
    auto simulation = std::make_shared<MeshRenderer>(m_useEs);
    simulation->setReleaseClientData(true);
    auto model = std::make_shared<MeshRenderer>(m_useEs);
    model->setReleaseClientData(true);
    std::lock_guard<std::mutex> lock(m_rendererMutex);
    m_simulationRenderer = std::move(simulation);
    m_modelRenderer = std::move(model);
}

std::shared_ptr<MeshRenderer> SimulationWidget::simulationRenderer() const
{
    std::lock_guard<std::mutex> lock(m_rendererMutex);
    return m_simulationRenderer;
}

void SimulationWidget::setCamera(std::unique_ptr<vxCamera> camera)
{
    if (camera)
        m_camera = std::move(camera);
}

void SimulationWidget::setPrepareObserver(std::function<void(const SimulationDataPtr&)> observer)
{
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    m_prepareObserver = std::move(observer);
}

// ---- Properties

QString SimulationWidget::material() const
{
    const auto& table = materialTable();
    if (m_materialIndex < 0 || m_materialIndex >= static_cast<int>(table.size()))
        return QString();
    return table[static_cast<std::size_t>(m_materialIndex)].name;
}

void SimulationWidget::selectMaterial(int index)
{
    m_materialIndex = index;
    m_textureDirty = true;
    emit materialChanged();
    update();
}

void SimulationWidget::setMaterial(const QString& name)
{
    const auto& table = materialTable();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].name == name) {
            selectMaterial(static_cast<int>(i));
            return;
        }
}

void SimulationWidget::setMaterialIndex(int index)
{
    if (index < 0 || index >= static_cast<int>(materialTable().size()) || index == m_materialIndex)
        return;
    selectMaterial(index);
}

QStringList SimulationWidget::getMaterials() const
{
    QStringList names;
    for (const Material& m : materialTable())
        names << m.name;
    return names;
}

void SimulationWidget::setToolpathVisible(bool visible)
{
    m_toolpathVisible = visible;
    emit changed();
    update();
}

void SimulationWidget::setSimulationVisible(bool visible)
{
    m_simulationVisible = visible;
    emit changed();
    update();
}

void SimulationWidget::setRapidsVisible(bool visible)
{
    m_rapidsVisible = visible;
    emit changed();
    update();
}

void SimulationWidget::setCutterVisible(bool visible)
{
    m_cutterVisible = visible;
    emit changed();
    update();
}

// ---- Camera

vx::Bounds SimulationWidget::sceneBounds() const
{
    vx::Bounds box = m_feedLines.box();
    box.Include(m_rapidLines.box());
    if (m_modelRenderer)
        box.Include(m_modelRenderer->getBounds());
    if (const auto simulation = simulationRenderer())
        box.Include(simulation->getBounds());
    if (m_cutterRenderer)
        box.Include(m_cutterRenderer->getBounds());
    return box;
}

void SimulationWidget::fitToWindow()
{
    m_camera->SetBounds(sceneBounds());
    m_camera->FitToBounds();
    update();
}

void SimulationWidget::resetView()
{
    m_camera->SetBounds(sceneBounds());
    m_camera->ResetView();
    update();
}

void SimulationWidget::mousePressEvent(QMouseEvent* event)
{
    m_lastMousePos = wholePixels(event->localPos());
}

void SimulationWidget::mouseMoveEvent(QMouseEvent* event)
{
    // The modifiers as they are now, not as the event recorded them.
    m_dragMode = dragModeFor(event->buttons(), QGuiApplication::keyboardModifiers());
    if (m_dragMode == DragNone) {
        m_tracking = false;
        update();
    }
    const QPoint p = wholePixels(event->localPos());
    if (m_tracking && m_dragMode != DragNone) {
        const int dx = p.x() - m_lastMousePos.x();
        const int dy = p.y() - m_lastMousePos.y();
        switch (m_dragMode) {
        case DragZoom:
            m_camera->Zoom(dy);
            break;
        case DragRotate:
            m_camera->Rotate(dx, dy);
            break;
        case DragPan:
            m_camera->Pan(dx, -dy);
            break;
        case DragNone:
            break;
        }
        startMotion();
        // The view follows the mouse at once.
        repaint();
        update();
    }
    m_lastMousePos = p;
    m_tracking = true;
}

void SimulationWidget::wheelEvent(QWheelEvent* event)
{
    const int steps = wheelZoomSteps(m_wheelRemainder, event->angleDelta().y());
    if (steps != 0) {
        const QPointF at = event->position();
        m_camera->ZoomAt(steps, static_cast<int>(at.x()), static_cast<int>(at.y()));
        startMotion();
        update();
    }
    event->accept();
}

void SimulationWidget::keyPressEvent(QKeyEvent* event)
{
    // Keys that reach the view stop here.
    event->accept();
}

void SimulationWidget::resizeGL(int w, int h)
{
    m_camera->Resize(w, h);
}

void SimulationWidget::onRepaintTimer()
{
    if (m_needsRepaint.exchange(false))
        update();
}

void SimulationWidget::startMotion()
{
    m_moving = true;
    m_restTimer->start();
}

void SimulationWidget::rest()
{
    m_restTimer->stop();
    if (!m_moving)
        return;
    m_moving = false;
    update();
}

// ---- Data hand-over

void SimulationWidget::simulationRenderDataReady(SimulationDataPtr d)
{
    {
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        // The newest wins: data still waiting is dropped.
        m_pendingData = std::move(d);
    }
    if (!m_prepLoop) {
        // The thread keeps 15 bytes of the name; the log keeps all of it.
        vx::LogInfo(fmt::format("SimulationWidget - starting the worker \"{}\"", kPrepName));
        m_prepLoop = vx::async_task_loop::create(kPrepName, [this] {
            prepareSimulationData();
            return false;
        });
    }
    m_prepLoop->request();
}

void SimulationWidget::prepareSimulationData()
{
    SimulationDataPtr d;
    std::function<void(const SimulationDataPtr&)> observer;
    {
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        d = std::move(m_pendingData);
        m_pendingData.reset();
        if (d)
            m_lastData = d;
        observer = m_prepareObserver;
    }
    if (!d)
        return;
    if (observer)
        observer(d);
    setLineData(d->feedLines, d->rapidLines);

    if (m_resetTileCache.exchange(false)) {
        m_tileCache.clear();
        // A new context lost the buffers, and the tiles may have given up their triangles: the
        // producer meshes every tile again from its heights and publishes that.
        if (d->remeshAll && d->remeshAll()) {
            vx::LogInfo("SimulationWidget PREPARE TASK - every tile asked for again");
            return;
        }
    }

    for (auto it = m_tileCache.begin(); it != m_tileCache.end();)
        it = it->second.mesh.expired() ? m_tileCache.erase(it) : std::next(it);
    const std::size_t stillValid = m_tileCache.size();

    const auto start = std::chrono::steady_clock::now();

    std::shared_ptr<MeshRenderer> renderer;
    {
        std::lock_guard<std::mutex> lock(m_rendererMutex);
        renderer = m_simulationRenderer;
    }
    // Drawn from client memory every frame (the frame-rate baseline), the floats stay as they are.
    const bool pack = !renderer || renderer->usesBuffers();

    std::vector<VertexDataTrianglesPtr> list;
    list.reserve(d->tiles.size());
    int fresh = 0;
    for (const tri_vec_ptr& mesh : d->tiles) {
        // By identity: a live entry at this address is this very mesh.
        auto found = mesh ? m_tileCache.find(mesh.get()) : m_tileCache.end();
        if (found != m_tileCache.end() && found->second.mesh.lock() == mesh) {
            list.push_back(found->second.data);
            continue;
        }
        auto data = std::make_shared<VertexDataTriangles>(mesh);
        // Half the bytes in the buffer; on failure the floats go up as they are.
        if (pack)
            data->pack();
        if (mesh) {
            m_tileCache[mesh.get()] = TileEntry{mesh, data};
            // Built whole: the producer may drop the triangles.
            if (d->tileTaken && (mesh->empty() || data->vertexCount() > 0))
                d->tileTaken(mesh);
        }
        ++fresh;
        list.push_back(std::move(data));
    }

    long long triangles = 0;
    for (const VertexDataTrianglesPtr& data : list)
        triangles += data->vertexCount() / 3;

    // Without a renderer (after cleanup) the next context prepares the last data again.
    if (renderer)
        renderer->swapMeshes(list);
    m_needsRepaint = true;
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    vx::LogInfo(
        fmt::format("SimulationWidget PREPARE TASK - {} new tiles, {} still valid {} triangles in {}ms",
                    fresh, stillValid, triangles, ms));
    // Last: a test that waits on the count finds the line written.
    ++m_preparedCount;
}

void SimulationWidget::setLineData(const std::shared_ptr<const StripList>& feed,
                                   const std::shared_ptr<const StripList>& rapid)
{
    m_showSimulation = true;
    // Only the blocks not seen before are turned into vertex data.
    m_feedLines.update(feed.get());
    m_rapidLines.update(rapid.get());
}

void SimulationWidget::clearSimulationData()
{
    setLineData(nullptr, nullptr);
    if (const auto renderer = simulationRenderer())
        renderer->clearMeshes();
    m_needsRepaint = true;
}

void SimulationWidget::simulationCutterLocation(tri_vec_ptr mesh, QVector3D location)
{
    if (mesh != m_cutterMesh) {
        auto data = std::make_shared<VertexDataTriangles>(mesh);
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        m_cutterRenderer->setMeshes(data);
        m_cutterMesh = mesh;
    }
    // Modelled at the origin, drawn moved to the cutter's place.
    m_cutterRenderer->setOffset(location);
    m_needsRepaint = true;
}

void SimulationWidget::modelRenderDataReady(tri_vec_ptr triangles, double stockHeight)
{
    vx::LogInfo(fmt::format("SimulationWidget::modelRenderDataReady - Get {} triangles",
                            triangles ? triangles->size() : 0));
    m_showSimulation = false;
    m_stockHeight = stockHeight;
    m_modelTriangles = triangles;
    if (m_modelRenderer)
        m_modelRenderer->setMesh(triangles);
    m_needsRepaint = true;
}

SimulationWidget::MemoryUse SimulationWidget::memoryUse() const
{
    MemoryUse use;
    for (const auto& renderer : {simulationRenderer(), m_modelRenderer})
        if (renderer) {
            use.clientVertexBytes += renderer->clientBytes();
            use.bufferBytes += renderer->bufferBytes();
        }
    use.lineBufferBytes = m_feedLines.bufferBytes() + m_rapidLines.bufferBytes();
    use.bufferBytes += use.lineBufferBytes;
    use.lineBytes = m_feedLines.clientBytes() + m_rapidLines.clientBytes();
    return use;
}

// ---- OpenGL

void SimulationWidget::cleanup()
{
    if (m_cleanedUp)
        return;
    m_cleanedUp = true;
    const bool current = context() != nullptr;
    if (current)
        makeCurrent();
    std::shared_ptr<MeshRenderer> simulation, model;
    {
        std::lock_guard<std::mutex> lock(m_rendererMutex);
        simulation = std::move(m_simulationRenderer);
        m_simulationRenderer.reset();
        model = std::move(m_modelRenderer);
        m_modelRenderer.reset();
    }
    // Whoever drops the renderers last (maybe the worker) finds no GL resource left in them.
    if (simulation)
        simulation->releaseGL();
    if (model)
        model->releaseGL();
    // The cutter stays with its mesh; its program and buffer belonged to this context.
    if (m_cutterRenderer)
        m_cutterRenderer->releaseGL();
    // The lines come again whole from the next data (a new context prepares the last data again).
    m_feedLines.releaseGL();
    m_rapidLines.releaseGL();
    m_lineProgram = ShaderProgram();
    if (current)
        doneCurrent();
}

void SimulationWidget::checkGLError()
{
    const GLenum error = m_glErrorSource ? m_glErrorSource() : glGetError();
    if (error != GL_OUT_OF_MEMORY)
        return;
    m_glFailed = true;
    if (!m_glErrorReported) {
        m_glErrorReported = true;
        // From the event loop: the window's box must not open inside a frame.
        QMetaObject::invokeMethod(
            this, [this] { emit openGlError(QStringLiteral("Out of memory")); }, Qt::QueuedConnection);
    }
    throw GlOutOfMemory();
}

void SimulationWidget::loadTexture()
{
    QImage image;
    const auto& table = materialTable();
    if (m_materialIndex >= 0 && m_materialIndex < static_cast<int>(table.size()))
        image = QImage(table[static_cast<std::size_t>(m_materialIndex)].texture);
    if (const auto simulation = simulationRenderer())
        simulation->setTexture(image);
    if (m_modelRenderer)
        m_modelRenderer->setTexture(image);
    m_textureDirty = false;
}

void SimulationWidget::initializeGL()
{
    try {
        if (m_glFailed)
            return;
        initializeOpenGLFunctions();
        // A new context after cleanup (the view moved to another window): new renderers, and the
        // last data prepared again for them.
        const bool recreated = m_cleanedUp;
        if (!simulationRenderer() || !m_modelRenderer)
            createRenderers();
        m_cleanedUp = false;

        QOpenGLFunctions* f = context()->functions();
        const auto simulation = simulationRenderer();
        for (MeshRendererBase* renderer : {static_cast<MeshRendererBase*>(simulation.get()),
                                           static_cast<MeshRendererBase*>(m_modelRenderer.get()),
                                           static_cast<MeshRendererBase*>(m_cutterRenderer.get())}) {
            renderer->init(f);
            renderer->setLightPosition(kLightPosition);
        }
        loadTexture();

        disconnect(m_contextConnection);
        m_contextConnection =
            connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &SimulationWidget::cleanup);

        const QSurfaceFormat format = context()->format();
        m_glDescription =
            QString::fromLatin1(reinterpret_cast<const char*>(glGetString(GL_VERSION))) +
            QStringLiteral(" (OpenGL %1.%2)").arg(format.majorVersion()).arg(format.minorVersion());
        m_glExtensions = QString::fromLatin1(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)));

        glClearColor(kClearGrey, kClearGrey, kClearGrey, m_transparent ? 0.0f : 1.0f);

        if (recreated) {
            if (m_modelTriangles)
                m_modelRenderer->setMesh(m_modelTriangles);
            bool again = false;
            {
                std::lock_guard<std::mutex> lock(m_pendingMutex);
                if (m_lastData || m_pendingData) {
                    if (!m_pendingData)
                        m_pendingData = m_lastData;
                    again = true;
                }
            }
            if (again && m_prepLoop) {
                m_resetTileCache = true;
                m_prepLoop->request();
            }
        }

        uploadLineBuffers();

        if (!m_glFailed) {
            const bool es = context()->isOpenGLES();
            m_lineProgram = ShaderProgram::build(
                es ? ":/qml/shaders/vshader_line_gles2.glsl" : ":/qml/shaders/vshader_line_gl2.glsl",
                es ? ":/qml/shaders/fshader_line_gles2.glsl" : ":/qml/shaders/fshader_line_gl2.glsl");
            m_colourLocation = m_lineProgram.program->uniformLocation("lineColor");
        }
    } catch (const std::exception&) {
        // Out of memory: the view stays blank from here on.
    }
}

void SimulationWidget::uploadLineBuffers()
{
    try {
        if (m_glFailed)
            return;
        const auto check = [this] { checkGLError(); };
        m_feedLines.upload(check);
        m_rapidLines.upload(check);
    } catch (const std::exception&) {
    }
}

void SimulationWidget::drawLines(LineStripBuffers& lines, const QVector3D& colour)
{
    if (!m_lineProgram.program)
        return;
    QOpenGLShaderProgram& program = *m_lineProgram.program;
    program.bind();
    glEnable(GL_DEPTH_TEST);
    const bool coarse = m_moving && m_coarseWhileMoving;
    glLineWidth(coarse ? kMovingLineWidth : kLineWidth);
    const QMatrix4x4& mv = m_camera->GetModelView();
    program.setUniformValue(m_lineProgram.proj, m_camera->GetProjection());
    program.setUniformValue(m_lineProgram.mv, mv);
    program.setUniformValue(m_lineProgram.normal, mv.normalMatrix());
    program.setUniformValue(m_colourLocation, colour);
    glEnableVertexAttribArray(0);
    LineStripBuffers::View view;
    view.projection = m_camera->GetProjection();
    view.modelView = mv;
    view.viewport = QSizeF(width(), height()) * devicePixelRatioF();
    if (coarse)
        view.pixelTolerance = kMovingPixelTolerance;
    lines.draw(this, program, m_lineProgram.offset, m_lineProgram.step, m_fullLineDetail ? nullptr : &view);
    glDisableVertexAttribArray(0);
    glLineWidth(1);
    program.release();
}

void SimulationWidget::paintGL()
{
    try {
        if (m_glFailed)
            return;
        if (m_textureDirty)
            loadTexture();
        // Near and far follow the scene every frame.
        m_camera->SetBounds(sceneBounds());
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

        const QMatrix4x4 projection = m_camera->GetProjection();
        const QMatrix4x4 modelView = m_camera->GetModelView();
        const QMatrix3x3 normal = modelView.normalMatrix();
        const bool showSimulation = m_showSimulation;
        auto place = [&](MeshRendererBase& r) {
            r.setProjection(projection);
            r.setModelView(modelView);
            r.setNormalMatrix(normal);
        };

        if (m_cutterVisible && showSimulation) {
            place(*m_cutterRenderer);
            m_cutterRenderer->draw(this);
        }
        if (m_simulationVisible) {
            glEnable(GL_DEPTH_TEST);
            const auto simulation = simulationRenderer();
            if (showSimulation && simulation) {
                place(*simulation);
                const vx::Bounds box = simulation->getBounds();
                const double top = static_cast<float>(box.GetMax().z);
                const double bottom = static_cast<float>(box.GetMin().z);
                // Nothing of the stock lies above its top; packed corners may come back a hair
                // above it, which must not show in the warning colour.
                simulation->setLevels(top, bottom, top + kPackedMargin * std::max(top - bottom, 1.0));
                simulation->draw(this);
                // A software rasteriser starts filling the stock's pixels on its own threads while
                // this one still sets up the lines; the picture is the same.
                glFlush();
            }
            if (!showSimulation && m_modelRenderer) {
                place(*m_modelRenderer);
                const vx::Bounds box = m_modelRenderer->getBounds();
                // Relief above the stock's top shows in the warning colour.
                m_modelRenderer->setLevels(static_cast<float>(box.GetMax().z),
                                           static_cast<float>(box.GetMin().z),
                                           static_cast<float>(m_stockHeight));
                m_modelRenderer->draw(this);
            }
            checkGLError();
        }

        // Only what is new since the last frame goes up.
        uploadLineBuffers();
        if (m_glFailed || !showSimulation)
            return;
        // The toolpath shows whenever the stock is hidden.
        if (m_toolpathVisible || !m_simulationVisible)
            drawLines(m_feedLines, kFeedColour);
        if (m_toolpathVisible && m_rapidsVisible)
            drawLines(m_rapidLines, kRapidColour);
    } catch (const std::exception&) {
        // Out of memory: this frame ends, and no later one draws.
    }
}

} // namespace sim
