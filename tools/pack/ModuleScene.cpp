/*
 * Reads a kind's JSON description and produces its part list, the scene document for the player
 * and the list of clips to make. Parts comes first, as Build takes its result. Within Build, a
 * Writer turns each sequence into a removal and an installation record and files the objects they
 * refer to under their targets; the scene tree is put together only after that, when the groups
 * are complete. Records and objects are tied by id strings. Input that breaks a rule throws
 * SourceFault with the JSON path of the place.
 */
#include "tools/pack/ModuleScene.h"

#include <array>
#include <functional>
#include <optional>
#include <set>
#include <string_view>

#include "formats/SequenceIds.h"
#include "formats/SequenceNames.h"
#include "formats/SequenceSteps.h"

using namespace package_source;

namespace {

// The packer keeps its own name tables (from the same member lists) rather than linking the
// player.
#define FIXLANE_PACK_NAME(name) #name,
// Built from the member lists in their order, so an entry's index is the number written to the
// scene for that kind.
constexpr std::array<std::string_view, kSequenceStepsCount> kStepKinds{
    FIXLANE_SEQUENCE_STEPS(FIXLANE_PACK_NAME)};
constexpr std::array<std::string_view, kSequenceNamesCount> kSequenceMembers{
    FIXLANE_SEQUENCE_NAMES(FIXLANE_PACK_NAME)};
#undef FIXLANE_PACK_NAME

std::string MemberName(SequenceNames name) {
    // Uses the enum value as index, which holds as long as the enum is numbered in the order of
    // the list.
    return std::string(kSequenceMembers[static_cast<std::size_t>(name)]);
}

// The index of the step's kind in kStepKinds. A missing or empty kind gives 0, the first entry;
// any other name has to match exactly.
int StepKind(const Json& step, const std::string& at) {
    const std::string name = Plain(step, "kind", at);
    if (name.empty()) return 0;
    for (std::size_t i = 0; i < kStepKinds.size(); ++i)
        if (kStepKinds[i] == name) return static_cast<int>(i);
    throw SourceFault(at + ".kind \"" + name +
                      "\" is no step kind (Initial, Latch, Screw, Cable, Pull, Cause, Video, ...)");
}

// A link by id. The id need not exist yet: records point at "target:" ids that Scene creates
// later.
Json Ref(const std::string& id) {
    return {{"$ref", id}};
}

Json Color4(const float c[3], float a = 1.0f) {
    return {c[0], c[1], c[2], a};
}

// Gathers the output of one kind. Call Sequence for each sequence first, then Model and Scene, as
// Scene copies the groups that Sequence has filled. It keeps pointers into the parts vector, which
// must outlive it and stay unchanged.
class Writer {
public:
    Writer(const std::string& at, const std::string& base, const std::vector<MeshPart>& parts,
           const std::vector<std::string>& dataSets)
        : at_(at), base_(base), dataSets_(dataSets.begin(), dataSets.end()) {
        for (const MeshPart& p : parts) parts_[p.name] = &p;
    }

    // The standing model: every part placed in it.
    Json Model(const std::vector<MeshPart>& parts) {
        Json children = Json::array();
        for (const MeshPart& p : parts)
            if (p.inModel) {
                // A null material leaves the drawing to the mesh's authored materials; a part with
                // a colour of its own gets a plain one.
                Json o = PartObject(p, p.ownColor ? Standard(p.name, p.color) : Json());
                o["id"] = Id("part:" + p.name);
                children.push_back(std::move(o));
            }
        return {{"name", "Model"}, {"children", children}};
    }

    // One model-target object per data set, named as its data set file, holding the content anchored
    // to it: the standing model under the first, each step's objects under the target of its step
    // (or of its sequence). Content of a sequence without a target sits apart, unanchored.
    Json Scene(const std::vector<std::string>& dataSets, Json model) {
        Json targets = Json::array();
        for (const std::string& set : dataSets) {
            Json children = Json::array();
            // The model is moved into the first target, so it appears in the scene once.
            if (set == dataSets.front()) children.push_back(std::move(model));
            // Groups are filed by data set and member name, so one sequence can have a group under
            // several targets.
            for (auto& [key, group] : holders_)
                if (key.first == set) children.push_back(group);
            // Id throws if a data set is listed twice.
            targets.push_back({{"id", Id("target:" + set)},
                               {"name", base_ + "_" + set},
                               {"components", {{{"type", "ModelTargetBehaviour"}}}},
                               {"children", children}});
        }
        Json loose = Json::array();
        // An empty data set name marks the content of steps for which neither the step nor its
        // sequence gave a target.
        for (auto& [key, group] : holders_)
            if (key.first.empty()) loose.push_back(group);
        return Json::array({{{"name", "ModelTargets"}, {"children", targets}},
                            {{"name", "StepContent"}, {"children", loose}}});
    }

