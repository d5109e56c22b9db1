// The help page in the real main scene: which section each way of opening it expands, the page
// layout as numbers, the nested questions, and its texts in every language of the sample file.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "SupportAppTest.h"
#include "app/PanelManager_Main.h"
#include "app/UIManager_Main.h"
#include "device/Device.h"
#include "engine/GameObject.h"
#include "kit/ConstantVariable.h"
#include "localisation/LanguageTextHolder.h"
#include "storage/PlayerPrefs.h"
#include "support/FAQPanelUI.h"
#include "support/GearDropDown.h"
#include "support/HamburgerMenuPanelUI.h"
#include "support/MenuBarPanel.h"
#include "support/NestedPanel.h"
#include "ui/ScrollRect.h"
#include "ui/Text.h"
#include "ui/UILayout.h"

using namespace supportui;

namespace {

GearDropDown* Section(const Ref<RectTransform>& bar) {
    return bar->gameObject()->GetComponent<GearDropDown>();
}

// One flag per section in the order of barList, which is also the order of the names Bar_0 to
// Bar_3 in the scene.
std::vector<bool> Expanded(const FAQPanelUI& page) {
    std::vector<bool> out;
    for (const auto& b : page.barList) out.push_back(Section(b)->isExpanded);
    return out;
}

// The strings of one block of one language in samples/language.json.
std::vector<std::string> SampleBlock(const std::string& language, const std::string& block) {
    // Looks the block up by language name and then by panel name. If either is not in the file,
    // the result is an empty list.
    auto file =
        nlohmann::json::parse(testsupport::ReadFile(testsupport::SourceDir() / "samples" / "language.json"));
    for (const auto& l : file["languageList"])
        if (l["languageName"] == language)
            for (const auto& p : l["panelList"])
                if (p["panelName"] == block) return p["panelDataList"].get<std::vector<std::string>>();
    return {};
}

// Keeps the holder's order, so a comparison with SampleBlock checks each text against the entry at
// the same position.
std::vector<std::string> HolderTexts(const LanguageTextHolder& holder) {
    std::vector<std::string> out;
    for (const auto& entry : holder.textRefHoldersList) out.push_back(entry.plainTxtRef->text);
    return out;
}

class HelpPageTest : public SupportAppTest {
protected:
    // The preferences are written before the app starts, so that it finds them on the way up. With
    // the default of -1 no language is stored at all.
    void Start(int languageId = -1) {
        PlayerPrefs::SetString(ConstantVariable::TermsConditionViewedStatus, "true");
        if (languageId >= 0) PlayerPrefs::SetInt(ConstantVariable::LanguageSelectionKey, languageId);
        StartAndWaitFor(MainPanelEnum::HomeScreenPanel);
    }
    FAQPanelUI& page() { return *UIManager_Main::Instance->fAQPanelUIRef; }
};

TEST_F(HelpPageTest, LoadBarExpandsTheSectionItsValueNames) {
    Start();
    PanelManager_Main::Instance->SwitchPanels(MainPanelEnum::FAQPanel);
    // The value is not the index of the section: 0 opens the last one and 3 the first, while 1 and
    // 2 open the section with their own number. 4 and -1 name no section and must leave all four
    // closed.
    struct Case {
        int value;
        std::vector<bool> expanded;
    } cases[] = {
        {0, {false, false, false, true}},  {1, {false, true, false, false}},
        {2, {false, false, true, false}},  {3, {true, false, false, false}},
        {4, {false, false, false, false}}, {-1, {false, false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        page().ClickDropDown(0);
        page().ClickDropDown(2);  // left open from before: LoadBar collapses everything first
        page().LoadBar(static_cast<FAQBAREnum>(c.value));
        EXPECT_EQ(Expanded(page()), c.expanded);
        // Checks that height, content and arrow agree with the flag, since a section could be
        // marked as expanded and still be drawn closed.
        for (std::size_t i = 0; i < 4; ++i) {
            GearDropDown* d = Section(page().barList[i]);
            EXPECT_FLOAT_EQ(d->Height(), c.expanded[i] ? d->expandSize : d->defaultSize);
            EXPECT_EQ(d->contentRect->gameObject()->activeSelf(), bool(c.expanded[i]));
            // The arrow turns; its glyph stays upright.
            EXPECT_FLOAT_EQ(d->arrowRect->gameObject()->transform().localScale.y,
                            c.expanded[i] ? -1.0f : 1.0f);
            EXPECT_EQ(TextAt(kFaqBars + "Bar_" + std::to_string(i) + "/Head/Arrow/Glyph"),
                      c.expanded[i] ? "\u25B2" : "\u25BC");
        }
    }
}

TEST_F(HelpPageTest, TheSwitcherAloneOpensTheFirstSectionAndTheHomeButtonToo) {
    Start();
    ASSERT_TRUE(driver->Click(PanelPath(MainPanelEnum::HomeScreenPanel) + "/Body/FAQ_But"));
    EXPECT_EQ(ShownPanels(), std::vector<std::string>{"FAQPanel"});
    EXPECT_EQ(Expanded(page()), (std::vector<bool>{true, false, false, false}));
    EXPECT_EQ(TextAt(kFaq + "/Header/Title"), "Help & FAQ");
}

TEST_F(HelpPageTest, ASectionOpenedFromTheMenuIsOnScreenWhereverThePageWasLeftScrolled) {
    Start();
    // "FAQ_But" comes twice on purpose: first on a page not scrolled before, then again after the
    // page has been left at its far end.
    struct Case {
        const char* entry;
        const char* bar;
    } cases[] = {
        {"FAQ_But", "Bar_3"}, {"NeedAssistance_But", "Bar_1"}, {"HowToVideos_But", "Bar_2"},
        {"FAQ_But", "Bar_3"}, {"FeedBack_But", "Bar_0"},
    };
    ScrollRect* scroll = driver->Find(kFaq + "/Body/FAQScroll")->GetComponent<ScrollRect>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        OpenMenu();
        ASSERT_TRUE(driver->Click(kMenuEntries + c.entry));
        ASSERT_TRUE(RunUntil([&] { return driver->IsShown(kFaq); }, 100));
        Seconds(0.5);
        // A layout pass is run first, so that the rectangles read next are up to date.
        UILayout::Compute();
        const Rect view = scroll->viewRect()->screenRect();
        const Rect head =
            driver->Find(kFaqBars + c.bar + "/Head")->GetComponent<RectTransform>()->screenRect();
        // Only the head has to be inside the view, since an expanded section may well be taller
        // than the screen. Half a pixel is allowed for rounding.
        EXPECT_GE(head.yMin(), view.yMin() - 0.5f);
        EXPECT_LE(head.yMax(), view.yMax() + 0.5f);
        // Left at the far end of the page for the next opening, the way a reader leaves it.
        scroll->SetVerticalNormalizedPosition(0);
        OpenMenu();
        ASSERT_TRUE(driver->Click(kMenuEntries + std::string("Home_But")));
        ASSERT_TRUE(
            RunUntil([&] { return driver->IsShown(PanelPath(MainPanelEnum::HomeScreenPanel)); }, 100));
    }
}

TEST_F(HelpPageTest, SectionsStackThirtyApartAndTheirHeightsFollowTheirItems) {
    Start();
    PanelManager_Main::Instance->SwitchPanels(MainPanelEnum::FAQPanel);
    // Each round opens a single section: LoadBar closes the others, the first click closes the one
    // it opened, and the second click opens the section under test.
    for (int open = 0; open < 4; ++open) {
        SCOPED_TRACE(open);
        page().LoadBar(FAQBAREnum::FeedBackBar);
        page().ClickDropDown(0);  // closes the first again
        page().ClickDropDown(open);
        // Running distance from the top of the page. Positions go downwards, so a section is
        // expected at minus this value.
        float y = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            GearDropDown* d = Section(page().barList[i]);
            EXPECT_FLOAT_EQ(page().barList[i]->anchoredPosition.y, -y);
            float items = 0;
            for (const auto& item : d->contentsRect) items += item->rect().height + 60;
            // An item takes its height plus 60, and the section adds 30 at the end. Two items of
            // 100 would give the default size plus 320 plus 30. This is checked for the closed
            // sections too, whose expandSize must be right before they are opened.
            EXPECT_FLOAT_EQ(d->expandSize, d->defaultSize + items + 30);
            y += d->Height() + 30;
        }
        // After the loop the distance includes the 30 behind the last section, so the page ends
        // with that margin.
        EXPECT_FLOAT_EQ(page().scrollContent->rect().height, y);
        // Text items are as tall as their text.
        for (const auto& item : Section(page().barList[2])->contentsRect)
            EXPECT_FLOAT_EQ(item->rect().height,
                            item->gameObject()->GetComponent<Text>()->GetPreferredHeight());
    }
}

TEST_F(HelpPageTest, AQuestionOpensInsideItsSectionAndThePageMakesRoomForIt) {
    Start();
    ASSERT_TRUE(driver->IsShown(PanelPath(MainPanelEnum::HomeScreenPanel)));
    PanelManager_Main::Instance->SwitchPanels(MainPanelEnum::FAQPanel);
    page().LoadBar(FAQBAREnum::FAQBar);
    GearDropDown* questions = Section(page().barList[3]);
    NestedPanel* list = questions->NestedList();
    ASSERT_NE(list, nullptr);
    // The section itself is open here; what is collapsed are the questions inside it.
    const float collapsed = questions->Height();
    float listHeight = 0;
    for (const auto& q : list->barList) listHeight += q->rect().height;
    // Questions stack with no gap between them, unlike the sections of the page, so the list is
    // exactly as high as its questions together.
    EXPECT_FLOAT_EQ(list->scrollContent->rect().height, listHeight);
    // The same sum as for other sections, with the whole list counting as one item: its height
    // plus 60, then 30 at the end.
    EXPECT_FLOAT_EQ(collapsed, questions->defaultSize + listHeight + 60 + 30);

    const std::string question = kFaqBars + "Bar_3/Content/Questions/Question_1";
    ASSERT_TRUE(driver->Click(question + "/Head"));
    GearDropDown* q1 = list->barList[1]->gameObject()->GetComponent<GearDropDown>();
    EXPECT_TRUE(q1->isExpanded);
    EXPECT_TRUE(driver->IsShown(question + "/Content/Item_0"));
    EXPECT_FLOAT_EQ(q1->Height(), q1->expandSize);
    // The third question moves down to make room: it starts after the closed first question and
    // the full expanded height of the second.
    EXPECT_FLOAT_EQ(list->barList[2]->anchoredPosition.y,
                    -(list->barList[0]->rect().height + q1->expandSize));
    // The section grows by exactly what the question gained. With a question going from 100 to
    // 400, it would be 300 higher than before.
    EXPECT_FLOAT_EQ(questions->Height(), collapsed + q1->expandSize - q1->defaultSize);
    EXPECT_EQ(TextAt(question + "/Head/Title"), "Where do I find the service tag?");
}

TEST_F(HelpPageTest, TheSampleLanguageFileCarriesEveryTextOfTheHelpAndMenusInEachLanguage) {
    Start();
    UIManager_Main& ui = *UIManager_Main::Instance;
    // Pairs a block name of the language file with the holder that shows it. The names need not
    // match the panel: "Preferences" belongs to the menu bar panel.
    struct Block {
        std::string name;
        LanguageTextHolder* holder;
    } blocks[] = {{"FAQPanel", ui.fAQPanelUIRef->langHolderRef.get()},
                  {"Preferences", ui.menuBarPanelUIRef->langHolderRef.get()},
                  {"HamburgerMenuPanel", ui.HamburgerMenuPanelUIRef->langHolderRef.get()}};
    for (const auto& b : blocks) {
        SCOPED_TRACE(b.name);
        // Before any binding the scene shows the English texts, which are the English block.
        EXPECT_EQ(HolderTexts(*b.holder), SampleBlock("English", b.name));
        for (const char* language : {"Deutsch", "Español"}) {
            SCOPED_TRACE(language);
            auto texts = SampleBlock(language, b.name);
            // Texts and labels correspond by position, so a block with a text too few or too many
            // would not line up with its holder.
            EXPECT_EQ(texts.size(), b.holder->textRefHoldersList.size());
            for (const auto& t : texts) EXPECT_FALSE(t.empty());
        }
    }
}

// Language 1 is German. The texts checked come from the header, a section title, a nested question
// and a button, so the language has to reach the nested list as well as the page itself.
TEST_F(HelpPageTest, InGermanThePageAndItsQuestionsReadInGerman) {
    Start(1);
    ASSERT_TRUE(driver->Click(PanelPath(MainPanelEnum::HomeScreenPanel) + "/Body/FAQ_But"));
    EXPECT_EQ(TextAt(kFaq + "/Header/Title"), "Hilfe & FAQ");
    EXPECT_EQ(TextAt(kFaqBars + "Bar_3/Head/Title"), "Häufige Fragen");
    EXPECT_EQ(TextAt(kFaqBars + "Bar_3/Content/Questions/Question_0/Head/Title"),
              "Brauche ich eine Internetverbindung?");
    EXPECT_EQ(TextAt(kFaqBars + "Bar_1/Content/AssistantBut/Label"), "Unterstützung anfordern");
}

}  // namespace

