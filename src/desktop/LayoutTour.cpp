/*
 * Walks the app through its panels with scripts, collecting layout problems and, if a folder is
 * set, a picture of each panel view checked. RunBuiltIn picks the scripts, RunPart expands and
 * parses one, Run plays it through the script runner, and the runner's fits check calls back into
 * Check. Check adds to the findings and the count that Report prints at the end. A layout problem
 * does not stop the walk, while a step that fails does. The built-in parts depend on each other's
 * end state, so their order matters.
 */
#include "desktop/LayoutTour.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "desktop/FrontEnd.h"
#include "device/Device.h"
#include "localisation/LanguageManager.h"

namespace {

// The walk's shorthands: "C/" the main scene's canvas, "M/" the slide-in menu's entries, "P/" the
// procedure scene's portrait canvas and "L/" its landscape one.
std::string Expand(std::string text) {
    // Each shorthand is two characters ending in a slash, so "click C/ProductPanel" becomes "click
    // MainScene/Canvas/ProductPanel".
    const std::pair<const char*, const char*> shorthands[] = {
        {"M/", "MainScene/Canvas/HamburgerMenuPanel/HamburgerBox/HamburgerContent/Entries/"},
        {"C/", "MainScene/Canvas/"},
        {"P/", "BundleUIScene/Canvas/"},
        {"L/", "BundleUIScene/LandscapeCanvas/"},
    };
    for (const auto& [from, to] : shorthands) {
        const std::string f = from, t = to;
        // A shorthand counts at the very start of the text, as in the bare paths RunBuiltIn
        // expands, or after a space. One straight after a line break is left alone, which suits
        // scripts whose lines begin with a command.
        for (std::size_t at = 0; (at = text.find(f, at)) != std::string::npos;) {
            // Only at the start of a path (after a space), so "P/" inside a name stays.
            if (at > 0 && text[at - 1] != ' ') {
                at += f.size();
                continue;
            }
            text.replace(at, f.size(), t);
            // Continues behind the inserted path, so the replacement itself is not searched for
            // the same shorthand.
            at += t.size();
        }
    }
    return text;
}

// The first start: the welcome panel and the terms, checked in both orientations, to home.
constexpr const char* kFirstStart = R"(wait shown C/WelcomePanel 30
expect fits C/WelcomePanel
orientation landscape
expect fits C/WelcomePanel
orientation portrait
click C/WelcomePanel/Body/TermsAndConditionBut
wait shown C/TermsAndConditionsPanel 5
expect fits C/TermsAndConditionsPanel
orientation landscape
expect fits C/TermsAndConditionsPanel
orientation portrait
click C/TermsAndConditionsPanel/Body/Iagree
wait shown C/HomeScreenPanel 5
)";

// Choosing the language: "{N}" is its place on the language panel.
constexpr const char* kChooseLanguage = R"(click C/HomeScreenPanel/Header/MenuBut
wait shown M/LanguageBut 5
seconds 1
click M/LanguageBut
wait shown C/LanguageSelectionPanel 5
expect fits C/LanguageSelectionPanel
click C/LanguageSelectionPanel/Body/LanguageList/Viewport/Content/LanguageToggle_{N}
click C/LanguageSelectionPanel/Body/NextBut
wait shown C/HomeScreenPanel 5
seconds 1
)";

