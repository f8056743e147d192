/*
 * Hands the mesh renderer base its flat shader pair: the gles2 sources when es is set, the gl2
 * ones otherwise.
 */
#include "simulation/render/FlatMeshRenderer.h"

namespace sim {

FlatMeshRenderer::FlatMeshRenderer(bool useEs) : MeshRendererBase(useEs, "FlatMeshRenderer") {}

MeshRendererBase::ShaderFiles FlatMeshRenderer::shaderFiles(bool es) const
{
    if (es)
        return {":/qml/shaders/flat/vshader_gles2.glsl", ":/qml/shaders/flat/fshader_flat_gles2.glsl"};
    return {":/qml/shaders/flat/vshader_gl2.glsl", ":/qml/shaders/flat/fshader_flat_gl2.glsl"};
}

} // namespace sim
