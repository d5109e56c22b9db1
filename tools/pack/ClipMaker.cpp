/*
 * Draws a short video by running ffmpeg as a child process and names it by a hash of its recipe.
 * Make checks the recipe, writes the texts into a temporary work folder, runs ffmpeg there, and
 * moves the finished clip to its output path only after a clean exit. Fingerprint hashes what Make
 * draws from, so a caller can keep clips by that name.
 */
#include "tools/pack/ClipMaker.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "codec/Crypto.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr const char* kRegularFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kBoldFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
// Bump when the drawing below changes, so cached clips are made again.
constexpr const char* kClipStyle = "clip-style-1";

// Three decimals, so 3 becomes "3.000". Fingerprint and Make share this form, so lengths that
// print alike share both hash and clip.
std::string Number(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return buf;
}

std::string LastLines(const std::string& text, int n) {
    std::size_t pos = text.size();
    while (n-- > 0 && pos > 0) {
        // Searching from pos - 1 steps over the newline found last time. A closing newline counts
        // too: "a\nb\nc\n" with n = 2 gives "c\n".
        pos = text.rfind('\n', pos - 1);
        if (pos == std::string::npos) return text;
    }
    return text.substr(pos + 1);
}

}  // namespace

// The byte counts before title and caption mark where each text ends, so a newline inside one
// cannot make two different recipes hash alike. A new recipe field that changes the drawing must
// be added here.
std::string ClipRecipe::Fingerprint() const {
    std::string s = std::string(kClipStyle) + "\n" + Number(seconds) + "\n" + std::to_string(width) + "x" +
                    std::to_string(height) + "\n" + std::to_string(title.size()) + ":" + title + "\n" +
                    std::to_string(caption.size()) + ":" + caption;
    return Crypto::HexEncode(Crypto::Sha256(s));
}

bool ClipMaker::Make(const ClipRecipe& r, const fs::path& output, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(r.seconds > 0 && r.seconds <= 60)) return fail("clip length must lie between 0 and 60 seconds");
    // yuv420p halves the colour planes both ways, hence the even sizes.
    if (r.width < 64 || r.height < 64 || r.width > 1920 || r.height > 1920 || r.width % 2 || r.height % 2)
        return fail("clip size must be even and between 64 and 1920 pixels");

    // Work in a private folder beside the output: ffmpeg runs there and is given plain relative
    // file names, so no path (which may hold ':' or ',') needs filter-graph escaping.
    std::error_code ec;
    fs::create_directories(output.parent_path(), ec);
    std::random_device rd;
    fs::path work = output.parent_path() / (".clip-" + std::to_string(rd()));
    // An existing folder also gives false here, so two runs never share one.
    if (!fs::create_directory(work, ec))
        return fail("cannot create a work folder in " + output.parent_path().string());
    // Removes the work folder on every return below, after the log has been read and the clip
    // moved out.
    struct Cleanup {
        fs::path p;
        ~Cleanup() {
            std::error_code e;
            fs::remove_all(p, e);
        }
    } cleanup{work};
    {
        std::ofstream(work / "title.txt", std::ios::binary) << r.title;
        std::ofstream(work / "caption.txt", std::ios::binary) << r.caption;
    }

    const std::string d = Number(r.seconds);
    const std::string size = std::to_string(r.width) + "x" + std::to_string(r.height);
    // At 640x360 these are 40, 24 and 24. The track starts at y = 360 - 58 = 302, and the marker's
    // x runs from 40 to 40 + 536 = 576, so its right edge ends at 600, where the track ends.
    const int titleSize = r.height / 9, captionSize = r.height / 15, marker = r.height / 15;
    std::string graph =
        "[0:v]drawtext=fontfile=" + std::string(kBoldFont) +
        ":textfile=title.txt:expansion=none:fontcolor=white:fontsize=" + std::to_string(titleSize) +
        ":x=(w-text_w)/2:y=h/2-" + std::to_string(titleSize * 3 / 2) + ",drawtext=fontfile=" + kRegularFont +
        ":textfile=caption.txt:expansion=none:fontcolor=white:fontsize=" + std::to_string(captionSize) +
        ":x=(w-text_w)/2:y=h/2+" + std::to_string(captionSize / 2) + ",drawbox=x=40:y=h-" +
        std::to_string(marker * 2 + 10) + ":w=iw-80:h=" + std::to_string(marker) +
        ":color=0xDDE3E6@0.35:t=fill[bg];[bg][1:v]overlay=x=40+(main_w-80-overlay_w)*t/" + d + ":y=main_h-" +
        std::to_string(marker * 2 + 10) + ":eval=frame[v]";
    std::vector<std::string> args = {
        "ffmpeg",
        "-hide_banner",
        "-loglevel",
        "error",
        "-nostdin",
        "-y",
        "-f",
        "lavfi",
        "-i",
        "color=c=0x0B6E79:s=" + size + ":r=25:d=" + d,
        "-f",
        "lavfi",
        "-i",
        "color=c=0xF2A900:s=" + std::to_string(marker) + "x" + std::to_string(marker) + ":r=25:d=" + d,
        "-filter_complex",
        graph,
        "-map",
        "[v]",
        "-t",
        d,
        "-c:v",
        "libx264",
        "-pix_fmt",
        "yuv420p",
        "-preset",
        "veryfast",
        "-threads",
        "1",
        "-fflags",
        "+bitexact",
        "-flags:v",
        "+bitexact",
        "-map_metadata",
        "-1",
        "-movflags",
        "+faststart",
        "clip.mp4"};
    // These pointers lead into the strings of args, which must stay unchanged until the spawn.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // The child applies these in order: the folder change comes first so that ffmpeg.log lands in
    // the work folder, and stderr is joined to stdout once that is open.
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addchdir_np(&fa, work.c_str());
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "ffmpeg.log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, "ffmpeg", &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return fail(std::string("cannot run ffmpeg: ") + std::strerror(rc));
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::ifstream logIn(work / "ffmpeg.log");
    std::stringstream log;
    log << logIn.rdbuf();
    // The number shown is the raw wait status: on Linux, exit code 1 reads as 256.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return fail("ffmpeg failed (status " + std::to_string(status) + "): " + LastLines(log.str(), 5));
    fs::rename(work / "clip.mp4", output, ec);
    if (ec) return fail("cannot move the clip to " + output.string() + ": " + ec.message());
    return true;
}
