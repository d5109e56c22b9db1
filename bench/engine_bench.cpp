// Engine frame cost: 10,000 objects of which 500 behaviours update and 100 tasks wait; and the cost
// of starting and stopping a task. Goal: a frame under 100 µs on the reference machine.
// The hierarchy walks are measured too: destroying and copying a 1,000-object tree of tiles, and
// moving a tile between two active parents (what the catalogue panels do when they re-parent).
#include <benchmark/benchmark.h>

#include "engine/Engine.h"

namespace {

class Spinner : public Behaviour {
    FX_COMPONENT(Spinner)
public:
    float angle = 0;

protected:
    void Update() override { angle += Time::deltaTime(); }
};

class Idle : public Behaviour {
    FX_COMPONENT(Idle)
};

Task WaitForever() {
    while (true) co_await Seconds{1000.0};
}

void BM_EngineFrame(benchmark::State& state) {
    Engine engine(std::make_unique<ManualClock>());
    Scene& scene = engine.CreateScene("Bench");
    GameObject* root = nullptr;
    int updating = 0, waiting = 0;
    for (int i = 0; i < 10000; ++i) {
        if (i % 100 == 0) root = GameObject::Create("Group", scene);
        GameObject* go = GameObject::Create("Object", root);
        if (i % 20 == 0 && updating < 500) {
            go->AddComponent<Spinner>();
            ++updating;
        } else if (i % 20 == 10 && waiting < 100) {
            go->AddComponent<Idle>()->StartCoroutine(WaitForever());
            ++waiting;
        }
    }
    engine.Step();
    for (auto _ : state) engine.Step(1.0 / 60.0);
    state.counters["updating"] = updating;
    state.counters["waiting"] = waiting;
}
BENCHMARK(BM_EngineFrame)->Unit(benchmark::kMicrosecond);

void BM_TaskStartStop(benchmark::State& state) {
    Engine engine(std::make_unique<ManualClock>());
    Scene& scene = engine.CreateScene("Bench");
    auto* owner = GameObject::Create("Owner", scene)->AddComponent<Idle>();
    for (auto _ : state) {
        TaskHandle h = owner->StartCoroutine(WaitForever());
        owner->StopCoroutine(h);
    }
}
BENCHMARK(BM_TaskStartStop)->Unit(benchmark::kNanosecond);

// A panel of `tiles` tiles, each with a behaviour and four children (a label, a picture, two
// decorations).
GameObject* MakePanel(Scene& scene, GameObject* parent, int tiles) {
    GameObject* panel = parent ? GameObject::Create("Panel", parent) : GameObject::Create("Panel", scene);
    for (int t = 0; t < tiles; ++t) {
        GameObject* tile = GameObject::Create("Tile", panel);
        tile->AddComponent<Idle>();
        for (int c = 0; c < 4; ++c) GameObject::Create("Part", tile)->AddComponent<Idle>();
    }
    return panel;
}

void BM_DestroyTree(benchmark::State& state) {
    Engine engine(std::make_unique<ManualClock>());
    Scene& scene = engine.CreateScene("Bench");
    for (auto _ : state) {
        state.PauseTiming();
        GameObject* panel = MakePanel(scene, nullptr, 200);  // 1,001 objects
        state.ResumeTiming();
        DestroyImmediate(panel);
    }
}
BENCHMARK(BM_DestroyTree)->Unit(benchmark::kMicrosecond);

void BM_InstantiateTree(benchmark::State& state) {
    Engine engine(std::make_unique<ManualClock>());
    Scene& scene = engine.CreateScene("Bench");
    GameObject* original = MakePanel(scene, nullptr, 200);
    for (auto _ : state) {
        GameObject* copy = Instantiate(*original);
        state.PauseTiming();
        DestroyImmediate(copy);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InstantiateTree)->Unit(benchmark::kMicrosecond);

void BM_ReparentTile(benchmark::State& state) {
    Engine engine(std::make_unique<ManualClock>());
    Scene& scene = engine.CreateScene("Bench");
    GameObject* a = MakePanel(scene, nullptr, 50);
    GameObject* b = MakePanel(scene, nullptr, 50);
    GameObject* tile = a->GetChild(0);
    bool inA = true;
    for (auto _ : state) {
        tile->SetParent(inA ? b : a);
        inA = !inA;
    }
}
BENCHMARK(BM_ReparentTile)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
