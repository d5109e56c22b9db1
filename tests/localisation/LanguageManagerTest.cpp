/*
 * Drives the language manager and the text holders without any fetch: a JSON document is built in
 * memory, written to the path the manager reads from, and parsed by it. From there a language is
 * put in use, a holder loads one block of it, and the tests compare the widget texts with the
 * block. The stored language id and the language in use are separate state, and several tests rely
 * on the two differing. A read has to succeed before blocks can be loaded; a refused read must
 * leave the previous state intact.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "catalogue/JsonManager.h"
#include "core/Debug.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "kit/ConstantVariable.h"
#include "localisation/LanguageManager.h"
#include "localisation/LanguageTextHolder.h"
#include "storage/FileSystem.h"
#include "storage/PlayerPrefs.h"
#include "support/TestSupport.h"
#include "ui/RichText.h"
#include "ui/Text.h"

namespace {

using nlohmann::json;

// Taking the texts as a vector keeps an empty list an empty JSON array. A block with no texts
// therefore stays a block that exists, which the cases below tell apart from a missing block.
json Block(int id, std::vector<std::string> texts) {
    return {{"panelName", "block " + std::to_string(id)}, {"panelID", id}, {"panelDataList", texts}};
}
// The id is what stored choices and lookups refer to; the position in the list is separate, though
// the two coincide in the document built below.
json Language(int id, const std::string& name, std::vector<json> blocks) {
    return {{"languageName", name}, {"languageId", id}, {"panelList", blocks}};
}

// Three languages. The welcome block (0) has three texts in English, two in Deutsch and none in
// Español; the home block (2) exists only in English.
json ThreeLanguages() {
    return {{"languageList",
             {Language(0, "English", {Block(0, {"Welcome", "Start here", "Next"}), Block(2, {"Home"})}),
              Language(1, "Deutsch", {Block(0, {"Willkommen", "Hier beginnen"})}),
              Language(2, "Español", {Block(0, {})})}}};
}

// Gives each test a fresh manager, its own data directory and an empty preference store, so a
// language id stored by one test cannot reach the next.
class LanguageFile : public ::testing::Test {
protected:
    LanguageFile() {
        // Both managers are reached through static state that outlives a test, so it is cleared
        // before a new manager component is created.
        LanguageManager::ResetForTests();
        JsonManager::ResetForTests();
        // The data path and the preferences are pointed into the temporary directory before the
        // manager exists, so nothing it does from its creation on can touch another location.
        FileSystem::SetPersistentDataPath(dir.path() / "data");
        PlayerPrefs::Open(dir.path() / "data" / "PlayerPrefs.json");
        manager = GameObject::Create("LanguageManager", scene)->AddComponent<LanguageManager>();
    }
    // This body runs before the members are destroyed, so the preferences are closed while the
    // temporary directory and the engine still exist.
    ~LanguageFile() override {
        LanguageManager::ResetForTests();
        PlayerPrefs::Close();
    }

    bool Read(const json& file) { return ReadText(file.dump()); }
    // Takes raw text so that malformed input can be stored too. The result is the manager's own
    // verdict: true when the file was accepted, false when it was refused.
    bool ReadText(const std::string& text) {
        testsupport::WriteFile(manager->languageLocalPath, text);
        return manager->ReadLanguage_Details();
    }

    // A panel with `count` plain texts bound in order, each starting as "scene i".
    struct Panel {
        LanguageTextHolder* holder = nullptr;
        // Same order as the holder's bindings, so index i here is the widget that receives text i
        // of a block.
        std::vector<Text*> texts;
        std::vector<std::string> Shown() const {
            std::vector<std::string> out;
            for (Text* t : texts) out.push_back(t->text);
            return out;
        }
    };
    Panel MakePanel(int count) {
        Panel p;
        GameObject* panel = GameObject::Create("Panel", scene);
        p.holder = panel->AddComponent<LanguageTextHolder>();
        for (int i = 0; i < count; ++i) {
            auto* t = GameObject::Create("Text" + std::to_string(i), panel)->AddComponent<Text>();
            // The starting text is never empty, so a widget that was left alone can be told from
            // one that was emptied.
            t->text = "scene " + std::to_string(i);
            p.holder->Bind(t);
            p.texts.push_back(t);
        }
        return p;
    }

    // Declaration order matters: the scene is created from the engine, so the engine must come
    // first, and the directory, declared before both, is destroyed after them.
    testsupport::TempDir dir;
    Engine engine{std::make_unique<ManualClock>()};
    Scene& scene = engine.CreateScene("Test");
    LanguageManager* manager = nullptr;
};

TEST_F(LanguageFile, BlocksFillTheBoundTextsInOrder) {
    ASSERT_TRUE(Read(ThreeLanguages()));
    struct Case {
        const char* name;
        int language;
        LanguageEnum block;
        std::vector<std::string> shown;
    };
    const std::vector<Case> cases = {
        {"as many texts as widgets", 0, LanguageEnum::WelcomePanel, {"Welcome", "Start here", "Next"}},
        {"one text fewer: the last widget is emptied",
         1,
         LanguageEnum::WelcomePanel,
         {"Willkommen", "Hier beginnen", ""}},
        {"a block with no texts empties every widget", 2, LanguageEnum::WelcomePanel, {"", "", ""}},
        {"no block of that id: the scene texts stay",
         1,
         LanguageEnum::HomePanel,
         {"scene 0", "scene 1", "scene 2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new panel for each case, since texts left by an earlier case would hide whether this
        // load kept, replaced or emptied them.
        Panel panel = MakePanel(3);
        manager->UpdateLanguageSelectionData(c.language);
        panel.holder->LoadData(c.block);
        EXPECT_EQ(panel.Shown(), c.shown);
        // The welcome block exists in all three languages, so a value is expected even for
        // Español, where the list is empty. Deutsch has no home block, and there the optional
        // stays unset.
        EXPECT_EQ(panel.holder->panelDataList.has_value(), c.block == LanguageEnum::WelcomePanel);
    }

    // Surplus texts are ignored.
    Panel two = MakePanel(2);
    manager->UpdateLanguageSelectionData(0);
    two.holder->LoadData(LanguageEnum::WelcomePanel);
    EXPECT_EQ(two.Shown(), (std::vector<std::string>{"Welcome", "Start here"}));
    // The holder keeps the whole block, all three texts, although its two widgets show the first
    // two.
    EXPECT_EQ(two.holder->panelDataList, (std::vector<std::string>{"Welcome", "Start here", "Next"}));
}

TEST_F(LanguageFile, PlainTextWinsOverRichTextAndRichTextIsUsedAlone) {
    ASSERT_TRUE(Read(ThreeLanguages()));
    GameObject* panel = GameObject::Create("Panel", scene);
    auto* holder = panel->AddComponent<LanguageTextHolder>();
    auto* plain = GameObject::Create("Plain", panel)->AddComponent<Text>();
    auto* richBeside = GameObject::Create("RichBeside", panel)->AddComponent<RichText>();
    auto* rich = GameObject::Create("Rich", panel)->AddComponent<RichText>();
    richBeside->text = "untouched";
    // Texts are matched to entries of this list, not to single widgets: the first pair uses up
    // "Welcome" although it has two widgets, so the lone rich text in the second entry gets "Start
    // here".
    holder->textRefHoldersList.push_back(TextRefHolder{plain, richBeside});
    holder->textRefHoldersList.push_back(TextRefHolder{nullptr, rich});
    holder->LoadData(LanguageEnum::WelcomePanel);
    EXPECT_EQ(plain->text, "Welcome");
    EXPECT_EQ(richBeside->text, "untouched");
    EXPECT_EQ(rich->text, "Start here");
}

TEST_F(LanguageFile, BeforeAFileIsReadPanelsKeepTheirSceneTexts) {
    Panel panel = MakePanel(2);
    panel.holder->LoadData(LanguageEnum::WelcomePanel);
    EXPECT_EQ(panel.Shown(), (std::vector<std::string>{"scene 0", "scene 1"}));
    EXPECT_EQ(panel.holder->panelDataList, std::nullopt);
    EXPECT_FALSE(manager->IsLanguageFileRead());
    EXPECT_EQ(manager->Get_PanelData(LanguageEnum::WelcomePanel), std::nullopt);
    // An empty list gives true for languages 1 and 2 once a file is read, but false here.
    EXPECT_FALSE(manager->CheckProductModelLanguageAvailblity({}));
    EXPECT_FALSE(manager->ReadLanguage_Details());  // no stored file: nothing to read
}

TEST_F(LanguageFile, StoredLanguageIsAppliedAndAnIdAbsentFromTheFileFallsBackToTheDefault) {
    EXPECT_FALSE(manager->Check_LanguageKeyAvaiable());
    // With no key stored the id reads as 0, so the key check above is what tells "never chosen"
    // from "English chosen".
    EXPECT_EQ(manager->Get_CurrentLanguageID(), 0);
    ASSERT_TRUE(Read(ThreeLanguages()));
    EXPECT_EQ(manager->currentLanguageData.languageName, "English");

    // Storing an id is followed by another read, which is the step that applies the stored choice
    // to the language in use.
    manager->Set_LanguageID(1);
    ASSERT_TRUE(Read(ThreeLanguages()));
    EXPECT_EQ(manager->currentLanguageData.languageName, "Deutsch");
    EXPECT_EQ(manager->Get_PanelData(LanguageEnum::WelcomePanel),
              (std::vector<std::string>{"Willkommen", "Hier beginnen"}));

    manager->Set_LanguageID(7);
    ASSERT_TRUE(Read(ThreeLanguages()));
    EXPECT_EQ(manager->currentLanguageData.languageName, "English");
    // The two getters differ from here on: this one gives the language in use, 0, while the next
    // gives the stored id, 7.
    EXPECT_EQ(manager->CurrentLanguageId(), 0);
    EXPECT_EQ(manager->Get_CurrentLanguageID(), 7);  // the stored choice is left as it was
    EXPECT_TRUE(manager->Check_LanguageKeyAvaiable());
    EXPECT_EQ(PlayerPrefs::GetInt(ConstantVariable::LanguageSelectionKey), 7);

    // Changes the language in use without storing it. The refresh below goes back to the stored id
    // 7, which the file lacks, and so lands on English; had 2 been stored, Español would have
    // remained.
    manager->UpdateLanguageSelectionData(2);
    EXPECT_EQ(manager->currentLanguageData.languageName, "Español");
    manager->Refresh_LanguageData();
    EXPECT_EQ(manager->currentLanguageData.languageName, "English");
}

TEST_F(LanguageFile, ModelLanguageMarkerFollowsTheCurrentLanguage) {
    ASSERT_TRUE(Read(ThreeLanguages()));
    struct Case {
        int language;
        std::vector<int> modelLanguages;
        bool marked;
    };
    // The marker is set when the current language is not 0 and is missing from the model's list.
    // Language 0 stays unmarked even against {1, 2}, language 1 is unmarked against {0, 1}, and
    // language 2 is marked against the same list.
    const std::vector<Case> cases = {
        {0, {}, false},     {1, {}, true},     {2, {}, true},     {0, {1, 2}, false},
        {1, {0, 1}, false}, {2, {0, 1}, true}, {1, {2, 3}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("language " + std::to_string(c.language));
        manager->UpdateLanguageSelectionData(c.language);
        EXPECT_EQ(manager->CheckProductModelLanguageAvailblity(c.modelLanguages), c.marked);
    }
}

// A value of the wrong type costs only that value: it reads as absent (a text of a block as an empty
// text, so the texts after it keep their places) with one line naming where it was.
TEST_F(LanguageFile, WrongTypedValuesReadAsAbsent) {
    json file = ThreeLanguages();
    // The middle text is the one damaged, so the expected result "Welcome", "", "Next" shows that
    // "Next" keeps its place instead of moving up.
    file["languageList"][0]["panelList"][0]["panelDataList"][1] = 42;
    file["languageList"][1]["languageName"] = nullptr;
    file["languageList"][0]["panelList"][1]["panelName"] = {{"text", "Home"}};
    LogCapture cap;
    ASSERT_TRUE(Read(file));
    for (const char* logged :
         {"Language file: languageList[0].panelList[0].panelDataList[1]: expected string, "
          "found number; ignored",
          "Language file: languageList[1].languageName: expected string, found null; ignored",
          "Language file: languageList[0].panelList[1].panelName: expected string, found "
          "object; ignored"})
        EXPECT_TRUE(cap.Contains(logged)) << logged;
    // Ignored values are logged, but not as errors. The streamed front() is evaluated only when
    // the check fails, and then the list is not empty.
    EXPECT_TRUE(cap.Errors().empty()) << cap.Errors().front();
    EXPECT_EQ(manager->languageSourceData.languageList.size(), 3u);
    EXPECT_EQ(manager->Get_PanelData(LanguageEnum::WelcomePanel),
              (std::vector<std::string>{"Welcome", "", "Next"}));
    EXPECT_EQ(manager->languageSourceData.languageList[1].languageName, "");
    // The null name costs Deutsch its name alone; its blocks are still read.
    EXPECT_EQ(manager->languageSourceData.languageList[1].panelList[0].panelDataList,
              (std::vector<std::string>{"Willkommen", "Hier beginnen"}));
}

// A file that cannot be indexed, or is not a language file at all, is refused whole: the language
// in use, its blocks and the language list stay as they were.
TEST_F(LanguageFile, FilesThatCannotBeIndexedAreRefusedWhole) {
    ASSERT_TRUE(Read(ThreeLanguages()));
    // Deutsch is put in use so that a refusal which wrongly fell back to the default language
    // would show up in the checks below.
    manager->UpdateLanguageSelectionData(1);
    json noDefault = ThreeLanguages();
    noDefault["languageList"].erase(0);
    json repeatedLanguage = ThreeLanguages();
    // Gives Español the id of Deutsch, so two entries claim id 1.
    repeatedLanguage["languageList"][2]["languageId"] = 1;
    json repeatedBlock = ThreeLanguages();
    // Block ids have to be unique within one language, not across the file: the accepted document
    // already has a block 0 in each of its languages.
    repeatedBlock["languageList"][1]["panelList"].push_back(Block(0, {"again"}));
    json wrongType = ThreeLanguages();
    // An id is treated more strictly than a name or a text: one of the wrong type refuses the
    // whole file, because nothing could be indexed under it.
    wrongType["languageList"][1]["languageId"] = "1";
    struct Case {
        const char* name;
        std::string text;
        const char* logged;
    };
    const std::vector<Case> cases = {
        {"no language 0", noDefault.dump(), "no language 0"},
        {"a language id twice", repeatedLanguage.dump(), "language id 1 is given twice"},
        {"a block id twice in one language", repeatedBlock.dump(), "block 0 is given twice in language 1"},
        {"an id of the wrong type", wrongType.dump(), "languageId"},
        {"truncated", ThreeLanguages().dump().substr(0, 60), "not a language file"},
        {"a catalogue in its place", R"({"ProductList":[]})", "languageList"},
        {"empty", "", "not a language file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case, so a message logged by an earlier one cannot satisfy this
        // check.
        LogCapture cap;
        EXPECT_FALSE(ReadText(c.text));
        // Errors() may be empty when the expected message is missing, so front() is guarded here.
        EXPECT_TRUE(cap.Contains(c.logged)) << (cap.Errors().empty() ? "" : cap.Errors().front());
        EXPECT_EQ(manager->currentLanguageData.languageName, "Deutsch");
        EXPECT_EQ(manager->languageSourceData.languageList.size(), 3u);
        EXPECT_EQ(manager->languageDataDict.size(), 3u);
        EXPECT_EQ(manager->Get_PanelData(LanguageEnum::WelcomePanel),
                  (std::vector<std::string>{"Willkommen", "Hier beginnen"}));
    }
    // The check is static and can be run on a list directly, without a manager or a stored file.
    // An empty list fails for want of language 0.
    Result<void> indexed = LanguageManager::CheckIndexing(LanguageSourceData{});
    ASSERT_FALSE(indexed);
    EXPECT_EQ(indexed.ErrorText(), "there is no language 0");
}

}  // namespace
