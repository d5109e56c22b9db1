#pragma once

#include <string>
#include <vector>

#include "core/Math.h"
#include "core/Result.h"
#include "engine/Texture.h"

// The frame every surface draws into, the size of the surface: a scene framebuffer (RGBA8 colour
// texture and a depth-stencil buffer) that the 3D view draws into, the UI layer (Cairo's
// premultiplied B G R A image) as a texture uploaded in damaged row bands only, and an output
// framebuffer where the two are composited (premultiplied "over"), whole or only in the damaged
// rows when the 3D view did not change. The output is read back (headless, screenshots) or copied
// to a window's back buffer. Colours are stored as they are shown (sRGB encoded by the
// shaders that write them), with no framebuffer sRGB conversion, so a window and a headless run
// hold the same bytes.
//
// Rows are bottom-up in GL; ReadPixels returns them top row first like every Texture2D.
class GlFrame {
public:
    explicit GlFrame(bool gles) : gles_(gles) {}
    ~GlFrame();
    GlFrame(const GlFrame&) = delete;
    GlFrame& operator=(const GlFrame&) = delete;

    // Compiles the compositing program; false with the reason.
    Result<void> Init();
    // Makes the buffers `width` x `height`; a new size loses their contents (true then).
    bool Resize(int width, int height);
    // Binds the scene framebuffer over the whole of it and clears colour (as given, already sRGB)
    // and depth.
    void BeginScene(Color clear);
    // Uploads rows [y0, y1) (top-down, as Cairo stores them) of the UI image.
    void UploadUi(const unsigned char* bgra, int stride, int y0, int y1);
    // Composites the output in full-width pixel rects (top-down): the scene is copied into `rows`,
    // then the UI texture is blended over it in `uiRows` (rows where the UI layer is empty are
    // left out). An opaque UI layer (no 3D view behind it) is copied as it is into `uiRows`, and
    // the scene is not read.
    void Composite(const std::vector<Rect>& rows, const std::vector<Rect>& uiRows, bool opaqueUi);
    // The framebuffer's pixels, RGBA, top row first.
    Texture2D ReadPixels() const;
    // Copies the framebuffer to the window's back buffer, pixel for pixel.
    void BlitToWindow() const;
    // The window's back buffer, RGBA, top row first (read after BlitToWindow, before it is shown).
    Texture2D ReadWindow() const;

    // The scene framebuffer and its depth-stencil buffer.
    unsigned framebuffer() const { return fbo_; }
    unsigned depthStencil() const { return depth_; }
    int width() const { return width_; }
    int height() const { return height_; }
    bool gles() const { return gles_; }
    // An empty vertex array for drawing full-screen triangles made up in the vertex shader.
    unsigned emptyVertexArray() const { return vao_; }

private:
    bool gles_;
    unsigned fbo_ = 0, colour_ = 0, depth_ = 0, ui_ = 0, vao_ = 0, program_ = 0, outFbo_ = 0, out_ = 0;
    int width_ = 0, height_ = 0;
};
