/*
 * Steps an outline through a list, one object per call, with id ending one past the list's size.
 */
#include "player/marks/OutLineTrigger.h"

#include <string>

#include "core/Debug.h"
#include "engine/Outline.h"

void OutLineTrigger::HighLightModel() {
    const int count = static_cast<int>(gm.size());
    if (id > count) return;
    if (id >= 1) {
        if (GameObject* previous = gm[static_cast<std::size_t>(id - 1)].get())
            if (Outline* outline = previous->GetComponent<Outline>()) DestroyImmediate(outline);
        Debug::Log(std::to_string(id));
    }
    // At id == count there is no next object, so the call only clears the last outline.
    if (id < count)
        if (GameObject* next = gm[static_cast<std::size_t>(id)].get())
            if (!next->GetComponent<Outline>()) next->AddComponent<Outline>();
    ++id;
}