// The main scene's panels from home and back, in the orientation the walk is in.
constexpr const char* kMainPanels = R"(expect fits C/HomeScreenPanel
# the slide-in menu
click C/HomeScreenPanel/Header/MenuBut
wait shown M/Home_But 5
seconds 1
expect fits C/HamburgerMenuPanel
click M/Home_But
wait hidden M/Home_But 5
# the catalogue: the products, a product's form factors, a factor's models and a model's types,
# the service tag, and a product's categories
click C/HomeScreenPanel/Body/ChooseSystem_But
wait shown C/ProductPanel 5
expect fits C/ProductPanel
click C/ProductPanel/Body/ProductScroll/Viewport/Content/ProductTile_0/productBut
wait shown C/ProductFactorPanel 5
expect fits C/ProductFactorPanel
click C/ProductFactorPanel/Body/Split/TileScroll/Viewport/Content/FactorTile_1
expect fits C/ProductFactorPanel
click C/ProductFactorPanel/Body/Split/TileScroll/Viewport/Content/FactorTile_0
click C/ProductFactorPanel/Body/ProceedBut
wait shown C/ModelSelectionPanel 5
click C/ModelSelectionPanel/Body/ModelScroll/Viewport/Content/ModelTile_1
expect fits C/ModelSelectionPanel
click C/ModelSelectionPanel/Body/ProceedBut
wait shown C/ModelTypeSelectionPanel 5
expect fits C/ModelTypeSelectionPanel
click C/ModelTypeSelectionPanel/Body/TypeScroll/Viewport/Content/TypeTile_0
expect fits C/ModelTypeSelectionPanel
click C/ModelTypeSelectionPanel/Body/ProceedBut
wait shown C/ServiceTagPanel 5
expect fits C/ServiceTagPanel
click C/ServiceTagPanel/Header/MenuBut
wait shown M/ChooseSystem_But 5
seconds 1
click M/ChooseSystem_But
wait shown C/ProductPanel 5
click C/ProductPanel/Body/ProductScroll/Viewport/Content/ProductTile_1/productBut
wait shown C/ProductCategoryPanel 5
expect fits C/ProductCategoryPanel
click C/ProductCategoryPanel/Body/Split/TileScroll/Viewport/Content/CategoryTile_1
expect fits C/ProductCategoryPanel
click C/ProductCategoryPanel/Header/MenuBut
wait shown M/SavedProcedure_But 5
seconds 1
# the saved procedures
click M/SavedProcedure_But
wait shown C/OfflineModelPanel 5
expect fits C/OfflineModelPanel
# the help page: from home, then each section as the menu opens it, and the assistance form
click C/OfflineModelPanel/Header/MenuBut
wait shown M/Home_But 5
seconds 1
click M/Home_But
wait shown C/HomeScreenPanel 5
seconds 1
click C/HomeScreenPanel/Body/FAQ_But
wait shown C/FAQPanel 5
seconds 0.5
expect fits C/FAQPanel
click C/FAQPanel/Body/FAQScroll/Viewport/Content/Bar_3/Head
seconds 0.5
expect fits C/FAQPanel
click C/FAQPanel/Header/MenuBut
wait shown M/NeedAssistance_But 5
seconds 1
click M/NeedAssistance_But
wait shown C/FAQPanel/Body/FAQScroll/Viewport/Content/Bar_1/Content 5
seconds 0.5
expect fits C/FAQPanel
click C/FAQPanel/Body/FAQScroll/Viewport/Content/Bar_1/Content/AssistantBut
wait shown C/FAQAssistantPanel 5
expect fits C/FAQAssistantPanel
click C/FAQAssistantPanel/Header/BackBut
wait shown C/FAQPanel 5
click C/FAQPanel/Header/MenuBut
wait shown M/HowToVideos_But 5
seconds 1
click M/HowToVideos_But
wait shown C/FAQPanel/Body/FAQScroll/Viewport/Content/Bar_2/Content 5
seconds 0.5
expect fits C/FAQPanel
click C/FAQPanel/Header/MenuBut
wait shown M/FeedBack_But 5
seconds 1
click M/FeedBack_But
wait shown C/FAQPanel/Body/FAQScroll/Viewport/Content/Bar_0/Content 5
seconds 0.5
expect fits C/FAQPanel
# the preferences, as the menu's About opens them
click C/FAQPanel/Header/MenuBut
wait shown M/AboutFixlane_But 5
seconds 1
click M/AboutFixlane_But
wait shown C/MenuBarPanel 5
seconds 0.5
expect fits C/MenuBarPanel
click C/MenuBarPanel/Body/PreferencesScroll/Viewport/Content/Bar_0/Head
click C/MenuBarPanel/Body/PreferencesScroll/Viewport/Content/Bar_2/Head
seconds 0.5
expect fits C/MenuBarPanel
click C/MenuBarPanel/Header/BackBut
wait hidden C/MenuBarPanel 5
click C/FAQPanel/Header/MenuBut
wait shown M/Home_But 5
seconds 1
click M/Home_But
wait shown C/HomeScreenPanel 5
seconds 1
)";

