/*
 * Turns one JSON source of package kinds into the files a catalogue model is served with: a JSON
 * of texts and procedures, a zip of AR data sets, a bundle zip of scene, meshes and pictures, and
 * the clips. Pack needs the catalogue packed first, because it adds lengths and digests to version
 * files already in ctx.output. Pictures and clips go through ctx.cache under a fingerprint of
 * their inputs; clips are queued while the models are walked and drawn afterwards, before Pack
 * succeeds. Check runs over the same source but gathers problems instead of stopping, and
 * MachineOf returns just the placed parts. The builders report a bad source by throwing
 * SourceFault, which the public functions turn into an error entry or an empty result.
 */
#include "tools/pack/PackagePacker.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ar/ArDataSetFile.h"
#include "codec/Crypto.h"
#include "codec/Json.h"
#include "codec/Zip.h"
#include "engine/ImageConversion.h"
#include "engine/Material.h"
#include "formats/ModelSourceData.h"
#include "formats/SequenceIds.h"
#include "kit/Extensions.h"
#include "tools/pack/AuthoredModel.h"
#include "tools/pack/ClipMaker.h"
#include "tools/pack/MarkerSheet.h"
#include "tools/pack/ModelClips.h"
#include "tools/pack/ModelPictures.h"
#include "tools/pack/ModuleScene.h"
#include "tools/pack/PackOutput.h"
#include "tools/pack/PackageSource.h"
#include "tools/pack/StepMarkers.h"

