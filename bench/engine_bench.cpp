// Engine frame cost: 10,000 objects of which 500 behaviours update and 100 tasks wait; and the cost
// of starting and stopping a task. Goal: a frame under 100 µs on the reference machine.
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

}  // namespace

BENCHMARK_MAIN();
