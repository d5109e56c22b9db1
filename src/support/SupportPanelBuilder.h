#pragma once

#include <string>
#include <vector>

class FAQAssistantPanelUI;
class FAQPanelUI;
class GameObject;
class GearDropDown;
class HamburgerMenuPanelUI;
class MenuBarPanel;
class MainPanelSwitcher;
class RateUsPanelUI;

// Builders of the support subsystem's widgets, in Fixlane's look. Object names follow the fields
// and handlers that use them, so the Driver and headless scripts find them by path.

// The help page inside `panel` (main panel FAQPanel): a header "Header" with the gear "GearBut",
// and a scrolled column "Body/FAQScroll/Viewport/Content" of four sections "Bar_0".."Bar_3"
// (feedback, assistance, how-to guides, questions and answers). Each section has its header
// button "Head" (bound to ClickDropDown), its arrow "Head/Arrow" and its content area "Content";
// the questions are a nested list "Bar_3/Content/Questions" of sections "Question_<i>". The
// assistance section holds "AssistantBut"; the feedback section a support link "SupportLink".
// Texts bind to the FAQPanel block.
FAQPanelUI* BuildFAQPanel(GameObject* panel);

// The assistance form inside `panel` (main panel FAQAssistantPanel): "BackBut", and in the scrolled
// column "Body/Viewport/Content" the fields "nameInputField", "emailInputField" and
// "contentInputField" (multi-line), their ready-state underlines, and "submitBut".
FAQAssistantPanelUI* BuildFAQAssistantPanel(GameObject* panel);

// The preferences menu inside the menu bar object: a header with "BackBut", sections "Bar_0"
// (support), "Bar_1" (about), "Bar_2" (your data), and the links "TermsAndConditionBut" and
// "PrivacyPolicyBut". Texts bind to the Preferences block.
MenuBarPanel* BuildMenuBarPanel(GameObject* menuBar);

// The slide-in menu's entries inside its content object: a title and one row per entry, named
// after its handler ("Home_But", "FAQ_But", ..., "ContactVornSupport" as a support mail link),
// and a close control. Texts bind to the HamburgerMenuPanel block.
HamburgerMenuPanelUI* BuildHamburgerMenu(GameObject* content, MainPanelSwitcher* switcher);

// A menu control "MenuBut" (three bars) on the header bar of every main panel that has one: at the
// left, or just right of the back control. It opens the slide-in menu.
void AddMenuButtons(MainPanelSwitcher& switcher);

// The rating panel inside `panel` (the procedure scene's RateUsPanel, or a test scene): header with
// "BackBut", five stars "Stars/Star_<i>", the comment "rateInputField", "submitBut" and the hidden
// thank-you pop-up "RateSuccessPopUp".
RateUsPanelUI* BuildRateUsPanel(GameObject* panel, int starCount = 5);

// One expandable section under `parent`: a white tile with a header button (title and arrow) 140
// tall and a content area; `items` become its content items (text widgets, one per string).
struct SectionParts {
    GearDropDown* dropDown = nullptr;
    GameObject* head = nullptr;
    GameObject* content = nullptr;
    class Text* title = nullptr;
    std::vector<class Text*> items;
};
SectionParts BuildSection(GameObject* parent, const std::string& name, const std::string& title,
                          const std::vector<std::string>& items, float width);

// The load operations of these panels, for the panel switcher's table (by panel id).
class MainPanelLoads;
void AddPanelLoad(MainPanelLoads& loads, FAQAssistantPanelUI* panel);
void AddPanelLoad(MainPanelLoads& loads, FAQPanelUI* panel);