    // The two records of a sequence (removal, installation); the objects they point at go to the
    // holders of their targets.
    void Sequence(const Json& s, const std::string& sat, const std::set<int>& kindIds) {
        const int id = Integer(s, "sequenceId", sat);
        const bool stepTargets = Flag(s, "stepTargets", sat);
        std::string target;  // the data set's name
        // TargetId is called for its check alone; the bare name is kept because Holder files
        // groups by it.
        if (std::string t = Plain(s, "target", sat); !t.empty()) {
            TargetId(t, sat + ".target");
            target = t;
        }

        for (bool install : {false, true}) {
            const SequenceNames member = SequenceForId(id, install);
            const std::string name = MemberName(member);
            // Two different ids can stand for the same member, and the member name is part of the
            // object ids and group keys, so a second use is refused.
            if (!members_.insert(name).second)
                throw SourceFault(sat + ".sequenceId " + std::to_string(id) + " stands for " + name +
                                  ", which another sequence of the kind already uses");
            // Fetches the group only when something is added, so a target without content gets no
            // empty group.
            auto group = [this, &name](const std::string& set) -> Json& { return Holder(set, name); };
            // The sequence name is stored as the enum's number. Without a target procedureObj is
            // null, and may be filled from a step further down.
            Json record = {{"sequenceName", static_cast<int>(member)},
                           {"sequenceID", id},
                           {"sequenceNameVal", Localised(s, "name", sat, 0)},
                           {"tagVal", Localised(s, "tag", sat, 0)},
                           {"isoptional", Flag(s, "optional", sat)},
                           {"isDifferentDatabaseAvailable", stepTargets},
                           {"procedureObj", target.empty() ? Json() : Ref("target:" + target)}};

            if (auto o = s.find("outline"); o != s.end()) {
                const std::string oat = sat + ".outline";
                // Used unless the outline gives a colour, which HexColor then writes over it.
                float color[3] = {1.0f, 0.76f, 0.03f};
                if (o->contains("color")) HexColor(*o, "color", oat, color);
                const float width = Number(*o, "width", oat, 0.02f);
                // Written as a negation so that a value that is not a number fails as well.
                if (!(width > 0)) throw SourceFault(oat + ".width must be positive");
                Json material = {
                    {"name", "Outline"},
                    {"shader", "Fixlane/Outline"},
                    {"floats", {{"_OutlineWidth", width}}},
                    {"colors", {{"_OutlineColor", Color4(color)}, {"_Color", Color4(color, 0.0f)}}}};
                // The loop runs for both directions, and name differs between them, so each record
                // gets an outline object and id of its own.
                const std::string oid = Id("outline:" + name);
                group(target)["children"].push_back(PartsOf(oid, "Outline", *o, oat, material, false));
                record["outerLineObj"] = Ref(oid);
            }
            if (auto m = s.find("depthMask"); m != s.end()) {
                const std::string mat = sat + ".depthMask";
                Json material = {{"name", "DepthMask"},
                                 {"shader", "Fixlane/DepthMask"},
                                 {"colors", {{"_Color", {0.0, 0.0, 0.0, 0.0}}}}};
                const std::string mid = Id("mask:" + name);
                group(target)["children"].push_back(PartsOf(mid, "DepthMask", *m, mat, material, false));
                record["depthMaskObj"] = Ref(mid);
                // A mask that is described is on unless "enabled" says otherwise.
                record["isDepthMaskEnable"] = m->contains("enabled") ? Flag(*m, "enabled", mat) : true;
            }

            Json variants = Json::array();
            const Json& list = Array(s, "variants", sat);
            for (std::size_t v = 0; v < list.size(); ++v) {
                const std::string vat = sat + ".variants[" + std::to_string(v) + "]";
                if (!list[v].is_object()) throw SourceFault(vat + " must be an object");
                // The result is not used: the call is there for its check that the field exists.
                Member(list[v], "sequenceId", vat);
                const int variantId = Integer(list[v], "sequenceId", vat);
                // kindIds holds the ids of the whole kind, so a variant may name a sequence that
                // comes later in the list.
                if (!kindIds.count(variantId))
                    throw SourceFault(vat + ".sequenceId must name a sequence of the kind");
                // A variant is looked up in the same direction as the record: removals offer
                // removals, installations offer installations.
                variants.push_back({{"sequenceNameVal", Localised(list[v], "name", vat, 0)},
                                    {"sequenceName", static_cast<int>(SequenceForId(variantId, install))}});
            }
            record["isOptionsSequenceAvailable"] = !variants.empty();
            record["optionsequenceList"] = variants;

            const char* key = install ? "install" : "remove";
            const Json& steps = Array(s, key, sat);
            // Both directions are required: a sequence with only "remove" steps fails on the
            // second pass.
            if (steps.empty()) throw SourceFault(sat + " needs at least one \"" + key + "\" step");
            Json contents = Json::array();
            // The step's index becomes its path, which the object names and ids are built from.
            for (std::size_t k = 0; k < steps.size(); ++k)
                contents.push_back(Step(steps[k], sat + "." + key + "[" + std::to_string(k) + "]", name,
                                        std::to_string(k), stepTargets, target));
            record["contentList"] = contents;
            if (stepTargets && target.empty()) {
                // Each step names its own target; the sequence's is the first step's, so the
                // player's checks that need "a target" see one.
                for (const Json& c : contents)
                    if (!c["procedureObj"].is_null()) {
                        // If step 0 names no target and step 1 names A, the record points at A.
                        // Only top-level steps are looked at.
                        record["procedureObj"] = c["procedureObj"];
                        break;
                    }
            }
            records_.push_back(std::move(record));
        }
    }

