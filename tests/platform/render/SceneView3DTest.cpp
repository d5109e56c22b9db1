#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "RenderFixture.h"
#include "engine/Camera.h"
#include "engine/ImageConversion.h"
#include "engine/Material.h"
#include "engine/Mesh.h"
#include "engine/MeshFilter.h"
#include "engine/MeshRenderer.h"
#include "render/RenderSurface.h"
#include "render/Renderer.h"
#include "support/TestSupport.h"

// The 3D view through OpenGL, checked on pixels: depth, masks, outlines, glow, transparency, the
// asset caches, and the same frame from llvmpipe at any number of threads.
namespace rendertest {
namespace {

constexpr const char* kThreadsChildVariable = "FIXLANE_GL_THREADS_CHILD";

std::shared_ptr<Mesh> Quad(float half) {
    auto mesh = std::make_shared<Mesh>();
    mesh->vertices = {{-half, -half, 0}, {-half, half, 0}, {half, half, 0}, {half, -half, 0}};
    mesh->uv = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    mesh->triangles = {0, 1, 2, 0, 2, 3};
    mesh->RecalculateBounds();
    return mesh;
}

// A camera at the origin looking along +z over black, and quads facing it.
class Scene3D {
public:
    explicit Scene3D(Scene& scene) : scene_(scene) {
        auto* cam = GameObject::Create("Camera", scene)->AddComponent<Camera>();
        cam->clearFlags = CameraClearFlags::SolidColor;
        cam->backgroundColor = Color{0, 0, 0, 1};
    }
    MeshRenderer* Add(const std::string& name, std::shared_ptr<Mesh> mesh, Vector3 at, Color c,
                      const std::string& shader = "Standard") {
        auto* go = GameObject::Create(name, scene_);
        go->transform().localPosition = at;
        go->AddComponent<MeshFilter>()->mesh = std::move(mesh);
        auto mat = std::make_shared<Material>(shader);
        mat->SetColor(c);
        auto* r = go->AddComponent<MeshRenderer>();
        r->SetSharedMaterial(mat);
        return r;
    }

private:
    Scene& scene_;
};

bool Red(Rgba p) {
    return p.r > 150 && p.g < 40 && p.b < 40;
}
bool Black(Rgba p) {
    return p.r < 8 && p.g < 8 && p.b < 8;
}
bool Accent(Rgba p) {
    return p.r > 200 && p.g > 130 && p.g < 200 && p.b < 60;
}

using SceneView3DTest = RenderTest;

TEST_F(SceneView3DTest, NearerSurfacesHideFartherOnesWhateverTheOrder) {
    Scene3D s(*scene);
    // The blue quad is nearer but added first: the depth buffer, not the order, decides.
    s.Add("Blue", Quad(0.5f), {0, 0, 4}, Color{0, 0, 1, 1});
    s.Add("Red", Quad(1), {0, 0, 5}, Color{1, 0, 0, 1});
    Texture2D t = Shot();
    Rgba centre = PixelAt(t, 270, 480);
    EXPECT_GT(centre.b, 150);
    EXPECT_LT(centre.r, 40);
    EXPECT_TRUE(Red(PixelAt(t, 270, 480 - 130)));  // red shows above the blue one
}

TEST_F(SceneView3DTest, ADepthMaskHidesWhatIsBehindItButNotWhatIsInFront) {
    Scene3D s(*scene);
    // A mask covering the left half of the view, 3 units away.
    auto maskMesh = std::make_shared<Mesh>();
    maskMesh->vertices = {{-5, -5, 0}, {-5, 5, 0}, {0, 5, 0}, {0, -5, 0}};
    maskMesh->triangles = {0, 1, 2, 0, 2, 3};
    maskMesh->RecalculateBounds();
    s.Add("Mask", maskMesh, {0, 0, 3}, Color::white(), "Custom/DepthMask");
    MeshRenderer* red = s.Add("Red", Quad(1), {0, 0, 5}, Color{1, 0, 0, 1});
    Texture2D t = Shot();
    EXPECT_TRUE(Black(PixelAt(t, 220, 480))) << "the mask shows, or does not hide the quad behind it";
    EXPECT_TRUE(Red(PixelAt(t, 320, 480)));
    // In front of the mask the quad shows whole.
    red->transform().localPosition = {0, 0, 2};
    t = Shot();
    EXPECT_TRUE(Red(PixelAt(t, 220, 480)));
    EXPECT_TRUE(Red(PixelAt(t, 320, 480)));
}

TEST_F(SceneView3DTest, AnOutlineRingsItsObjectAndIsHiddenBehindANearerOne) {
    Scene3D s(*scene);
    MeshRenderer* red = s.Add("Red", Quad(0.5f), {0, 0, 5}, Color{1, 0, 0, 1});
    red->sharedMaterial()->SetFloat("_OutlineWidth", 4);
    Texture2D t = Shot();
    // Where the quad's right edge is on screen: scan right from its centre.
    int edge = 270;
    while (edge < 540 && Red(PixelAt(t, edge, 480))) ++edge;
    ASSERT_GT(edge, 280);
    EXPECT_TRUE(Accent(PixelAt(t, edge + 1, 480))) << "no ring beside the edge";
    EXPECT_TRUE(Black(PixelAt(t, edge + 8, 480))) << "the ring is wider than asked";
    EXPECT_TRUE(Red(PixelAt(t, 270, 480))) << "the ring covers its object";
    int ring = Count(t, 0, 0, 540, 960, Accent);
    EXPECT_GT(ring, 4 * 2 * (edge - 270) * 3);
    // A nearer blue quad over all of it: neither the quad nor its ring shows.
    s.Add("Cover", Quad(2), {0, 0, 3}, Color{0, 0, 1, 1});
    t = Shot();
    EXPECT_EQ(Count(t, 0, 0, 540, 960, Accent), 0);
    EXPECT_EQ(Count(t, 0, 0, 540, 960, Red), 0);
}

// A camera with focus objects: the rest is drawn pale, the focus part whole and in its own colour
// even behind a nearer part, with an accent halo around it; without focus the picture is as before.
TEST_F(SceneView3DTest, FocusObjectsStandOutOverTheDimmedRest) {
    Scene3D s(*scene);
    Camera* cam = Camera::main();
    ASSERT_NE(cam, nullptr);
    // A blue housing in front, half over the red part behind it.
    MeshRenderer* housing = s.Add("Housing", Quad(1), {-1.2f, 0, 4}, Color{0, 0, 1, 1});
    MeshRenderer* part = s.Add("Part", Quad(0.5f), {0, 0, 5}, Color{1, 0, 0, 1});
    (void)housing;
    auto housingAt = [](const Texture2D& t) { return PixelAt(t, 100, 480); };  // housing alone
    auto coveredAt = [](const Texture2D& t) { return PixelAt(t, 210, 480); };  // the part behind it
    auto openAt = [](const Texture2D& t) { return PixelAt(t, 300, 480); };     // the part in the open
    const Texture2D plain = Shot();
    ASSERT_GT(housingAt(plain).b, 150);
    ASSERT_GT(coveredAt(plain).b, 150) << "the housing hides the part behind it";
    ASSERT_TRUE(Red(openAt(plain)));
    ASSERT_EQ(Count(plain, 0, 0, 540, 960, Accent), 0);

    cam->focusObjects = {Ref<GameObject>(part->gameObject())};
    const Texture2D focused = Shot();
    const Rgba pale = housingAt(focused);
    EXPECT_GT(pale.r, 100) << "the housing is not dimmed: " << pale.r << "," << pale.g << "," << pale.b;
    EXPECT_GT(pale.g, 100);
    EXPECT_LT(pale.b - pale.r, 100) << "still in its own blue";
    EXPECT_TRUE(Red(coveredAt(focused))) << "the part is not seen through the housing";
    EXPECT_TRUE(Red(openAt(focused)));
    // The ring: the accent just outside the part's right edge, and nothing further out.
    int edge = 300;
    while (edge < 540 && Red(PixelAt(focused, edge, 480))) ++edge;
    EXPECT_TRUE(Accent(PixelAt(focused, edge + 1, 480))) << "no accent ring beside the part";
    EXPECT_TRUE(Black(PixelAt(focused, edge + 8, 480)));

    // A child of a focus object is in focus too; an emptied list dims nothing.
    GameObject* child = GameObject::Create("Clip", part->gameObject());
    child->transform().localPosition = {0, 0.9f, 0};
    child->AddComponent<MeshFilter>()->mesh = Quad(0.2f);
    auto mat = std::make_shared<Material>("Standard");
    mat->SetColor(Color{1, 0, 0, 1});
    child->AddComponent<MeshRenderer>()->SetSharedMaterial(mat);
    const Texture2D withChild = Shot();
    EXPECT_TRUE(Red(PixelAt(withChild, 270, 480 - 150))) << "the focus object's child is dimmed";
    // A mask of the rest (the housing's shape as a depth mask) no longer hides the part; a mask of
    // the part's own still does.
    MeshRenderer* mask = s.Add("HousingMask", Quad(0.3f), {0, 0, 4.5f}, Color::white(), "Custom/DepthMask");
    EXPECT_TRUE(Red(PixelAt(Shot(), 270, 480))) << "a mask of the dimmed rest hides the part";
    mask->gameObject()->SetParent(part->gameObject());
    mask->transform().localPosition = {0, 0, -0.5f};
    EXPECT_FALSE(Red(PixelAt(Shot(), 270, 480))) << "the part's own mask does not hide it";
    DestroyImmediate(mask->gameObject());
    cam->focusObjects.clear();
    const Texture2D again = Shot();
    EXPECT_GT(housingAt(again).b, 150);
    EXPECT_GT(coveredAt(again).b, 150);
    EXPECT_EQ(Count(again, 0, 0, 540, 960, Accent), 0);
}

TEST_F(SceneView3DTest, AGlowingMaterialLightsUpAroundItsObject) {
    Scene3D s(*scene);
    MeshRenderer* r = s.Add("Part", Quad(0.5f), {0, 0, 5}, Color{0.3f, 0.3f, 0.3f, 1});
    Texture2D plain = Shot();
    r->sharedMaterial()->shaderName = "PwhSoft/Glow";
    r->sharedMaterial()->SetFloat("_OuterGlow", 4);
    Texture2D glowing = Shot();
    int edge = 270;
    while (edge < 540 && !Black(PixelAt(plain, edge, 480))) ++edge;
    Rgba beside = PixelAt(glowing, edge + 3, 480);
    EXPECT_TRUE(Black(PixelAt(plain, edge + 3, 480)));
    EXPECT_GT(beside.r, 20) << "no halo beside the object";
    EXPECT_GT(beside.r, beside.b) << "the halo is not in the glow colour";
    EXPECT_TRUE(Black(PixelAt(glowing, edge + 40, 480)));
    // The glow follows the strength.
    r->sharedMaterial()->SetFloat("_OuterGlow", 1);
    EXPECT_LT(PixelAt(Shot(), edge + 3, 480).r, beside.r);
}

TEST_F(SceneView3DTest, TransparentObjectsBlendBackToFront) {
    Scene3D s(*scene);
    // Added near first: drawn far first all the same, so both show through.
    s.Add("NearBlue", Quad(1), {0, 0, 4}, Color{0, 0, 1, 0.5f});
    s.Add("FarRed", Quad(1), {0, 0, 5}, Color{1, 0, 0, 0.5f});
    Rgba p = PixelAt(Shot(), 270, 480);
    EXPECT_GT(p.b, 60);
    EXPECT_GT(p.r, 30);
    EXPECT_GT(p.b, p.r) << "the nearer one must be on top";
}

TEST_F(SceneView3DTest, TexturedMaterialsShowTheirPicture) {
    Scene3D s(*scene);
    // Top half green, bottom half blue, stored top row first.
    auto tex = std::make_shared<Texture2D>(2, 2);
    auto& px = tex->mutablePixels();
    const std::uint8_t rows[2][4] = {{0, 255, 0, 255}, {0, 0, 255, 255}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k) px[static_cast<std::size_t>(i * 4 + k)] = rows[i / 2][k];
    tex->Apply();
    MeshRenderer* r = s.Add("Picture", Quad(1), {0, 0, 5}, Color::white());
    r->sharedMaterial()->SetMainTexture(tex);
    Texture2D t = Shot();
    Rgba top = PixelAt(t, 270, 420), bottom = PixelAt(t, 270, 540);
    EXPECT_GT(top.g, 150);
    EXPECT_LT(top.b, 60);
    EXPECT_GT(bottom.b, 150);
    EXPECT_LT(bottom.g, 60);
}

// Meshes and textures go to the GPU once, and leave it when their asset is gone (as when the
// bundle that loaded them is unloaded).
TEST_F(SceneView3DTest, AssetsAreUploadedOnceAndReleasedWithTheirOwner) {
    SceneView3D& view = display->renderer().sceneView();
    {
        Scene3D s(*scene);
        auto mesh = Quad(1);
        auto tex = std::make_shared<Texture2D>(4, 4);
        MeshRenderer* a = s.Add("A", mesh, {-1, 0, 6}, Color::white());
        MeshRenderer* b = s.Add("B", mesh, {1, 0, 6}, Color::white());
        a->sharedMaterial()->SetMainTexture(tex);
        b->sharedMaterial()->SetMainTexture(tex);
        Shot();
        EXPECT_EQ(view.cachedMeshes(), 1u);
        EXPECT_EQ(view.cachedTextures(), 1u);
        Shot();
        EXPECT_EQ(view.cachedMeshes(), 1u);
    }
    engine.UnloadSceneImmediate(scene);
    scene = &engine.CreateScene("Next");
    Scene3D empty(*scene);
    Shot();
    EXPECT_EQ(view.cachedMeshes(), 0u);
    EXPECT_EQ(view.cachedTextures(), 0u);
}

// In the child run (see below): draws one frame of a lit scene with a mask, an outline and
// transparency, writes it and ends the process.
class ThreadsChild : public ::testing::Environment {
public:
    void SetUp() override {
        const char* out = std::getenv(kThreadsChildVariable);
        if (!out || !*out) return;
        int status = 1;
        {
            Engine engine{std::make_unique<ManualClock>()};
            HeadlessView fe;
            auto opened = fe.Open(540, 960);
            std::string error = opened ? "" : opened.ErrorText();
            if (opened) {
                Scene& scene = engine.CreateScene("Threads");
                Scene3D s(scene);
                auto sphere = std::make_shared<Mesh>();
                // A faceted ball: many small triangles at every angle to the light.
                const int n = 48;
                for (int i = 0; i <= n; ++i)
                    for (int j = 0; j <= n; ++j) {
                        float th = 3.14159265f * static_cast<float>(i) / n,
                              ph = 6.2831853f * static_cast<float>(j) / n;
                        sphere->vertices.push_back(
                            {std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph)});
                    }
                for (int i = 0; i < n; ++i)
                    for (int j = 0; j < n; ++j) {
                        int a = i * (n + 1) + j, b = a + n + 1;
                        sphere->triangles.insert(sphere->triangles.end(), {a, a + 1, b, b, a + 1, b + 1});
                    }
                sphere->RecalculateBounds();
                sphere->RecalculateNormals();
                MeshRenderer* ball = s.Add("Ball", sphere, {0, 0, 5}, Color::FromHex(0x0B6E79));
                ball->sharedMaterial()->SetFloat("_OutlineWidth", 3);
                ball->sharedMaterial()->SetFloat("_Glossiness", 0.6f);
                s.Add("Mask", Quad(0.6f), {0.8f, 0.2f, 3.5f}, Color::white(), "Custom/DepthMask");
                s.Add("Glass", Quad(0.7f), {-0.6f, -0.4f, 4}, Color{1, 0.5f, 0, 0.4f});
                Texture2D t;
                fe.Capture(t);
                if (const char* api = std::getenv("FIXLANE_GL_API");
                    api && std::string(api) == "gles" && !fe.surface().gles()) {
                    error = "asked for OpenGL ES, got " + fe.surface().glVersion();
                    t = Texture2D();
                }
                if (t.width() > 0) {
                    auto written = RenderSurface::WritePng(t, out);
                    status = written ? 0 : 1;
                    if (!written) error = written.ErrorText();
                }
            }
            if (status) std::cerr << error << "\n";
            for (Scene* sc : engine.LoadedScenes())
                if (sc != &engine.persistentScene()) engine.UnloadSceneImmediate(sc);
        }
        std::_Exit(status);
    }
};
[[maybe_unused]] ::testing::Environment* const g_threadsChild =
    ::testing::AddGlobalTestEnvironment(new ThreadsChild);

// llvmpipe reads its thread count when the process starts it; each count runs in a child.
TEST(SceneView3DThreads, TheSameFrameAtEveryLlvmpipeThreadCount) {
    testsupport::TempDir dir;
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::optional<std::vector<std::uint8_t>> first;
    for (const char* threads : {"1", "2", "4"}) {
        SCOPED_TRACE(std::string("LP_NUM_THREADS=") + threads);
        auto png = dir / (std::string("frame") + threads + ".png");
        std::string out;
        int status = testsupport::Run(
            {"/usr/bin/env", std::string("LP_NUM_THREADS=") + threads,
             std::string(kThreadsChildVariable) + "=" + png.string(), "ASAN_OPTIONS=detect_leaks=0", self},
            &out);
        ASSERT_EQ(status, 0) << out;
        std::string bytes = testsupport::ReadFile(png);
        auto decoded = ImageConversion::Decode(bytes);
        ASSERT_TRUE(decoded);
        EXPECT_GT(Count(*decoded, 0, 0, 540, 960, [](Rgba p) { return p.b > 60 && p.g > 60 && p.r < 40; }),
                  1000)
            << "the ball is not drawn";
        if (!first)
            first = decoded->pixels();
        else
            EXPECT_TRUE(*first == decoded->pixels()) << "the frame differs from the one drawn with 1 thread";
    }
}

// The OpenGL ES path (shaders in their ES form, the same passes) draws the frame the desktop GL
// path draws.
TEST(SceneView3DGles, TheEsContextDrawsTheSameFrame) {
    testsupport::TempDir dir;
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<std::vector<std::uint8_t>> frames;
    for (const char* api : {"gl", "gles"}) {
        SCOPED_TRACE(api);
        auto png = dir / (std::string(api) + ".png");
        std::string out;
        ASSERT_EQ(testsupport::Run({"/usr/bin/env", std::string("FIXLANE_GL_API=") + api,
                                    std::string(kThreadsChildVariable) + "=" + png.string(),
                                    "ASAN_OPTIONS=detect_leaks=0", self},
                                   &out),
                  0)
            << out;
        auto decoded = ImageConversion::Decode(testsupport::ReadFile(png));
        ASSERT_TRUE(decoded);
        frames.push_back(decoded->pixels());
    }
    ASSERT_EQ(frames[0].size(), frames[1].size());
    // Both are llvmpipe; precision qualifiers may round a last bit differently, nothing more.
    std::size_t differing = 0;
    for (std::size_t i = 0; i < frames[0].size(); ++i)
        if (std::abs(int(frames[0][i]) - int(frames[1][i])) > 1) ++differing;
    EXPECT_EQ(differing, 0u);
}

}  // namespace
}  // namespace rendertest

