#pragma once
// The view's lines of one colour, kept up to date with a growing strip list at the cost of what
// is new: each full block of the list is turned into vertex data once, goes into a buffer object
// of its own once and is freed on the client side; only the open block is redone per update.
// Vertices go up packed, in 16-bit steps of their piece's box (6 bytes instead of 12). Each piece
// is drawn as separate segments in one indexed draw: a job of many short separate moves (a V-carve
// makes one polyline per move) made a multi-draw of many tiny strips, which a software rasteriser
// runs as one draw per strip. A strip's segments are rasterised one by one either way, so the
// picture is the same. A polyline of a single point is drawn joined to the next one.
// Each piece also keeps coarser sets of its segments (LineSimplifier), indexing the same vertices;
// a frame draws the coarsest set simplified within a quarter pixel where the piece comes nearest to
// the eye (no drawn line strays more than 3/8 pixel), so a dense job seen whole costs fewer segments;
// a view may allow a coarser tolerance (the simulation view does while its camera moves).

#include "geom/Bounds.h"
#include "simulation/render/StripList.h"
#include "simulation/render/VertexDataLineStrips.h"

#include <QMatrix4x4>
#include <QOpenGLBuffer>
#include <QOpenGLFunctions>
#include <QSizeF>
#include <QVector3D>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QOpenGLShaderProgram;

namespace sim {

class LineStripBuffers
{
public:
    LineStripBuffers() = default;
    ~LineStripBuffers();
    LineStripBuffers(const LineStripBuffers&) = delete;
    LineStripBuffers& operator=(const LineStripBuffers&) = delete;

    // Any thread: brings the vertex data up to date with the list. A list that does not go on
    // from the last one (another run, or started again) replaces every line; null means none.
    void update(const StripList* list);

    // GUI thread, context current: uploads what is new (the check runs after each upload and may
    // throw), then the client copies go.
    void upload(const std::function<void()>& checkError);
    // Where the lines are seen from: a frame's matrices and its viewport in pixels.
    // The simplification's tolerance on the screen, in pixels.
    static constexpr float kPixelTolerance = 0.25f;
    struct View
    {
        QMatrix4x4 projection;
        QMatrix4x4 modelView;
        QSizeF viewport;
        // How far a drawn line may stray, in pixels.
        float pixelTolerance = kPixelTolerance;
    };
    // The coarser sets' tolerances in scene units: the first, then doubling.
    static constexpr float kFirstLevelTolerance = 0.025f;
    static constexpr int kMaxLevels = 8;

    // GUI thread, context current, program bound with attribute 0 as the vertex: every strip,
    // each piece with its unpacking (offset + step × steps) in the two uniforms, in the detail
    // VIEW needs; without a view, in full.
    void draw(QOpenGLFunctions* f, QOpenGLShaderProgram& program, int offsetLocation, int stepLocation,
              const View* view = nullptr);
    // Segments the last draw sent, for tests and measurements.
    int drawnSegments() const { return m_drawnSegments; }
    // GUI thread, context current (or none left): the buffers go and the next update converts the
    // whole list again.
    void releaseGL();

    // Test seam: each piece as its strips through a multi-draw, as the view drew before the
    // segments. Every line is converted again from the next update.
    void setDrawStrips(bool strips);

    // Vertices of every line, uploaded or not.
    int vertexCount() const;
    vx::Bounds box() const;
    // Vertex data waiting for upload, and bytes in buffer objects.
    std::size_t clientBytes() const;
    std::size_t bufferBytes() const { return m_bufferBytes; }
    int bufferCount() const { return static_cast<int>(m_pieces.size()) + (m_open ? 1 : 0); }

private:
    // A coarser set of a piece's segments, within TOLERANCE of the full one.
    struct LevelData
    {
        float tolerance = 0;
        std::vector<std::uint16_t> shortIndices;
        std::vector<std::uint32_t> longIndices;
    };
    struct Level
    {
        float tolerance = 0;
        QOpenGLBuffer indices{QOpenGLBuffer::IndexBuffer};
        GLsizei indexCount = 0;
    };
    // Vertex data of a piece, ready for its buffer.
    struct PieceData
    {
        std::vector<std::uint16_t> steps;
        // Two vertex indices a segment: 16-bit where the piece's vertices allow, else 32-bit.
        std::vector<std::uint16_t> shortIndices;
        std::vector<std::uint32_t> longIndices;
        // Coarser and coarser.
        std::vector<LevelData> levels;
        // The strips, with the seam only.
        std::vector<GLint> firsts;
        std::vector<GLsizei> counts;
        QVector3D offset;
        QVector3D step;
        int vertices = 0;
        vx::Bounds box;
    };
    using PieceDataPtr = std::shared_ptr<const PieceData>;
    struct Piece
    {
        QOpenGLBuffer buffer{QOpenGLBuffer::VertexBuffer};
        QOpenGLBuffer indices{QOpenGLBuffer::IndexBuffer};
        GLsizei indexCount = 0;
        GLenum indexType = GL_UNSIGNED_SHORT;
        std::vector<Level> levels;
        vx::Bounds box;
        std::vector<GLint> firsts;
        std::vector<GLsizei> counts;
        QVector3D offset;
        QVector3D step;
        std::size_t bytes = 0;

        void destroy()
        {
            buffer.destroy();
            indices.destroy();
            for (Level& level : levels)
                level.indices.destroy();
        }
    };
    using MultiDraw = void(QOPENGLF_APIENTRYP)(GLenum, const GLint*, const GLsizei*, GLsizei);

    // Joins lone points to the next polyline; a lone point at the end stays in carry.
    static PieceDataPtr convert(const std::vector<CPolyline>& lines, CPolyline& carry, bool strips);
    void resetLocked();
    static std::unique_ptr<Piece> makePiece(const PieceData& data, const std::function<void()>& checkError);
    void drawPiece(QOpenGLFunctions* f, QOpenGLShaderProgram& program, int offsetLocation, int stepLocation,
                   Piece& piece, const View* view);

    mutable std::mutex m_mutex;
    // Guarded by m_mutex: how far the list was converted, and what waits for upload.
    std::size_t m_blocksSeen = 0;
    std::shared_ptr<const StripList::Block> m_lastBlock;
    CPolyline m_carry;
    std::vector<PieceDataPtr> m_pending;
    PieceDataPtr m_openData;
    bool m_openChanged = false;
    bool m_dropUploaded = false;
    bool m_strips = false;
    int m_frozenVertices = 0;
    int m_openVertices = 0;
    vx::Bounds m_frozenBox;
    vx::Bounds m_openBox;

    // GUI thread only.
    std::vector<std::unique_ptr<Piece>> m_pieces;
    std::unique_ptr<Piece> m_open;
    std::size_t m_bufferBytes = 0;
    MultiDraw m_multiDraw = nullptr;
    int m_drawnSegments = 0;
    bool m_multiDrawLooked = false;
};

} // namespace sim
