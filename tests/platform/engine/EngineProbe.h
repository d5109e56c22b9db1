#pragma once

#include <string>
#include <vector>

#include "engine/Engine.h"

// A behaviour that records every hook it receives into a shared journal.
class Probe : public Behaviour {
    FX_COMPONENT(Probe)
public:
    std::vector<std::string>* journal = nullptr;
    std::string tag = "p";

protected:
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void Update() override { Note("Update"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }

private:
    void Note(const char* what) {
        if (journal) journal->push_back(tag + "." + what);
    }
};

// A bare behaviour to own tasks.
class TaskOwner : public Behaviour {
    FX_COMPONENT(TaskOwner)
};

struct EngineFixture {
    Engine engine{std::make_unique<ManualClock>()};
    Scene& scene = engine.CreateScene("Test");
};