namespace rendertest {
namespace {

// A camera picture behind the content fills the view, the right way up, cropped evenly to keep its
// shape, and the content is drawn over it.
TEST_F(SceneView3DTest, ABackgroundPictureFillsTheViewCroppedAndTheContentDrawsOverIt) {
    Scene3D s(*scene);
    s.Add("Blue", Quad(0.3f), {0, 0, 5}, Color{0, 0, 1, 1});
    // 64 x 18, wider than the portrait view: only the middle of it shows. Its middle quarters are
    // red (top left), yellow (top right), green (bottom left) and white (bottom right); the outer
    // columns are grey and must be cropped away.
    auto picture = std::make_shared<Texture2D>(64, 18);
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 64; ++x) {
            std::uint8_t* p = &picture->mutablePixels()[(std::size_t(y) * 64 + x) * 4];
            const bool top = y < 9, left = x < 32, middle = x >= 24 && x < 40;
            const Rgba c = !middle ? Rgba{128, 128, 128, 255}
                           : top   ? (left ? Rgba{255, 0, 0, 255} : Rgba{255, 255, 0, 255})
                                   : (left ? Rgba{0, 255, 0, 255} : Rgba{255, 255, 255, 255});
            p[0] = std::uint8_t(c.r);
            p[1] = std::uint8_t(c.g);
            p[2] = std::uint8_t(c.b);
            p[3] = 255;
        }
    picture->Apply();
    Camera* camera = Camera::main();
    camera->backgroundTexture = picture;
    Texture2D t = Shot();
    struct Probe {
        const char* what;
        int x, y;
        Rgba colour;
    } probes[] = {
        {"top left", 60, 100, {255, 0, 0, 255}},     {"top right", 480, 100, {255, 255, 0, 255}},
        {"bottom left", 60, 860, {0, 255, 0, 255}},  {"bottom right", 480, 860, {255, 255, 255, 255}},
        {"left edge", 1, 300, {255, 0, 0, 255}},     {"right edge", 538, 700, {255, 255, 255, 255}},
        {"the content", 270, 480, {0, 0, 255, 255}},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.what);
        const Rgba seen = PixelAt(t, p.x, p.y);
        EXPECT_TRUE(p.colour.b == 255 && p.colour.r == 0 ? seen.b > 150 && seen.r < 40
                                                         : Near(seen, p.colour, 12))
            << seen.r << " " << seen.g << " " << seen.b;
    }
    EXPECT_EQ(Count(t, 0, 0, t.width(), t.height(),
                    [](Rgba p) {
                        return Near(p, {128, 128, 128, 255}, 10);
                    }),
              0)
        << "the picture's outer columns are cropped";

    // A new picture is drawn: the frame is not taken as unchanged.
    for (std::size_t i = 0; i < picture->mutablePixels().size(); i += 4) picture->mutablePixels()[i + 1] = 0;
    picture->Apply();
    EXPECT_TRUE(Near(PixelAt(Shot(), 480, 100), {255, 0, 0, 255}, 12));
    camera->backgroundTexture.reset();
    EXPECT_TRUE(Black(PixelAt(Shot(), 60, 100))) << "without it, the clear colour again";
}

}  // namespace
}  // namespace rendertest
