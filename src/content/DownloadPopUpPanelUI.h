#pragma once

#include <cstdint>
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
    // "Download 212 MB?" once the model's version file has told the size (empty until then, and
    // when it gives none); says how much of it a cut-off download already left here.
    Ref<Text> sizeTxt;

    // Fills the pop-up for the current selection: ProductDisplayName + " Series", the model's
    // display name, and its picture from the picture folder, or fetched from the catalogue's
    // picture host into that folder when it is not there yet; and the download's size.
    void LoadData();
    // "Download 212 MB?", and "… 80 MB of it are already here." when `held` is not 0.
    static std::string SizeText(std::uint64_t bytes, std::uint64_t held);

    template <class V>
    void Fields(V& v) {
        v("seriesTxt", seriesTxt);
        v("modelNameTxt", modelNameTxt);
        v("modelImg", modelImg);
        v("sizeTxt", sizeTxt);
    }

private:
    Task FetchPicture(std::string url, std::string path);
    Task FetchSize(std::string key);
    TaskHandle pictureFetch_, sizeFetch_;
};
