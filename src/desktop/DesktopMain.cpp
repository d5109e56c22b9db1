#include "desktop/DesktopMain.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/AppStartup.h"
#include "ar/CameraArTracker.h"
#include "ar/CameraCalibration.h"
#include "core/ClosestName.h"
#include "core/CommandLineWords.h"
#include "core/Debug.h"
#include "core/Logger.h"
#include "desktop/CommandLine.h"
#include "desktop/FrontEnd.h"
#include "desktop/LayoutTour.h"
#include "desktop/Script.h"
#include "desktop/ScriptRunner.h"
#include "device/Device.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "kit/AppSettings.h"
#include "kit/TransferTimeouts.h"
#include "net/PictureCache.h"
#include "net/WebClient.h"
#include "storage/AssetDirectory.h"
#include "storage/FileSystem.h"
#include "storage/PlayerPrefs.h"
#include "storage/Settings.h"
#include "support/SupportSettings.h"
#include "video/VideoDecoder.h"

namespace {

// Scenes go before the front end does: their objects may still reach its services (the AR
// simulator, the event system) while they are destroyed.
void UnloadEverything(Engine& engine) {
    // The persistent scene itself is not unloaded; its root objects are destroyed one by one
    // below.
    for (Scene* s : engine.LoadedScenes())
        if (s != &engine.persistentScene()) engine.UnloadSceneImmediate(s);
    // The pointers are gathered first, so destroying an object cannot disturb the list being
    // walked.
    std::vector<GameObject*> kept;
    for (const auto& root : engine.persistentScene().rootObjects()) kept.push_back(root.get());
    for (GameObject* g : kept) DestroyImmediate(g);
}

// Restores what a run changes in the process-wide services, so an in-process caller (the tests)
// gets them back as they were.
struct ServiceScope {
    Application::UrlOpener previousOpener;
    // Tells the destructor that previousOpener holds a real earlier value; without it, a run with
    // a window would install an empty opener on exit.
    bool openerSet = false;
    // Read when the scope is created, so the scope must exist before anything calls SetCaFile.
    std::string previousVideoCaFile = VideoDecoder::CaFile();
    ~ServiceScope() {
        if (openerSet) Application::SetUrlOpener(previousOpener);
        VideoDecoder::SetCaFile(previousVideoCaFile);
    }
};

// fixlane --calibrate-camera: writes the board to print (--board), or measures the camera and writes
// the calibration file where the tracker reads it.
int CalibrateCamera(const CommandLine& cl, const std::string& camera, std::ostream& out, std::ostream& err) {
    if (!cl.board.empty()) {
        std::string why;
        if (!FileSystem::WriteAllBytes(cl.board, CameraCalibration::BoardPng(), &why)) {
            err << "fixlane: cannot write the board to " << cl.board << ": " << why << "\n";
            return 1;
        }
        out << "Board written to " << cl.board
            << ": print it, lay it flat and run fixlane --calibrate-camera.\n";
        return 0;
    }
    if (camera.empty()) {
        err << "fixlane: --calibrate-camera needs a camera: --camera DEVICE|FILE or the \"camera\" setting\n";
        return 2;
    }
    auto source = CameraSource::Open(camera, {.colour = false});
    if (!source) {
        err << "fixlane: " << source.ErrorText() << "\n";
        return 1;
    }
    out << "Show the printed board to the camera from many sides, near and far, in every part of the "
           "picture.\n";
    auto calibrated =
        CameraCalibration::Calibrate(**source, [&](const std::string& step) { out << step << "\n"; });
    if (!calibrated) {
        err << "fixlane: the camera was not calibrated: " << calibrated.ErrorText() << "\n";
        return 1;
    }
    const std::string file = CameraArTracker::FromSettings().calibrationFile;
    if (auto written = calibrated->Write(file); !written) {
        err << "fixlane: " << written.ErrorText() << "\n";
        return 1;
    }
    char rms[32];
    std::snprintf(rms, sizeof rms, "%.2f", calibrated->rms);
    out << "Calibration written to " << file << " (mean error " << rms << " px)\n";
    return 0;
}

// Every key the app reads from its settings; a key of the file not listed here is refused, since the
// app would otherwise run as if it had never been written.
const std::vector<std::string>& KnownSettingKeys() {
    static const std::vector<std::string> keys = {
        AppSettings::kStorageBucketUrl,
        AppSettings::kTokenServiceUrl,
        AppSettings::kLanguageFileUrl,
        AppSettings::kClipHostUrl,
        AppSettings::kWelcomeVideoUrl,
        AppSettings::kAnalyticsCollectorUrl,
        AppSettings::kTokenSalt,
        AppSettings::kCaFile,
        SupportSettings::kAssistanceRequestUrl,
        SupportSettings::kSupportMailAddress,
        SupportSettings::kPrivacyPolicyUrl,
        TransferTimeouts::kConnectTimeoutSeconds,
        TransferTimeouts::kStallTimeoutSeconds,
        VideoDecoder::kMaxPictureSizeSetting,
        CameraArTracker::kCameraSetting,
        CameraArTracker::kCalibrationSetting,
        CameraArTracker::kFieldOfViewSetting,
        Logger::kLevelSetting,
    };
    return keys;
}

// The first key of the loaded settings the app does not know, as a message naming it and the
// nearest known key; empty when every key is known.
std::string UnknownSettingKey(const std::string& file) {
    const auto& known = KnownSettingKeys();
    for (const auto& key : Settings::Keys()) {
        if (std::find(known.begin(), known.end(), key) != known.end()) continue;
        std::string message = "unknown setting \"" + key + "\" in " + file;
        if (std::string near = ClosestName(key, known); !near.empty())
            message += " (did you mean \"" + near + "\"?)";
        return message;
    }
    return {};
}

// The log level: --verbose or --quiet, else the logLevel setting, else info. False with `why` for a
// setting that names no level.
bool ApplyLogLevel(const CommandLine& cl, std::string& why) {
    LogLevel level = LogLevel::Info;
    if (std::string name = Settings::GetString(Logger::kLevelSetting); !name.empty()) {
        auto parsed = Logger::ParseLevel(name);
        if (!parsed) {
            why = std::string(Logger::kLevelSetting) + " must be debug, info, warning or error";
            return false;
        }
        level = *parsed;
    }
    if (cl.verbose) level = LogLevel::Debug;
    if (cl.quiet) level = LogLevel::Error;
    Logger::SetLevel(level);
    return true;
}

}  // namespace

int FixlaneMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                const LaunchHooks& hooks) {
    CommandLine cl = CommandLine::Parse(args);
    switch (cl.action) {
        case CommandLine::Action::Help:
            return AnswerAsked(out, CommandLine::HelpText());
        case CommandLine::Action::Version:
            return AnswerAsked(out, CommandLine::VersionText());
        case CommandLine::Action::Error:
            return AnswerMistake(err, "fixlane", cl.error);
        case CommandLine::Action::Run:
            break;
    }

    std::vector<ScriptStep> steps;
    if (!cl.script.empty()) {
        std::string why;
        auto source = FileSystem::ReadAllBytes(cl.script, &why, 16u << 20);
        if (!source) {
            err << "fixlane: cannot read the script " << cl.script << ": " << why << "\n";
            return 2;
        }
        ScriptParseResult parsed = ParseScript(*source);
        if (!parsed.ok()) {
            err << "fixlane: " << cl.script << ": " << parsed.error << "\n";
            return 2;
        }
        steps = std::move(parsed.steps);
    }

    if (!cl.dataDir.empty()) {
        std::string why;
        if (!FileSystem::CreateDirectories(cl.dataDir, &why)) {
            err << "fixlane: cannot use the data folder " << cl.dataDir << ": " << why << "\n";
            return 2;
        }
        FileSystem::SetPersistentDataPath(std::filesystem::absolute(cl.dataDir));
    }
    PlayerPrefs::Open(PlayerPrefs::DefaultPath());
    {
        std::string why;
        if (!cl.settings.empty()) {
            if (!Settings::Load(cl.settings, &why)) {
                err << "fixlane: cannot use the settings " << cl.settings << ": " << why << "\n";
                return 2;
            }
            if (std::string unknown = UnknownSettingKey(cl.settings); !unknown.empty()) {
                err << "fixlane: " << unknown << "\n";
                return 2;
            }
        } else if (std::filesystem::path def = Settings::DefaultPath(); FileSystem::FileExists(def)) {
            // A broken default file is reported, and the app runs on defaults and the environment.
            if (!Settings::Load(def, &why))
                err << "fixlane: ignoring the settings " << def.string() << ": " << why << "\n";
            else if (std::string unknown = UnknownSettingKey(def.string()); !unknown.empty())
                err << "fixlane: warning: " << unknown << "\n";
        }
        if (!ApplyLogLevel(cl, why)) {
            err << "fixlane: " << why << "\n";
            return 2;
        }
    }
    // Every reader of the assets (fonts, catalogue pictures) finds them the same way.
    Logger::Write(LogLevel::Debug, "app", "assets from " + AssetDirectory(FIXLANE_ASSET_DIR).string());

    // The camera: the command line's, else the setting's.
    const std::string camera =
        cl.camera.empty() ? Settings::GetString(CameraArTracker::kCameraSetting) : cl.camera;
    if (cl.calibrateCamera) return CalibrateCamera(cl, camera, out, err);

    ServiceScope scope;
    if (cl.headless) {
        // Nobody is there to see a browser open; record what would have been opened.
        scope.previousOpener =
            Application::SetUrlOpener([](const std::string& url) { Debug::Log("would open " + url); });
        scope.openerSet = true;
    }

    std::unique_ptr<Clock> clock;
    if (cl.manualClock)
        clock = std::make_unique<ManualClock>();
    else
        clock = std::make_unique<SystemClock>();
    Engine engine(std::move(clock));
    int status = 0;
    {
        WebClient web(engine);
        // Catalogue pictures, shared by every tile that shows one (after the client, so it goes first).
        PictureCache pictures(engine);
        // Clips stream from the same service as the content, so they trust the same authorities.
        if (std::string ca = Settings::GetString("caFile"); !ca.empty()) {
            web.SetCaFile(ca);
            VideoDecoder::SetCaFile(ca);
        }

        FrontEnd::Options options;
        options.headless = cl.headless;
        options.camera = camera;
        if (cl.orientation == "landscape") options.orientation = ScreenOrientation::LandscapeLeft;
        FrontEnd frontEnd(engine, options);
        if (auto opened = frontEnd.Open(); !opened) {
            err << "fixlane: " << opened.ErrorText() << "\n";
            if (!cl.headless) err << "(without a display, run with --headless --script FILE)\n";
            return 1;
        }

        std::string why;
        bool started = false;
        if (hooks.startScenes) {
            started = hooks.startScenes(why);
        } else {
            started = AppStartup::Start() != nullptr;
            if (!started) why = "the main scene could not be built";
        }
        if (!started) {
            err << "fixlane: cannot start: " << why << "\n";
            status = 1;
        } else if (cl.checkLayout) {
            ScriptRunner::Options ro;
            ro.screenshotDir = cl.screenshotDir;
            LayoutTour tour(frontEnd, ro);
            Result<void> walked = cl.script.empty() ? tour.RunBuiltIn() : tour.Run(steps);
            out << tour.Report();
            if (!walked) err << "fixlane: the layout check is incomplete: " << walked.ErrorText() << "\n";
            status = walked && tour.findings().empty() ? 0 : 1;
        } else if (!steps.empty() || !cl.script.empty()) {
            ScriptRunner::Options ro;
            ro.screenshotDir = cl.screenshotDir;
            ScriptRunner runner(frontEnd, ro);
            ScriptRunner::Outcome outcome = runner.Run(steps);
            if (!outcome.ok) {
                err << outcome.message << "\n";
                status = 1;
            }
        } else {
            frontEnd.RunWindow();
        }
        UnloadEverything(engine);
    }
    return status;
}
