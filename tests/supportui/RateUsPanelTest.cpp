// The rating panel in a scene of its own (the procedure scene places the same panel): stars,
// the comment deciding submission, the confirmation, one "Rating" event and the 2-second
// thank-you before returning to the procedure end panel.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "CollectorService.h"
#include "analytics/AnalyticsClient.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "kit/UiKit.h"
#include "localisation/NotificationUIManager.h"
#include "support/AnalyticsEvents.h"
#include "support/RateUsPanelUI.h"
#include "support/SupportPanelBuilder.h"
#include "support/TestSupport.h"
#include "ui/Canvas.h"
#include "ui/Driver.h"
#include "ui/Image.h"
#include "ui/RectTransform.h"
#include "ui/Text.h"

using supportui::CollectorService;

namespace {

// Builds a small scene around the rating panel and follows a rating from the tapped star to the
// event stored by a real collector process. Clicks and typing go through the driver; the panel
// opens the confirmation pop-up, whose first button sends the event and whose second drops it. Two
// kinds of time are in play: the scene moves only when a test steps the engine, while the
// analytics client delivers in real time and has to be waited for. Leaving the panel is replaced
// by a counter, so tests can check when and how often it happens.
const std::string kPanel = "RateUsScene/Canvas/RateUsPanel";
const std::string kPopup = "RateUsScene/Canvas/NotificationUIManager/NotificationPopup";

class RateUsPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The analytics component and the notification manager are reached through static state
        // that outlives a test. It is cleared before the scene is built and again in TearDown(),
        // so nothing points into an engine that is gone.
        AnalyticsEvents::ResetForTests();
        NotificationUIManager::Instance.reset();
        ASSERT_TRUE(collector.Start());
        AnalyticsClient::Options options;
        options.directory = dir.path();
        options.collectorUrl = collector.AnalyticsUrl();
        options.linger = 0;
        client = std::make_unique<AnalyticsClient>(options);

        // With the manual clock, time in the scene passes only through Step(). The two seconds of
        // thanks can be tested exactly and without waiting for them.
        engine = std::make_unique<Engine>(std::make_unique<ManualClock>());
        Scene& scene = engine->CreateScene("RateUsScene");
        // Objects are created and connected to each other inside this batch. LoadUI() and the
        // first step come after EndBatch(), when the panel and the pop-up are complete.
        engine->BeginBatch();
        GameObject::Create("AnalyticsEvents", scene)->AddComponent<AnalyticsEvents>();
        GameObject* canvas = GameObject::Create("Canvas", scene);
        canvas->AddComponent<Canvas>()->referenceResolution = {UiKit::kReferenceWidth,
                                                               UiKit::kReferenceHeight};
        UiKit::RectOf(canvas);
        GameObject* panel = UiKit::Panel(canvas, "RateUsPanel");
        ui = BuildRateUsPanel(panel);
        // Takes the place of the switch to the procedure end panel. The panel therefore stays
        // usable after "leaving", which the test of the back button relies on.
        ui->procedureEndSwitch = [this] { ++returnsToEnd; };
        // The confirmation pop-up, as the procedure scene's notification service shows it.
        GameObject* notifierObj = GameObject::Create("NotificationUIManager", canvas);
        UiKit::RectOf(notifierObj)->Stretch();
        auto* notifier = notifierObj->AddComponent<NotificationUIManager>();
        UiKit::PopupCard popup = UiKit::Popup(notifierObj, "NotificationPopup");
        // The pop-up starts hidden, so finding it in a test means that the panel asked for
        // confirmation.
        popup.root->SetActive(false);
        notifier->notificationMessageObject = popup.root;
        notifier->notificationHeaderTxt = popup.header;
        notifier->notificatinMessageTxt = popup.message;
        notifier->firstButton = popup.firstButton->gameObject();
        notifier->secondButton = popup.secondButton->gameObject();
        Ref<NotificationUIManager> n(notifier);
        popup.firstButton->onClick.AddListener([n] { n->ClickActionButton1(); });
        popup.secondButton->onClick.AddListener([n] { n->ClickActionButton2(); });
        engine->EndBatch();
        driver = std::make_unique<Driver>(*engine);
        ui->LoadUI();
        engine->Step();
    }
    void TearDown() override {
        // The order matters: the driver works on the engine and goes first, then the engine with
        // its scene, then the client. Leaving this to the destructors would be too late, because
        // the static state below must be cleared after the scene has gone.
        driver.reset();
        engine.reset();
        client.reset();
        AnalyticsEvents::ResetForTests();
        NotificationUIManager::Instance.reset();
    }
    // One flag per star from left to right; a star counts as lit when it shows the panel's
    // highlight sprite.
    std::vector<bool> Highlighted() const {
        std::vector<bool> out;
        for (const auto& star : ui->startObj)
            out.push_back(star->GetComponent<Image>()->sprite == ui->highlightSpr);
        return out;
    }
    // Waits in real time until the client has nothing left to deliver, or until the given seconds
    // are over, and returns what the collector has by then. It does not fail by itself on a
    // timeout, so callers check the number of events.
    std::vector<nlohmann::ordered_json> StoredAfter(double seconds) {
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < until && client->PendingEvents() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return collector.StoredEvents();
    }

    CollectorService collector;
    testsupport::TempDir dir;
    std::unique_ptr<AnalyticsClient> client;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<Driver> driver;
    // Owned by the scene, so it is valid only until TearDown() destroys the engine.
    RateUsPanelUI* ui = nullptr;
    int returnsToEnd = 0;
};

