#pragma once

#include <string>

#include "core/Math.h"
#include "engine/Component.h"
#include "engine/GameObject.h"
#include "formats/Download_Ref.h"
#include "formats/ModelType.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/Text.h"

// One model tile: picture, name, extra line, the marker of a model whose content lacks the
// chosen language, and, once the model's package is on the device, the highlight background,
// white name and delete button.
//
// A model whose name cannot name a package folder (empty, or not one plain folder name) is shown
// like an inactive one: it cannot be chosen, so it is never downloaded, and the disk is never
// touched for it.
class ModelSelectionCallBack : public Behaviour {
    FX_COMPONENT(ModelSelectionCallBack)
public:
    ModelType modelData;
    Ref<Image> modelImg;  // carries an ImageDownload
    bool isSelected = false;
    Ref<GameObject> highLightObj;
    Ref<GameObject> languageNotavailableObj;
    Ref<Text> modelNumberTxt;
    Ref<GameObject> deleteButObj;
    Download_Ref download_Ref;
    std::string imagePath;
    Ref<GameObject> disableProductBox;
    Ref<Button> butRef;
    Ref<Text> additionalTxt;
    Color highlightColor = Color::FromHex(0x0B6E79);
    // The tile's own background (white, or highlightColor once downloaded).
    Ref<Image> tileBackgroundImg;
    // The extra line's colour on the white and on the highlight background.
    Color additionalColor = Color::FromHex(0x5B6670);
    Color additionalDownloadedColor = Color{1, 1, 1, 0.85f};

    void LoadData(const ModelType& model);
    void UpdateSelection(bool selected);
    // Asks for confirmation before deleting the model's package.
    void DeleteBut();
    // Deletes the package (its model directory inside the version folder) and its saved
    // product, then shows the tile as not downloaded.
    void DeleteOkBut();
    void DeleteCancelBut() {}

    // Whether the tile's package is on the device (after the last storage check).
    bool IsDownloaded() const { return isDownloaded; }
    // Whether the model can be chosen (active, with a usable package name).
    bool IsSelectable() const;

    template <class V>
    void Fields(V& v) {
        v("modelImg", modelImg);
        v("isSelected", isSelected);
        v("highLightObj", highLightObj);
        v("languageNotavailableObj", languageNotavailableObj);
        v("modelNumberTxt", modelNumberTxt);
        v("deleteButObj", deleteButObj);
        v("disableProductBox", disableProductBox);
        v("butRef", butRef);
        v("additionalTxt", additionalTxt);
        v("highlightColor", highlightColor);
        v("tileBackgroundImg", tileBackgroundImg);
    }

private:
    // Shows the downloaded or not-downloaded state; true when downloaded.
    bool StorageCheck();
    bool isDownloaded = false;
};