namespace {

using namespace package_source;
namespace fs = std::filesystem;

// Step and sequence clips: short and small, since every packing of the samples may draw them.
constexpr double kClipSeconds = 2;
// These sizes and kClipSeconds reach the title cards only: a clip with steps takes its size and
// frame rate from ctx.clipFormat.
constexpr int kClipWidth = 320;
constexpr int kClipHeight = 180;

// Builds one step in one language and recurses into its nested steps. `at` grows with each level,
// so a fault names the exact place, such as "kinds.a.sequences[2].remove[0].nested[1]".
SequenceStepsData Step(const Json& s, const std::string& at, int language, int depth) {
    if (!s.is_object()) throw SourceFault(at + " must be an object");
    // LanguageBlock starts at depth 0, so a step at depth 8 still passes and one at depth 9 is
    // refused: nine levels counting the outermost. The limit also bounds the recursion.
    if (depth > 8) throw SourceFault(at + " nests steps deeper than 8 levels");
    SequenceStepsData step;
    step.stepName = Plain(s, "name", at);
    step.stepTxt = Localised(s, "title", at, language);
    step.stepInforTxt = Localised(s, "text", at, language);
    step.caustionTxt = Localised(s, "caution", at, language);
    // Derived from the text just read, so the flag and the text cannot disagree; the flag for
    // nested steps below follows the same pattern and must be set after the loop has filled the
    // list.
    step.isCaustionAvailable = !step.caustionTxt.empty();
    step.flagTxt = Localised(s, "flag", at, language);
    step.stepURl = Plain(s, "clip", at);
    const Json& nested = Array(s, "nested", at);
    for (std::size_t i = 0; i < nested.size(); ++i)
        step.nestedStepList.push_back(
            Step(nested[i], at + ".nested[" + std::to_string(i) + "]", language, depth + 1));
    step.isNestedStep = !step.nestedStepList.empty();
    return step;
}

// Whether sequence `id` of the kind offers variants: then the option panel asks for it, and an
// option may add no sequences (the variant alone is the choice).
bool HasVariants(const Json& kind, int id) {
    // LanguageBlock asks this after its first loop has been through the sequences and refused
    // repeated ids, so the first match is the only one.
    for (const Json& s : Array(kind, "sequences", ""))
        if (s.is_object() && s.value("sequenceId", -1) == id)
            return s.contains("variants") && s["variants"].is_array() && !s["variants"].empty();
    return false;
}

// Works in two passes: the sequences first, which gathers ids and names, then the procedures,
// which refer to sequences by id. `ids` also holds the sequences this language leaves out, so a
// procedure may still name them and gets their English name.
LanguageSelectionData LanguageBlock(const Json& kind, const std::string& at, int language,
                                    const std::string& languageName) {
    LanguageSelectionData block;
    block.languageId = language;
    block.languageName = languageName;
    const Json& sequences = Array(kind, "sequences", at, true);
    std::set<int> ids;
    std::map<int, std::string> englishNames;  // for entries whose sequence this language leaves out
    for (std::size_t i = 0; i < sequences.size(); ++i) {
        const Json& s = sequences[i];
        const std::string sat = at + ".sequences[" + std::to_string(i) + "]";
        if (!s.is_object()) throw SourceFault(sat + " must be an object");
        Member(s, "sequenceId", sat);
        const int id = Integer(s, "sequenceId", sat);
        if (id < 1 || id > 89) throw SourceFault(sat + ".sequenceId must be 1 to 89");
        // Ids must be unique within a kind because look-ups such as nameOf and SequenceById stop
        // at the first match; a repeated id would hide the later sequence.
        if (!ids.insert(id).second) throw SourceFault(sat + ".sequenceId repeats an earlier sequence's");
        // Taken before the language filter below can skip the sequence; any later and nameOf would
        // have no name to fall back on.
        englishNames[id] = Localised(s, "name", sat, 0);
        if (s.contains("languages")) {
            // A sequence written in some languages only; the others show the scene's English.
            bool listed = false, english = false;
            for (const Json& l : Array(s, "languages", sat)) {
                if (!l.is_number_integer()) throw SourceFault(sat + ".languages must hold language ids");
                // Both flags are gathered before either is acted on. With languages [0, 3] the
                // block for 3 keeps the sequence and the block for 5 skips it, while [3] alone is
                // a fault in whichever block is being built.
                listed |= l.get<int>() == language;
                english |= l.get<int>() == 0;
            }
            if (!english) throw SourceFault(sat + ".languages must include English (0)");
            // The steps of a skipped sequence are not looked at in this block. Since English must
            // be listed and Pack builds block 0 for every model it packs, the English block still
            // meets their faults.
            if (!listed) continue;
        }
        ProcedureSequenceData seq;
        seq.sequenceId = id;
        seq.sequneceName = Localised(s, "name", sat, language);
        seq.tagName = Localised(s, "tag", sat, language);
        seq.removeVideoURl = Plain(s, "removeClip", sat);
        seq.installVideoURl = Plain(s, "installClip", sat);
        seq.isOptional = Flag(s, "optional", sat);
        // The block carries the variants' names alone, in source order. That order matters, since
        // the variant chosen picks the option of the same position.
        const Json& variants = Array(s, "variants", sat);
        for (std::size_t v = 0; v < variants.size(); ++v) {
            const std::string vat = sat + ".variants[" + std::to_string(v) + "]";
            if (!variants[v].is_object()) throw SourceFault(vat + " must be an object");
            seq.optionSequenceList.push_back(Localised(variants[v], "name", vat, language));
        }
        seq.isOptional_Sequence = !seq.optionSequenceList.empty();
        const Json& remove = Array(s, "remove", sat);
        for (std::size_t k = 0; k < remove.size(); ++k)
            seq.removeStepList.push_back(
                Step(remove[k], sat + ".remove[" + std::to_string(k) + "]", language, 0));
        const Json& install = Array(s, "install", sat);
        for (std::size_t k = 0; k < install.size(); ++k)
            seq.installStepList.push_back(
                Step(install[k], sat + ".install[" + std::to_string(k) + "]", language, 0));
        block.sequenceList.push_back(std::move(seq));
    }
    // Looks through the sequences this block kept, so a hit gives the name in the block's
    // language; otherwise the English name stands in. Callers check the id against `ids` first,
    // because operator[] would quietly add an empty name for an unknown one.
    auto nameOf = [&](int id) {
        for (const auto& seq : block.sequenceList)
            if (seq.sequenceId == id) return seq.sequneceName;
        return englishNames[id];
    };
    const Json& procedures = Array(kind, "procedures", at, true);
    for (std::size_t p = 0; p < procedures.size(); ++p) {
        const Json& j = procedures[p];
        const std::string pat = at + ".procedures[" + std::to_string(p) + "]";
        if (!j.is_object()) throw SourceFault(pat + " must be an object");
        ProcedureModuleData proc;
        proc.procedureName = Localised(j, "name", pat, language);
        proc.procedureId = Integer(j, "procedureId", pat);
        if (proc.procedureId < 0 || proc.procedureId > 66)
            throw SourceFault(pat + ".procedureId must be 0 to 66");
        // The order comes from the position in the source, counted from 0, and is independent of
        // procedureId.
        proc.procedureOrderId = static_cast<int>(p);
        const Json& entries = Array(j, "sequences", pat, true);
        for (std::size_t e = 0; e < entries.size(); ++e) {
            const Json& entry = entries[e];
            const std::string eat = pat + ".sequences[" + std::to_string(e) + "]";
            ProcedureSequenceValData value;
            // An entry is either a bare id, such as 12, or an object, such as {"sequenceId": 12,
            // "options": [...]}. Options can be given in the object form only.
            value.sequenceId =
                entry.is_number_integer() ? entry.get<int>() : Integer(entry, "sequenceId", eat);
            if (!ids.count(value.sequenceId))
                throw SourceFault(eat + " names sequence " + std::to_string(value.sequenceId) +
                                  ", which the kind does not have");
            value.sequenecName = nameOf(value.sequenceId);
            if (entry.is_object()) {
                const Json& options = Array(entry, "options", eat);
                for (std::size_t o = 0; o < options.size(); ++o) {
                    const Json& option = options[o];
                    const std::string oat = eat + ".options[" + std::to_string(o) + "]";
                    ProcedureOption opt;
                    opt.optionId = Plain(option, "optionId", oat);
                    opt.optionName = Localised(option, "name", oat, language);
                    const Json& follow = Array(option, "sequences", oat, true);
                    if (follow.empty() && !HasVariants(kind, value.sequenceId))
                        throw SourceFault(oat + ".sequences must name at least one sequence");
                    for (const Json& f : follow) {
                        if (!f.is_number_integer() || !ids.count(f.get<int>()))
                            throw SourceFault(oat + ".sequences must list sequence ids of the kind");
                        ProcedureOptionData data;
                        // The id was checked against `ids` just above, so nameOf finds a name for
                        // it even when this language leaves the sequence out.
                        data.sequenceId = f.get<int>();
                        data.sequenecName = nameOf(data.sequenceId);
                        opt.optionSeqList.push_back(data);
                    }
                    value.optionSeqList.push_back(std::move(opt));
                }
                value.isOption = !value.optionSeqList.empty();
            }
            proc.sequnenceList.push_back(std::move(value));
        }
        proc.totalSequeceCount = static_cast<int>(proc.sequnenceList.size());
        block.procedureList.push_back(std::move(proc));
    }
    return block;
}

// Package archives through the project's zip writer, every entry dated 2020-01-01 00:00 so that
// packing the same sources again gives the same bytes.
ZipWriter PackageZip() {
    ZipWriter zip;
    // A zip date packs the years since 1980 from bit 9, the month from bit 5 and the day in the
    // low five bits: 40 * 512 + 32 + 1 = 20513 for 1 January 2020. The second argument is the
    // time, 0 for midnight.
    zip.SetFixedTime(((2020 - 1980) << 9) | (1 << 5) | 1, 0);
    return zip;
}

// A failed zip becomes a runtime_error rather than a SourceFault, so Pack reports it as "cannot be
// packed: ..." and does not blame a place in the source.
std::string Finish(const ZipWriter& zip) {
    std::string why;
    auto bytes = zip.Finish(&why);
    if (!bytes) throw std::runtime_error(why);
    return *bytes;
}

// --- the bundle's meshes: boxes with flat normals, one glTF mesh per part ---

void Append(std::string& bin, const void* data, std::size_t n) {
    // Keeps the buffer's length a multiple of 4 after each call, so the next block starts on a
    // 4-byte boundary, as glTF asks for 4-byte components. The floats and 32-bit indices passed
    // here already fit and add no padding.
    bin.append(static_cast<const char*>(data), n);
    while (bin.size() % 4) bin.push_back('\0');
}

// Display colour components to glTF's linear ones.
double ToLinear(float c) {
    // Clamped first because glTF takes colour factors from 0 to 1; a brighter colour is cut to 1.
    const double v = std::clamp(static_cast<double>(c), 0.0, 1.0);
    // The sRGB curve: a straight line near black and a power above it. 0 and 1 stay as they are,
    // and 0.5 becomes (0.555 / 1.055)^2.4, about 0.214.
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// The bundle's glTF document: one mesh per part, a box or the part's authored geometry (with its
// materials and their pictures, which go into `pictures` by bundle path).
class GltfWriter {
public:
    // `bin` is held by reference and grows with each mesh, so it must outlive the writer. `base`
    // is used to name the material pictures.
    GltfWriter(std::string base, std::string& bin) : base_(std::move(base)), bin_(bin) {}

    // Each face gets four vertices of its own, since a shared corner could hold just one normal
    // and the edges would look rounded. A box therefore comes to 24 vertices and 36 indices.
    void Box(const MeshPart& part) {
        std::vector<float> positions, normals;
        std::vector<std::uint32_t> indices;
        // The six faces of a unit box centred on the origin: normal, then two axes spanning the face.
        static const float kFaces[6][9] = {{1, 0, 0, 0, 1, 0, 0, 0, 1}, {-1, 0, 0, 0, 0, 1, 0, 1, 0},
                                           {0, 1, 0, 0, 0, 1, 1, 0, 0}, {0, -1, 0, 1, 0, 0, 0, 0, 1},
                                           {0, 0, 1, 1, 0, 0, 0, 1, 0}, {0, 0, -1, 0, 1, 0, 1, 0, 0}};
        for (const auto& f : kFaces) {
            // Index of the face's first vertex: 0, 4, 8 and so on up to 20. The six indices below
            // count from it.
            const auto base = static_cast<std::uint32_t>(positions.size() / 3);
            // The corners run counter-clockwise seen from outside, which glTF takes as the front.
            // This holds because in each row of kFaces the first spanning axis crossed with the
            // second gives the normal; swapping the two would turn that face inside out.
            const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (const auto& c : corners)
                for (int axis = 0; axis < 3; ++axis) {
                    // Normal plus or minus the two spanning axes, halved to fit the unit box. The
                    // first face's first corner is 0.5 * (1, -1, -1) = (0.5, -0.5, -0.5); for a
                    // part of size (2, 4, 6) it lands at (1, -2, -3).
                    const float v = 0.5f * (f[axis] + c[0] * f[3 + axis] + c[1] * f[6 + axis]);
                    positions.push_back(v * part.size[axis]);
                    normals.push_back(f[axis]);
                }
            for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(base + i);
        }
        // Bounds are asked for the positions alone: glTF requires min and max on the POSITION
        // accessor and leaves them optional elsewhere.
        const int pa = Floats(positions, "VEC3", true), na = Floats(normals, "VEC3", false);
        Json prim = {
            {"attributes", {{"POSITION", pa}, {"NORMAL", na}}}, {"indices", Indices(indices)}, {"mode", 4}};
        meshes_.push_back({{"name", part.name}, {"primitives", Json::array({prim})}});
    }

    // The part's mesh is in the engine's axes; glTF's are mirrored in x, with the winding turned.
    void Authored(const MeshPart& part) {
        const Mesh& m = *part.mesh;
        std::vector<float> positions, normals, uvs;
        for (std::size_t i = 0; i < m.vertices.size(); ++i) {
            // Negating x mirrors the mesh, so a vertex (1, 2, 3) is written as (-1, 2, 3). The
            // normals below are mirrored the same way, or the light would fall from the wrong
            // side.
            positions.insert(positions.end(), {-m.vertices[i].x, m.vertices[i].y, m.vertices[i].z});
            // A vertex without a normal gets straight up, so that NORMAL has as many entries as
            // POSITION; glTF wants the same count for the attributes of one primitive.
            const Vector3 n = i < m.normals.size() ? m.normals[i] : Vector3{0, 1, 0};
            normals.insert(normals.end(), {-n.x, n.y, n.z});
            // A mesh has texture coordinates for every vertex or for none, as they are indexed by
            // vertex without a further check. The second one is turned over, 0.25 becoming 0.75,
            // because glTF counts from the top of the picture.
            if (!m.uv.empty()) uvs.insert(uvs.end(), {m.uv[i].x, 1.0f - m.uv[i].y});
        }
        // Written once, before the sub-mesh loop: the sub-meshes share these vertex accessors and
        // differ only in their indices and material.
        Json attributes = {{"POSITION", Floats(positions, "VEC3", true)},
                           {"NORMAL", Floats(normals, "VEC3", false)}};
        if (!uvs.empty()) attributes["TEXCOORD_0"] = Floats(uvs, "VEC2", false);
        Json prims = Json::array();
        for (int s = 0; s < m.subMeshCount(); ++s) {
            // Mirroring reverses the way a triangle turns, so its last two corners are swapped: 0,
            // 1, 2 is written as 0, 2, 1. The bound t + 2 drops an incomplete triangle at the end;
            // with 7 indices two triangles are written.
            const std::vector<int> tris = m.GetTriangles(s);
            std::vector<std::uint32_t> indices;
            for (std::size_t t = 0; t + 2 < tris.size(); t += 3)
                for (std::size_t k : {t, t + 2, t + 1})
                    indices.push_back(static_cast<std::uint32_t>(tris[k]));
            Json prim = {{"attributes", attributes}, {"indices", Indices(indices)}, {"mode", 4}};
            // A sub-mesh past the end of the material list, or with an empty slot, gets no
            // material member, and glTF's default material applies.
            const auto si = static_cast<std::size_t>(s);
            if (si < m.materials.size() && m.materials[si]) prim["material"] = Material(*m.materials[si]);
            prims.push_back(std::move(prim));
        }
        meshes_.push_back({{"name", part.name}, {"primitives", prims}});
    }

    // Call after the last Box or Authored: the buffer's length is read here and would not cover
    // meshes added later. `binName` must be the name the buffer gets beside the document in the
    // bundle, because the uri is resolved from there.
    std::string Finish(const std::string& binName) const {
        Json doc = {{"asset", {{"version", "2.0"}, {"generator", "fixlane-pack"}}},
                    {"buffers", {{{"uri", binName}, {"byteLength", bin_.size()}}}},
                    {"bufferViews", views_},
                    {"accessors", accessors_},
                    {"meshes", meshes_}};
        // Materials, images and textures are left out when there are none, since glTF does not
        // allow these arrays to be empty.
        if (!materials_.empty()) doc["materials"] = materials_;
        // One check serves both arrays: Material adds an image and a texture together.
        if (!images_.empty()) {
            doc["images"] = images_;
            doc["textures"] = textures_;
        }
        return doc.dump();
    }

    // Complete only after the last Authored call, as the pictures are gathered while materials are
    // written.
    const std::vector<std::pair<std::string, std::string>>& pictures() const { return pictures_; }

private:
    // Copies a block into the buffer and returns the index of its view. The offset is taken before
    // the copy: with 24 bytes already there, 12 new ones get offset 24 and length 12. The recorded
    // length leaves out any padding.
    int View(const void* data, std::size_t bytes, int target) {
        const std::size_t offset = bin_.size();
        Append(bin_, data, bytes);
        views_.push_back({{"buffer", 0}, {"byteOffset", offset}, {"byteLength", bytes}, {"target", target}});
        return static_cast<int>(views_.size() - 1);
    }
    // Returns the index of the new accessor. `type` has to be "VEC3" or "VEC2", as anything but
    // the first is counted in pairs; the 72 floats of a box's positions give a count of 24.
    int Floats(const std::vector<float>& values, const char* type, bool bounds) {
        const std::size_t width = std::string(type) == "VEC3" ? 3 : 2;
        const std::size_t count = values.size() / width;
        Json acc = {{"bufferView", View(values.data(), values.size() * 4, 34962)},
                    {"componentType", 5126},
                    {"count", count},
                    {"type", type}};
        // The search starts from the first vertex's values, so an empty list has to skip it. The
        // result holds one minimum and one maximum per component.
        if (bounds && count) {
            Json lo = Json::array(), hi = Json::array();
            for (std::size_t k = 0; k < width; ++k) {
                float a = values[k], b = values[k];
                for (std::size_t i = 1; i < count; ++i) {
                    a = std::min(a, values[i * width + k]);
                    b = std::max(b, values[i * width + k]);
                }
                lo.push_back(a);
                hi.push_back(b);
            }
            acc["min"] = lo;
            acc["max"] = hi;
        }
        accessors_.push_back(std::move(acc));
        return static_cast<int>(accessors_.size() - 1);
    }
    // The 4 bytes per index and the component type both follow from std::uint32_t; a change of the
    // element type has to change them together.
    int Indices(const std::vector<std::uint32_t>& indices) {
        accessors_.push_back({{"bufferView", View(indices.data(), indices.size() * 4, 34963)},
                              {"componentType", 5125},
                              {"count", indices.size()},
                              {"type", "SCALAR"}});
        return static_cast<int>(accessors_.size() - 1);
    }
    // Materials are remembered by address, so one shared between sub-meshes or parts is written
    // once with its picture. Two separate objects with equal contents still get an entry each. The
    // parts that lead to the materials must stay alive while the writer is in use.
    int Material(const ::Material& m) {
        if (auto it = materialIndex_.find(&m); it != materialIndex_.end()) return it->second;
        // White is the neutral choice: glTF multiplies the factor with the texture, so a picture
        // keeps its own colours.
        const Color c = m.HasProperty(::Material::kColor) ? m.color() : Color::white();
        // Alpha is clamped but not converted, as the display curve applies to colour alone. The
        // metallic factor is spelled out because glTF's default is 1, which would make the part
        // look like metal.
        Json pbr = {
            {"baseColorFactor", {ToLinear(c.r), ToLinear(c.g), ToLinear(c.b), std::clamp(c.a, 0.0f, 1.0f)}},
            {"metallicFactor", 0.0}};
        if (auto tex = m.mainTexture()) {
            // Numbered by the pictures so far, giving base_0.png, base_1.png and so on. The
            // document names the bare file while the bundle path adds "meshes/", which is where
            // the document itself lies, so the relative uri resolves.
            const std::string name = base_ + "_" + std::to_string(pictures_.size()) + ".png";
            pictures_.emplace_back("meshes/" + name, ImageConversion::EncodeToPNG(*tex));
            // Image first, then texture: the texture refers to the last image and the material
            // below to the last texture, so each push has to come before the index taken from it.
            images_.push_back({{"uri", name}});
            textures_.push_back({{"source", images_.size() - 1}});
            pbr["baseColorTexture"] = {{"index", textures_.size() - 1}};
        }
        materials_.push_back({{"name", m.name}, {"pbrMetallicRoughness", pbr}});
        const int index = static_cast<int>(materials_.size() - 1);
        materialIndex_[&m] = index;
        return index;
    }

    std::string base_;
    std::string& bin_;
    Json accessors_ = Json::array(), views_ = Json::array(), meshes_ = Json::array();
    Json materials_ = Json::array(), images_ = Json::array(), textures_ = Json::array();
    std::map<const ::Material*, int> materialIndex_;
    std::vector<std::pair<std::string, std::string>> pictures_;
};

// --- pictures of the kind's machine, drawn from its parts ---

constexpr int kPictureWidth = 512;
// Width and height go into the fingerprint as well as the renderer, so a picture is looked up by
// the size it was drawn at.
constexpr int kPictureHeight = 384;

// The parts a sequence is about: its outline's, else those the last removal step showing any shows.
std::vector<std::string> SequenceParts(const Json& s) {
    // An outline that names no parts does not end the search; the removal steps are then tried.
    if (auto o = s.find("outline"); o != s.end() && o->is_object()) {
        auto names = Names(*o, "parts", "outline");
        if (!names.empty()) return names;
    }
    const Json& remove = Array(s, "remove", "");
    // Walks the steps backwards: with steps showing [A], [B] and nothing, the answer is [B].
    // Nested steps are not searched.
    for (auto it = remove.rbegin(); it != remove.rend(); ++it)
        if (it->is_object()) {
            auto names = Names(*it, "show", "");
            if (!names.empty()) return names;
        }
    return {};
}

// The pointer leads into `kind`, so it holds only while that JSON stays unchanged. Null means no
// sequence has the id, and callers have to test for it.
const Json* SequenceById(const Json& kind, int id) {
    for (const Json& s : Array(kind, "sequences", ""))
        if (s.is_object() && s.value("sequenceId", -1) == id) return &s;
    return nullptr;
}

// A procedure is about what its last sequence takes out (with options: the first option's last).
std::vector<std::string> ProcedureParts(const Json& kind, const Json& procedure) {
    const Json& entries = Array(procedure, "sequences", "");
    if (entries.empty()) return {};
    const Json& last = entries.back();
    // For [3, {"sequenceId": 5, "options": [{"sequences": [7, 8]}]}] the id starts as 5 and the
    // first option's last sequence replaces it with 8. Without options, or with an empty first
    // option, 5 stays.
    int id = last.is_number_integer() ? last.get<int>() : last.value("sequenceId", -1);
    if (last.is_object()) {
        const Json& options = Array(last, "options", "");
        if (!options.empty() && options[0].is_object()) {
            const Json& follow = Array(options[0], "sequences", "");
            if (!follow.empty() && follow.back().is_number_integer()) id = follow.back().get<int>();
        }
    }
    // An id that matches no sequence gives an empty list, which draws the picture with nothing
    // lit.
    const Json* s = SequenceById(kind, id);
    return s ? SequenceParts(*s) : std::vector<std::string>{};
}

// The pictures one kind's bundles carry, by bundle path, and where the module scene shows them.
struct KindPictures {
    // Sorted by path, so the pictures enter the archive and its manifest in the same order on
    // every run, which byte-for-byte equal packages depend on.
    std::map<std::string, std::string> files;
    std::string model;                                       // the procedure panel's model picture
    std::vector<std::pair<std::string, std::string>> cards;  // per procedure: card, part confirmation
    std::map<int, std::string> variants;                     // option tile by the variant's sequence id
};

// Draws (or takes from the cache) every picture of a kind.
class PictureMaker {
public:
    explicit PictureMaker(PackContext& ctx) : ctx_(ctx) {}

    // Fills one card pair per procedure, in source order; ShowPictures later matches them to the
    // scene's cards by position.
    KindPictures Kind(const Json& kind, const std::string& at, const std::vector<MeshPart>& parts) {
        KindPictures out;
        out.model = Take(out, "textures/model.png", parts, {}, false, at);
        const Json& procedures = Array(kind, "procedures", at, true);
        for (std::size_t p = 0; p < procedures.size(); ++p) {
            const std::string n = std::to_string(p);
            // With no parts to light, the part picture does not ask for the parts alone either.
            // Its inputs then equal the card's, so both share a fingerprint and the second one
            // comes out of the cache.
            const auto lit = ProcedureParts(kind, procedures[p]);
            out.cards.emplace_back(Take(out, "textures/procedure" + n + ".png", parts, lit, false, at),
                                   Take(out, "textures/part" + n + ".png", parts, lit, !lit.empty(), at));
        }
        for (const Json& s : Array(kind, "sequences", at, true))
            for (const Json& v : Array(s, "variants", at)) {
                const int id = v.value("sequenceId", -1);
                const Json* variant = SequenceById(kind, id);
                // Skips a variant whose sequence the kind does not have, and one already pictured
                // because another sequence offers it too. The picture depends on the variant's own
                // sequence, not on who offers it.
                if (!variant || out.variants.count(id)) continue;
                out.variants[id] = Take(out, "textures/variant" + std::to_string(id) + ".png", parts,
                                        SequenceParts(*variant), false, at);
            }
        return out;
    }

private:
    // Puts the picture for `path` into out.files and returns `path`, so a caller can store the
    // result directly as a reference.
    std::string Take(KindPictures& out, const std::string& path, const std::vector<MeshPart>& parts,
                     const std::vector<std::string>& lit, bool alone, const std::string& at) {
        // Takes the same parts, lit names, flag and size that the drawing gets. Anything new that
        // changes how a picture looks has to enter here as well, or an old cache entry would be
        // used for it.
        const std::string print =
            ModelPictures::Fingerprint(parts, lit, alone, kPictureWidth, kPictureHeight);
        const fs::path cached = ctx_.cache / "pictures" / (print + ".png");
        // Noted before the look-up, so the entry is listed whether it was found or is about to be
        // drawn.
        ctx_.usedCache.push_back(cached);
        std::error_code ec;
        // A file that is there but cannot be read counts as missing and is drawn again.
        if (auto kept = fs::is_regular_file(cached, ec) ? ReadWholeFile(cached) : std::nullopt) {
            out.files[path] = std::move(*kept);
            return path;
        }
        // The first look goes without the lock, so a picture already in the cache never waits. The
        // lock is held until the function returns, which covers the drawing and the write.
        CacheLock lock(cached);
        if (auto kept = fs::is_regular_file(cached, ec) ? ReadWholeFile(cached) : std::nullopt) {
            out.files[path] = std::move(*kept);
            return path;
        }
        std::string why;
        // Opened on the first picture that has to be drawn and kept for the next ones; a run that
        // finds its pictures in the cache needs no renderer.
        if (!pictures_) pictures_ = ModelPictures::Open(kPictureWidth, kPictureHeight, &why);
        // A missing renderer is no fault of the source, so it is thrown as a runtime_error, while
        // a picture that cannot be drawn is a SourceFault naming its kind.
        if (!pictures_) throw std::runtime_error("no renderer for the pictures: " + why);
        auto png = pictures_->Shoot(parts, lit, alone, &why);
        if (!png) throw SourceFault(at + ": picture " + path + ": " + why);
        // The cache is written before the bytes are moved into the result; the other way round an
        // emptied string would be stored.
        if (!WriteFileAtomically(cached, *png, &why)) throw std::runtime_error(why);
        out.files[path] = std::move(*png);
        return path;
    }

    PackContext& ctx_;
    std::unique_ptr<ModelPictures> pictures_;

public:
    // Lets the renderer go (the clips open one of their own size).
    void Close() { pictures_.reset(); }
};

// Points the module scene's cards, part confirmations, option tiles and model picture at the
// kind's pictures.
void ShowPictures(Json& scene, const KindPictures& pictures) {
    // Works on the scene as ModuleScene::Build lays it out, with the components on the first
    // object, and picks them by their type name.
    for (Json& c : scene["objects"][0]["components"]) {
        if (c["type"] == "ProcedureDataSource") {
            Json& ui = c["fields"]["procedureUI"];
            ui["modelSpr"] = pictures.model;
            Json& cards = ui["procedureUIList"];
            // Stops at the shorter list, so a card without a picture keeps what the scene already
            // had.
            for (std::size_t i = 0; i < cards.size() && i < pictures.cards.size(); ++i) {
                cards[i]["procedureSprite"] = pictures.cards[i].first;
                cards[i]["partSelectionSpr"] = pictures.cards[i].second;
            }
        }
        if (c["type"] == "SequenceDataSource")
            for (Json& record : c["fields"]["sequenceList"])
                for (Json& variant : record["optionsequenceList"]) {
                    // The tile's picture is the variant's sequence's, in either direction.
                    const int member = variant["sequenceName"].get<int>();
                    // A variant's sequence has two numbers in the scene, one per direction, while
                    // its picture is filed under the source id. Both are tried, and a tile that
                    // matches neither is left as it was.
                    for (const auto& [id, path] : pictures.variants)
                        if (static_cast<int>(SequenceForId(id, false)) == member ||
                            static_cast<int>(SequenceForId(id, true)) == member)
                            variant["subSequenceSpr"] = path;
                }
    }
}

// Writes the meshes first, then builds the scene in three steps: the base scene, the step markers,
// and the picture paths. `base` names the scene, the glTF document and its buffer, and the
// manifest uses those same names.
std::string Bundle(const std::string& base, const Json& kind, const std::string& at,
                   const std::vector<MeshPart>& parts, const std::vector<std::string>& dataSets,
                   const KindPictures& pictures) {
    std::string bin;
    GltfWriter writer(base, bin);
    for (const MeshPart& part : parts) {
        if (part.mesh)
            writer.Authored(part);
        else
            writer.Box(part);
    }
    const std::string gltf = writer.Finish(base + ".bin");
    Json scene = ModuleScene::Build(kind, at, base, parts, dataSets);
    StepMarkers::Add(scene, parts);
    ShowPictures(scene, pictures);
    // The extra braces around the one asset make "assets" an array holding an object; the loop
    // below appends to it. The pictures of the materials are not listed here, as the glTF document
    // refers to them itself.
    Json manifest = {{"name", base},
                     {"scenes", {"scenes/" + base + ".scene.json"}},
                     {"assets", {{{"path", "meshes/" + base + ".gltf"}, {"kind", "mesh"}}}}};
    for (const auto& [path, png] : pictures.files)
        manifest["assets"].push_back({{"path", path}, {"kind", "texture"}});
    ZipWriter zip = PackageZip();
    zip.Add("manifest.json", manifest.dump());
    zip.Add("scenes/" + base + ".scene.json", scene.dump());
    zip.Add("meshes/" + base + ".gltf", gltf);
    zip.Add("meshes/" + base + ".bin", bin);
    // The material pictures go under "meshes/" and the kind's under "textures/", so the two sets
    // cannot collide on a path.
    for (const auto& [path, png] : writer.pictures()) zip.Add(path, png, false);
    for (const auto& [path, png] : pictures.files) zip.Add(path, png, false);
    return Finish(zip);
}

// One AR data set of a kind: its name and the parts its target is tracked by (none listed: every
// part of the standing model).
struct DataSet {
    std::string name;
    std::vector<std::string> parts;
};

// Accepts a plain name or an object with a name and parts, and returns the sets in source order.
// Archive hands out the printed markers in that order, so reordering the list changes which
// markers a set gets.
std::vector<DataSet> DataSets(const Json& kind, const std::string& at, const std::vector<MeshPart>& parts) {
    const Json& sets = Array(kind, "dataSets", at, true);
    if (sets.empty()) throw SourceFault(at + ".dataSets must name at least one data set");
    std::vector<DataSet> out;
    for (std::size_t i = 0; i < sets.size(); ++i) {
        const std::string sat = at + ".dataSets[" + std::to_string(i) + "]";
        DataSet set;
        set.name = sets[i].is_object()   ? Plain(sets[i], "name", sat)
                   : sets[i].is_string() ? sets[i].get<std::string>()
                                         : "";
        // The name becomes part of file names in the archive and is written into XML without
        // escaping, so it has to be limited to characters that are plain in both.
        if (!FileSystemSafe(set.name))
            throw SourceFault(at + ".dataSets must hold names of letters, digits and '_'");
        if (sets[i].is_object()) set.parts = Names(sets[i], "parts", sat);
        // Archive keeps just the listed parts that are in the standing model. A wrong name would
        // be passed over there without a word, so it is refused here.
        for (const std::string& n : set.parts)
            if (std::none_of(parts.begin(), parts.end(),
                             [&](const MeshPart& p) { return p.name == n && p.inModel; }))
                throw SourceFault(sat + ".parts names \"" + n + "\", which is no part of the standing model");
        out.push_back(std::move(set));
    }
    return out;
}

// The folder of a model's clips on the clip host, as the app names it: the product name without
// white space, with the form factor's name appended for a model listed under one.
std::string ClipFolder(const CatalogueModel& m) {
    // Product "Jet 200" with form factor "Tall Case" gives "Jet200_TallCase"; without a factor it
    // is "Jet200". Models that come to the same folder share its clips, which is why Pack compares
    // them.
    std::string folder = Extensions::RemoveWhitespace(m.product->ProductName);
    if (m.factor) folder.append("_").append(Extensions::RemoveWhitespace(m.factor->FactorName));
    return folder;
}

// The AR data set of one model target: the SDK-style description and its target data, here the
// bounds of the parts it is tracked by.
std::string Archive(const std::string& base, const std::string& modelName,
                    const std::vector<DataSet>& dataSets, const std::vector<MeshPart>& parts) {
    ZipWriter zip = PackageZip();
    zip.AddDirectory(base + "/");
    // Checked before any target is laid out, because each set takes its own run of markers and the
    // last run must still end inside the dictionary.
    if (dataSets.size() * MarkerSheet::kMarkersPerTarget > MarkerSheet::kDictionarySize)
        throw SourceFault("a model can have at most " +
                          std::to_string(MarkerSheet::kDictionarySize / MarkerSheet::kMarkersPerTarget) +
                          " data sets, each with its own printed markers");
    // The n-th set, counted from 0, starts at n * kMarkersPerTarget, so no two sets of one model
    // share a marker. The count starts afresh for the next model.
    int firstMarker = 0;
    for (const DataSet& set : dataSets) {
        // For base "Jet200" and set "front" this is "Jet200_front": the target's name in the
        // description and the stem of its three files.
        const std::string name = base + "_" + set.name;
        zip.Add(base + "/" + name + ".xml",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QCARConfig>\n  <Tracking>\n    <ModelTarget "
                "name=\"" +
                    name + "\" />\n  </Tracking>\n</QCARConfig>\n");
        // An empty part list means every part of the standing model. Position and size are written
        // for each one, and the target's bounds are worked out from them.
        Json target = {{"target", name}, {"parts", Json::array()}};
        for (const MeshPart& p : parts)
            if (p.inModel && (set.parts.empty() || std::count(set.parts.begin(), set.parts.end(), p.name)))
                target["parts"].push_back({{"name", p.name},
                                           {"position", {p.position[0], p.position[1], p.position[2]}},
                                           {"size", {p.size[0], p.size[1], p.size[2]}}});
        // The printed markers the camera tracks it by, and the sheet to print them from.
        auto content = ArDataSetFile::Parse("<R><ModelTarget name=\"" + name + "\"/></R>", target.dump());
        if (!content) throw SourceFault("the data set " + name + " came out unreadable");
        // The markers are placed from the bounds, so the target is parsed first with its parts
        // only. AddTo then puts the markers in, and the .dat must be written after that.
        const std::vector<ArMarker> markers = MarkerSheet::Layout(content->bounds, firstMarker);
        firstMarker += MarkerSheet::kMarkersPerTarget;
        MarkerSheet::AddTo(target, markers);
        zip.Add(base + "/" + name + ".dat", target.dump());
        zip.Add(base + "/" + name + ".pdf", MarkerSheet::Pdf(modelName, name, markers));
    }
    return Finish(zip);
}

// A title card still to be drawn; `where` opens the message if drawing it fails.
struct ClipJob {
    ClipRecipe recipe;
    fs::path output;
    std::string where;
};

// `parts` points into Pack's partsByKind, whose entries stay put as further kinds are added
// because a std::map does not move its elements. `need` in turn refers to a step list in the
// parsed source, so both have to outlive the job.
struct ModelClipJob {
    ClipNeed need;
    const std::vector<MeshPart>* parts;
    fs::path output;
    std::string where;
};

// Draws the clips a few at a time (each ffmpeg runs on one thread); the first failure, or empty.
std::string DrawClips(const std::map<std::string, ClipJob>& jobs) {
    // Pointers into `jobs`, to let the workers pick a clip by number; the map must not change
    // until they are done.
    std::vector<const ClipJob*> list;
    for (const auto& [fingerprint, job] : jobs) list.push_back(&job);
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::string failure;
    auto work = [&] {
        // The atomic increment hands each number to one worker, so no clip is drawn twice and the
        // list itself needs no lock.
        for (std::size_t i = next++; i < list.size(); i = next++) {
            std::string why;
            if (ClipMaker::Make(list[i]->recipe, list[i]->output, &why)) continue;
            std::lock_guard lock(mutex);
            if (failure.empty()) failure = list[i]->where + ": " + why;
            // Moves the counter to the end, so the workers take no new clips after a failure.
            // Those already being drawn still finish, and a second failure does not replace the
            // first.
            next = list.size();
        }
    };
    // hardware_concurrency may return 0 when the count is not known, which becomes 1 here; 16
    // becomes 4.
    const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    std::vector<std::thread> threads;
    // The calling thread works as well, so the extra ones count from 1: two clips start one extra
    // thread, and an empty list starts none.
    for (unsigned t = 1; t < workers && t < list.size(); ++t) threads.emplace_back(work);
    work();
    // Joining comes before `failure` is read, which is why the return needs no lock.
    for (std::thread& t : threads) t.join();
    return failure;
}

}  // namespace

// Packs every downloadable model and stops at the first failure. By then ctx.output may already
// hold files of earlier models, so an output is complete only when this returns true.
bool PackagePacker::Pack(PackContext& ctx, PackError* error) {
    auto fail = [&](std::string reason) {
        if (error) *error = {kSource, std::move(reason)};
        return false;
    };
    const std::filesystem::path path = ctx.source / kSource;
    std::error_code ec;
    // Without a source there is nothing to pack, and that counts as success.
    if (!std::filesystem::exists(path, ec)) return true;
    if (!ctx.catalogue) return fail("the catalogue must be packed before the packages");
    auto text = ReadWholeFile(path);
    if (!text) return fail("cannot be read");
    // Parsing with exceptions off gives a discarded value for malformed text, which the next line
    // tests together with the type.
    Json source = Json::parse(*text, nullptr, false);
    if (source.is_discarded() || !source.is_object()) return fail("must hold a JSON object");
    try {
        const Json& languages = Array(source, "languages", "", true);
        std::map<int, std::string> languageNames;
        for (std::size_t i = 0; i < languages.size(); ++i) {
            const std::string at = "languages[" + std::to_string(i) + "]";
            if (!languages[i].is_object()) throw SourceFault(at + " must be an object");
            Member(languages[i], "languageId", at);
            languageNames[Integer(languages[i], "languageId", at)] = Plain(languages[i], "languageName", at);
        }
        // English is the block each packed model gets and the language that names fall back to, so
        // it cannot be left out.
        if (!languageNames.count(0)) throw SourceFault("languages must include English (languageId 0)");
        const Json& kinds = Member(source, "kinds", "");
        if (!kinds.is_object() || kinds.empty())
            throw SourceFault("kinds must be an object of package kinds");
        const Json& models = Member(source, "models", "");
        const std::string fallback = Plain(models, "default", "models");
        if (!kinds.contains(fallback)) throw SourceFault("models.default must name a kind");
        std::map<std::string, std::string> byKey;
        if (auto it = models.find("byKey"); it != models.end()) {
            if (!it->is_object()) throw SourceFault("models.byKey must be an object of model keys");
            for (const auto& [key, kind] : it->items()) {
                if (!kind.is_string() || !kinds.contains(kind.get<std::string>()))
                    throw SourceFault("models.byKey.\"" + key + "\" must name a kind");
                bool known = false;
                // Looks through all the catalogue's models, the inactive ones too, so a key stays
                // valid while its product is switched off.
                for (const CatalogueModel& m : ctx.models) known |= m.key == key;
                if (!known)
                    throw SourceFault("models.byKey.\"" + key + "\" names no model key of the catalogue");
                byKey[key] = kind.get<std::string>();
            }
        }

        // These three are kept per kind, so models sharing a kind use the same parts, pictures and
        // clip list instead of working them out again.
        std::map<std::string, std::map<std::string, ClipNeed>> clipsByKind;
        std::map<std::string, std::vector<MeshPart>> partsByKind;
        std::map<std::string, KindPictures> picturesByKind;
        PictureMaker pictureMaker(ctx);
        std::map<std::string, std::string> clipPrints;   // clip path -> recipe fingerprint
        std::map<std::string, ClipJob> toDraw;           // by fingerprint: clips not in the cache yet
        std::map<std::string, ModelClipJob> modelClips;  // the same, for clips drawn from the model
        for (const CatalogueModel& m : ctx.models) {
            // Downloadable: a model without types, or a type; in an active product, an active model.
            if (!m.product->IsActive || !m.model->IsActive) continue;
            if (m.model->IsTypeAvaiable && !m.type) continue;
            // A type stands in for its model in the names below. The languages and the active flag
            // still come from the model itself.
            const ModelType& entry = m.type ? *m.type : *m.model;
            const std::string base = Extensions::RemoveWhitespace(entry.ModelName);
            const std::string kindName = byKey.count(m.key) ? byKey[m.key] : fallback;
            const Json& kind = kinds[kindName];
            const std::string at = "kinds." + kindName;

            auto versionBytes = ctx.output.Bytes("bucket/BundleVersion/" + m.key + ".json");
            if (!versionBytes) throw SourceFault("no version file was made for " + m.key);
            // The ordered form keeps the members in the order the file was written with; the
            // digests come after them.
            nlohmann::ordered_json version = nlohmann::ordered_json::parse(*versionBytes);

            ModelSourceData data;
            data.modelName = entry.ModelDisplayName;
            // English is always in. Ids the model claims but the source has no name for are
            // dropped: claims of 3 and 7 with only 0 and 3 named give the blocks 0 and 3. The set
            // also removes repeats.
            std::set<int> blocks = {0};
            for (int id : m.model->languageAvailableIDList)
                if (languageNames.count(id)) blocks.insert(id);
            for (int id : blocks) data.languageList.push_back(LanguageBlock(kind, at, id, languageNames[id]));
            // A kind's parts (and its authored model, read once) serve every model of the kind.
            if (!partsByKind.count(kindName)) {
                std::vector<MeshPart> kindParts = ModuleScene::Parts(kind, at);
                std::vector<std::string> problems;
                AuthoredModel::Place(kind, at, ctx.source, kindParts, problems);
                // Packing stops at the first problem, while Check reports the whole list. The
                // parts are stored only after this test, so a kind with a failed model never
                // enters the map.
                if (!problems.empty()) throw SourceFault(problems.front());
                partsByKind[kindName] = std::move(kindParts);
                picturesByKind[kindName] = pictureMaker.Kind(kind, at, partsByKind[kindName]);
            }
            const std::vector<MeshPart>& parts = partsByKind[kindName];
            const std::vector<DataSet> dataSets = DataSets(kind, at, parts);
            std::vector<std::string> setNames;
            for (const DataSet& d : dataSets) setNames.push_back(d.name);

            const std::string origin = std::string(kSource) + " (" + m.where + ")";
            std::string moduleData = JsonUtility::ToJson(data);
            std::string archive = Archive(base, entry.ModelDisplayName, dataSets, parts);
            std::string bundle = Bundle(base, kind, at, parts, setNames, picturesByKind[kindName]);
            // The app checks each file it downloads against these, and the files it keeps before
            // each opening.
            const std::pair<const char*, const std::string*> digested[] = {
                {"json", &moduleData}, {"database", &archive}, {"androidBundle", &bundle}};
            // Has to run before the strings are moved into the output below. It adds pairs such as
            // "jsonLength" and "jsonSha256" to the version file.
            for (const auto& [member, bytes] : digested) {
                version[std::string(member) + "Length"] = static_cast<std::int64_t>(bytes->size());
                version[std::string(member) + "Sha256"] = Crypto::HexEncode(Crypto::Sha256(*bytes));
            }
            // Stops at the first call that fails. With key K and all versions 3 the files are
            // K_3.json, K_3.zip and A-K_3.corvex under content/. A version file lacking one of
            // these numbers throws, and the handler at the end reports it. ReplaceBytes fills no
            // error, but the same path was found by Bytes above.
            if (!ctx.output.ReplaceBytes("bucket/BundleVersion/" + m.key + ".json", version.dump() + "\n") ||
                !ctx.output.AddBytes(
                    "content/" + m.key + "_" + std::to_string(version["jsonVersion"].get<int>()) + ".json",
                    std::move(moduleData), origin, error) ||
                !ctx.output.AddBytes(
                    "content/" + m.key + "_" + std::to_string(version["databaseVersion"].get<int>()) + ".zip",
                    std::move(archive), origin, error) ||
                !ctx.output.AddBytes("content/A-" + m.key + "_" +
                                         std::to_string(version["androidBundleVersion"].get<int>()) +
                                         ".corvex",
                                     std::move(bundle), origin, error))
                return false;

            // The clips of the model's sequences and steps, in its folder on the clip host. Models
            // of one folder share its clips, so they must agree on what each clip shows.
            if (!clipsByKind.count(kindName)) clipsByKind[kindName] = ModuleScene::Clips(kind, at);
            const std::string folder = ClipFolder(m);
            for (const auto& [name, need] : clipsByKind[kindName]) {
                const std::string path = "clips/" + folder + "/" + name + ".mp4";
                // A clip of steps is drawn from the model; one without (the default clip) is a
                // title card.
                ClipRecipe recipe;
                recipe.seconds = kClipSeconds;
                recipe.width = kClipWidth;
                recipe.height = kClipHeight;
                recipe.title = need.title;
                recipe.caption = need.caption;
                // Decides both the name of the cached file and whether two models mean the same
                // clip.
                const std::string fingerprint =
                    need.steps ? ModelClips::Fingerprint(parts, need, ctx.clipFormat) : recipe.Fingerprint();
                // A path seen before must not reach AddFile again, which refuses a path already
                // produced. An equal fingerprint means the clip is taken care of; a different one
                // means two descriptions compete for one file.
                if (auto made = clipPrints.find(path); made != clipPrints.end()) {
                    if (made->second != fingerprint)
                        throw SourceFault("the clip " + name + " of folder " + folder +
                                          " is described differently by two kinds (" + at + ")");
                    continue;
                }
                // Named after the fingerprint and not the clip, so equal clips in several folders
                // share one file. emplace keeps the first job for a fingerprint, and the clip is
                // drawn once.
                const fs::path cached = ctx.cache / "clips" / (fingerprint + ".mp4");
                std::error_code ec;
                if (!fs::is_regular_file(cached, ec)) {
                    if (need.steps)
                        modelClips.emplace(fingerprint,
                                           ModelClipJob{need, &parts, cached, at + ": clip " + name});
                    else
                        toDraw.emplace(fingerprint, ClipJob{recipe, cached, at + ": clip " + name});
                }
                ctx.usedCache.push_back(cached);
                // The file may not exist yet: the output reads it at commit time, and the clips
                // still missing are drawn before Pack returns true.
                if (!ctx.output.AddFile(path, cached, origin, error)) return false;
                clipPrints[path] = fingerprint;
            }
        }
        pictureMaker.Close();
        if (!modelClips.empty()) {
            std::string why;
            auto renderer = ModelPictures::Open(ctx.clipFormat.width, ctx.clipFormat.height, &why);
            if (!renderer) return fail("no renderer for the clips: " + why);
            // A sequence's clip and its steps' own clips come from one pass over its steps.
            std::map<std::pair<const Json*, bool>, std::vector<const ModelClipJob*>> byList;
            for (const auto& [print, job] : modelClips)
                byList[{job.need.steps, job.need.install}].push_back(&job);
            // One group holds the clips of one step list in one direction. The locks belong to the
            // loop body, so they are released before the next group begins.
            for (const auto& [list, jobs] : byList) {
                std::vector<std::unique_ptr<CacheLock>> locks;
                std::vector<ModelClips::Output> outputs;
                // The jobs come in fingerprint order, because modelClips is sorted by it. Packers
                // after the same clips thus take the locks in the same order, and neither can hold
                // one the other needs while waiting for a second. CacheLock cannot be copied or
                // moved, hence the unique_ptr.
                for (const ModelClipJob* job : jobs) {
                    locks.push_back(std::make_unique<CacheLock>(job->output));
                    std::error_code ec;
                    if (fs::is_regular_file(job->output, ec)) continue;  // another packer made it meanwhile
                    outputs.push_back({job->need, job->output});
                }
                // The first job's parts serve the whole group, since one step list belongs to one
                // kind.
                if (!ModelClips::MakeAll(*renderer, *jobs.front()->parts, outputs, ctx.clipFormat.fps, &why))
                    return fail(jobs.front()->where + ": " + why);
            }
        }
        if (std::string why = DrawClips(toDraw); !why.empty()) return fail(why);
    } catch (const SourceFault& fault) {
        // A SourceFault already says where and what, so it is passed on unchanged; other
        // exceptions get a prefix below. This handler must come first, or a more general one would
        // take its place.
        return fail(fault.what());
    } catch (const std::exception& e) {
        return fail(std::string("cannot be packed: ") + e.what());
    }
    return true;
}

namespace {

// The problems of one kind, each "path: what is wrong".
class KindCheck {
public:
    // Keeps references to the kind and the context, so both must outlive the check.
    KindCheck(const Json& kind, std::string at, std::map<int, std::string> languages, PackContext& ctx)
        : kind_(kind), at_(std::move(at)), languages_(std::move(languages)), ctx_(ctx) {}

