// The script's colour check (`expect colour`): it counts the pixels of a colour on screen around
// where a widget or a scene object is seen, so a walk can tell that a marker stands at a part or
// that a masked part is hidden, without golden pictures.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/DesktopMain.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Material.h"
#include "engine/Mesh.h"
#include "engine/MeshFilter.h"
#include "engine/MeshRenderer.h"
#include "engine/Scene.h"
#include "support/TestSupport.h"
#include "ui/Canvas.h"
#include "ui/Image.h"
#include "ui/RectTransform.h"

namespace {

// The corners run clockwise as the camera sees them, looking along +z: bottom left, top left, top
// right, bottom right. The two triangles share the diagonal from corner 0 to corner 2 and keep
// that winding, so both face the viewer. The bounds are worked out last because they come from the
// vertices.
std::shared_ptr<Mesh> Quad(float left, float bottom, float right, float top) {
    auto mesh = std::make_shared<Mesh>();
    mesh->vertices = {{left, bottom, 0}, {left, top, 0}, {right, top, 0}, {right, bottom, 0}};
    mesh->uv = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    mesh->triangles = {0, 1, 2, 0, 2, 3};
    mesh->RecalculateBounds();
    return mesh;
}

void AddQuad(Scene& scene, const std::string& name, std::shared_ptr<Mesh> mesh, Vector3 at, Color colour,
             const std::string& shader = "Standard") {
    auto* go = GameObject::Create(name, scene);
    go->transform().localPosition = at;
    go->AddComponent<MeshFilter>()->mesh = std::move(mesh);
    auto material = std::make_shared<Material>(shader);
    material->SetColor(colour);
    go->AddComponent<MeshRenderer>()->SetSharedMaterial(material);
}

// "Probe": a camera at the origin looking along +z over black; a red quad right of the centre; a
// green one left of it, behind a depth mask over the left half of the view; an empty object
// behind the camera; and a yellow widget of 100 x 100 pixels in the top-left corner.
void BuildProbeScene(Scene& scene) {
    auto* camera = GameObject::Create("Camera", scene)->AddComponent<Camera>();
    camera->clearFlags = CameraClearFlags::SolidColor;
    camera->backgroundColor = Color{0, 0, 0, 1};
    AddQuad(scene, "Red", Quad(-0.5f, -0.5f, 0.5f, 0.5f), {1, 0, 5}, Color{1, 0, 0, 1});
    AddQuad(scene, "Green", Quad(-0.5f, -0.5f, 0.5f, 0.5f), {-1, 0, 5}, Color{0, 1, 0, 1});
    // The mask reaches from x = -5 to 0 at z = 3, nearer than the quads at z = 5. Seen from the
    // origin, the green quad (x from -1.5 to -0.5) crosses that plane between -0.9 and -0.3 and is
    // covered whole, while the red one crosses between 0.3 and 0.9 and stays clear.
    AddQuad(scene, "Mask", Quad(-5, -5, 0, 5), {0, 0, 3}, Color::white(), "Custom/DepthMask");
    // The path to this object resolves, so a check on it fails for being out of view and not for a
    // missing name.
    GameObject::Create("Behind", scene)->transform().localPosition = {0, 0, -5};

    GameObject* canvas = GameObject::Create("Canvas", scene);
    canvas->AddComponent<Canvas>()->referenceResolution = {1080, 1920};
    canvas->AddComponent<RectTransform>();
    GameObject* marker = GameObject::Create("Marker", canvas);
    auto* rect = marker->AddComponent<RectTransform>();
    rect->anchorMin = rect->anchorMax = {0, 1};
    rect->pivot = {0, 1};
    rect->anchoredPosition = {0, 0};
    // The size is in units of the 1080-wide reference resolution. On a screen 540 pixels wide, 200
    // units become 100 pixels, which puts the widget's centre at (50, 50).
    rect->sizeDelta = {200, 200};
    marker->AddComponent<Image>()->color = Color::FromHex(0xF2A900);
}

// Given to the program as its start hook, so it runs once for each RunProbe call. The scene is
// registered before it is loaded, since loading goes by that name.
bool StartProbeScene(std::string& error) {
    SceneManager::RegisterScene("Probe", BuildProbeScene);
    Scene* scene = SceneManager::LoadScene("Probe");
    if (!scene) {
        error = "the Probe scene did not load";
        return false;
    }
    SceneManager::SetActiveScene(scene);
    return true;
}

struct RunResult {
    int status = 0;
    std::string err;
};

// Each call gets its own temporary folder for script, settings and data, so nothing a run saves
// can reach the next one. The folder object outlives the call to FixlaneMain, which reads its
// files from there. Standard output is dropped; only the status and the error text come back.
RunResult RunProbe(const std::string& script) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "script.txt", script);
    testsupport::WriteFile(dir / "settings.json", "{}");
    std::ostringstream out, err;
    LaunchHooks hooks;
    hooks.startScenes = StartProbeScene;
    RunResult r;
    r.status =
        FixlaneMain({"--headless", "--manual-clock", "--script", (dir / "script.txt").string(), "--data-dir",
                     (dir / "data").string(), "--settings", (dir / "settings.json").string()},
                    out, err, hooks);
    r.err = err.str();
    return r;
}

