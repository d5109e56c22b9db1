/*
 * Drives the service tag panel inside a running app that is pointed at a service fixture. SetUp
 * starts the app, chooses a model through JsonManager and switches to the panel; the tests then
 * type and click through the driver and read the panel's state. They cover upper-casing, the
 * length check, when the submit button is usable and where cancel leads. The app's state sits in
 * shared instances such as JsonManager and PanelManager_Main, which the tests read and change
 * directly.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/UIManager_Main.h"
#include "catalogue/JsonManager.h"
#include "content/DownloadPopUpPanelUI.h"
#include "kit/MainPanelEnum.h"
#include "support/MainSceneEnv.h"
#include "support/ServiceFixture.h"
#include "support/ServiceTagPanelUI.h"
#include "ui/Button.h"
#include "ui/Image.h"

namespace {

using namespace scenetest;

class ServiceTag : public ::testing::Test {
public:
    // The order matters: the service has to be up before its address goes into the settings, and
    // the settings must be in place before the app starts.
    void SetUp() override {
        service = std::make_unique<testsupport::ServiceFixture>();
        ASSERT_TRUE(service->ok()) << service->error();
        run = std::make_unique<AppRun>();
        PointSettingsAt(service->BaseUrl());
        ASSERT_NE(run->Start(), nullptr);
        ASSERT_TRUE(run->RunUntil([] { return PanelShown(MainPanelEnum::WelcomePanel); }));
        // Cimrat Server's CS 220, as the model panel leaves it on proceed.
        JsonManager& json = *JsonManager::Instance();
        // The product index 2 and model index 0 decide the series and model names that the first
        // test expects in the download pop-up.
        json.GetCurrentProductData(2);
        json.GetProductList();
        json.UpdateModelIndex(0);
        json.UpdateCurrentModelType();
        PanelManager_Main::Instance->SwitchPanels(MainPanelEnum::ServiceTagPanel);
        run->Frames(2);
    }
    // The app goes first, while the service it talks to still exists. After a failed SetUp either
    // pointer may be empty, and reset then does nothing.
    void TearDown() override {
        run.reset();
        service.reset();
    }
    // Looks the panel up on each call; it can only be used once the app has started.
    ServiceTagPanelUI& ui() { return *UIManager_Main::Instance->serviceTagPanelUIRef; }
    std::string FieldPath() { return ui().tagInputField->gameObject()->Path(); }

    std::unique_ptr<testsupport::ServiceFixture> service;
    std::unique_ptr<AppRun> run;
};

TEST_F(ServiceTag, TagsAreUpperCasedAndTooShortOnesAreRefused) {
    ASSERT_TRUE(PanelShown(MainPanelEnum::ServiceTagPanel));
    EXPECT_FALSE(ui().submitBut->interactable) << "nothing typed yet";
    EXPECT_EQ(ui().imgObjLists.at(0)->color, ui().normalColor);

    ASSERT_TRUE(run->driver().Type(FieldPath(), "abc12").ok);
    EXPECT_EQ(ui().tagInputField->text(), "ABC12");
    // Five characters already enable the button: the length is checked on the click, not while
    // typing.
    EXPECT_TRUE(ui().submitBut->interactable);
    EXPECT_EQ(ui().imgObjLists.at(0)->color, ui().highlightColor);
    ASSERT_TRUE(run->driver().Click(ui().submitBut->gameObject()->Path()).ok);
    EXPECT_TRUE(ui().serviceTagValPoopUp->activeSelf()) << "five characters are too few";
    EXPECT_FALSE(ui().downloadPopUp->activeSelf());
    ui().ServiceTagPopUp_close();
    EXPECT_FALSE(ui().serviceTagValPoopUp->activeSelf());

    // Type appends by default, so this adds the sixth character. Five are refused and six
    // accepted, which pins the limit from both sides.
    ASSERT_TRUE(run->driver().Type(FieldPath(), "x").ok);
    EXPECT_EQ(ui().tagInputField->text(), "ABC12X");
    ASSERT_TRUE(run->driver().Click(ui().submitBut->gameObject()->Path()).ok);
    EXPECT_FALSE(ui().serviceTagValPoopUp->activeSelf());
    ASSERT_TRUE(ui().downloadPopUp->activeSelf());
    auto* popUp = ui().downloadPopUp->GetComponent<DownloadPopUpPanelUI>();
    EXPECT_EQ(popUp->seriesTxt->text, "Cimrat Server Series");
    EXPECT_EQ(popUp->modelNameTxt->text, "CS 220");
    // The picture arrives from the picture host into the picture folder.
    ASSERT_TRUE(run->RunUntil([&] {
        // Until the download is done the sprite may be empty or the placeholder, so both are ruled
        // out before the file is looked for.
        return popUp->modelImg->sprite &&
               popUp->modelImg->sprite != AppManager::Instance()->productPlaceHolderSpr;
    }));
    EXPECT_TRUE(FileSystem::FileExists(JsonManager::Instance()->GetProductImage_LocalDirectory() +
                                       "Cimrat_CS220.png"));
}

TEST_F(ServiceTag, AnEmptyTagLeavesTheLookUpUnavailableAndLoadingEmptiesIt) {
    ASSERT_TRUE(run->driver().Type(FieldPath(), "abcdef").ok);
    // The third argument makes Type replace the text instead of appending, so the field ends up
    // empty.
    ASSERT_TRUE(run->driver().Type(FieldPath(), "", true).ok);
    EXPECT_FALSE(ui().submitBut->interactable);
    EXPECT_EQ(ui().imgObjLists.at(0)->color, ui().normalColor);
    // Fills the field again, since it was just emptied and LoadUI would otherwise have nothing to
    // clear.
    ASSERT_TRUE(run->driver().Type(FieldPath(), "abcdef").ok);
    ui().LoadUI();
    EXPECT_EQ(ui().tagInputField->text(), "");
    EXPECT_FALSE(ui().submitBut->interactable);
}

TEST_F(ServiceTag, CancelReturnsToTheModelChoiceByTypeIndex) {
    struct Case {
        const char* what;
        bool hasTypes;
        int typeIndex;
        std::optional<MainPanelEnum> shown;  // none: the panel stays
    };
    // The first case pairs no types with index 5 to show that the index does not matter then. With
    // types, 0 and 1 choose a panel and 2 leaves the current one.
    const std::vector<Case> cases = {
        {"no types", false, 5, MainPanelEnum::ModelSelectionPanel},
        {"types on the type panel", true, 0, MainPanelEnum::ModelTypeSelectionPanel},
        {"types on the variant panel", true, 1, MainPanelEnum::ModelVariantPanel},
        {"any other type index", true, 2, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs this fresh start: the third leaves the variant panel showing, and the
        // fourth expects to stay on the service tag panel.
        PanelManager_Main::Instance->SwitchPanels(MainPanelEnum::ServiceTagPanel);
        JsonManager::Instance()->currentModelType->IsTypeAvaiable = c.hasTypes;
        JsonManager::Instance()->currentModelType->typeIndex = c.typeIndex;
        ui().CancelBut();
        EXPECT_EQ(PanelManager_Main::Instance->currentPanelIndex,
                  static_cast<int>(c.shown.value_or(MainPanelEnum::ServiceTagPanel)));
    }
}

}  // namespace
