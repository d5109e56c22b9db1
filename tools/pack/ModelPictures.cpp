/*
 * Draws machine parts into offscreen pictures. Open sets up fonts, surface, renderer and engine
 * once; after that Shoot and Draw each replace the scene, add an object for each visible part,
 * place the camera and render. Shoot works out its own framing from the highlighted parts and
 * returns a PNG, while Draw takes the focus box from its caller and adds tags and a caption. Both
 * work on the same scene_, so nothing placed by one call survives into the next, and calls on one
 * object must not overlap.
 */
#include "tools/pack/ModelPictures.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "codec/Crypto.h"
#include "device/Device.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/ImageConversion.h"
#include "engine/Material.h"
#include "engine/MeshFilter.h"
#include "engine/MeshRenderer.h"
#include "render/FontSystem.h"
#include "render/RenderSurface.h"
#include "render/Renderer.h"
#include "ui/Canvas.h"
#include "ui/Image.h"
#include "ui/RectTransform.h"
#include "ui/Text.h"

namespace {

// Bump when the look of the shots changes, so cached pictures are drawn again.
constexpr const char* kStyle = "model-pictures 2";

// The vertical angle in degrees; PlaceCamera derives the horizontal one from the picture's shape.
constexpr float kFieldOfView = 30.0f;

// A box of the part's size centred on its origin, faces outward.
std::shared_ptr<Mesh> BoxMesh(const float size[3]) {
    auto mesh = std::make_shared<Mesh>();
    // Each row is a face normal followed by two axes in the face, ordered so that their cross
    // product is the normal. Swapping the two would turn the face inside out.
    static const float kFaces[6][9] = {{1, 0, 0, 0, 1, 0, 0, 0, 1}, {-1, 0, 0, 0, 0, 1, 0, 1, 0},
                                       {0, 1, 0, 0, 0, 1, 1, 0, 0}, {0, -1, 0, 1, 0, 0, 0, 0, 1},
                                       {0, 0, 1, 1, 0, 0, 0, 1, 0}, {0, 0, -1, 0, 1, 0, 1, 0, 0}};
    for (const auto& f : kFaces) {
        // Each face gets four corners of its own, 24 in all, because corners shared between faces
        // could not carry three different normals.
        const int base = mesh->vertexCount();
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners) {
            // On the first face with corner (-1, -1) this gives (0.5, -0.5, -0.5) times the size:
            // half a side out from the origin on each axis.
            float v[3];
            for (int axis = 0; axis < 3; ++axis)
                v[axis] = 0.5f * (f[axis] + c[0] * f[3 + axis] + c[1] * f[6 + axis]) * size[axis];
            mesh->vertices.push_back({v[0], v[1], v[2]});
            mesh->normals.push_back({f[0], f[1], f[2]});
        }
        // Cross(b - a, c - a) is the face's normal: the engine's front side.
        for (int i : {0, 1, 2, 0, 2, 3}) mesh->triangles.push_back(base + i);
    }
    mesh->RecalculateBounds();
    return mesh;
}

std::shared_ptr<Material> Plain(Color c) {
    // A new material for each call, so fading one part's colour does not touch another's.
    auto m = std::make_shared<Material>("Standard");
    m->SetColor(c);
    return m;
}

// The part's own colour, or its first authored material's.
Color PartColour(const MeshPart& p) {
    // An authored part takes the first material that has a colour property. If none has one, or
    // the part has no mesh, its listed colour is used at full opacity.
    if (!p.ownColor && p.mesh)
        for (const auto& m : p.mesh->materials)
            if (m && m->HasProperty(Material::kColor)) return m->color();
    return {p.color[0], p.color[1], p.color[2], 1};
}

// Turns a view direction into pitch and yaw without roll: (0, 0, 1) gives no turn, (1, 0, 0) a yaw
// of 90 degrees, and a downward direction a positive pitch. The direction must not be zero, as it
// is divided by its length.
Quaternion Looking(Vector3 f) {
    constexpr float r2d = 180.0f / 3.14159265358979f;
    const float len = std::sqrt(Vector3::Dot(f, f));
    f = f * (1.0f / len);
    return Quaternion::Euler(-std::asin(f.y) * r2d, std::atan2(f.x, f.z) * r2d, 0);
}

}  // namespace

