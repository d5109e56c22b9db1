/*
 * Moves the app between its main scene and the player through a chain of asynchronous scene loads,
 * each completion callback starting the next step. Opening runs from LoadModuleUIScene through the
 * bundle's first scene to BundleLoadedCallback, which merges the data and only then lets the main
 * scene go. Failures in these callbacks end in OpeningFailed, which undoes what was loaded. The
 * steps share moduleBundle, the module scene's name and the pending failure handler, so one
 * opening has to end before another begins.
 */
#include "app/AppManager.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "app/PanelManager_Main.h"
#include "catalogue/JsonManager.h"
#include "engine/AssetBundle.h"
#include "engine/ImageConversion.h"
#include "kit/ConstantVariable.h"
#include "localisation/LanguageManager.h"
#include "localisation/NotificationUIManager.h"
#include "player/flow/ControlFlowManager.h"
#include "player/panels/PanelManager.h"
#include "support/AnalyticsEvents.h"

void AppManager::Start() {
    if (!IsRegistered()) return;
    // Both start-up files are asked for in this frame; the catalogue's arrival waits for the
    // language file's before it shows the first panel.
    if (LanguageManager* language = LanguageManager::Instance())
        StartCoroutine(language->FetchLanguageData());
    else
        Debug::LogError(
            "AppManager: no LanguageManager in the loaded scenes; the panels keep their own texts");
    if (JsonManager* catalogue = JsonManager::Instance())
        StartCoroutine(catalogue->FetchJSON());
    else
        Debug::LogError("AppManager: no JsonManager in the loaded scenes; no catalogue is fetched");
}

// Both directions start their loads here. False means that no load began and `callback` will not
// run; a load that begins and fails later still reaches `callback`, which has to check failed()
// itself.
bool AppManager::StartSceneLoad(const std::string& sceneName, void (AppManager::*callback)(AsyncOperation&)) {
    std::shared_ptr<AsyncOperation> operation = SceneManager::LoadSceneAsync(sceneName);
    if (!operation) {
        Debug::LogError("AppManager: the scene " + sceneName + " cannot be loaded: no such scene");
        return false;
    }
    // The load can finish after this manager is gone, so the callback goes through a reference
    // that is checked when it runs.
    Ref<AppManager> self(this);
    operation->OnCompleted([self, callback](AsyncOperation& done) {
        if (AppManager* app = self.get()) (app->*callback)(done);
    });
    // Comes last because the operation is moved into the task; the callback has to be attached
    // before that.
    moduleSceneLoadedCoroutine = StartCoroutine(LoadYourAsyncScene(std::move(operation)));
    return true;
}

Task AppManager::LoadYourAsyncScene(std::shared_ptr<AsyncOperation> operation) {
    while (!operation->isDone()) co_await NextFrame{};
}

bool AppManager::LoadModuleUIScene(const std::string& sceneName, OpenFailed onOpenFailed) {
    onOpenFailed_ = std::move(onOpenFailed);
    return StartSceneLoad(sceneName, &AppManager::ModuleUISceneLoadedCallback);
}

void AppManager::ModuleUISceneLoadedCallback(AsyncOperation& operation) {
    // The procedure scene belongs to the app and not to the bundle, hence false for damaged
    // content.
    if (operation.failed())
        return OpeningFailed("the procedure scene did not load: " + operation.errorMessage(), false);
    LoadSceneFromContentBundle(moduleBundle);
}

void AppManager::LoadSceneFromContentBundle(const std::shared_ptr<SceneSource>& bundle) {
    auto* contentBundle = dynamic_cast<AssetBundle*>(bundle.get());
    // The cast also gives null for an empty pointer or another kind of scene source, so one test
    // covers these and an unloaded bundle.
    if (!contentBundle || !contentBundle->isLoaded())
        return OpeningFailed("the content bundle is not loaded");
    std::vector<std::string> paths = contentBundle->GetAllScenePaths();
    if (paths.empty()) return OpeningFailed("the content bundle holds no scene");
    LoadModuleScene(AssetBundle::SceneNameFromPath(paths.front()));
}