TEST_F(RateUsPanelTest, StarsLightUpToTheOneTappedLast) {
    // Taps count from 0 and ratings from 1, so Star_2 gives 3. The order 2, 0, 4 makes the rating
    // go down as well as up: the tap on the first star must switch the second and third off again.
    struct Case {
        int tap;
        int count;
        std::vector<bool> lit;
    } taps[] = {{2, 3, {true, true, true, false, false}},
                {0, 1, {true, false, false, false, false}},
                {4, 5, {true, true, true, true, true}}};
    for (const auto& t : taps) {
        SCOPED_TRACE(t.tap);
        ASSERT_TRUE(driver->Click(kPanel + "/Body/Stars/Star_" + std::to_string(t.tap)));
        EXPECT_EQ(ui->rateCount, t.count);
        EXPECT_EQ(Highlighted(), t.lit);
    }
    // Loading the panel again clears the earlier rating, so a second visit does not start with the
    // stars of the first.
    ui->LoadUI();
    EXPECT_EQ(ui->rateCount, 0);
    EXPECT_EQ(Highlighted(), std::vector<bool>(5, false));
}

TEST_F(RateUsPanelTest, OnlyTheCommentDecidesWhetherTheRatingCanBeSent) {
    ASSERT_TRUE(driver->Click(kPanel + "/Body/Stars/Star_3"));
    // With true the typed text replaces what is in the field, so an empty string empties it. The
    // same call further down takes the comment away again.
    ASSERT_TRUE(driver->Type(kPanel + "/Body/rateInputField", "", true));
    EXPECT_FALSE(ui->submitBut->interactable);  // stars without a comment
    EXPECT_EQ(ui->imgObjLists[0]->color, ui->normalColor);
    ASSERT_TRUE(driver->Type(kPanel + "/Body/rateInputField", "Clear steps"));
    EXPECT_TRUE(ui->submitBut->interactable);
    // The colour of the button's image has to follow its state, so that it also looks as if it can
    // be pressed.
    EXPECT_EQ(ui->imgObjLists[0]->color, ui->highlightColor);
    ASSERT_TRUE(driver->Type(kPanel + "/Body/rateInputField", "", true));
    EXPECT_FALSE(ui->submitBut->interactable);
}

TEST_F(RateUsPanelTest, YesSendsOneRatingThenThanksForTwoSecondsAndReturns) {
    // The second star, hence "2" in the stored event.
    ASSERT_TRUE(driver->Click(kPanel + "/Body/Stars/Star_1"));
    ASSERT_TRUE(driver->Type(kPanel + "/Body/rateInputField", "Très clair, merci"));
    ASSERT_TRUE(driver->Click(kPanel + "/Body/submitBut"));
    EXPECT_EQ(driver->GetText(kPopup + "/Card/Header").text, "Confirm Submission");
    EXPECT_EQ(driver->GetText(kPopup + "/Card/Message").text,
              "Please confirm to submit the feedback about your experience.");
    ASSERT_TRUE(driver->Click(kPopup + "/Card/Buttons/FirstButton"));
    EXPECT_TRUE(driver->IsShown(kPanel + "/RateSuccessPopUp"));
    EXPECT_EQ(returnsToEnd, 0);
    // 110 steps of 1/60 s stay just under two seconds. The 15 that follow bring the total to
    // 125/60 = 2.08 s, just past them, so a delay that is clearly shorter or longer fails on one
    // side or the other.
    for (int i = 0; i < 110; ++i) engine->Step(1.0 / 60.0);  // 1.83 s
    EXPECT_EQ(returnsToEnd, 0);
    for (int i = 0; i < 15; ++i) engine->Step(1.0 / 60.0);
    EXPECT_EQ(returnsToEnd, 1);

    auto stored = StoredAfter(20);
    ASSERT_EQ(stored.size(), 1u) << collector.Log();
    EXPECT_EQ(stored[0]["name"], "Rating");
    // Comparing the dumped text also fixes the order of the two keys, the count being a string and
    // not a number, and the accented letter arriving unchanged.
    EXPECT_EQ(stored[0]["parameters"].dump(), R"({"RatingCount":"2","Comments":"Très clair, merci"})");
}

TEST_F(RateUsPanelTest, ACommentWithoutStarsIsSentAsZeroAndNoSendsNothing) {
    // Back leaves for the procedure end panel.
    ASSERT_TRUE(driver->Click(kPanel + "/Header/BackBut"));
    EXPECT_EQ(returnsToEnd, 1);

    ASSERT_TRUE(driver->Type(kPanel + "/Body/rateInputField", "No stars from me"));
    ASSERT_TRUE(driver->Click(kPanel + "/Body/submitBut"));
    ASSERT_TRUE(driver->Click(kPopup + "/Card/Buttons/SecondButton"));
    EXPECT_FALSE(driver->IsShown(kPanel + "/RateSuccessPopUp"));
    EXPECT_TRUE(ui->submitBut->interactable);  // the panel stays as it was
    // Checked at once, without waiting: after "no" the client must not even have an event in its
    // queue.
    EXPECT_EQ(client->PendingEvents(), 0u);

    // The comment is still in the field after the refusal, so the same text can be submitted again
    // without typing.
    ASSERT_TRUE(driver->Click(kPanel + "/Body/submitBut"));
    ASSERT_TRUE(driver->Click(kPopup + "/Card/Buttons/FirstButton"));
    auto stored = StoredAfter(20);
    // Two submissions but one "yes", so there is one event.
    ASSERT_EQ(stored.size(), 1u);
    // A missing rating is sent as the text "0" and not left out, so every event has the same
    // parameters.
    EXPECT_EQ(stored[0]["parameters"]["RatingCount"], "0");
}

}  // namespace
