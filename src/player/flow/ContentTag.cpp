/*
 * Hangs copies of a tag template under a step's anchors at start, and supplies the tilt that flags
 * use too.
 */
#include "player/flow/ContentTag.h"

#include "engine/Scene.h"
#include "player/data/ProcedureDataSource.h"
#include "player/flow/ControlFlowManager.h"
#include "player/marks/TagManager.h"

float MarkerTiltAngle() {
    if (ControlFlowManager* player = ControlFlowManager::Instance.get())
        if (ProcedureDataSource* source = player->procedureSource.get()) return source->tiltAngle;
    // Also reached when a player exists but holds no procedure source.
    if (ProcedureDataSource* source = FindObjectOfType<ProcedureDataSource>(true)) return source->tiltAngle;
    return 0;
}

void ContentTag::Start() {
    TagManager* manager = TagManager::Instance.get();
    // Stored before the check for hand-placed tags, so tagPrefab is set for those as well.
    tagPrefab = manager ? manager->GenerateTag(stepType, tagType) : nullptr;
    GameObject* prefab = tagPrefab.get();
    if (!prefab || isManualGenerate) return;
    // The tilt fills just the x angle: a tiltAngle of 15 gives Euler(15, 90, 90).
    const Quaternion rotation = Quaternion::Euler(MarkerTiltAngle(), 90, 90);
    for (const Ref<GameObject>& anchor : tagContentObjList) {
        GameObject* at = anchor.get();
        if (!at) continue;
        GameObject* tag = Instantiate(*prefab, at);
        // Templates are kept hidden so they never draw; their copies show with their anchors.
        tag->SetActive(true);
        tag->transform().localPosition = Vector3{0, 0, 0};
        tag->transform().localRotation = rotation;
    }
}
