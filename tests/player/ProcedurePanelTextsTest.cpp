// The procedure panels in the chosen language: each binds its own block of the language file when
// it loads, and keeps the built-in English texts until a file has been read.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ProcedurePanelsEnv.h"
#include "localisation/LanguageManager.h"

namespace {

using namespace paneltest;
using P = PanelNameEnum;

// The texts of block `block` of language `id` in the repository's language file.
std::vector<std::string> Block(const nlohmann::json& file, int id, int block) {
    for (const auto& language : file["languageList"])
        if (language["languageId"] == id)
            for (const auto& panel : language["panelList"])
                if (panel["panelID"] == block) return panel["panelDataList"].get<std::vector<std::string>>();
    return {};
}

class ProcedurePanelTexts : public ProcedureScene {};

TEST_F(ProcedurePanelTexts, EachPanelShowsItsBlockInTheChosenLanguage) {
    const std::string text =
        testsupport::ReadFile(std::filesystem::path(FIXLANE_SOURCE_DIR) / "samples/language.json");
    const nlohmann::json file = nlohmann::json::parse(text);
    struct Case {
        P panel;
        int block;
        std::vector<std::string> widgets;  // below the panel, in the block's order
    } cases[] = {
        {P::ProcedurePanel, 19, {"Header/Title", "Body/QuestionTxt", "Body/ProceedBut/Label"}},
        {P::PartConfirmationPanel,
         20,
         {"Header/Title", "Body/RunOrder/RemovalTxt", "Body/RunOrder/InstallationTxt",
          "Body/ProceedBut/Label"}},
        {P::ToolsyouWillNeedPanel, 21, {"Header/Title", "Body/HintTxt", "Body/ProceedBut/Label"}},
        {P::PositionSelectionPanel, 22, {"Header/Title", "Body/HintTxt", "Body/ProceedBut/Label"}},
        {P::SafetyPrecausionPanel,
         23,
         {"Header/Title", "Body/CheckList/Check_0/Label", "Body/CheckList/Check_1/Label",
          "Body/CheckList/Check_2/Label", "Body/ProceedBut/Label"}},
    };
    auto check = [&](int language) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(EnumName(c.panel)) + " in language " + std::to_string(language));
            const std::vector<std::string> expected = Block(file, language, c.block);
            ASSERT_EQ(expected.size(), c.widgets.size()) << "one widget per text of the block";
            SwitchTo(c.panel);
            for (std::size_t i = 0; i < c.widgets.size(); ++i) {
                DriverText shown = driver->GetText(PanelPath(c.panel) + "/" + c.widgets[i]);
                ASSERT_TRUE(shown.ok) << shown.message;
                EXPECT_EQ(shown.text, expected[i]) << c.widgets[i];
            }
        }
    };
    check(0);  // the built-in English texts, before any file is read

    engine->BeginBatch();
    auto* language = GameObject::Create("LanguageManager", *engine->GetSceneByName("Managers"))
                         ->AddComponent<LanguageManager>();
    language->SetEnabled(false);  // no fetch: the file is put in place below
    engine->EndBatch();
    testsupport::WriteFile(language->languageLocalPath, text);
    for (int id : {1, 2}) {
        language->Set_LanguageID(id);
        ASSERT_TRUE(language->ReadLanguage_Details());
        check(id);
    }
}

}  // namespace