namespace {

using namespace supportui;

// Every shown rect under `root`, by path, on screen: what a user sees of a page's layout.
void CollectRects(GameObject* go, const std::string& path, std::vector<std::pair<std::string, Rect>>& out) {
    // An object that is inactive or has no RectTransform ends the walk there, and its children are
    // left out with it.
    auto* rt = go->GetComponent<RectTransform>();
    if (!rt || !go->activeInHierarchy()) return;
    // The parent is recorded before its children and these in their own order, so two walks over
    // an unchanged page give lists that can be compared entry by entry.
    out.push_back({path, rt->screenRect()});
    for (const auto& child : go->children()) CollectRects(child.get(), path + "/" + child->name, out);
}

std::vector<std::pair<std::string, Rect>> PageRects(Driver& driver, const std::string& path) {
    std::vector<std::pair<std::string, Rect>> out;
    // As a frame is drawn: the renderer runs the layout pass first.
    driver.Frames(1);
    UILayout::Compute();
    // If nothing is found at the path, the list stays empty.
    if (GameObject* go = driver.Find(path)) CollectRects(go, path, out);
    return out;
}

void ExpectSameLayout(const std::vector<std::pair<std::string, Rect>>& first,
                      const std::vector<std::pair<std::string, Rect>>& second) {
    // The sizes have to match before the loop, which uses one index for both lists.
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        SCOPED_TRACE(first[i].first);
        EXPECT_EQ(first[i].first, second[i].first);
        EXPECT_NEAR(first[i].second.x, second[i].second.x, 0.5f);
        EXPECT_NEAR(first[i].second.y, second[i].second.y, 0.5f);
        EXPECT_NEAR(first[i].second.width, second[i].second.width, 0.5f);
        EXPECT_NEAR(first[i].second.height, second[i].second.height, 0.5f);
    }
}

