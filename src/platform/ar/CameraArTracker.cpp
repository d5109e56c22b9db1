/*
 * Turns camera pictures into poses for marker targets and puts the picture behind the 3D content.
 * CameraFrame drives it: it takes a picture from source_, Look updates states_ from the markers in
 * it, ShowPicture draws it, and the inherited Evaluate follows. Sees and PoseOf answer from
 * states_, so they reflect the last picture looked at. Look has to run before ShowPicture, which
 * needs the intrinsics_ that Look sets. Attaching a camera or resuming opens the source;
 * detaching, pausing or a source error closes it, which also clears states_ and restores the view.
 */
#include "ar/CameraArTracker.h"

#include <algorithm>
#include <cmath>

#include "core/Debug.h"
#include "device/Device.h"
#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/Texture.h"
#include "storage/FileSystem.h"
#include "storage/Settings.h"

namespace {

float AngleDegrees(Quaternion a, Quaternion b) {
    // q and -q are the same rotation, hence the absolute value. The min below keeps a dot rounded
    // just above 1 from making acos return NaN. A dot of 0.999 gives about 5.1 degrees, just
    // outside kStableDegrees.
    const float dot = std::abs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
    return 2 * std::acos(std::min(1.0f, dot)) * 180.0f / 3.14159265f;
}

bool Agree(const TrackedPose& a, const TrackedPose& b) {
    return (a.position - b.position).Length() <= CameraArTracker::kStableMetres &&
           AngleDegrees(a.rotation, b.rotation) <= CameraArTracker::kStableDegrees;
}

Quaternion Nlerp(Quaternion a, Quaternion b, float t) {
    // The shorter way round; for the small steps of smoothing nlerp is as good as slerp.
    if (a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w < 0) b = {-b.x, -b.y, -b.z, -b.w};
    Quaternion q{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
    // Blending shortens the quaternion, so it is brought back to unit length. After the flip above
    // the dot is not negative, so for unit inputs and t from 0 to 1 the length stays at 0.7 or
    // more and the division holds.
    const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return {q.x / n, q.y / n, q.z / n, q.w / n};
}

}  // namespace

CameraArTracker::Options CameraArTracker::FromSettings() {
    Options o;
    o.camera = Settings::GetString(kCameraSetting);
    o.calibrationFile = Settings::GetString(kCalibrationSetting);
    if (o.calibrationFile.empty())
        o.calibrationFile = FileSystem::DataFile("camera-calibration.json").string();
    const std::string fov = Settings::GetString(kFieldOfViewSetting);
    if (!fov.empty()) {
        char* end = nullptr;
        const double v = std::strtod(fov.c_str(), &end);
        // The whole text has to be a number: "70deg" leaves end at the 'd' and is refused, and a
        // NaN fails both comparisons. A refused value leaves the default of 60 in place.
        if (end && *end == '\0' && v >= 10 && v <= 170)
            o.fieldOfView = v;
        else
            Debug::LogError("setting " + std::string(kFieldOfViewSetting) + " \"" + fov +
                            "\" is no angle of 10 to 170 degrees; using " +
                            std::to_string(int(o.fieldOfView)));
    }
    return o;
}

CameraArTracker::CameraArTracker(Options options) : options_(std::move(options)) {
    if (options_.calibrationFile.empty()) return;
    // A missing file is normal and passes silently; only a file that exists but cannot be read or
    // parsed is logged. In both cases calibration_ stays empty and Look uses the field of view.
    if (!FileSystem::FileExists(options_.calibrationFile)) return;
    auto read = CameraIntrinsics::Read(options_.calibrationFile);
    if (read)
        calibration_ = *read;
    else
        Debug::LogError("camera calibration not used: " + read.ErrorText());
}

CameraArTracker::~CameraArTracker() {
    // The camera object is not owned here, so its background and field of view are put back by
    // hand; source_ closes through its own destructor.
    HidePicture();
}

void CameraArTracker::Report(const std::string& error) {
    // Logs an error only when it changes, so a camera that keeps failing in the same way is
    // reported once. OpenSource passes an empty text on success, after which the same error would
    // be logged again.
    if (error == error_) return;
    error_ = error;
    if (!error.empty()) Debug::LogError("camera: " + error);
}

void CameraArTracker::OpenSource() {
    if (source_) return;
    auto opened = CameraSource::Open(options_.camera, {.colour = options_.colour});
    if (!opened) {
        Report(opened.ErrorText());
        return;
    }
    source_ = std::move(opened).Value();
    Report("");
    Debug::Log("camera " + options_.camera + " opened");
}

void CameraArTracker::CloseSource() {
    // picture_ points into a buffer owned by source_, so it must not outlive it. Clearing states_
    // makes each target earn its kFramesToFind pictures again after a reopen.
    HidePicture();
    source_.reset();
    picture_ = nullptr;
    states_.clear();
}

void CameraArTracker::AttachCamera(GameObject* cameraObject) {
    // Asked before the base class hears of the new camera, while attachedCamera() still tells
    // whether there was one already. A failed open does not stop the attaching; the next attach or
    // resume tries again.
    if (cameraObject && !attachedCamera() && !isPaused()) OpenSource();
    DataSetArTracker::AttachCamera(cameraObject);
}

void CameraArTracker::DetachCamera(GameObject* cameraObject) {
    const bool attached = cameraObject && cameraObject == attachedCamera();
    if (attached) CloseSource();
    DataSetArTracker::DetachCamera(cameraObject);
}

void CameraArTracker::SetPaused(bool isPaused) {
    if (isPaused)
        CloseSource();
    else if (attachedCamera())
        OpenSource();
    DataSetArTracker::SetPaused(isPaused);
}

MarkerPoseSolver* CameraArTracker::SolverFor(const std::string& dictionary) {
    // A dictionary that cannot be created is kept as a null entry, so its error is logged once and
    // not for every picture. The returned pointer stays owned by solvers_.
    auto it = solvers_.find(dictionary);
    if (it != solvers_.end()) return it->second.get();
    auto created = MarkerPoseSolver::Create(dictionary);
    if (!created) Debug::LogError("AR data set markers not tracked: " + created.ErrorText());
    auto& slot = solvers_[dictionary];
    if (created) slot = std::move(created).Value();
    return slot.get();
}

void CameraArTracker::CameraFrame() {
    if (source_ && IsCameraRunning()) {
        // No picture and no error means that the device has nothing new yet: the states stay as
        // they are, and no miss is counted. With an error the source is closed, and Evaluate runs
        // so that the loss of all states takes effect.
        if (const CameraPicture* p = source_->Next()) {
            picture_ = p;
            Look(*p);
            ShowPicture(*p);
            Evaluate();
        } else if (std::string why = source_->error(); !why.empty()) {
            Report(why);
            CloseSource();
            Evaluate();
        }
    }
    PoseTracked();
}

void CameraArTracker::Look(const CameraPicture& picture) {
    // Worked out again only when the picture size changes, so a calibration of the wrong shape is
    // logged once per size. The field of view default is set first and remains when the
    // calibration does not scale.
    if (intrinsics_.width != picture.width || intrinsics_.height != picture.height) {
        intrinsics_ = CameraIntrinsics::FromFieldOfView(picture.width, picture.height, options_.fieldOfView);
        if (calibration_) {
            if (auto scaled = calibration_->ScaledTo(picture.width, picture.height))
                intrinsics_ = *scaled;
            else
                Debug::LogError("camera calibration not used: " + scaled.ErrorText());
        }
    }
    // Detection is done once per dictionary and shared by the data sets that use it; only the
    // solving is repeated for each target.
    std::map<std::string, std::vector<MarkerPoseSolver::Detection>> detected;
    std::map<std::string, TargetState> next;
    for (const ArDataSetContent* content : ActiveContents()) {
        if (content->markers.empty()) continue;
        MarkerPoseSolver* solver = SolverFor(content->markerDictionary);
        if (!solver) continue;
        auto found = detected.find(content->markerDictionary);
        if (found == detected.end())
            found = detected
                        .emplace(content->markerDictionary,
                                 solver->Detect(picture.gray.data(), picture.width, picture.height))
                        .first;
        TargetState state = states_[content->describedTarget];
        auto solution = MarkerPoseSolver::Solve(found->second, content->markers, intrinsics_);
        if (solution) {
            const TrackedPose& pose = solution->pose;
            const bool agrees = state.last && Agree(*state.last, pose);
            // The first pose counts as 1, so with kFramesToFind at 3 a target is found on the
            // third picture if the second and third each agree with the one before. A jump starts
            // again at 1, but does not lose a target already seen.
            state.agreeing = agrees ? state.agreeing + 1 : 1;
            state.missed = 0;
            state.last = pose;
            // Compared with the shown pose, not the previous one. A step of 1 cm is within the
            // bounds and moves the shown pose 5 mm; a step of 3 cm is taken whole.
            if (!state.smoothed || !Agree(*state.smoothed, pose)) {
                state.smoothed = pose;
            } else {
                state.smoothed->position =
                    state.smoothed->position + (pose.position - state.smoothed->position) * kSmoothing;
                state.smoothed->rotation = Nlerp(state.smoothed->rotation, pose.rotation, kSmoothing);
            }
        } else {
            state.agreeing = 0;
            ++state.missed;
            state.last.reset();
        }
        // Once seen, a target survives 7 misses in a row and is lost on the 8th. The second test
        // drops the smoothed pose on a miss while the target is not seen, so a later find does not
        // blend from an old place.
        state.seen = state.seen ? state.missed < kGracePictures : state.agreeing >= kFramesToFind;
        if (!state.seen && state.missed > 0) state.smoothed.reset();
        next[content->describedTarget] = std::move(state);
    }
    // Targets whose data sets went away start afresh when they come back.
    states_ = std::move(next);
}

bool CameraArTracker::Sees(const std::string& target) const {
    auto it = states_.find(target);
    return it != states_.end() && it->second.seen;
}

std::optional<TrackedPose> CameraArTracker::PoseOf(const std::string& target) const {
    auto it = states_.find(target);
    if (it == states_.end()) return std::nullopt;
    return it->second.smoothed;
}

std::optional<TrackedPose> CameraArTracker::CurrentPose(const std::string& target) const {
    return PoseOf(target);
}

float CameraArTracker::ViewFieldOfView(const CameraIntrinsics& camera, float viewAspect) {
    // The negated comparison also catches a NaN aspect. For a 1280x720 picture with fy 1108.5, a
    // 9:16 view shows all 720 rows, about 36 degrees; a 2:1 view shows 1280 / 2 = 640 rows, about
    // 32 degrees.
    if (camera.width <= 0 || camera.height <= 0 || camera.fy <= 0 || !(viewAspect > 0))
        return float(camera.VerticalFieldOfView());
    const double pictureAspect = double(camera.width) / camera.height;
    // A picture wider than the view fills its height; a narrower one its width, cropping the height.
    const double shownRows = pictureAspect > viewAspect ? camera.height : camera.width / viewAspect;
    return float(2 * std::atan(0.5 * shownRows / camera.fy) * 180 / 3.14159265358979);
}

void CameraArTracker::ShowPicture(const CameraPicture& picture) {
    if (picture.rgba.empty()) return;
    GameObject* object = attachedCamera();
    Camera* camera = object ? object->GetComponent<Camera>() : nullptr;
    if (!camera) return;
    // The old field of view is saved only when the picture moves to another camera. Saving it for
    // every picture would store the value set below, and HidePicture could not restore the real
    // one.
    if (shownOn_.get() != camera) {
        HidePicture();
        shownOn_ = camera;
        fieldOfViewBefore_ = camera->fieldOfView;
    }
    if (!texture_) texture_ = std::make_shared<Texture2D>();
    // Copied into the same buffer each picture: a fresh 3.7 MB block per frame costs more in page
    // faults than the copy.
    if (texture_->width() == picture.width && texture_->height() == picture.height &&
        texture_->pixels().size() == picture.rgba.size()) {
        std::copy(picture.rgba.begin(), picture.rgba.end(), texture_->mutablePixels().begin());
        texture_->Apply();
    } else {
        texture_->SetPixels(picture.width, picture.height, picture.rgba);
    }
    camera->backgroundTexture = texture_;
    const Vector2 screen = Screen::hasSize() ? Screen::size() : Vector2{9, 16};
    camera->fieldOfView = ViewFieldOfView(intrinsics_, camera->AspectFor(screen.x, screen.y));
}

void CameraArTracker::HidePicture() {
    if (Camera* camera = shownOn_.get()) {
        camera->backgroundTexture.reset();
        camera->fieldOfView = fieldOfViewBefore_;
    }
    shownOn_ = nullptr;
}
