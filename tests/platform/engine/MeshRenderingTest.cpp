#include <gtest/gtest.h>

#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/Material.h"
#include "engine/MeshFilter.h"
#include "engine/MeshRenderer.h"

namespace {

TEST(MaterialProperties, NamedFloatsColoursAndTextures) {
    Material m("PwhSoft/Glow");
    EXPECT_EQ(m.shaderName, "PwhSoft/Glow");
    EXPECT_FALSE(m.HasProperty("_OuterGlow"));
    EXPECT_EQ(m.GetFloat("_OuterGlow"), 0.0f);
    EXPECT_EQ(m.GetColor("_Color"), Color::clear());
    m.SetFloat("_OuterGlow", 2.5f);
    m.SetFloat("_OuterGlow", 3.0f);
    EXPECT_TRUE(m.HasProperty("_OuterGlow"));
    EXPECT_EQ(m.GetFloat("_OuterGlow"), 3.0f);
    EXPECT_EQ(m.floats().size(), 1u);
    m.SetColor(Color{1, 0, 0, 1});
    EXPECT_EQ(m.GetColor("_Color"), (Color{1, 0, 0, 1}));
    EXPECT_EQ(m.color(), (Color{1, 0, 0, 1}));
    auto tex = std::make_shared<Texture2D>(2, 2);
    m.SetMainTexture(tex);
    EXPECT_EQ(m.GetTexture("_MainTex"), tex);
    EXPECT_TRUE(m.HasProperty("_MainTex"));
    // A float and a colour of the same name are distinct properties.
    m.SetColor("_OuterGlow", Color::white());
    EXPECT_EQ(m.GetFloat("_OuterGlow"), 3.0f);

    Material copy(m);
    copy.SetFloat("_OuterGlow", 1.0f);
    copy.shaderName = "Standard";
    EXPECT_EQ(m.GetFloat("_OuterGlow"), 3.0f);
    EXPECT_EQ(m.shaderName, "PwhSoft/Glow");
}

class Rendering : public ::testing::Test {
protected:
    Engine engine{std::make_unique<ManualClock>()};
    Scene& scene = engine.CreateScene("Test");
};

TEST_F(Rendering, RendererMaterialIsAnOwnInstanceMadeOnce) {
    auto shared = std::make_shared<Material>("Standard");
    shared->name = "Body";
    shared->SetColor(Color::white());
    GameObject* a = GameObject::Create("A", scene);
    GameObject* b = GameObject::Create("B", scene);
    auto* ra = a->AddComponent<MeshRenderer>();
    auto* rb = b->AddComponent<MeshRenderer>();
    ra->sharedMaterials = {shared, shared};
    rb->SetSharedMaterial(shared);

    auto own = ra->material();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, shared);
    EXPECT_EQ(own->name, "Body (Instance)");
    EXPECT_EQ(ra->material(), own);  // made once
    own->SetColor(Color{0, 1, 0, 1});
    EXPECT_EQ(shared->color(), Color::white());
    EXPECT_EQ(rb->sharedMaterial(), shared);
    // Sub-mesh 1 still draws with the shared one; past the list the last material is used again.
    EXPECT_EQ(ra->MaterialForSubMesh(0), own);
    EXPECT_EQ(ra->MaterialForSubMesh(1), shared);
    EXPECT_EQ(ra->MaterialForSubMesh(5), shared);
    auto all = ra->materials();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], own);
    EXPECT_NE(all[1], shared);

    // A copy shares the original's materials until it asks for its own.
    GameObject* copy = Instantiate(*a);
    auto* rc = copy->GetComponent<MeshRenderer>();
    ASSERT_NE(rc, nullptr);
    EXPECT_EQ(rc->sharedMaterial(), own);
    auto copyOwn = rc->material();
    EXPECT_NE(copyOwn, own);
    EXPECT_EQ(copyOwn->color(), (Color{0, 1, 0, 1}));
    EXPECT_EQ(MeshRenderer().material(), nullptr);
}

TEST_F(Rendering, RendererBoundsFollowTheTransform) {
    GameObject* go = GameObject::Create("Part", scene);
    auto mesh = std::make_shared<Mesh>();
    mesh->vertices = {{-1, -1, -1}, {1, 1, 1}};
    mesh->RecalculateBounds();
    go->AddComponent<MeshFilter>()->mesh = mesh;
    auto* r = go->AddComponent<MeshRenderer>();
    go->transform().localPosition = {10, 0, 0};
    go->transform().localScale = {2, 1, 1};
    Bounds b = r->bounds();
    EXPECT_EQ(b.center, (Vector3{10, 0, 0}));
    EXPECT_EQ(b.extents, (Vector3{2, 1, 1}));
    EXPECT_EQ(r->mesh(), mesh);
}

