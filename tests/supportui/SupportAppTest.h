#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/Engine.h"
#include "kit/MainPanelEnum.h"
#include "net/WebClient.h"
#include "support/ServiceFixture.h"
#include "support/TestSupport.h"
#include "ui/Driver.h"

namespace supportui {

inline const std::string kCanvas = "MainScene/Canvas/";
inline const std::string kPopup = kCanvas + "NotificationUIManager/NotificationPopup";
inline const std::string kMenu = kCanvas + "HamburgerMenuPanel";
inline const std::string kMenuEntries = kMenu + "/HamburgerBox/HamburgerContent/Entries/";
inline const std::string kPrefs = kCanvas + "MenuBarPanel";
inline const std::string kFaq = kCanvas + "FAQPanel";
inline const std::string kFaqBars = kFaq + "/Body/FAQScroll/Viewport/Content/";
inline const std::string kForm = kCanvas + "FAQAssistantPanel";
std::string PanelPath(MainPanelEnum panel);

// The real app (main scene, manual clock) against the real content service over the packed
// samples, with a fresh data directory; the support settings point at `assistanceUrl` when set.
class SupportAppTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void StartAndWaitFor(MainPanelEnum panel);
    // Frames until `condition` holds; network work needs wall-clock time, so frames yield briefly.
    bool RunUntil(const std::function<bool()>& condition, int maxFrames = 3000);
    void Seconds(double seconds);
    std::vector<std::string> ShownPanels() const;
    std::string TextAt(const std::string& path) const;
    // Runs frames until the slide-in menu has finished sliding.
    void OpenMenu();

    std::unique_ptr<testsupport::ServiceFixture> service;
    std::unique_ptr<testsupport::TempDir> data;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<WebClient> web;
    std::unique_ptr<Driver> driver;
};

}  // namespace supportui
