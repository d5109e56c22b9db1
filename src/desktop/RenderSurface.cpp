#include "desktop/RenderSurface.h"

#include <SDL.h>

#include <filesystem>

#include "engine/ImageConversion.h"
#include "storage/FileSystem.h"

namespace {
bool g_videoUp = false;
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
    std::unique_ptr<RenderSurface> s(new RenderSurface());
    s->window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                  height, SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE);
    if (!s->window_) {
        if (error) *error = std::string("cannot open a window: ") + SDL_GetError();
        return nullptr;
    }
    s->renderer_ = SDL_CreateRenderer(s->window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!s->renderer_) s->renderer_ = SDL_CreateRenderer(s->window_, -1, SDL_RENDERER_SOFTWARE);
    if (!s->renderer_) {
        if (error) *error = std::string("cannot draw in the window: ") + SDL_GetError();
        return nullptr;
    }
    SDL_SetRenderDrawBlendMode(s->renderer_, SDL_BLENDMODE_BLEND);
    return s;
}

std::unique_ptr<RenderSurface> RenderSurface::CreateOffscreen(int width, int height, std::string* error) {
    std::unique_ptr<RenderSurface> s(new RenderSurface());
    s->surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s->surface_) {
        if (error) *error = std::string("cannot make an offscreen surface: ") + SDL_GetError();
        return nullptr;
    }
    s->renderer_ = SDL_CreateSoftwareRenderer(s->surface_);
    if (!s->renderer_) {
        if (error) *error = std::string("cannot draw offscreen: ") + SDL_GetError();
        return nullptr;
    }
    SDL_SetRenderDrawBlendMode(s->renderer_, SDL_BLENDMODE_BLEND);
    return s;
}

RenderSurface::~RenderSurface() {
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
    if (window_) SDL_DestroyWindow(window_);
}

int RenderSurface::width() const {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    return w;
}

int RenderSurface::height() const {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    return h;
}

bool RenderSurface::Resize(int width, int height) {
    if (window_) {
        SDL_SetWindowSize(window_, width, height);
        return true;
    }
    SDL_Surface* fresh = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!fresh) return false;
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(fresh);
    if (!r) {
        SDL_FreeSurface(fresh);
        return false;
    }
    // Textures belong to a renderer; whoever cached them must drop them (see Renderer::Reset).
    SDL_DestroyRenderer(renderer_);
    SDL_FreeSurface(surface_);
    renderer_ = r;
    surface_ = fresh;
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    return true;
}

void RenderSurface::Present() {
    SDL_RenderPresent(renderer_);
}

Texture2D RenderSurface::ReadPixels() const {
    int w = width(), h = height();
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, pixels.data(), w * 4);
    Texture2D t;
    t.SetPixels(w, h, std::move(pixels));
    return t;
}

bool RenderSurface::WritePng(const Texture2D& pixels, const std::string& path, std::string* error) {
    std::string png = ImageConversion::EncodeToPNG(pixels);
    if (png.empty()) {
        if (error) *error = "cannot encode the screenshot";
        return false;
    }
    std::filesystem::path p(path);
    std::string why;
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