    // The order matters: Sequences fills ids_, which Procedures needs to know an id; Procedures
    // starts reached_, which Reach extends; and the trial build comes last so that it can leave
    // out what was already reported. Run moves the problems out, so an object serves for one call.
    std::vector<std::string> Run(const std::vector<const CatalogueModel*>& models) {
        Guard([&] { Sequences(); });
        Guard([&] { Procedures(); });
        Guard([&] { Reach(); });
        Guard([&] { Texts(models); });
        Guard(
            [&] {
                // A trial build whose results are dropped: it is run for the faults it throws, and
                // "Check" merely fills the place of a model's name. Place appends to problems_
                // directly and so does not go through Add.
                std::vector<MeshPart> parts = ModuleScene::Parts(kind_, at_);
                AuthoredModel::Place(kind_, at_, ctx_.source, parts, problems_);
                // Whatever else the package build refuses (one fault: the first it meets).
                const std::vector<DataSet> dataSets = DataSets(kind_, at_, parts);
                std::vector<std::string> names;
                for (const DataSet& d : dataSets) names.push_back(d.name);
                Json scene = ModuleScene::Build(kind_, at_, "Check", parts, names);
                StepMarkers::Add(scene, parts);
                ModuleScene::Clips(kind_, at_);
                // Tries each language the source names, whether or not a model claims it.
                for (const auto& [id, name] : languages_) LanguageBlock(kind_, at_, id, name);
            },
            true);
        return std::move(problems_);
    }

private:
    // Runs one check and turns what it throws into a problem, so the checks after it still run.
    // Guards are nested around single sequences, procedures and options to lose as little as
    // possible to one fault.
    template <class F>
    void Guard(F&& f, bool build = false) {
        try {
            f();
        } catch (const SourceFault& fault) {
            if (build)
                AddBuildFault(fault.what());
            else
                Add(fault.what());
        } catch (const std::exception& e) {
            Add(at_ + ": " + e.what());
        }
    }
    // The build's first fault, unless an explicit check already reported a problem at its path.
    void AddBuildFault(const std::string& fault) {
        // The path is the text before the first space: "kinds.a.sequences[2] must be an object"
        // gives "kinds.a.sequences[2]". A message without a space is compared whole.
        const std::string path = fault.substr(0, fault.find(' '));
        for (const std::string& p : problems_)
            if (p.substr(0, p.find(' ')) == path) return;
        Add(fault);
    }
    // Drops a problem that equals an earlier one or contains it, so after "x is missing" the
    // longer "kinds.a: x is missing" adds nothing. The reverse is kept, which makes the order of
    // reports matter. An empty entry is ruled out because it is contained in any text.
    void Add(std::string problem) {
        // The build's own check may meet a fault an explicit check already reported.
        for (const std::string& p : problems_)
            if (p == problem || (problem.find(p) != std::string::npos && !p.empty())) return;
        problems_.push_back(std::move(problem));
    }

