#include "geom/glmatrices.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>

// Desktop OpenGL headers define these; OpenGL ES headers do not.
#ifndef GL_MODELVIEW_MATRIX
#define GL_MODELVIEW_MATRIX 0x0BA6
#endif
#ifndef GL_PROJECTION_MATRIX
#define GL_PROJECTION_MATRIX 0x0BA7
#endif

namespace vxGL {

bool ReadCurrentMatrices(float* projection, float* modelView)
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context)
        return false;
    QOpenGLFunctions* gl = context->functions();
    // Errors of earlier calls are not ours to report; clear them so that ours can be seen.
    for (int i = 0; i < 32 && gl->glGetError() != GL_NO_ERROR; ++i) {
    }
    gl->glGetFloatv(GL_PROJECTION_MATRIX, projection);
    gl->glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
    return gl->glGetError() == GL_NO_ERROR;
}

} // namespace vxGL
