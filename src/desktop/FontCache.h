#pragma once

#include <map>
#include <string>
#include <tuple>

typedef struct _TTF_Font TTF_Font;

// DejaVu Sans at the sizes and styles the widgets ask for, opened once each.
class FontCache {
public:
    FontCache();
    ~FontCache();
    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }
    // A font at `pixelSize` (clamped to 4..400); null when no face could be opened.
    TTF_Font* Get(int pixelSize, bool bold, bool italic);

    // Where the faces are looked for: FIXLANE_FONT_DIR, then the Debian DejaVu folder.
    static std::string FontDir();

private:
    bool ok_ = false;
    std::string error_;
    std::map<std::tuple<int, bool, bool>, TTF_Font*> fonts_;
};
