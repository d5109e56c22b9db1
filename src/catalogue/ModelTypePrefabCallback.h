#pragma once

#include "core/Math.h"
#include "engine/Component.h"
#include "engine/GameObject.h"
#include "formats/Download_Ref.h"
#include "formats/ModelType.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/Text.h"

// One type tile of the model-type and model-variant panels: picture and name, and once the type's
// package is on the device the highlight background, white name and delete button. A type whose
// package the store refuses to name (its or its model's name is not a plain folder name) cannot
// be chosen.
class ModelTypePrefabCallback : public Behaviour {
    FX_COMPONENT(ModelTypePrefabCallback)
public:
    ModelType modelTypeData;
    Ref<Image> modelImg;  // carries an ImageDownload
    bool isSelected = false;
    Ref<GameObject> highLightObj;
    Ref<Text> modelNumberTxt;
    Ref<GameObject> deleteButObj;
    Download_Ref download_Ref;
    Color highlightColor = Color::FromHex(0x0B6E79);
    Ref<Image> tileBackgroundImg;
    Ref<Button> butRef;
    // Shown over a type that cannot be chosen.
    Ref<GameObject> disableProductBox;

    void LoadData(const ModelType& type);
    void UpdateSelection(bool selected);
    void DeleteBut();
    void DeleteOkBut();
    void DeleteCancelBut() {}

    bool IsDownloaded() const { return isDownloaded; }
    bool IsSelectable() const { return !download_Ref.directory.empty(); }

    template <class V>
    void Fields(V& v) {
        v("modelImg", modelImg);
        v("isSelected", isSelected);
        v("highLightObj", highLightObj);
        v("modelNumberTxt", modelNumberTxt);
        v("deleteButObj", deleteButObj);
        v("highlightColor", highlightColor);
        v("tileBackgroundImg", tileBackgroundImg);
        v("butRef", butRef);
        v("disableProductBox", disableProductBox);
    }

private:
    bool StorageCheck();
    bool isDownloaded = false;
};
