#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "engine/Texture.h"
#include "localisation/LanguageTextHolder.h"
#include "ui/Image.h"
#include "ui/RectTransform.h"
#include "ui/Text.h"

// Pieces the form-factor and category panels share.
namespace selectionpanel {

inline constexpr const char* kChooseText = "Choose a Form Factor";
inline constexpr const char* kConfirmText = "Please confirm your selection";
// Positions of the two descriptions in the panels' text block.
inline constexpr std::size_t kChooseTextIndex = 2;
inline constexpr std::size_t kConfirmTextIndex = 3;

// String `index` of the block the holder bound last, or `fallback` when it has none.
inline std::string BlockText(const Ref<LanguageTextHolder>& holder, std::size_t index, const char* fallback) {
    const LanguageTextHolder* h = holder.get();
    if (h && h->panelDataList && index < h->panelDataList->size()) return (*h->panelDataList)[index];
    return fallback;
}

inline void SetText(const Ref<Text>& text, const std::string& value) {
    if (Text* t = text.get()) t->text = value;
}

// The app's placeholder picture, or none before the app manager is there.
std::shared_ptr<Sprite> Placeholder();

// A picture the scene data lacks shows the placeholder, never an empty (white) box.
inline void SetSprite(const Ref<Image>& image, std::shared_ptr<Sprite> sprite) {
    if (Image* img = image.get()) img->sprite = sprite ? std::move(sprite) : Placeholder();
}

// The scrolling content is as wide as its tiles, keeping its height.
inline void SetContentWidth(const Ref<RectTransform>& content, float width) {
    if (RectTransform* rt = content.get())
        rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, width);
}

}  // namespace selectionpanel
