#pragma once
// The one place where the core talks to OpenGL.

namespace vxGL {

// The projection and model-view matrices of the calling thread's current context, 16 floats each
// in OpenGL's column-major layout. False when there is no current context or the context refuses
// the query (a core profile has no fixed-function matrices).
bool ReadCurrentMatrices(float* projection, float* modelView);

} // namespace vxGL
