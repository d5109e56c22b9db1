#pragma once

#include "core/Result.h"

// Compiles and links one GLSL program for the current context. Sources are written once in the
// common subset of GLSL 3.30 core and GLSL ES 3.00; the version line (and, on ES, the precision
// defaults) are put in front here.
class GlShader {
public:
    // The program's id, or the compiler's or linker's log.
    static Result<unsigned> Build(const char* vertexSource, const char* fragmentSource, bool gles);
};
