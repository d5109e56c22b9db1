/*
 * Shows a picture from a local file whose path the content store keeps in download_Ref, and links
 * the panel to the tools list before it and the safety precautions after it.
 */
#include "player/panels/PositionSystemPanelUI.h"

#include <memory>
#include <string>

#include "content/AppHost.h"
#include "content/AssertBundleManager.h"
#include "player/panels/PanelManager.h"
#include "storage/FileSystem.h"

void PositionSystemPanelUI::Load_PositionSystemPanel() {
    if (LanguageTextHolder* holder = langHolderRef.get()) holder->LoadData(LanguageEnum::PositionSystem);
    AssertBundleManager* store = AssertBundleManager::Instance();
    const std::string path = store ? store->download_Ref.positionPath : std::string();
    std::shared_ptr<Sprite> picture;
    // An empty path, a missing file or no current app leaves the picture null.
    if (!path.empty() && FileSystem::FileExists(path))
        if (AppHost* app = AppHost::Current()) picture = app->LoadImage_FromLocal(path);
    // Assigned even when null, so a picture from an earlier load is cleared.
    if (Image* img = positionImg.get()) img->sprite = picture;
}

void PositionSystemPanelUI::ProceedBut() {
    if (PanelManager* pm = PanelManager::Instance.get())
        pm->SwitchPanels(PanelNameEnum::SafetyPrecausionPanel);
}

void PositionSystemPanelUI::BackBut() {
    if (PanelManager* pm = PanelManager::Instance.get())
        pm->SwitchPanels(PanelNameEnum::ToolsyouWillNeedPanel);
}
