/*
 * Holds the English interface texts as compile-time constants, grouped by the screen that shows
 * them. Being inline, they can be included from several source files and still have one
 * definition. Nothing here is computed, but some texts quote labels or repeat facts found in
 * others, so a change of wording often has to be made in more than one place.
 */
#pragma once

#include <string>

// The help page, the preferences menu and the slide-in menu in English: the texts their widgets are
// made with, in the order of the FAQPanel, Preferences and HamburgerMenuPanel blocks. The builders
// then write the English block of the built-in language file over them (so that file's wording
// wins); a test keeps the two the same.
namespace HelpContent {

// --- help page (FAQPanel block) ---
inline constexpr const char* kTitle = "Help & FAQ";
// The help sections follow the positions FAQBarPosition returns: Feedback 0, Need Assistance 1,
// How-To Guides 2 and Frequently Asked Questions 3. Moving a section on the page means changing
// that mapping too.
inline constexpr const char* kFeedbackTitle = "Feedback";
inline constexpr const char* kFeedbackText =
    "We read every comment. Tell us which procedures helped, where a step was unclear, or what you would "
    "like Fixlane to cover next. After each installation you can also rate the procedure you followed.";
inline constexpr const char* kFeedbackLink = "E-mail the support team";
inline constexpr const char* kAssistanceTitle = "Need Assistance";
// Names the three inputs of FAQAssistantPanelUI. The form asks for less than this text does: it
// can be submitted without a name.
inline constexpr const char* kAssistanceText =
    "Stuck on a step or unsure about a part? Send our technicians your name, your e-mail address and a "
    "description of the problem. We reply by e-mail, usually within one working day.";
inline constexpr const char* kAssistanceButton = "Request Assistance";
inline constexpr const char* kGuidesTitle = "How-To Guides";
// Each entry is one guide: its title up to the first "\n", then its numbered steps, one to a line.
// Neighbouring literals join into one string and only a comma ends an entry, so a lost comma would
// silently merge two guides and leave three instead of four. A literal that breaks off inside a
// sentence needs its trailing space, or two words run together. The step numbers are part of the
// text and have to be renumbered by hand. The guides also quote labels such as kMenuSaved.
inline constexpr const char* kGuides[] = {
    "Choose your system\n1. Tap Choose Your System on the home screen.\n2. Pick the product family, then the "
    "form factor or category.\n3. Pick your model and, where asked, its type or variant.",
    "Download a model\n1. On the model screen, tap Proceed.\n2. Enter the service tag from the label on your "
    "system.\n3. Confirm the download. The model stays on this device for use without a network.",
    "Follow a procedure\n1. Choose removal or installation, then confirm the part.\n2. Gather the tools "
    "shown "
    "and place the system as pictured.\n3. Point the camera at the system: tags mark every screw, latch and "
    "cable.\n4. Read every caution before you go on to the next step.",
    "Use saved procedures\n1. Open Saved Procedures from the home screen or the menu.\n2. Tap a model to "
    "open "
    "it, even offline.\n3. Delete a model you no longer need to free the space it takes.",
};
inline constexpr const char* kQuestionsTitle = "Frequently Asked Questions";
// Keeps a question and its answer together, so the two cannot get out of step when entries are
// added or moved.
struct Question {
    const char* question;
    const char* answer;
};
// The array takes its size from the initialiser, here six pairs, so code that loops over it picks
// up a new entry without a separate count. The answer about the language names the menu entry
// kMenuLanguage, and the one about recorded data covers the same ground as kDataText.
inline constexpr Question kQuestions[] = {
    {"Do I need an Internet connection?",
     "Only to download a model and to play its clips. Models you have downloaded open from Saved Procedures "
     "without a network."},
    {"Where do I find the service tag?",
     "On the label on the bottom or the back of your system. It has at least six letters and digits."},
    {"What if my system looks different?",
     "Stop and check that the model shown matches your system. If it does and a part still looks different, "
     "send an assistance request before you go on."},
    {"Which data does Fixlane record?",
     "The models you download and open, the steps you view, the service tags you enter and your ratings. "
     "Nothing stored on your computer is read."},
    {"How do I change the language?", "Open the menu, choose Language, pick a language and confirm it."},
    {"Can I undo a removal?",
     "Yes. Run the installation procedure of the same part: it shows the removal steps in reverse order."},
};

// --- preferences menu (Preferences block) ---
inline constexpr const char* kPreferencesTitle = "Preferences";
// The sections come in the order support, about, data. HamburgerMenuPanelUI::AboutFixlane_But
// expands the section at index 1, which is the place "About" has in this order.
inline constexpr const char* kSupportTitle = "Support";
inline constexpr const char* kSupportText =
    "Questions about a repair or about the app? Our support team answers by e-mail.";
inline constexpr const char* kSupportLink = "Contact Vorn Support";
inline constexpr const char* kAboutTitle = "About Fixlane";
inline constexpr const char* kAboutText =
    "Fixlane guides you through removing and installing the parts of desktops, laptops and servers, step by "
    "step, with the part shown in 3D and short clips of the work.";
inline constexpr const char* kDataTitle = "Your Data";
// States the same facts as the answer on recorded data in kQuestions; the two should change
// together.
inline constexpr const char* kDataText =
    "Downloaded models stay on this device. Fixlane sends usage events (models downloaded and opened, steps "
    "viewed, service tags and ratings) to improve its content.";
inline constexpr const char* kTermsLink = "Terms of Use";
inline constexpr const char* kPrivacyLink = "Privacy Policy";

// --- slide-in menu (HamburgerMenuPanel block) ---
inline constexpr const char* kMenuTitle = "Fixlane";
// Several menu labels repeat a section title as a separate constant: kMenuFaq and kQuestionsTitle,
// for example, or kMenuAbout and kAboutTitle. Changing one does not change the other.
inline constexpr const char* kMenuHome = "Home";
inline constexpr const char* kMenuChooseSystem = "Choose Your System";
inline constexpr const char* kMenuSaved = "Saved Procedures";
inline constexpr const char* kMenuFaq = "Frequently Asked Questions";
inline constexpr const char* kMenuGuides = "How-To Guides";
inline constexpr const char* kMenuFeedback = "Feedback";
inline constexpr const char* kMenuAssistance = "Need Assistance";
inline constexpr const char* kMenuLanguage = "Language";
inline constexpr const char* kMenuAbout = "About Fixlane";
inline constexpr const char* kMenuContact = "Contact Vorn Support";
inline constexpr const char* kMenuClose = "Close";

}  // namespace HelpContent
