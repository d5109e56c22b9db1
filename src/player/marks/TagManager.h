#pragma once

#include <set>
#include <tuple>
#include <vector>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "formats/StepType.h"

// A tag template of one size.
struct TagTypeData {
    TagType tagType = TagType::Small;
    Ref<GameObject> tagPrefab;

    template <class V>
    void Fields(V& v) {
        v("tagType", tagType);
        v("tagPrefab", tagPrefab);
    }
};

// The tag templates of one kind, by size.
struct TagHandlerData {
    StepType ContentTag = StepType::Screw;
    std::vector<TagTypeData> tagTypeList;

    template <class V>
    void Fields(V& v) {
        v("ContentTag", ContentTag);
        v("tagTypeList", tagTypeList);
    }
};

// A flag template of one size.
struct FlagTypeData {
    TagType tagType = TagType::Small;
    Ref<GameObject> flagPrefab;

    template <class V>
    void Fields(V& v) {
        v("tagType", tagType);
        v("flagPrefab", flagPrefab);
    }
};

// The flag templates of one kind, by size.
struct FlagHandlerData {
    StepType contentTag = StepType::Screw;
    std::vector<FlagTypeData> flagTypeList;

    template <class V>
    void Fields(V& v) {
        v("contentTag", contentTag);
        v("flagTypeList", flagTypeList);
    }
};

// The templates of the markers that step content carries: tags (an icon per kind, in three sizes)
// and flags (a label whose text the module data gives). ContentTag and ContentFlag ask it for the
// template of their kind and size and build their copies from it.
//
// A lookup takes the first entry of the kind, then the first template of the size in it. A kind or
// size the sets do not hold, or an entry whose template is gone, gives no template, so no marker is
// built; each such missing template is logged once, not once per anchor or step.
class TagManager : public Behaviour {
    FX_COMPONENT(TagManager)
public:
    static inline Ref<TagManager> Instance;

    std::vector<TagHandlerData> tagHandlerDataSet;
    std::vector<FlagHandlerData> flagHandlerDataSet;
    bool isTagGeneationEnable = true;
    bool isFlagGeneationEnable = true;

    // The tag template for a kind and size; none when tags are off or there is no such template.
    GameObject* GenerateTag(StepType kind, TagType size);
    // The flag template for a kind and size; none when flags are off or there is no such template.
    GameObject* GenerateFlag(StepType kind, TagType size);

    template <class V>
    void Fields(V& v) {
        v("tagHandlerDataSet", tagHandlerDataSet);
        v("flagHandlerDataSet", flagHandlerDataSet);
        v("isTagGeneationEnable", isTagGeneationEnable);
        v("isFlagGeneationEnable", isFlagGeneationEnable);
    }

protected:
    void Awake() override { Instance = this; }

private:
    void LogMissing(bool flag, StepType kind, TagType size);
    std::set<std::tuple<bool, StepType, TagType>> loggedMissing_;
};
