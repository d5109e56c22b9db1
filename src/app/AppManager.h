#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "content/AppHost.h"
#include "engine/AsyncOperation.h"
#include "engine/Scene.h"
#include "engine/Task.h"
#include "engine/Texture.h"
#include "kit/Singleton.h"

// The application manager: starts the app on its first frame, holds what the scene moves share,
// and loads pictures from stored files. Lives for the whole run (Singleton).
// The subsystems reach it through its face, AppHost (moduleBundle, modelSourceData,
// productPlaceHolderSpr, analyticsInitialized and LoadImage_FromLocal are declared there).
class AppManager : public Singleton<AppManager, AppHost> {
    FX_COMPONENT(AppManager)
public:
    // The face answers with this class's instance from the first copy made on.
    AppManager() {
        lookup_ = [] { return static_cast<AppHost*>(AppManager::Instance()); };
    }
    // Handle of the scene-load task started last; kept, never stopped.
    TaskHandle moduleSceneLoadedCoroutine;
    // Set by the main-scene panel switcher the first time it shows the start-up logo.
    bool isAppLoaded = false;
    // Module scene loaded last; unloaded when the main scene returns.
    std::string previousMoudleSceneName;
    // Chooses the panel shown on return from the player: the saved-products panel when true.
    bool isViaSavedProcedureScreen = false;

    // --- opening and leaving the player ---
    //
    // Opening: the procedure scene loads beside the main scene, then the module scene named by the
    // bundle's first scene path; then the player merges the module data into it, the procedure
    // list is shown, the main scene is unloaded and the loading screen goes. Leaving loads the main
    // scene again, unloads the procedure and module scenes and the bundle with its objects, and
    // shows the saved-procedures panel or the model list, whichever the user came from.
    //
    // Opening can fail after the bundle was handed over: the procedure scene does not load, the
    // bundle holds no scene, the module scene does not build, or the module data does not fit it.
    // Everything loaded for the model is then unloaded again and `onOpenFailed` (given to
    // LoadModuleUIScene) reports it; the main scene is still loaded, on the panel the user opened
    // the model from.

    // Starts loading the procedure scene `sceneName` additively, the load's task kept in
    // moduleSceneLoadedCoroutine. False, with an error line, when no scene of that name can be
    // loaded: the caller reports it.
    bool LoadModuleUIScene(const std::string& sceneName, OpenFailed onOpenFailed = nullptr) override;
    // Remembers the scene in previousMoudleSceneName and loads it additively.
    void LoadModuleScene(const std::string& sceneName);
    void LoadMainScene(const std::string& sceneName) override;
    // Waits one frame at a time until `operation` is done; the operation runs its own callback.
    Task LoadYourAsyncScene(std::shared_ptr<AsyncOperation> operation);
    // Loads the first scene of a live bundle.
    void LoadSceneFromContentBundle(const std::shared_ptr<SceneSource>& bundle);
    void ModuleUISceneLoadedCallback(AsyncOperation& operation);
    void BundleLoadedCallback(AsyncOperation& operation);
    void MainSceneLoadedCallback(AsyncOperation& operation);
    // Gives the player the clip directory of the selection and merges the module data into the
    // module scene. False when the merge refused the data.
    bool SetProductDataSource();

    template <class V>
    void Fields(V&) {}

private:
    bool StartSceneLoad(const std::string& sceneName, void (AppManager::*callback)(AsyncOperation&));
    // `contentDamaged`: the bundle, its module scene or the module data is at fault, not the app.
    void OpeningFailed(const std::string& reason, bool contentDamaged = true);

    OpenFailed onOpenFailed_;

protected:
    // First frame: the language fetch and the catalogue fetch start side by side, as tasks of this
    // manager. The catalogue fetch shows the first panel once the language file has settled, so
    // it opens in the chosen language; a language host in trouble never holds it back for long.
    void Start() override;
};
