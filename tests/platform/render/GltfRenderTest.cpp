#include <gtest/gtest.h>

#include "RenderFixture.h"
#include "codec/Crypto.h"
#include "engine/Camera.h"
#include "engine/GltfLoader.h"
#include "engine/ImageConversion.h"
#include "engine/Material.h"
#include "engine/MeshFilter.h"
#include "engine/MeshRenderer.h"
#include "platform/engine/BundleTestContent.h"

// An authored glTF model drawn by the 3D view: its node transforms place it, its materials colour
// it, and a scene material still overrides them. Checked on pixels.
namespace rendertest {
namespace {

using bundletest::MakeGltf;
using bundletest::Primitive;

// A square of half size `h` centred at (cx, cy) in the z = 0 plane, facing -z (towards a camera at
// the origin once placed in front of it), with uvs.
Primitive Square(float cx, float cy, float h) {
    Primitive p;
    p.positions = {cx - h, cy - h, 0, cx + h, cy - h, 0, cx + h, cy + h, 0, cx - h, cy + h, 0};
    p.normals = {0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1};
    p.uvs = {0, 1, 1, 1, 1, 0, 0, 0};
    p.indices = {0, 2, 1, 0, 3, 2};
    return p;
}

std::string GreenPng() {
    Texture2D tex(2, 2);
    auto& px = tex.mutablePixels();
    for (std::size_t i = 0; i < 4; ++i) {
        px[i * 4 + 0] = 0;
        px[i * 4 + 1] = 220;
        px[i * 4 + 2] = 0;
        px[i * 4 + 3] = 255;
    }
    return ImageConversion::EncodeToPNG(tex);
}

// A frame 6 m in front of the camera turned 90 degrees about z, and under it the part 0.5 m up
// the frame's y axis: turned, that is glTF -x, the engine's +x, so the part shows right of the
// centre. Its mesh: a red square, and 0.6 m further up its y axis a textured (green) one.
std::string Model() {
    auto j = JsonValue::parse(MakeGltf({{"Body", {Square(0, 0, 0.2f), Square(0, 0.6f, 0.2f)}}}).json);
    const double s = std::sqrt(0.5);
    j["nodes"] = JsonValue::array(
        {{{"name", "Frame"}, {"translation", {0, 0, 6}}, {"rotation", {0, 0, s, s}}, {"children", {1}}},
         {{"name", "Part"}, {"translation", {0, 0.5, 0}}, {"mesh", 0}}});
    j["scenes"] = JsonValue::array({{{"nodes", {0}}}});
    j["materials"] = JsonValue::array(
        {{{"name", "Paint"}, {"pbrMetallicRoughness", {{"baseColorFactor", {1, 0, 0, 1}}}}},
         {{"name", "Label"}, {"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}}});
    j["images"] = JsonValue::array({{{"uri", "data:image/png;base64," + Crypto::Base64Encode(GreenPng())}}});
    j["textures"] = JsonValue::array({{{"source", 0}}});
    j["meshes"][0]["primitives"][0]["material"] = 0;
    j["meshes"][0]["primitives"][1]["material"] = 1;
    return j.dump();
}

bool Red(Rgba p) {
    return p.r > 150 && p.g < 60 && p.b < 60;
}
bool Green(Rgba p) {
    return p.g > 80 && p.r < 40 && p.b < 40;
}
bool Blue(Rgba p) {
    return p.b > 150 && p.r < 60 && p.g < 60;
}

using GltfRenderTest = RenderTest;

TEST_F(GltfRenderTest, AnAuthoredModelShowsWhereAndInTheColoursItWasAuthored) {
    auto* cam = GameObject::Create("Camera", *scene)->AddComponent<Camera>();
    cam->clearFlags = CameraClearFlags::SolidColor;
    cam->backgroundColor = Color{0, 0, 0, 1};
    std::string error;
    auto doc = GltfLoader::LoadDocument(Model(), "meshes/model.gltf", {}, &error);
    ASSERT_TRUE(doc) << error;
    GameObject* part = GameObject::Create("Part", *scene);
    part->AddComponent<MeshFilter>()->mesh = doc->Placed(doc->FindNode("Part"));
    auto* renderer = part->AddComponent<MeshRenderer>();

    // 6 m away the view's half width is 6 tan 30 * 540 / 960 = 1.95 m: x = 0.5 m is 69 px right of
    // the centre, x = 1.1 m 152 px.
    Texture2D t = Shot();
    const int cx = 270, cy = 480;
    struct Spot {
        const char* what;
        int x, y;
        std::function<bool(Rgba)> is;
    };
    const Spot spots[] = {
        {"the red square, right of the centre", cx + 69, cy, Red},
        {"the textured square, further right", cx + 152, cy, Green},
        {"nothing left of the centre (the mirror into the engine's axes)", cx - 69, cy,
         [](Rgba p) { return p.r < 8 && p.g < 8 && p.b < 8; }},
        {"nothing above the centre (the frame's turn)", cx, cy - 69,
         [](Rgba p) { return p.r < 8 && p.g < 8 && p.b < 8; }},
    };
    for (const Spot& s : spots) {
        SCOPED_TRACE(s.what);
        Rgba p = PixelAt(t, s.x, s.y);
        EXPECT_TRUE(s.is(p)) << int(p.r) << "," << int(p.g) << "," << int(p.b);
    }

    // A material of the scene's own draws both squares.
    auto blue = std::make_shared<Material>("Standard");
    blue->SetColor(Color{0, 0, 1, 1});
    renderer->sharedMaterials = {blue};
    t = Shot();
    EXPECT_TRUE(Blue(PixelAt(t, cx + 69, cy)));
    EXPECT_TRUE(Blue(PixelAt(t, cx + 152, cy)));
    EXPECT_EQ(Count(t, 0, 0, 540, 960, Red), 0);
}

}  // namespace
}  // namespace rendertest
