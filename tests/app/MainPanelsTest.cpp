// The panel switcher and the welcome, terms and home panels of the real main scene.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "AppTestEnv.h"
#include "app/AppManager.h"
#include "app/AppVersionData.h"
#include "app/PanelManager_Main.h"
#include "app/TermsAndConditionsPanelUI.h"
#include "app/UIManager_Main.h"
#include "device/Device.h"
#include "kit/ConstantVariable.h"
#include "storage/PlayerPrefs.h"
#include "support/TestSupport.h"
#include "ui/RawImage.h"
#include "video/MediaPlayer.h"

using namespace apptest;

namespace {

const std::string kWelcome = PanelPath(MainPanelEnum::WelcomePanel);
const std::string kTerms = PanelPath(MainPanelEnum::TermsAndConditionsPanel);
const std::string kHome = PanelPath(MainPanelEnum::HomeScreenPanel);
// The bar is not among the panels that ShownPanels reports, so tests check it by its path.
const std::string kMenuBar = kCanvas + "MenuBarPanel";

// Both accessors dereference a class-wide Instance, so tests call them after StartAndWaitFor has
// brought up the main scene.
class MainPanelsTest : public AppTest {
protected:
    PanelManager_Main& panels() { return *PanelManager_Main::Instance; }
    TermsAndConditionsPanelUI& terms() { return *UIManager_Main::Instance->termsAndConditionPanelUIRef; }
};

TEST_F(MainPanelsTest, SwitchPanelsShowsExactlyThePanelOfTheValue) {
    StartAndWaitFor(MainPanelEnum::WelcomePanel);
    // Start-up has already switched panels, so the first expected previous index is read from the
    // manager rather than assumed. After that each pass expects the value of the pass before it.
    int previous = panels().currentPanelIndex;
    for (int value = 0; value < kMainPanelCount; ++value) {
        SCOPED_TRACE(value);
        panels().SwitchPanels(static_cast<MainPanelEnum>(value));
        // The variant panel (14) is shown like every other.
        EXPECT_EQ(ShownPanels(), std::vector<std::string>{MainPanelName(static_cast<MainPanelEnum>(value))});
        EXPECT_EQ(panels().currentPanelIndex, value);
        EXPECT_EQ(panels().previousPanelIndex, previous);
        previous = value;
    }
    // These values have no panel: one below the range, one just past its end and one far beyond.
    // The switch hides what was shown, yet currentPanelIndex keeps the raw value instead of being
    // clamped or left alone.
    for (int outside : {-1, kMainPanelCount, 99}) {
        SCOPED_TRACE(outside);
        panels().SwitchPanels(static_cast<MainPanelEnum>(outside));
        EXPECT_TRUE(ShownPanels().empty());
        EXPECT_EQ(panels().currentPanelIndex, outside);
    }
}

TEST_F(MainPanelsTest, SwitchingLeavesTheMenuBarAndHidesTheSlideInMenu) {
    StartAndWaitFor(MainPanelEnum::WelcomePanel);
    // Both menus are opened first so that the switch has something to act on: the bar must survive
    // it and the slide-in menu must not.
    panels().Enable_Preferences();
    panels().Open_HamburgerMenu();
    panels().SwitchPanels(MainPanelEnum::HomeScreenPanel);
    EXPECT_TRUE(driver->IsShown(kMenuBar));
    EXPECT_FALSE(driver->IsShown(kCanvas + "HamburgerMenuPanel"));
}

TEST_F(MainPanelsTest, AcceptingTheTermsFromTheWelcomeFlowStoresDoneAndGoesHome) {
    StartAndWaitFor(MainPanelEnum::WelcomePanel);
    ASSERT_TRUE(driver->Click(kWelcome + "/Body/TermsAndConditionBut"));
    EXPECT_EQ(ShownPanels(), std::vector<std::string>{"TermsAndConditionsPanel"});
    EXPECT_TRUE(driver->IsShown(kTerms + "/Body/TermsScroll/Viewport/Content/androidPanel"));
    EXPECT_FALSE(driver->IsShown(kTerms + "/Body/TermsScroll/Viewport/Content/iosPanel"));
    // Looking at the terms stores nothing; the key appears once the agree button is clicked. A
    // test for the key's absence here keeps the later "Done" from passing on a value written too
    // early.
    EXPECT_FALSE(PlayerPrefs::HasKey(ConstantVariable::TermsConditionViewedStatus));

    ASSERT_TRUE(driver->Click(kTerms + "/Body/Iagree"));
    EXPECT_EQ(PlayerPrefs::GetString(ConstantVariable::TermsConditionViewedStatus), "Done");
    EXPECT_EQ(ShownPanels(), std::vector<std::string>{"HomeScreenPanel"});
    // Stored for the next start.
    env->ReopenPrefs();
    // ReopenPrefs reads the preferences back from their file, so this fails if "Done" was held in
    // memory and never written.
    EXPECT_EQ(PlayerPrefs::GetString(ConstantVariable::TermsConditionViewedStatus), "Done");
}

TEST_F(MainPanelsTest, TermsBackReturnsToWelcome) {
    StartAndWaitFor(MainPanelEnum::WelcomePanel);
    ASSERT_TRUE(driver->Click(kWelcome + "/Body/TermsAndConditionBut"));
    // Leaving through the header goes back to the welcome panel without counting as consent, so
    // the key must still be absent.
    ASSERT_TRUE(driver->Click(kTerms + "/Header/BackButton"));
    EXPECT_EQ(ShownPanels(), std::vector<std::string>{"WelcomePanel"});
    EXPECT_FALSE(PlayerPrefs::HasKey(ConstantVariable::TermsConditionViewedStatus));
}

TEST_F(MainPanelsTest, TermsFromTheMenuBarSayBackStoreNothingAndReturnToTheMenuBar) {
    // Without the terms block the panel shows its own labels, so both of them can be read.
    EditJson(kLanguagePath, [](nlohmann::json& j) {
        // The block is removed for each language in the file, whichever one the app picks. The
        // edit comes before StartAndWaitFor, because the app loads its texts during start-up.
        for (auto& language : j["languageList"]) {
            auto& blocks = language["panelList"];
            // erase returns the iterator after the removed element, so the loop advances by itself
            // only when it keeps a block. Advancing after an erase as well would skip the next
            // block.
            for (auto it = blocks.begin(); it != blocks.end();)
                it = (*it)["panelID"] == static_cast<int>(LanguageEnum::TermsOfUsePanel) ? blocks.erase(it)
                                                                                         : it + 1;
        }
    });
    StartAndWaitFor(MainPanelEnum::WelcomePanel);

    // The menu bar hides itself before it opens the terms.
    terms().LoadFrom_MenuBar();
    EXPECT_TRUE(driver->IsShown(kTerms));
    EXPECT_TRUE(driver->IsShown(kWelcome));  // not switched: the terms lie over it
    // Both panels are shown at once, so their order among the siblings decides which one lies on
    // top.
    EXPECT_GT(driver->Find(kTerms)->GetSiblingIndex(), driver->Find(kWelcome)->GetSiblingIndex());
    EXPECT_EQ(TextAt(kTerms + "/Body/Iagree"), "Back");
    EXPECT_TRUE(driver->IsShown(kTerms + "/Body/TermsScroll/Viewport/Content/androidPanel"));
    EXPECT_FALSE(terms().isFromWelcomePanel);

    // The same button that stores consent in the welcome flow acts as a back button here: it
    // closes the terms, brings the menu bar back and leaves the preference unset.
    ASSERT_TRUE(driver->Click(kTerms + "/Body/Iagree"));
    EXPECT_FALSE(driver->IsShown(kTerms));
    EXPECT_TRUE(driver->IsShown(kMenuBar));
    EXPECT_TRUE(driver->IsShown(kWelcome));
    EXPECT_FALSE(PlayerPrefs::HasKey(ConstantVariable::TermsConditionViewedStatus));

    // Through the switcher the first-use label comes back.
    panels().SwitchPanels(MainPanelEnum::TermsAndConditionsPanel);
    EXPECT_EQ(TextAt(kTerms + "/Body/Iagree"), "I agree");
    EXPECT_TRUE(terms().isFromWelcomePanel);
}

TEST_F(MainPanelsTest, WelcomeButtons) {
    StartAndWaitFor(MainPanelEnum::WelcomePanel);
    ASSERT_TRUE(driver->Click(kWelcome + "/Header/MenuBarBut"));
    EXPECT_TRUE(driver->IsShown(kMenuBar));
    EXPECT_EQ(ShownPanels(), std::vector<std::string>{"WelcomePanel"});
    // The preferences menu covers the panel until it is closed.
    EXPECT_FALSE(driver->Click(kWelcome + "/Body/NextBut"));
    ASSERT_TRUE(driver->Click(kMenuBar + "/Header/BackBut"));
    EXPECT_FALSE(driver->IsShown(kMenuBar));
    ASSERT_TRUE(driver->Click(kWelcome + "/Body/NextBut"));
    EXPECT_EQ(ShownPanels(), std::vector<std::string>{"ProductPanel"});
}

TEST_F(MainPanelsTest, HomeButtonsChooseWhereTheAppReturnsAfterThePlayer) {
    // With the terms already accepted, start-up ends on the home panel instead of the welcome
    // panel, so this must be stored before the app starts.
    PlayerPrefs::SetString(ConstantVariable::TermsConditionViewedStatus, "Done");
    StartAndWaitFor(MainPanelEnum::HomeScreenPanel);
    AppManager* app = AppManager::Instance();

    ASSERT_TRUE(driver->Click(kHome + "/Body/SavedProcedure_But"));
    EXPECT_TRUE(app->isViaSavedProcedureScreen);
    EXPECT_EQ(ShownPanels(), std::vector<std::string>{"OfflineModelPanel"});

    // Each round goes home through the switcher, since the click before it left another panel
    // showing. The saved-procedure button comes first, so the next check sees the flag go from
    // true back to false.
    panels().SwitchPanels(MainPanelEnum::HomeScreenPanel);
    ASSERT_TRUE(driver->Click(kHome + "/Body/ChooseSystem_But"));
    EXPECT_FALSE(app->isViaSavedProcedureScreen);
    EXPECT_EQ(ShownPanels(), std::vector<std::string>{"ProductPanel"});

    panels().SwitchPanels(MainPanelEnum::HomeScreenPanel);
    ASSERT_TRUE(driver->Click(kHome + "/Body/FAQ_But"));
    EXPECT_FALSE(app->isViaSavedProcedureScreen);
    EXPECT_EQ(ShownPanels(), std::vector<std::string>{"FAQPanel"});

    panels().SwitchPanels(MainPanelEnum::HomeScreenPanel);
    ASSERT_TRUE(driver->Click(kHome + "/Header/GearBut"));
    EXPECT_TRUE(driver->IsShown(kMenuBar));
}

TEST_F(MainPanelsTest, VersionLabel) {
    EXPECT_EQ(AppVersionData::VersionLabel(), "Fixlane Version 1.5.4");
    PlayerPrefs::SetString(ConstantVariable::TermsConditionViewedStatus, "Done");
    StartAndWaitFor(MainPanelEnum::HomeScreenPanel);
    // One check ties the label to the version the application reports, the other pins the literal
    // text. Changing the version means updating the literals in this test.
    EXPECT_EQ(TextAt(kHome + "/Body/VersionTxt"), "Fixlane Version " + Application::version());
    EXPECT_EQ(TextAt(kHome + "/Body/VersionTxt"), "Fixlane Version 1.5.4");
}

struct LanguageCase {
    int languageId;
    const char* welcomeTitle;
    const char* homeTitle;
    // Lets the test framework print a failing case as "language 1" rather than as the raw bytes of
    // the struct.
    friend std::ostream& operator<<(std::ostream& os, const LanguageCase& c) {
        return os << "language " << c.languageId;
    }
};

// MainPanelsTest already derives from the framework's Test class, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class StoredLanguageTest : public MainPanelsTest, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(StoredLanguageTest, PanelsSpeakTheStoredLanguage) {
    // Stored before the start so that the first panels already appear in this language. The terms
    // are not accepted here, which is why start-up ends on the welcome panel.
    PlayerPrefs::SetInt(ConstantVariable::LanguageSelectionKey, GetParam().languageId);
    StartAndWaitFor(MainPanelEnum::WelcomePanel);
    EXPECT_EQ(TextAt(kWelcome + "/Header/Title"), GetParam().welcomeTitle);
    panels().SwitchPanels(MainPanelEnum::HomeScreenPanel);
    EXPECT_EQ(TextAt(kHome + "/Header/Title"), GetParam().homeTitle);
}

