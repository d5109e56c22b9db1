// The step view's framing and free areas, measured through the camera's own projection.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "player/flow/StepViewCamera.h"

namespace {

bool Inside(const Rect& a, const Rect& b, float e = 1e-3f) {
    return a.xMin() >= b.xMin() - e && a.xMax() <= b.xMax() + e && a.yMin() >= b.yMin() - e &&
           a.yMax() <= b.yMax() + e;
}

TEST(StepViewFraming, BoxesOfEveryShapeFillTheFreeAreaFromAnyDirection) {
    Engine engine(std::make_unique<ManualClock>());
    Scene& scene = engine.CreateScene("View");
    Camera* camera = GameObject::Create("Camera", scene)->AddComponent<Camera>();
    struct Shape {
        const char* what;
        Bounds box;
    } shapes[] = {
        {"a screw", {{0.05f, 0.06f, 0.05f}, {0.003f, 0.003f, 0.003f}}},
        {"a side panel", {{0.088f, 0.185f, 0}, {0.003f, 0.18f, 0.19f}}},
        {"a long cable", {{0, 0.07f, 0.02f}, {0.03f, 0.002f, 0.005f}}},
        {"a chassis", {{0, 0.2f, 0}, {0.22f, 0.2f, 0.3f}}},
        {"a part far from the origin", {{40, -3, 12}, {0.5f, 0.2f, 0.1f}}},
    };
    struct Direction {
        const char* what;
        Quaternion rotation;
    } directions[] = {
        {"from the front", Quaternion::identity()},
        {"from above at the side", Quaternion::Euler(30, -35, 0)},
        {"edge on to the panel", Quaternion::Euler(0, 90, 0)},
        {"steeply from above", Quaternion::Euler(80, 10, 0)},
    };
    struct Area {
        const char* what;
        Rect free;
        float aspect;
    } areas[] = {
        {"right of the card, landscape", {0.45f, 0.24f, 0.55f, 0.62f}, 16.0f / 9},
        {"below the card, portrait", {0.0f, 0.15f, 1.0f, 0.45f}, 9.0f / 16},
        {"a tall gap", {0.45f, 0.24f, 0.18f, 0.62f}, 16.0f / 9},
    };
    for (const Shape& s : shapes)
        for (const Direction& d : directions)
            for (const Area& a : areas) {
                SCOPED_TRACE(std::string(s.what) + ", " + d.what + ", " + a.what);
                camera->transform().localPosition = {1, 2, 3};
                camera->transform().localRotation = Quaternion::identity();
                Vector3 at = FramingPosition(*camera, d.rotation, s.box, a.free, a.aspect, 0.08f);
                EXPECT_EQ(camera->transform().localPosition, (Vector3{1, 2, 3})) << "the camera is put back";
                camera->transform().localPosition = at;
                camera->transform().localRotation = d.rotation;
                for (int k = 0; k < 8; ++k) {
                    const Vector3 e = s.box.extents;
                    Vector3 corner =
                        s.box.center + Vector3{k & 1 ? e.x : -e.x, k & 2 ? e.y : -e.y, k & 4 ? e.z : -e.z};
                    EXPECT_GT(camera->WorldToViewportPoint(corner, a.aspect).z, 0)
                        << "in front of the camera";
                }
                Rect seen = ProjectedRect(*camera, s.box, a.aspect);
                EXPECT_TRUE(Inside(seen, a.free))
                    << seen.x << "," << seen.y << " " << seen.width << "x" << seen.height;
                // As large as fits: it spans most of the area one way (a thin part seen flat), or
                // covers a tenth of it (a part seen end on, its near face larger than its far one).
                const bool spans = std::max(seen.width / a.free.width, seen.height / a.free.height) > 0.75f;
                const bool covers = seen.width * seen.height >= a.free.width * a.free.height / 10;
                EXPECT_TRUE(spans || covers) << seen.width << "x" << seen.height;
            }
}

TEST(StepViewFraming, FreeAreasAvoidEveryObstacle) {
    const Rect screen{0, 0, 1920, 930};
    const Rect card{48, 322, 820, 560}, row{416, 120, 1088, 140}, back{48, 48, 320, 120},
        next{1552, 48, 320, 120}, caution{1212, 582, 660, 300};
    struct Case {
        const char* what;
        std::vector<Rect> obstacles;
        Rect largest;
    } cases[] = {
        {"nothing on screen", {}, screen},
        {"the card and the step buttons", {card, row, back, next}, Rect::MinMax(868, 260, 1920, 930)},
        {"with a caution", {card, row, back, next, caution}, Rect::MinMax(868, 260, 1920, 582)},
        {"everything covered", {screen}, Rect{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LargestFreeRect(screen, c.obstacles), c.largest);
        std::vector<Rect> all = FreeRects(screen, c.obstacles);
        for (std::size_t i = 0; i < all.size(); ++i) {
            EXPECT_TRUE(Inside(all[i], screen, 0));
            if (i) {
                EXPECT_GE(all[i - 1].width * all[i - 1].height, all[i].width * all[i].height);
            }
            for (const Rect& o : c.obstacles)
                EXPECT_FALSE(all[i].xMin() < o.xMax() && o.xMin() < all[i].xMax() &&
                             all[i].yMin() < o.yMax() && o.yMin() < all[i].yMax());
        }
    }
}

}  // namespace
