/*
 * Turns a growing list of polylines into vertex and index buffers and draws them as lines. Data
 * passes through three stages: update converts blocks to client-side pieces, upload moves those
 * into GL buffers, and draw picks an index set per piece. Full blocks are converted once and
 * appended, while the open tail is redone at each update. The mutex guards what update and upload
 * exchange; the uploaded pieces are touched outside it, by the calls that need the GL context.
 */
#include "simulation/render/LineStripBuffers.h"

#include "simulation/render/BufferFill.h"
#include "simulation/render/LineSimplifier.h"
#include "simulation/render/VertexDataTriangles.h"

#include <QOpenGLContext>
#include <QOpenGLShaderProgram>

#include <algorithm>
#include <cmath>
#include <utility>

namespace sim {

LineStripBuffers::~LineStripBuffers()
{
    releaseGL();
}

namespace {

// Below this many segments a piece keeps no coarser sets.
constexpr std::size_t kFewSegments = 64;

// A piece's segments in the index width its vertices allow.
struct IndexSet
{
    // Borrowed from the piece data's vector, so it is valid only while that vector lives
    // unchanged.
    const void* data;
    std::size_t count;
    std::size_t bytes;
};

// Both vectors must come from the same piece or level, as narrow alone decides which one is read.
IndexSet indexSet(bool narrow, const std::vector<std::uint16_t>& shortIndices,
                  const std::vector<std::uint32_t>& longIndices)
{
    if (narrow)
        return {shortIndices.data(), shortIndices.size(), shortIndices.size() * sizeof(std::uint16_t)};
    return {longIndices.data(), longIndices.size(), longIndices.size() * sizeof(std::uint32_t)};
}

// Each strip's segments as pairs of vertex indices.
template <class Index> void appendSegments(std::vector<Index>& indices, int first, int count)
{
    // First 5 and count 3 give the pairs 5-6 and 6-7; a count of 1 gives none.
    for (int v = first; v + 1 < first + count; ++v) {
        indices.push_back(static_cast<Index>(v));
        indices.push_back(static_cast<Index>(v + 1));
    }
}

} // namespace

// Builds one piece from lines, starting with the points in carry and leaving in carry what is
// still too short to draw. With strips set the piece gets first/count pairs for strip drawing,
// otherwise index pairs plus coarser index sets. The result is never null; a piece with nothing to
// draw has 0 vertices.
LineStripBuffers::PieceDataPtr LineStripBuffers::convert(const std::vector<CPolyline>& lines,
                                                         CPolyline& carry, bool strips)
{
    std::vector<CPolyline> joined;
    joined.reserve(lines.size());
    for (const CPolyline& line : lines) {
        if (line.Size() == 0)
            continue;
        // Copied whole only when nothing waits; otherwise the waiting point would lose its link to
        // this line.
        if (carry.Size() == 0 && line.Size() >= 2) {
            joined.push_back(line);
            continue;
        }
        // Points waiting from lone polylines run on into this one, as one strip once it has two.
        for (const Point& p : line.GetPoints())
            carry.AddPoint(p);
        // Two lone points in a row thus become one strip of two. At the end of each round carry
        // holds at most one point.
        if (carry.Size() >= 2) {
            joined.push_back(std::move(carry));
            carry = CPolyline();
        }
    }
    const VertexDataLineStrips built(joined);
    auto data = std::make_shared<PieceData>();
    data->vertices = built.vertexCount();
    // Leaving here also keeps the extent code below from reading a first vertex that does not
    // exist.
    if (data->vertices == 0)
        return data;
    data->box = built.box();
    // 0x10000 vertices have 65535 as their highest index, which still fits 16 bits.
    const bool narrow = data->vertices <= 0x10000;
    // s moves on only when a strip is taken, so a single vertex joins the next strip: ends 1 and 4
    // give one strip of 4 vertices from 0.
    int s = 0;
    for (const int e : built.stripStarts())
        if (e - s >= 2) {
            if (strips) {
                data->firsts.push_back(s);
                data->counts.push_back(e - s);
            } else if (narrow) {
                appendSegments(data->shortIndices, s, e - s);
            } else {
                appendSegments(data->longIndices, s, e - s);
            }
            s = e;
        }
    const float* f = built.vertices().constData();
    const int n = built.vertexCount();
    if (!strips) {
        const std::vector<int> ends(built.stripStarts().begin(), built.stripStarts().end());
        // Counted in segments, two indices each, to compare with the simplified sets.
        std::size_t previous = (narrow ? data->shortIndices.size() : data->longIndices.size()) / 2;
        std::vector<std::uint32_t> segments;
        float tolerance = kFirstLevelTolerance;
        // The tolerance doubles even after a rejected set, so the kept levels stand in rising
        // order of tolerance, which drawPiece relies on. The search ends once a kept set has 64
        // segments or fewer.
        for (int k = 0; k < kMaxLevels && previous > kFewSegments; ++k, tolerance *= 2) {
            segments.clear();
            // From the full lines each time: the tolerances of simplified sets would add up.
            simplifyLineStrips(f, ends, tolerance, segments);
            // With 1000 segments in the last kept set, 751 are rejected (3004 > 3000) and 750 are
            // kept.
            const std::size_t count = segments.size() / 2;
            // A set not much smaller than the last is not worth its memory.
            if (4 * count > 3 * previous)
                continue;
            LevelData level;
            level.tolerance = tolerance;
            // The levels index the same vertices as the full set, so one index width serves the
            // whole piece and the narrowing loses nothing.
            if (narrow)
                level.shortIndices.assign(segments.begin(), segments.end());
            else
                level.longIndices = segments;
            data->levels.push_back(std::move(level));
            previous = count;
        }
    }
    // The steps span the piece's own vertices.
    float lo[3] = {f[0], f[1], f[2]};
    float hi[3] = {f[0], f[1], f[2]};
    for (int v = 1; v < n; ++v)
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], f[3 * v + k]);
            hi[k] = std::max(hi[k], f[3 * v + k]);
        }
    float inverse[3];
    for (int k = 0; k < 3; ++k) {
        // Each axis gets its own step, so a long, thin piece keeps fine resolution across its thin
        // side.
        const float step = (hi[k] - lo[k]) / static_cast<float>(VertexDataTriangles::kPackedSteps);
        data->offset[k] = lo[k];
        data->step[k] = step;
        // An axis without extent has step 0; the zero inverse avoids a division by zero and puts
        // each vertex at step 0, which is the offset itself.
        inverse[k] = step > 0 ? 1.0f / step : 0.0f;
    }
    data->steps.resize(static_cast<std::size_t>(3 * n));
    for (int i = 0; i < 3 * n; ++i) {
        const int k = i % 3;
        // With lo 2 and step 0.5, a coordinate of 3.3 gives 2.6 and is stored as 3, which stands
        // for 3.5. Rounding to nearest keeps the error to about half a step.
        const float q = std::nearbyint((f[i] - lo[k]) * inverse[k]);
        // The clamp catches float rounding that would carry q past the last step before the cast
        // to 16 bits.
        data->steps[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(
            std::min(std::max(q, 0.0f), static_cast<float>(VertexDataTriangles::kPackedSteps)));
    }
    return data;
}