// The first language's download of the CS 220 and its procedure up to the end of a removal.
constexpr const char* kDownload = R"(click C/HomeScreenPanel/Body/ChooseSystem_But
wait shown C/ProductPanel 5
click C/ProductPanel/Body/ProductScroll/Viewport/Content/ProductTile_2/productBut
wait shown C/ModelSelectionPanel 5
click C/ModelSelectionPanel/Body/ModelScroll/Viewport/Content/ModelTile_0
click C/ModelSelectionPanel/Body/ProceedBut
wait shown C/ServiceTagPanel 5
type C/ServiceTagPanel/Body/TagBox/tagInputField abc1234
click C/ServiceTagPanel/Body/LookUPBut
wait shown C/ServiceTagPanel/DownloadPopUp 5
expect fits C/ServiceTagPanel/DownloadPopUp
click C/ServiceTagPanel/DownloadPopUp/Card/Buttons/YesBut
)";

// A saved model opened again, for the later languages.
constexpr const char* kOpenSaved = R"(click C/HomeScreenPanel/Body/SavedProcedure_But
wait shown C/OfflineModelPanel 5
click C/OfflineModelPanel/Body/ModelList/Viewport/Content/ModelTile_0
click C/OfflineModelPanel/Body/ProceedBut
)";

// The procedure's panels, each in its own orientation, and back to home.
constexpr const char* kProcedure = R"(wait shown P/ProcedurePanel 120
click P/ProcedurePanel/Body/ProcedureScroll/Viewport/Content/ProcedureCard_2
expect fits P/ProcedurePanel
click P/ProcedurePanel/Body/ProceedBut
wait shown P/PartConfirmationPanel 5
expect fits P/PartConfirmationPanel
click P/PartConfirmationPanel/Body/ProceedBut
wait shown P/ToolsyouWillNeedPanel 5
expect fits P/ToolsyouWillNeedPanel
click P/ToolsyouWillNeedPanel/Body/ProceedBut
wait shown P/PositionSelectionPanel 5
expect fits P/PositionSelectionPanel
click P/PositionSelectionPanel/Body/ProceedBut
wait shown P/SafetyPrecausionPanel 5
toggle P/SafetyPrecausionPanel/Body/CheckList/Check_0 on
toggle P/SafetyPrecausionPanel/Body/CheckList/Check_1 on
toggle P/SafetyPrecausionPanel/Body/CheckList/Check_2 on
expect fits P/SafetyPrecausionPanel
click P/SafetyPrecausionPanel/Body/ProceedBut
wait shown L/NavigationPanel/Foot 5
seconds 0.5
expect fits L/NavigationPanel
click L/NavigationPanel/Foot/RightArrowBut
wait shown L/SequenceContentPanel 5
seconds 0.5
expect fits L/SequenceContentPanel
click L/SequenceContentPanel/ProcedureContent/Content_FrwdBut
expect fits L/SequenceContentPanel
click L/SequenceContentPanel/ProcedureContent/Content_FrwdBut
expect fits L/SequenceContentPanel
click L/SequenceContentPanel/ProcedureContent/Content_FrwdBut
wait shown L/ProcedureEndPanel 5
seconds 0.5
expect fits L/ProcedureEndPanel
# the installation, its diagnostics, its end panel and the rating
click L/ProcedureEndPanel/Body/ButGroup/InstallBut
wait shown L/NavigationPanel/Foot 5
seconds 0.5
click L/NavigationPanel/Foot/RightArrowBut
wait shown L/SequenceContentPanel 5
click L/SequenceContentPanel/ProcedureContent/Content_FrwdBut
click L/SequenceContentPanel/ProcedureContent/Content_FrwdBut
wait shown L/DiagnosticPanel 5
seconds 0.5
expect fits L/DiagnosticPanel
click L/DiagnosticPanel/Body/Buttons/FrwdBut
wait shown L/ProcedureEndPanel 5
seconds 0.5
expect fits L/ProcedureEndPanel
click L/ProcedureEndPanel/Body/ButGroup/RateBut
wait shown P/RateUsPanel 5
seconds 0.5
expect fits P/RateUsPanel
)";

// Turns the driver's result into the kind FX_TRY passes up here, keeping the message of a failure.
Result<void> ToResult(const DriverResult& r) {
    if (r.ok) return Result<void>::Ok();
    return Fail(r.message);
}

}  // namespace