    // Two passes, because a variant may name a sequence further down the list: ids_ has to be full
    // before Known is asked. Malformed entries are passed over here, as LanguageBlock refuses them
    // in the trial build.
    void Sequences() {
        const Json& sequences = Array(kind_, "sequences", at_, true);
        for (std::size_t i = 0; i < sequences.size(); ++i) {
            const std::string sat = at_ + ".sequences[" + std::to_string(i) + "]";
            const Json& s = sequences[i];
            if (!s.is_object() || !s.contains("sequenceId") || !s["sequenceId"].is_number_integer()) continue;
            ids_[s["sequenceId"].get<int>()] = i;
        }
        for (std::size_t i = 0; i < sequences.size(); ++i) {
            const Json& s = sequences[i];
            const std::string sat = at_ + ".sequences[" + std::to_string(i) + "]";
            if (!s.is_object()) continue;
            Guard([&] {
                const Json& variants = Array(s, "variants", sat);
                for (std::size_t v = 0; v < variants.size(); ++v) {
                    const std::string vat = sat + ".variants[" + std::to_string(v) + "]";
                    if (!variants[v].is_object() || !variants[v].contains("sequenceId")) continue;
                    Known(variants[v]["sequenceId"], vat + ".sequenceId");
                }
                OwnSteps(s, sat);
            });
            // Each clip has its own guard, so a fault in one key does not hide a problem with the
            // other.
            for (const char* key : {"removeClip", "installClip"})
                Guard([&] {
                    if (Plain(s, key, sat).empty())
                        Add(sat + "." + key + " is missing: the sequence would have no clip to play");
                });
        }
    }