// The caller holds m_mutex. No GL object is touched here, so this needs no context: m_dropUploaded
// leaves the freeing to the next upload.
void LineStripBuffers::resetLocked()
{
    m_blocksSeen = 0;
    m_lastBlock.reset();
    m_carry = CPolyline();
    m_pending.clear();
    m_openData.reset();
    // With m_openData empty, this makes upload remove the old open piece and put nothing in its
    // place.
    m_openChanged = true;
    m_dropUploaded = true;
    m_frozenVertices = 0;
    m_openVertices = 0;
    m_frozenBox.Clear();
    m_openBox.Clear();
}

// Converts only the full blocks not seen before, then the open tail. A null list clears
// everything.
void LineStripBuffers::update(const StripList* list)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!list) {
        resetLocked();
        return;
    }
    const auto& blocks = list->blocks();
    const std::size_t full = std::min(list->fullBlockCount(), blocks.size());
    // The list counts as the same one, only longer, if the last block taken is still in its place.
    // With 3 blocks seen and 5 full, blocks 3 and 4 are converted; with only 2 full, all is
    // rebuilt.
    const bool goesOn =
        m_blocksSeen <= full && (m_blocksSeen == 0 || blocks[m_blocksSeen - 1] == m_lastBlock);
    if (!goesOn)
        resetLocked();
    for (std::size_t i = m_blocksSeen; i < full; ++i) {
        // Blocks must go through in order: a lone point left in m_carry by one block starts the
        // first strip of the next.
        PieceDataPtr piece = convert(blocks[i]->lines, m_carry, m_strips);
        if (piece->vertices == 0)
            continue;
        m_frozenVertices += piece->vertices;
        m_frozenBox.Include(piece->box);
        m_pending.push_back(std::move(piece));
    }
    m_blocksSeen = full;
    m_lastBlock = full == 0 ? nullptr : blocks[full - 1];
    // The open block (in a snapshot, the last block) draws from a copy of the carried points: it is
    // redone next time.
    CPolyline carry = m_carry;
    std::vector<CPolyline> open;
    for (std::size_t i = full; i < blocks.size(); ++i)
        open.insert(open.end(), blocks[i]->lines.begin(), blocks[i]->lines.end());
    open.insert(open.end(), list->openBlock().lines.begin(), list->openBlock().lines.end());
    // Replaces any open data not yet uploaded. A lone point left in the local carry is dropped
    // here and read again from the list next time.
    m_openData = convert(open, carry, m_strips);
    m_openVertices = m_openData->vertices;
    m_openBox = m_openData->box;
    m_openChanged = true;
}

