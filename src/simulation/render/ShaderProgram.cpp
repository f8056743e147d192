/*
 * Builds a shader program from two source files, with optional defines put into both, and looks up
 * the uniform locations that the renderers set. Attributes are fixed by number, so every program
 * built here accepts the same vertex layout.
 */
#include "simulation/render/ShaderProgram.h"

#include <QFile>
#include <QOpenGLShaderProgram>

#include <utility>

namespace sim {

QByteArray ShaderProgram::source(const QString& name, const QByteArray& defines)
{
    QFile file(name);
    QByteArray text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    // The version line must come first.
    const int afterVersion = text.startsWith("#version") ? text.indexOf('\n') + 1 : 0;
    // For a text starting "#version 100\n" the newline is at index 12, so the defines go in at 13;
    // without a version line they go in at 0.
    text.insert(afterVersion, defines);
    return text;
}

ShaderProgram ShaderProgram::build(const QString& vertexFile, const QString& fragmentFile,
                                   const QByteArray& defines)
{
    ShaderProgram p;
    p.program = std::make_unique<QOpenGLShaderProgram>();
    for (const auto& [type, name] : {std::make_pair(QOpenGLShader::Vertex, vertexFile),
                                     std::make_pair(QOpenGLShader::Fragment, fragmentFile)}) {
        p.program->addShaderFromSourceCode(type, source(name, defines));
    }
    // Must come before link, which is when the locations are assigned.
    p.program->bindAttributeLocation("vertex", 0);
    p.program->bindAttributeLocation("normal", 1);
    p.program->link();
    // A uniform the shaders don't use gets location -1, and setting a value there is ignored.
    p.proj = p.program->uniformLocation("projMatrix");
    p.mv = p.program->uniformLocation("mvMatrix");
    p.normal = p.program->uniformLocation("normalMatrix");
    p.light = p.program->uniformLocation("lightPos");
    p.offset = p.program->uniformLocation("posOffset");
    p.step = p.program->uniformLocation("posStep");
    return p;
}

} // namespace sim
