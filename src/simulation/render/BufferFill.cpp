/*
 * Copies a block of client memory into a buffer object and leaves that target unbound.
 */
#include "simulation/render/BufferFill.h"

namespace sim {

bool fillBuffer(QOpenGLBuffer& buffer, const void* data, std::size_t bytes)
{
    if (!buffer.create())
        return false;
    buffer.bind();
    buffer.allocate(data, static_cast<int>(bytes));
    buffer.release();
    return true;
}

} // namespace sim
