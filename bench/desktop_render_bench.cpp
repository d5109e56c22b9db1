// Cost of a window frame: drawing a screen of 200 tiles (rounded, shadowed, two texts each) to the
// offscreen surface, against the baseline of the same frame when nothing changed (built and
// compared, not drawn), which is all an unchanged frame of the window costs. Prints the ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "desktop/FrontEnd.h"
#include "desktop/Renderer.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "ui/Canvas.h"
#include "ui/Image.h"
#include "ui/RectTransform.h"
#include "ui/Shadow.h"
#include "ui/Text.h"

namespace {

struct Screen200 {
    Engine engine{std::make_unique<ManualClock>()};
    std::unique_ptr<FrontEnd> frontEnd;
    Image* first = nullptr;

    Screen200() {
        FrontEnd::Options o;
        o.headless = true;
        frontEnd = std::make_unique<FrontEnd>(engine, o);
        std::string error;
        if (!frontEnd->Open(&error)) std::fprintf(stderr, "%s\n", error.c_str());
        Scene& scene = engine.CreateScene("Bench");
        GameObject* canvas = GameObject::Create("Canvas", scene);
        canvas->AddComponent<Canvas>()->referenceResolution = {1080, 1920};
        for (int i = 0; i < 200; ++i) {
            GameObject* tile = GameObject::Create("Tile", canvas);
            auto* rt = tile->AddComponent<RectTransform>();
            rt->anchorMin = rt->anchorMax = rt->pivot = {0, 1};
            rt->anchoredPosition = {static_cast<float>(20 + (i % 4) * 265),
                                    -static_cast<float>(20 + (i / 4) * 38)};
            rt->sizeDelta = {250, 34};
            auto* img = tile->AddComponent<Image>();
            img->cornerRadius = 12;
            tile->AddComponent<Shadow>();
            if (!first) first = img;
            for (int k = 0; k < 2; ++k) {
                GameObject* label = GameObject::Create(k ? "Caption" : "Name", tile);
                label->AddComponent<RectTransform>()->Stretch();
                auto* t = label->AddComponent<Text>();
                t->text = k ? "Latitude 7440" : "Model " + std::to_string(i);
                t->fontSize = 14;
            }
        }
        engine.Step();
    }
};

Screen200& Shared() {
    static Screen200 s;
    return s;
}

void BM_FrameDrawn(benchmark::State& state) {
    auto& s = Shared();
    for (auto _ : state) s.frontEnd->renderer().Render(true);
}
BENCHMARK(BM_FrameDrawn)->Unit(benchmark::kMicrosecond);

void BM_FrameUnchanged(benchmark::State& state) {
    auto& s = Shared();
    s.frontEnd->renderer().Render(true);
    for (auto _ : state) s.frontEnd->renderer().Render();
}
BENCHMARK(BM_FrameUnchanged)->Unit(benchmark::kMicrosecond);

class Collect : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> perIteration;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs)
            if (r.iterations > 0)
                perIteration[r.benchmark_name()] =
                    r.real_accumulated_time / static_cast<double>(r.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Collect reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto drawn = reporter.perIteration.find("BM_FrameDrawn");
    auto unchanged = reporter.perIteration.find("BM_FrameUnchanged");
    if (drawn != reporter.perIteration.end() && unchanged != reporter.perIteration.end() && drawn->second > 0)
        std::printf("unchanged frame / drawn frame: %.3f\n", unchanged->second / drawn->second);
    benchmark::Shutdown();
    return 0;
}
