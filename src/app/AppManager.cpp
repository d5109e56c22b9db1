#include "app/AppManager.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "catalogue/JsonManager.h"
#include "engine/ImageConversion.h"
#include "localisation/LanguageManager.h"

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

std::shared_ptr<Sprite> AppManager::LoadImage_FromLocal(const std::string& path) {
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return nullptr;
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The decoder gives the texture the picture's own size.
    auto texture = std::make_shared<Texture2D>(64, 64);
    if (!ImageConversion::LoadImage(*texture, bytes)) {
        Debug::LogError("LoadImage_FromLocal: not a PNG or JPEG picture: " + path);
        return nullptr;
    }
    return Sprite::Create(
        texture, Rect{0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())},
        Vector2{0.5f, 0.5f}, 100.0f);
}

bool AppManager::LoadModuleUIScene(const std::string& sceneName) {
    std::shared_ptr<AsyncOperation> operation = SceneManager::LoadSceneAsync(sceneName);
    if (!operation) {
        Debug::LogError("AppManager: the scene " + sceneName + " cannot be loaded: no such scene");
        return false;
    }
    moduleSceneLoadedCoroutine = StartCoroutine(LoadYourAsyncScene(std::move(operation)));
    return true;
}

Task AppManager::LoadYourAsyncScene(std::shared_ptr<AsyncOperation> operation) {
    while (!operation->isDone()) co_await NextFrame{};
}
