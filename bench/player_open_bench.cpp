// Opening a downloaded model: a content bundle whose module scene holds a removal and an installation
// record for each of 89 sequence ids (four steps each, two with nested steps, every step's content
// a box mesh of the bundle's glTF) and its module data file of 90 sequences in 10 languages, read
// from disk, the bundle loaded, the module scene built and the module data merged into it — beside
// only reading the same two files from disk, measured in the same run. Prints, asserts nothing.
//
//   player_open_bench [--rounds 15]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/AppManager.h"
#include "codec/Json.h"
#include "codec/Zip.h"
#include "engine/AssetBundle.h"
#include "engine/ComponentRegistry.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "formats/ModelSourceData.h"
#include "formats/SequenceIds.h"
#include "localisation/LanguageManager.h"
#include "player/flow/ControlFlowManager.h"
#include "player/scene/PlayerComponents.h"
#include "storage/FileSystem.h"
#include "storage/PlayerPrefs.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using WallClock = std::chrono::steady_clock;

// Language ids run from 0 to 9 here, and main picks one for each round with r % kLanguages, so the
// chosen language has a block in the data file.
constexpr int kLanguages = 10;
// One more than the 89 ids that Bundle walks, so the module data holds a sequence 90 that gets no
// record of its own in the scene.
constexpr int kFileSequences = 90;
constexpr int kSteps = 4;
// ModuleData and Bundle share kSteps and kNested, which keeps the step lists of the data file and
// of the scene the same shape.
constexpr int kNested = 2;

// The number and the language are both part of the string, so the same entry reads differently in
// each language block.
std::string Text(const std::string& what, int language, int i) {
    return what + " " + std::to_string(i) + " in language " + std::to_string(language) +
           ": loosen the captive screws and lift the part out of the chassis.";
}

// Steps 1 and 3 of every sequence have two nested steps.
SequenceStepsData MakeStep(int language, int sequence, int k, int depth) {
    // For depth 0 and an odd k the function calls itself with k = 10 and 11 at depth 1. The depth
    // test ends the recursion there, although 11 is odd too.
    SequenceStepsData s;
    s.stepTxt = Text("Title", language, k);
    // The title depends on k alone, while the instruction below also counts the sequence: sequence
    // 3, step 2 gives 32, and its nested steps give 40 and 41.
    s.stepInforTxt = Text("Instruction", language, sequence * 10 + k);
    // Only the first step of a list has a caution. Nested steps start at k = 10 and so get none,
    // and the flag on the next line follows from the text.
    s.caustionTxt = k == 0 ? Text("Caution", language, sequence) : "";
    s.isCaustionAvailable = !s.caustionTxt.empty();
    s.flagTxt = k % 2 ? "M2x4" : "";
    // The language is not part of the clip name, nor is the direction: step 1 of sequence 7 is
    // Clip_7_1 for removal and installation in each block.
    s.stepURl = "Clip_" + std::to_string(sequence) + "_" + std::to_string(k);
    if (depth == 0 && k % 2)
        for (int n = 0; n < kNested; ++n) s.nestedStepList.push_back(MakeStep(language, sequence, 10 + n, 1));
    // The flag marks the step that holds a nested list; the nested steps themselves have empty
    // lists and keep it false.
    s.isNestedStep = !s.nestedStepList.empty();
    return s;
}

// Builds one block per language. A step list holds 4 steps plus 2 x 2 nested ones, so a sequence
// has 16 steps in its two lists, a language 1,440 and the whole file 14,400.
std::string ModuleData() {
    ModelSourceData data;
    data.modelName = "Benchmark Model";
    for (int language = 0; language < kLanguages; ++language) {
        LanguageSelectionData block;
        block.languageId = language;
        block.languageName = "Language " + std::to_string(language);
        for (int id = 1; id <= kFileSequences; ++id) {
            ProcedureSequenceData seq;
            seq.sequenceId = id;
            seq.sequneceName = Text("Sequence", language, id);
            seq.tagName = "Tag" + std::to_string(id);
            seq.removeVideoURl = "Remove" + std::to_string(id);
            seq.installVideoURl = "Install" + std::to_string(id);
            seq.isOptional = id % 7 == 0;
            for (int k = 0; k < kSteps; ++k) {
                seq.removeStepList.push_back(MakeStep(language, id, k, 0));
                seq.installStepList.push_back(MakeStep(language, id, k, 0));
            }
            block.sequenceList.push_back(std::move(seq));
        }
        // Twenty procedures of five sequences each, the same number of procedures as Bundle makes
        // cards for.
        for (int p = 0; p < 20; ++p) {
            ProcedureModuleData proc;
            proc.procedureId = p;
            proc.procedureName = Text("Procedure", language, p);
            for (int e = 0; e < 5; ++e) {
                ProcedureSequenceValData v;
                // The modulo keeps ids within 1 to 89. Procedure 17 reaches 89 at e = 3 and wraps
                // to 1 at e = 4; the last entry (p = 19, e = 4) is 99 % 89 + 1 = 11, so ids 1 to
                // 11 appear twice.
                v.sequenceId = 1 + (p * 5 + e) % 89;
                v.sequenecName = Text("Sequence", language, v.sequenceId);
                proc.sequnenceList.push_back(v);
            }
            block.procedureList.push_back(std::move(proc));
        }
        data.languageList.push_back(std::move(block));
    }
    return JsonUtility::ToJson(data);
}

