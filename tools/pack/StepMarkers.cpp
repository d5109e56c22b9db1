/*
 * Walks the sequences of a built scene and adds marker components and anchor objects to it in
 * place. Placer first indexes the scene's objects by id and the mesh parts by name; Run then finds
 * the sequence records, outlines their outline objects and goes through their steps, nested ones
 * included. Steps name their objects by "$ref", which the id index resolves, and a set shared by
 * the whole run keeps an object used by several steps from being marked again. Indexing has to
 * come before the walk, as references are looked up there.
 */
#include "tools/pack/StepMarkers.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "formats/MarkerSizes.h"
#include "formats/SequenceSteps.h"
#include "formats/StepType.h"

using package_source::Json;

namespace {

// Turns each name of the step list into a string, so a step kind's number is its place in that
// list.
#define FIXLANE_PACK_NAME(name) #name,
constexpr std::string_view kStepKinds[] = {FIXLANE_SEQUENCE_STEPS(FIXLANE_PACK_NAME)};
#undef FIXLANE_PACK_NAME

// The marker kind of a step kind, by its family (Screw, Screw2, Screw3 are all screws).
std::optional<StepType> MarkerKind(int stepKind) {
    // Numbers outside the list get no marker kind, which also keeps the array access below in
    // range.
    if (stepKind < 0 || stepKind >= kSequenceStepsCount) return std::nullopt;
    const std::string_view name = kStepKinds[stepKind];
    auto family = [&](std::string_view prefix) { return name.substr(0, prefix.size()) == prefix; };
    if (family("Screw")) return StepType::Screw;
    if (family("Latch") || family("Lock")) return StepType::Latch;
    if (family("Cable")) return StepType::Cable;
    if (family("Tape")) return StepType::Tape;
    return std::nullopt;
}

// Latch and Cable take the default, as would a kind added later without a case of its own.
TagType SizeFor(StepType kind) {
    switch (kind) {
        case StepType::Screw:
            return TagType::Small;
        case StepType::Tape:
            return TagType::Larger;
        default:
            return TagType::Medium;
    }
}

// Holds addresses of objects inside the scene and of the caller's parts, so both must outlive it.
class Placer {
public:
    Placer(Json& scene, const std::vector<MeshPart>& parts) : scene_(scene) {
        // When two parts share a name, the later one is used.
        for (const MeshPart& p : parts) parts_[p.name] = &p;
        for (Json& root : scene_["objects"]) Index(root);
    }

    // Looks at the components of root objects only; a SequenceDataSource on a child is not found.
    // A missing key read with [] becomes null, which loops zero times.
    void Run() {
        for (Json& root : scene_["objects"])
            for (Json& c : root["components"])
                if (c.value("type", "") == "SequenceDataSource")
                    for (Json& record : c["fields"]["sequenceList"]) Sequence(record);
    }

private:
    void Index(Json& object) {
        // Objects without an id are still searched for children. If an id occurs twice, the object
        // visited last wins.
        if (object.contains("id")) byId_[object["id"].get<std::string>()] = &object;
        if (object.contains("children"))
            for (Json& child : object["children"]) Index(child);
    }

    // Gives null both for a value that is not a reference and for an unknown id, so callers skip
    // such objects without an error.
    Json* Target(const Json& ref) {
        if (!ref.is_object() || !ref.contains("$ref")) return nullptr;
        auto it = byId_.find(ref["$ref"].get<std::string>());
        return it == byId_.end() ? nullptr : it->second;
    }

    static void AddComponent(Json& object, Json component) {
        if (!object.contains("components")) object["components"] = Json::array();
        object["components"].push_back(std::move(component));
    }

    // A new empty object under `part` at its top face, lifted by `above`; its reference.
    Json Anchor(Json& part, const std::string& role, float above) {
        // The counter runs through the whole scene, so two anchors with the same role still
        // differ: "marker:0:TagAnchor", then "marker:1:TagAnchor".
        const std::string id = "marker:" + std::to_string(next_++) + ":" + role;
        // Half the height is the top face when the part's origin is at its centre: a height of 0.4
        // gives 0.2. A part with no mesh of its name is anchored at its origin.
        float top = 0;
        if (auto it = parts_.find(part.value("name", "")); it != parts_.end()) top = it->second->size[1] / 2;
        if (!part.contains("children")) part["children"] = Json::array();
        part["children"].push_back(
            {{"id", id}, {"name", role}, {"transform", {{"position", {0, top + above, 0}}}}});
        return {{"$ref", id}};
    }

