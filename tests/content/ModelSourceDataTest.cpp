/*
 * Pins down how module data JSON becomes nested records: which key spellings are read, what absent
 * or mistyped values turn into, and which texts are refused. The large sample above the tests
 * serves the full read, the truncated text and the read from disk; the other tests bring small
 * texts of their own. Parse gives either the data or an error text, so the tests assert success
 * before looking inside. Text that is not JSON, has the wrong root, lacks a proper language list
 * or nests too deeply fails as a whole, whereas a wrong value inside a sound record is dropped and
 * logged.
 */
#include "formats/ModelSourceData.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/Debug.h"
#include "support/TestSupport.h"

namespace {

// Every key of every record, spelled as the file format spells them, plus keys the records do not
// declare (accepted and ignored).
const char* kFull = R"({
  "modelName": "AT 3500", "unknownRootKey": [1, 2, {"x": null}],
  "languageList": [{
    "languageName": "English", "languageId": 0, "extra": true,
    "sequenceList": [{
      "sequneceName": "Base Cover", "sequenceId": 1, "tagName": "Cover",
      "removeVideoURl": "RemoveBaseCover", "installVideoURl": "InstallBaseCover",
      "isOptional": true, "isOptional_Sequence": true, "optionSequenceList": ["Short cover", "Long cover"],
      "removeStepList": [{
        "stepName": "s1", "stepTxt": "Loosen screws", "stepInforTxt": "Loosen the four captive screws.",
        "isCaustionAvailable": true, "caustionTxt": "Unplug first", "flagTxt": "M2x4",
        "stepURl": "Step1", "isNestedStep": true,
        "nestedStepList": [
          {"stepTxt": "Screw one", "stepURl": "Nested1", "isNestedStep": true,
           "nestedStepList": [{"stepTxt": "Deeper", "stepURl": "Nested1a"}]},
          {"stepTxt": "Screw two", "stepURl": "Nested2"}]
      }],
      "installStepList": [{"stepTxt": "Tighten", "stepURl": "Step1i"}]
    }],
    "procedureList": [{
      "procedureName": "Hard Drive", "procedureId": 0, "procedureOrderId": 3, "totalSequeceCount": 2,
      "sequnenceList": [
        {"sequenecName": "Base Cover", "sequenceId": 1, "isOptional": false, "isOption": true,
         "optionSeqList": [{"optionId": "o1", "optionName": "Short",
                            "optionSeqList": [{"sequenecName": "Drive", "sequenceId": 3, "isOptional": true}]}]},
        {"sequenecName": "Drive", "sequenceId": 3}]
    }]
  }]
})";

