// ControlFlowManager's AR model-target tracking: the AR and UI cameras, switching the active target
// data set and target object when a step needs another model target, and whether the target is
// found. Everything goes through the current ArTracker, so any tracker implementation serves.
//
// Switching (Active_ModelTarget) starts two tasks in the same frame, the removal of every active
// data set and then the loading of the new one. Both wait one frame and resume in the order they
// were started, so the removal has run, and the new target object is on show, before the new data
// set is loaded; the new data set is never among those removed.

#include <algorithm>

#include "ar/ArCameraBehaviour.h"
#include "ar/ArTracker.h"
#include "ar/ModelTargetBehaviour.h"
#include "catalogue/JsonManager.h"
#include "content/AssertBundleManager.h"
#include "core/Debug.h"
#include "engine/Camera.h"
#include "engine/Scene.h"
#include "kit/Extensions.h"
#include "player/flow/ControlFlowManager.h"
#include "storage/FileSystem.h"

namespace {

ObjectTracker* CurrentObjectTracker() {
    ArTracker* ar = ArTracker::Current();
    return ar ? ar->GetObjectTracker() : nullptr;
}

}  // namespace

void ControlFlowManager::ActivateCurrentViewCamera(bool isArview) {
    if (ArTracker* ar = ArTracker::Current()) {
        ar->SetDelayedInitialization(isArview);
        if (isArview) ar->Initialize();
    }
    GameObject* arCamera = arCameraObj.get();
    if (arCamera)
        if (auto* behaviour = arCamera->GetComponent<ArCameraBehaviour>()) behaviour->SetEnabled(isArview);
    if (arCamera) arCamera->SetActive(isArview);
    if (GameObject* uiCamera = uICameraObj.get()) uiCamera->SetActive(!isArview);
}

void ControlFlowManager::ModelTargetActive_Handler(GameObject* target) {
    if (!target || target->name == currentTargetName) return;
    Active_ModelTarget(target);
}

void ControlFlowManager::Active_ModelTarget(GameObject* target) {
    if (!target) {
        Debug::Log("No model target to activate");
        return;
    }
    BindTargetNotifications();
    Ref<GameObject> next = target;
    std::function<void()> showTarget = [this, next] { ActiveCurrentTarget(next.get()); };
    StartCoroutine(DeactivateTargetDataSet(std::move(showTarget)));
    ActivateTarget(target->name);
    currentTargetName = target->name;
}

void ControlFlowManager::ActivateTarget(const std::string& dataSetName) {
    std::function<void()> none = [] {};
    StartCoroutine(ActiveTargetDataSet(dataSetName, std::move(none)));
}

Task ControlFlowManager::DeactivateTargetDataSet(std::function<void()> callBack) {
    co_await NextFrame{};
    ObjectTracker* tracker = CurrentObjectTracker();
    Debug::Log(tracker ? std::string("Object tracker ") + (tracker->IsActive() ? "running" : "stopped")
                       : std::string("Object tracker none"));
    if (tracker) {
        Debug::Log("Came");
        std::vector<ArDataSet*> active = tracker->GetActiveDataSets();
        tracker->Stop();
        for (ArDataSet* set : active) {
            Debug::Log("Stop " + set->Path());
            tracker->DeactivateDataSet(set);
            tracker->DestroyDataSet(set, false);
        }
    }
    Debug::Log("Deactivate Suceess");
    if (callBack) callBack();
}

void ControlFlowManager::ActiveCurrentTarget(GameObject* target) {
    if (GameObject* shown = currentTargetObj.get()) shown->SetActive(false);
    currentTargetObj = target;
    if (target) target->SetActive(true);
}

