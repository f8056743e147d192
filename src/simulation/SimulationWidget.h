#pragma once
// The 3D view of the cut preview and of the relief model: an OpenGL widget with an orbit camera
// driven by mouse drags and the wheel, nine materials, display switches and a 30 ms repaint timer.
// Simulation data is turned into vertex data on a worker thread of its own (the newest data wins,
// tiles whose mesh object is unchanged keep their vertex data and their buffer); every OpenGL call
// stays on the GUI thread.

#include "geom/Bounds.h"
#include "relief/RenderMesh.h"
#include "simulation/SimulationData.h"
#include "simulation/render/LineStripBuffers.h"
#include "simulation/render/ShaderProgram.h"
#include "simulation/render/VertexDataTriangles.h"

#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QString>
#include <QStringList>
#include <QVector3D>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

class QOpenGLShaderProgram;
class QTimer;

namespace vx {
class async_task_loop;
}

namespace sim {

class FlatMeshRenderer;
class MeshRenderer;
class vxCamera;

class SimulationWidget : public QOpenGLWidget, protected QOpenGLFunctions
{
    Q_OBJECT
    Q_PROPERTY(QString material READ material WRITE setMaterial NOTIFY materialChanged)
    Q_PROPERTY(int materialIndex READ materialIndex WRITE setMaterialIndex NOTIFY materialChanged)
    Q_PROPERTY(bool toolpathVisible READ toolpathVisible WRITE setToolpathVisible NOTIFY changed)
    Q_PROPERTY(bool simulationVisible READ simulationVisible WRITE setSimulationVisible NOTIFY changed)
    Q_PROPERTY(bool rapidsVisible READ rapidsVisible WRITE setRapidsVisible NOTIFY changed)
public:
    enum DragMode
    {
        DragZoom = 0,
        DragPan = 1,
        DragRotate = 2,
        DragNone = 3
    };

    struct Material
    {
        QString name;
        QString texture;
    };

    static constexpr int kRepaintInterval = 30;
    // While the camera moves (a drag or the wheel) the lines are drawn within 2 pixels instead of a
    // quarter, one pixel wide instead of three: under a software rasteriser the full lines of a
    // large job cost as much as the stock again, and neither the fewer segments nor the thinner
    // lines alone took off more than a fraction of that. This long after the last move the view
    // rests and draws them in full, the very picture it showed before.
    static constexpr int kRestDelay = 250;
    static constexpr float kMovingPixelTolerance = 2.0f;
    static constexpr float kMovingLineWidth = 1.0f;
    static constexpr float kLineWidth = 3.0f;
    static constexpr float kClearGrey = 0.945098f;
    static constexpr int kWheelNotch = 120;
    // The preparation worker's name; the thread itself bears the first 15 bytes of it.
    static const char* const kPrepName;

    explicit SimulationWidget(QWidget* parent = nullptr);
    ~SimulationWidget() override;