std::unique_ptr<ModelPictures> ModelPictures::Open(int width, int height, std::string* error) {
    std::unique_ptr<ModelPictures> p(new ModelPictures());
    p->width_ = width;
    p->height_ = height;
    p->fonts_ = std::make_shared<FontSystem>();
    // The early returns below happen before engine_ is set, which tells the destructor that the
    // screen size was not changed.
    if (!p->fonts_->ok()) {
        if (error) *error = p->fonts_->error();
        return nullptr;
    }
    auto surface = RenderSurface::CreateOffscreen(width, height);
    if (!surface) {
        if (error) *error = surface.ErrorText();
        return nullptr;
    }
    p->surface_ = std::move(surface).Value();
    p->renderer_ = std::make_unique<Renderer>(*p->surface_, p->fonts_);
    if (auto ready = p->renderer_->Init(); !ready) {
        if (error) *error = ready.ErrorText();
        return nullptr;
    }
    p->engine_ = std::make_unique<Engine>(std::make_unique<ManualClock>());
    p->scene_ = &p->engine_->CreateScene("ModelPictures");
    // The size lives in Screen rather than in this object, so the destructor has to put it back.
    Screen::SetSize(static_cast<float>(width), static_cast<float>(height));
    return p;
}

ModelPictures::~ModelPictures() {
    if (engine_) Screen::ResetSize();
    // The renderer was built on a reference to the surface, so it goes first.
    renderer_.reset();
    surface_.reset();
    engine_.reset();
}

void ModelPictures::PlaceCamera(Vector3 centre, float radius, float machineRadius) {
    // Keeps the eye apart from the centre for an empty box; otherwise Looking would divide by
    // zero.
    radius = std::max(radius, 1e-3f);
    const float aspect = static_cast<float>(width_) / static_cast<float>(height_);
    constexpr float d2r = 3.14159265358979f / 180.0f;
    const float halfV = kFieldOfView * 0.5f * d2r;
    // The tangents scale with the picture's shape, not the angles. At 1280x720 the half angles are
    // 15 and about 25.5 degrees.
    const float halfH = std::atan(std::tan(halfV) * aspect);
    // Distance at which a sphere of this radius just touches the narrower pair of view edges,
    // hence sine and not tangent: at 15 degrees about 3.86 times the radius.
    const float distance = radius / std::sin(std::min(halfV, halfH));
    const Vector3 from{0.62f, 0.48f, -0.62f};  // right of, above and in front of the machine
    const float fromLen = std::sqrt(Vector3::Dot(from, from));
    const Vector3 eye = centre + from * (distance / fromLen);

    GameObject* camObject = GameObject::Create("Camera", *scene_);
    camObject->transform().localPosition = eye;
    camObject->transform().localRotation = Looking(centre - eye);
    auto* cam = camObject->AddComponent<Camera>();
    cam->fieldOfView = kFieldOfView;
    // The planes leave room for the machine around the focus. With radius and machineRadius both 1
    // the first term is 3.86 - 5, below zero, so 2 % of the distance is used: the near plane must
    // stay in front of the eye.
    cam->nearClipPlane = std::max(distance - radius * 3 - machineRadius * 2, distance * 0.02f);
    cam->farClipPlane = distance + radius * 3 + machineRadius * 2;
    cam->clearFlags = CameraClearFlags::SolidColor;
    cam->backgroundColor = Color::FromHex(0xF5F7F8);
}

void ModelPictures::BoundsOf(const std::vector<MeshPart>& parts, const std::vector<std::string>& names,
                             const std::map<std::string, Vector3>& offsets, Vector3& centre,
                             Vector3& extents) {
    Bounds b{};
    bool any = false;
    for (const MeshPart& p : parts) {
        // Names that match no part are passed over; if none matches, centre and extents come back
        // as zero.
        if (std::find(names.begin(), names.end(), p.name) == names.end()) continue;
        Vector3 c{p.position[0], p.position[1], p.position[2]};
        if (auto it = offsets.find(p.name); it != offsets.end()) c = c + it->second;
        const Vector3 h{p.size[0] / 2, p.size[1] / 2, p.size[2] / 2};
        // The first box replaces the zero one, which would otherwise pull the origin into the
        // result.
        if (!any) b = {c, h};
        b.Encapsulate(c - h);
        b.Encapsulate(c + h);
        any = true;
    }
    centre = b.center;
    extents = b.extents;
}

namespace {

// A UI box at canvas units from the top-left corner.
GameObject* Box(GameObject* parent, float x, float y, float w, float h, Color colour) {
    GameObject* go = GameObject::Create("Box", parent);
    auto* rt = go->AddComponent<RectTransform>();
    rt->anchorMin = rt->anchorMax = {0, 1};
    rt->pivot = {0, 1};
    // Anchor and pivot are the top-left corner and UI heights count upwards, so y is negated to go
    // down.
    rt->anchoredPosition = {x, -y};
    rt->sizeDelta = {w, h};
    go->AddComponent<Image>()->color = colour;
    return go;
}

void Label(GameObject* box, const std::string& text, int size, Color colour) {
    GameObject* go = GameObject::Create("Text", box);
    // The text is a child stretched over its box, so its centred alignment is relative to the box.
    go->AddComponent<RectTransform>()->Stretch();
    auto* t = go->AddComponent<Text>();
    t->text = text;
    t->fontSize = size;
    t->fontStyle = FontStyle::Bold;
    t->alignment = TextAnchor::MiddleCenter;
    t->color = colour;
}

}  // namespace

