#pragma once
// Draws triangle meshes of the stock or the relief with the material texture, darkening with
// depth below the top level and turning red above the warning level.

#include "simulation/render/MeshRendererBase.h"

#include <QImage>

#include <memory>

class QOpenGLTexture;

namespace sim {

class MeshRenderer : public MeshRendererBase
{
public:
    explicit MeshRenderer(bool useEs);
    ~MeshRenderer() override;

    // With the context current. A null image leaves no texture.
    void setTexture(const QImage& image);
    bool hasTexture() const { return m_texture != nullptr; }
    // Any thread: builds the vertex data outside the lock and makes it the only mesh.
    void setMesh(const tri_vec_ptr& mesh);

    // GUI thread, before draw: depth shading from top to bottom, warning colour strictly above
    // the warning level.
    void setLevels(double top, double bottom, double warning);
    void releaseGL() override;

    ShaderFiles shaderFiles(bool es) const override;
    bool drawsPackedMeshes() const override { return true; }

private:
    void setUniforms(QOpenGLShaderProgram& program) override;

    double m_topLevel = 0;
    double m_bottomLevel = 0;
    double m_warningLevel = 0;
    std::unique_ptr<QOpenGLTexture> m_texture;
};

} // namespace sim
