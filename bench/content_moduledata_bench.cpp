// Module data parse benchmark: a module data file of 90 sequences in 10 languages (nested steps,
// options, clip names) read into the app's records, beside plain JSON parses of the same bytes
// (simdjson, RapidJSON, nlohmann and python3's json into their own documents), measured in the same
// run. Prints, asserts nothing; ends with the goal line.
//
//   content_moduledata_bench [--rounds 15] [--records-only]   (the second, to profile the reader alone)
#include <rapidjson/document.h>
#include <simdjson.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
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

// Calls itself once for each nested step: a step at depth 0 gets two children numbered i * 10 and
// i * 10 + 1, and those are at depth 1 and get none. Step 3 holds steps 30 and 31, so one call
// from MakeFile gives three records.
SequenceStepsData MakeStep(int language, int i, int depth) {
    SequenceStepsData s;
    s.stepName = "Step" + std::to_string(i);
    s.stepTxt = Text("Title", language, i);
    s.stepInforTxt = Text("Instruction", language, i);
    s.caustionTxt = i % 3 == 0 ? Text("Caution", language, i) : "";
    // Derived from the text, so the flag and the caution cannot disagree; numbers 0 and 3 carry a
    // caution, 1 and 2 do not.
    s.isCaustionAvailable = !s.caustionTxt.empty();
    s.flagTxt = i % 2 ? "M2x4" : "";
    s.stepURl = "Clip_" + std::to_string(i);
    if (depth < 1)
        for (int n = 0; n < 2; ++n) s.nestedStepList.push_back(MakeStep(language, i * 10 + n, depth + 1));
    // Read after the loop above has filled the list; set earlier it would be false for steps with
    // children.
    s.isNestedStep = !s.nestedStepList.empty();
    return s;
}

// Ten languages of 90 sequences with eight top-level steps each come to 7,200 steps, or 21,600
// with the nested ones. The values depend on nothing but the loop counters, so each run parses the
// same text.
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
                // The offset of 100 keeps installation numbers (100 to 103, nested 1000 to 1031)
                // apart from removal numbers (0 to 3, nested 0 to 31).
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
                // p * 5 + e runs from 0 to 99 and wraps at 89, so the ids stay within 1 to 89 and
                // name sequences of this block. Procedure 17, entry 4 gives 89 % 89 = 0 and so id
                // 1 again.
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

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// python3's json.loads of the file, median of `rounds`, timed inside python; negative when there is
// no python3.
double PythonMs(const std::string& file, int rounds) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("fixlane-moduledata-bench-" + std::to_string(::getpid()) + ".json");
    {
        std::ofstream out(path, std::ios::binary);
        out << file;
    }
    const std::string command =
        "python3 -c 'import json,sys,time,statistics\n"
        "t=open(sys.argv[1],\"rb\").read()\n"
        "m=[]\n"
        "for _ in range(int(sys.argv[2])):\n"
        " s=time.perf_counter();json.loads(t);m.append(time.perf_counter()-s)\n"
        "print(statistics.median(m)*1000)' '" +
        path.string() + "' " + std::to_string(rounds) + " 2>/dev/null";
    double ms = -1;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        if (std::fscanf(p, "%lf", &ms) != 1) ms = -1;
        ::pclose(p);
    }
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 15;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
    const std::string file = MakeFile();
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--records-only") == 0) {
            std::size_t n = 0;
            for (int r = 0; r < rounds; ++r) {
                std::vector<std::string> warnings;
                auto data = JsonUtility::FromJsonTolerant<ModelSourceData>(file, warnings);
                n += data ? data->languageList.size() : 0;
            }
            std::printf("%zu\n", n);
            return 0;
        }
    const simdjson::padded_string padded(file);
    simdjson::dom::parser simdParser;
    std::size_t sink = 0;
    // Rounds alternate so other load on the machine falls on the readers compared alike; the median
    // of each counts.
    // Each reading is timed up to its result; freeing the result is left out (the records live as
    // long as the model is open), for every reader alike. glibc defers part of the work of a free
    // to the next large allocation (merging the small blocks freed since), which would bill one
    // reader for the result the reader before it freed: the allocator is settled between readers.
    std::vector<double> recordsMs, appMs, simdMs, rapidMs, nlohmannMs;
    auto timed = [](std::vector<double>& times, auto&& read) {
        auto t0 = WallClock::now();
        auto result = read();
        times.push_back(std::chrono::duration<double, std::milli>(WallClock::now() - t0).count());
        return result;
    };
    auto settle = [] {
        void* volatile block = std::malloc(std::size_t{1} << 16);  // volatile: kept, not folded away
        std::free(block);
    };
    for (int r = 0; r < rounds; ++r) {
        {
            std::vector<std::string> warnings;
            auto data = timed(recordsMs,
                              [&] { return JsonUtility::FromJsonTolerant<ModelSourceData>(file, warnings); });
            sink += data ? data->languageList.size() : 0;
        }
        settle();
        {
            auto data = timed(appMs, [&] { return ModelSourceData::Parse(file); });
            sink += data ? data->languageList.size() : 0;
        }
        settle();
        {
            auto ok = timed(simdMs, [&] {
                simdjson::dom::element doc;
                return simdParser.parse(padded).get(doc) == simdjson::SUCCESS && doc.is_object();
            });
            sink += ok;
        }
    }
    // The document readers beside, in rounds of their own: freeing a DOM of millions of small nodes
    // leaves the heap scattered, which would slow whatever reader allocates after it.
    for (int r = 0; r < rounds; ++r) {
        {
            auto doc = timed(rapidMs, [&] {
                auto d = std::make_unique<rapidjson::Document>();
                d->Parse(file.data(), file.size());
                return d;
            });
            sink += doc->IsObject();
        }
        settle();
        {
            auto dom = timed(nlohmannMs, [&] { return nlohmann::json::parse(file); });
            sink += dom.size();
        }
        settle();
    }
    const double records = Median(recordsMs), app = Median(appMs), simd = Median(simdMs),
                 rapid = Median(rapidMs), nlohmannTime = Median(nlohmannMs);
    const double python = PythonMs(file, rounds);
    std::printf("module data file: %.2f MiB, 90 sequences x 10 languages\n",
                static_cast<double>(file.size()) / (1 << 20));
    std::printf("  into the records (JsonUtility::FromJsonTolerant):  %8.2f ms\n", records);
    std::printf("  into the records (ModelSourceData::Parse):         %8.2f ms\n", app);
    std::printf("  simdjson parse to its DOM:                         %8.2f ms\n", simd);
    std::printf("  RapidJSON parse to its DOM:                        %8.2f ms\n", rapid);
    std::printf("  nlohmann::json parse to its DOM:                   %8.2f ms\n", nlohmannTime);
    if (python >= 0)
        std::printf("  python3 json.loads:                                %8.2f ms\n", python);
    else
        std::printf("  python3 json.loads:                                (no python3)\n");
    std::printf("  median of %d rounds; sink %zu\n", rounds, sink);
    const double ratio = records / simd;
    std::printf("goal records vs simdjson: %.2f ms vs %.2f ms = %.2fx (target <= 3x) %s\n", records, simd,
                ratio, ratio <= 3.0 ? "met" : "missed");
    return 0;
}