INSTANTIATE_TEST_SUITE_P(SampleLanguages, StoredLanguageTest,
                         ::testing::Values(LanguageCase{0, "Welcome", "Home"},
                                           LanguageCase{1, "Willkommen", "Start"},
                                           LanguageCase{2, "Bienvenido", "Inicio"}));

TEST_F(MainPanelsTest, OverviewClipPlaysFullScreenInLandscapeAndClosesToPortrait) {
    StartAndWaitFor(MainPanelEnum::WelcomePanel);
    const std::string overlay = "MainScene/LandscapeCanvas/FullScreenVideo";
    EXPECT_FALSE(driver->IsShown("MainScene/LandscapeCanvas"));

    ASSERT_TRUE(driver->Click(kWelcome + "/Body/VideoOverViewBut"));
    EXPECT_TRUE(driver->IsShown(overlay));
    EXPECT_EQ(Screen::orientation(), ScreenOrientation::LandscapeLeft);
    auto* media = driver->Find(overlay)->GetComponent<MediaPlayer>();
    ASSERT_NE(media, nullptr);
    // Opened at the end of the frame, from the welcome-video host.
    env->Frames(1);
    EXPECT_EQ(media->mediaPath(), service->WelcomeUrl() + "WelcomeAssistantOverView.mp4");
    // The wait also ends on an error, so a clip that fails is reported with its message at once
    // instead of after all the frames. 6000 frames are 100 s on the manual clock.
    ASSERT_TRUE(env->RunUntil([&] { return media->isPlaying() || media->hasError(); }, 6000));
    EXPECT_FALSE(media->hasError()) << media->error();

    ASSERT_TRUE(driver->Click(overlay + "/CloseButton"));
    EXPECT_FALSE(driver->IsShown(overlay));
    EXPECT_FALSE(driver->IsShown("MainScene/LandscapeCanvas"));
    // Closing has to undo the whole of opening: the landscape canvas, the screen orientation and
    // the open clip, with the welcome panel still the one shown.
    EXPECT_EQ(Screen::orientation(), ScreenOrientation::Portrait);
    EXPECT_FALSE(media->isOpen());
    EXPECT_EQ(ShownPanels(), std::vector<std::string>{"WelcomePanel"});
}