    // False (and a problem) when `id` names no sequence of the kind.
    bool Known(const Json& id, const std::string& where) {
        // The type is tested before the value is read, so any JSON can be passed in; the message
        // prints it as it stands, for example null when the id is missing.
        if (id.is_number_integer() && ids_.count(id.get<int>())) return true;
        Add(where + " names sequence " + id.dump() + ", which the kind does not have");
        return false;
    }

    // Besides reporting, this fills reached_ through Entry, the starting point for Reach.
    void Procedures() {
        const Json& procedures = Array(kind_, "procedures", at_, true);
        for (std::size_t p = 0; p < procedures.size(); ++p) {
            const std::string pat = at_ + ".procedures[" + std::to_string(p) + "]";
            if (!procedures[p].is_object()) continue;
            Guard([&] {
                const Json& entries = Array(procedures[p], "sequences", pat, true);
                if (entries.empty())
                    Add(pat + ".sequences names no sequence: the procedure has nothing to do");
                for (std::size_t e = 0; e < entries.size(); ++e)
                    Entry(entries[e], pat + ".sequences[" + std::to_string(e) + "]");
            });
        }
    }

    void Entry(const Json& entry, const std::string& eat) {
        // An object without an id gives null here, which Known reports as an unknown sequence.
        const Json id = entry.is_object() ? entry.value("sequenceId", Json()) : entry;
        const bool known = Known(id, eat);
        if (known) reached_.insert(id.get<int>());
        if (!entry.is_object()) return;
        const Json& options = Array(entry, "options", eat);
        // The option panel asks for a sequence's variants, and the variant chosen picks the option
        // of the same position: an option past the last variant can never be chosen.
        const std::size_t variants = known ? VariantCount(id.get<int>()) : 0;
        // With 2 variants and 4 options the report names options[2], the first one out of reach.
        // Without variants a single option is accepted, and with 3 options the report names
        // options[1], hence the maximum with 1.
        if (known && options.size() > 1 && options.size() > variants) {
            const std::string first =
                eat + ".options[" + std::to_string(std::max<std::size_t>(variants, 1)) + "]";
            Add(first + " can never be chosen: sequence " + id.dump() + " offers " +
                std::to_string(variants) + " variant" + (variants == 1 ? "" : "s") +
                ", and the option panel picks an option by its variant");
        }
        // Both maps remember where a value was first met. emplace leaves an existing entry alone,
        // so a report about a repeat points back to the first holder.
        std::map<std::string, std::string> optionIds;
        std::map<std::vector<int>, std::string> choices;
        for (std::size_t o = 0; o < options.size(); ++o) {
            const std::string oat = eat + ".options[" + std::to_string(o) + "]";
            if (!options[o].is_object()) continue;
            Guard([&] {
                const std::string optionId = Plain(options[o], "optionId", oat);
                if (auto [it, fresh] = optionIds.emplace(optionId, oat); !fresh)
                    Add(oat + ".optionId \"" + optionId + "\" is " + it->second +
                        "'s as well: only the first can be chosen");
                const Json& follow = Array(options[o], "sequences", oat);
                // With variants the choice still picks what plays in the sequence's place.
                if (follow.empty() && variants == 0)
                    Add(oat + ".sequences names no sequence: choosing the option does nothing");
                // Holds the ids the kind knows, in order, so [3, 4] and [4, 3] count as different
                // choices. Options without a known id are not compared.
                std::vector<int> chosen;
                for (std::size_t f = 0; f < follow.size(); ++f)
                    if (Known(follow[f], oat + ".sequences[" + std::to_string(f) + "]")) {
                        reached_.insert(follow[f].get<int>());
                        chosen.push_back(follow[f].get<int>());
                    }
                if (!chosen.empty())
                    if (auto [it, fresh] = choices.emplace(chosen, oat); !fresh)
                        Add(oat + " plays the same sequences as " + it->second);
            });
        }
    }

