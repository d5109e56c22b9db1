// The notification services of the real main scene, driven through their buttons.

#include "localisation/NotificationUIManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppTestEnv.h"
#include "app/PanelManager_Main.h"
#include "device/Device.h"
#include "localisation/NotificationUIManager_LandScape.h"

using namespace apptest;

namespace {

// A block no language of the file defines, so the texts passed are the ones shown.
constexpr LanguageEnum kUnlocalised = LanguageEnum::PoopUpPanel_DownloadConfirmation;

// Before the app starts, the fixture cuts one text block out of each language, so a notification
// raised with that block's id shows the caller's own texts. Callbacks made by Record leave their
// names in calls, which lets a test check both which of them ran and how often.
class NotificationTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // A fatal failure in the base set-up only returns from that function, so without this
        // check the code below would run on a half-built environment.
        if (HasFatalFailure()) return;
        // The file is edited before the start, because the app fetches it while starting up.
        EditJson(kLanguagePath, [](nlohmann::json& j) {
            for (auto& language : j["languageList"]) {
                auto& panels = language["panelList"];
                // erase returns the element after the one removed, so the iterator moves on by
                // itself only when nothing was erased. Two matching panels side by side are both
                // removed.
                for (auto it = panels.begin(); it != panels.end();)
                    it = (*it)["panelID"] == static_cast<int>(kUnlocalised) ? panels.erase(it) : it + 1;
            }
        });
        StartAndWaitFor(MainPanelEnum::WelcomePanel);
    }

    NotificationUIManager& notifier() { return *NotificationUIManager::Instance; }
    std::vector<std::string> calls;
    // The returned function keeps its own copy of the name but points back to the fixture, so it
    // may only run while the test is alive.
    std::function<void()> Record(std::string name) {
        return [this, name] { calls.push_back(name); };
    }
};

TEST_F(NotificationTest, OneButtonFormShowsTheTextsPassedAndRunsItsCallbackOnce) {
    notifier().SetNotification(kUnlocalised, "Header", "Message", "Ok", Record("ok"));
    EXPECT_TRUE(driver->IsShown(kPopup));
    EXPECT_EQ(TextAt(kPopupHeader), "Header");
    EXPECT_EQ(TextAt(kPopupMessage), "Message");
    EXPECT_EQ(TextAt(kPopupFirst), "Ok");
    EXPECT_FALSE(driver->IsShown(kPopupSecond));

    ASSERT_TRUE(driver->Click(kPopupFirst));
    // No frame is stepped between the click and this check: the pop-up must already be hidden when
    // Click returns.
    EXPECT_FALSE(driver->IsShown(kPopup));
    EXPECT_EQ(calls, std::vector<std::string>{"ok"});
    // The action stays until the next notification: the button (bound in the scene) runs it again.
    notifier().ClickActionButton1();
    EXPECT_EQ(calls, (std::vector<std::string>{"ok", "ok"}));
}

TEST_F(NotificationTest, EmptySecondLabelGivesOneButtonEvenWithASecondCallback) {
    // The empty label decides the form, not the callback: "no" is passed but dropped, so the
    // stored second action stays empty.
    notifier().SetNotification(kUnlocalised, "H", "M", "Yes", Record("yes"), "", Record("no"));
    EXPECT_FALSE(driver->IsShown(kPopupSecond));
    EXPECT_FALSE(notifier().buttonClickAction2);
    // The second button is hidden, so its handler is called directly. It has to cope with an empty
    // action, since calling an empty std::function throws.
    notifier().ClickActionButton2();
    EXPECT_TRUE(calls.empty());
}

TEST_F(NotificationTest, TwoButtonFormRunsTheButtonClicked) {
    struct Case {
        std::string path;
        std::vector<std::string> expected;
    };
    for (const Case& c : {Case{kPopupFirst, {"yes"}}, Case{kPopupSecond, {"no"}}}) {
        SCOPED_TRACE(c.path);
        // Both passes share one fixture. Without clearing, the second pass would find "yes" and
        // "no" where it expects "no" alone.
        calls.clear();
        notifier().SetNotification(kUnlocalised, "Download in Progress",
                                   "Are you sure you want to cancel the download procedure?", "Yes",
                                   Record("yes"), "No", Record("no"));
        EXPECT_TRUE(driver->IsShown(kPopupSecond));
        EXPECT_EQ(TextAt(kPopupFirst), "Yes");
        EXPECT_EQ(TextAt(kPopupSecond), "No");
        ASSERT_TRUE(driver->Click(c.path));
        EXPECT_FALSE(driver->IsShown(kPopup));
        EXPECT_EQ(calls, c.expected);
    }
}

TEST_F(NotificationTest, SecondCallbackNoneOnlyHidesThePopUp) {
    // The reverse of an empty label with a callback: here the label alone is enough to show the
    // second button, and clicking it has nothing to run.
    notifier().SetNotification(kUnlocalised, "H", "M", "Yes", Record("yes"), "Later");
    ASSERT_TRUE(driver->IsShown(kPopupSecond));
    EXPECT_EQ(TextAt(kPopupSecond), "Later");
    ASSERT_TRUE(driver->Click(kPopupSecond));
    EXPECT_FALSE(driver->IsShown(kPopup));
    EXPECT_TRUE(calls.empty());
}

