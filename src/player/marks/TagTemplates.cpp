/*
 * Builds the scene's marker templates by nesting small helpers: Build walks each kind and size,
 * MakeTag and MakeFlag hang a textured quad under an empty root, and Picture and PlateText create
 * the quad and its text. World size comes from the transform scale, while on-screen size goes to
 * the shader as "_ScreenHeight", so the two are set independently. Flags and the shared tag use
 * the same plate helpers, and the shared tag then has its text moved and widened.
 */
#include "player/marks/TagTemplates.h"

#include <string>

#include "engine/GameObject.h"
#include "engine/MeshFilter.h"
#include "engine/MeshRenderer.h"
#include "engine/Scene.h"
#include "player/marks/TagArt.h"
#include "player/marks/TagManager.h"
#include "ui/RectTransform.h"
#include "ui/Text.h"

namespace {

// Build makes templates just for the kinds and sizes in these two arrays; a kind left out gets no
// entry in either of the manager's data sets.
constexpr StepType kKinds[] = {StepType::Screw, StepType::Latch, StepType::Cable, StepType::Locate,
                               StepType::Tape};
constexpr TagType kSizes[] = {TagType::Small, TagType::Medium, TagType::Larger};

// The text over a plate: its place on the plate (in the plate quad's units), its size and the
// width it is fitted into. A world text's em is fontSize x its world scale.
constexpr float kTextScale = 0.005f;

// A tag's icon is this part of its picture's height; a flag's text em this part of its plate's width.
constexpr float kTagIconOfHeight = 2 * 0.46f * 0.62f / TagArt::kTagAspect;
// The plate quad is 1 unit wide, so this is 24 x 0.005 = 0.12 of its width. The 24 is the fontSize
// PlateText sets; change both together or the on-screen text size drifts from kReadingPixels.
constexpr float kFlagEmOfWidth = 24 * kTextScale;

// Makes a quad 1 unit wide and `aspect` high, then scales it uniformly by `width`, so a 200 x 100
// picture at width 2 measures 2 x 1. The picture must not be null, and its size is read before the
// pointer is moved into the material. Each call makes its own material, which lets tags and plates
// carry different screen heights.
GameObject* Picture(GameObject* parent, const char* name, std::shared_ptr<Texture2D> picture, float width,
                    float screenHeight) {
    GameObject* obj = GameObject::Create(name, parent);
    const float aspect = static_cast<float>(picture->height()) / static_cast<float>(picture->width());
    obj->AddComponent<MeshFilter>()->mesh = TagArt::MarkerQuad(1, aspect);
    auto material = TagTemplates::BillboardMaterial(std::move(picture));
    material->SetFloat("_ScreenHeight", screenHeight);
    obj->AddComponent<MeshRenderer>()->SetSharedMaterial(std::move(material));
    obj->transform().localScale = Vector3{width, width, width};
    return obj;
}

Text* PlateText(GameObject* plate, const char* name, Color color) {
    GameObject* obj = GameObject::Create(name, plate);
    // The text centre is given as a fraction of the plate's width, and x = 0 is the plate's
    // middle, hence the 0.5 taken off: 0.6 becomes 0.1. The y fraction is multiplied by the aspect
    // because a plate is that many units high.
    obj->transform().localPosition =
        Vector3{TagArt::kFlagTextCentreX - 0.5f, TagArt::kFlagTextCentreY * TagArt::kFlagAspect, 0};
    obj->transform().localScale = Vector3{kTextScale, kTextScale, kTextScale};
    auto* rect = obj->AddComponent<RectTransform>();
    // The rect is scaled down by kTextScale with its object, so a width in plate units is divided
    // by it first: 0.9 would become 180.
    rect->sizeDelta = Vector2{TagArt::kFlagTextWidth / kTextScale, 30};
    auto* text = obj->AddComponent<Text>();
    text->fontSize = 24;
    text->fontStyle = FontStyle::Bold;
    text->color = color;
    text->alignment = TextAnchor::MiddleCenter;
    text->horizontalOverflow = Text::HorizontalWrapMode::Overflow;
    text->raycastTarget = false;
    return text;
}

}  // namespace

namespace TagTemplates {

float TagScreenHeight() {
    // Solves icon height = fraction x picture height for the picture, so the icon inside it, not
    // the whole picture, comes out at kReadingPixels.
    return kReadingPixels / kTagIconOfHeight;
}

float PlateScreenHeight() {
    // 24 / 0.12 gives a plate 200 pixels wide; the aspect turns that width into the height the
    // shader is given.
    return kReadingPixels / kFlagEmOfWidth * TagArt::kFlagAspect;
}

std::shared_ptr<Material> BillboardMaterial(std::shared_ptr<Texture2D> picture) {
    auto mat = std::make_shared<Material>(kBillboardShader);
    mat->SetColor(Color::white());
    mat->SetMainTexture(std::move(picture));
    return mat;
}

void MakeTag(GameObject* root, StepType kind, TagType size) {
    // Picture takes a width, so the tag's height is divided by its height-to-width aspect.
    Picture(root, "Icon", TagArt::TagPicture(kind, size), TagHeight(size) / TagArt::kTagAspect,
            TagScreenHeight());
}

void MakeFlag(GameObject* root, StepType kind, TagType size) {
    GameObject* plate =
        Picture(root, "Plate", TagArt::FlagPicture(kind, size), FlagWidth(size), PlateScreenHeight());
    PlateText(plate, "FlagTxt", Color::FromHex(0x1E2328));
}

TagManager* Build(Scene& scene, GameObject* sharedTag) {
    GameObject* managerObj = GameObject::Create("TagManager", scene);
    auto* manager = managerObj->AddComponent<TagManager>();
    // Templates never draw; the copies the markers make are shown.
    GameObject* templates = GameObject::Create("Templates", managerObj);
    // Switched off before the loop, so the 30 templates (5 kinds x 3 sizes x tag and flag) are
    // created under an inactive parent.
    templates->SetActive(false);
    for (StepType kind : kKinds) {
        TagHandlerData tags;
        tags.ContentTag = kind;
        FlagHandlerData flags;
        flags.contentTag = kind;
        for (TagType size : kSizes) {
            const std::string suffix = std::string(EnumName(kind)) + "_" + std::string(EnumName(size));
            GameObject* tag = GameObject::Create("Tag_" + suffix, templates);
            MakeTag(tag, kind, size);
            tags.tagTypeList.push_back({size, tag});
            GameObject* flag = GameObject::Create("Flag_" + suffix, templates);
            MakeFlag(flag, kind, size);
            flags.flagTypeList.push_back({size, flag});
        }
        // Added once the size loop has filled them: one entry per kind in each set, holding three
        // sizes.
        manager->tagHandlerDataSet.push_back(std::move(tags));
        manager->flagHandlerDataSet.push_back(std::move(flags));
    }
    if (sharedTag) {
        GameObject* plate = Picture(sharedTag, "Plate", TagArt::SharedTagPicture(),
                                    FlagWidth(TagType::Medium), PlateScreenHeight());
        Text* text = PlateText(plate, "TagTxt", Color::FromHex(0x1E2328));
        // The shared plate has no cap: its text is centred on it.
        text->gameObject()->transform().localPosition =
            Vector3{0, TagArt::kFlagTextCentreY * TagArt::kFlagAspect, 0};
        text->gameObject()->GetComponent<RectTransform>()->sizeDelta = Vector2{0.9f / kTextScale, 30};
    }
    return manager;
}

}  // namespace TagTemplates