    // Gives 0 for an unknown id as well as for a sequence without a usable list, so callers need
    // no separate test. The index from ids_ fits because kind_ does not change.
    std::size_t VariantCount(int id) const {
        auto it = ids_.find(id);
        if (it == ids_.end()) return 0;
        const Json& s = Array(kind_, "sequences", at_, true)[it->second];
        return s.is_object() && s.contains("variants") && s["variants"].is_array() ? s["variants"].size() : 0;
    }

    // A variant plays in place of its sequence: a sequence with steps of its own must be one of
    // its variants, or those steps can never be shown.
    void OwnSteps(const Json& s, const std::string& sat) {
        if (!s.contains("variants") || !s["variants"].is_array() || s["variants"].empty()) return;
        const int id = s.value("sequenceId", -1);
        // One variant naming the sequence itself is enough to keep its own steps within reach.
        for (const Json& v : s["variants"])
            if (v.is_object() && v.value("sequenceId", -1) == id) return;
        const bool steps = (s.contains("remove") && s["remove"].is_array() && !s["remove"].empty()) ||
                           (s.contains("install") && s["install"].is_array() && !s["install"].empty());
        if (steps)
            Add(sat +
                ".variants name other sequences only: the sequence's own steps can never be shown "
                "(list sequence " +
                std::to_string(id) + " among its variants)");
    }

