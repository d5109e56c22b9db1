#pragma once

#include <filesystem>
#include <string>

// A short clip drawn by ffmpeg: a title and a caption on the primary colour and a marker moving
// along a track, so a player shows visible progress.
struct ClipRecipe {
    double seconds = 3;
    int width = 640;
    int height = 360;
    std::string title;
    std::string caption;

    // Identifies the clip's bytes: the same recipe always gives the same clip.
    std::string Fingerprint() const;
};

class ClipMaker {
public:
    // Renders `recipe` into `output` (an .mp4 path). Runs the ffmpeg command line (found on PATH)
    // through posix_spawn with an argument vector; texts reach it only through files, so nothing in
    // them is ever read as a filter or an option. False with `error` (including ffmpeg's last
    // output lines) on failure.
    static bool Make(const ClipRecipe& recipe, const std::filesystem::path& output, std::string* error);
};
