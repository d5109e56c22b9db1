/*
 * Opens DejaVu faces through SDL_ttf when a size and style is first asked for, and hands back the
 * same TTF_Font afterwards. The cache owns the fonts, so a pointer from Get ends with the cache.
 * Construction only starts the library and checks that the regular face exists; a failure there
 * leaves an error text and makes Get return null.
 */
#include "desktop/FontCache.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "core/Debug.h"

namespace {
int g_ttfUsers = 0;

const char* FaceFile(bool bold, bool italic) {
    if (bold && italic) return "DejaVuSans-BoldOblique.ttf";
    if (bold) return "DejaVuSans-Bold.ttf";
    if (italic) return "DejaVuSans-Oblique.ttf";
    return "DejaVuSans.ttf";
}
}  // namespace

FontCache::FontCache() {
    if (g_ttfUsers++ == 0 && TTF_Init() != 0) {
        error_ = std::string("cannot start the font renderer: ") + TTF_GetError();
        return;
    }
    if (!std::filesystem::exists(std::filesystem::path(FontDir()) / FaceFile(false, false))) {
        error_ = "no DejaVuSans.ttf in " + FontDir() + " (install fonts-dejavu-core)";
        return;
    }
    ok_ = true;
}

FontCache::~FontCache() {
    // Fonts close before the user count drops, because the last user calls TTF_Quit and a font
    // must not be closed after that.
    for (auto& [key, font] : fonts_)
        if (font) TTF_CloseFont(font);
    if (--g_ttfUsers == 0) TTF_Quit();
}

std::string FontCache::FontDir() {
    if (const char* dir = std::getenv("FIXLANE_FONT_DIR"); dir && *dir) return dir;
    return "/usr/share/fonts/truetype/dejavu";
}

TTF_Font* FontCache::Get(int pixelSize, bool bold, bool italic) {
    if (!ok_) return nullptr;
    pixelSize = std::clamp(pixelSize, 4, 400);
    auto key = std::make_tuple(pixelSize, bold, italic);
    // The size is clamped before the key is made, so 2 and 4 share one entry. A stored null also
    // counts as found: a face that failed to open is neither tried nor logged again.
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
    auto path = std::filesystem::path(FontDir()) / FaceFile(bold, italic);
    TTF_Font* font = TTF_OpenFont(path.c_str(), pixelSize);
    if (!font && (bold || italic)) {
        // A missing style face falls back to the regular face drawn with the style.
        font = TTF_OpenFont((std::filesystem::path(FontDir()) / FaceFile(false, false)).c_str(), pixelSize);
        if (font) TTF_SetFontStyle(font, (bold ? TTF_STYLE_BOLD : 0) | (italic ? TTF_STYLE_ITALIC : 0));
    }
    if (!font) Debug::LogError(std::string("cannot open font ") + path.string() + ": " + TTF_GetError());
    fonts_[key] = font;
    return font;
}
