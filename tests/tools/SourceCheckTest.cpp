/*
 * Damages copies of the samples and checks that ContentPacker::Check reports the damage with its
 * place. Source makes the edited copy, Check returns the problems, and All joins them into one
 * text that the tests search. The untouched samples must give no problem at all, so what a case
 * reports comes from its edit. The last test runs the built command line too and compares its exit
 * codes and output.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "tools/pack/ContentPacker.h"

// `fixlane-pack check`: every problem of a source at once, each with its file and path.
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

const fs::path kSamples = testsupport::SourceDir() / "samples";

// One problem a line, and an empty string for an empty list. Comparing the text instead of a count
// makes a failing test print the problems themselves.
std::string All(const std::vector<PackError>& problems) {
    std::string out;
    for (const PackError& p : problems) out += p.Text() + "\n";
    return out;
}

// The samples with packages.json edited.
fs::path Source(const TempDir& dir, const std::function<void(ordered_json&)>& edit) {
    // Can be used once per TempDir: copying over files that are already there is an error without
    // an overwrite option.
    fs::copy(kSamples, dir / "src", fs::copy_options::recursive);
    auto j = ordered_json::parse(ReadFile(dir / "src" / "packages.json"));
    edit(j);
    WriteFile(dir / "src" / "packages.json", j.dump());
    return dir / "src";
}

TEST(SourceCheckTest, TheSamplesPass) {
    EXPECT_EQ(All(ContentPacker::Check(kSamples)), "");
}

// Looks for one phrase per case. An edit may lead to further problems, and those do not fail the
// case.
TEST(SourceCheckTest, EachProblemIsReportedWithItsFileAndPath) {
    struct Case {
        const char* what;
        std::function<void(ordered_json&)> edit;
        // Part of the expected text, with the path to the faulty place. Indexes count from 0 and
        // depend on the samples: a sequence appended to a list of two is reported as sequences[2].
        const char* problem;
    };
    const std::vector<Case> cases = {
        {"a procedure naming an unknown sequence",
         [](auto& j) { j["kinds"]["laptop"]["procedures"][0]["sequences"].push_back(42); },
         "packages.json: kinds.laptop.procedures[0].sequences[2] names sequence 42, which the kind does not "
         "have"},
        {"an option naming an unknown sequence",
         [](auto& j) {
             j["kinds"]["desktop"]["procedures"][0]["sequences"][1]["options"][0]["sequences"][0] = 61;
         },
         "kinds.desktop.procedures[0].sequences[1].options[0].sequences[0] names sequence 61"},
        {"a variant naming an unknown sequence",
         [](auto& j) { j["kinds"]["desktop"]["sequences"][1]["variants"][1]["sequenceId"] = 77; },
         "kinds.desktop.sequences[1].variants[1].sequenceId names sequence 77, which the kind does not have"},
        {"an option that cannot be chosen",
         [](auto& j) {
             // Gives the second option the id of the first, HDD35, so a lookup by id would stop at
             // the first one.
             auto& options = j["kinds"]["desktop"]["procedures"][0]["sequences"][1]["options"];
             options[1]["optionId"] = options[0]["optionId"];
         },
         "kinds.desktop.procedures[0].sequences[1].options[1].optionId \"HDD35\" is "
         "kinds.desktop.procedures[0].sequences[1].options[0]'s as well: only the first can be chosen"},
        {"an option that does nothing",
         [](auto& j) {
             // The variants are removed along with the option's sequences, so that choosing the
             // option has nothing left to bring about.
             j["kinds"]["desktop"]["sequences"][1].erase("variants");
             j["kinds"]["desktop"]["procedures"][0]["sequences"][1]["options"][0]["sequences"] =
                 ordered_json::array();
         },
         "options[0].sequences names no sequence: choosing the option does nothing"},
        {"options on a sequence without variants",
         [](auto& j) { j["kinds"]["desktop"]["sequences"][1].erase("variants"); },
         "kinds.desktop.procedures[0].sequences[1].options[1] can never be chosen: sequence 3 offers 0 "
         "variants"},
        {"more options than variants",
         [](auto& j) { j["kinds"]["desktop"]["sequences"][1]["variants"].erase(1); },
         "kinds.desktop.procedures[0].sequences[1].options[1] can never be chosen: sequence 3 offers 1 "
         "variant,"},
        {"variants that all play other sequences",
         [](auto& j) {
             // With all variants sent to sequence 14, none is left that would play the steps of
             // the sequence itself.
             for (auto& v : j["kinds"]["desktop"]["sequences"][1]["variants"]) v["sequenceId"] = 14;
         },
         "kinds.desktop.sequences[1].variants name other sequences only: the sequence's own steps can "
         "never be shown"},
        {"a sequence no procedure reaches",
         [](auto& j) {
             // A full copy under the unused id 60. Its content is that of a working sequence, and
             // the one thing it lacks is something that leads to it.
             auto copy = j["kinds"]["desktop"]["sequences"][0];
             copy["sequenceId"] = 60;
             j["kinds"]["desktop"]["sequences"].push_back(copy);
         },
         "(sequence 60) is reached by no procedure, option or variant"},
        {"a step without German text",
         [](auto& j) { j["kinds"]["server"]["sequences"][0]["remove"][1]["text"].erase("1"); },
         "kinds.server.sequences[0].remove[1].text has no text in Deutsch (1), which"},
        {"a step without a title",
         [](auto& j) { j["kinds"]["server"]["sequences"][0]["remove"][0].erase("title"); },
         "kinds.server.sequences[0].remove[0].title is missing"},
        {"a sequence without its installation clip",
         [](auto& j) { j["kinds"]["laptop"]["sequences"][0].erase("installClip"); },
         "kinds.laptop.sequences[0].installClip is missing: the sequence would have no clip to play"},
        {"a part mapped to no node",
         [](auto& j) {
             j["kinds"]["desktop"]["model"] = "models/none.glb";
             j["kinds"]["desktop"]["parts"][1] = {{"name", "SideCover"}};
         },
         "kinds.desktop.model: models/none.glb is not a file of the source folder"},
        {"a fault only the build finds",
         [](auto& j) { j["kinds"]["server"]["sequences"][1]["remove"][0]["show"][0] = "Flux"; },
         "kinds.server.sequences[1].remove[0].show names \"Flux\", which is no part of the kind"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string all = All(ContentPacker::Check(Source(dir, c.edit)));
        EXPECT_NE(all.find(c.problem), std::string::npos) << all;
        // The first and the last match are at the same place only when the phrase occurs once. Two
        // missing matches would be equal as well, so the check above has to come first.
        EXPECT_EQ(all.find(c.problem), all.rfind(c.problem)) << "reported twice:\n" << all;
    }
}

// Four faults in two files: three edits to packages.json and a replaced versions.json. One faulty
// file must not keep the other from being checked.
TEST(SourceCheckTest, EveryProblemComesAtOnceAndTheCommandLineRefusesToPack) {
    TempDir dir;
    const fs::path src = Source(dir, [](auto& j) {
        j["kinds"]["laptop"]["procedures"][0]["sequences"].push_back(42);
        j["kinds"]["server"]["sequences"][0]["remove"][1]["title"].erase("2");
        j["kinds"]["desktop"]["sequences"][0].erase("removeClip");
    });
    WriteFile(src / "versions.json", R"({"default": {"jsonVersion": -1}})");
    const auto problems = ContentPacker::Check(src);
    // Fatal, because the first problem is indexed next. The count also shows that these edits
    // cause no further reports.
    ASSERT_EQ(problems.size(), 4u) << All(problems);
    // Problems of versions.json are listed ahead of those of packages.json.
    EXPECT_EQ(problems[0].file, "versions.json");

    // Runs the built tool, so it has to exist in the build folder before this test starts.
    const std::string pack = (testsupport::BinaryDir() / "tools" / "fixlane-pack").string();
    std::string out;
    EXPECT_EQ(testsupport::Run({pack, "check", src.string()}, &out), 1);
    // The phrase with Espa stops before the ñ of Español, so the match does not depend on how that
    // letter is encoded.
    for (const char* line :
         {"fixlane-pack: versions.json: default.jsonVersion must be an integer",
          "fixlane-pack: packages.json: kinds.laptop.procedures[0].sequences[2] names sequence 42",
          "kinds.server.sequences[0].remove[1].title has no text in Espa",
          "kinds.desktop.sequences[0].removeClip is missing", "4 problems in"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    // Packing runs the same check first and writes nothing.
    out.clear();
    EXPECT_EQ(testsupport::Run({pack, src.string(), (dir / "root").string()}, &out), 1);
    // The output was cleared beforehand, so this summary cannot be left over from the check run.
    EXPECT_NE(out.find("4 problems in"), std::string::npos) << out;
    // Not even the output folder is created when the source is refused.
    EXPECT_FALSE(fs::exists(dir / "root"));
    out.clear();
    // The counterpart to exit code 1: the same command accepts the unedited samples with 0.
    EXPECT_EQ(testsupport::Run({pack, "check", kSamples.string()}, &out), 0) << out;
}

}  // namespace