// Needs the GL context current. Returns null if a buffer cannot be created; checkError, if given,
// may throw to give up the piece.
std::unique_ptr<LineStripBuffers::Piece> LineStripBuffers::makePiece(const PieceData& data,
                                                                     const std::function<void()>& checkError)
{
    auto piece = std::make_unique<Piece>();
    const std::size_t bytes = data.steps.size() * sizeof(std::uint16_t);
    if (!fillBuffer(piece->buffer, data.steps.data(), bytes))
        return nullptr;
    piece->bytes = bytes;
    // A piece fills one index vector at most. One made for strips has neither, so it gets no index
    // buffer and its indexCount stays out of use.
    const bool narrow = !data.shortIndices.empty();
    const IndexSet all = indexSet(narrow, data.shortIndices, data.longIndices);
    if (all.count > 0) {
        if (!fillBuffer(piece->indices, all.data, all.bytes))
            return nullptr;
        piece->indexCount = static_cast<GLsizei>(all.count);
        piece->indexType = narrow ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
        piece->bytes += all.bytes;
    }
    for (const LevelData& levelData : data.levels) {
        // Kept before it is filled: a failed piece frees it with the rest.
        piece->levels.emplace_back();
        Level& level = piece->levels.back();
        level.tolerance = levelData.tolerance;
        const IndexSet set = indexSet(narrow, levelData.shortIndices, levelData.longIndices);
        if (!fillBuffer(level.indices, set.data, set.bytes))
            return nullptr;
        level.indexCount = static_cast<GLsizei>(set.count);
        piece->bytes += set.bytes;
    }
    piece->box = data.box;
    // On a throw the piece's destructor frees the buffers.
    if (checkError)
        checkError();
    // These stay in client memory, since the strip draw calls read them from there.
    piece->firsts = data.firsts;
    piece->counts = data.counts;
    piece->offset = data.offset;
    piece->step = data.step;
    return piece;
}

// Needs the GL context current. The shared state is taken over in a short locked section and the
// GL work follows unlocked, so update need not wait for the driver.
void LineStripBuffers::upload(const std::function<void()>& checkError)
{
    std::vector<PieceDataPtr> pending;
    PieceDataPtr open;
    bool openChanged = false;
    bool drop = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The swap empties the queue, so each piece is uploaded from it once. Pieces queued after
        // a reset belong to the new content, hence the old ones are dropped before these are
        // added.
        pending.swap(m_pending);
        drop = m_dropUploaded;
        m_dropUploaded = false;
        openChanged = m_openChanged;
        m_openChanged = false;
        open = std::move(m_openData);
        m_openData.reset();
    }
    if (drop) {
        for (auto& piece : m_pieces)
            piece->destroy();
        m_pieces.clear();
        m_bufferBytes = 0;
    }
    if (openChanged && m_open) {
        m_bufferBytes -= m_open->bytes;
        m_open->destroy();
        m_open.reset();
    }
    for (const PieceDataPtr& data : pending)
        if (auto piece = makePiece(*data, checkError)) {
            m_bufferBytes += piece->bytes;
            m_pieces.push_back(std::move(piece));
        }
    // Open data is always set together with m_openChanged, so the former open piece is gone by
    // now. An open tail without vertices leaves m_open empty.
    if (open && open->vertices > 0)
        if ((m_open = makePiece(*open, checkError)))
            m_bufferBytes += m_open->bytes;
}

