#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kit/ConstantVariable.h"
#include "localisation/LanguagePanelBuilder.h"
#include "localisation/LanguageSelectionPanelUI.h"
#include "localisation/LanguageToggle.h"
#include "support/MainSceneEnv.h"
#include "ui/Toggle.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace scenetest;

// The texts a panel's holder shows, in its binding order.
std::vector<std::string> BoundTexts(MainPanelEnum panel) {
    std::vector<std::string> out;
    GameObject* obj = PanelManager_Main::Instance->panelList[static_cast<std::size_t>(panel)].get();
    auto* holder = obj ? obj->GetComponent<LanguageTextHolder>() : nullptr;
    if (!holder) return out;
    for (const TextRefHolder& h : holder->textRefHoldersList) {
        if (Text* t = h.plainTxtRef.get())
            out.push_back(t->text);
        else if (Text* r = h.richTxtRef.get())
            out.push_back(r->text);
    }
    return out;
}

// Members are public so the case tables can break and heal the hosts.
class LanguageInTheApp : public ::testing::Test {
public:
    void SetUp() override {
        service = std::make_unique<testsupport::ServiceFixture>();
        ASSERT_TRUE(service->ok()) << service->error();
        served = testsupport::ReadFile(service->root() / kLanguageFile);
        NewRun();
    }
    void TearDown() override {
        run.reset();
        mirror.reset();
        service.reset();
    }
    void NewRun() {
        run.reset();  // closes its connections first, so a mirror stops at once
        mirror = std::make_unique<MirrorHost>(service->root());
        run = std::make_unique<AppRun>();
        PointSettingsAt(service->BaseUrl());
    }
    void StartAndWaitFor(MainPanelEnum panel) {
        ASSERT_NE(run->Start(), nullptr);
        ASSERT_TRUE(run->RunUntil([&] { return PanelShown(panel); })) << "service log:\n" << service->Log();
    }

    // The texts block `id` of language `language` has in the served file, fitted to `count`
    // widgets the way the binding fits them.
    std::vector<std::string> Expected(int language, int id, std::size_t count) const {
        std::vector<std::string> out(count);
        const json file = json::parse(served);
        for (const json& lang : file["languageList"])
            if (lang["languageId"] == language)
                for (const json& block : lang["panelList"])
                    if (block["panelID"] == id)
                        for (std::size_t i = 0; i < count && i < block["panelDataList"].size(); ++i)
                            out[i] = block["panelDataList"][i];
        return out;
    }
    LanguageSelectionPanelUI& panel() { return *UIManager_Main::Instance->languageSelectionPanelUIRef; }
    Toggle* ToggleAt(int i) {
        return panel()
            .languageToggleObjList[static_cast<std::size_t>(i)]
            ->GetComponent<LanguageToggle>()
            ->toggle.get();
    }
    std::vector<bool> Marks() {
        std::vector<bool> out;
        for (std::size_t i = 0; i < panel().languageToggleObjList.size(); ++i)
            out.push_back(ToggleAt(int(i))->isOn());
        return out;
    }
    void OpenLanguagePanel() {
        PanelManager_Main::Instance->SwitchPanels(MainPanelEnum::LanguageSelectionPanel);
        run->Frames(1);
    }
    void Confirm() { ASSERT_TRUE(run->driver().Click(panel().proceedButObj->Path())); }

    std::unique_ptr<testsupport::ServiceFixture> service;
    std::unique_ptr<MirrorHost> mirror;
    std::unique_ptr<AppRun> run;
    std::string served;  // the language file as the service holds it
};

