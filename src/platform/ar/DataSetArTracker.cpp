/*
 * Turns camera, pause, object tracker and data set state into found and lost notifications, and
 * places the found targets' objects in the world. Changes to that state lead to Evaluate, which
 * rebuilds the set of visible targets from nothing and compares it with the previous one. The set
 * of names decides what is tracked, while a second map holds the behaviours that were told, so
 * posing reads the map and needs no scene search. A data set has to be created, loaded and
 * activated in that order before its targets count.
 */
#include "ar/DataSetArTracker.h"

#include <algorithm>

#include "ar/ModelTargetBehaviour.h"
#include "core/Debug.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"

class DataSetArTracker::DataSet : public ArDataSet {
public:
    const std::string& Path() const override { return path_; }
    std::vector<std::string> TargetNames() const override {
        return content_ ? content_->targets : std::vector<std::string>{};
    }
    // Succeeds once per object. A failed read leaves the content empty and the path untouched, so
    // the same object can be loaded again with another file.
    bool Load(const std::string& absolutePath) override {
        if (content_) return false;
        std::string error;
        content_ = ArDataSetFile::Read(absolutePath, &error);
        if (!content_) {
            Debug::Log("AR data set not loaded: " + error);
            return false;
        }
        path_ = absolutePath;
        return true;
    }
    const std::optional<ArDataSetContent>& content() const { return content_; }

private:
    std::string path_;
    std::optional<ArDataSetContent> content_;
};

// Owns the data sets. The active list holds plain pointers into the owned ones in activation
// order, so a set has to leave that list before it is erased.
class DataSetArTracker::Tracker : public ObjectTracker {
public:
    explicit Tracker(DataSetArTracker& owner) : owner_(owner) {}

    bool Start() override {
        if (!active_) {
            active_ = true;
            owner_.Evaluate();
        }
        return true;
    }
    void Stop() override {
        if (!active_) return;
        active_ = false;
        owner_.Evaluate();
    }
    bool IsActive() const override { return active_; }

    ArDataSet* CreateDataSet() override {
        sets_.push_back(std::make_unique<DataSet>());
        return sets_.back().get();
    }
    bool DataSetExists(const std::string& absolutePath) const override {
        return ArDataSetFile::Read(absolutePath).has_value();
    }
    bool ActivateDataSet(ArDataSet* dataSet) override {
        DataSet* own = Own(dataSet);
        if (!own || !own->content() || IsActiveSet(own)) return false;
        active_sets_.push_back(own);
        owner_.Evaluate();
        return true;
    }
    // A null or foreign pointer becomes null in Own, and null is never put on the active list, so
    // it ends as false here.
    bool DeactivateDataSet(ArDataSet* dataSet) override {
        auto it = std::find(active_sets_.begin(), active_sets_.end(), Own(dataSet));
        if (it == active_sets_.end()) return false;
        active_sets_.erase(it);
        owner_.Evaluate();
        return true;
    }
    std::vector<ArDataSet*> GetActiveDataSets() const override {
        return {active_sets_.begin(), active_sets_.end()};
    }
    bool DestroyDataSet(ArDataSet* dataSet, bool destroyTargetObjects) override {
        DataSet* own = Own(dataSet);
        if (!own) return false;
        // Deactivating first sends the lost notifications while the set and its target objects
        // still exist. The result is ignored because an inactive set may be destroyed too.
        DeactivateDataSet(own);
        if (destroyTargetObjects)
            for (const std::string& name : own->TargetNames())
                for (ModelTargetBehaviour* b : DataSetArTracker::Behaviours(name)) Destroy(b->gameObject());
        std::erase_if(sets_, [own](const std::unique_ptr<DataSet>& s) { return s.get() == own; });
        return true;
    }

    const std::vector<DataSet*>& activeSets() const { return active_sets_; }

private:
    // Compares addresses without dereferencing the argument, so null or a set created elsewhere
    // simply gives null.
    DataSet* Own(ArDataSet* dataSet) const {
        for (const auto& s : sets_)
            if (s.get() == dataSet) return s.get();
        return nullptr;
    }
    bool IsActiveSet(const DataSet* s) const {
        return std::find(active_sets_.begin(), active_sets_.end(), s) != active_sets_.end();
    }

    DataSetArTracker& owner_;
    bool active_ = false;
    std::vector<std::unique_ptr<DataSet>> sets_;
    std::vector<DataSet*> active_sets_;
};

DataSetArTracker::DataSetArTracker() = default;
DataSetArTracker::~DataSetArTracker() = default;

// Repeated calls succeed without replacing the object tracker, so pointers handed out by
// GetObjectTracker stay valid. No Evaluate is needed: a new object tracker is stopped and has no
// active sets.
bool DataSetArTracker::Initialize() {
    if (initialized_) return true;
    initialized_ = true;
    tracker_ = std::make_unique<Tracker>(*this);
    Debug::Log("AR tracker initialised");
    if (IsCameraRunning()) started.Invoke();
    return true;
}

ObjectTracker* DataSetArTracker::GetObjectTracker() {
    return tracker_.get();
}

bool DataSetArTracker::IsCameraRunning() const {
    return camera_.get() != nullptr && !paused_ && CameraReady();
}

bool DataSetArTracker::SetFocusMode(FocusMode mode) {
    if (!initialized_ || !IsCameraRunning()) return false;
    focusMode_ = mode;
    return true;
}