// A glTF of `count` boxes, one mesh each.
void Boxes(int count, std::string& gltf, std::string& bin) {
    // Corners of a unit cube, scaled per box. The 36 indices below make 12 triangles, two for each
    // face.
    static const float kCorners[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                         {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    static const std::uint16_t kIndices[36] = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                               2, 3, 7, 2, 7, 6, 1, 2, 6, 1, 6, 5, 0, 4, 7, 0, 7, 3};
    Json views = Json::array(), accessors = Json::array(), meshes = Json::array();
    for (int m = 0; m < count; ++m) {
        // Half sizes cycle through ten values, 0.010 to 0.019, so box 10 is as large as box 0.
        const float half = 0.01f + 0.001f * static_cast<float>(m % 10);
        std::vector<float> positions;
        for (const auto& c : kCorners)
            for (float v : c) positions.push_back(v * half);
        // The offset is taken before the bytes are appended, because it must point at the start of
        // this box's positions; the index offset below works the same way.
        const std::size_t p = bin.size();
        bin.append(reinterpret_cast<const char*>(positions.data()), positions.size() * sizeof(float));
        const std::size_t i = bin.size();
        // A box takes 96 bytes of positions and 72 of indices. That is 168, already a multiple of
        // 4, so the padding that follows adds bytes only if the data changes; it keeps the next
        // box's floats aligned.
        bin.append(reinterpret_cast<const char*>(kIndices), sizeof kIndices);
        while (bin.size() % 4) bin.push_back('\0');
        views.push_back({{"buffer", 0}, {"byteOffset", p}, {"byteLength", positions.size() * 4}});
        views.push_back({{"buffer", 0}, {"byteOffset", i}, {"byteLength", sizeof kIndices}});
        // Each box pushes its position view first and its index view second, so size() - 2 and
        // size() - 1 find them: box 3 owns views 6 and 7. The accessors are pushed in the same
        // order, and the mesh counts back in the same way.
        accessors.push_back({{"bufferView", views.size() - 2},
                             {"componentType", 5126},
                             {"count", 8},
                             {"type", "VEC3"},
                             {"min", {-half, -half, -half}},
                             {"max", {half, half, half}}});
        accessors.push_back(
            {{"bufferView", views.size() - 1}, {"componentType", 5123}, {"count", 36}, {"type", "SCALAR"}});
        meshes.push_back(
            {{"name", "Part" + std::to_string(m)},
             {"primitives",
              {{{"attributes", {{"POSITION", accessors.size() - 2}}}, {"indices", accessors.size() - 1}}}}});
    }
    // The byte length is read from bin, so this has to come after the last box. The uri is
    // relative, which is why Bundle stores parts.bin in the same folder as the glTF.
    gltf = Json{{"asset", {{"version", "2.0"}}},
                {"buffers", {{{"uri", "parts.bin"}, {"byteLength", bin.size()}}}},
                {"bufferViews", views},
                {"accessors", accessors},
                {"meshes", meshes}}
               .dump();
}

// The archive's bytes with the counts that main prints about them.
struct Built {
    std::string bundle;
    int records = 0, objects = 0;
};

// Makes the glTF, then the sequence records and the objects they refer to, and zips them with a
// manifest. The references work by id: a step names its content in "$ref", and the object pushed
// to content carries the same string.
Built Bundle() {
    Built out;
    constexpr int kMeshes = 200;
    std::string gltf, bin;
    Boxes(kMeshes, gltf, bin);
    Json records = Json::array(), content = Json::array();
    // SequenceForId can give the same name for several ids, and object ids are built from that
    // name, so a name used twice would put duplicate ids in the scene.
    std::set<SequenceNames> seen;
    int mesh = 0;
    // Counts the object and hands out meshes in turn; after Part199 the counter wraps, so object
    // 200 uses mesh 0 again. Objects start inactive.
    auto object = [&](const std::string& id) {
        ++out.objects;
        return Json{{"id", id},
                    {"name", id},
                    {"active", false},
                    {"components",
                     {{{"type", "MeshFilter"},
                       {"fields", {{"mesh", "meshes/parts.gltf#" + std::to_string(mesh++ % kMeshes)}}}},
                      {{"type", "MeshRenderer"},
                       {"fields",
                        {{"materials",
                          {{{"shader", "Standard"}, {"colors", {{"_Color", {0.3, 0.6, 0.9, 1}}}}}}}}}}}}};
    };
    for (int id = 1; id <= 89; ++id)
        for (bool install : {false, true}) {
            const SequenceNames name = SequenceForId(id, install);
            // The first id to reach a name gets the record, so there are at most 2 x 89 = 178
            // records, each with 4 steps and 4 nested steps, or 8 objects.
            if (!seen.insert(name).second) continue;  // ids that share a sequence
            const std::string member(EnumName(name));
            Json steps = Json::array();
            for (int k = 0; k < kSteps; ++k) {
                const std::string sid = member + "_" + std::to_string(k);
                Json step = {{"stepsInfo", k % 3}, {"contentObj", {{"$ref", sid}}}, {"isTag", k == 1}};
                content.push_back(object(sid));
                // The odd steps have nested ones, as in MakeStep. Their objects go into the same
                // flat content list as those of the outer steps; the nesting exists only in the
                // record.
                if (k % 2) {
                    Json nested = Json::array();
                    for (int n = 0; n < kNested; ++n) {
                        const std::string nid = sid + "_" + std::to_string(n);
                        content.push_back(object(nid));
                        nested.push_back({{"stepsInfo", 2}, {"contentObj", {{"$ref", nid}}}});
                    }
                    step["isNestedStepsAvailable"] = true;
                    step["nestedContentList"] = nested;
                }
                steps.push_back(step);
            }
            // The name is stored as the enum's number, not as its text.
            records.push_back(
                {{"sequenceName", static_cast<int>(name)}, {"sequenceID", id}, {"contentList", steps}});
            ++out.records;
        }
    Json cards = Json::array();
    for (int p = 0; p < 20; ++p) cards.push_back({{"procedureName", "Procedure " + std::to_string(p)}});
    // A single root object carries both data sources and has all the content objects as its
    // children.
    Json scene = {
        {"objects",
         {{{"name", "BenchModule"},
           {"components",
            {{{"type", "SequenceDataSource"}, {"fields", {{"sequenceList", records}}}},
             {{"type", "ProcedureDataSource"}, {"fields", {{"procedureUI", {{"procedureUIList", cards}}}}}}}},
           {"children", content}}}}};
    ZipWriter zip;
    zip.Add("manifest.json", Json{{"name", "BenchModule"},
                                  {"scenes", {"scenes/BenchModule.scene.json"}},
                                  {"assets", {{{"path", "meshes/parts.gltf"}, {"kind", "mesh"}}}}}
                                 .dump());
    zip.Add("scenes/BenchModule.scene.json", scene.dump());
    zip.Add("meshes/parts.gltf", gltf);
    zip.Add("meshes/parts.bin", bin);
    out.bundle = zip.Finish().value();
    return out;
}

// A file that cannot be opened gives an empty string, so the failure shows up in whatever parses
// the result.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Takes a copy because it sorts. An even count averages the middle two, so 1, 2, 3, 4 gives 2.5.
// The input must not be empty, which main ensures by running at least one round.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The temporary stream is closed at the end of the statement, so the bytes are flushed before main
// goes on to read the file.
void Write(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 15;
    // A trailing --rounds without a value is ignored, and a value that is not a number becomes 0
    // and is raised to 1.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));

    // The process id keeps runs at the same time out of each other's directory.
    const fs::path dir = fs::temp_directory_path() / ("player_open_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const Built built = Bundle();
    const fs::path bundlePath = dir / "A-BenchModule_1.corvex", dataPath = dir / "BenchModule_1.json";
    Write(bundlePath, built.bundle);
    Write(dataPath, ModuleData());
    FileSystem::SetPersistentDataPath(dir);
    PlayerPrefs::Open(dir / "PlayerPrefs.json");

    // One registry serves all rounds, so registering the components is not part of the measured
    // time.
    ComponentRegistry registry;
    RegisterEngineComponents(registry);
    RegisterPlayerComponents(registry);

    // Collects sizes from both measurements and is printed at the end, so the compiler cannot
    // discard the work as unused.
    std::size_t sink = 0;
    std::vector<double> readMs, openMs, loadMs, buildMs, parseMs, mergeMs;
    auto ms = [](WallClock::time_point a, WallClock::time_point b) {
        return std::chrono::duration<double, std::milli>(b - a).count();
    };
    // Rounds alternate, a reading of the files right before each opening, so other load on the
    // machine falls on both alike; the median of each counts.
    for (int r = 0; r < rounds; ++r) {
        {
            auto t0 = WallClock::now();
            std::string a = ReadAll(bundlePath), b = ReadAll(dataPath);
            readMs.push_back(ms(t0, WallClock::now()));
            sink += a.size() + b.size();
        }
        {
            // Each round gets a new engine, so nothing merged into the scene earlier carries over.
            // The managers are set up before t0, and the engine is destroyed after t4, so neither
            // counts as opening time.
            Engine engine(std::make_unique<ManualClock>());
            Scene& managers = engine.CreateScene("Managers");
            auto* app = GameObject::Create("AppManager", managers)->AddComponent<AppManager>();
            // The language changes with the round: 15 rounds use ids 0 to 4 twice and 5 to 9 once.
            GameObject::Create("LanguageManager", managers)
                ->AddComponent<LanguageManager>()
                ->Set_LanguageID(r % kLanguages);
            auto* player =
                GameObject::Create("ControlFlowManager", managers)->AddComponent<ControlFlowManager>();
            player->videoDirpath = "https://clips.example/Bench/";

            auto t0 = WallClock::now();
            std::string error;
            // The file is read inside the timed span, as is the data file below, so the opening
            // time contains the same reads as the baseline.
            auto bundle = AssetBundle::LoadFromMemory(ReadAll(bundlePath), &error, &registry);
            auto t1 = WallClock::now();
            Scene& module = engine.CreateScene("BenchModule");
            // A bundle that did not load skips the build and leaves its error text for the message
            // below.
            const bool built = bundle && bundle->TryBuildScene("BenchModule", module, &error);
            auto t2 = WallClock::now();
            auto data = ModelSourceData::Parse(ReadAll(dataPath));
            if (!data) error = data.ErrorText();
            auto t3 = WallClock::now();
            // The parsed data has to be in the AppManager before SetDataSource is called; the move
            // counts as part of the merge time.
            if (data) app->modelSourceData = std::move(*data);
            const bool merged = built && data && player->SetDataSource();
            auto t4 = WallClock::now();
            if (!merged) {
                std::fprintf(stderr, "player_open_bench: opening failed: %s%s\n", error.c_str(),
                             player->lastMergeError.c_str());
                return 1;
            }
            // The four phases share their boundaries, so within a round they add up to the whole.
            // The printed medians are taken separately and need not.
            openMs.push_back(ms(t0, t4));
            loadMs.push_back(ms(t0, t1));
            buildMs.push_back(ms(t1, t2));
            parseMs.push_back(ms(t2, t3));
            mergeMs.push_back(ms(t3, t4));
            sink += player->procedureSource->procedureList.size();
            bundle.reset();
        }
    }
    // Closed before the directory that holds its file is removed.
    PlayerPrefs::Close();
    const double open = Median(openMs), read = Median(readMs);
    // The sizes come from the files on disk, so this has to run before the directory is removed.
    std::printf(
        "model: bundle %.2f MiB (%d sequence records, %d content objects), module data %.2f MiB "
        "(%d sequences x %d languages)\n",
        static_cast<double>(fs::file_size(bundlePath)) / (1 << 20), built.records, built.objects,
        static_cast<double>(fs::file_size(dataPath)) / (1 << 20), kFileSequences, kLanguages);
    std::printf("  open (bundle load + module scene + module data + merge): %9.2f ms\n", open);
    std::printf("    bundle load %.2f, module scene %.2f, module data read and parse %.2f, merge %.2f ms\n",
                Median(loadMs), Median(buildMs), Median(parseMs), Median(mergeMs));
    std::printf("  reading the same two files from disk:                    %9.2f ms\n", read);
    std::printf("  median of %d rounds; sink %zu\n", rounds, sink);
    // For example, 12 ms against 3 ms is 4.0x and meets the goal; exactly 5.0 still does.
    const double ratio = open / read;
    std::printf("goal open vs reading files: %.2f ms vs %.2f ms = %.1fx (target <= 5x) %s\n", open, read,
                ratio, ratio <= 5.0 ? "met" : "missed");
    // With an error code, a failed removal does not throw and the results already printed stand.
    std::error_code ec;
    fs::remove_all(dir, ec);
    // A missed goal still exits with 0; only a failed opening returns 1.
    return 0;
}