// Any failure of the language fetch, including a file that cannot be indexed, leaves the panels
// with their own texts on a first run: the catalogue is fetched all the same, the first panel
// opens and no pop-up is raised. RetryBut fetches the file again once the host is healed.
TEST_F(LanguageInTheApp, FetchFailuresNeverHoldBackTheCatalogueAndRetryReadsTheFileLater) {
    struct Case {
        const char* name;
        std::function<void(LanguageInTheApp&)> breakIt;
        std::function<void(LanguageInTheApp&)> healIt;
    };
    const auto restore = [](LanguageInTheApp& t) { Replace(t.service->root() / kLanguageFile, t.served); };
    const auto edit = [](LanguageInTheApp& t, const std::function<void(json&)>& change) {
        json j = json::parse(t.served);
        change(j);
        Replace(t.service->root() / kLanguageFile, j.dump());
    };
    const auto viaMirror = [](LanguageInTheApp& t) {
        Settings::Set(AppSettings::kLanguageFileUrl, t.mirror->BaseUrl() + "lang/");
    };
    const std::vector<Case> cases = {
        {"no answer", viaMirror, [](LanguageInTheApp& t) { t.mirror->Start(); }},
        {"404", [](LanguageInTheApp& t) { fs::remove(t.service->root() / kLanguageFile); }, restore},
        {"500",
         [&](LanguageInTheApp& t) {
             viaMirror(t);
             t.mirror->Start();
             t.mirror->FailWith(500);
         },
         [](LanguageInTheApp& t) { t.mirror->Heal(); }},
        {"truncated",
         [](LanguageInTheApp& t) {
             Replace(t.service->root() / kLanguageFile, t.served.substr(0, t.served.size() - 10));
         },
         restore},
        {"the catalogue in its place",
         [](LanguageInTheApp& t) {
             Replace(t.service->root() / kLanguageFile,
                     testsupport::ReadFile(t.service->root() / kCatalogueFile));
         },
         restore},
        {"no language 0", [&](LanguageInTheApp& t) { edit(t, [](json& j) { j["languageList"].erase(0); }); },
         restore},
        {"a language id twice",
         [&](LanguageInTheApp& t) { edit(t, [](json& j) { j["languageList"][2]["languageId"] = 1; }); },
         restore},
        {"a block id twice",
         [&](LanguageInTheApp& t) {
             edit(t, [](json& j) { j["languageList"][1]["panelList"][1]["panelID"] = 0; });
         },
         restore},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewRun();
        c.breakIt(*this);
        StartAndWaitFor(MainPanelEnum::WelcomePanel);
        run->Frames(10);
        EXPECT_FALSE(PopupShown());
        EXPECT_FALSE(LogoShown());
        EXPECT_FALSE(LanguageManager::Instance()->IsLanguageFileRead());
        EXPECT_TRUE(LanguageManager::Instance()->languageSourceData.languageList.empty());
        EXPECT_FALSE(JsonManager::Instance()->productModule.ProductList.empty());
        EXPECT_FALSE(fs::exists(LanguageManager::Instance()->languageLocalPath));

        c.healIt(*this);
        LanguageManager::Instance()->RetryBut();
        ASSERT_TRUE(run->RunUntil([] { return !LanguageManager::Instance()->IsFetching(); }));
        EXPECT_FALSE(PopupShown());
        EXPECT_TRUE(LanguageManager::Instance()->IsLanguageFileRead());
        EXPECT_EQ(LanguageManager::Instance()->languageSourceData.languageList.size(), 3u);
        restore(*this);
    }
}

TEST_F(LanguageInTheApp, FirstPanelAndPopUpsSpeakTheStoredLanguage) {
    PlayerPrefs::SetInt(ConstantVariable::LanguageSelectionKey, 1);
    StartAndWaitFor(MainPanelEnum::WelcomePanel);
    const auto shown = BoundTexts(MainPanelEnum::WelcomePanel);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown, Expected(1, static_cast<int>(LanguageEnum::WelcomePanel), shown.size()));
    EXPECT_EQ(LanguageManager::Instance()->currentLanguageData.languageName, "Deutsch");

    // A pop-up raised now shows the block of the chosen language in place of the texts passed.
    Settings::Set(AppSettings::kStorageBucketUrl, "http://127.0.0.1:1/");
    JsonManager::Instance()->ApplySettings();
    JsonManager::Instance()->RetryBut();
    ASSERT_TRUE(run->RunUntil([] { return PopupShown(); }));
    const auto expected = Expected(1, static_cast<int>(LanguageEnum::PoopUpPanel_InterNetIssue), 3);
    EXPECT_EQ(Popup().header, expected[0]);
    EXPECT_EQ(Popup().message, expected[1]);
    EXPECT_EQ(Popup().button1, expected[2]);
}

