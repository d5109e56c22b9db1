#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/Time.h"

// An engine on a manual clock with one object to put players on. Decoding runs on its own thread,
// so tests wait for it with frames that spend no time (the playback clock stands still) and short
// real sleeps, bounded.
class VideoEngineTest : public ::testing::Test {
protected:
    Engine engine{std::make_unique<ManualClock>()};
    Scene& scene = engine.CreateScene("Video");
    GameObject* object = GameObject::Create("Player", scene);

    // Runs zero-length frames until `condition` holds; false after about 20 s.
    bool Pump(const std::function<bool()>& condition) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (true) {
            engine.Step(0);
            if (condition()) return true;
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // Runs `frames` frames of `dt` seconds each.
    void Run(int frames, double dt) {
        for (int i = 0; i < frames; ++i) engine.Step(dt);
    }
};
