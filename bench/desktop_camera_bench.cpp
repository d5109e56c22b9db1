// The AR view's frame with a camera: a 1280 x 720 clip of the printed markers played as the camera,
// tracked, its picture drawn behind a model of 8,000 triangles (more than a sample machine's parts)
// anchored at the tracked pose, 540 x 960, each frame drawn once. The baseline, in the same run, is
// the same model seen the same way without a camera (nothing decoded, tracked or drawn behind).
//
// Run on 4 cores: taskset -c 0-3 build/release/bench/desktop_camera_bench (llvmpipe sizes its
// thread pool from the process's CPU affinity). Prints medians and the goal line; asserts nothing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "ar/ArCameraBehaviour.h"
#include "ar/ArTracker.h"
#include "ar/CameraArTracker.h"
#include "ar/ModelTargetBehaviour.h"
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
#include "platform/ar/MarkerPictures.h"
#include "render/Renderer.h"
#include "storage/FileSystem.h"

namespace {

using namespace markerpictures;
namespace fs = std::filesystem;

constexpr const char* kTarget = "Bench_Chassis";

std::shared_ptr<Mesh> Ball(int n) {
    auto mesh = std::make_shared<Mesh>();
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j) {
            float th = 3.14159265f * float(i) / float(n), ph = 6.2831853f * float(j) / float(n);
            float r = 0.1f * (1 + 0.03f * std::sin(7 * th) * std::cos(9 * ph));
            mesh->vertices.push_back(
                {r * std::sin(th) * std::cos(ph), r * std::cos(th), r * std::sin(th) * std::sin(ph)});
        }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            int a = i * (n + 1) + j, b = a + n + 1;
            mesh->triangles.insert(mesh->triangles.end(), {a, a + 1, b, b, a + 1, b + 1});
        }
    mesh->RecalculateBounds();
    mesh->RecalculateNormals();
    return mesh;
}

fs::path Folder() {
    static const fs::path dir =
        fs::temp_directory_path() / ("fixlane-camera-bench-" + std::to_string(::getpid()));
    return dir;
}

// The clip: the sheet drifting in front of the camera, in colour as a webcam gives it.
void MakeClip() {
    fs::create_directories(Folder());
    const CameraIntrinsics k = CameraIntrinsics::FromFieldOfView(1280, 720, 60);
    const Sheet sheet = DrawSheet(FrontFaceMarkers(), 0.32, 0.22, 3000);
    for (int i = 0; i < 30; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "f%03d.png", i);
        FileSystem::WriteAllBytes(
            Folder() / name,
            Png(SeeSheet(sheet, k, {{0.002f * i, 0, 0.6f}, Quaternion::Euler(10, 0.5f * i, 0)})));
    }
    const std::string cmd = "/usr/bin/ffmpeg -y -loglevel error -framerate 30 -i '" +
                            (Folder() / "f%03d.png").string() + "' -c:v mjpeg -q:v 3 -pix_fmt yuvj420p '" +
                            (Folder() / "clip.avi").string() + "'";
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "ffmpeg failed\n");
    FileSystem::WriteAllBytes(
        Folder() / (std::string(kTarget) + ".xml"),
        std::string("<QCARConfig><Tracking><ModelTarget name=\"") + kTarget + "\"/></Tracking></QCARConfig>");
    FileSystem::WriteAllBytes(Folder() / (std::string(kTarget) + ".dat"),
                              DataSetJson(kTarget, FrontFaceMarkers()));
}

struct View {
    Engine engine{std::make_unique<ManualClock>()};
    std::unique_ptr<FrontEnd> frontEnd;

    explicit View(bool withCamera) {
        FrontEnd::Options o;
        o.headless = true;
        if (withCamera) o.camera = (Folder() / "clip.avi").string();
        frontEnd = std::make_unique<FrontEnd>(engine, o);
        if (auto opened = frontEnd->Open(); !opened) std::fprintf(stderr, "%s\n", opened.ErrorText().c_str());
        Scene& scene = engine.CreateScene("Module");
        GameObject* target = GameObject::Create(kTarget, scene);
        target->transform().localPosition = {0, 0, 0.6f};
        target->AddComponent<ModelTargetBehaviour>();
        GameObject* model = GameObject::Create("Housing", target);
        model->AddComponent<MeshFilter>()->mesh = Ball(64);
        auto mat = std::make_shared<Material>("Standard");
        mat->SetColor(Color::FromHex(0x8A9BA8));
        model->AddComponent<MeshRenderer>()->SetSharedMaterial(mat);
        GameObject* camera = GameObject::Create("ARCamera", scene);
        auto* c = camera->AddComponent<Camera>();
        c->clearFlags = CameraClearFlags::SolidColor;
        c->nearClipPlane = 0.05f;
        // The baseline sees the model as the camera view does: through the same field of view, at
        // the pose the clip's first pictures give, so only the camera's own work differs.
        c->fieldOfView =
            CameraArTracker::ViewFieldOfView(CameraIntrinsics::FromFieldOfView(1280, 720, 60), 540.0f / 960);
        target->transform().localRotation = Quaternion::Euler(10, 0, 0);
        ArTracker* tracker = ArTracker::Current();
        tracker->Initialize();
        ObjectTracker* objects = tracker->GetObjectTracker();
        ArDataSet* set = objects->CreateDataSet();
        set->Load((Folder() / (std::string(kTarget) + ".xml")).string());
        objects->ActivateDataSet(set);
        objects->Start();
        camera->AddComponent<ArCameraBehaviour>();
        for (int i = 0; i < 10; ++i) Frame();
    }
    // One frame drawn once: a frame in which nothing changed (the view without a camera) is drawn
    // all the same, so both views pay for one full drawing.
    void Frame() {
        const long drawn = frontEnd->renderer().framesDrawn();
        frontEnd->Frame(1.0 / 60);
        if (frontEnd->renderer().framesDrawn() == drawn) frontEnd->renderer().Render(true);
    }
    ~View() {
        for (Scene* s : engine.LoadedScenes())
            if (s != &engine.persistentScene()) engine.UnloadSceneImmediate(s);
    }
};

double MedianFrameMs(View& v, int frames) {
    std::vector<double> times;
    for (int i = 0; i < frames; ++i) {
        auto start = std::chrono::steady_clock::now();
        v.Frame();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MakeClip();
    double with = 0, without = 0;
    {
        View camera(true);
        with = MedianFrameMs(camera, 90);
        std::printf("camera view: %zu targets tracked\n", ArTracker::Current()->TrackedTargets().size());
    }
    {
        View plain(false);
        without = MedianFrameMs(plain, 90);
    }
    std::printf("frame with the camera picture: %.2f ms, without a camera: %.2f ms (medians of 90)\n", with,
                without);
    std::printf(
        "goal step_view_frame_with_camera_4_cores: %.2f ms vs %.2f ms without a camera = %.2f (target <= 16 "
        "ms) %s\n",
        with, without, with / without, with <= 16.0 ? "met" : "missed");
    std::error_code ec;
    fs::remove_all(Folder(), ec);
    return 0;
}
