/*
 * Builds a GL program from two sources: each is compiled behind a version header for desktop GL or
 * ES, then both are linked. A failure at either stage deletes the object that failed and returns
 * the driver's log as the reason.
 */
#include "render/GlShader.h"

#include <epoxy/gl.h>

#include <vector>

namespace {

Result<GLuint> Compile(GLenum kind, const char* source, bool gles) {
    const char* header = gles ? "#version 300 es\nprecision highp float;\nprecision highp int;\n"
                                "precision highp sampler2D;\n"
                              : "#version 330 core\n";
    // GL joins the two strings in order, which puts the version line first, as GLSL requires.
    const char* parts[] = {header, source};
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 2, parts, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint n = 0;
        glGetShaderiv(s, GL_INFO_LOG_LENGTH, &n);
        // At least one zeroed byte, so the log still reads as an empty string when the driver has
        // none.
        std::vector<char> log(static_cast<std::size_t>(n > 0 ? n : 1));
        glGetShaderInfoLog(s, static_cast<GLsizei>(log.size()), nullptr, log.data());
        glDeleteShader(s);
        return Fail(std::string(kind == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + log.data());
    }
    return s;
}

}  // namespace

Result<unsigned> GlShader::Build(const char* vertexSource, const char* fragmentSource, bool gles) {
    GLuint vs = 0;
    FX_TRY_ASSIGN(vs, Compile(GL_VERTEX_SHADER, vertexSource, gles));
    Result<GLuint> fs = Compile(GL_FRAGMENT_SHADER, fragmentSource, gles);
    if (!fs) {
        glDeleteShader(vs);
        return std::move(fs).TakeFailure();
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, *fs);
    glLinkProgram(p);
    // Attached shaders live on until the program is deleted, so they can be given up here whether
    // or not the link worked.
    glDeleteShader(vs);
    glDeleteShader(*fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint n = 0;
        glGetProgramiv(p, GL_INFO_LOG_LENGTH, &n);
        std::vector<char> log(static_cast<std::size_t>(n > 0 ? n : 1));
        glGetProgramInfoLog(p, static_cast<GLsizei>(log.size()), nullptr, log.data());
        glDeleteProgram(p);
        return Fail(std::string("link: ") + log.data());
    }
    return p;
}
