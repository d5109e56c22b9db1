// Cost of drawing, measured with the real renderer (Cairo UI layer, OpenGL frame on EGL/llvmpipe):
//
//   Home/*     the app's home panel at 540 x 960: a full redraw (every band repainted, uploaded
//              and composited), a redraw after one button changes state, and, as the baseline,
//              a frame in which nothing changed (built and compared only).
//   Module/*   a module scene of about 100,000 triangles with an outline, a depth mask and tags,
//              rendered and read back; the baseline is the same mesh alone (no outline, mask or
//              tags) in the same run.
//
// Run it through bench/desktop_render_bench.sh, which pins it to 1, 2 and 4 cores with taskset
// (llvmpipe sizes its thread pool from the process's CPU affinity). Prints medians and ratios;
// asserts nothing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "app/AppStartup.h"
#include "desktop/FrontEnd.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Material.h"
#include "engine/Mesh.h"
#include "engine/MeshFilter.h"
#include "engine/MeshRenderer.h"
#include "engine/Scene.h"
#include "engine/Texture.h"
#include "net/WebClient.h"
#include "render/Renderer.h"
#include "storage/FileSystem.h"
#include "storage/PlayerPrefs.h"
#include "ui/Driver.h"
#include "ui/Image.h"

namespace {

// Set-up shared by the three Home benchmarks: it starts the app headless in a temporary folder and
// leaves the home panel showing. The engine is declared before the web client and the front end
// because both are built on it.
struct Home {
    std::filesystem::path data =
        std::filesystem::temp_directory_path() / ("fixlane-bench-" + std::to_string(::getpid()));
    Engine engine{std::make_unique<ManualClock>()};
    std::unique_ptr<WebClient> web;
    std::unique_ptr<FrontEnd> frontEnd;
    // Stays null when the driver finds no such object; the one-button benchmark checks for that
    // before it sets a colour.
    Image* button = nullptr;

    Home() {
        std::filesystem::create_directories(data);
        // The data path and the preferences file are set before the app starts, so start-up
        // already works in the temporary folder.
        FileSystem::SetPersistentDataPath(data);
        PlayerPrefs::Open(data / "prefs.json");
        web = std::make_unique<WebClient>(engine);
        FrontEnd::Options o;
        o.headless = true;
        frontEnd = std::make_unique<FrontEnd>(engine, o);
        if (auto opened = frontEnd->Open(); !opened) std::fprintf(stderr, "%s\n", opened.ErrorText().c_str());
        AppStartup::Start();
        // Five steps of 0.1 s let half a second of engine time pass, so start-up work spread over
        // frames can run before the panels are looked up.
        for (int i = 0; i < 5; ++i) engine.Step(0.1);
        Driver driver(engine);
        // Only the home panel, as a returning user sees it (no start-up panels, no pop-up).
        for (const char* hide : {"MainScene/Canvas/LogoPanel", "MainScene/Canvas/WelcomePanel",
                                 "MainScene/Canvas/NotificationUIManager/NotificationPopup"})
            if (GameObject* g = driver.Find(hide)) g->SetActive(false);
        if (GameObject* home = driver.Find("MainScene/Canvas/HomeScreenPanel")) home->SetActive(true);
        if (GameObject* b = driver.Find("MainScene/Canvas/HomeScreenPanel/Body/SavedProcedure_But"))
            button = b->GetComponent<Image>();
        // Draws the finished panel once here, so the first drawing falls outside the timed loops.
        frontEnd->renderer().Render(true);
    }
    ~Home() {
        // The scenes go first, while the front end and web client still exist; those two are then
        // reset explicitly, and the data folder is removed last.
        for (Scene* s : engine.LoadedScenes())
            if (s != &engine.persistentScene()) engine.UnloadSceneImmediate(s);
        frontEnd.reset();
        web.reset();
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(data, ec);
    }
};

// Built on first call, which each benchmark makes ahead of its timed loop, so start-up is not
// timed and happens once per process. A run filtered to Module benchmarks never starts the app.
Home& SharedHome() {
    static Home h;
    return h;
}

void BM_Home_FullRedraw(benchmark::State& state) {
    auto& h = SharedHome();
    for (auto _ : state) {
        // The reset sits inside the loop, so its cost is part of the full redraw figure.
        h.frontEnd->renderer().SurfaceReset();
        h.frontEnd->renderer().Render(true);
    }
}
BENCHMARK(BM_Home_FullRedraw)->Unit(benchmark::kMillisecond);

void BM_Home_OneButtonChanged(benchmark::State& state) {
    auto& h = SharedHome();
    bool pressed = false;
    for (auto _ : state) {
        // A pressed look and back: the button's colour changes, nothing else does.
        pressed = !pressed;
        // The colour has to differ from the previous iteration's (grey, white, grey and so on);
        // with a constant colour, later iterations would measure the unchanged frame instead.
        if (h.button) h.button->color = pressed ? Color{0.78f, 0.78f, 0.78f, 1} : Color::white();
        h.frontEnd->renderer().Render();
    }
}
BENCHMARK(BM_Home_OneButtonChanged)->Unit(benchmark::kMillisecond);

void BM_Home_Unchanged(benchmark::State& state) {
    auto& h = SharedHome();
    // Brings the picture up to date with whatever an earlier benchmark left changed, so the
    // unforced calls in the loop find nothing new.
    h.frontEnd->renderer().Render(true);
    for (auto _ : state) h.frontEnd->renderer().Render();
}
BENCHMARK(BM_Home_Unchanged)->Unit(benchmark::kMillisecond);

// A bumpy ball of 2 x 224 x 224 triangles standing in for a machine housing.
std::shared_ptr<Mesh> Ball(int n) {
    auto mesh = std::make_shared<Mesh>();
    // Both loops include n, giving (n + 1) x (n + 1) vertices: 50,625 for n = 224. The last column
    // repeats the position of the first, so the faces can use j + 1 without wrapping round at the
    // seam.
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j) {
            float th = 3.14159265f * static_cast<float>(i) / static_cast<float>(n);
            float ph = 6.2831853f * static_cast<float>(j) / static_cast<float>(n);
            // The bumps keep the radius between 0.97 and 1.03.
            float r = 1 + 0.03f * std::sin(7 * th) * std::cos(9 * ph);
            mesh->vertices.push_back(
                {r * std::sin(th) * std::cos(ph), r * std::cos(th), r * std::sin(th) * std::sin(ph)});
        }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // a and b are the same column in neighbouring rows. With n = 224, i = 1, j = 2: a =
            // 227 and b = 452, giving triangles (227, 228, 452) and (452, 228, 453).
            int a = i * (n + 1) + j, b = a + n + 1;
            mesh->triangles.insert(mesh->triangles.end(), {a, a + 1, b, b, a + 1, b + 1});
        }
    // Bounds and normals are worked out from the finished geometry, so these calls come after both
    // loops.
    mesh->RecalculateBounds();
    mesh->RecalculateNormals();
    return mesh;
}

