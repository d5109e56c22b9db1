#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/Texture.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Surface;

// Where the front end draws: a desktop window, or an offscreen surface when headless. Both use the
// same SDL renderer API, so screenshots come from the very pixels a person would see.
class RenderSurface {
public:
    static std::unique_ptr<RenderSurface> CreateWindow(const std::string& title, int width, int height,
                                                       std::string* error);
    static std::unique_ptr<RenderSurface> CreateOffscreen(int width, int height, std::string* error);
    ~RenderSurface();
    RenderSurface(const RenderSurface&) = delete;
    RenderSurface& operator=(const RenderSurface&) = delete;

    SDL_Renderer* renderer() const { return renderer_; }
    SDL_Window* window() const { return window_; }
    bool isWindow() const { return window_ != nullptr; }
    // Size in pixels of what is drawn.
    int width() const;
    int height() const;
    // Changes the drawing size (the window is resized; the offscreen surface is remade).
    bool Resize(int width, int height);
    void Present();
    // The pixels drawn so far, RGBA, top row first. For a window, read before Present: its back
    // buffer is undefined after it (Renderer::Render captures at the right moment).
    Texture2D ReadPixels() const;
    // Writes pixels as a PNG file, creating the folders it goes in; the file is replaced whole.
    static bool WritePng(const Texture2D& pixels, const std::string& path, std::string* error);
    // The window's size in window coordinates (which the mouse uses); the pixel size otherwise.
    int windowWidth() const;
    int windowHeight() const;

private:
    RenderSurface() = default;
    SDL_Window* window_ = nullptr;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
};