    // Variants of a reached sequence are reached too.
    void Reach() {
        const Json& sequences = Array(kind_, "sequences", at_, true);
        // Repeats until a pass adds nothing. If a procedure names 1, which offers 2, which offers
        // 5, the first pass adds 2, the next adds 5 and the third ends the loop. It must end,
        // since only ids from ids_ are added.
        for (bool grew = true; grew;) {
            grew = false;
            // Goes over a copy, so a pass has a fixed list while reached_ grows underneath.
            for (int id : std::set<int>(reached_)) {
                auto it = ids_.find(id);
                if (it == ids_.end()) continue;
                for (const Json& v : Array(sequences[it->second], "variants", at_))
                    if (v.is_object() && v.contains("sequenceId") && v["sequenceId"].is_number_integer() &&
                        ids_.count(v["sequenceId"].get<int>()))
                        grew |= reached_.insert(v["sequenceId"].get<int>()).second;
            }
        }
        for (const auto& [id, index] : ids_)
            if (!reached_.count(id))
                Add(at_ + ".sequences[" + std::to_string(index) + "] (sequence " + std::to_string(id) +
                    ") is reached by no procedure, option or variant");
    }

    // Every step of a sequence written in a language some model of the kind claims has its title
    // and text in that language.
    void Texts(const std::vector<const CatalogueModel*>& models) {
        std::map<int, std::string> claimed;  // language -> the first model claiming it
        for (const CatalogueModel* m : models)
            for (int id : m->model->languageAvailableIDList)
                if (languages_.count(id) && !claimed.count(id)) claimed[id] = m->key;
        // English is checked even if no model claims it, because Pack writes it for each one.
        // emplace keeps a claimant already found, and a kind no model uses is reported under
        // "every model".
        claimed.emplace(0, models.empty() ? std::string("every model") : models.front()->key);
        const Json& sequences = Array(kind_, "sequences", at_, true);
        for (std::size_t i = 0; i < sequences.size(); ++i) {
            const Json& s = sequences[i];
            const std::string sat = at_ + ".sequences[" + std::to_string(i) + "]";
            if (!s.is_object()) continue;
            // The languages the sequence is written in: its own list when it has one, otherwise
            // all the source names. A missing text counts only where this set and `claimed` meet.
            std::set<int> written;
            if (s.contains("languages") && s["languages"].is_array()) {
                for (const Json& l : s["languages"])
                    if (l.is_number_integer()) written.insert(l.get<int>());
            } else {
                for (const auto& [id, name] : languages_) written.insert(id);
            }
            for (const char* key : {"remove", "install"})
                Steps(Array(s, key, sat), sat + "." + key, claimed, written);
        }
    }