TEST_F(LanguageInTheApp, StoredIdAbsentFromTheFileFallsBackToTheDefaultLanguage) {
    PlayerPrefs::SetInt(ConstantVariable::LanguageSelectionKey, 9);
    StartAndWaitFor(MainPanelEnum::WelcomePanel);
    const auto shown = BoundTexts(MainPanelEnum::WelcomePanel);
    EXPECT_EQ(shown, Expected(0, static_cast<int>(LanguageEnum::WelcomePanel), shown.size()));
    EXPECT_EQ(PlayerPrefs::GetInt(ConstantVariable::LanguageSelectionKey), 9);

    // The panel has no toggle to mark for it; confirming unmarked stores the default language.
    OpenLanguagePanel();
    EXPECT_EQ(Marks(), std::vector<bool>(panel().languageToggleObjList.size(), false));
    Confirm();
    EXPECT_EQ(PlayerPrefs::GetInt(ConstantVariable::LanguageSelectionKey), 0);
    EXPECT_TRUE(PanelShown(MainPanelEnum::WelcomePanel));  // a language had been stored: back
}

// The first confirmation ever goes on to the home panel; later ones return to the panel the user
// came from. Each one switches the texts of the panel shown next.
TEST_F(LanguageInTheApp, ConfirmStoresTheMarkedLanguageAndLeavesThePanel) {
    StartAndWaitFor(MainPanelEnum::WelcomePanel);
    OpenLanguagePanel();
    ASSERT_TRUE(PanelShown(MainPanelEnum::LanguageSelectionPanel));
    const std::size_t toggles = panel().languageToggleObjList.size();
    ASSERT_GE(toggles, 3u);
    // Nothing stored yet: the default language is marked; one row per language.
    std::vector<bool> expected(toggles, false);
    expected[0] = true;
    EXPECT_EQ(Marks(), expected);
    for (std::size_t i = 0; i < toggles; ++i)
        EXPECT_EQ(panel().languageToggleObjList[i]->activeInHierarchy(), i < 3);
    EXPECT_EQ(run->driver().GetText(panel().languageToggleObjList[1]->Path()).text, "Deutsch");
    EXPECT_EQ(BoundTexts(MainPanelEnum::LanguageSelectionPanel),
              Expected(0, static_cast<int>(LanguageEnum::LanguagePanel), 3));

    ASSERT_TRUE(run->driver().Click(panel().languageToggleObjList[1]->Path()));
    expected[0] = false;
    expected[1] = true;
    EXPECT_EQ(Marks(), expected);  // one language at a time
    Confirm();
    EXPECT_EQ(ShownPanels(), std::vector<std::string>{"HomeScreenPanel"});
    EXPECT_EQ(PlayerPrefs::GetInt(ConstantVariable::LanguageSelectionKey), 1);
    const auto home = BoundTexts(MainPanelEnum::HomeScreenPanel);
    EXPECT_EQ(home, Expected(1, static_cast<int>(LanguageEnum::HomePanel), home.size()));

    PanelManager_Main::Instance->SwitchPanels(MainPanelEnum::TermsAndConditionsPanel);
    OpenLanguagePanel();
    EXPECT_EQ(Marks(), expected);  // the stored language is marked
    EXPECT_EQ(BoundTexts(MainPanelEnum::LanguageSelectionPanel),
              Expected(1, static_cast<int>(LanguageEnum::LanguagePanel), 3));
    ASSERT_TRUE(run->driver().Click(panel().languageToggleObjList[2]->Path()));
    Confirm();
    EXPECT_EQ(ShownPanels(), std::vector<std::string>{"TermsAndConditionsPanel"});
    EXPECT_EQ(PlayerPrefs::GetInt(ConstantVariable::LanguageSelectionKey), 2);
    const auto terms = BoundTexts(MainPanelEnum::TermsAndConditionsPanel);
    EXPECT_EQ(terms, Expected(2, static_cast<int>(LanguageEnum::TermsOfUsePanel), terms.size()));

    // Confirming without touching the toggles keeps the language marked.
    PanelManager_Main::Instance->SwitchPanels(MainPanelEnum::HomeScreenPanel);
    OpenLanguagePanel();
    Confirm();
    EXPECT_EQ(PlayerPrefs::GetInt(ConstantVariable::LanguageSelectionKey), 2);
    EXPECT_EQ(ShownPanels(), std::vector<std::string>{"HomeScreenPanel"});
}

