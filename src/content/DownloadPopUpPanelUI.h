#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Task.h"
#include "ui/Image.h"
#include "ui/Text.h"

// The download confirmation: the product series, the model name and the model picture of the
// catalogue's current selection. Its confirm and cancel buttons are bound by the scene.
class DownloadPopUpPanelUI : public Behaviour {
    FX_COMPONENT(DownloadPopUpPanelUI)
public:
    Ref<Text> seriesTxt;
    Ref<Text> modelNameTxt;
    Ref<Image> modelImg;

    // Fills the pop-up for the current selection: ProductDisplayName + " Series", the model's
    // display name, and its picture from the picture folder, or fetched from the catalogue's
    // picture host into that folder when it is not there yet.
    void LoadData();

    template <class V>
    void Fields(V& v) {
        v("seriesTxt", seriesTxt);
        v("modelNameTxt", modelNameTxt);
        v("modelImg", modelImg);
    }

private:
    Task FetchPicture(std::string url, std::string path);
    TaskHandle pictureFetch_;
};
