/*
 * Draws one fixed red triangle with shaders compiled from strings in the source. init picks the
 * GLSL version from the current context and links the program; draw then sends three corners
 * straight from client memory, and does nothing before init.
 */
#include "simulation/render/MinimalRenderer.h"

#include "base/logging.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>

#include <fmt/format.h>

namespace sim {

namespace {

const char* const kVertexSource = "attribute vec4 vPosition;\n"
                                  "void main()\n"
                                  "{\n"
                                  "    gl_Position = vPosition;\n"
                                  "}\n";

// GLSL ES gives fragment shaders no default precision for floats, so it is declared there; the
// guard hides the line from desktop GLSL.
const char* const kFragmentSource = "#ifdef GL_ES\n"
                                    "precision mediump float;\n"
                                    "#endif\n"
                                    "void main()\n"
                                    "{\n"
                                    "    gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0);\n"
                                    "}\n";

} // namespace

MinimalRenderer::MinimalRenderer(bool useEs) : m_useEs(useEs) {}

MinimalRenderer::~MinimalRenderer() = default;

bool MinimalRenderer::init(QOpenGLFunctions*)
{
    // Without a current context the constructor's choice stands.
    if (const QOpenGLContext* context = QOpenGLContext::currentContext())
        m_useEs = context->isOpenGLES();
    const QByteArray version = m_useEs ? "#version  100\n" : "#version 110\n";
    m_program = std::make_unique<QOpenGLShaderProgram>();
    m_program->addShaderFromSourceCode(QOpenGLShader::Vertex, version + kVertexSource);
    m_program->addShaderFromSourceCode(QOpenGLShader::Fragment, version + kFragmentSource);
    // Attribute locations take effect at link time, so this has to precede link; draw relies on
    // location 0.
    m_program->bindAttributeLocation("vPosition", 0);
    m_program->link();
    m_program->bind();
    m_program->release();
    vx::LogInfo(fmt::format("MinimalRenderer::init(), Program Log:{}", m_program->log().toStdString()));
    return true;
}

bool MinimalRenderer::isLinked() const
{
    return m_program && m_program->isLinked();
}

void MinimalRenderer::draw(QOpenGLFunctions* f)
{
    if (!m_program)
        return;
    // Three corners of x, y, z; the attribute is a vec4, and OpenGL fills the missing w with 1, so
    // these are the final clip coordinates.
    static const float vertices[] = {0.0f, 0.5f, 0.0f, -0.5f, -0.5f, 0.0f, 0.5f, -0.5f, 0.0f};
    m_program->bind();
    // Unbinds any buffer, or the vertices pointer would be read as an offset into it.
    f->glBindBuffer(GL_ARRAY_BUFFER, 0);
    f->glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, vertices);
    f->glEnableVertexAttribArray(0);
    f->glDrawArrays(GL_TRIANGLES, 0, 3);
    f->glDisableVertexAttribArray(0);
}

} // namespace sim
