/*
 * Draws a list of triangle meshes with one shader program, each from a GL buffer made at its first
 * draw, or straight from the mesh's memory when there is no buffer. Another thread may replace the
 * list or the offset: m_mutex guards those two, and draw() copies them under it, then works
 * without the lock. The program and m_uploads have no lock, so init(), draw() and releaseGL()
 * belong on the thread with the context. After releaseGL() nothing is drawn until init() has run
 * again.
 */
#include "simulation/MeshRendererBase.h"

#include "base/logging.h"

#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>

#include <fmt/format.h>

#include <cstddef>

#include <unordered_set>

namespace sim {

MeshRendererBase::MeshRendererBase(bool useEs, const char* logName) : m_useEs(useEs), m_logName(logName) {}

// After releaseGL() no upload is left and this makes no GL call, so the last owner may then be a
// thread without a context.
MeshRendererBase::~MeshRendererBase()
{
    releaseBuffers();
}

// Needs the context current. A mesh that gave up its client data loses its last copy here, and
// draw() skips it from then on.
void MeshRendererBase::releaseBuffers()
{
    for (auto& [key, upload] : m_uploads)
        upload.buffer->destroy();
    m_uploads.clear();
}

void MeshRendererBase::releaseGL()
{
    releaseBuffers();
    m_program.reset();
}

std::size_t MeshRendererBase::bufferBytes() const
{
    std::size_t bytes = 0;
    for (const auto& [key, upload] : m_uploads)
        bytes += upload.bytes;
    return bytes;
}

std::size_t MeshRendererBase::clientBytes() const
{
    std::size_t bytes = 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const VertexDataTrianglesPtr& mesh : m_meshes)
        if (mesh && mesh->hasClientData())
            bytes += mesh->bytes();
    return bytes;
}

// Drops the buffers of meshes that have died, and of unlisted ones that still hold client data and
// can be uploaded again. Looking up the bare address is enough, because lock() has shown that the
// entry's own mesh is alive.
void MeshRendererBase::pruneBuffers(const std::vector<VertexDataTrianglesPtr>& drawn)
{
    std::unordered_set<const VertexDataTriangles*> listed;
    for (const VertexDataTrianglesPtr& mesh : drawn)
        listed.insert(mesh.get());
    for (auto it = m_uploads.begin(); it != m_uploads.end();) {
        const std::shared_ptr<const VertexDataTriangles> mesh = it->second.mesh.lock();
        // A mesh whose buffer is its only copy keeps it while it lives: it may come back.
        const bool keep = mesh && (listed.count(it->first) || !mesh->hasClientData());
        if (keep) {
            ++it;
        } else {
            it->second.buffer->destroy();
            it = m_uploads.erase(it);
        }
    }
}

// Finds or makes the buffer of a mesh; null sends draw() to client memory, or past the mesh if
// that is gone too. The buffer stays owned by m_uploads and lasts until its entry is erased.
QOpenGLBuffer* MeshRendererBase::bufferFor(const VertexDataTrianglesPtr& mesh)
{
    auto found = m_uploads.find(mesh.get());
    if (found != m_uploads.end()) {
        // The key is a bare address, and a new mesh can be allocated where a dead one lay. Without
        // the weak pointer to tell them apart, the new mesh would be drawn with the old one's
        // vertices.
        if (found->second.mesh.lock() == mesh)
            return found->second.buffer.get();
        found->second.buffer->destroy();
        m_uploads.erase(found);
    }
    if (!mesh->hasClientData())
        return nullptr;
    auto buffer = std::make_unique<QOpenGLBuffer>(QOpenGLBuffer::VertexBuffer);
    if (!buffer->create())
        return nullptr;
    buffer->setUsagePattern(QOpenGLBuffer::StaticDraw);
    buffer->bind();
    const int bytes = static_cast<int>(mesh->uploadBytes());
    buffer->allocate(mesh->uploadData(), bytes);
    QOpenGLBuffer* raw = buffer.get();
    m_uploads.emplace(mesh.get(), Upload{mesh, std::move(buffer), static_cast<std::size_t>(bytes)});
    // Comes after allocate(), which reads the data, and after the size has been taken. From here
    // on the buffer may be the sole copy.
    if (m_releaseClientData)
        mesh->releaseClientData();
    return raw;
}

bool MeshRendererBase::init(QOpenGLFunctions*)
{
    // Debian's Qt ignores a request for an ES context, so "#version 100" sources would meet a
    // desktop context: ask the context itself.
    if (const QOpenGLContext* context = QOpenGLContext::currentContext())
        m_useEs = context->isOpenGLES();
    const ShaderFiles files = shaderFiles(m_useEs);
    m_program = std::make_unique<QOpenGLShaderProgram>();
    m_program->addShaderFromSourceFile(QOpenGLShader::Vertex, files.vertex);
    m_program->addShaderFromSourceFile(QOpenGLShader::Fragment, files.fragment);
    // Locations take effect at link time, so both are bound before link(); draw() feeds positions
    // to 0 and normals to 1 by number.
    m_program->bindAttributeLocation("vertex", 0);
    m_program->bindAttributeLocation("normal", 1);
    m_program->link();
    m_program->bind();
    m_projLocation = m_program->uniformLocation("projMatrix");
    m_mvLocation = m_program->uniformLocation("mvMatrix");
    m_normalLocation = m_program->uniformLocation("normalMatrix");
    m_lightLocation = m_program->uniformLocation("lightPos");
    m_offsetLocation = m_program->uniformLocation("posOffset");
    m_stepLocation = m_program->uniformLocation("posStep");
    m_faceNormalsLocation = m_program->uniformLocation("faceNormals");
    lookUpUniforms();
    m_program->release();
    vx::LogInfo(fmt::format("{}::init(), Program Log:{}", m_logName, m_program->log().toStdString()));
    return true;
}

