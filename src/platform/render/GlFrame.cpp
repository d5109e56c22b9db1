/*
 * Renders a frame in stages: the scene goes into one framebuffer, the UI image into a texture, and
 * a composite pass merges them into an output framebuffer that is read back or copied to the
 * window. Init makes the program and the framebuffer names and Resize gives them storage, so both
 * must run, in that order, before the rest. Callers count rows from the top and GL from the
 * bottom, so rows are turned over in the composite shader, in the band arithmetic and after a
 * read-back.
 */
#include "render/GlFrame.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "render/GlShader.h"

namespace {

// A triangle that covers the viewport, from the vertex index alone.
// The UI layer over the whole view, its rows turned over (Cairo's are top-down). Sampled nearest at
// texel centres, so every pixel takes exactly its texel; a plain textured pass is what llvmpipe
// draws fastest.
const char* kCompositeVs = R"(
out vec2 vUv;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vUv = vec2(p.x, 1.0 - p.y);
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Cairo's bytes are B G R A (premultiplied): swizzled back here, blended "over" by the caller.
const char* kCompositeFs = R"(
in vec2 vUv;
uniform sampler2D uUi;
out vec4 fragColor;
void main() {
    fragColor = texture(uUi, vUv).bgra;
}
)";

// Swaps rows from both ends towards the middle through one spare row, so no second picture is
// needed. With h = 5, row 0 trades with 4 and 1 with 3, while row 2 stays.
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

GlFrame::~GlFrame() {
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (outFbo_) glDeleteFramebuffers(1, &outFbo_);
    if (out_) glDeleteTextures(1, &out_);
    if (colour_) glDeleteTextures(1, &colour_);
    if (ui_) glDeleteTextures(1, &ui_);
    if (depth_) glDeleteRenderbuffers(1, &depth_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (program_) glDeleteProgram(program_);
}

Result<void> GlFrame::Init() {
    FX_TRY_ASSIGN(program_, GlShader::Build(kCompositeVs, kCompositeFs, gles_));
    glUseProgram(program_);
    // The sampler is tied to texture unit 0 once, while the program is in use; Composite relies on
    // this when it binds the UI texture there.
    glUniform1i(glGetUniformLocation(program_, "uUi"), 0);
    glGenVertexArrays(1, &vao_);
    glGenFramebuffers(1, &fbo_);
    glGenFramebuffers(1, &outFbo_);
    return Result<void>::Ok();
}

bool GlFrame::Resize(int width, int height) {
    width = std::max(1, width);
    height = std::max(1, height);
    bool fresh = false;
    if (width != width_ || height != height_ || !colour_) {
        if (colour_) glDeleteTextures(1, &colour_);
        if (ui_) glDeleteTextures(1, &ui_);
        if (out_) glDeleteTextures(1, &out_);
        if (depth_) glDeleteRenderbuffers(1, &depth_);
        auto texture = [&](unsigned& id) {
            glGenTextures(1, &id);
            glBindTexture(GL_TEXTURE_2D, id);
            // Only level 0 gets storage, so the filter must not use mipmaps; GL's default
            // minifying filter would leave the texture incomplete.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        };
        texture(colour_);
        texture(ui_);
        texture(out_);
        glGenRenderbuffers(1, &depth_);
        glBindRenderbuffer(GL_RENDERBUFFER, depth_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
        // The framebuffers do not pick up new objects by themselves, so each fresh set has to be
        // attached again.
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_);
        glBindFramebuffer(GL_FRAMEBUFFER, outFbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, out_, 0);
        width_ = width;
        height_ = height;
        fresh = true;
    }
    return fresh;
}

void GlFrame::BeginScene(Color c) {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glViewport(0, 0, width_, height_);
    // The scissor and the write masks also limit glClear, so state left by earlier drawing could
    // otherwise keep old pixels or depth.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glClearColor(c.r, c.g, c.b, 1);
    glClearDepthf(1);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void GlFrame::UploadUi(const unsigned char* bgra, int stride, int y0, int y1) {
    // Clamped before the pointer is advanced: with height_ = 10, rows -5 to 20 become 0 to 10. An
    // empty or reversed band uploads nothing.
    y0 = std::clamp(y0, 0, height_);
    y1 = std::clamp(y1, 0, height_);
    if (y1 <= y0) return;
    glBindTexture(GL_TEXTURE_2D, ui_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // GL counts the row length in pixels, not bytes: a stride of 416 is 104 pixels, even if the
    // image is only 100 wide.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, stride / 4);
    // Texture rows are kept in Cairo's order (row 0 at the top); the compositor turns them over.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y0, width_, y1 - y0, GL_RGBA, GL_UNSIGNED_BYTE,
                    bgra + static_cast<std::size_t>(y0) * static_cast<std::size_t>(stride));
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

void GlFrame::Composite(const std::vector<Rect>& rows, const std::vector<Rect>& uiRows, bool opaqueUi) {
    // The scene's pixels first (a copy), then the UI layer blended over them: ONE, ONE_MINUS_SRC_ALPHA
    // is "over" for premultiplied colour.
    const std::vector<Rect>& bands = rows;
    if (!opaqueUi) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, outFbo_);
        for (const Rect& r : bands) {
            // Top-down rows to GL's bottom-up ones.
            int y0 = height_ - static_cast<int>(r.yMax()), y1 = height_ - static_cast<int>(r.y);
            // With height_ = 100, a rect from y = 10 to 30 becomes GL rows 70 to 90; equal source
            // and target bands mean no scaling.
            glBlitFramebuffer(0, y0, width_, y1, 0, y0, width_, y1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, outFbo_);
    glViewport(0, 0, width_, height_);
    // Scene drawing may have left these on, and they could discard the triangle. Neither this
    // method nor BeginScene turns them on again, so scene code that needs them has to.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (opaqueUi) {
        glDisable(GL_BLEND);
    } else {
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }
    glUseProgram(program_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, ui_);
    glBindVertexArray(vao_);
    glEnable(GL_SCISSOR_TEST);
    for (const Rect& r : uiRows) {
        int y0 = height_ - static_cast<int>(r.yMax()), y1 = height_ - static_cast<int>(r.y);
        // The triangle spans the whole view for each band and the scissor cuts it down, so texels
        // stay matched to pixels whatever the band.
        glScissor(0, y0, width_, y1 - y0);
        glDrawArrays(GL_TRIANGLES, 0, 3);
    }
    // Left on, the scissor would also clip the blit in BlitToWindow to the last band.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
}

Texture2D GlFrame::ReadPixels() const {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, outFbo_);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return FlipRows(std::move(px), width_, height_);
}

void GlFrame::BlitToWindow() const {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, outFbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // Binds the scene framebuffer for reading and drawing again, so later drawing does not land in
    // the window.
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
}

Texture2D GlFrame::ReadWindow() const {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    if (!gles_) glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    return FlipRows(std::move(px), width_, height_);
}
