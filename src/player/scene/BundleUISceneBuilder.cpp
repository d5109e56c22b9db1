/*
 * Assembles the procedure scene in one pass, handing objects to each other as pointers while they
 * are created. The player, canvases, switcher and panel loader come first, then a loop fills the
 * switcher's panel list, and the content builders after it find their panels through that list.
 * The builders hand back controllers, which are stored in the panel loader and the step screen at
 * the end. Moving a content builder ahead of the loop would leave it with an empty list.
 */
#include "player/scene/BundleUISceneBuilder.h"

#include <string>

#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "kit/UiKit.h"
#include "player/flow/ControlFlowManager.h"
#include "player/marks/TagTemplates.h"
#include "player/panels/PanelManager.h"
#include "player/panels/UIManager.h"
#include "player/scene/NavigationPanelBuilder.h"
#include "player/scene/ProcedurePanelsBuilder.h"
#include "player/scene/StepScreenBuilder.h"
#include "player/scene/TrackingSceneBuilder.h"
#include "player/scene/VideoSurfaceBuilder.h"
#include "player/steps/ControlFlowUI.h"
#include "ui/Canvas.h"
#include "ui/Image.h"
#include "ui/RectTransform.h"
#include "ui/Text.h"

namespace {

Canvas* MakeCanvas(GameObject* obj, bool landscape, int sortingOrder) {
    auto* canvas = obj->AddComponent<Canvas>();
    // The landscape canvas swaps the two reference sides, so its long side runs across.
    canvas->referenceResolution = landscape ? Vector2{UiKit::kReferenceHeight, UiKit::kReferenceWidth}
                                            : Vector2{UiKit::kReferenceWidth, UiKit::kReferenceHeight};
    // Width and height weigh equally in the scaling, so neither side alone sets the size of the
    // panels.
    canvas->matchWidthOrHeight = 0.5f;
    canvas->sortingOrder = sortingOrder;
    UiKit::RectOf(obj);
    return canvas;
}

// The overlay over the whole scene while a module scene loads: the brand colour and a caption.
GameObject* BuildLoadingScreen(GameObject* canvas) {
    GameObject* screen = GameObject::Create("LoadingScreen", canvas);
    UiKit::RectOf(screen)->Stretch();
    screen->AddComponent<Image>()->color = UiKit::kPrimary;
    GameObject* caption = GameObject::Create("LoadingTxt", screen);
    UiKit::RectOf(caption)->Stretch();
    auto* text = caption->AddComponent<Text>();
    text->text = "Loading...";
    text->fontSize = UiKit::kTitleSize;
    text->fontStyle = FontStyle::Bold;
    text->color = Color::white();
    text->alignment = TextAnchor::MiddleCenter;
    text->raycastTarget = false;
    return screen;
}

}  // namespace

void BuildBundleUIScene(Scene& scene) {
    // The cameras: the AR camera shows the module scene anchored to the machine, the UI camera the
    // panels alone. The UI camera is on until a step is shown.
    GameObject* arCamera = GameObject::Create("ARCamera", scene);
    arCamera->AddComponent<Camera>();
    arCamera->SetActive(false);
    GameObject::Create("UICamera", scene)->AddComponent<Camera>();

    GameObject* playerObj = GameObject::Create("ControlFlowManager", scene);
    auto* player = playerObj->AddComponent<ControlFlowManager>();
    // The tag placed on tagged steps; hidden until a step asks for it.
    GameObject* tagObj = GameObject::Create("TagContentObj", scene);
    tagObj->SetActive(false);
    player->tagContentObj = tagObj;
    BuildTrackingObjects(scene, *player);
    TagTemplates::Build(scene, tagObj);

    GameObject* portrait = GameObject::Create("Canvas", scene);
    MakeCanvas(portrait, false, 0);
    GameObject* landscape = GameObject::Create("LandscapeCanvas", scene);
    MakeCanvas(landscape, true, 1);
    // The switcher and the panel loader sit outside both canvases: hiding a canvas stops nothing.
    auto* pm = GameObject::Create("PanelManager", scene)->AddComponent<PanelManager>();
    auto* ui = GameObject::Create("UIManager", scene)->AddComponent<UIManager>();
    pm->portraitCanvas = portrait;
    pm->landscapeCanvas = landscape;
    // The list index is the enum's number: skipping a value here would shift the later panels, and
    // lookups by id would return the wrong one.
    for (int i = 0; i < kPanelNameCount; ++i) {
        const auto id = static_cast<PanelNameEnum>(i);
        GameObject* panel =
            UiKit::Panel(PanelManager::IsLandscapePanel(id) ? landscape : portrait, EnumName(id));
        pm->panelList.emplace_back(panel);
        panel->SetActive(false);
    }
    // The player and the switcher hold the same video object, so both act on a single surface.
    player->videoContentObj = VideoSurfaceBuilder::BuildFullScreenVideo(landscape);
    pm->fullScreenVideoObj = player->videoContentObj;
    // The landscape canvas starts hidden, while the portrait one stays active with its panels
    // switched off one by one.
    landscape->SetActive(false);
    VideoSurfaceBuilder::BuildSequenceVideo(scene, *player);
    BuildProcedurePanels(*pm, *ui);
    // The step screen is kept in a local because two later steps need it: connecting the closing
    // panels, and receiving the nested-step manager in the last line.
    ControlFlowUI* stepScreen = BuildStepScreen(scene, *pm, *ui);
    ConnectStepAndClosingPanels(*pm, *ui, stepScreen);

    GameObject* overlay = GameObject::Create("LoadingCanvas", scene);
    // Sorting order 10 puts the overlay above the portrait canvas at 0 and the landscape canvas at
    // 1.
    MakeCanvas(overlay, false, 10);
    pm->loadingScreen = BuildLoadingScreen(overlay);

    // Each of the three results is null when the list has no panel for its id, so this call has to
    // follow the loop.
    NavigationPanels navigation = BuildNavigationPanels(*pm);
    ui->naviagationPanelUIRef = navigation.navigation;
    ui->componetchoosePanelUIRef = navigation.options;
    stepScreen->nestedButManagerRef = navigation.nested;
}