// The options are taken by value so that the fits check can be replaced by this tour's own; one
// set by the caller is overwritten. The lambda returns a copy and leaves `options` intact, so the
// screenshot folder can be read from it whichever member is initialised first. The callback holds
// `this`, so the tour must stay at its address as long as the runner may call it.
LayoutTour::LayoutTour(FrontEnd& frontEnd, ScriptRunner::Options options)
    : frontEnd_(frontEnd), screenshotDir_(options.screenshotDir), runner_(frontEnd, [&] {
          options.fitsCheck = [this](const std::string& path) { return Check(path); };
          return options;
      }()) {}

// Checks one panel as it is shown now and files what does not fit under the current language and
// orientation. Problems found still give a good result, so one walk can gather them all. It fails
// only when the check itself cannot be made or the picture cannot be written.
DriverResult LayoutTour::Check(const std::string& path) {
    std::vector<LayoutProblem> problems;
    // Returns before counting, so a panel that could not be checked takes no number and does not
    // appear in the report's total.
    if (auto shown = runner_.driver().CheckFits(path, problems); !shown) return shown;
    ++checks_;
    std::string view = language_;
    if (!view.empty()) view += ", ";
    // Gives "Deutsch, landscape", or just "landscape" during the first start, when no language has
    // been chosen yet.
    view += Screen::orientation() == ScreenOrientation::Portrait ? "portrait" : "landscape";
    for (auto& p : problems) findings_.push_back({view, std::move(p)});
    return Photograph(path, view);
}

// Without a folder this does nothing and succeeds. The name uses the last part of the path, or the
// whole path if it has no slash, because rfind then gives npos and adding 1 wraps to 0.
DriverResult LayoutTour::Photograph(const std::string& path, const std::string& view) {
    if (screenshotDir_.empty()) return DriverResult::Ok();
    // "007-ProductPanel-Deutsch-landscape.png": in the order seen, named by panel and view.
    std::string name = path.substr(path.rfind('/') + 1) + "-" + view;
    // Spaces, commas and slashes become dashes, the slashes because a language name holding one
    // would otherwise point into another folder.
    for (char& c : name)
        if (c == ' ' || c == ',' || c == '/') c = '-';
    // The comma and space in "ProductPanel-Deutsch, landscape" have become two dashes; runs are
    // cut to one, giving "ProductPanel-Deutsch-landscape".
    name.erase(std::unique(name.begin(), name.end(), [](char a, char b) { return a == '-' && b == '-'; }),
               name.end());
    // Check has already raised the count, so the first picture is 001. Numbers past 999 simply
    // grow wider, and even the longest int with its dash fits in 16 characters.
    char number[16];
    std::snprintf(number, sizeof number, "%03d-", checks_);
    auto written =
        frontEnd_.Screenshot((std::filesystem::path(screenshotDir_) / (number + name + ".png")).string());
    if (!written) return DriverResult::Fail(written.ErrorText());
    return DriverResult::Ok();
}

// Success means every step could be carried out, not that every panel fitted; the findings have to
// be read from Report. Findings and count are not reset here, so they add up over several runs.
Result<void> LayoutTour::Run(const std::vector<ScriptStep>& steps) {
    ScriptRunner::Outcome outcome = runner_.Run(steps);
    if (!outcome.ok) return Fail("the walk stopped at " + outcome.message);
    return Result<void>::Ok();
}

// The whole part is parsed before its first step runs, so a mistake in the text stops it without
// having touched the app. The name goes into the error to tell which part of the long walk failed.
Result<void> LayoutTour::RunPart(const std::string& name, const std::string& text) {
    ScriptParseResult parsed = ParseScript(Expand(text));
    if (!parsed.ok()) return Fail("the walk's " + name + " cannot be read: " + parsed.error);
    return Run(parsed.steps).Context(name);
}

