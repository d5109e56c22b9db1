/*
 * Makes an OpenGL context either for an SDL window or, with no window at all, on EGL's surfaceless
 * platform, and answers size, resize and present calls for both. Each factory tries desktop OpenGL
 * 3.3 core first and OpenGL ES 3.0 second, makes the context current and reads its version before
 * handing the surface out. Afterwards `window_` decides which path a method takes: a window is
 * asked for its size, while an offscreen surface just remembers two numbers. Failures come back as
 * null or false, with a message where the caller passed a string.
 */
#include "desktop/RenderSurface.h"

#include <SDL.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <filesystem>

#include "engine/ImageConversion.h"
#include "storage/FileSystem.h"

// Mesa, LLVM and the window system keep allocations until the process ends; they are not ours and
// would fail every sanitised run that makes a context.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer finds this hook by its exact name, hence the C linkage. Each line is one
    // pattern, and a leak is ignored when a frame of its allocation stack matches.
    return "leak:libEGL\nleak:libGLX\nleak:libGL.so\nleak:_dri.so\nleak:libgallium\nleak:libLLVM\n"
           "leak:libglapi\nleak:libX11\nleak:libxcb\nleak:libdrm\nleak:libfontconfig\nleak:libpango\n"
           "leak:libharfbuzz\nleak:libcairo\nleak:libglib\nleak:libgobject\n";
}
#endif

namespace {

// Set only after SDL's video start succeeds, so a failed attempt is tried again by the next
// window, and later windows skip the start.
bool g_videoUp = false;

// One EGL display for the process: contexts come and go with front ends, the display stays.
EGLDisplay SurfacelessDisplay(std::string* error) {
    // The outcome of the first call is kept for the process, failure included: later calls do not
    // try again but report the same stored reason.
    static EGLDisplay display = EGL_NO_DISPLAY;
    static bool tried = false;
    static std::string why;
    if (!tried) {
        tried = true;
        // Asked with no display because this is a client extension: it has to be known before any
        // display exists.
        if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
            why = "EGL offers no surfaceless platform (Mesa's libegl-mesa0 is needed)";
        } else {
            EGLDisplay d =
                eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
            EGLint major = 0, minor = 0;
            if (d == EGL_NO_DISPLAY || !eglInitialize(d, &major, &minor))
                why = "cannot initialise EGL on the surfaceless platform (error 0x" +
                      std::to_string(eglGetError()) + ")";
            else
                display = d;
        }
    }
    if (display == EGL_NO_DISPLAY && error) *error = why;
    return display;
}

EGLContext MakeEglContext(EGLDisplay d, bool gles) {
    // eglCreateContext makes a context for whichever API is bound on this thread, so the binding
    // has to come first.
    if (!eglBindAPI(gles ? EGL_OPENGL_ES_API : EGL_OPENGL_API)) return EGL_NO_CONTEXT;
    // No surface is ever made: any surface type will do (the default asks for windows).
    const EGLint configAttrs[] = {
        EGL_SURFACE_TYPE, 0, EGL_RENDERABLE_TYPE, gles ? EGL_OPENGL_ES3_BIT : EGL_OPENGL_BIT,
        EGL_RED_SIZE,     8, EGL_GREEN_SIZE,      8,
        EGL_BLUE_SIZE,    8, EGL_ALPHA_SIZE,      8,
        EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // EGL reports success even when no config matches, so the count is checked as well.
    if (!eglChooseConfig(d, configAttrs, &config, 1, &count) || count < 1) return EGL_NO_CONTEXT;
    const EGLint glAttrs[] = {EGL_CONTEXT_MAJOR_VERSION,
                              3,
                              EGL_CONTEXT_MINOR_VERSION,
                              3,
                              EGL_CONTEXT_OPENGL_PROFILE_MASK,
                              EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                              EGL_NONE};
    // The profile mask belongs to desktop OpenGL, so the ES list names only the version.
    const EGLint esAttrs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
    return eglCreateContext(d, config, EGL_NO_CONTEXT, gles ? esAttrs : glAttrs);
}

}  // namespace

bool RenderSurface::ReadVersion(std::string* error) {
    // glGetString returns null without a working current context, so both factories make theirs
    // current before coming here.
    const char* v = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const char* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (!v) {
        if (error) *error = "the OpenGL context does not answer";
        return false;
    }
    version_ = std::string(v) + " (" + (r ? r : "unknown renderer") + ")";
    return true;
}

