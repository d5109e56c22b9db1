/*
 * Builds a small form in code and connects its widgets to one controller. StartFormScene registers
 * the builder under a name, loads the scene by that name and makes it the active one. The builder
 * creates the objects from the canvas down, then gives the controller its references and lastly
 * adds the edit and toggle listeners. From there events drive the form: a click starts a timed
 * coroutine, while the end of an edit or a toggle change rewrites the summary.
 */
#pragma once

#include <string>

#include "core/Object.h"
#include "engine/Component.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/Task.h"
#include "ui/Button.h"
#include "ui/Canvas.h"
#include "ui/Image.h"
#include "ui/InputField.h"
#include "ui/RectTransform.h"
#include "ui/Text.h"
#include "ui/Toggle.h"

// A fixture scene "Form" a script can drive as a user would:
//   Form/Canvas/Title           "Welcome"
//   Form/Canvas/Start           a button; one second after a click the details show
//   Form/Canvas/Details         hidden at first
//     Name                      an input field
//     Agree                     a toggle (off at first)
//     Summary                   "Hello, <name> (agreed|not agreed)", updated at the end of an edit
//                               and when the toggle changes
//   Form/Canvas/Marker          a red box at canvas units (100, 1500, 200 x 200), pixels 50..150 x
//                               750..850 on the portrait surface, for screenshots to find
namespace desktoptest {

class FormController : public Behaviour {
    FX_COMPONENT(FormController)
public:
    Ref<GameObject> details;
    Ref<InputField> name;
    Ref<Toggle> agree;
    Ref<Text> summary;

    // Each click starts a coroutine of its own; a second click within the second only repeats
    // SetActive(true).
    void StartBut() { StartCoroutine(ShowDetails()); }
    // Rebuilds the whole line from the widgets' current state, so it does not matter which event
    // called it. The name "X" with the toggle on gives "Hello, X (agreed)"; an empty name leaves
    // two spaces before the bracket.
    void Refresh() {
        if (summary && name && agree)
            summary->text = "Hello, " + name->text() + (agree->isOn() ? " (agreed)" : " (not agreed)");
    }

    template <class V>
    void Fields(V&) {}

private:
    Task ShowDetails() {
        co_await Seconds{1};
        // Tested after the wait, not before it, so the check holds at the moment the reference is
        // used.
        if (details) details->SetActive(true);
    }
};

// Anchors and pivot all sit at top-left corners, and y is negated because it grows upwards there.
// Offsets add up through the parents: Agree at 200 inside Details at 450 has its top at canvas
// unit 650, pixel 325.
inline GameObject* FormBox(const std::string& name, GameObject* parent, float x, float y, float w, float h) {
    GameObject* go = GameObject::Create(name, parent);
    auto* rt = go->AddComponent<RectTransform>();
    rt->anchorMin = rt->anchorMax = {0, 1};
    rt->pivot = {0, 1};
    rt->anchoredPosition = {x, -y};
    rt->sizeDelta = {w, h};
    return go;
}

inline Text* FormText(GameObject* parent, const std::string& name, float x, float y, float w, float h,
                      const std::string& text) {
    auto* t = FormBox(name, parent, x, y, w, h)->AddComponent<Text>();
    t->text = text;
    t->fontSize = 48;
    return t;
}

inline void BuildFormScene(Scene& scene) {
    GameObject* canvasObject = GameObject::Create("Canvas", scene);
    canvasObject->AddComponent<Canvas>()->referenceResolution = {1080, 1920};
    auto* controller = canvasObject->AddComponent<FormController>();
    auto* bg = GameObject::Create("Background", canvasObject);
    bg->AddComponent<RectTransform>()->Stretch();
    bg->AddComponent<Image>()->color = Color::white();
    FormText(canvasObject, "Title", 100, 100, 880, 100, "Welcome");

    auto* start = FormBox("Start", canvasObject, 100, 250, 400, 120);
    start->AddComponent<Image>()->color = Color::FromHex(0x0B6E79);
    start->AddComponent<Button>()->onClick.AddListener([controller] { controller->StartBut(); });
    FormText(start, "Label", 20, 20, 360, 80, "Start")->color = Color::white();

    auto* details = FormBox("Details", canvasObject, 100, 450, 880, 900);
    details->SetActive(false);
    auto* nameObject = FormBox("Name", details, 0, 0, 880, 120);
    nameObject->AddComponent<Image>()->color = Color{0.93f, 0.93f, 0.93f, 1};
    auto* field = nameObject->AddComponent<InputField>();
    field->textComponent = Ref<Text>(FormText(nameObject, "Text", 20, 20, 840, 80, ""));
    auto* agreeObject = FormBox("Agree", details, 0, 200, 100, 100);
    agreeObject->AddComponent<Image>()->color = Color{0.8f, 0.8f, 0.8f, 1};
    auto* check = FormBox("Checkmark", agreeObject, 20, 20, 60, 60)->AddComponent<Image>();
    check->color = Color::FromHex(0x0B6E79);
    auto* toggle = agreeObject->AddComponent<Toggle>();
    toggle->graphic = Ref<Graphic>(check);
    // Sets the starting state without raising a change event; the summary stays empty until the
    // first edit or toggle.
    toggle->SetIsOnWithoutNotify(false);
    auto* summary = FormText(details, "Summary", 0, 400, 880, 200, "");

    auto* marker = FormBox("Marker", canvasObject, 100, 1500, 200, 200)->AddComponent<Image>();
    marker->color = Color{1, 0, 0, 1};

    // Filled before the two listeners below exist, so a Refresh they trigger finds its references
    // set; with one missing it would silently do nothing.
    controller->details = Ref<GameObject>(details);
    controller->name = Ref<InputField>(field);
    controller->agree = Ref<Toggle>(toggle);
    controller->summary = Ref<Text>(summary);
    field->onEndEdit.AddListener([controller](std::string) { controller->Refresh(); });
    toggle->onValueChanged.AddListener([controller](bool) { controller->Refresh(); });
}

// LaunchHooks::startScenes for the form.
inline bool StartFormScene(std::string& error) {
    // Loading goes by name, so the builder has to be registered first.
    SceneManager::RegisterScene("Form", BuildFormScene);
    Scene* scene = SceneManager::LoadScene("Form");
    if (!scene) {
        error = "the Form scene did not load";
        return false;
    }
    SceneManager::SetActiveScene(scene);
    return true;
}

}  // namespace desktoptest
