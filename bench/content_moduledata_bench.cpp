// Module data parse benchmark: a module data file of 90 sequences in 10 languages (nested steps,
// options, clip names) read into the app's records, beside a plain JSON parse of the same bytes
// into a DOM, measured in the same run. Prints, asserts nothing.
//
//   content_moduledata_bench [--rounds 15]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "codec/Json.h"
#include "formats/ModelSourceData.h"

namespace {

using WallClock = std::chrono::steady_clock;

std::string Text(const std::string& what, int language, int i) {
    return what + " " + std::to_string(i) + " in language " + std::to_string(language) +
           ": loosen the captive screws and lift the part out of the chassis.";
}

SequenceStepsData MakeStep(int language, int i, int depth) {
    SequenceStepsData s;
    s.stepName = "Step" + std::to_string(i);
    s.stepTxt = Text("Title", language, i);
    s.stepInforTxt = Text("Instruction", language, i);
    s.caustionTxt = i % 3 == 0 ? Text("Caution", language, i) : "";
    s.isCaustionAvailable = !s.caustionTxt.empty();
    s.flagTxt = i % 2 ? "M2x4" : "";
    s.stepURl = "Clip_" + std::to_string(i);
    if (depth < 1)
        for (int n = 0; n < 2; ++n) s.nestedStepList.push_back(MakeStep(language, i * 10 + n, depth + 1));
    s.isNestedStep = !s.nestedStepList.empty();
    return s;
}

std::string MakeFile() {
    ModelSourceData data;
    data.modelName = "Benchmark Model";
    for (int language = 0; language < 10; ++language) {
        LanguageSelectionData block;
        block.languageId = language;
        block.languageName = "Language " + std::to_string(language);
        for (int id = 1; id <= 90; ++id) {
            ProcedureSequenceData seq;
            seq.sequenceId = id;
            seq.sequneceName = Text("Sequence", language, id);
            seq.tagName = "Tag" + std::to_string(id);
            seq.removeVideoURl = "Remove" + std::to_string(id);
            seq.installVideoURl = "Install" + std::to_string(id);
            seq.isOptional = id % 7 == 0;
            for (int k = 0; k < 4; ++k) {
                seq.removeStepList.push_back(MakeStep(language, k, 0));
                seq.installStepList.push_back(MakeStep(language, k + 100, 0));
            }
            block.sequenceList.push_back(std::move(seq));
        }
        for (int p = 0; p < 20; ++p) {
            ProcedureModuleData proc;
            proc.procedureId = p;
            proc.procedureName = Text("Procedure", language, p);
            for (int e = 0; e < 5; ++e) {
                ProcedureSequenceValData v;
                v.sequenceId = 1 + (p * 5 + e) % 89;
                v.sequenecName = Text("Sequence", language, v.sequenceId);
                if (e == 2) {
                    ProcedureOption o;
                    o.optionId = "o" + std::to_string(p);
                    o.optionSeqList.push_back({"x", 3, false});
                    v.optionSeqList.push_back(o);
                }
                proc.sequnenceList.push_back(v);
            }
            block.procedureList.push_back(std::move(proc));
        }
        data.languageList.push_back(std::move(block));
    }
    return JsonUtility::ToJson(data);
}

template <class F>
double BestMs(int rounds, F&& f) {
    double best = 1e300;
    for (int r = 0; r < rounds; ++r) {
        auto t0 = WallClock::now();
        f();
        best = std::min(best, std::chrono::duration<double, std::milli>(WallClock::now() - t0).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 15;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
    const std::string file = MakeFile();
    std::size_t sink = 0;
    // Rounds alternate so other load on the machine falls on both alike; the best of each counts.
    double records = 1e300, plain = 1e300;
    for (int r = 0; r < rounds; ++r) {
        records = std::min(records, BestMs(1, [&] {
                               auto data = ModelSourceData::Parse(file);
                               sink += data ? data->languageList.size() : 0;
                           }));
        plain = std::min(plain, BestMs(1, [&] {
                             auto dom = nlohmann::json::parse(file);
                             sink += dom.size();
                         }));
    }
    std::printf("module data file: %.1f MiB, 90 sequences x 10 languages\n",
                static_cast<double>(file.size()) / (1 << 20));
    std::printf("  into the app's records (ModelSourceData::Parse): %8.2f ms\n", records);
    std::printf("  plain JSON parse to a DOM (nlohmann::json):      %8.2f ms\n", plain);
    std::printf("  ratio records / plain: %.2fx  (best of %d rounds; sink %zu)\n", records / plain, rounds,
                sink);
    return 0;
}