void DataSetArTracker::SetPaused(bool isPaused) {
    if (paused_ == isPaused) return;
    // The flag changes before Evaluate because IsCameraRunning reads it. Pause listeners are
    // called last, after the targets' lost or found notifications.
    paused_ = isPaused;
    if (paused_) focusMode_ = FocusMode::Normal;
    Evaluate();
    paused.Invoke(isPaused);
}

void DataSetArTracker::AttachCamera(GameObject* cameraObject) {
    if (!cameraObject || camera_.get() == cameraObject) return;
    camera_ = cameraObject;
    if (!initialized_ && !delayedInitialization_) Initialize();
    Evaluate();
    if (initialized_ && IsCameraRunning()) started.Invoke();
}

void DataSetArTracker::DetachCamera(GameObject* cameraObject) {
    // Only the attached camera can detach itself, so a late call for a camera that was already
    // replaced leaves the new one in place.
    if (!cameraObject || camera_.get() != cameraObject) return;
    camera_ = nullptr;
    focusMode_ = FocusMode::Normal;
    Evaluate();
}

void DataSetArTracker::CameraFrame() {
    PoseTracked();
}

void DataSetArTracker::PoseTracked() {
    // Walks a copy, so the loop stays valid if placing an object leads to an Evaluate that
    // replaces the tracked set.
    for (const std::string& target : std::set<std::string>(tracked_)) PoseTarget(target);
}

std::vector<ModelTargetBehaviour*> DataSetArTracker::Behaviours(const std::string& target) {
    std::vector<ModelTargetBehaviour*> out;
    for (ModelTargetBehaviour* b : FindObjectsOfType<ModelTargetBehaviour>(true))
        if (b->TargetName() == target) out.push_back(b);
    return out;
}

std::vector<const ArDataSetContent*> DataSetArTracker::ActiveContents() const {
    std::vector<const ArDataSetContent*> out;
    if (tracker_)
        for (const DataSet* s : tracker_->activeSets())
            if (s->content()) out.push_back(&*s->content());
    return out;
}

// The first match in activation order wins. The fallback is static, so the returned reference
// outlives the call.
const ArTargetBounds& DataSetArTracker::BoundsOf(const std::string& target) const {
    static const ArTargetBounds unit;
    for (const ArDataSetContent* c : ActiveContents())
        if (c->describedTarget == target) return c->bounds;
    return unit;
}

// Works on differences: with {a, b} tracked before and {b, c} seen now, a is lost, c is found and
// b hears nothing.
void DataSetArTracker::Evaluate() {
    std::set<std::string> now;
    if (initialized_ && IsCameraRunning() && tracker_ && tracker_->IsActive())
        for (const DataSet* s : tracker_->activeSets())
            for (const std::string& target : s->TargetNames())
                if (Sees(target)) now.insert(target);
    std::vector<std::string> lost, found;
    std::set_difference(tracked_.begin(), tracked_.end(), now.begin(), now.end(), std::back_inserter(lost));
    std::set_difference(now.begin(), now.end(), tracked_.begin(), tracked_.end(), std::back_inserter(found));
    // Stored before anyone is notified, so an Evaluate started by a listener compares against the
    // new state.
    tracked_ = std::move(now);
    // Listeners may change the tracker again (a lost handler that switches targets); each change
    // re-evaluates from the state it leaves, so a notification is only sent while it still holds.
    for (const std::string& target : lost) {
        // The target came back during an earlier handler. Its behaviours were not yet told of the
        // loss, so they hear neither lost nor found.
        if (tracked_.count(target)) continue;
        // Taking the entry out before the handlers run keeps a nested Evaluate from reporting the
        // same loss twice.
        auto behaviours = posed_.extract(target);
        if (behaviours.empty()) continue;
        for (const Ref<ModelTargetBehaviour>& b : behaviours.mapped())
            if (b) b->TrackingLost();
    }
    for (const std::string& target : found) {
        // An existing entry means the behaviours were already told, for example by a nested
        // Evaluate.
        if (!tracked_.count(target) || posed_.count(target)) continue;
        // The behaviours are looked up once per finding; posing them every frame walks no scene.
        std::vector<Ref<ModelTargetBehaviour>>& behaviours = posed_[target];
        for (ModelTargetBehaviour* b : Behaviours(target)) behaviours.emplace_back(b);
        // Iterates over a copy because a handler may lose the target again, which removes the map
        // entry and its vector.
        for (const Ref<ModelTargetBehaviour>& b : std::vector<Ref<ModelTargetBehaviour>>(behaviours))
            if (b) b->TrackingFound();
        // Places the objects at once instead of waiting for the next camera frame. If a handler
        // lost the target, the missing entry makes this do nothing.
        PoseTarget(target);
    }
}

void DataSetArTracker::PoseTarget(const std::string& target) {
    GameObject* camera = camera_.get();
    if (!camera) return;
    auto behaviours = posed_.find(target);
    if (behaviours == posed_.end()) return;
    std::optional<TrackedPose> pose = PoseOf(target);
    if (!pose) return;
    // The pose is relative to the camera, so it is turned by the camera's rotation and then
    // shifted by its position. An unrotated camera at (1, 0, 0) seeing a target at (0, 0, 2)
    // places it at (1, 0, 2).
    const Transform& t = camera->transform();
    Quaternion r = t.rotation();
    for (const Ref<ModelTargetBehaviour>& b : behaviours->second)
        if (b && b->isTracked()) b->PlaceAt(t.position() + r * pose->position, r * pose->rotation);
}