// One scene serves both Module benchmarks: SetEffects switches the outline, mask and tags on or
// off around the same housing, so the two timings differ only in those effects.
struct Module {
    Engine engine{std::make_unique<ManualClock>()};
    std::unique_ptr<FrontEnd> frontEnd;
    std::vector<GameObject*> extras;
    // Does not own the material: the shared_ptr made in add ends there, so this is valid only
    // while the renderer that was given the material keeps it.
    Material* housing = nullptr;

    Module() {
        FrontEnd::Options o;
        o.headless = true;
        frontEnd = std::make_unique<FrontEnd>(engine, o);
        if (auto opened = frontEnd->Open(); !opened) std::fprintf(stderr, "%s\n", opened.ErrorText().c_str());
        Scene& scene = engine.CreateScene("Module");
        auto* cam = GameObject::Create("Camera", scene)->AddComponent<Camera>();
        cam->clearFlags = CameraClearFlags::SolidColor;
        cam->backgroundColor = Color::FromHex(0xF5F7F8);
        auto add = [&](const char* name, std::shared_ptr<Mesh> mesh, Vector3 at, Color c,
                       const char* shader) {
            auto* go = GameObject::Create(name, scene);
            go->transform().localPosition = at;
            go->AddComponent<MeshFilter>()->mesh = std::move(mesh);
            auto mat = std::make_shared<Material>(shader);
            mat->SetColor(c);
            go->AddComponent<MeshRenderer>()->SetSharedMaterial(mat);
            return std::pair{go, mat.get()};
        };
        auto [ball, mat] = add("Housing", Ball(224), {0, 0, 4}, Color::FromHex(0x8A9BA8), "Standard");
        housing = mat;
        housing->SetFloat("_Glossiness", 0.5f);
        auto quad = std::make_shared<Mesh>();
        quad->vertices = {{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}};
        quad->triangles = {0, 1, 2, 0, 2, 3};
        quad->RecalculateBounds();
        // At z = 2.5 the mask lies in front of the housing, whose nearest point is about 4 - 1.03
        // = 2.97, and in front of the tags at 3.2.
        extras.push_back(
            add("DepthMask", quad, {0.6f, 0.3f, 2.5f}, Color::white(), "Custom/DepthMask").first);
        auto tag = Ball(8);
        for (int i = 0; i < 12; ++i) {
            // 0.52 is close to a twelfth of a full turn in radians, so the tags form an even ring.
            // They share one mesh of 2 x 8 x 8 = 128 triangles, but add gives each its own
            // material.
            float a = 0.52f * static_cast<float>(i);
            auto* t = add("Tag", tag, {0.9f * std::cos(a), 0.9f * std::sin(a), 3.2f},
                          Color::FromHex(0xF4511E), "Standard")
                          .first;
            t->transform().localScale = {0.06f, 0.06f, 0.06f};
            extras.push_back(t);
        }
        SetEffects(true);
    }
    void SetEffects(bool on) {
        housing->SetFloat("_OutlineWidth", on ? 4.0f : 0.0f);
        for (GameObject* g : extras) g->SetActive(on);
    }
    ~Module() {
        for (Scene* s : engine.LoadedScenes())
            if (s != &engine.persistentScene()) engine.UnloadSceneImmediate(s);
    }
};

