#pragma once

#include <memory>
#include <string>

#include "core/Result.h"
#include "engine/Texture.h"

struct SDL_Window;

// Where the front end draws: an OpenGL context with a desktop window, or, headless, one without
// any surface (EGL on Mesa's surfaceless platform, so no display is needed). Both are drawn by the
// same code into a framebuffer object (see GlFrame), which a window then copies to its back buffer,
// so a screenshot of a headless run has the very pixels a person would see in the window.
//
// An OpenGL 3.3 core context is asked for first and OpenGL ES 3.0 second (headless, the environment
// variable FIXLANE_GL_API=gles asks for ES only). On a machine without a GPU, Mesa's llvmpipe does
// the work.
class RenderSurface {
public:
    static Result<std::unique_ptr<RenderSurface>> CreateWindow(const std::string& title, int width,
                                                               int height);
    static Result<std::unique_ptr<RenderSurface>> CreateOffscreen(int width, int height);
    ~RenderSurface();
    RenderSurface(const RenderSurface&) = delete;
    RenderSurface& operator=(const RenderSurface&) = delete;

    SDL_Window* window() const { return window_; }
    bool isWindow() const { return window_ != nullptr; }
    // True on an OpenGL ES context (shaders are written for both).
    bool gles() const { return gles_; }
    // The GL_VERSION and GL_RENDERER strings of the context.
    const std::string& glVersion() const { return version_; }
    // Makes this surface's context the current one of the thread.
    bool MakeCurrent() const;
    // Size in pixels of what is drawn.
    int width() const;
    int height() const;
    // Changes the drawing size (the window is resized; offscreen, the next frame has the new size).
    bool Resize(int width, int height);
    // Shows the window's back buffer (nothing offscreen).
    void Present();
    // Writes pixels as a PNG file, creating the folders it goes in; the file is replaced whole.
    static Result<void> WritePng(const Texture2D& pixels, const std::string& path);
    // The window's size in window coordinates (which the mouse uses); the pixel size otherwise.
    int windowWidth() const;
    int windowHeight() const;

private:
    RenderSurface() = default;
    Result<void> ReadVersion();

    SDL_Window* window_ = nullptr;
    void* sdlContext_ = nullptr;  // SDL_GLContext
    void* eglContext_ = nullptr;  // EGLContext
    bool usesDisplay_ = false;    // holds a use of the process's EGL display
    int width_ = 0, height_ = 0;  // offscreen size
    bool gles_ = false;
    std::string version_;
};