TEST_F(MainPanelsTest, ClosingTheOverlayBeforeTheClipOpensCancelsIt) {
    StartAndWaitFor(MainPanelEnum::WelcomePanel);
    const std::string overlay = "MainScene/LandscapeCanvas/FullScreenVideo";
    auto* media = driver->Find(overlay)->GetComponent<MediaPlayer>();
    ASSERT_NE(media, nullptr);
    // Both within one frame: the clip would open at its end.
    panels().EnableFullScreen_Video(service->WelcomeUrl() + "WelcomeAssistantOverView.mp4");
    panels().DisableFullScreen_Video();
    // Several frame ends go by here, so an opening that was still pending would have run before
    // the checks below.
    env->Frames(5);
    EXPECT_FALSE(media->isOpen());
    EXPECT_EQ(media->mediaPath(), "");
    EXPECT_FALSE(driver->IsShown(overlay));
    EXPECT_EQ(Screen::orientation(), ScreenOrientation::Portrait);
}

// Clip addresses that cannot play leave the overlay black, never white, and its close button
// closes at once: a FIFO is refused before opening, and a host that takes the request and never
// answers is left behind by closing rather than waited for.
TEST_F(MainPanelsTest, TheOverlayShowsBlackAndClosesAtOnceWhateverTheClipDoes) {
    StartAndWaitFor(MainPanelEnum::WelcomePanel);
    const std::string overlay = "MainScene/LandscapeCanvas/FullScreenVideo";
    auto* media = driver->Find(overlay)->GetComponent<MediaPlayer>();
    auto* surface = driver->Find(overlay + "/Picture")->GetComponent<RawImage>();
    ASSERT_NE(media, nullptr);
    ASSERT_NE(surface, nullptr);

    testsupport::TempDir dir;
    const std::string fifo = (dir / "overview.mp4").string();
    // Opening a FIFO for reading normally blocks until something opens it for writing. Nothing
    // does so here, so a player that tried would freeze the frame loop.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Listens and never accepts: the request goes out and no answer ever comes.
    const int silent = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // The port stays zero, so the system picks a free one at bind; getsockname then reads it back
    // for the address.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // The system completes connections for a listening socket by itself, up to the backlog, so the
    // client connects and sends although accept is never called.
    ASSERT_EQ(listen(silent, 4), 0);
    socklen_t len = sizeof addr;
    getsockname(silent, reinterpret_cast<sockaddr*>(&addr), &len);
    const std::string silentUrl =
        "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/overview.mp4";

    // Pixels are four bytes with alpha last, and black means 0, 0, 0, 255. A transparent 0, 0, 0,
    // 0 fails, and so does a texture without pixels. The texture is looked up on each call because
    // the surface may be given another one.
    auto black = [&] {
        const auto& px = surface->texture->pixels();
        if (px.empty()) return false;
        for (std::size_t i = 0; i < px.size(); i += 4)
            if (px[i] || px[i + 1] || px[i + 2] || px[i + 3] != 255) return false;
        return true;
    };
    // Both addresses go through the same player, so the second pass also shows that a refused clip
    // does not spoil the next one. Its first check of the picture covers what closing left behind.
    for (const std::string& address : {fifo, silentUrl}) {
        SCOPED_TRACE(address);
        EXPECT_TRUE(black());
        panels().EnableFullScreen_Video(address);
        env->Frames(5);
        EXPECT_TRUE(driver->IsShown(overlay));
        EXPECT_EQ(surface->texture, media->texture());
        EXPECT_TRUE(black());
        // The caption says why: the FIFO is refused, the silent host is still being waited for.
        const bool refused = address == fifo;
        // For the FIFO this waits until the error caption appears. For the silent host it asks for
        // the caption to be hidden, which can hold on the first try. 600 frames are 10 s on the
        // manual clock.
        ASSERT_TRUE(
            env->RunUntil([&] { return driver->IsShown(overlay + "/Status/ErrorTxt") == refused; }, 600));
        EXPECT_EQ(driver->IsShown(overlay + "/Status/LoadingTxt"), !refused);
        // In the second pass the request is still unanswered at this point, so closing must drop
        // it without waiting for the host.
        ASSERT_TRUE(driver->Click(overlay + "/CloseButton"));
        EXPECT_FALSE(driver->IsShown(overlay));
        EXPECT_FALSE(media->isOpen());
        EXPECT_TRUE(black());
    }
    EXPECT_TRUE(media->hasError() || !media->isOpen());
    // The socket stays open until both passes are done; closed earlier, the connection would be
    // refused and the player would report an error instead of waiting.
    close(silent);
}

}  // namespace