Module& SharedModule() {
    static Module m;
    return m;
}

void ModuleFrame(benchmark::State& state, bool effects) {
    auto& m = SharedModule();
    // Set on every run, so the result does not depend on which Module benchmark ran before or on a
    // filter. It must precede the untimed capture, which then warms up the same picture that is
    // timed.
    m.SetEffects(effects);
    Texture2D pixels;
    m.frontEnd->Capture(pixels);  // shaders compiled and meshes uploaded before timing
    for (auto _ : state) {
        m.frontEnd->Capture(pixels);
        benchmark::DoNotOptimize(pixels.pixels().data());
    }
    // Read after the loop, so it is the count from the last captured frame, with or without the
    // extras.
    state.counters["triangles"] = static_cast<double>(m.frontEnd->renderer().sceneView().lastTriangleCount());
}
void BM_Module_OutlineMaskTags(benchmark::State& state) {
    ModuleFrame(state, true);
}
void BM_Module_MeshAlone(benchmark::State& state) {
    ModuleFrame(state, false);
}
BENCHMARK(BM_Module_OutlineMaskTags)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Module_MeshAlone)->Unit(benchmark::kMillisecond);

// Prints the usual console table and also keeps one time per benchmark, by name, for the goal
// lines main prints afterwards.
class Collect : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> median;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) {
            std::string name = r.benchmark_name();
            // With repetitions, the median row; without, the single run.
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
            // Aggregate rows carry a suffix: "BM_Home_FullRedraw_median" is cut to
            // "BM_Home_FullRedraw", the name main looks up. The median is reported after the
            // single repetitions, so it replaces their values in the map.
            auto cut = name.find("_median");
            if (cut != std::string::npos) name = name.substr(0, cut);
            // The time comes in the unit the benchmark was registered with. The goal lines print
            // it as ms, so the registrations above must stay in milliseconds.
            if (r.iterations > 0) median[name] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Collect reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Names must match the registered functions exactly. A benchmark that did not run, for
    // instance because of a filter, gives -1, which the checks for > 0 below use to leave out a
    // goal line.
    auto get = [&](const char* n) {
        auto it = reporter.median.find(n);
        return it == reporter.median.end() ? -1.0 : it->second;
    };
    double full = get("BM_Home_FullRedraw"), one = get("BM_Home_OneButtonChanged"),
           same = get("BM_Home_Unchanged");
    if (full > 0)
        std::printf(
            "home panel 540x960: full redraw %.3f ms (goal <= 2), one button %.3f ms (goal <= 0.3), "
            "unchanged frame (baseline) %.3f ms; one button / full %.3f\n",
            full, one, same, one / full);
    double fx = get("BM_Module_OutlineMaskTags"), plain = get("BM_Module_MeshAlone");
    if (fx > 0)
        std::printf(
            "module scene 540x960: outline+mask+tags %.3f ms (goal <= 16 on 4 cores), mesh alone "
            "(baseline) %.3f ms; ratio %.3f\n",
            fx, plain, plain > 0 ? fx / plain : 0.0);
    // The ratio prints as 0 when the mesh-alone benchmark has no result, instead of dividing by
    // the -1 marker.
    benchmark::Shutdown();
    return 0;
}
