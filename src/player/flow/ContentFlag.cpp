/*
 * Gives step content its flag text: GenerateTag fetches the template, finds or builds a flag per
 * anchor, and hands each one through flagObj to UpdateFlagTxt, which writes the labels.
 */
#include "player/flow/ContentFlag.h"

#include "core/Debug.h"
#include "player/flow/ContentTag.h"
#include "player/marks/TagManager.h"
#include "ui/Text.h"

void ContentFlag::GenerateTag(const std::string& text) {
    TagManager* manager = TagManager::Instance.get();
    flagPrefab = manager ? manager->GenerateFlag(stepType, tagType) : nullptr;
    GameObject* prefab = flagPrefab.get();
    // Tested before the anchors, so without a template hand-placed flags get no text either.
    if (!prefab) return;
    const Quaternion rotation = Quaternion::Euler(MarkerTiltAngle(), 90, 90);
    for (const Ref<GameObject>& anchor : flagContentObjList) {
        GameObject* at = anchor.get();
        if (!at) continue;
        if (isManualGenerate) {
            if (at->childCount() == 0) {
                Debug::Log("The hand-placed flag anchor " + at->Path() + " holds no flag");
                continue;
            }
            flagObj = at->GetChild(0);
        } else if (GameObject* again = built_[at].get(); again && again->parent() == at) {
            flagObj = again;
        } else {
            // Reached when no flag was built here yet, or the built one is gone or sits under
            // another parent; the new copy then takes over the map entry.
            GameObject* flag = Instantiate(*prefab, at);
            // Templates are kept hidden so they never draw; their copies show with their anchors.
            flag->SetActive(true);
            flag->transform().localPosition = Vector3{0, 0, 0};
            flag->transform().localRotation = rotation;
            built_[at] = flag;
            flagObj = flag;
        }
        UpdateFlagTxt(text);
    }
}

void ContentFlag::UpdateFlagTxt(const std::string& text) {
    GameObject* flag = flagObj.get();
    if (!flag) return;
    for (Text* label : flag->GetComponentsInChildren<Text>(true)) label->text = text;
}
