/*
 * Draws a mutex-guarded list of triangle meshes, from buffer objects where it can and from client
 * memory otherwise. Other threads swap the list; draw copies it under the lock, then finds or
 * makes each mesh's buffers, binds the program that suits its vertex format and finally prunes
 * buffers no longer wanted. Uploads are keyed by mesh address and checked through a weak pointer.
 * init must have built the programs before draw does anything, and after releaseGL it must run
 * again.
 */
#include "simulation/render/MeshRendererBase.h"

#include "simulation/render/BufferFill.h"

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

// Drops the buffers alone: the derived part is already destroyed here, so a call to releaseGL
// would not reach its override.
MeshRendererBase::~MeshRendererBase()
{
    releaseBuffers();
}

void MeshRendererBase::releaseBuffers()
{
    for (auto& [key, upload] : m_uploads)
        destroy(upload);
    m_uploads.clear();
}

void MeshRendererBase::releaseGL()
{
    releaseBuffers();
    // With an empty program draw returns at once, until init builds a new one.
    m_program = Program();
    m_packedProgram = Program();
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

void MeshRendererBase::pruneBuffers(const std::vector<VertexDataTrianglesPtr>& drawn)
{
    std::unordered_set<const VertexDataTriangles*> listed;
    for (const VertexDataTrianglesPtr& mesh : drawn)
        listed.insert(mesh.get());
    // Example: of uploads A, B and C, A is listed, B left the list but still has its floats, and C
    // left the list with its buffer as the only copy. B's buffer goes, while A's and C's stay.
    // Once C's vertex data dies, its weak pointer no longer locks and the next pass removes that
    // entry too.
    for (auto it = m_uploads.begin(); it != m_uploads.end();) {
        const std::shared_ptr<const VertexDataTriangles> mesh = it->second.mesh.lock();
        // A mesh whose buffer is its only copy keeps it while it lives: it may come back.
        const bool keep = mesh && (listed.count(it->first) || !mesh->hasClientData());
        if (keep) {
            ++it;
        } else {
            destroy(it->second);
            it = m_uploads.erase(it);
        }
    }
}

void MeshRendererBase::destroy(Upload& upload)
{
    // The vertex buffer is never null here, since bufferFor stores an entry only after filling it;
    // the index buffer exists for indexed meshes alone.
    upload.buffer->destroy();
    if (upload.indices)
        upload.indices->destroy();
}

namespace {

// Static drawing is a buffer's usage unless set otherwise.
std::unique_ptr<QOpenGLBuffer> filledBuffer(QOpenGLBuffer::Type type, const void* data, std::size_t bytes)
{
    auto buffer = std::make_unique<QOpenGLBuffer>(type);
    if (!fillBuffer(*buffer, data, bytes))
        return nullptr;
    return buffer;
}

} // namespace

// A null result stores nothing, so the next draw tries again; draw meanwhile falls back to client
// memory, or skips the mesh if that is gone.
const MeshRendererBase::Upload* MeshRendererBase::bufferFor(const VertexDataTrianglesPtr& mesh)
{
    auto found = m_uploads.find(mesh.get());
    if (found != m_uploads.end()) {
        // An entry under this address whose weak pointer no longer yields this mesh belongs to a
        // dead one. Its buffers hold other vertices, so they go before a new upload takes the key.
        if (found->second.mesh.lock() == mesh)
            return &found->second;
        destroy(found->second);
        m_uploads.erase(found);
    }
    if (!mesh->hasClientData())
        return nullptr;
    Upload upload{mesh, filledBuffer(QOpenGLBuffer::VertexBuffer, mesh->uploadData(), mesh->uploadBytes()),
                  nullptr, mesh->uploadBytes() + mesh->indexBytes()};
    if (!upload.buffer)
        return nullptr;
    if (mesh->isIndexed()) {
        upload.indices = filledBuffer(QOpenGLBuffer::IndexBuffer, mesh->indices().data(), mesh->indexBytes());
        // An indexed mesh needs both buffers. The vertex buffer is given back here because the
        // upload is not in the map yet, so pruning would not find it.
        if (!upload.indices) {
            upload.buffer->destroy();
            return nullptr;
        }
    }
    // Pointers to elements of an unordered_map survive later insertions, so the result stays good
    // until this entry is erased.
    const Upload* placed = &m_uploads.emplace(mesh.get(), std::move(upload)).first->second;
    // Comes last: a failure above returns while the mesh still has the client data that draw can
    // fall back on.
    if (m_releaseClientData)
        mesh->releaseClientData();
    return placed;
}

bool MeshRendererBase::init(QOpenGLFunctions*)
{
    // Debian's Qt ignores a request for an ES context, so "#version 100" sources would meet a
    // desktop context: ask the context itself.
    if (const QOpenGLContext* context = QOpenGLContext::currentContext())
        m_useEs = context->isOpenGLES();
    const ShaderFiles files = shaderFiles(m_useEs);
    m_program.shader = ShaderProgram::build(files.vertex, files.fragment);
    vx::LogInfo(
        fmt::format("{}::init(), Program Log:{}", m_logName, m_program.shader.program->log().toStdString()));
    // Clears a program left from an earlier init, so that isLinked and draw see none unless it is
    // built again below.
    m_packedProgram = Program();
    if (drawsPackedMeshes()) {
        m_packedProgram.shader = ShaderProgram::build(files.vertex, files.fragment, kPackedDefines);
        vx::LogInfo(fmt::format("{}::init(), packed corners, Program Log:{}", m_logName,
                                m_packedProgram.shader.program->log().toStdString()));
    }
    return true;
}

// A missing packed program counts as linked, since not every renderer builds one; a missing main
// program does not.
bool MeshRendererBase::isLinked() const
{
    return m_program.shader.program && m_program.shader.program->isLinked() &&
           (!m_packedProgram.shader.program || m_packedProgram.shader.program->isLinked());
}

void MeshRendererBase::use(Program& p, const QMatrix4x4& mv)
{
    const ShaderProgram& shader = p.shader;
    QOpenGLShaderProgram& program = *shader.program;
    program.bind();
    program.setUniformValue(shader.proj, m_projection);
    program.setUniformValue(shader.mv, mv);
    program.setUniformValue(shader.normal, m_normalMatrix);
    program.setUniformValue(shader.light, m_lightPosition);
    // Makes the first float mesh after each bind send offset 0 and step 1 again.
    p.unitCorners = false;
    setUniforms(program);
}

void MeshRendererBase::draw(QOpenGLFunctions* f)
{
    if (!m_program.shader.program)
        return;
    std::vector<VertexDataTrianglesPtr> meshes;
    QVector3D offset;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Copies shared pointers, not vertices. The copy keeps each mesh alive through the frame
        // even if another thread swaps the list, and that thread waits no longer than the copying
        // takes.
        meshes = m_meshes;
        offset = m_offset;
    }
    if (meshes.empty()) {
        // An emptied list must still release the buffers of the meshes that were in it.
        pruneBuffers(meshes);
        return;
    }

    QMatrix4x4 mv = m_modelView;
    // Multiplied from the right, so the offset moves the vertices in model coordinates, before the
    // view's own transform.
    mv.translate(offset);

    constexpr GLsizei stride = VertexDataTriangles::kFloatsPerVertex * sizeof(float);
    constexpr GLsizei packedStride = sizeof(VertexDataTriangles::PackedVertex);
    // Meshes go in their order; the program changes where packed and float meshes alternate.
    Program* bound = nullptr;
    f->glEnableVertexAttribArray(0);
    f->glEnableVertexAttribArray(1);
    // Mirrors the state of attribute 1, which was just enabled, so it is switched only where the
    // vertex kind changes.
    bool normalsOff = false;
    for (const VertexDataTrianglesPtr& mesh : meshes) {
        if (!mesh || mesh->vertexCount() == 0)
            continue;
        const bool packed = mesh->isPacked();
        // Without a packed program the main one gets the packed mesh, along with its offset and
        // step.
        Program& wanted = packed && m_packedProgram.shader.program ? m_packedProgram : m_program;
        const void* indices = nullptr;
        if (const Upload* upload = m_useBuffers ? bufferFor(mesh) : nullptr) {
            upload->buffer->bind();
            if (upload->indices)
                upload->indices->bind();
            if (packed) {
                // Not normalised: a stored 300 reaches the shader as 300.0, to be scaled by the
                // mesh's step and moved by its offset.
                f->glVertexAttribPointer(0, 3, GL_UNSIGNED_SHORT, GL_FALSE, packedStride, nullptr);
            } else {
                f->glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
                f->glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride,
                                         reinterpret_cast<const void*>(3 * sizeof(float)));
            }
        } else if (mesh->hasClientData()) {
            // No buffer objects: straight from the mesh's memory.
            f->glBindBuffer(GL_ARRAY_BUFFER, 0);
            f->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
            indices = mesh->indices().data();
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
        // Bound only once a mesh has vertices to draw from, so a frame that skips them all binds
        // nothing.
        if (bound != &wanted) {
            bound = &wanted;
            use(wanted, mv);
        }
        // No normals in packed vertices; a program may draw both kinds.
        if (packed != normalsOff) {
            normalsOff = packed;
            if (packed)
                f->glDisableVertexAttribArray(1);
            else
                f->glEnableVertexAttribArray(1);
        }
        if (packed) {
            const Pointf& o = mesh->packOffset();
            const Pointf& d = mesh->packStep();
            wanted.shader.program->setUniformValue(wanted.shader.offset, QVector3D(o.x, o.y, o.z));
            wanted.shader.program->setUniformValue(wanted.shader.step, QVector3D(d.x, d.y, d.z));
            wanted.unitCorners = false;
        } else if (!wanted.unitCorners) {
            wanted.shader.program->setUniformValue(wanted.shader.offset, QVector3D(0, 0, 0));
            wanted.shader.program->setUniformValue(wanted.shader.step, QVector3D(1, 1, 1));
            wanted.unitCorners = true;
        }
        // For an indexed mesh vertexCount is the number of indices to draw, not of distinct
        // vertices. The indices pointer is null with a bound index buffer, meaning its start.
        // Indices are 16-bit, so one mesh can address at most 65536 vertices.
        if (mesh->isIndexed())
            f->glDrawElements(GL_TRIANGLES, mesh->vertexCount(), GL_UNSIGNED_SHORT, indices);
        else
            f->glDrawArrays(GL_TRIANGLES, 0, mesh->vertexCount());
    }
    f->glBindBuffer(GL_ARRAY_BUFFER, 0);
    f->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    pruneBuffers(meshes);
    // Left enabled, the attributes would point into meshes that the next publication frees, and
    // the next draw with these locations would read them.
    f->glDisableVertexAttribArray(0);
    f->glDisableVertexAttribArray(1);
}

// The list is declared before the lock and so destroyed after it: the old meshes are freed with
// the mutex already released. clearMeshes relies on the same order.
void MeshRendererBase::setMeshes(const VertexDataTrianglesPtr& mesh)
{
    std::vector<VertexDataTrianglesPtr> list{mesh};
    std::lock_guard<std::mutex> lock(m_mutex);
    m_meshes.swap(list);
}

// The caller's vector receives the previous list, so freeing those meshes happens on its side,
// outside the lock.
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