void AppManager::LoadModuleScene(const std::string& sceneName) {
    // Recorded before the load starts, so that the clean-up finds the scene by name however far
    // the load gets.
    previousMoudleSceneName = sceneName;
    if (!StartSceneLoad(sceneName, &AppManager::BundleLoadedCallback))
        OpeningFailed("the bundle offers no scene " + sceneName);
}

bool AppManager::SetProductDataSource() {
    ControlFlowManager* player = ControlFlowManager::Instance.get();
    if (!player) return false;
    JsonManager* catalogue = JsonManager::Instance();
    // Set before the merge starts; without a catalogue or a source the path is empty and the merge
    // still goes ahead.
    player->videoDirpath = catalogue ? catalogue->SetCurrentProductVideo_SourceURL().value_or("") : "";
    return player->SetDataSource();
}

void AppManager::BundleLoadedCallback(AsyncOperation& operation) {
    if (operation.failed())
        return OpeningFailed("the module scene did not load: " + operation.errorMessage());
    // The merge comes before the main scene is unloaded, so a refusal still leaves the user a
    // screen to return to.
    if (!SetProductDataSource()) {
        ControlFlowManager* player = ControlFlowManager::Instance.get();
        return OpeningFailed(
            "the module data does not fit the module scene: " +
            (player ? player->lastMergeError : std::string("no player in the procedure scene")));
    }
    PanelManager* panels = PanelManager::Instance.get();
    if (panels) panels->SwitchPanels(PanelNameEnum::ProcedurePanel);
    SceneManager::UnloadSceneAsync(ConstantVariable::mainSceneName);
    if (panels) panels->ShowLoadingScreen(false);
    if (AnalyticsEvents* events = AnalyticsEvents::Instance()) events->ProductOpenEvent();
    // The opening has succeeded, so its failure handler is dropped along with whatever it
    // captured.
    onOpenFailed_ = nullptr;
}

void AppManager::OpeningFailed(const std::string& reason, bool contentDamaged) {
    Debug::LogError("AppManager: the model cannot be opened: " + reason);
    SceneManager::UnloadSceneAsync(ConstantVariable::bundleSceneName);
    // The name may be that of a scene that never loaded, as when the bundle offers none by that
    // name, so its presence is checked first.
    if (!previousMoudleSceneName.empty() && SceneManager::GetSceneByName(previousMoudleSceneName) != nullptr)
        SceneManager::UnloadSceneAsync(previousMoudleSceneName);
    previousMoudleSceneName.clear();
    if (auto* contentBundle = dynamic_cast<AssetBundle*>(moduleBundle.get());
        contentBundle && contentBundle->isLoaded())
        contentBundle->Unload(true);
    moduleBundle.reset();
    // Taken out of the member before it is called: a handler that starts another opening stores a
    // new one there, which clearing afterwards would wipe.
    auto report = std::move(onOpenFailed_);
    onOpenFailed_ = nullptr;
    if (report)
        report(reason, contentDamaged);
    else
        NotificationUIManager::RaiseInternetIssue("AppManager", [] {});
}

void AppManager::LoadMainScene(const std::string& sceneName) {
    StartSceneLoad(sceneName, &AppManager::MainSceneLoadedCallback);
}

void AppManager::MainSceneLoadedCallback(AsyncOperation& operation) {
    // Returning here leaves the player's scenes and the bundle in place, so the user is not left
    // without a scene.
    if (operation.failed()) {
        Debug::LogError("AppManager: the main scene did not load: " + operation.errorMessage());
        return;
    }
    SceneManager::UnloadSceneAsync(ConstantVariable::bundleSceneName);
    if (!previousMoudleSceneName.empty()) SceneManager::UnloadSceneAsync(previousMoudleSceneName);
    // The bundle goes after the unloads of the scenes built from it have been requested;
    // Unload(true) also destroys the objects loaded from it.
    if (auto* contentBundle = dynamic_cast<AssetBundle*>(moduleBundle.get());
        contentBundle && contentBundle->isLoaded())
        contentBundle->Unload(true);
    moduleBundle.reset();
    if (PanelManager_Main* pm = PanelManager_Main::Instance.get())
        pm->SwitchPanels(isViaSavedProcedureScreen ? MainPanelEnum::OfflineModelPanel
                                                   : MainPanelEnum::ModelSelectionPanel);
}