Task ControlFlowManager::ActiveTargetDataSet(std::string loadThisDataset, std::function<void()> status) {
    co_await NextFrame{};
    Debug::Log("New Database Activated");
    if (ObjectTracker* tracker = CurrentObjectTracker()) {
        tracker->Stop();
        ArDataSet* set = tracker->CreateDataSet();
        std::string built;
        std::optional<std::string> path = TargetDataSetPath(loadThisDataset, &built);
        Debug::Log(built);
        bool loaded = false;
        if (!path) {
            Debug::Log("Target data set " + loadThisDataset +
                       " refused: its path leaves the model directory");
        } else if (!tracker->DataSetExists(*path)) {
            Debug::Log("No target data set at " + *path + "; the content is shown unanchored");
        } else {
            loaded = set->Load(*path) && tracker->ActivateDataSet(set);
        }
        // A data set that holds nothing is not kept in the tracker.
        if (!loaded) tracker->DestroyDataSet(set, false);
        tracker->Start();
    } else {
        Debug::Log("No object tracker: data set " + loadThisDataset + " not loaded");
    }
    if (status) status();
}

std::optional<std::string> ControlFlowManager::TargetDataSetPath(const std::string& targetName,
                                                                 std::string* built) const {
    if (built) built->clear();
    AssertBundleManager* store = AssertBundleManager::Instance();
    JsonManager* catalogue = JsonManager::Instance();
    if (!store || !catalogue || !catalogue->currentModelType) return std::nullopt;
    std::optional<std::string> model =
        catalogue->currentModelType->IsTypeAvaiable ? catalogue->ModelTypeName() : catalogue->ModelName();
    if (!model) return std::nullopt;
    const std::string folder = Extensions::RemoveWhitespace(*model);
    const std::string file = targetName + ".xml";
    const std::string path = store->download_Ref.directory + folder + "/" + file;
    if (built) *built = path;
    // The names come from downloaded content: each must stay one plain name, and the path, links
    // followed, must stay inside the model directory.
    std::optional<std::filesystem::path> directory = AssertBundleManager::ModelDirectory(store->download_Ref);
    if (!directory || !FileSystem::IsPlainName(targetName) ||
        !FileSystem::Confine(*directory, {folder, file}))
        return std::nullopt;
    return path;
}

void ControlFlowManager::ARBut() {
    Active_ModelTarget(currentTargetObj.get());
}

void ControlFlowManager::GuidViewMode_ChangeActiveStatus(bool status) {
    GameObject* target = currentSequenceData ? currentSequenceData->procedureObj.get() : nullptr;
    auto* behaviour = target ? target->GetComponent<ModelTargetBehaviour>() : nullptr;
    if (!behaviour) return;
    behaviour->guideViewMode = status ? GuideViewMode::GuideView2D : GuideViewMode::None;
}

void ControlFlowManager::StopTracking() {
    StartCoroutine(TurnOffTracking());
}

Task ControlFlowManager::TurnOffTracking() {
    co_await Seconds{2};
    if (ObjectTracker* tracker = CurrentObjectTracker()) tracker->Stop();
}

void ControlFlowManager::TargetFound() {
    isTargetFound = true;
    // The machine is seen as it is from this frame on: nothing of it is dimmed (the step view
    // would only notice on its next update, after this frame is drawn).
    if (GameObject* ar = arCameraObj.get())
        if (auto* camera = ar->GetComponent<Camera>()) camera->focusObjects.clear();
}

void ControlFlowManager::TargetLost() {
    isTargetFound = false;
}

void ControlFlowManager::BindTargetNotifications() {
    std::erase_if(boundTargets, [](const Ref<Component>& r) { return !r; });
    Ref<ControlFlowManager> self = this;
    for (ModelTargetBehaviour* target : FindObjectsOfType<ModelTargetBehaviour>(true)) {
        bool bound = std::any_of(boundTargets.begin(), boundTargets.end(),
                                 [target](const Ref<Component>& r) { return r.get() == target; });
        if (bound) continue;
        target->onTargetFound.AddListener([self] {
            if (ControlFlowManager* player = self.get()) player->TargetFound();
        });
        target->onTargetLost.AddListener([self] {
            if (ControlFlowManager* player = self.get()) player->TargetLost();
        });
        boundTargets.emplace_back(target);
    }
}
