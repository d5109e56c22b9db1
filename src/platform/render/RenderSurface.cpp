#include "render/RenderSurface.h"

#include <SDL.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "engine/ImageConversion.h"
#include "storage/FileSystem.h"

// Mesa, LLVM and the window system keep allocations until the process ends; they are not ours and
// would fail every sanitised run that makes a context.
#if defined(__SANITIZE_ADDRESS__)
// The exit scan of LeakSanitizer reads the dynamic TLS table, which the GL and EGL loaders' driver
// libraries leave with stale entries: the scan crashes now and then. Thread-local storage is not
// scanned as a root, so blocks held only from there are reported rather than hidden; the system
// libraries that hold such blocks are named below.
extern "C" const char* __lsan_default_options() {
    return "use_tls=0:print_suppressions=0";
}
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libEGL\nleak:libGLX\nleak:libGL.so\nleak:_dri.so\nleak:libgallium\nleak:libLLVM\n"
           "leak:libglapi\nleak:libX11\nleak:libxcb\nleak:libdrm\nleak:libfontconfig\nleak:libpango\n"
           "leak:libharfbuzz\nleak:libcairo\nleak:libglib\nleak:libgobject\nleak:add_to_global_resize\n"
           "leak:_dl_map_object_deps\nleak:_dl_resize_dtv\nleak:libcrypto.so\nleak:libsrt\n";
}
#endif

namespace {

bool g_videoUp = false;

// The EGL display, initialised while some offscreen surface lives. The last one to go terminates
// it, which stops llvmpipe's rasteriser threads: none is left running while the process exits
// (LeakSanitizer's exit-time scan cannot stop threads that are busy in the driver).
EGLDisplay g_display = EGL_NO_DISPLAY;
int g_displayUsers = 0;

Result<EGLDisplay> SurfacelessDisplay() {
    if (g_display != EGL_NO_DISPLAY) return g_display;
    if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless"))
        return Fail("EGL offers no surfaceless platform (Mesa's libegl-mesa0 is needed)");
    EGLDisplay d = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (d == EGL_NO_DISPLAY || !eglInitialize(d, &major, &minor))
        return Fail("cannot initialise EGL on the surfaceless platform (error 0x" +
                    std::to_string(eglGetError()) + ")");
    g_display = d;
    return d;
}

// Keeps the driver's libraries mapped after EGL lets them go, so that what they keep to the end of
// the process is still attributed to them by name (the suppressions above) instead of to an
// unloaded module; loading them again for the next surface is also spared.
void PinDriverLibraries() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void*) {
            const char* name = info->dlpi_name;
            if (name && (std::strstr(name, "_dri.so") || std::strstr(name, "libgallium") ||
                         std::strstr(name, "libEGL_mesa") || std::strstr(name, "libglapi") ||
                         std::strstr(name, "libLLVM")))
                dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

void ReleaseDisplay() {
    if (--g_displayUsers > 0 || g_display == EGL_NO_DISPLAY) return;
    PinDriverLibraries();
    eglMakeCurrent(g_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglTerminate(g_display);
    eglReleaseThread();
    g_display = EGL_NO_DISPLAY;
}

EGLContext MakeEglContext(EGLDisplay d, bool gles) {
    if (!eglBindAPI(gles ? EGL_OPENGL_ES_API : EGL_OPENGL_API)) return EGL_NO_CONTEXT;
    // No surface is ever made: any surface type will do (the default asks for windows).
    const EGLint configAttrs[] = {
        EGL_SURFACE_TYPE, 0, EGL_RENDERABLE_TYPE, gles ? EGL_OPENGL_ES3_BIT : EGL_OPENGL_BIT,
        EGL_RED_SIZE,     8, EGL_GREEN_SIZE,      8,
        EGL_BLUE_SIZE,    8, EGL_ALPHA_SIZE,      8,
        EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(d, configAttrs, &config, 1, &count) || count < 1) return EGL_NO_CONTEXT;
    const EGLint glAttrs[] = {EGL_CONTEXT_MAJOR_VERSION,
                              3,
                              EGL_CONTEXT_MINOR_VERSION,
                              3,
                              EGL_CONTEXT_OPENGL_PROFILE_MASK,
                              EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                              EGL_NONE};
    const EGLint esAttrs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
    return eglCreateContext(d, config, EGL_NO_CONTEXT, gles ? esAttrs : glAttrs);
}

}  // namespace

Result<void> RenderSurface::ReadVersion() {
    const char* v = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const char* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (!v) return Fail("the OpenGL context does not answer");
    version_ = std::string(v) + " (" + (r ? r : "unknown renderer") + ")";
    return Result<void>::Ok();
}

Result<std::unique_ptr<RenderSurface>> RenderSurface::CreateWindow(const std::string& title, int width,
                                                                   int height) {
    if (!g_videoUp) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return Fail(std::string("cannot open a window: ") + SDL_GetError());
        g_videoUp = true;
    }
    std::unique_ptr<RenderSurface> s(new RenderSurface());
    // Drawing goes to a framebuffer object; the window's own buffer needs neither depth nor stencil.
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    s->window_ = SDL_CreateWindow(
        title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
        SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE);
    if (!s->window_) return Fail(std::string("cannot open a window: ") + SDL_GetError());
    s->sdlContext_ = SDL_GL_CreateContext(s->window_);
    if (!s->sdlContext_) {
        std::string first = SDL_GetError();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        s->sdlContext_ = SDL_GL_CreateContext(s->window_);
        s->gles_ = s->sdlContext_ != nullptr;
        if (!s->sdlContext_)
            return Fail("cannot make an OpenGL 3.3 or OpenGL ES 3.0 context for the window: " + first + "; " +
                        SDL_GetError());
    }
    SDL_GL_MakeCurrent(s->window_, s->sdlContext_);
    // Frames are drawn only when something changed; waiting for the display's refresh keeps an
    // animation from drawing faster than it can be shown.
    SDL_GL_SetSwapInterval(1);
    FX_TRY(s->ReadVersion());
    return s;
}