    const Json& Records() const { return records_; }

private:
    // Claims an id for an object being made and returns it, so two objects can never answer to the
    // same reference.
    std::string Id(const std::string& id) {
        if (!ids_.insert(id).second) throw SourceFault(at_ + ": the scene id \"" + id + "\" is made twice");
        return id;
    }

    // Only checks and spells the id of a target; it claims nothing, so any number of steps may
    // point at the same one.
    std::string TargetId(const std::string& set, const std::string& where) const {
        if (!dataSets_.count(set))
            throw SourceFault(where + " \"" + set + "\" names no data set of the kind");
        return "target:" + set;
    }

    // Looks among the parts of the kind, whether they are in the standing model or not.
    const MeshPart& PartNamed(const std::string& name, const std::string& where) const {
        auto it = parts_.find(name);
        if (it == parts_.end())
            throw SourceFault(where + " names \"" + name + "\", which is no part of the kind");
        return *it->second;
    }

    static Json Standard(const std::string& name, const float c[3]) {
        return {{"name", name}, {"shader", "Standard"}, {"colors", {{"_Color", Color4(c)}}}};
    }

    // Step content is the part drawn brighter, so it stands out against the standing model.
    static Json Highlight(const MeshPart& p) {
        float c[3];
        // Moves each channel 35 % of the way to white: 0.2 becomes 0.2 + 0.8 * 0.35 = 0.48, and 1
        // stays 1.
        for (int i = 0; i < 3; ++i) c[i] = p.color[i] + (1.0f - p.color[i]) * 0.35f;
        Json m = Standard(p.name + "Step", c);
        // The part also glows in its own colour, unlightened.
        m["colors"]["_EmissionColor"] = Color4(p.color, 1.0f);
        m["floats"] = {{"_Glossiness", 0.6}};
        return m;
    }

    // A part object; with a null material its mesh's authored materials draw it.
    Json PartObject(const MeshPart& p, Json material) const {
        Json renderer = {{"type", "MeshRenderer"}};
        renderer["fields"] = material.is_null() ? Json::object() : Json{{"materials", {std::move(material)}}};
        // The copy keeps the part's position, so step content lies exactly over the same part of
        // the standing model.
        return {{"name", p.name},
                {"transform", {{"position", {p.position[0], p.position[1], p.position[2]}}}},
                {"components",
                 {{{"type", "MeshFilter"}, {"fields", {{"mesh", "meshes/" + base_ + ".gltf#" + p.name}}}},
                  renderer}}};
    }