// Draws from the index buffer if the piece has one, otherwise as strips. A null view means the
// full set of lines.
void LineStripBuffers::drawPiece(QOpenGLFunctions* f, QOpenGLShaderProgram& program, int offsetLocation,
                                 int stepLocation, Piece& piece, const View* view)
{
    if (piece.firsts.empty() && piece.indexCount == 0)
        return;
    piece.buffer.bind();
    // Set for each piece, because each has its own origin and step sizes.
    program.setUniformValue(offsetLocation, piece.offset);
    program.setUniformValue(stepLocation, piece.step);
    // Not normalized: the shader receives the plain step numbers, which the step uniform is scaled
    // for.
    f->glVertexAttribPointer(0, 3, GL_UNSIGNED_SHORT, GL_FALSE, 3 * sizeof(std::uint16_t), nullptr);
    if (piece.indexCount > 0) {
        QOpenGLBuffer* indices = &piece.indices;
        GLsizei count = piece.indexCount;
        if (view && !piece.levels.empty()) {
            // The coarsest set whose tolerance is within the pixel tolerance where the piece is nearest.
            const float allowed = view->pixelTolerance /
                                  pixelsPerUnit(view->projection, view->modelView, view->viewport, piece.box);
            // The last match wins, so this needs rising tolerances. Half a pixel at 10 pixels per
            // unit allows 0.05 units: of levels 0.02, 0.04 and 0.08 it takes 0.04. An infinite
            // scale allows 0 and keeps the full set.
            for (Level& level : piece.levels)
                if (level.tolerance <= allowed) {
                    indices = &level.indices;
                    count = level.indexCount;
                }
        }
        indices->bind();
        // The null pointer is offset 0 in the bound index buffer.
        f->glDrawElements(GL_LINES, count, piece.indexType, nullptr);
        indices->release();
        m_drawnSegments += count / 2;
    } else if (m_multiDraw) {
        m_multiDraw(GL_LINE_STRIP, piece.firsts.data(), piece.counts.data(),
                    static_cast<GLsizei>(piece.firsts.size()));
    } else {
        for (std::size_t i = 0; i < piece.firsts.size(); ++i)
            f->glDrawArrays(GL_LINE_STRIP, piece.firsts[i], piece.counts[i]);
    }
    piece.buffer.release();
}

// The caller must have the program bound and attribute 0 enabled, as the uniforms and the vertex
// pointer rely on both.
void LineStripBuffers::draw(QOpenGLFunctions* f, QOpenGLShaderProgram& program, int offsetLocation,
                            int stepLocation, const View* view)
{
    m_drawnSegments = 0;
    if (!m_multiDrawLooked) {
        m_multiDrawLooked = true;
        // Desktop OpenGL has had it since 1.4; OpenGL ES only through an extension.
        if (QOpenGLContext* context = QOpenGLContext::currentContext()) {
            // A null result is fine: drawPiece then makes one draw call per strip.
            auto fn =
                context->getProcAddress(context->isOpenGLES() ? "glMultiDrawArraysEXT" : "glMultiDrawArrays");
            m_multiDraw = reinterpret_cast<MultiDraw>(fn);
        }
    }
    for (auto& piece : m_pieces)
        drawPiece(f, program, offsetLocation, stepLocation, *piece, view);
    if (m_open)
        drawPiece(f, program, offsetLocation, stepLocation, *m_open, view);
}

// Needs the context that owns the buffers to be current. The function pointer is forgotten too, so
// the next draw looks it up in its own context.
void LineStripBuffers::releaseGL()
{
    for (auto& piece : m_pieces)
        piece->destroy();
    m_pieces.clear();
    if (m_open)
        m_open->destroy();
    m_open.reset();
    m_bufferBytes = 0;
    m_multiDraw = nullptr;
    m_multiDrawLooked = false;
    std::lock_guard<std::mutex> lock(m_mutex);
    // What went into these buffers comes again from the whole list.
    resetLocked();
    // The uploaded pieces are already gone, so the drop that resetLocked asked for is withdrawn.
    m_dropUploaded = false;
}

// Pieces are built for one mode only, so a change discards them and the next update converts the
// whole list again.
void LineStripBuffers::setDrawStrips(bool strips)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (strips == m_strips)
        return;
    m_strips = strips;
    resetLocked();
}

// Counts converted vertices, whether or not they have been uploaded yet.
int LineStripBuffers::vertexCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frozenVertices + m_openVertices;
}

vx::Bounds LineStripBuffers::box() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    vx::Bounds box = m_frozenBox;
    if (m_openVertices > 0)
        box.Include(m_openBox);
    return box;
}

// Counts only data waiting for upload, by capacity rather than size, since that is what the
// vectors really hold. It falls to 0 once upload has taken the data.
std::size_t LineStripBuffers::clientBytes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::size_t bytes = 0;
    auto add = [&bytes](const PieceDataPtr& data) {
        if (!data)
            return;
        bytes += (data->steps.capacity() + data->shortIndices.capacity()) * sizeof(std::uint16_t) +
                 data->longIndices.capacity() * sizeof(std::uint32_t) +
                 (data->firsts.capacity() + data->counts.capacity()) * sizeof(GLint);
        for (const LevelData& level : data->levels)
            bytes += level.shortIndices.capacity() * sizeof(std::uint16_t) +
                     level.longIndices.capacity() * sizeof(std::uint32_t);
    };
    for (const auto& data : m_pending)
        add(data);
    add(m_openData);
    return bytes;
}

} // namespace sim