TEST_F(NotificationTest, ANewNotificationReplacesTheOneShownAndOnlyItsCallbacksRun) {
    // The first notification has two buttons and the next one has one, so a label, button or
    // action left over from the first would be noticed.
    notifier().SetNotification(kUnlocalised, "First", "first message", "A1", Record("a1"), "A2",
                               Record("a2"));
    notifier().SetNotification(kUnlocalised, "Second", "second message", "B1", Record("b1"));
    EXPECT_EQ(TextAt(kPopupHeader), "Second");
    EXPECT_EQ(TextAt(kPopupMessage), "second message");
    EXPECT_EQ(TextAt(kPopupFirst), "B1");
    EXPECT_FALSE(driver->IsShown(kPopupSecond));
    {
        auto r = driver->Click(kPopupFirst);
        ASSERT_TRUE(r) << r.message;
    }
    EXPECT_EQ(calls, std::vector<std::string>{"b1"});
    // The replaced pop-up's second action is gone, not just hidden.
    notifier().ClickActionButton2();
    EXPECT_EQ(calls, std::vector<std::string>{"b1"});
}

TEST_F(NotificationTest, ACallbackMayRaiseTheNextNotification) {
    int shown = 0;
    // Declared before it is assigned, because the lambda passes itself on as the next callback. It
    // has to be captured by reference, as a copy taken here would still be empty.
    std::function<void()> again;
    again = [&] {
        ++shown;
        notifier().SetNotification(kUnlocalised, "Again " + std::to_string(shown), "M", "Next", again);
    };
    notifier().SetNotification(kUnlocalised, "Start", "M", "Next", again);
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(driver->Click(kPopupFirst));
        // This holds only if a click hides the old pop-up before it runs the callback. In the
        // other order the hide would close the notification just raised.
        EXPECT_TRUE(driver->IsShown(kPopup));
        EXPECT_EQ(TextAt(kPopupHeader), "Again " + std::to_string(i));
    }
}

TEST_F(NotificationTest, ResetAndDisable) {
    notifier().SetNotification(kUnlocalised, "H", "M", "Yes", Record("yes"), "No", Record("no"));
    notifier().DisableNotification();
    EXPECT_FALSE(driver->IsShown(kPopup));
    // Hiding forgets nothing.
    notifier().ClickActionButton1();
    EXPECT_EQ(calls, std::vector<std::string>{"yes"});

    // Unlike hiding, a reset also empties the first label and drops both stored actions.
    notifier().ResetNotification();
    EXPECT_FALSE(driver->IsShown(kPopup));
    EXPECT_EQ(TextAt(kPopupFirst + "/Label"), "");
    EXPECT_FALSE(notifier().buttonClickAction);
    EXPECT_FALSE(notifier().buttonClickAction2);
}

TEST_F(NotificationTest, ALocalisedBlockReplacesTheTextsInTheHoldersOrder) {
    // English block 3 has a header, a message and one label: the second label is emptied.
    notifier().SetNotification(LanguageEnum::PoopUpPanel_InterNetIssue, "h", "m", "b1", Record("b1"), "b2",
                               Record("b2"));
    // The texts come from the language file and "h", "m" and "b1" are not shown, yet the callbacks
    // remain the caller's: the click below still records "b1".
    EXPECT_EQ(TextAt(kPopupHeader), "Internet Connection Error");
    EXPECT_EQ(TextAt(kPopupMessage), "Please verify you are connected to the Internet and try again");
    EXPECT_EQ(TextAt(kPopupFirst), "Retry");
    EXPECT_EQ(TextAt(kPopupSecond + "/Label"), "");
    ASSERT_TRUE(driver->Click(kPopupFirst));
    EXPECT_EQ(calls, std::vector<std::string>{"b1"});
}

TEST_F(NotificationTest, LandscapeTwinShowsTheTextsAsPassed) {
    PanelManager_Main::Instance->ChangeOrientation_Video(false);
    ASSERT_TRUE(NotificationUIManager_LandScape::Instance);
    auto& land = *NotificationUIManager_LandScape::Instance;
    const std::string popup = "MainScene/LandscapeCanvas/NotificationUIManager_LandScape/NotificationPopup";

    land.SetNotification("First", "m", "A1", Record("a1"), "A2", Record("a2"));
    // This form takes no block id, so even a header that matches a localised one is shown as
    // passed. "Cancel" comes without a callback, so the click below would record "a2" if the first
    // notification's action had survived.
    land.SetNotification("Internet Connection Error", "Try again", "Retry", Record("retry"), "Cancel");
    EXPECT_TRUE(driver->IsShown(popup));
    EXPECT_EQ(TextAt(popup + "/Card/Header"), "Internet Connection Error");
    EXPECT_EQ(TextAt(popup + "/Card/Buttons/FirstButton"), "Retry");
    EXPECT_EQ(TextAt(popup + "/Card/Buttons/SecondButton"), "Cancel");
    ASSERT_TRUE(driver->Click(popup + "/Card/Buttons/SecondButton"));
    EXPECT_FALSE(driver->IsShown(popup));
    EXPECT_TRUE(calls.empty());
    land.ClickActionButton1();
    EXPECT_EQ(calls, std::vector<std::string>{"retry"});
    // The portrait pop-up is not involved.
    EXPECT_FALSE(driver->IsShown(kPopup));
}

}  // namespace