    // An object holding copies of the parts listed under "parts" of `spec`, in `material` (or
    // each part's highlight when `material` is null).
    Json PartsOf(const std::string& id, const std::string& name, const Json& spec, const std::string& where,
                 const Json& material, bool active) {
        const std::vector<std::string> names = Names(spec, "parts", where);
        if (names.empty()) throw SourceFault(where + ".parts must name at least one part");
        return Group(id, name, names, where + ".parts", material, active);
    }

    // Copies carry no ids of their own, only the group does, so the same part can be shown by many
    // steps without a clash. A null material means a highlight made for each part.
    Json Group(const std::string& id, const std::string& name, const std::vector<std::string>& names,
               const std::string& where, const Json& material, bool active) {
        Json children = Json::array();
        for (const std::string& n : names) {
            const MeshPart& p = PartNamed(n, where);
            children.push_back(PartObject(p, material.is_null() ? Highlight(p) : material));
        }
        return {{"id", id}, {"name", name}, {"active", active}, {"children", children}};
    }

    // Writes one step and, by calling itself, its nested steps. Its objects go to the holder of
    // the target in force, and the returned record refers to them by id. The path counts through
    // the levels: the first nested step of step 2 is "2.0".
    Json Step(const Json& st, const std::string& at, const std::string& member, const std::string& path,
              bool stepTargets, const std::string& sequenceTarget) {
        if (!st.is_object()) throw SourceFault(at + " must be an object");
        const std::string label = Plain(st, "name", at);
        // A member M at path 2.0 with the name cover gives M_2.0_cover; without a name the last
        // part is dropped.
        const std::string objectName = member + "_" + path + (label.empty() ? "" : "_" + label);
        Json c = {{"stepsInfo", StepKind(st, at)},
                  {"stepTxt", Localised(st, "title", at, 0)},
                  {"stepInfoVal", Localised(st, "text", at, 0)},
                  {"caustionTxt", Localised(st, "caution", at, 0)},
                  {"isCaustionAvailable", !Localised(st, "caution", at, 0).empty()},
                  {"flagTxt", Localised(st, "flag", at, 0)},
                  {"isTag", Flag(st, "tagged", at)},
                  {"isOuterLineAvailable", Flag(st, "outlined", at)},
                  {"contentObj", nullptr},
                  {"extraContent", nullptr},
                  {"procedureObj", nullptr}};
        // Starts as the target of the sequence or enclosing step, and is replaced if this step
        // names its own.
        std::string target = sequenceTarget;
        if (std::string t = Plain(st, "target", at); !t.empty()) {
            // Refused rather than ignored, since the record's isDifferentDatabaseAvailable would
            // say that steps have no targets.
            if (!stepTargets)
                throw SourceFault(at + ".target is only read in a sequence with \"stepTargets\"");
            // Set only for a target the step names itself; an inherited one decides where the
            // objects go but leaves procedureObj null.
            c["procedureObj"] = Ref(TargetId(t, at + ".target"));
            target = t;
        }
        const std::vector<std::string> show = Names(st, "show", at);
        const Json& nested = Array(st, "nested", at);
        // A step that only holds nested steps may show nothing itself; its contentObj then stays
        // null. Parts under "extra" are not enough.
        if (show.empty() && nested.empty())
            throw SourceFault(at + ".show must name the parts the step shows");
        if (!show.empty()) {
            // Member and path together are unique within the kind, so Id does not fail here.
            const std::string id = Id("step:" + member + ":" + path);
            Holder(target, member)["children"].push_back(
                Group(id, objectName, show, at + ".show", Json(), false));
            c["contentObj"] = Ref(id);
        }
        if (const std::vector<std::string> extra = Names(st, "extra", at); !extra.empty()) {
            const std::string id = Id("extra:" + member + ":" + path);
            Holder(target, member)["children"].push_back(
                Group(id, objectName + "_Extra", extra, at + ".extra", Json(), false));
            c["extraContent"] = Ref(id);
        }
        Json list = Json::array();
        // Nested steps are given this step's target, not the sequence's, so they inherit from the
        // nearest level.
        for (std::size_t j = 0; j < nested.size(); ++j)
            list.push_back(Step(nested[j], at + ".nested[" + std::to_string(j) + "]", member,
                                path + "." + std::to_string(j), stepTargets, target));
        c["isNestedStepsAvailable"] = !list.empty();
        c["nestedContentList"] = list;
        return c;
    }

