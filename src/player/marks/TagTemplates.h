#pragma once

#include <memory>

#include "engine/Material.h"
#include "engine/Texture.h"
#include "formats/MarkerSizes.h"
#include "formats/StepType.h"

class GameObject;
class Scene;
class TagManager;

// The marker templates of the procedure scene: a TagManager with a tag and a flag template for
// every kind and size (TagArt's pictures on camera-facing quads), kept hidden under it, and the
// plate and text of the shared tag object that tagged steps show.
// Sizes: formats/MarkerSizes.h in the scene; on screen they are sized by kReadingPixels.
namespace TagTemplates {

// The shader of camera-facing marker pictures (see the renderer).
constexpr const char* kBillboardShader = "Fixlane/Billboard";

// Markers read at about this many pixels on screen, near or far, on a small model or a big one: a
// tag's icon is this tall, a flag's or the shared tag's text this many pixels an em.
constexpr float kReadingPixels = 24;
// The on-screen heights of a tag's picture and of a plate (a flag or the shared tag) that give it.
float TagScreenHeight();
float PlateScreenHeight();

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
