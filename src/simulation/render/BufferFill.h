#pragma once
// Filling a buffer object in one go, for the vertex and index data the view uploads once.

#include <QOpenGLBuffer>

#include <cstddef>

namespace sim {

// GUI thread, context current: creates BUFFER unless it exists, fills it with BYTES from DATA and
// unbinds it. False when the context gives no buffer.
bool fillBuffer(QOpenGLBuffer& buffer, const void* data, std::size_t bytes);

} // namespace sim
