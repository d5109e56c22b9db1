/*
 * Drives ArSimulator by hand and checks its state, its events and its log. Firing a target found
 * or lost changes the tracked set and notifies listeners when the state really changes, and the
 * return value tells whether it did. A call without a name, or with an empty one, goes to the
 * default target once one is set.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ar/ArSimulator.h"
#include "core/Debug.h"

namespace {

// Keeps found and lost events in one list, so their order can be compared too. The listeners
// capture this, so a Recorder must stay alive and in place while its simulator fires.
struct Recorder {
    std::vector<std::string> events;
    explicit Recorder(ArSimulator& ar) {
        ar.targetFound.AddListener([this](const std::string& n) { events.push_back("found " + n); });
        ar.targetLost.AddListener([this](const std::string& n) { events.push_back("lost " + n); });
    }
};

TEST(ArSimulator, FoundAndLostFireOnlyOnStateChanges) {
    ArSimulator ar;
    Recorder rec(ar);
    EXPECT_FALSE(ar.FireLost("Chassis"));  // never found
    EXPECT_TRUE(ar.FireFound("Chassis"));
    EXPECT_FALSE(ar.FireFound("Chassis"));  // already found
    EXPECT_TRUE(ar.IsTracked("Chassis"));
    EXPECT_TRUE(ar.FireFound("Fan"));
    EXPECT_EQ(ar.trackedTargets(), (std::vector<std::string>{"Chassis", "Fan"}));
    EXPECT_TRUE(ar.FireLost("Chassis"));
    EXPECT_FALSE(ar.IsTracked("Chassis"));
    EXPECT_EQ(rec.events, (std::vector<std::string>{"found Chassis", "found Fan", "lost Chassis"}));
}

TEST(ArSimulator, UnnamedFiringMeansTheDefaultTarget) {
    ArSimulator ar;
    Recorder rec(ar);
    ar.FireToggle();  // no default yet: the target being looked for, named ""
    EXPECT_TRUE(ar.IsTracked(""));
    // Loses the unnamed target again, so nothing is tracked when the default is set.
    ar.FireToggle();
    ar.SetDefaultTarget("Latitude_Base");
    ar.FireFound();
    EXPECT_TRUE(ar.IsTracked("Latitude_Base"));
    // With a default set, the empty name now stands for Latitude_Base, which is tracked, so the
    // toggle loses it.
    ar.FireToggle("");
    EXPECT_EQ(rec.events,
              (std::vector<std::string>{"found ", "lost ", "found Latitude_Base", "lost Latitude_Base"}));
}

TEST(ArSimulator, ResetForgetsSilentlyAndNewestIsCurrent) {
    EXPECT_EQ(ArSimulator::Current(), nullptr);
    ArSimulator outer;
    EXPECT_EQ(ArSimulator::Current(), &outer);
    {
        ArSimulator inner;
        EXPECT_EQ(ArSimulator::Current(), &inner);
        Recorder rec(inner);
        inner.FireFound("A");
        inner.Reset();
        EXPECT_FALSE(inner.IsTracked("A"));
        EXPECT_TRUE(inner.FireFound("A"));  // found again after a reset
        // Two found events, one before and one after the reset; a lost event from Reset would make
        // it three.
        EXPECT_EQ(rec.events.size(), 2u);
    }
    EXPECT_EQ(ArSimulator::Current(), &outer);
}

TEST(ArSimulator, ChangesAreLogged) {
    LogCapture cap;
    ArSimulator ar;
    ar.FireFound("Board");
    ar.FireLost("Board");
    EXPECT_TRUE(cap.Contains("AR target found: Board"));
    EXPECT_TRUE(cap.Contains("AR target lost: Board"));
}

}  // namespace
