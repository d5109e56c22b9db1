#pragma once

#include <string>
#include <vector>

#include "core/Result.h"
#include "desktop/Script.h"
#include "desktop/ScriptRunner.h"
#include "ui/LayoutCheck.h"

class FrontEnd;

// The app's layout check (`fixlane --check-layout`): walks the app as a user would, through every
// panel of the main scene and of a downloaded model's procedure, and checks each panel it shows
// with LayoutCheck. The walk is a headless script whose `expect fits PATH` steps are the checks;
// what they find is collected, labelled with the language and orientation it was seen in, and the
// walk goes on. The built-in walk starts at the first start's welcome panel, and then, for every
// language of the language file, chooses it on the language panel and visits the main panels in
// portrait and in landscape and the procedure's panels in the orientation each is shown in (the
// first language downloads the model, the others open it from the saved procedures).
//
// With a screenshot folder every checked view is also photographed there, for a person to look
// at what was checked.
//
// A step other than a check that fails (a panel that never came) ends the walk with its message:
// the check is then incomplete, which is a failure too.
class LayoutTour {
public:
    struct Finding {
        std::string view;  // "Deutsch, landscape"
        LayoutProblem problem;
    };

    LayoutTour(FrontEnd& frontEnd, ScriptRunner::Options options);
    LayoutTour(const LayoutTour&) = delete;
    LayoutTour& operator=(const LayoutTour&) = delete;

    Result<void> RunBuiltIn();
    // A walk of the caller's.
    Result<void> Run(const std::vector<ScriptStep>& steps);

    const std::vector<Finding>& findings() const { return findings_; }
    int checks() const { return checks_; }
    // One line per finding ("PATH (VIEW): what"), then a line with the counts.
    std::string Report() const;

private:
    DriverResult Check(const std::string& path);
    // With a screenshot folder, every checked view is photographed into it.
    DriverResult Photograph(const std::string& path, const std::string& view);
    // Runs a part of the built-in walk, its shorthands expanded.
    Result<void> RunPart(const std::string& name, const std::string& text);

    FrontEnd& frontEnd_;
    std::string screenshotDir_;
    ScriptRunner runner_;
    std::string language_;
    std::vector<Finding> findings_;
    int checks_ = 0;
};
