#pragma once

#include <memory>

#include "engine/Material.h"
#include "engine/Texture.h"
#include "player/StepType.h"

class GameObject;
class Scene;
class TagManager;

// The marker templates of the procedure scene: a TagManager with a tag and a flag template for
// every kind and size (TagArt's pictures on camera-facing quads), kept hidden under it, and the
// plate and text of the shared tag object that tagged steps show.
//
// Sizes in metres, the module scenes' unit: tags 2, 2.8 and 3.6 cm high (over screws of a few
// millimetres), flags 7, 9 and 11 cm wide (an em of their text is an eighth of that), so a whole
// machine on a phone's screen still shows them readably.
namespace TagTemplates {

// The shader of camera-facing marker pictures (see the renderer).
constexpr const char* kBillboardShader = "Fixlane/Billboard";

// World height of a tag and world width of a flag for a size.
constexpr float TagHeight(TagType size) {
    return size == TagType::Small ? 0.02f : size == TagType::Medium ? 0.028f : 0.036f;
}
constexpr float FlagWidth(TagType size) {
    return size == TagType::Small ? 0.07f : size == TagType::Medium ? 0.09f : 0.11f;
}

// A material that shows `picture` unlit, always facing the camera.
std::shared_ptr<Material> BillboardMaterial(std::shared_ptr<Texture2D> picture);

// Builds the TagManager object at the root of `scene` with every template, and gives `sharedTag`
// (the player's tag object; may be null) its plate and text widget.
TagManager* Build(Scene& scene, GameObject* sharedTag);

// A tag template: `root` gets a child "Icon" with the picture.
void MakeTag(GameObject* root, StepType kind, TagType size);
// A flag template: `root` gets a child "Plate" with the picture, and under it "FlagTxt", the text
// widget that shows the flag's text over the plate.
void MakeFlag(GameObject* root, StepType kind, TagType size);

}  // namespace TagTemplates
