// The scene's own English texts are the English block of the language file: a language that lacks
// a block shows the same English wording as English itself.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Scene.h"
#include "formats/BuiltInTexts.h"
#include "localisation/LanguageManager.h"
#include "localisation/NotificationUIManager.h"
#include "localisation/NotificationUIManager_LandScape.h"
#include "support/MainSceneEnv.h"

namespace {

using namespace scenetest;

// The texts a panel's holder shows, in its binding order.
std::vector<std::string> BoundTexts(GameObject* panel) {
    std::vector<std::string> out;
    auto* holder = panel ? panel->GetComponent<LanguageTextHolder>() : nullptr;
    if (!holder) return out;
    for (const TextRefHolder& h : holder->textRefHoldersList) {
        if (Text* t = h.plainTxtRef.get())
            out.push_back(t->text);
        else if (Text* r = h.richTxtRef.get())
            out.push_back(r->text);
    }
    return out;
}

std::vector<std::string> BoundTexts(const LanguageTextHolder& holder) {
    return BoundTexts(holder.gameObject());
}

// Every holder of the built scene that binds one block (all but the notification pop-ups', whose
// block is the one raised) says which, and starts with that block's English texts, fitted to its
// widgets as a load would fit them.
TEST(BuiltInTexts, EveryHolderOfTheSceneStartsWithItsBlocksEnglishTexts) {
    AppRun run;
    ASSERT_NE(run.Start(), nullptr);
    int checked = 0;
    for (LanguageTextHolder* holder : FindObjectsOfType<LanguageTextHolder>(true)) {
        GameObject* go = holder->gameObject();
        SCOPED_TRACE(go->Path());
        if (go->GetComponent<NotificationUIManager>() || go->GetComponent<NotificationUIManager_LandScape>())
            continue;
        ASSERT_TRUE(holder->builtInBlock) << "a holder whose builder gave it no block (UseBuiltInTexts)";
        const std::vector<std::string>* english = BuiltInTexts::English(*holder->builtInBlock);
        ASSERT_NE(english, nullptr) << "block " << static_cast<int>(*holder->builtInBlock);
        std::vector<std::string> expected(holder->textRefHoldersList.size());
        for (std::size_t i = 0; i < expected.size() && i < english->size(); ++i) expected[i] = (*english)[i];
        EXPECT_EQ(BoundTexts(*holder), expected);
        ++checked;
    }
    EXPECT_GE(checked, 10);
}

TEST(BuiltInTexts, EveryPanelsOwnTextsAreTheEnglishBlockOfTheLanguageFile) {
    AppRun run;
    ASSERT_NE(run.Start(), nullptr);  // no service: no language file is read
    run.Frames(2);
    LanguageManager* language = LanguageManager::Instance();
    PanelManager_Main* panels = PanelManager_Main::Instance.get();
    ASSERT_TRUE(language && panels);
    ASSERT_FALSE(language->IsLanguageFileRead());

    // Each panel as the scene shows it before any language file is read.
    std::vector<std::vector<std::string>> own(kMainPanelCount);
    for (int i = 0; i < kMainPanelCount; ++i) {
        panels->SwitchPanels(static_cast<MainPanelEnum>(i));
        own[i] = BoundTexts(panels->panelList[i].get());
    }

    // The same panels in English from the sample language file.
    testsupport::WriteFile(language->languageLocalPath,
                           testsupport::ReadFile(testsupport::SourceDir() / "samples/language.json"));
    ASSERT_TRUE(language->ReadLanguage_Details());
    ASSERT_EQ(language->CurrentLanguageId(), 0);
    int compared = 0;
    for (int i = 0; i < kMainPanelCount; ++i) {
        const auto panel = static_cast<MainPanelEnum>(i);
        SCOPED_TRACE(MainPanelName(panel));
        panels->SwitchPanels(panel);
        const auto english = BoundTexts(panels->panelList[i].get());
        EXPECT_EQ(own[i], english);
        if (!english.empty()) ++compared;
    }
    EXPECT_GE(compared, 7) << "fewer localised panels than the main scene has";
}

}  // namespace