    void Sequence(Json& record) {
        if (Json* outline = Target(record.value("outerLineObj", Json())))
            for (Json& part : (*outline)["children"]) Outline(part);
        for (Json& step : record["contentList"]) Step(step);
    }

    void Outline(Json& part) {
        // This amber is used when no material names an outline colour; when several do, the last
        // one wins.
        Json color = {1.0, 0.76, 0.03, 1.0};
        for (const Json& c : part.value("components", Json::array()))
            if (c.value("type", "") == "MeshRenderer")
                for (const Json& m : c["fields"]["materials"])
                    if (m.contains("colors") && m["colors"].contains("_OutlineColor"))
                        color = m["colors"]["_OutlineColor"];
        AddComponent(part, {{"type", "Outline"}, {"fields", {{"outlineColor", color}, {"outlineWidth", 4}}}});
    }

    void Step(Json& step) {
        // Nested steps go first, so when one shares its content object with its parent, the nested
        // step's kind decides the marker.
        for (Json& nested : step["nestedContentList"]) Step(nested);
        Json* content = Target(step.value("contentObj", Json()));
        // Records may share a content object; it is marked once.
        if (content && !marked_.insert(content).second) content = nullptr;
        // Anchors hang under the content's parts, so content without children gets neither a tag
        // nor a flag.
        if (content && content->contains("children") && !(*content)["children"].empty()) {
            // A step without "stepsInfo" counts as number 0, the first kind in the list.
            const std::optional<StepType> kind = MarkerKind(step.value("stepsInfo", 0));
            float flagLift = 0;
            if (kind) {
                const TagType size = SizeFor(*kind);
                // One tag component on the content object serves all its parts, with one anchor
                // reference for each.
                Json anchors = Json::array();
                for (Json& part : (*content)["children"]) anchors.push_back(Anchor(part, "TagAnchor", 0));
                AddComponent(*content, {{"type", "ContentTag"},
                                        {"fields",
                                         {{"stepType", static_cast<int>(*kind)},
                                          {"tagType", static_cast<int>(size)},
                                          {"tagContentObjList", anchors}}}});
                // Lifts the flag by the tag's height plus 5 percent: a tag 0.2 high gives 0.21.
                // Without a tag the flag starts at the top face.
                flagLift = TagTemplates::TagHeight(size) * 1.05f;
            }
            if (!step.value("flagTxt", "").empty()) {
                const StepType flagKind = kind.value_or(StepType::Locate);
                // The tag anchors were added inside the parts, not beside them, so child 0 is
                // still the content's first part.
                Json anchor = Anchor((*content)["children"][0], "FlagAnchor", flagLift);
                AddComponent(*content, {{"type", "ContentFlag"},
                                        {"fields",
                                         {{"stepType", static_cast<int>(flagKind)},
                                          {"tagType", static_cast<int>(TagType::Small)},
                                          {"flagContentObjList", Json::array({anchor})}}}});
            }
        }
        // Uses the same set as the contents: an object already marked as a step's content gets no
        // glow here, and one that glows is not tagged later.
        if (Json* extra = Target(step.value("extraContent", Json())); extra && marked_.insert(extra).second)
            for (Json& part : (*extra)["children"]) AddComponent(part, {{"type", "GlowModel"}});
    }

    Json& scene_;
    std::map<std::string, const MeshPart*> parts_;
    std::map<std::string, Json*> byId_;
    // Compares objects by address, across all sequences of the scene.
    std::set<const Json*> marked_;
    int next_ = 0;
};

}  // namespace

namespace StepMarkers {

// Meant for one call per scene: a second would start with an empty set and a counter at 0, adding
// the markers again under ids already in use.
void Add(Json& scene, const std::vector<MeshPart>& parts) {
    Placer(scene, parts).Run();
}

}  // namespace StepMarkers