// Plays the first start if it is due, then for each language the main panels in both orientations,
// the procedure, and the way back home. FX_TRY leaves at the first part that fails, and findings
// made up to then are kept. Each round has to end on the home panel in a state the next round's
// language choice can start from.
Result<void> LayoutTour::RunBuiltIn() {
    language_.clear();
    // A data folder of an earlier run starts at home, past the welcome and the terms.
    const std::string welcome = Expand("C/WelcomePanel"), home = Expand("C/HomeScreenPanel");
    Driver& driver = runner_.driver();
    // Either panel may come up first, so both are awaited before deciding whether the first start
    // has to be played. If neither appears, the error describes why the welcome panel is not
    // shown.
    FX_TRY(ToResult(runner_.WaitFor([&] { return driver.IsShown(welcome) || driver.IsShown(home); }, 30,
                                    "neither the welcome panel nor home shown",
                                    [&] { return runner_.DescribeNotShown(welcome); })));
    if (driver.IsShown(welcome)) FX_TRY(RunPart("first start", kFirstStart));
    // The names are kept in the list's order because their index also picks the toggle on the
    // language panel. An empty list is an error, since the loop would otherwise do nothing and the
    // walk would pass without visiting a panel.
    std::vector<std::string> languages;
    if (LanguageManager::IsInitialized())
        for (const auto& l : LanguageManager::Instance()->languageSourceData.languageList)
            languages.push_back(l.languageName);
    if (languages.empty()) return Fail("no language file was read: the languages cannot be visited");
    for (std::size_t i = 0; i < languages.size(); ++i) {
        std::string choose = kChooseLanguage;
        // For the third language "LanguageToggle_{N}" becomes "LanguageToggle_2". The mark is 3
        // characters long and has to be in the text, as replace throws when find gives npos.
        choose.replace(choose.find("{N}"), 3, std::to_string(i));
        FX_TRY(RunPart("choosing " + languages[i], choose));
        // Set only after the choice has been played, so the language panel's own check is filed
        // under the language that was active before, or under none in the first round.
        language_ = languages[i];
        // The main panels script starts and ends at home, which lets it run twice in a row. The
        // half second after turning gives the layout time to settle before the first check.
        for (const char* orientation : {"portrait", "landscape"}) {
            FX_TRY(RunPart("turning to " + std::string(orientation),
                           std::string("orientation ") + orientation + "\nseconds 0.5\n"));
            FX_TRY(RunPart("the main panels in " + languages[i] + ", " + orientation, kMainPanels));
        }
        // The loop above ends in landscape, while the download or saved model is opened from a
        // portrait home.
        FX_TRY(RunPart("turning to portrait", "orientation portrait\nseconds 0.5\n"));
        // Only the first round downloads the model; later rounds open the first entry among the
        // saved procedures, so they rely on that download having been kept. The first wait in the
        // procedure script is the long one, 120, because the download is started by the last click
        // of its own script and not awaited there.
        FX_TRY(RunPart(i == 0 ? "the download" : "opening the saved model", i == 0 ? kDownload : kOpenSaved));
        FX_TRY(RunPart("the procedure in " + languages[i], kProcedure));
        // The main menu goes back to the panel the model was chosen on.
        std::string back = i == 0 ? "C/ModelSelectionPanel" : "C/OfflineModelPanel";
        // From the rating page this returns to the end panel, then the main menu, checks the panel
        // it lands on and goes home through the slide-in menu. The next language is chosen from
        // home, so leaving this out would make the following round fail at its first click.
        FX_TRY(RunPart("going home",
                       "click P/RateUsPanel/Header/BackBut\n"
                       "wait shown L/ProcedureEndPanel 5\n"
                       "click L/ProcedureEndPanel/Body/ButGroup/MainMenuBut\n"
                       "wait shown " +
                           back + " 10\nseconds 1\nexpect fits " + back +
                           "\n"
                           "click " +
                           back +
                           "/Header/MenuBut\n"
                           "wait shown M/Home_But 5\nseconds 1\nclick M/Home_But\n"
                           "wait shown C/HomeScreenPanel 5\nseconds 1\n"));
    }
    return Result<void>::Ok();
}

// Gives one line for each problem and then the totals, so a walk without findings still reports
// how much was checked, as in "0 layout problems in 40 panel views". A panel seen in several views
// counts once for each.
std::string LayoutTour::Report() const {
    std::string out;
    for (const auto& f : findings_)
        out += "\"" + f.problem.path + "\" (" + f.view + ") " + f.problem.what + "\n";
    out += std::to_string(findings_.size()) +
           (findings_.size() == 1 ? " layout problem" : " layout problems") + " in " +
           std::to_string(checks_) + " panel views\n";
    return out;
}