    std::string at_, base_;
    // A set for the lookups; the order of the data sets comes from the list passed to Scene.
    std::set<std::string> dataSets_;
    std::map<std::string, const MeshPart*> parts_;
    // Names already taken: ids_ for objects of the scene, members_ for sequence records.
    std::set<std::string> ids_, members_;
    // The group of one sequence record's objects under one target ("" for none).
    Json& Holder(const std::string& set, const std::string& member) {
        // Creates the group on first use and returns the same one afterwards. References into a
        // std::map survive later insertions, so adding another group does not invalidate one in
        // use.
        auto [it, made] = holders_.try_emplace({set, member});
        if (made) it->second = {{"name", member}, {"children", Json::array()}};
        return it->second;
    }
    // Keyed by data set name and member name, and ordered by them, so the output does not depend
    // on the order in which groups were made.
    std::map<std::pair<std::string, std::string>, Json> holders_;
    Json records_ = Json::array();
};

}  // namespace

std::vector<MeshPart> ModuleScene::Parts(const Json& kind, const std::string& at) {
    std::vector<MeshPart> parts;
    const Json& list = Array(kind, "parts", at, true);
    if (list.empty()) throw SourceFault(at + ".parts must list at least one part");
    std::set<std::string> names;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Json& p = list[i];
        const std::string pat = at + ".parts[" + std::to_string(i) + "]";
        if (!p.is_object()) throw SourceFault(pat + " must be an object");
        // Starts zeroed, so the fields that a branch below does not set have a known value.
        MeshPart part{};
        part.name = Plain(p, "name", pat);
        // The name is entered into the set only after the first two checks pass, and a failed
        // insertion reveals a duplicate.
        if (part.name.empty() || !FileSystemSafe(part.name) || !names.insert(part.name).second)
            throw SourceFault(pat + ".name must be a unique name of letters, digits and '_'");
        // Reads three numbers into a size or position. The test for positive is a negation, so a
        // value that is not a number fails too; positions may be zero or negative.
        auto triple = [&](const char* key, float* out, bool positive) {
            const Json& v = Member(p, key, pat);
            if (!v.is_array() || v.size() != 3) throw SourceFault(pat + "." + key + " must be [x, y, z]");
            for (std::size_t k = 0; k < 3; ++k) {
                if (!v[k].is_number()) throw SourceFault(pat + "." + key + " must hold numbers");
                out[k] = v[k].get<float>();
                if (positive && !(out[k] > 0)) throw SourceFault(pat + "." + key + " must be positive");
            }
        };
        // A part takes its shape from the model only if the kind has one and the part gives no
        // size. Giving a size makes it a box, and then its position is required too.
        const bool authored = kind.contains("model") && !p.contains("size");
        if (authored) {
            // The node may be named differently from the part; without "node" the part's own name
            // is used.
            part.node = p.contains("node") ? Plain(p, "node", pat) : part.name;
            if (part.node.empty()) throw SourceFault(pat + ".node must name a node of the model");
            // Until the model is read: a unit box at the origin.
            for (int k = 0; k < 3; ++k) part.size[k] = 1, part.position[k] = 0;
        } else {
            triple("size", part.size, true);
            triple("position", part.position, false);
        }
        // A box always has a colour of its own, while an authored part has one only if "color" is
        // given.
        part.ownColor = !authored || p.contains("color");
        if (part.ownColor) {
            HexColor(p, "color", pat, part.color);
        } else {
            // Highlights of an authored part are drawn in the locating amber.
            part.color[0] = 1.0f, part.color[1] = 0.76f, part.color[2] = 0.03f;
        }
        // With "model" false the part is left out of the standing model and appears only where a
        // step, outline or mask lists it.
        part.inModel = p.contains("model") ? Flag(p, "model", pat) : true;
        parts.push_back(part);
    }
    return parts;
}