TEST(ModelSourceDataParse, ReadsEveryKeyAsSpelledInTheFile) {
    auto data = ModelSourceData::Parse(kFull);
    // Fatal, because everything below reads through the result, which holds data only after a
    // successful parse.
    ASSERT_TRUE(data) << data.ErrorText();
    EXPECT_EQ(data->modelName, "AT 3500");
    // List sizes are asserted before an element is taken with [], since indexing past the end of a
    // vector is undefined behaviour and would hide the real failure.
    ASSERT_EQ(data->languageList.size(), 1u);
    // This and the references below point into the parsed data, so they are valid only as long as
    // it lives.
    const LanguageSelectionData& en = data->languageList[0];
    EXPECT_EQ(en.languageName, "English");
    EXPECT_EQ(en.languageId, 0);

    ASSERT_EQ(en.sequenceList.size(), 1u);
    const ProcedureSequenceData& seq = en.sequenceList[0];
    EXPECT_EQ(seq.sequneceName, "Base Cover");
    EXPECT_EQ(seq.sequenceId, 1);
    EXPECT_EQ(seq.tagName, "Cover");
    EXPECT_EQ(seq.removeVideoURl, "RemoveBaseCover");
    EXPECT_EQ(seq.installVideoURl, "InstallBaseCover");
    EXPECT_TRUE(seq.isOptional);
    // A key of its own beside isOptional; both belong to the sequence record and are read
    // separately.
    EXPECT_TRUE(seq.isOptional_Sequence);
    EXPECT_EQ(seq.optionSequenceList, (std::vector<std::string>{"Short cover", "Long cover"}));

    ASSERT_EQ(seq.removeStepList.size(), 1u);
    const SequenceStepsData& step = seq.removeStepList[0];
    EXPECT_EQ(step.stepName, "s1");
    EXPECT_EQ(step.stepTxt, "Loosen screws");
    EXPECT_EQ(step.stepInforTxt, "Loosen the four captive screws.");
    EXPECT_TRUE(step.isCaustionAvailable);
    EXPECT_EQ(step.caustionTxt, "Unplug first");
    EXPECT_EQ(step.flagTxt, "M2x4");
    EXPECT_EQ(step.stepURl, "Step1");
    // The flag and the list are separate keys: the sample sets both here, while the deeper step
    // Nested1a has neither.
    EXPECT_TRUE(step.isNestedStep);
    ASSERT_EQ(step.nestedStepList.size(), 2u);
    EXPECT_EQ(step.nestedStepList[0].stepURl, "Nested1");
    ASSERT_EQ(step.nestedStepList[0].nestedStepList.size(), 1u) << "nested steps nest again";
    // A step holds a list of its own type, so this is reached by the same reading applied twice
    // more: step, Nested1, Nested1a.
    EXPECT_EQ(step.nestedStepList[0].nestedStepList[0].stepTxt, "Deeper");
    EXPECT_EQ(step.nestedStepList[1].stepTxt, "Screw two");
    ASSERT_EQ(seq.installStepList.size(), 1u);
    EXPECT_EQ(seq.installStepList[0].stepURl, "Step1i");

    ASSERT_EQ(en.procedureList.size(), 1u);
    const ProcedureModuleData& proc = en.procedureList[0];
    EXPECT_EQ(proc.procedureName, "Hard Drive");
    EXPECT_EQ(proc.procedureId, 0);
    EXPECT_EQ(proc.procedureOrderId, 3);
    EXPECT_EQ(proc.totalSequeceCount, 2);
    ASSERT_EQ(proc.sequnenceList.size(), 2u);
    const ProcedureSequenceValData& entry = proc.sequnenceList[0];
    // An entry of a procedure spells its name key sequenecName, whereas the sequence record above
    // spells it sequneceName. The two are not interchangeable.
    EXPECT_EQ(entry.sequenecName, "Base Cover");
    EXPECT_EQ(entry.sequenceId, 1);
    // The sample sets isOption to true and isOptional to false in this same entry, so a reader
    // that mixed up the two keys would give false here.
    EXPECT_TRUE(entry.isOption);
    ASSERT_EQ(entry.optionSeqList.size(), 1u);
    EXPECT_EQ(entry.optionSeqList[0].optionId, "o1");
    EXPECT_EQ(entry.optionSeqList[0].optionName, "Short");
    // An option holds sequence entries again, so the two record types contain each other: entry,
    // option o1, entry Drive.
    ASSERT_EQ(entry.optionSeqList[0].optionSeqList.size(), 1u);
    EXPECT_EQ(entry.optionSeqList[0].optionSeqList[0].sequenecName, "Drive");
    EXPECT_EQ(entry.optionSeqList[0].optionSeqList[0].sequenceId, 3);
    EXPECT_TRUE(entry.optionSeqList[0].optionSeqList[0].isOptional);
    // The second entry has no optionSeqList key, and nothing from the first entry's options may
    // carry over to it.
    EXPECT_TRUE(proc.sequnenceList[1].optionSeqList.empty());
}

