/*
 * Keeps an offscreen framebuffer in which a frame is put together: the scene is drawn into a
 * colour texture with depth and stencil, then the Cairo-drawn UI is uploaded to a second texture
 * and blended on top. Init comes once, then per frame Begin, Clear, UploadUi and CompositeUi,
 * after which the result is copied to the window or read back as top-down pixels. A current GL
 * context is needed throughout, and most methods leave the offscreen framebuffer bound.
 */
#include "desktop/GlFrame.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "desktop/GlShader.h"

namespace {

// A triangle that covers the viewport, from the vertex index alone.
const char* kFullScreenVs = R"(
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Cairo's rows are top-down and its bytes B G R A (premultiplied): fetched texel for texel, with
// the rows turned over and the channels swizzled back.
const char* kCompositeFs = R"(
uniform sampler2D uUi;
uniform int uHeight;
out vec4 fragColor;
void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    p.y = uHeight - 1 - p.y;
    fragColor = texelFetch(uUi, p, 0).bgra;
}
)";

// GL hands rows back bottom first, images here are top-down. Rows are swapped from the outside in,
// so with h = 5 rows 0/4 and 1/3 change places and row 2 stays. `px` must hold exactly w * h * 4
// bytes.
Texture2D FlipRows(std::vector<std::uint8_t> px, int w, int h) {
    const std::size_t row = static_cast<std::size_t>(w) * 4;
    std::vector<std::uint8_t> tmp(row);
    for (int y = 0; y < h / 2; ++y) {
        auto* a = px.data() + static_cast<std::size_t>(y) * row;
        auto* b = px.data() + static_cast<std::size_t>(h - 1 - y) * row;
        std::memcpy(tmp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.data(), row);
    }
    Texture2D t;
    t.SetPixels(w, h, std::move(px));
    return t;
}

}  // namespace

// An id of 0 means the object was not made, as after a failed Init. The context must still be
// current here.
GlFrame::~GlFrame() {
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (colour_) glDeleteTextures(1, &colour_);
    if (ui_) glDeleteTextures(1, &ui_);
    if (depth_) glDeleteRenderbuffers(1, &depth_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (program_) glDeleteProgram(program_);
}

bool GlFrame::Init(std::string* error) {
    program_ = GlShader::Build(kFullScreenVs, kCompositeFs, gles_, error);
    if (!program_) return false;
    heightUniform_ = glGetUniformLocation(program_, "uHeight");
    glUseProgram(program_);
    // The sampler's unit is program state and persists, so setting it once is enough as long as
    // CompositeUi binds the UI texture to unit 0.
    glUniform1i(glGetUniformLocation(program_, "uUi"), 0);
    // The vertex array stays empty because the shader works from gl_VertexID, but a core profile
    // draws nothing without one bound.
    glGenVertexArrays(1, &vao_);
    glGenFramebuffers(1, &fbo_);
    return true;
}

// Returns true when the targets were made anew. Their contents are then undefined, so the caller
// has to upload the whole UI, not just changed rows. Sizes below 1 become 1, since a framebuffer
// with an empty attachment is incomplete.
bool GlFrame::Begin(int width, int height) {
    width = std::max(1, width);
    height = std::max(1, height);
    bool fresh = false;
    if (width != width_ || height != height_ || !colour_) {
        if (colour_) glDeleteTextures(1, &colour_);
        if (ui_) glDeleteTextures(1, &ui_);
        if (depth_) glDeleteRenderbuffers(1, &depth_);
        auto texture = [&](unsigned& id) {
            glGenTextures(1, &id);
            glBindTexture(GL_TEXTURE_2D, id);
            // There are no mipmaps, so the default minifying filter would leave the texture
            // incomplete.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        };
        texture(colour_);
        texture(ui_);
        glGenRenderbuffers(1, &depth_);
        glBindRenderbuffer(GL_RENDERBUFFER, depth_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
        // Only colour and depth-stencil are attached. The UI texture stays out because CompositeUi
        // samples it while drawing into this framebuffer.
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_);
        width_ = width;
        height_ = height;
        fresh = true;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glViewport(0, 0, width_, height_);
    glDisable(GL_SCISSOR_TEST);
    return fresh;
}

// glClear obeys the scissor box and the write masks, so whatever earlier drawing left behind is
// undone first. Alpha is 1 whatever `c` holds.
void GlFrame::Clear(Color c) {
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glClearColor(c.r, c.g, c.b, 1);
    glClearDepthf(1);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

// Uploads rows y0 up to but not including y1. `bgra` points at the image's first row, not at y0:
// rows 100 to 140 are read from 100 * stride onwards.
void GlFrame::UploadUi(const unsigned char* bgra, int stride, int y0, int y1) {
    y0 = std::clamp(y0, 0, height_);
    y1 = std::clamp(y1, 0, height_);
    if (y1 <= y0) return;
    glBindTexture(GL_TEXTURE_2D, ui_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // The stride is in bytes and GL counts pixels, so 2176 becomes 544. It goes back to 0 below,
    // or later texture uploads would skip through their data with this row length.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, stride / 4);
    // Texture rows are kept in Cairo's order (row 0 at the top); the compositor turns them over.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y0, width_, y1 - y0, GL_RGBA, GL_UNSIGNED_BYTE,
                    bgra + static_cast<std::size_t>(y0) * static_cast<std::size_t>(stride));
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

void GlFrame::CompositeUi() {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glViewport(0, 0, width_, height_);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_BLEND);
    // The UI's colours are already multiplied by alpha, so the source factor is one: half-opaque
    // white (0.5) over 0.2 gives 0.5 + 0.2 * 0.5 = 0.6.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(program_);
    glUniform1i(heightUniform_, height_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, ui_);
    glBindVertexArray(vao_);
    // Vertices 0, 1 and 2 land at (-1,-1), (3,-1) and (-1,3), which covers the whole viewport.
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDisable(GL_BLEND);
}

Texture2D GlFrame::ReadPixels() const {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return FlipRows(std::move(px), width_, height_);
}

void GlFrame::BlitToWindow() const {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // Later drawing expects the offscreen target, not the window.
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
}

// Reads the back buffer, so it has to come after BlitToWindow and before the buffers are swapped,
// when its contents become undefined.
Texture2D GlFrame::ReadWindow() const {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    if (!gles_) glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    return FlipRows(std::move(px), width_, height_);
}
