#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Task.h"
#include "formats/Download_Ref.h"
#include "formats/OfflineProductData.h"
#include "ui/Image.h"
#include "ui/Text.h"

class OfflineModelPanelUI;

// One tile of the saved-procedures list: the saved product's picture and name, a selection
// highlight and a delete control.
class OfflineModelSelectionCallback : public Behaviour {
    FX_COMPONENT(OfflineModelSelectionCallback)
public:
    OfflineProductData offlineProductData;
    Ref<Image> modelImg;
    bool isSelected = false;
    Ref<GameObject> highLightObj;
    Ref<Text> modelNumberTxt;
    Ref<GameObject> deleteButObj;
    // "Update available": shown when the service has a newer version of the package on disk.
    Ref<GameObject> updateButObj;
    // The saved reference rebuilt for this device's data directory.
    Download_Ref download_Ref;
    Color highlightColor = Color::FromHex(0x0B6E79);
    // The tile's background, painted white when a record is loaded.
    Ref<Image> backgroundImg;
    // The panel that reloads after a delete.
    Ref<OfflineModelPanelUI> panelRef;

    void LoadData(const OfflineProductData& record);
    void UpdateSelection(bool selected);
    // Asks before deleting, naming the model and the size of its package; the answer runs
    // DeleteOkBut or DeleteCancelBut.
    void DeleteBut();
    // "<model name> (<size of its package>)", as the delete question ends.
    std::string DeleteDetail() const;
    // Deletes the model directory and forgets the saved product, when the directory is there.
    void DeleteOkBut();
    void DeleteCancelBut() {}
    // Updates the package in place (AssertBundleDownloadManager::UpdateProductModel); the package
    // on disk stays until the new one is complete and verified.
    void UpdateBut();

    template <class V>
    void Fields(V& v) {
        v("offlineProductData", offlineProductData);
        v("modelImg", modelImg);
        v("isSelected", isSelected);
        v("highLightObj", highLightObj);
        v("modelNumberTxt", modelNumberTxt);
        v("deleteButObj", deleteButObj);
        v("updateButObj", updateButObj);
        v("download_Ref", download_Ref);
        v("highlightColor", highlightColor);
        v("backgroundImg", backgroundImg);
        v("panelRef", panelRef);
    }

private:
    // Asks the service for the model's version file and shows the update mark when it is newer
    // than the package's recorded version; a package without a record is never marked.
    Task CheckForUpdate();
    TaskHandle updateCheck_;
};