TEST(ScriptColour, CountsAColourAroundWhereAWidgetOrASceneObjectIsSeen) {
    // Each line passes on its own; together they run in one program.
    const RunResult r = RunProbe(
        "# the widget's centre is 50 px from each edge: a circle of 40 px lies wholly inside it\n"
        "expect colour Probe/Canvas/Marker F2A900 40 4900 5100\n"
        "# the red quad, lit from behind the viewer, in its own colour give or take the shading\n"
        "expect colour Probe/Red FF0000/90 20 1200\n"
        "expect colour Probe/Red 000000 20 0 0\n"
        "# the green quad is behind the mask: nothing of it shows, the background does\n"
        "expect colour Probe/Green 00FF00/120 20 0 0\n"
        "expect colour Probe/Green 000000 20 1200\n");
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST(ScriptColour, AFailedCountSaysWhatWasThereInstead) {
    struct Case {
        const char* line;
        // Matched as a part of the error text, so a case can leave open what it does not pin down:
        // the first one stops before the position of the red quad.
        const char* says;
    } cases[] = {
        {"expect colour Probe/Red 0000FF 20 1",
         "expected at least 1, found 0 pixels of 0000FF within 20 px of ("},
        {"expect colour Probe/Canvas/Marker F2A900 40 0 100",
         "expected at most 100, found 5024 pixels of F2A900 within 40 px of (50, 50), where "
         "\"Probe/Canvas/Marker\" "
         "is seen; the commonest colour there is F2A900 (5024 pixels)"},
        {"expect colour Probe/Behind FF0000 20 1",
         "\"Probe/Behind\" is not on screen: it is in view of no active camera"},
        {"expect colour Probe/Nothing FF0000 20 1", "\"Probe/Nothing\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const RunResult r = RunProbe(std::string(c.line) + "\n");
        // Status 1 means that the script was accepted and one of its steps failed; the next test
        // expects 2 for a script that is refused.
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

TEST(ScriptColour, ArgumentsThatCannotBeUsedStopTheScriptBeforeItRuns) {
    // The colour with a hash is quoted because an unquoted # starts a comment, and the check would
    // then never see it. A tolerance of 300 or an empty one after the slash is refused with the
    // same message as a bad colour. In "5 4" the least is 5 and the most 4, a range that no count
    // can meet.
    struct Case {
        const char* line;
        const char* says;
    } cases[] = {
        {"expect colour Probe/Red \"#FF0000\" 20 1", "colour must be RRGGBB"},
        {"expect colour Probe/Red FF00 20 1", "colour must be RRGGBB"},
        {"expect colour Probe/Red FF0000/300 20 1", "colour must be RRGGBB"},
        {"expect colour Probe/Red FF0000/ 20 1", "colour must be RRGGBB"},
        {"expect colour Probe/Red FF0000 0 1", "radius must be"},
        {"expect colour Probe/Red FF0000 20 1.5", "counts must be whole numbers"},
        {"expect colour Probe/Red FF0000 20 5 4", "the most pixels cannot be below the least"},
        {"expect colour Probe/Red FF0000 20", "wrong number of arguments"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const RunResult r = RunProbe(std::string(c.line) + "\n");
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

}  // namespace