void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST_F(Rendering, CameraProjectsWorldPointsToTheScreen) {
    GameObject* go = GameObject::Create("Camera", scene);
    auto* cam = go->AddComponent<Camera>();
    cam->fieldOfView = 90;
    go->transform().localPosition = {0, 0, -10};
    const float w = 800, h = 400;
    // Straight ahead lands in the middle, at its distance.
    ExpectNear(cam->WorldToScreenPoint({0, 0, 0}, w, h), {400, 200, 10});
    // At distance 10 with a 90 degree vertical view, y = 10 is the top edge; x = 20 the right
    // edge for a 2:1 screen. +x is to the right (left-handed, looking along +z).
    ExpectNear(cam->WorldToScreenPoint({0, 10, 0}, w, h), {400, 400, 10});
    ExpectNear(cam->WorldToScreenPoint({20, 0, 0}, w, h), {800, 200, 10});
    ExpectNear(cam->WorldToScreenPoint({-10, -5, 0}, w, h), {200, 100, 10});
    // Screen back to world is the inverse.
    ExpectNear(cam->ScreenToWorldPoint({200, 100, 10}, w, h), {-10, -5, 0});

    // Turned to look along +x: a point ahead is centred, a point at +z is now to the left.
    go->transform().localRotation = Quaternion::Euler(0, 90, 0);
    ExpectNear(cam->WorldToScreenPoint({10, 0, -10}, w, h), {400, 200, 10});
    EXPECT_LT(cam->WorldToScreenPoint({10, 0, 0}, w, h).x, 400);
    ExpectNear(cam->ScreenToWorldPoint({400, 200, 5}, w, h), {5, 0, -10});

    // Orthographic: size is half the view height, independent of distance.
    go->transform().localRotation = Quaternion::identity();
    cam->orthographic = true;
    cam->orthographicSize = 5;
    ExpectNear(cam->WorldToScreenPoint({0, 5, 100}, w, h), {400, 400, 110});
    ExpectNear(cam->WorldToScreenPoint({-10, 0, 3}, w, h), {0, 200, 13});

    // The viewport rect confines the camera to part of the screen.
    cam->orthographic = false;
    cam->rect = {0.5f, 0, 0.5f, 1};
    ExpectNear(cam->WorldToScreenPoint({0, 0, 0}, w, h), {600, 200, 10});
    EXPECT_FLOAT_EQ(cam->AspectFor(w, h), 1.0f);
}

TEST_F(Rendering, ProjectionMatchesClipSpaceConventions) {
    GameObject* go = GameObject::Create("Camera", scene);
    auto* cam = go->AddComponent<Camera>();
    cam->nearClipPlane = 1;
    cam->farClipPlane = 100;
    go->transform().localPosition = {1, 2, 3};
    go->transform().localRotation = Quaternion::Euler(10, 20, 30);
    Matrix4x4 vp = cam->projectionMatrix(1.5f) * cam->worldToCameraMatrix();
    Vector3 forward = go->transform().rotation() * Vector3{0, 0, 1};
    // Points on the near and far planes straight ahead map to depth -1 and 1.
    ExpectNear(vp.MultiplyPoint(go->transform().position() + forward * 1.0f), {0, 0, -1});
    ExpectNear(vp.MultiplyPoint(go->transform().position() + forward * 100.0f), {0, 0, 1});
    // inverse undoes the matrix.
    Matrix4x4 id = vp * vp.inverse();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(id(i, j), i == j ? 1.0f : 0.0f, 1e-4f);
}

TEST_F(Rendering, MainCameraIsTheFirstEnabledOneOnAnActiveObject) {
    EXPECT_EQ(Camera::main(), nullptr);
    GameObject* off = GameObject::Create("Off", scene);
    off->AddComponent<Camera>();
    off->SetActive(false);
    GameObject* disabled = GameObject::Create("Disabled", scene);
    disabled->AddComponent<Camera>()->SetEnabled(false);
    GameObject* a = GameObject::Create("A", scene);
    auto* ca = a->AddComponent<Camera>();
    ca->depth = 5;
    GameObject* b = GameObject::Create("B", scene);
    auto* cb = b->AddComponent<Camera>();
    cb->depth = -1;
    EXPECT_EQ(Camera::main(), ca);
    EXPECT_EQ(Camera::allCameras(), (std::vector<Camera*>{cb, ca}));
    a->SetActive(false);
    EXPECT_EQ(Camera::main(), cb);
}

}  // namespace