    // Checks one list of steps and recurses into nested ones, carrying the same two language sets
    // down, as a nested step belongs to the sequence above it.
    void Steps(const Json& steps, const std::string& where, const std::map<int, std::string>& claimed,
               const std::set<int>& written) {
        for (std::size_t k = 0; k < steps.size(); ++k) {
            const std::string kat = where + "[" + std::to_string(k) + "]";
            const Json& step = steps[k];
            if (!step.is_object()) continue;
            for (const char* key : {"title", "text"}) {
                auto it = step.find(key);
                // A member that is absent or an empty string is reported once for the step,
                // without naming languages, as no language has a text there.
                if (it == step.end() || (it->is_string() && it->get<std::string>().empty())) {
                    Add(kat + "." + key + " is missing: the step would show no " + key);
                    continue;
                }
                if (!it->is_object()) continue;  // one text for every language, or a type fault
                // With claims for 0 and 3 and a sequence written in 0 alone, just 0 is tested.
                // Texts are keyed by the id as a string, so language 3 is looked up under "3".
                for (const auto& [language, model] : claimed) {
                    if (!written.count(language)) continue;
                    auto text = it->find(std::to_string(language));
                    if (text == it->end() || !text->is_string() || text->get<std::string>().empty())
                        Add(kat + "." + key + " has no text in " + languages_[language] + " (" +
                            std::to_string(language) + "), which " + model + " claims");
                }
            }
            Guard([&] { Steps(Array(step, "nested", kat), kat + ".nested", claimed, written); });
        }
    }

    const Json& kind_;
    std::string at_;
    std::map<int, std::string> languages_;
    PackContext& ctx_;
    std::map<int, std::size_t> ids_;  // sequence id -> index in the kind's list
    // Holds ids that Known or ids_ has confirmed, so it stays a subset of the kind's sequences.
    std::set<int> reached_;
    std::vector<std::string> problems_;
};

}  // namespace

// Reads the source as Pack does but goes on after a fault where it can, and returns every problem
// it gathered; an empty list means none was found. It adds no files to ctx.output and does not
// need the catalogue.
std::vector<PackError> PackagePacker::Check(PackContext& ctx) {
    std::vector<PackError> problems;
    auto add = [&](std::string reason) { problems.push_back({kSource, std::move(reason)}); };
    const std::filesystem::path path = ctx.source / kSource;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return problems;
    auto text = ReadWholeFile(path);
    if (!text) {
        add("cannot be read");
        return problems;
    }
    Json source = Json::parse(*text, nullptr, false);
    if (source.is_discarded() || !source.is_object()) {
        add("must hold a JSON object");
        return problems;
    }
    std::map<int, std::string> languageNames;
    std::map<std::string, std::vector<const CatalogueModel*>> modelsByKind;
    // Stays null when a fault comes before the kinds are read, which the test after the handler
    // relies on.
    const Json* kinds = nullptr;
    try {
        const Json& languages = Array(source, "languages", "", true);
        for (std::size_t i = 0; i < languages.size(); ++i) {
            const std::string at = "languages[" + std::to_string(i) + "]";
            if (!languages[i].is_object()) throw SourceFault(at + " must be an object");
            Member(languages[i], "languageId", at);
            languageNames[Integer(languages[i], "languageId", at)] = Plain(languages[i], "languageName", at);
        }
        if (!languageNames.count(0)) throw SourceFault("languages must include English (languageId 0)");
        kinds = &Member(source, "kinds", "");
        if (!kinds->is_object() || kinds->empty())
            throw SourceFault("kinds must be an object of package kinds");
        const Json& models = Member(source, "models", "");
        const std::string fallback = Plain(models, "default", "models");
        if (!kinds->contains(fallback)) throw SourceFault("models.default must name a kind");
        std::map<std::string, std::string> byKey;
        // Faults in this table are added rather than thrown, so one bad key does not hide the next
        // or stop the models from being grouped.
        if (auto it = models.find("byKey"); it != models.end() && it->is_object())
            for (const auto& [key, kind] : it->items()) {
                if (!kind.is_string() || !kinds->contains(kind.get<std::string>())) {
                    add("models.byKey.\"" + key + "\" must name a kind");
                    continue;
                }
                // Without a catalogue there are no model keys to compare with, so the key is taken
                // as given.
                if (!ctx.catalogue) {
                    byKey[key] = kind.get<std::string>();
                    continue;
                }
                bool known = false;
                for (const CatalogueModel& m : ctx.models) known |= m.key == key;
                if (!known) add("models.byKey.\"" + key + "\" names no model key of the catalogue");
                byKey[key] = kind.get<std::string>();
            }
        for (const CatalogueModel& m : ctx.models) {
            if (!m.product->IsActive || !m.model->IsActive) continue;
            if (m.model->IsTypeAvaiable && !m.type) continue;
            // The same choice of downloadable models as in Pack, or Check would report texts for
            // models never packed. The pointers lead into ctx.models, which must not change while
            // the kinds are checked.
            modelsByKind[byKey.count(m.key) ? byKey[m.key] : fallback].push_back(&m);
        }
    } catch (const SourceFault& fault) {
        add(fault.what());
    }
    // A fault raised after the kinds were read, such as a wrong default, does not end the check:
    // the kinds are still examined, though possibly without their models.
    if (!kinds || !kinds->is_object()) return problems;
    for (const auto& [name, kind] : kinds->items()) {
        if (!kind.is_object()) {
            add("kinds." + name + " must be an object");
            continue;
        }
        KindCheck check(kind, "kinds." + name, languageNames, ctx);
        // operator[] gives an empty list for a kind that no model uses, so such a kind is checked
        // too.
        for (std::string& p : check.Run(modelsByKind[name])) add(std::move(p));
    }
    return problems;
}

// Picks the kind and places its parts as Pack does for the same key, but answers any failure with
// an empty result and no reason. A key the table does not list gets the default kind's machine,
// even if the catalogue has no such model.
std::optional<std::vector<MeshPart>> PackagePacker::MachineOf(const PackContext& ctx,
                                                              const std::string& modelKey) {
    auto text = ReadWholeFile(ctx.source / kSource);
    if (!text) return std::nullopt;
    Json source = Json::parse(*text, nullptr, false);
    if (source.is_discarded() || !source.is_object()) return std::nullopt;
    try {
        const Json& kinds = Member(source, "kinds", "");
        const Json& models = Member(source, "models", "");
        std::string kindName = Plain(models, "default", "models");
        if (auto it = models.find("byKey");
            it != models.end() && it->contains(modelKey) && (*it)[modelKey].is_string())
            kindName = (*it)[modelKey].get<std::string>();
        // Covers both ways of choosing the name, since neither the default nor the table's entry
        // has been checked against the kinds yet.
        if (!kinds.contains(kindName)) return std::nullopt;
        const std::string at = "kinds." + kindName;
        std::vector<MeshPart> parts = ModuleScene::Parts(kinds[kindName], at);
        std::vector<std::string> problems;
        AuthoredModel::Place(kinds[kindName], at, ctx.source, parts, problems);
        // Parts with a placing problem are not handed out half done; Check is where the problem
        // itself is reported.
        if (!problems.empty()) return std::nullopt;
        return parts;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}