Result<std::unique_ptr<RenderSurface>> RenderSurface::CreateOffscreen(int width, int height) {
    EGLDisplay d = EGL_NO_DISPLAY;
    FX_TRY_ASSIGN(d, SurfacelessDisplay());
    ++g_displayUsers;
    std::unique_ptr<RenderSurface> s(new RenderSurface());
    s->usesDisplay_ = true;
    // FIXLANE_GL_API=gles asks for OpenGL ES only (a driver whose desktop GL misbehaves, or to
    // check the ES path).
    const char* api = std::getenv("FIXLANE_GL_API");
    const bool esOnly = api && std::string_view(api) == "gles";
    EGLContext c = esOnly ? EGL_NO_CONTEXT : MakeEglContext(d, false);
    if (c == EGL_NO_CONTEXT) {
        c = MakeEglContext(d, true);
        s->gles_ = true;
    }
    if (c == EGL_NO_CONTEXT) return Fail("cannot make an OpenGL 3.3 or OpenGL ES 3.0 context on EGL");
    s->eglContext_ = c;
    s->width_ = width;
    s->height_ = height;
    if (!s->MakeCurrent())
        return Fail("cannot use the EGL context (error 0x" + std::to_string(eglGetError()) + ")");
    FX_TRY(s->ReadVersion());
    return s;
}

RenderSurface::~RenderSurface() {
    if (eglContext_) {
        if (eglGetCurrentContext() == static_cast<EGLContext>(eglContext_))
            eglMakeCurrent(g_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(g_display, static_cast<EGLContext>(eglContext_));
    }
    if (usesDisplay_) ReleaseDisplay();
    if (sdlContext_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(sdlContext_));
    if (window_) SDL_DestroyWindow(window_);
}

bool RenderSurface::MakeCurrent() const {
    if (window_) return SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(sdlContext_)) == 0;
    if (eglGetCurrentContext() == static_cast<EGLContext>(eglContext_)) return true;
    return eglMakeCurrent(g_display, EGL_NO_SURFACE, EGL_NO_SURFACE, static_cast<EGLContext>(eglContext_)) ==
           EGL_TRUE;
}

int RenderSurface::width() const {
    if (!window_) return width_;
    int w = 0, h = 0;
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
        SDL_SetWindowSize(window_, width, height);
        return true;
    }
    width_ = width;
    height_ = height;
    return true;
}

void RenderSurface::Present() {
    if (window_) SDL_GL_SwapWindow(window_);
}

Result<void> RenderSurface::WritePng(const Texture2D& pixels, const std::string& path) {
    std::string png = ImageConversion::EncodeToPNG(pixels);
    if (png.empty()) return Fail("cannot encode the screenshot");
    std::filesystem::path p(path);
    std::string why;
    if (p.has_parent_path() && !FileSystem::CreateDirectories(p.parent_path(), &why))
        return Fail("cannot make the folder for " + path + ": " + why);
    if (!FileSystem::WriteAllBytes(p, png, &why)) return Fail("cannot write " + path + ": " + why);
    return Result<void>::Ok();
}

int RenderSurface::windowWidth() const {
    if (!window_) return width();
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return w;
}

int RenderSurface::windowHeight() const {
    if (!window_) return height();
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return h;
}