bool ModelPictures::Draw(const std::vector<MeshPart>& parts, const Frame& frame, Texture2D& out,
                         std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    engine_->UnloadSceneImmediate(scene_);
    scene_ = &engine_->CreateScene("ModelPictures");
    Bounds machine{};
    bool anyMachine = false;
    std::map<std::string, Vector3> placed;
    for (const MeshPart& p : parts) {
        const bool lit = std::find(frame.lit.begin(), frame.lit.end(), p.name) != frame.lit.end();
        // Hidden wins over lit, and a part outside the standing model appears only while it is
        // lit.
        if (frame.hidden.count(p.name) || (!lit && !p.inModel)) continue;
        Vector3 at{p.position[0], p.position[1], p.position[2]};
        if (auto it = frame.offsets.find(p.name); it != frame.offsets.end()) at = at + it->second;
        // The moved place is kept so that a tag follows its part through the move.
        placed[p.name] = at;
        GameObject* go = GameObject::Create(p.name, *scene_);
        go->transform().localPosition = at;
        go->AddComponent<MeshFilter>()->mesh = p.mesh ? p.mesh : BoxMesh(p.size);
        auto* renderer = go->AddComponent<MeshRenderer>();
        if (lit) {
            renderer->SetSharedMaterial(Plain({kHighlight[0], kHighlight[1], kHighlight[2], 1}));
        } else {
            Color c = PartColour(p);
            c.a = 0.14f;
            renderer->SetSharedMaterial(Plain(c));
        }
        const Vector3 h{p.size[0] / 2, p.size[1] / 2, p.size[2] / 2};
        if (!anyMachine) machine = {at, h};
        machine.Encapsulate(at - h);
        machine.Encapsulate(at + h);
        anyMachine = true;
    }
    if (!anyMachine) return fail("nothing of the model would show");
    const float machineRadius = std::sqrt(Vector3::Dot(machine.extents, machine.extents));
    // The focus gets 40 % of extra room, and a small part is seen from no closer than 0.3 of the
    // machine's radius would allow.
    const float radius = std::max(std::sqrt(Vector3::Dot(frame.focusExtents, frame.focusExtents)) * 1.4f,
                                  machineRadius * 0.3f);
    PlaceCamera(frame.focusCentre, radius, machineRadius);

    // The caption and the tags, drawn by the UI layer with Pango like the app's texts.
    const float w = static_cast<float>(width_), h = static_cast<float>(height_);
    GameObject* canvasObject = GameObject::Create("Canvas", *scene_);
    auto* canvas = canvasObject->AddComponent<Canvas>();
    canvas->referenceResolution = {w, h};
    // Found by the name PlaceCamera gives it, so the camera has to be placed before the tags are
    // projected.
    const Camera* cam = scene_->FindRoot("Camera")->GetComponent<Camera>();
    for (const auto& [name, label] : frame.tags) {
        auto it = placed.find(name);
        if (it == placed.end()) continue;
        const Vector3 screen = cam->WorldToScreenPoint(it->second, w, h);
        // A depth of zero or less lies behind the camera, where the projected x and y mean
        // nothing.
        if (screen.z <= 0) continue;
        // The width is estimated from the label's length: at a height of 720, five letters give 36
        // * (3.1 + 1.2), about 155 pixels.
        const float tw = h * 0.05f * (static_cast<float>(label.size()) * 0.62f + 1.2f), th = h * 0.075f;
        // The tag sits a little right of and above the part's centre. Screen y counts from the
        // bottom and Box from the top, hence h - screen.y.
        const float x = std::clamp(screen.x + h * 0.03f, 0.0f, w - tw),
                    y = std::clamp(h - screen.y - th * 1.6f, 0.0f, h - th);
        Label(Box(canvasObject, x, y, tw, th, Color::FromHex(0x263238, 0.92f)), label,
              static_cast<int>(h * 0.045f), Color::FromHex(0xFFC107));
    }
    if (!frame.caption.empty())
        Label(Box(canvasObject, 0, h * 0.86f, w, h * 0.14f, Color::FromHex(0x0E6E78, 0.94f)), frame.caption,
              static_cast<int>(h * 0.06f), Color::white());

    if (!renderer_->Render(true, &out)) return fail("the renderer drew nothing");
    return true;
}

