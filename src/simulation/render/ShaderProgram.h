#pragma once
// A shader program of the view built from two source files, with the locations of the uniforms the
// view's programs have in common (-1 where a program lacks one). Defines go in after the version
// line, so that one pair of files makes several programs.

#include <QByteArray>
#include <QString>

#include <memory>

class QOpenGLShaderProgram;

namespace sim {

struct ShaderProgram
{
    std::unique_ptr<QOpenGLShaderProgram> program;
    int proj = -1;
    int mv = -1;
    int normal = -1;
    int light = -1;
    int offset = -1;
    int step = -1;

    // With a context current. Attribute 0 is the vertex and 1 the normal. Compile and link results
    // stay in the program's log.
    static ShaderProgram build(const QString& vertexFile, const QString& fragmentFile,
                               const QByteArray& defines = QByteArray());
    // The file's text with the defines after its version line (empty when it cannot be read).
    static QByteArray source(const QString& file, const QByteArray& defines);
};

} // namespace sim