bool MeshRendererBase::isLinked() const
{
    return m_program && m_program->isLinked();
}

void MeshRendererBase::draw(QOpenGLFunctions* f)
{
    if (!m_program)
        return;
    std::vector<VertexDataTrianglesPtr> meshes;
    QVector3D offset;
    {
        // The copied pointers keep the meshes alive while they are drawn, even if the list is
        // swapped meanwhile.
        std::lock_guard<std::mutex> lock(m_mutex);
        meshes = m_meshes;
        offset = m_offset;
    }
    if (meshes.empty()) {
        pruneBuffers(meshes);
        return;
    }

    m_program->bind();
    QMatrix4x4 mv = m_modelView;
    // Multiplied on the right, the translation acts before the camera's transform. The normal
    // matrix needs no change, as a translation turns nothing.
    mv.translate(offset);
    m_program->setUniformValue(m_projLocation, m_projection);
    m_program->setUniformValue(m_mvLocation, mv);
    m_program->setUniformValue(m_normalLocation, m_normalMatrix);
    m_program->setUniformValue(m_lightLocation, m_lightPosition);
    setUniforms();

    constexpr GLsizei stride = VertexDataTriangles::kFloatsPerVertex * sizeof(float);
    constexpr GLsizei packedStride = sizeof(VertexDataTriangles::PackedVertex);
    const QVector3D noOffset(0, 0, 0);
    const QVector3D unitStep(1, 1, 1);
    f->glEnableVertexAttribArray(0);
    f->glEnableVertexAttribArray(1);
    for (const VertexDataTrianglesPtr& mesh : meshes) {
        if (!mesh || mesh->vertexCount() == 0)
            continue;
        const bool packed = mesh->isPacked();
        if (QOpenGLBuffer* buffer = m_useBuffers ? bufferFor(mesh) : nullptr) {
            buffer->bind();
            if (packed) {
                // GL_FALSE keeps the integers whole: a stored 500 arrives as 500.0, not as
                // 500/65535. The mesh's offset and step go along as uniforms below.
                f->glVertexAttribPointer(0, 3, GL_UNSIGNED_SHORT, GL_FALSE, packedStride, nullptr);
            } else {
                f->glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
                f->glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride,
                                         reinterpret_cast<const void*>(3 * sizeof(float)));
            }
        } else if (mesh->hasClientData()) {
            // No buffer objects: straight from the mesh's memory.
            f->glBindBuffer(GL_ARRAY_BUFFER, 0);
            if (packed) {
                const auto* first = mesh->packed().data();
                f->glVertexAttribPointer(0, 3, GL_UNSIGNED_SHORT, GL_FALSE, packedStride, &first->x);
            } else {
                f->glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, mesh->data());
                f->glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, mesh->data() + 3);
            }
        } else {
            // Its vertices went with a buffer of a context that is gone.
            continue;
        }
        if (packed) {
            const Pointf& o = mesh->packOffset();
            const Pointf& d = mesh->packStep();
            m_program->setUniformValue(m_offsetLocation, QVector3D(o.x, o.y, o.z));
            m_program->setUniformValue(m_stepLocation, QVector3D(d.x, d.y, d.z));
            // No normals in packed vertices: the fragments take their facet's.
            f->glDisableVertexAttribArray(1);
        } else {
            m_program->setUniformValue(m_offsetLocation, noOffset);
            m_program->setUniformValue(m_stepLocation, unitStep);
            // A packed mesh earlier in the list may have switched it off.
            f->glEnableVertexAttribArray(1);
        }
        m_program->setUniformValue(m_faceNormalsLocation, packed ? 1.0f : 0.0f);
        f->glDrawArrays(GL_TRIANGLES, 0, mesh->vertexCount());
    }
    // While a buffer is bound, client-memory pointers are taken as offsets into it, so none is
    // left bound for later drawing.
    f->glBindBuffer(GL_ARRAY_BUFFER, 0);
    pruneBuffers(meshes);
    // Left enabled, the attributes would point into meshes that the next publication frees, and
    // the next draw with these locations would read them.
    f->glDisableVertexAttribArray(0);
    f->glDisableVertexAttribArray(1);
}

void MeshRendererBase::setMeshes(const VertexDataTrianglesPtr& mesh)
{
    // Declared before the lock, so it is destroyed after the unlock: freeing the old meshes does
    // not hold up draw().
    std::vector<VertexDataTrianglesPtr> list{mesh};
    std::lock_guard<std::mutex> lock(m_mutex);
    m_meshes.swap(list);
}

// The caller gets the previous list back and frees it outside the lock.
void MeshRendererBase::swapMeshes(std::vector<VertexDataTrianglesPtr>& meshes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_meshes.swap(meshes);
}

void MeshRendererBase::clearMeshes()
{
    std::vector<VertexDataTrianglesPtr> old;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_meshes.swap(old);
}

void MeshRendererBase::setOffset(const QVector3D& offset)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_offset = offset;
}

QVector3D MeshRendererBase::offset() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_offset;
}

// The offset is not added: a mesh modelled at the origin reports its box there, wherever it is
// drawn. Without a valid box the unit cube from 0 to 1 is returned.
vx::Bounds MeshRendererBase::getBounds() const
{
    vx::Bounds box;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const VertexDataTrianglesPtr& mesh : m_meshes)
            if (mesh)
                box.Include(mesh->box());
    }
    if (!box.IsValid())
        return vx::Bounds(Point(0, 0, 0), Point(1, 1, 1));
    return box;
}

} // namespace sim
