// Engine frame cost: 10,000 objects of which 500 behaviours update and 100 tasks wait; and the cost
// of starting and stopping a task. Goal: a frame under 100 µs on the reference machine.
// After the google-benchmark runs, the goals are measured side by side with their baselines:
//  - the frame beside a plain loop making the same 500 virtual calls and 100 deadline checks;
//  - the cost of resuming a task that waits for the next frame, at 1,000 and 10,000 tasks, beside
//    resuming as many bare C++ coroutines.
// The hierarchy walks are measured too: destroying and copying a 1,000-object tree of tiles, and
// moving a tile between two active parents (what the catalogue panels do when they re-parent).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <coroutine>
#include <cstdio>
#include <memory>
#include <vector>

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

// --- goals, side by side ------------------------------------------------------------------------

using WallClock = std::chrono::steady_clock;

// Best time of `rounds` rounds of `reps` calls, per call, in nanoseconds.
template <class F>
double BestNs(int rounds, int reps, F&& f) {
    double best = 1e300;
    for (int r = 0; r < rounds; ++r) {
        auto t0 = WallClock::now();
        for (int i = 0; i < reps; ++i) f();
        const double ns = std::chrono::duration<double, std::nano>(WallClock::now() - t0).count() / reps;
        best = std::min(best, ns);
    }
    return best;
}

void Goal(const char* name, double value, double baseline, const char* unit, double ratioTarget) {
    const double ratio = value / baseline;
    std::printf("goal %s: %.3f %s vs %.3f %s = %.2fx (target <= %.0fx) %s\n", name, value, unit, baseline, unit,
                ratio, ratioTarget, ratio <= ratioTarget ? "met" : "missed");
}

// Calls a behaviour's Update as a plain virtual call, from outside the engine.
struct UpdateCaller : Behaviour {
    static void Call(Behaviour* b) { (b->*&UpdateCaller::Update)(); }
};

// The same work on objects of its own, allocated one after another.
struct PlainUpdater {
    virtual ~PlainUpdater() = default;
    virtual void Tick(float dt) = 0;
};
struct PlainSpinner : PlainUpdater {
    float angle = 0;
    void Tick(float dt) override { angle += dt; }
};

void FrameGoal() {
    Engine engine(std::make_unique<ManualClock>());
    Scene& scene = engine.CreateScene("Bench");
    GameObject* root = nullptr;
    int updating = 0, waiting = 0;
    std::vector<Behaviour*> spinners;
    for (int i = 0; i < 10000; ++i) {
        if (i % 100 == 0) root = GameObject::Create("Group", scene);
        GameObject* go = GameObject::Create("Object", root);
        if (i % 20 == 0 && updating < 500) {
            spinners.push_back(go->AddComponent<Spinner>());
            ++updating;
        } else if (i % 20 == 10 && waiting < 100) {
            go->AddComponent<Idle>()->StartCoroutine(WaitForever());
            ++waiting;
        }
    }
    engine.Step();
    std::vector<std::unique_ptr<PlainUpdater>> plain;
    for (int i = 0; i < updating; ++i) plain.push_back(std::make_unique<PlainSpinner>());
    std::vector<double> deadlines(static_cast<std::size_t>(waiting), 1e9);
    double now = 0;
    long due = 0;
    const double frame = BestNs(15, 2000, [&] { engine.Step(1.0 / 60.0); });
    // The plain loop: the same 500 Update calls on the same behaviours, and 100 deadline checks.
    const double loop = BestNs(15, 2000, [&] {
        now += 1.0 / 60.0;
        for (Behaviour* b : spinners) UpdateCaller::Call(b);
        for (double d : deadlines) due += now >= d;
    });
    // The same work again on small objects of its own, packed together: what the memory layout
    // of scene objects costs, beyond the engine.
    const double packed = BestNs(15, 2000, [&] {
        now += 1.0 / 60.0;
        for (auto& p : plain) p->Tick(1.0f / 60.0f);
        for (double d : deadlines) due += now >= d;
    });
    std::printf("engine frame (10k objects, %d updating, %d waiting): %.3f us; plain loop over the same behaviours: "
                "%.3f us; over packed objects of its own: %.3f us (due %ld)\n",
                updating, waiting, frame / 1000, loop / 1000, packed / 1000, due);
    Goal("frame vs plain loop", frame / 1000, loop / 1000, "us", 2);
}

Task EveryFrame() {
    while (true) co_await NextFrame{};
}

// A bare coroutine that suspends forever, resumed by hand: the floor of any task resume.
struct Bare {
    struct promise_type {
        Bare get_return_object() { return Bare{std::coroutine_handle<promise_type>::from_promise(*this)}; }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() {}
    };
    std::coroutine_handle<promise_type> h;
};
Bare BareLoop() {
    while (true) co_await std::suspend_always{};
}

void ResumeGoal(int tasks, const char* name) {
    Engine engine(std::make_unique<ManualClock>());
    Scene& scene = engine.CreateScene("Bench");
    // An engine frame with nothing waiting, to take out of the frame with the tasks.
    const double empty = BestNs(15, 2000, [&] { engine.Step(1.0 / 60.0); });
    for (int i = 0; i < tasks; ++i)
        GameObject::Create("Task", scene)->AddComponent<Idle>()->StartCoroutine(EveryFrame());
    engine.Step();
    const int reps = std::max(20, 200000 / tasks);
    const double full = BestNs(15, reps, [&] { engine.Step(1.0 / 60.0); });
    const double perTask = std::max(0.0, full - empty) / tasks;
    std::vector<Bare> bare;
    for (int i = 0; i < tasks; ++i) bare.push_back(BareLoop());
    const double plain = BestNs(15, reps, [&] {
                             for (auto& b : bare) b.h.resume();
                         }) /
                         tasks;
    for (auto& b : bare) b.h.destroy();
    const double target = 15.0;
    std::printf("goal %s: %.2f ns vs %.2f ns = %.1fx (target <= %.0f ns) %s\n", name, perTask, plain, perTask / plain,
                target, perTask <= target ? "met" : "missed");
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    FrameGoal();
    ResumeGoal(1000, "resume at 1k tasks");
    ResumeGoal(10000, "resume at 10k tasks");
    return 0;
}