    // Materials in index order: "Aluminum" first, "Cherry" is cherry2.jpg, "Padauk" cherry.jpg.
    static const std::vector<Material>& materialTable();
    // The drag a mouse move makes with these buttons and modifiers held.
    static DragMode dragModeFor(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    // Wheel arithmetic: whole notches taken off (remainder − delta), in units of 1/120 notch; the
    // rest stays in the remainder with its sign. Returns the zoom steps (notches × 120 / 5).
    static int wheelZoomSteps(int& remainder, int delta);

    QSize sizeHint() const override { return QSize(400, 400); }
    QSize minimumSizeHint() const override { return QSize(50, 50); }

    QString material() const;
    void setMaterial(const QString& name);
    int materialIndex() const { return m_materialIndex; }
    // Indexes outside the table change nothing.
    void setMaterialIndex(int index);
    bool toolpathVisible() const { return m_toolpathVisible; }
    void setToolpathVisible(bool visible);
    bool simulationVisible() const { return m_simulationVisible; }
    void setSimulationVisible(bool visible);
    bool rapidsVisible() const { return m_toolpathVisible && m_rapidsVisible; }
    void setRapidsVisible(bool visible);
    bool cutterVisible() const { return m_cutterVisible; }
    void setCutterVisible(bool visible);

    Q_INVOKABLE void fitToWindow();
    Q_INVOKABLE void resetView();
    Q_INVOKABLE QStringList getMaterials() const;
    Q_INVOKABLE void showModelData() { m_showSimulation = false; }
    Q_INVOKABLE void showSimulationData() { m_showSimulation = true; }

    // The lines, the renderers' meshes and the unit box at the origin.
    vx::Bounds sceneBounds() const;

    QString glDescription() const { return m_glDescription; }
    QString glExtensions() const { return m_glExtensions; }
    bool glFailed() const { return m_glFailed; }
    bool showsSimulation() const { return m_showSimulation; }
    bool hasLineProgram() const { return m_lineProgram.program != nullptr; }
    int wheelRemainder() const { return m_wheelRemainder; }
    vxCamera& camera() { return *m_camera; }
    // A camera of the caller's (tests watch the calls the view makes).
    void setCamera(std::unique_ptr<vxCamera> camera);
    // Null after cleanup until the next initializeGL.
    std::shared_ptr<MeshRenderer> simulationRenderer() const;
    std::shared_ptr<MeshRenderer> modelRenderer() const { return m_modelRenderer; }
    std::shared_ptr<FlatMeshRenderer> cutterRenderer() const { return m_cutterRenderer; }
    // Vertices of the feed and rapid lines the view holds, uploaded or not.
    int feedVertexCount() const { return m_feedLines.vertexCount(); }
    int rapidVertexCount() const { return m_rapidLines.vertexCount(); }
    // Segments the last drawing of the feed and of the rapid lines sent, in the detail the view needed.
    int drawnLineSegments() const { return m_feedLines.drawnSegments() + m_rapidLines.drawnSegments(); }
    // Preparation runs finished (data taken and handed to the renderer).
    int preparedCount() const { return m_preparedCount.load(); }

    // Bytes of the view's share of the simulation: vertex data still in client memory, tile and
    // line buffers, and line vertex data. GUI thread.
    struct MemoryUse
    {
        std::size_t clientVertexBytes = 0;
        std::size_t bufferBytes = 0;
        std::size_t lineBytes = 0;
        // The part of bufferBytes that holds lines.
        std::size_t lineBufferBytes = 0;
    };
    MemoryUse memoryUse() const;

    // Test seams: a function run on the worker with each data set it takes, before preparing it;
    // and the source of OpenGL error codes (the driver's glGetError when empty).
    void setPrepareObserver(std::function<void(const SimulationDataPtr&)> observer);
    void setGlErrorSource(std::function<GLenum()> source) { m_glErrorSource = std::move(source); }
    // And the lines drawn strip by strip, the picture their segments must match; from the next
    // data on.
    void setDrawLineStrips(bool strips)
    {
        m_feedLines.setDrawStrips(strips);
        m_rapidLines.setDrawStrips(strips);
    }
    // And every segment in every frame, whatever the distance.
    void setFullLineDetail(bool full) { m_fullLineDetail = full; }
    // And the lines as they are at rest while the camera moves too.
    void setCoarseWhileMoving(bool coarse) { m_coarseWhileMoving = coarse; }
    // Whether the camera moved within the rest delay.
    bool moving() const { return m_moving; }

signals:
    void materialChanged();
    void changed();
    void openGlError(const QString& message);
    // For the main window to connect; the view never emits it.
    void loadDataError(const QString& message);

public slots:
    // Releases the GL resources with the view's context current; runs once per context.
    void cleanup();
    void clearSimulationData();
    void simulationRenderDataReady(sim::SimulationDataPtr d);
    void simulationCutterLocation(tri_vec_ptr mesh, QVector3D location);
    void modelRenderDataReady(tri_vec_ptr triangles, double stockHeight);
    // What the rest delay ends in: the motion is over and the next frame draws the lines in full.
    void rest();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

private:
    void onRepaintTimer();
    // The camera moved: the lines go coarse until the view rests.
    void startMotion();
    void selectMaterial(int index);
    // Worker thread.
    void prepareSimulationData();
    void setLineData(const std::shared_ptr<const StripList>& feed,
                     const std::shared_ptr<const StripList>& rapid);
    // GUI thread, context current.
    void loadTexture();
    void uploadLineBuffers();
    void drawLines(LineStripBuffers& lines, const QVector3D& colour);
    // Throws after an out-of-memory error, which stops all further GL work.
    void checkGLError();
    void createRenderers();

    std::unique_ptr<vxCamera> m_camera;
    QString m_glDescription;
    QString m_glExtensions;
    bool m_glFailed = false;
    bool m_glErrorReported = false;
    int m_wheelRemainder = 0;
    QPoint m_lastMousePos;
    bool m_tracking = false;
    DragMode m_dragMode = DragNone;
    bool m_toolpathVisible = true;
    bool m_rapidsVisible = true;
    bool m_simulationVisible = true;
    bool m_cutterVisible = true;
    double m_stockHeight = 0;
    std::atomic<bool> m_showSimulation{false};

    // Filled by the worker, uploaded and drawn on the GUI thread.
    bool m_fullLineDetail = false;
    LineStripBuffers m_feedLines;
    LineStripBuffers m_rapidLines;
    ShaderProgram m_lineProgram;
    int m_colourLocation = -1;

    // Written on the GUI thread under m_rendererMutex; the worker reads it under that mutex.
    mutable std::mutex m_rendererMutex;
    std::shared_ptr<MeshRenderer> m_simulationRenderer;
    std::shared_ptr<MeshRenderer> m_modelRenderer;
    std::shared_ptr<FlatMeshRenderer> m_cutterRenderer;
    tri_vec_ptr m_cutterMesh;
    // The relief last shown, given again to a renderer made by a new context.
    tri_vec_ptr m_modelTriangles;
    QMetaObject::Connection m_contextConnection;
    int m_materialIndex = 0;
    bool m_textureDirty = true;
    bool m_transparent = false;
    bool m_cleanedUp = false;
    bool m_useEs = false;

    std::mutex m_pendingMutex;
    SimulationDataPtr m_pendingData;
    // The data last taken by the worker: for renderers made by a new context, its producer meshes
    // every tile again (or, without one, it is prepared again).
    SimulationDataPtr m_lastData;
    std::shared_ptr<vx::async_task_loop> m_prepLoop;
    std::atomic<bool> m_needsRepaint{false};
    std::atomic<int> m_preparedCount{0};
    // Set by a new context: the cached vertex data lost its floats to the old context's buffers.
    std::atomic<bool> m_resetTileCache{false};

    // Worker thread only: tile mesh (not kept alive) and the vertex data built from it.
    struct TileEntry
    {
        std::weak_ptr<const std::vector<tri>> mesh;
        VertexDataTrianglesPtr data;
    };
    std::unordered_map<const void*, TileEntry> m_tileCache;
    std::function<void(const SimulationDataPtr&)> m_prepareObserver;
    std::function<GLenum()> m_glErrorSource;

    QTimer* m_repaintTimer = nullptr;
    QTimer* m_restTimer = nullptr;
    bool m_moving = false;
    bool m_coarseWhileMoving = true;
};

} // namespace sim
