#pragma once

#include <set>
#include <string>
#include <vector>

#include "core/Event.h"

// Stands in for the camera and the AR SDK's tracker on a desktop: a person (a key in the window)
// or a headless script says when the device sees a target and when it loses it, and whoever
// tracks targets listens to targetFound / targetLost as it would to the SDK's notifications.
//
// Found and lost are state changes: finding a target that is already found, or losing one that is
// not found, fires nothing. A target is named by the caller; the empty name stands for "the target
// being looked for" (what a key press or a script line without a name means), or, when one is
// set, the default target.
//
// One simulator is current at a time, like the engine: the newest one constructed, until it is
// destroyed (the front end owns the app's; a test makes its own).
class ArSimulator {
public:
    ArSimulator();
    ~ArSimulator();
    ArSimulator(const ArSimulator&) = delete;
    ArSimulator& operator=(const ArSimulator&) = delete;

    // The current simulator, or null when none exists.
    static ArSimulator* Current();

    Event<std::string> targetFound;
    Event<std::string> targetLost;

    // The target meant when found or lost is fired without a name (a tracker sets the one it is
    // looking for); empty by default.
    void SetDefaultTarget(std::string name) { defaultTarget_ = std::move(name); }
    const std::string& defaultTarget() const { return defaultTarget_; }

    // True when the state changed and the event fired.
    bool FireFound(const std::string& name = "");
    bool FireLost(const std::string& name = "");
    // Lost when found, found otherwise (one key does both).
    void FireToggle(const std::string& name = "");

    bool IsTracked(const std::string& name = "") const;
    std::vector<std::string> trackedTargets() const { return {tracked_.begin(), tracked_.end()}; }
    // Forgets every found target without firing (a tracker that stops and restarts).
    void Reset() { tracked_.clear(); }

private:
    std::string Resolve(const std::string& name) const { return name.empty() ? defaultTarget_ : name; }

    std::string defaultTarget_;
    std::set<std::string> tracked_;
    ArSimulator* previous_ = nullptr;
};