std::optional<std::string> ModelPictures::Shoot(const std::vector<MeshPart>& parts,
                                                const std::vector<std::string>& highlight, bool alone,
                                                std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<std::string> {
        if (error) *error = why;
        return std::nullopt;
    };
    std::map<std::string, const MeshPart*> byName;
    for (const MeshPart& p : parts) byName[p.name] = &p;
    // Names are checked before the old scene is dropped, so a wrong one costs no drawing.
    for (const std::string& h : highlight)
        if (!byName.count(h)) return fail("\"" + h + "\" is no part of the model");

    // Start from an empty scene each time.
    engine_->UnloadSceneImmediate(scene_);
    scene_ = &engine_->CreateScene("ModelPictures");

    const bool whole = highlight.empty();
    Bounds focus{}, machine{};
    bool anyFocus = false, anyMachine = false;
    auto grow = [](Bounds& b, bool& any, const MeshPart& p) {
        const Vector3 c{p.position[0], p.position[1], p.position[2]};
        const Vector3 h{p.size[0] / 2, p.size[1] / 2, p.size[2] / 2};
        if (!any) b = {c, h};
        b.Encapsulate(c - h);
        b.Encapsulate(c + h);
        any = true;
    };
    for (const MeshPart& p : parts) {
        const bool lit = std::find(highlight.begin(), highlight.end(), p.name) != highlight.end();
        // Highlighted parts are drawn even when they are not in the standing model. With alone set
        // and an empty highlight nothing passes, and the call fails below.
        if (!lit && (alone || !p.inModel)) continue;
        GameObject* go = GameObject::Create(p.name, *scene_);
        go->transform().localPosition = {p.position[0], p.position[1], p.position[2]};
        go->AddComponent<MeshFilter>()->mesh = p.mesh ? p.mesh : BoxMesh(p.size);
        auto* renderer = go->AddComponent<MeshRenderer>();
        if (lit) {
            renderer->SetSharedMaterial(Plain({kHighlight[0], kHighlight[1], kHighlight[2], 1}));
        } else if (whole) {
            // The machine as it stands: authored materials, or the part's colour.
            if (p.ownColor || !p.mesh) renderer->SetSharedMaterial(Plain(PartColour(p)));
        } else {
            Color c = PartColour(p);
            c.a = 0.14f;
            renderer->SetSharedMaterial(Plain(c));
        }
        // The focus follows the highlighted parts, or the whole model, while machine takes in
        // whatever is drawn.
        if (lit || whole) grow(focus, anyFocus, p);
        grow(machine, anyMachine, p);
    }
    if (!anyFocus) return fail("nothing of the model would show");

    // Framed with room around the focus: at least a quarter of the machine.
    const float machineRadius = std::sqrt(Vector3::Dot(machine.extents, machine.extents));
    float radius = std::sqrt(Vector3::Dot(focus.extents, focus.extents)) * 1.15f;
    // Together with the factor above the room is 1.61 times the focus. A screw of radius 0.01 in a
    // machine of radius 1 would get 0.016 and is raised to 0.25.
    if (!alone && !whole) radius = std::max(radius * 1.4f, machineRadius * 0.25f);
    PlaceCamera(focus.center, radius, machineRadius);

    Texture2D frame;
    if (!renderer_->Render(true, &frame)) return fail("the renderer drew nothing");
    std::string png = ImageConversion::EncodeToPNG(frame);
    if (png.empty()) return fail("the picture could not be encoded");
    return png;
}

std::string ModelPictures::Fingerprint(const std::vector<MeshPart>& parts,
                                       const std::vector<std::string>& highlight, bool alone, int width,
                                       int height) {
    std::string s = std::string(kStyle) + "\n" + std::to_string(width) + "x" + std::to_string(height) +
                    (alone ? " alone\n" : "\n");
    for (const std::string& h : highlight) s += "lit " + h + "\n";
    // Hashes the raw bytes of the floats, so the smallest change in a value gives another digest.
    auto floats = [&s](const float* v, std::size_t n) {
        s.append(reinterpret_cast<const char*>(v), n * sizeof(float));
    };
    for (const MeshPart& p : parts) {
        s += p.name + (p.inModel ? " in" : " out") + (p.ownColor ? " own\n" : "\n");
        floats(p.size, 3);
        floats(p.position, 3);
        floats(p.color, 3);
        // A part without a mesh is drawn as a box, which the size above already describes.
        if (!p.mesh) continue;
        const Mesh& m = *p.mesh;
        floats(&m.vertices.front().x, m.vertices.size() * 3);
        s.append(reinterpret_cast<const char*>(m.triangles.data()), m.triangles.size() * sizeof(int));
        // Of a material only its colour enters the digest.
        for (const auto& mat : m.materials)
            if (mat) {
                const Color c = mat->color();
                floats(&c.r, 4);
            }
    }
    return Crypto::HexEncode(Crypto::Sha256(s));
}
