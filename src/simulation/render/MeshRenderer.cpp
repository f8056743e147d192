/*
 * Draws triangle meshes with a material texture and three height levels on top of the base
 * renderer, which owns the meshes, the buffers and the drawing. Texture and levels are kept here
 * and reach the shaders through setUniforms, which the base calls each time it binds a program
 * during draw.
 */
#include "simulation/render/MeshRenderer.h"

#include <QOpenGLShaderProgram>
#include <QOpenGLTexture>

namespace sim {

MeshRenderer::MeshRenderer(bool useEs) : MeshRendererBase(useEs, "MeshRenderer") {}

MeshRenderer::~MeshRenderer() = default;

MeshRendererBase::ShaderFiles MeshRenderer::shaderFiles(bool es) const
{
    if (es)
        return {":/qml/shaders/vshader_gles2.glsl", ":/qml/shaders/fshader_gles2.glsl"};
    return {":/qml/shaders/vshader_gl2.glsl", ":/qml/shaders/fshader_gl2.glsl"};
}

void MeshRenderer::setTexture(const QImage& image)
{
    if (m_texture)
        m_texture->destroy();
    m_texture.reset();
    if (image.isNull())
        return;
    // QImage stores its top row first while OpenGL takes the first row as the bottom, so the image
    // is flipped before upload.
    m_texture = std::make_unique<QOpenGLTexture>(image.mirrored(), QOpenGLTexture::GenerateMipMaps);
    m_texture->setMinificationFilter(QOpenGLTexture::Nearest);
    m_texture->setMagnificationFilter(QOpenGLTexture::Linear);
    m_texture->setWrapMode(QOpenGLTexture::Repeat);
}

void MeshRenderer::releaseGL()
{
    // The null image takes setTexture's early return, so the texture goes and none replaces it.
    setTexture(QImage());
    MeshRendererBase::releaseGL();
}

void MeshRenderer::setMesh(const tri_vec_ptr& mesh)
{
    setMeshes(std::make_shared<VertexDataTriangles>(mesh));
}

void MeshRenderer::setLevels(double top, double bottom, double warning)
{
    m_topLevel = top;
    m_bottomLevel = bottom;
    m_warningLevel = warning;
}

void MeshRenderer::setUniforms(QOpenGLShaderProgram& program)
{
    // By name: each of the renderer's programs has its own locations, and this runs once a frame.
    program.setUniformValue("topLevel", static_cast<GLfloat>(m_topLevel));
    program.setUniformValue("botLevel", static_cast<GLfloat>(m_bottomLevel));
    program.setUniformValue("warnLevel", static_cast<GLfloat>(m_warningLevel));
    // Without a texture the sampler uniform is left alone; hasTexture tells a caller which case
    // holds.
    if (m_texture) {
        m_texture->bind(0);
        program.setUniformValue("stexture", 0);
    }
}

} // namespace sim