Json ModuleScene::Build(const Json& kind, const std::string& at, const std::string& base,
                        const std::vector<MeshPart>& parts, const std::vector<std::string>& dataSets) {
    Writer w(at, base, parts, dataSets);
    const Json& sequences = Array(kind, "sequences", at, true);
    // The ids are collected before any sequence is written, so that variants can refer forwards.
    // Malformed entries are skipped here and left to Sequence.
    std::set<int> ids;
    for (const Json& s : sequences)
        if (s.is_object() && s.contains("sequenceId") && s["sequenceId"].is_number_integer())
            ids.insert(s["sequenceId"].get<int>());
    for (std::size_t i = 0; i < sequences.size(); ++i)
        w.Sequence(sequences[i], at + ".sequences[" + std::to_string(i) + "]", ids);

    // One procedure card per procedure; the merge writes the captions of the chosen language.
    Json cards = Json::array();
    const Json& procedures = Array(kind, "procedures", at, true);
    for (std::size_t p = 0; p < procedures.size(); ++p)
        cards.push_back({{"procedureName", Localised(procedures[p], "name",
                                                     at + ".procedures[" + std::to_string(p) + "]", 0)}});
    // Without a "tagTilt" the angle is 0.
    const float tilt = Number(kind, "tagTilt", at, 0.0f);

    // Has to follow the loop over the sequences: Scene copies the groups as they are now, and
    // anything added later would be missing.
    Json children = w.Scene(dataSets, w.Model(parts));
    return {{"objects",
             {{{"id", "root"},
               {"name", base + "Module"},
               {"components",
                {{{"type", "SequenceDataSource"}, {"fields", {{"sequenceList", w.Records()}}}},
                 {{"type", "ProcedureDataSource"},
                  {"fields", {{"tiltAngle", tilt}, {"procedureUI", {{"procedureUIList", cards}}}}}}}},
               {"children", children}}}}};
}

// Maps each clip name to what it should show. The entries hold the addresses of step lists inside
// kind, so kind must outlive the map and stay unchanged.
std::map<std::string, ClipNeed> ModuleScene::Clips(const Json& kind, const std::string& at) {
    std::map<std::string, ClipNeed> clips;
    const std::string model = Plain(kind, "title", at);
    auto add = [&](const std::string& name, const std::string& where, ClipNeed need) {
        if (!FileSystemSafe(name))
            throw SourceFault(where + " must be a clip name of letters, digits and '_'");
        // emplace keeps the entry already there, so when a name is used twice the first use
        // decides the clip.
        clips.emplace(name, std::move(need));
    };
    // Entered first, so no sequence or step clip can take this name over. It has two texts but no
    // step list.
    clips["vorn"] = {"Fixlane", model};
    // A std::function, because the lambda has to call itself for nested steps.
    std::function<void(const Json&, const std::string&, const std::string&, bool)> steps =
        [&](const Json& list, const std::string& where, const std::string& sequence, bool install) {
            for (std::size_t k = 0; k < list.size(); ++k) {
                const std::string sat = where + "[" + std::to_string(k) + "]";
                const std::string clip = Plain(list[k], "clip", sat);
                // A step's clip is a range of one within its list, not a list of its own, so it
                // can be drawn in one pass with the sequence's clip.
                if (!clip.empty())
                    add(clip, sat + ".clip",
                        {Localised(list[k], "title", sat, 0), sequence, &list, k, 1, install});
                // Nested steps form a list of their own, so their clips count from the start of
                // that list.
                steps(Array(list[k], "nested", sat), sat + ".nested", sequence, install);
            }
        };
    const Json& sequences = Array(kind, "sequences", at, true);
    for (std::size_t i = 0; i < sequences.size(); ++i) {
        const Json& s = sequences[i];
        const std::string sat = at + ".sequences[" + std::to_string(i) + "]";
        const std::string name = Localised(s, "name", sat, 0);
        // The sequence's own clips come before those of its steps, so they win if a name is
        // shared.
        for (const char* key : {"removeClip", "installClip"}) {
            const std::string clip = Plain(s, key, sat);
            if (clip.empty()) continue;
            const bool install = std::string(key) == "installClip";
            const Json& list = Array(s, install ? "install" : "remove", sat);
            // The range runs over the whole list: five steps give first 0 and count 5.
            add(clip, sat + "." + key,
                {name, model + (install ? " - installation" : " - removal"), &list, 0, list.size(), install});
        }
        // Steps are walked whether or not the sequence has a clip itself, so a step's clip does
        // not depend on it.
        steps(Array(s, "remove", sat), sat + ".remove", name + " - removal", false);
        steps(Array(s, "install", sat), sat + ".install", name + " - installation", true);
    }
    return clips;
}