std::unique_ptr<RenderSurface> RenderSurface::CreateWindow(const std::string& title, int width, int height,
                                                           std::string* error) {
    if (!g_videoUp) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            if (error) *error = std::string("cannot open a window: ") + SDL_GetError();
            return nullptr;
        }
        g_videoUp = true;
    }
    // Owned from the start: every early return below runs the destructor, which frees whatever has
    // been made so far.
    std::unique_ptr<RenderSurface> s(new RenderSurface());
    // Drawing goes to a framebuffer object; the window's own buffer needs neither depth nor stencil.
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // SDL reads these attributes when it creates the window and the context, so they are set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    s->window_ = SDL_CreateWindow(
        title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
        SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE);
    if (!s->window_) {
        if (error) *error = std::string("cannot open a window: ") + SDL_GetError();
        return nullptr;
    }
    s->sdlContext_ = SDL_GL_CreateContext(s->window_);
    if (!s->sdlContext_) {
        // Copied now because the second attempt may overwrite SDL's error; the final message gives
        // both reasons.
        std::string first = SDL_GetError();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        s->sdlContext_ = SDL_GL_CreateContext(s->window_);
        s->gles_ = s->sdlContext_ != nullptr;
        if (!s->sdlContext_) {
            if (error)
                *error = "cannot make an OpenGL 3.3 or OpenGL ES 3.0 context for the window: " + first +
                         "; " + SDL_GetError();
            return nullptr;
        }
    }
    // The swap interval and the version query both act on the current context.
    SDL_GL_MakeCurrent(s->window_, s->sdlContext_);
    // Frames are drawn only when something changed; waiting for the display's refresh keeps an
    // animation from drawing faster than it can be shown.
    SDL_GL_SetSwapInterval(1);
    if (!s->ReadVersion(error)) return nullptr;
    return s;
}

std::unique_ptr<RenderSurface> RenderSurface::CreateOffscreen(int width, int height, std::string* error) {
    EGLDisplay d = SurfacelessDisplay(error);
    if (d == EGL_NO_DISPLAY) return nullptr;
    // No EGL surface or pixel storage is made for the size given; width() and height() simply
    // report it back.
    std::unique_ptr<RenderSurface> s(new RenderSurface());
    EGLContext c = MakeEglContext(d, false);
    if (c == EGL_NO_CONTEXT) {
        c = MakeEglContext(d, true);
        s->gles_ = true;
    }
    if (c == EGL_NO_CONTEXT) {
        if (error) *error = "cannot make an OpenGL 3.3 or OpenGL ES 3.0 context on EGL";
        return nullptr;
    }
    // Stored before it is first used, so that MakeCurrent can find it and the destructor frees it
    // if a later step fails.
    s->eglContext_ = c;
    s->width_ = width;
    s->height_ = height;
    if (!s->MakeCurrent()) {
        if (error) *error = "cannot use the EGL context (error 0x" + std::to_string(eglGetError()) + ")";
        return nullptr;
    }
    if (!s->ReadVersion(error)) return nullptr;
    return s;
}

RenderSurface::~RenderSurface() {
    if (eglContext_) {
        EGLDisplay d = SurfacelessDisplay(nullptr);
        // EGL puts off destroying a context while it is current, so it is released first. Another
        // surface's current context is left alone.
        if (eglGetCurrentContext() == static_cast<EGLContext>(eglContext_))
            eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(d, static_cast<EGLContext>(eglContext_));
    }
    // The context goes before the window it was made for.
    if (sdlContext_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(sdlContext_));
    if (window_) SDL_DestroyWindow(window_);
}

bool RenderSurface::MakeCurrent() const {
    if (window_) return SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(sdlContext_)) == 0;
    EGLDisplay d = SurfacelessDisplay(nullptr);
    // Skips the switch when this context is already current, so repeated calls cost little.
    if (eglGetCurrentContext() == static_cast<EGLContext>(eglContext_)) return true;
    return eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, static_cast<EGLContext>(eglContext_)) ==
           EGL_TRUE;
}

int RenderSurface::width() const {
    if (!window_) return width_;
    int w = 0, h = 0;
    // Drawable pixels, not window units: on a display scaled by 2, a window 960 units wide may
    // report 1920 here. It is asked afresh on each call, so a resize by the user needs no
    // bookkeeping.
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return w;
}

int RenderSurface::height() const {
    if (!window_) return height_;
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return h;
}

bool RenderSurface::Resize(int width, int height) {
    if (width <= 0 || height <= 0) return false;
    if (window_) {
        // The size is in window units and is a request to the window system. True means it was
        // passed on; width() and height() tell what came of it.
        SDL_SetWindowSize(window_, width, height);
        return true;
    }
    // Only the reported size changes; the context does not depend on it.
    width_ = width;
    height_ = height;
    return true;
}

void RenderSurface::Present() {
    // Offscreen there is no buffer to swap, so this does nothing.
    if (window_) SDL_GL_SwapWindow(window_);
}

bool RenderSurface::WritePng(const Texture2D& pixels, const std::string& path, std::string* error) {
    // Encoding comes first, so pixels that cannot be encoded leave no new folder behind.
    std::string png = ImageConversion::EncodeToPNG(pixels);
    if (png.empty()) {
        if (error) *error = "cannot encode the screenshot";
        return false;
    }
    std::filesystem::path p(path);
    std::string why;
    // A bare name such as "shot.png" has no parent path, and there is no folder to make.
    if (p.has_parent_path() && !FileSystem::CreateDirectories(p.parent_path(), &why)) {
        if (error) *error = "cannot make the folder for " + path + ": " + why;
        return false;
    }
    if (!FileSystem::WriteAllBytes(p, png, &why)) {
        if (error) *error = "cannot write " + path + ": " + why;
        return false;
    }
    return true;
}

int RenderSurface::windowWidth() const {
    // Without a window there is no display scaling, so window units and pixels are the same.
    if (!window_) return width();
    int w = 0, h = 0;
    // Window units: width() divided by this gives the pixels per unit, for example 1920 / 960 = 2.
    SDL_GetWindowSize(window_, &w, &h);
    return w;
}

int RenderSurface::windowHeight() const {
    if (!window_) return height();
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return h;
}