// Adds nothing to its base; it gives the layout comparison a suite name of its own.
class FirstShowingTest : public HelpPageTest {};

// A page is laid out the first time it is shown as it is every later time, and after a turn as
// when opened turned, in each language: text heights are measured at the width the text ends up
// with, not before.
TEST_F(FirstShowingTest, TheHelpPageAndThePreferencesLookTheSameTheFirstTimeAsTheSecond) {
    const std::string home = PanelPath(MainPanelEnum::HomeScreenPanel) + "/Body/FAQ_But";
    for (int language : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << "language " << language);
        // A page has just one first showing per run of the app, so each language gets a fresh
        // fixture. The calls pair up with the SetUp the framework ran before the test and the
        // TearDown it runs after it.
        TearDown();
        SetUp();
        Start(language);
        ASSERT_TRUE(driver->Click(home));
        auto helpFirst = PageRects(*driver, kFaq);
        // The page ends within reach: no expanded section runs thousands of pixels down.
        EXPECT_LT(page().scrollContent->rect().height, 4000.0f);
        // Opens the preferences while the help page stays open below them; the turn further down
        // relies on both being open together.
        PanelManager_Main::Instance->GearBut();
        auto prefsFirst = PageRects(*driver, kPrefs);
        EXPECT_LT(UIManager_Main::Instance->menuBarPanelUIRef->scrollContent->rect().height, 2500.0f);
        UIManager_Main::Instance->menuBarPanelUIRef->gameObject()->SetActive(false);

        // Leaves for the home screen and lets two frames pass, so that the next click is a real
        // second showing and not the page still standing open.
        PanelManager_Main::Instance->SwitchPanels(MainPanelEnum::HomeScreenPanel);
        driver->Frames(2);
        ASSERT_TRUE(driver->Click(home));
        ExpectSameLayout(helpFirst, PageRects(*driver, kFaq));
        PanelManager_Main::Instance->GearBut();
        ExpectSameLayout(prefsFirst, PageRects(*driver, kPrefs));

        // Turned with both open, then opened afresh while turned.
        Screen::SetOrientation(ScreenOrientation::LandscapeLeft);
        auto prefsTurned = PageRects(*driver, kPrefs);
        UIManager_Main::Instance->menuBarPanelUIRef->gameObject()->SetActive(false);
        // The help page was open during the turn, so this records how it was laid out again in
        // place. The reopened page below has to match it.
        auto helpTurned = PageRects(*driver, kFaq);
        PanelManager_Main::Instance->SwitchPanels(MainPanelEnum::HomeScreenPanel);
        driver->Frames(2);
        ASSERT_TRUE(driver->Click(home));
        ExpectSameLayout(helpTurned, PageRects(*driver, kFaq));
        PanelManager_Main::Instance->GearBut();
        ExpectSameLayout(prefsTurned, PageRects(*driver, kPrefs));
        // The orientation is set on Screen and not on an object of this app run, so it is turned
        // back to let the next language begin upright.
        Screen::SetOrientation(ScreenOrientation::Portrait);
    }
}

}  // namespace
