#pragma once
// What the textured and the flat mesh renderer share: the matrices and light the view sets before
// each draw, a list of vertex data guarded by a mutex (filled from any thread, drawn on the GUI
// thread), and a shader program drawing every mesh as one array of triangles (a second build of it,
// without normals, for packed meshes where the renderer draws those). A mesh is uploaded
// into a buffer object once and drawn from there in every later frame: tiles that did not change
// stay shared from one publication to the next, and sending them from client memory each frame
// cost the whole field's bytes per frame.

#include "geom/Bounds.h"
#include "simulation/render/ShaderProgram.h"
#include "simulation/render/VertexDataTriangles.h"

#include <QMatrix3x3>
#include <QMatrix4x4>
#include <QString>
#include <QVector3D>

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

class QOpenGLBuffer;
class QOpenGLFunctions;
class QOpenGLShaderProgram;

namespace sim {

class MeshRendererBase
{
public:
    struct ShaderFiles
    {
        QString vertex;
        QString fragment;
    };

    virtual ~MeshRendererBase();
    MeshRendererBase(const MeshRendererBase&) = delete;
    MeshRendererBase& operator=(const MeshRendererBase&) = delete;

    // With the view's context current. The shader variant follows that context (OpenGL ES or
    // desktop), whatever the constructor was told: a stored setting may ask for ES and get a
    // desktop context. Compile and link results go to the log; drawing goes on with what resulted.
    bool init(QOpenGLFunctions* f);
    // With the context current: every mesh of the list, moved by the offset. Each mesh goes into a
    // buffer object on its first draw and is drawn from there while it stays in the list; meshes
    // that left the list lose their buffers.
    void draw(QOpenGLFunctions* f);
    // With the context current: every buffer object goes.
    void releaseBuffers();
    // With the context current: the program, the buffers (and a texture) go; init makes the
    // renderer usable again. The meshes stay.
    virtual void releaseGL();
    int bufferCount() const { return static_cast<int>(m_uploads.size()); }
    // Bytes held in buffer objects (GUI thread), and in the floats of the listed meshes that still
    // have them.
    std::size_t bufferBytes() const;
    std::size_t clientBytes() const;
    // After a mesh went into its buffer, free its floats: the buffer is then the only copy, kept
    // for as long as the vertex data lives (also outside the list, as in the view's tile cache).
    // Off by default: a renderer whose buffers may go (a new context) must keep its floats.
    void setReleaseClientData(bool release) { m_releaseClientData = release; }
    // Off: every mesh goes from client memory in every frame, as drawing did before buffer
    // objects (the view's frame-rate benchmark measures against it). On by default.
    void setUseBuffers(bool use) { m_useBuffers = use; }
    bool usesBuffers() const { return m_useBuffers; }

    // Any thread.
    void setMeshes(const VertexDataTrianglesPtr& mesh);
    void swapMeshes(std::vector<VertexDataTrianglesPtr>& meshes);
    void clearMeshes();
    void setOffset(const QVector3D& offset);
    QVector3D offset() const;
    // The union of the meshes' boxes, or the unit box when that is not valid on all axes.
    vx::Bounds getBounds() const;

    // GUI thread, before draw.
    void setModelView(const QMatrix4x4& m) { m_modelView = m; }
    void setProjection(const QMatrix4x4& m) { m_projection = m; }
    void setNormalMatrix(const QMatrix3x3& m) { m_normalMatrix = m; }
    void setLightPosition(const QVector3D& p) { m_lightPosition = p; }

    bool usesEs() const { return m_useEs; }
    bool isLinked() const;
    virtual ShaderFiles shaderFiles(bool es) const = 0;
    // Whether the shader files know PACKED_CORNERS: packed meshes then get a program of their own,
    // built with these defines.
    virtual bool drawsPackedMeshes() const { return false; }
    static constexpr const char* kPackedDefines = "#define PACKED_CORNERS 1\n";

protected:
    MeshRendererBase(bool useEs, const char* logName);

    // Uniforms of the derived renderer, set on each program as it is bound for the meshes.
    virtual void setUniforms(QOpenGLShaderProgram&) {}

private:
    struct Program
    {
        ShaderProgram shader;
        // Offset 0 and step 1 are set: float corners as they are.
        bool unitCorners = false;
    };
    // Binds the program and sets what stays the same for all its meshes.
    void use(Program& program, const QMatrix4x4& mv);

    struct Upload
    {
        // Identity of the mesh uploaded: an address alone could be reused by a newer mesh.
        std::weak_ptr<const VertexDataTriangles> mesh;
        std::unique_ptr<QOpenGLBuffer> buffer;
        // The corners' indices of an indexed mesh.
        std::unique_ptr<QOpenGLBuffer> indices;
        std::size_t bytes = 0;
    };
    // The buffers holding the mesh, made on first use; null when the context has none to give.
    const Upload* bufferFor(const VertexDataTrianglesPtr& mesh);
    // Buffers of vertex data that is gone, or that left the list and can be uploaded again.
    void pruneBuffers(const std::vector<VertexDataTrianglesPtr>& drawn);
    static void destroy(Upload& upload);

    QMatrix4x4 m_modelView;
    QMatrix4x4 m_projection;
    QMatrix3x3 m_normalMatrix;
    QVector3D m_lightPosition;
    QVector3D m_offset;
    bool m_useEs;
    bool m_releaseClientData = false;
    std::atomic<bool> m_useBuffers{true};
    const char* m_logName;
    Program m_program;
    // Empty unless the renderer draws packed meshes.
    Program m_packedProgram;
    // Guards m_meshes and m_offset.
    mutable std::mutex m_mutex;
    std::vector<VertexDataTrianglesPtr> m_meshes;
    // GUI thread only.
    std::unordered_map<const VertexDataTriangles*, Upload> m_uploads;
};

} // namespace sim