// The panel on its own, in a scene of its own: a fixed set of toggle rows, as many shown as the
// language list has entries.
class LanguagePanelAlone : public ::testing::Test {
protected:
    LanguagePanelAlone() {
        Scene& scene = run.engine().CreateScene("Test");
        languages = GameObject::Create("LanguageManager", scene)->AddComponent<LanguageManager>();
        GameObject* panelObj = GameObject::Create("LanguageSelectionPanel", scene);
        ui = BuildLanguageSelectionPanel(panelObj, 5);
    }
    std::vector<bool> Shown() const {
        std::vector<bool> out;
        for (const auto& obj : ui->languageToggleObjList) out.push_back(obj->activeInHierarchy());
        return out;
    }
    LanguageToggle* Row(int i) const {
        return ui->languageToggleObjList[static_cast<std::size_t>(i)]->GetComponent<LanguageToggle>();
    }

    AppRun run;
    LanguageManager* languages = nullptr;
    LanguageSelectionPanelUI* ui = nullptr;
};

TEST_F(LanguagePanelAlone, ThreeLanguagesOnFiveTogglesLeaveTwoHidden) {
    json file = {{"languageList",
                  {{{"languageName", "English"}, {"languageId", 0}},
                   {{"languageName", "Deutsch"}, {"languageId", 1}},
                   {{"languageName", "Español"}, {"languageId", 2}}}}};
    testsupport::WriteFile(languages->languageLocalPath, file.dump());
    ASSERT_TRUE(languages->ReadLanguage_Details());
    languages->Set_LanguageID(2);
    ui->LoadUI();
    EXPECT_EQ(Shown(), (std::vector<bool>{true, true, true, false, false}));
    EXPECT_EQ(Row(2)->labelTxt->text, "Español");
    EXPECT_TRUE(Row(2)->toggle->isOn());
    EXPECT_EQ(ui->GetActiveToggle_Index(), 2);

    // A stored language past the toggles marks none; the index then reads as the first.
    languages->Set_LanguageID(6);
    ui->LoadUI();
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(Row(i)->toggle->isOn());
    EXPECT_EQ(ui->GetActiveToggle_Index(), 0);
}

TEST_F(LanguagePanelAlone, ConfirmBeforeAFileIsReadKeepsTheStoredChoiceUnlessOneIsMarked) {
    languages->Set_LanguageID(2);
    ui->LoadUI();
    EXPECT_EQ(Shown(), std::vector<bool>(5, false));  // the scene lists no languages
    LogCapture cap;                                   // no panel switcher in this scene
    ui->NextBut();
    EXPECT_EQ(languages->Get_CurrentLanguageID(), 2);

    // The scene's own list can be chosen from.
    LanguageData english, deutsch;
    english.languageName = "English";
    deutsch.languageName = "Deutsch";
    deutsch.languageId = 1;
    languages->languageSourceData.languageList = {english, deutsch};
    ui->LoadUI();
    EXPECT_EQ(Shown(), (std::vector<bool>{true, true, false, false, false}));
    Row(1)->ModifyToggle_ActiveStatus(true);
    ui->NextBut();
    EXPECT_EQ(languages->Get_CurrentLanguageID(), 1);
    EXPECT_FALSE(languages->IsLanguageFileRead());
}

}  // namespace