// The text holds one nearly empty object at each level, with just the list that leads further
// down, so what the checks see are the values a record has before any key is read.
TEST(ModelSourceDataParse, MissingKeysReadAsEmptyZeroFalseAndEmptyLists) {
    auto data = ModelSourceData::Parse(R"({"languageList": [{"sequenceList": [{"removeStepList": [{}]}],
                                                            "procedureList": [{"sequnenceList": [{}]}]}]})");
    ASSERT_TRUE(data);
    EXPECT_EQ(data->modelName, "");
    // Here at() takes the place of size checks: a missing element throws, which the test framework
    // reports as a failure.
    const LanguageSelectionData& block = data->languageList.at(0);
    EXPECT_EQ(block.languageId, 0);
    const ProcedureSequenceData& seq = block.sequenceList.at(0);
    EXPECT_EQ(seq.sequneceName, "");
    EXPECT_EQ(seq.sequenceId, 0);
    EXPECT_FALSE(seq.isOptional);
    EXPECT_FALSE(seq.isOptional_Sequence);
    EXPECT_TRUE(seq.installStepList.empty());
    EXPECT_TRUE(seq.optionSequenceList.empty());
    const SequenceStepsData& step = seq.removeStepList.at(0);
    EXPECT_EQ(step.stepTxt, "");
    EXPECT_EQ(step.caustionTxt, "");
    EXPECT_FALSE(step.isNestedStep);
    EXPECT_TRUE(step.nestedStepList.empty());
    const ProcedureSequenceValData& entry = block.procedureList.at(0).sequnenceList.at(0);
    EXPECT_EQ(entry.sequenceId, 0);
    EXPECT_TRUE(entry.optionSeqList.empty());

    // An object without any keys is still accepted as module data with no languages, unlike the
    // empty text, which the refusal test expects to fail.
    auto empty = ModelSourceData::Parse("{}");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->languageList.empty());
}

TEST(ModelSourceDataParse, CorrectedSpellingsAreNotTheKeys) {
    // The file format's keys carry their misspellings; the "correct" words are other keys.
    auto data = ModelSourceData::Parse(R"({"languageList": [{"sequenceList": [{
        "sequenceName": "wrong key", "removeVideoURL": "wrong key",
        "removeStepList": [{"stepInfoTxt": "wrong key", "cautionTxt": "wrong key", "stepURL": "wrong key"}]}],
        "procedureList": [{"sequenceList": [{"sequenceId": 4}], "totalSequenceCount": 9}]}]})");
    // The parse succeeds because the corrected spellings count as undeclared keys, which are
    // ignored and not treated as errors.
    ASSERT_TRUE(data);
    // The lists leading here are spelled as the format has them, so the records exist and only
    // their own fields stay at the defaults.
    const ProcedureSequenceData& seq = data->languageList.at(0).sequenceList.at(0);
    EXPECT_EQ(seq.sequneceName, "");
    EXPECT_EQ(seq.removeVideoURl, "");
    EXPECT_EQ(seq.removeStepList.at(0).stepInforTxt, "");
    EXPECT_EQ(seq.removeStepList.at(0).caustionTxt, "");
    EXPECT_EQ(seq.removeStepList.at(0).stepURl, "");
    const ProcedureModuleData& proc = data->languageList.at(0).procedureList.at(0);
    // In a procedure the key is sequnenceList, so the list given as sequenceList is passed over
    // with its entry of id 4. In a language block sequenceList is the real key; a spelling is
    // right or wrong only for the record it stands in.
    EXPECT_TRUE(proc.sequnenceList.empty());
    EXPECT_EQ(proc.totalSequeceCount, 0);
}

TEST(ModelSourceDataParse, FilesThatAreNotModuleDataAreRefusedWithAReason) {
    // Builds 300 steps nested in one another, each adding an object and a list, so 600 levels on
    // top of the 6 outside. The text is well formed and its keys are the right ones, which leaves
    // depth as the only ground for refusing it.
    std::string deep = "{\"languageList\":[{\"sequenceList\":[{\"removeStepList\":[";
    for (int i = 0; i < 300; ++i) deep += "{\"nestedStepList\":[";
    for (int i = 0; i < 300; ++i) deep += "]}";
    deep += "]}]}]}";
    // The array and the string are valid JSON whose root is not an object. The truncated text
    // stops after 200 characters, well before the brackets of the language block close.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"not JSON", "this is not json"},
        {"truncated", std::string(kFull).substr(0, 200)},
        {"empty", ""},
        {"an array", "[]"},
        {"a string", "\"text\""},
        {"a language list that is no list", R"({"languageList": {"languageId": 0}})"},
        {"nesting deeper than any real file", deep},
    };
    for (const auto& [what, text] : cases) {
        SCOPED_TRACE(what);
        auto parsed = ModelSourceData::Parse(text);
        // Not fatal, so the remaining cases still run. That is why the error text below is asked
        // for only when the parse did fail.
        EXPECT_FALSE(parsed.IsOk());
        // A reason, not the bare "failed" of a refusal that gave none.
        if (!parsed) {
            EXPECT_NE(parsed.ErrorText(), "failed");
        }
    }
}

