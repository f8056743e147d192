#pragma once
// One red triangle in clip space with a program held in the source: proves that a context draws
// at all, with nothing else involved.

#include <memory>

class QOpenGLFunctions;
class QOpenGLShaderProgram;

namespace sim {

class MinimalRenderer
{
public:
    explicit MinimalRenderer(bool useEs);
    ~MinimalRenderer();
    MinimalRenderer(const MinimalRenderer&) = delete;
    MinimalRenderer& operator=(const MinimalRenderer&) = delete;

    // With a context current; the variant follows that context, as the mesh renderers' does.
    bool init(QOpenGLFunctions* f);
    void draw(QOpenGLFunctions* f);
    bool isLinked() const;
    bool usesEs() const { return m_useEs; }

private:
    bool m_useEs;
    std::unique_ptr<QOpenGLShaderProgram> m_program;
};

} // namespace sim