// A value of the wrong type costs only that value: the rest of the file is read, and one line names
// where it was.
TEST(ModelSourceDataParse, WrongTypedValuesReadAsAbsent) {
    struct Case {
        const char* what;
        std::string text;
        // A piece of the expected log line. Only the first case spells out its beginning, the
        // others start at the path.
        const char* logged;
        std::function<void(const ModelSourceData&)> check;
    };
    // Paths in the log count list elements from 0. The number 99999999999 is well-formed but
    // exceeds 2147483647, the largest 32-bit integer, so it is reported as out of range and not as
    // a wrong type.
    const std::vector<Case> cases = {
        {"a number as text", R"({"modelName": "m", "languageList": [{"languageId": "zero"}]})",
         "Module data: languageList[0].languageId: expected integer, found string; ignored",
         [](const ModelSourceData& d) {
             EXPECT_EQ(d.modelName, "m");
             // The refused text leaves the same 0 that a missing key gives, so only the log tells
             // the two apart.
             EXPECT_EQ(d.languageList.at(0).languageId, 0);
         }},
        {"a number too big", R"({"languageList": [{"languageId": 99999999999}, {"languageId": 2}]})",
         "languageList[0].languageId: integer out of range",
         [](const ModelSourceData& d) { EXPECT_EQ(d.languageList.at(1).languageId, 2); }},
        {"a flag as text",
         R"({"languageList": [{"sequenceList": [{"isOptional": "yes", "sequenceId": 3}]}]})",
         "languageList[0].sequenceList[0].isOptional: expected boolean, found string; ignored",
         [](const ModelSourceData& d) {
             EXPECT_FALSE(d.languageList.at(0).sequenceList.at(0).isOptional);
             // The neighbouring value in the same record is still read after the bad flag.
             EXPECT_EQ(d.languageList.at(0).sequenceList.at(0).sequenceId, 3);
         }},
        {"deep in nested steps",
         R"({"languageList": [{"sequenceList": [{"removeStepList": [{"nestedStepList": [{"stepTxt": 5}, {"stepTxt": "b"}]}]}]}]})",
         "languageList[0].sequenceList[0].removeStepList[0].nestedStepList[0].stepTxt: expected string, "
         "found number",
         [](const ModelSourceData& d) {
             const auto& nested = d.languageList.at(0).sequenceList.at(0).removeStepList.at(0).nestedStepList;
             // The step with the bad text stays in the list, so the steps after it keep their
             // positions. A fatal assertion is allowed here because the lambda returns nothing; it
             // leaves the lambda only.
             ASSERT_EQ(nested.size(), 2u);
             EXPECT_EQ(nested[0].stepTxt, "");
             EXPECT_EQ(nested[1].stepTxt, "b");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Created anew for each case and before the parse, so it holds the lines of this case and
        // no line from an earlier one can satisfy the check.
        LogCapture log;
        auto data = ModelSourceData::Parse(c.text);
        ASSERT_TRUE(data) << data.ErrorText();
        EXPECT_TRUE(log.Contains(c.logged)) << c.logged;
        c.check(*data);
    }
}

TEST(ModelSourceDataParse, ReadFileReadsTheFileAndRefusesAMissingOne) {
    testsupport::TempDir dir;
    // A missing file comes back as a failed result, in the same form as a refused text, so callers
    // have one kind of failure to handle.
    EXPECT_FALSE(ModelSourceData::ReadFile((dir / "missing.json").string()));
    testsupport::WriteFile(dir / "ok.json", kFull);
    auto data = ModelSourceData::ReadFile((dir / "ok.json").string());
    ASSERT_TRUE(data) << data.ErrorText();
    EXPECT_EQ(data->modelName, "AT 3500");
}

}  // namespace
