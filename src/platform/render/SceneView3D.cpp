/*
 * Draws the meshes, markers and world-space texts that the active cameras see into the scene
 * framebuffer, and hashes the values that decide that picture so the caller can skip unchanged
 * frames. Draw handles the cameras in turn: DrawCamera clears the viewport, stores the view in
 * member fields, sorts renderers into items and facing quads, and then runs the passes in a fixed
 * order. The passes share GL state, the depth buffer and a stencil that holds outline slots, so
 * one pass relies on what the previous one left. Meshes and textures are uploaded on first use and
 * kept until their source objects are gone. Init must succeed before Draw, with the surface's
 * context current.
 */
#include "render/SceneView3D.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "core/Fnv.h"
#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/Material.h"
#include "engine/Mesh.h"
#include "engine/MeshRenderer.h"
#include "engine/Outline.h"
#include "engine/Scene.h"
#include "engine/Texture.h"
#include "render/GlFrame.h"
#include "render/GlShader.h"
#include "render/WorldLabels.h"
#include "ui/RectTransform.h"
#include "ui/Text.h"

namespace {

// Stands in wherever a glow or outline has no colour of its own, and colours the ring around
// focused parts.
const Color kAccent = Color::FromHex(0xF2A900);
// How far a halo reaches, in pixels, and the widest outline.
constexpr int kGlowRadius = 10;
constexpr float kMaxOutline = 32;

// Shared by the lit and the flat program. The invariant qualifier makes both compute the same
// depth for the same vertex, which the later flat passes need: ghosts and halo silhouettes are
// tested with GL_LEQUAL against depth the lit pass wrote, and a tiny difference would leave holes.
// The attribute locations 0, 1 and 2 match the layout that Upload sets for a mesh.
const char* kMeshVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat3 uNormalMatrix;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
invariant gl_Position;
void main() {
    vec4 w = uModel * vec4(aPos, 1.0);
    vWorld = w.xyz;
    vNormal = uNormalMatrix * aNormal;
    vUv = aUv;
    gl_Position = uViewProj * w;
}
)";

// Lighting is computed in linear light: uColor arrives already converted, the texture is converted
// here, and the result goes back to sRGB at the end. Normals that point away from the viewer are
// flipped, so inside faces are lit too. A non-metallic surface facing the light without a
// highlight gets 0.25 + 0.85 = 1.10 times its base colour, which ToSrgb clamps. The glow term runs
// from 0.15 where the surface faces the viewer to 1.0 at its rim. Alpha passes through unchanged
// by light, glow or dimming.
const char* kLitFs = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
uniform vec4 uColor;
uniform sampler2D uTex;
uniform int uTextured;
uniform vec3 uToLight;
uniform vec3 uEye;
uniform vec3 uViewDir;
uniform int uOrtho;
uniform float uMetallic;
uniform float uShininess;
uniform float uSpecular;
uniform vec3 uGlowColor;
uniform float uGlow;
uniform float uDim;
out vec4 fragColor;
vec3 ToLinear(vec3 c) {
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(0.04045, c));
}
// Linear light to sRGB: the curve's power 1/2.4 through three square roots (within a quarter of
// one 8-bit step everywhere), several times cheaper than pow on a software rasteriser.
vec3 ToSrgb(vec3 c) {
    c = clamp(c, 0.0, 1.0);
    vec3 s1 = sqrt(c), s2 = sqrt(s1), s3 = sqrt(s2);
    vec3 curve = 0.662002687 * s1 + 0.684122060 * s2 - 0.323583601 * s3 - 0.0225411470 * c;
    return mix(c * 12.92, curve, step(0.0031308, c));
}
void main() {
    vec4 base = uColor;
    if (uTextured == 1) {
        vec4 t = texture(uTex, vec2(vUv.x, 1.0 - vUv.y));
        base *= vec4(ToLinear(t.rgb), t.a);
    }
    vec3 v = uOrtho == 1 ? -uViewDir : normalize(uEye - vWorld);
    vec3 n = normalize(vNormal);
    if (dot(n, v) < 0.0) n = -n;
    vec3 l = uToLight;
    float ndl = max(dot(n, l), 0.0);
    vec3 c = base.rgb * 0.25;
    if (ndl > 0.0) {
        vec3 diffuse = base.rgb * (1.0 - uMetallic);
        float spec = 0.0;
        if (uSpecular > 0.0) spec = uSpecular * pow(max(dot(n, normalize(l + v)), 0.0), uShininess);
        vec3 f0 = mix(vec3(0.04), base.rgb, uMetallic);
        c += (diffuse + f0 * spec) * ndl * 0.85;
    }
    if (uGlow > 0.0) {
        float facing = 1.0 - max(dot(n, v), 0.0);
        c += uGlowColor * uGlow * (0.15 + 0.85 * facing * facing);
    }
    // Dimmed: towards a pale blue-grey, keeping a little of the shading so shapes still read.
    c = mix(c, vec3(0.62, 0.68, 0.73), uDim);
    fragColor = vec4(ToSrgb(c), base.a);
}
)";

const char* kFlatFs = R"(
uniform vec4 uColor;
out vec4 fragColor;
void main() { fragColor = uColor; }
)";

// Makes one triangle that covers the viewport without a vertex buffer: vertex ids 0, 1 and 2 give
// p = (0,0), (2,0) and (0,2), hence clip positions (-1,-1), (3,-1) and (-1,3). It is drawn with
// the frame's empty vertex array. Its winding is counter-clockwise, so face culling has to be off
// while clockwise faces count as front.
const char* kFullScreenVs = R"(
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// A plain sky: light above the horizon, darker below, without any picture.
const char* kSkyFs = R"(
uniform vec4 uTop;
uniform vec4 uBottom;
uniform vec4 uViewport;
out vec4 fragColor;
void main() {
    float t = clamp((gl_FragCoord.y - uViewport.y) / uViewport.w, 0.0, 1.0);
    fragColor = vec4(mix(uBottom.rgb, uTop.rgb, t), 1.0);
}
)";

// A picture filling the viewport, cropped to keep its shape: uScale and uOffset take the viewport's
// 0..1 to the part of the picture shown. The picture's top row comes first in memory.
const char* kPictureFs = R"(
uniform sampler2D uTex;
uniform vec4 uViewport;
uniform vec2 uScale;
uniform vec2 uOffset;
out vec4 fragColor;
void main() {
    vec2 t = (gl_FragCoord.xy - uViewport.xy) / uViewport.zw;
    vec2 uv = uOffset + t * uScale;
    fragColor = vec4(texture(uTex, vec2(uv.x, 1.0 - uv.y)).rgb, 1.0);
}
)";

// One direction of a separable tent blur, texel for texel (the halo of a glowing object).
const char* kFilterFs = R"(
uniform sampler2D uSrc;
uniform ivec2 uDir;
uniform int uRadius;
uniform ivec4 uBounds;
out vec4 fragColor;
void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    vec4 acc = vec4(0.0);
    float total = 0.0;
    for (int i = -uRadius; i <= uRadius; ++i) {
        ivec2 q = clamp(p + uDir * i, uBounds.xy, uBounds.zw);
        float w = float(uRadius + 1 - abs(i));
        acc += texelFetch(uSrc, q, 0) * w;
        total += w;
    }
    fragColor = acc / total;
}
)";

// The outline: the object's surface pushed out on screen by uWidth pixels, along its normal where
// the normal lies across the view (the silhouette of a rounded part) and away from the object's
// centre where it faces the viewer (a flat panel), so the shell shows as a ring just outside the
// object. The stencil keeps it off the object's own visible pixels; the depth test hides it behind
// nearer objects, as the object itself is hidden.
const char* kShellVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat3 uNormalMatrix;
uniform vec2 uViewport;
uniform float uWidth;
uniform vec4 uCentre;
void main() {
    vec4 clip = uViewProj * (uModel * vec4(aPos, 1.0));
    vec4 n = uViewProj * vec4(normalize(uNormalMatrix * aNormal), 0.0);
    vec2 across = n.xy * uViewport;
    vec2 dir;
    if (length(n.xy) > 0.3 * length(n.xyz)) {
        dir = normalize(across);
    } else {
        vec2 radial = (clip.xy / clip.w - uCentre.xy / uCentre.w) * uViewport;
        float m = max(abs(radial.x), abs(radial.y));
        dir = m > 0.0 ? radial / m : vec2(0.0);
    }
    clip.xy += dir * (2.0 * uWidth / uViewport) * clip.w;
    gl_Position = clip;
}
)";

// Camera-facing quads (markers and labels): the mesh's x and y along the given screen axes.
const char* kFacingVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 2) in vec2 aUv;
uniform mat4 uViewProj;
uniform vec3 uAnchor;
uniform vec3 uRight;
uniform vec3 uUp;
out vec2 vUv;
void main() {
    vUv = aUv;
    gl_Position = uViewProj * vec4(uAnchor + uRight * aPos.x + uUp * aPos.y, 1.0);
}
)";

// Unlike the lit shader this one multiplies the colours as they are, with no conversion to linear
// light or back. Nearly clear texels, below about one 8-bit step of alpha, are dropped.
const char* kFacingFs = R"(
in vec2 vUv;
uniform sampler2D uTex;
uniform int uTextured;
uniform vec4 uColor;
out vec4 fragColor;
void main() {
    vec4 c = uColor;
    if (uTextured == 1) c *= texture(uTex, vec2(vUv.x, 1.0 - vUv.y));
    if (c.a < 0.004) discard;
    fragColor = c;
}
)";

// The halo around the glowing objects, not over them: they keep their own colours.
const char* kAddFs = R"(
uniform sampler2D uSrc;
uniform sampler2D uMask;
out vec4 fragColor;
void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    float outside = 1.0 - step(0.001, texelFetch(uMask, p, 0).a);
    fragColor = vec4(texelFetch(uSrc, p, 0).rgb * outside, 0.0);
}
)";

// The CPU side of the shader's conversion, for colours passed as uniforms. Values outside 0..1 are
// clamped first, so a colour cannot be made brighter by going above 1. For example 0.5 becomes
// (0.555 / 1.055)^2.4, about 0.214.
float ToLinear(float c) {
    c = std::clamp(c, 0.0f, 1.0f);
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// Case-insensitive substring test, used to sort shaders into kinds by name. The cast to unsigned
// char is needed because std::tolower is undefined for negative values, which a plain char can
// hold for bytes above 127.
bool NameHas(const std::string& name, const char* part) {
    std::string a = name, b = part;
    for (auto& ch : a) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (auto& ch : b) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return a.find(b) != std::string::npos;
}

// Column-major for GL from the engine's m[row][column].
void ToGl(const Matrix4x4& m, float out[16]) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) out[c * 4 + r] = m.m[r][c];
}

// Multiplies up the parent chain at each call, parent on the left, so a child's point is first
// placed by its own transform and then by its ancestors'. Nothing is cached: moving an ancestor
// shows at once, both in the drawing and in Digest.
Matrix4x4 LocalToWorld(const Transform& t) {
    Matrix4x4 local = Matrix4x4::TRS(t.localPosition, t.localRotation, t.localScale);
    GameObject* p = t.parent();
    return p ? LocalToWorld(p->transform()) * local : local;
}

// An exact match, case included, whereas the other shader kinds are found by part of their name.
bool IsGlow(const Material& m) {
    return m.shaderName == "PwhSoft/Glow";
}

// The first sub-mesh decides for the whole renderer; a billboard shader on a later sub-mesh has no
// effect here.
bool IsBillboard(const MeshRenderer& r) {
    std::shared_ptr<Material> first = r.MaterialForSubMesh(0);
    return first && NameHas(first->shaderName, "Billboard");
}

// The outline component that rings a renderer: the nearest one on its object or above, when enabled.
const Outline* OutlineOf(const MeshRenderer& r) {
    // Just the one component found is tested. If it is disabled or has no width, the renderer
    // counts as having no outline component, and no further search upwards is made.
    const Outline* o = r.GetComponentInParent<Outline>();
    return o && o->isActiveAndEnabled() && o->outlineWidth > 0 ? o : nullptr;
}

// Texts that stand in the 3D view: drawing, with something to show, under no canvas.
std::vector<Text*> WorldTexts() {
    std::vector<Text*> out;
    for (Text* t : FindObjectsOfType<Text>())
        if (t->isActiveAndEnabled() && !t->canvas() && !t->text.empty() && t->color.a > 0) out.push_back(t);
    return out;
}

Vector3 Abs(Vector3 v) {
    return {std::abs(v.x), std::abs(v.y), std::abs(v.z)};
}

}  // namespace

// The names being deleted belong to the GL context that is current now, so the owner has to make
// the right one current first, as Renderer's destructor does. The programs are tested because a
// failed Init leaves the later ones unbuilt.
SceneView3D::~SceneView3D() {
    for (auto& [k, m] : meshes_) {
        glDeleteVertexArrays(1, &m.vao);
        glDeleteBuffers(1, &m.vbo);
        glDeleteBuffers(1, &m.ibo);
    }
    for (auto& [k, t] : textures_) glDeleteTextures(1, &t.id);
    for (unsigned p : {litProgram_, flatProgram_, skyProgram_, pictureProgram_, filterProgram_, shellProgram_,
                       addProgram_, facingProgram_})
        if (p) glDeleteProgram(p);
    glDeleteFramebuffers(3, effectFbo_);
    glDeleteTextures(3, effectTex_);
}

// World texts depend on this: while labels_ is null, Digest leaves them out and CollectLabels
// returns at once. Calling it again replaces the label store together with the pictures it owns.
void SceneView3D::SetFonts(std::shared_ptr<FontSystem> fonts) {
    labels_ = std::make_unique<WorldLabels>(std::move(fonts));
}

Result<void> SceneView3D::Init() {
    // A failed build returns from here with its reason; programs built before it stay in their
    // fields and are released by the destructor.
    FX_TRY_ASSIGN(litProgram_, GlShader::Build(kMeshVs, kLitFs, gles_));
    FX_TRY_ASSIGN(flatProgram_, GlShader::Build(kMeshVs, kFlatFs, gles_));
    FX_TRY_ASSIGN(skyProgram_, GlShader::Build(kFullScreenVs, kSkyFs, gles_));
    FX_TRY_ASSIGN(pictureProgram_, GlShader::Build(kFullScreenVs, kPictureFs, gles_));
    // A sampler's texture unit is stored in the program, and glUniform1i acts on the program in
    // use. Setting it once here, right after glUseProgram, is enough for the draws to come.
    glUseProgram(pictureProgram_);
    glUniform1i(glGetUniformLocation(pictureProgram_, "uTex"), 0);
    FX_TRY_ASSIGN(filterProgram_, GlShader::Build(kFullScreenVs, kFilterFs, gles_));
    FX_TRY_ASSIGN(shellProgram_, GlShader::Build(kShellVs, kFlatFs, gles_));
    FX_TRY_ASSIGN(addProgram_, GlShader::Build(kFullScreenVs, kAddFs, gles_));
    FX_TRY_ASSIGN(facingProgram_, GlShader::Build(kFacingVs, kFacingFs, gles_));
    glUseProgram(facingProgram_);
    glUniform1i(glGetUniformLocation(facingProgram_, "uTex"), 0);
    labelQuad_ = std::make_shared<Mesh>();
    // A quad of side 1 centred on the origin. The facing shader multiplies its x and y by uRight
    // and uUp, so the lengths of those two vectors become the label's width and height.
    labelQuad_->vertices = {{-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}};
    labelQuad_->uv = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    labelQuad_->triangles = {0, 1, 2, 0, 2, 3};
    labelQuad_->RecalculateBounds();
    glUseProgram(litProgram_);
    glUniform1i(glGetUniformLocation(litProgram_, "uTex"), 0);
    glUseProgram(filterProgram_);
    glUniform1i(glGetUniformLocation(filterProgram_, "uSrc"), 0);
    glUseProgram(addProgram_);
    glUniform1i(glGetUniformLocation(addProgram_, "uSrc"), 0);
    // Just the names are made here. Storage waits until EnsureEffectTargets knows the frame's
    // size, and a view without halos does not allocate it.
    glGenFramebuffers(3, effectFbo_);
    glGenTextures(3, effectTex_);
    return Result<void>::Ok();
}

// Anything that changes the picture has to be fed in here; a value left out could change while
// Renderer still takes the frame for unchanged and skips it. Addresses stand for identity, and
// versions or sizes for contents. Order matters in FNV-1a, so the same cameras or renderers listed
// in another order also give a new digest.
std::uint64_t SceneView3D::Digest(float W, float H) const {
    // FNV-1a over the values that decide a frame.
    Fnv1a d;
    d.Value(W);
    d.Value(H);
    for (Camera* cam : Camera::allCameras()) {
        d.Value(cam);
        d.Value(cam->fieldOfView);
        d.Value(cam->nearClipPlane);
        d.Value(cam->farClipPlane);
        d.Value(cam->backgroundColor);
        d.Value(cam->clearFlags);
        d.Value(cam->orthographic);
        d.Value(cam->orthographicSize);
        d.Value(cam->depth);
        d.Value(cam->rect);
        d.Value(cam->transform().position());
        d.Value(cam->transform().rotation());
        d.Value(cam->backgroundTexture.get());
        // The address alone would miss new pixels in the same texture object, as with a picture
        // that is refreshed each frame; the version catches that.
        if (cam->backgroundTexture) d.Value(cam->backgroundTexture->version());
        d.Value(cam->dimming);
        for (const Ref<GameObject>& f : cam->focusObjects) d.Value(f.get());
    }
    for (MeshRenderer* r : FindObjectsOfType<MeshRenderer>()) {
        // Renderers that draw nothing are left out, so switching one on or off changes the
        // sequence of hashed values and thereby the digest.
        if (!r->isActiveAndEnabled()) continue;
        std::shared_ptr<Mesh> mesh = r->mesh();
        if (!mesh) continue;
        d.Value(r);
        d.Value(mesh.get());
        // The mesh counts by its address and its sizes, not by its vertex values. Upload uses the
        // same measure to decide whether its GPU copy is current.
        d.Value(mesh->vertices.size());
        d.Value(mesh->triangles.size());
        Matrix4x4 m = LocalToWorld(r->transform());
        d.Value(m);
        if (const Outline* o = OutlineOf(*r)) {
            d.Value(o->outlineColor);
            d.Value(o->outlineWidth);
        }
        for (int sm = 0; sm < mesh->subMeshCount(); ++sm) {
            std::shared_ptr<Material> mat = r->MaterialForSubMesh(sm);
            d.Value(mat.get());
            if (!mat) continue;
            d.Str(mat->shaderName);
            // The whole property lists are hashed, names included, not merely the properties the
            // drawing reads today. A pass that starts to use another property needs no change
            // here.
            for (const auto& [k, v] : mat->floats()) {
                d.Str(k);
                d.Value(v);
            }
            for (const auto& [k, v] : mat->colors()) {
                d.Str(k);
                d.Value(v);
            }
            for (const auto& [k, v] : mat->textures()) {
                d.Str(k);
                d.Value(v.get());
                if (v) d.Value(v->version());
            }
        }
    }
    // These fields cover what CollectLabels reads from a text: its contents and style, its
    // placement, and the rectangle width it has to fit.
    if (labels_)
        for (Text* t : WorldTexts()) {
            d.Value(t);
            d.Str(t->text);
            d.Value(t->fontSize);
            d.Value(t->fontStyle);
            d.Value(t->color);
            d.Value(LocalToWorld(t->transform()));
            if (auto* rect = t->GetComponent<RectTransform>()) d.Value(rect->sizeDelta);
        }
    return d.value();
}

// Runs before a frame collects its items, because these hold plain pointers into meshes_; erasing
// in the middle of a camera would leave them dangling. A weak reference that has expired is the
// sign that the source object is gone. The deletions need the surface's context to be current.
void SceneView3D::ReleaseFreed() {
    std::erase_if(meshes_, [](auto& kv) {
        if (!kv.second.source.expired()) return false;
        glDeleteVertexArrays(1, &kv.second.vao);
        glDeleteBuffers(1, &kv.second.vbo);
        glDeleteBuffers(1, &kv.second.ibo);
        return true;
    });
    std::erase_if(textures_, [](auto& kv) {
        if (!kv.second.source.expired()) return false;
        glDeleteTextures(1, &kv.second.id);
        return true;
    });
}

// Returns the GPU copy of a mesh, uploading it when there is none or when the vertex or index
// count differs; null means the mesh cannot be drawn and the caller skips it. Items keep the
// returned pointer while further meshes are uploaded for the same camera, so meshes_ has to be a
// container whose elements stay in place on insertion.
const SceneView3D::GpuMesh* SceneView3D::Upload(const std::shared_ptr<Mesh>& mesh) {
    auto it = meshes_.find(mesh.get());
    // The key is an address, which the allocator may hand to a new mesh after the old one is
    // freed. Comparing the locked weak reference tells the two apart.
    if (it != meshes_.end() && it->second.source.lock() == mesh &&
        it->second.vertexCount == mesh->vertexCount() &&
        it->second.indexCount == static_cast<int>(mesh->triangles.size()))
        return &it->second;
    if (!mesh->Validate().empty() || mesh->vertices.empty() || mesh->triangles.empty()) return nullptr;
    GpuMesh g;
    if (it != meshes_.end()) {
        g = it->second;  // the same address now holds another mesh, or this one changed: reuse the names
    } else {
        glGenVertexArrays(1, &g.vao);
        glGenBuffers(1, &g.vbo);
        glGenBuffers(1, &g.ibo);
    }
    g.source = mesh;
    g.vertexCount = mesh->vertexCount();
    g.indexCount = static_cast<int>(mesh->triangles.size());
    std::vector<Vector3> normals = mesh->normals;
    // Missing normals are worked out on a temporary copy, so drawing a mesh does not alter it for
    // its other users.
    if (normals.size() != mesh->vertices.size()) {
        Mesh copy;
        copy.vertices = mesh->vertices;
        copy.triangles = mesh->triangles;
        copy.RecalculateNormals();
        normals = copy.normals;
    }
    std::vector<float> data;
    data.reserve(mesh->vertices.size() * 8);
    // One vertex is eight floats, 32 bytes: position at byte 0, normal at 12, texture coordinates
    // at 24. The attribute pointers below repeat these offsets and must change with them. Vertices
    // beyond the end of the uv list get (0, 0).
    for (std::size_t i = 0; i < mesh->vertices.size(); ++i) {
        const Vector3& p = mesh->vertices[i];
        const Vector3& n = normals[i];
        Vector2 uv = i < mesh->uv.size() ? mesh->uv[i] : Vector2{0, 0};
        data.insert(data.end(), {p.x, p.y, p.z, n.x, n.y, n.z, uv.x, uv.y});
    }
    // Indices are widened to 32 bits, which is why the draw calls use GL_UNSIGNED_INT and turn an
    // index position into a byte offset by multiplying with 4.
    std::vector<std::uint32_t> indices(mesh->triangles.begin(), mesh->triangles.end());
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(),
                 GL_STATIC_DRAW);
    // The element buffer binding is recorded in the bound vertex array, unlike the GL_ARRAY_BUFFER
    // binding. It therefore has to be set while g.vao is bound, and that array is unbound before
    // anything else could disturb it.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 4), indices.data(),
                 GL_STATIC_DRAW);
    const GLsizei stride = 8 * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(6 * sizeof(float)));
    glBindVertexArray(0);
    return &(meshes_[mesh.get()] = g);
}

// Returns the GL name for a texture, or 0 when it is null, has no area or holds fewer than width *
// height * 4 bytes; callers then draw without a texture. A 64 x 32 picture needs 8192 bytes, and
// the check keeps GL from reading past the end of the pixels. A hit returns without binding, so
// callers bind the name themselves.
unsigned SceneView3D::Upload(const std::shared_ptr<Texture2D>& texture, bool mipmaps) {
    if (!texture || texture->width() <= 0 || texture->height() <= 0 ||
        texture->pixels().size() <
            static_cast<std::size_t>(texture->width()) * static_cast<std::size_t>(texture->height()) * 4)
        return 0;
    // Makes a blank entry on first sight, with id 0 as the sign that no GL name exists yet. It
    // stands after the size check, so refused textures get no entry.
    GpuTexture& t = textures_[texture.get()];
    if (t.id && t.source.lock() == texture && t.version == texture->version()) return t.id;
    if (!t.id) glGenTextures(1, &t.id);
    // A picture that changes every frame (a camera's) is replaced in place and never minified much:
    // no mipmaps, which would cost more than the upload itself.
    const bool replace = t.source.lock() == texture && t.width == texture->width() &&
                         t.height == texture->height() && t.mipmapped == mipmaps;
    // From here on the entry describes the new contents, so replace has to be worked out from the
    // old values before these lines.
    t.source = texture;
    t.version = texture->version();
    t.width = texture->width();
    t.height = texture->height();
    t.mipmapped = mipmaps;
    glBindTexture(GL_TEXTURE_2D, t.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // Writing into existing storage spares GL a new allocation, but it works only for the same
    // size, hence the width and height in replace.
    if (replace)
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, texture->width(), texture->height(), GL_RGBA,
                        GL_UNSIGNED_BYTE, texture->pixels().data());
    else
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture->width(), texture->height(), 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, texture->pixels().data());
    // Mipmapped textures tile, as surface coordinates may run past 0..1. The others stop at their
    // edge, so filtering at the border of a full-view picture does not mix in the opposite side.
    if (mipmaps) {
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    } else {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Back to GL's default, which other uploads in the same context may count on.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return t.id;
}

// Draws the cameras in the order allCameras gives them, so a later one paints over an earlier one
// where they overlap. The result is true when there is a camera at all, even if its viewport turns
// out to hold no pixel. The counters and marker rectangles are reset here and then add up over the
// cameras of the frame.
bool SceneView3D::Draw(GlFrame& frame) {
    lastTriangles_ = lastBillboards_ = lastLabels_ = 0;
    lastMarkerRects_.clear();
    if (labels_) labels_->Age();
    ReleaseFreed();
    bool any = false;
    for (Camera* cam : Camera::allCameras()) {
        any = true;
        DrawCamera(*cam, frame);
    }
    // The compositing that follows starts from a plain state. The masks matter most: glClear and
    // drawing both obey them, so one left off would silently leave old contents in a buffer.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    return any;
}

// Draws one sub-mesh with a program the caller has already put in use and given its view uniforms.
// With lit false just the matrices are set, and the caller provides the colour. A program whose
// compiler dropped an unused uniform reports location -1, which GL ignores, so the flat shader
// needs no special case.
void SceneView3D::DrawItem(const Item& item, unsigned program, bool lit) {
    glUniformMatrix4fv(glGetUniformLocation(program, "uModel"), 1, GL_FALSE, item.model);
    glUniformMatrix3fv(glGetUniformLocation(program, "uNormalMatrix"), 1, GL_FALSE, item.normal);
    if (lit) {
        const Material* mat = item.material.get();
        Color c{0.8f, 0.8f, 0.8f, 1};
        std::shared_ptr<Texture2D> tex = mat ? mat->mainTexture() : nullptr;
        // The material's colour comes first. Without one a textured surface is white, so the
        // picture keeps its own colours, and an untextured surface is light grey.
        if (mat && mat->HasProperty(Material::kColor))
            c = mat->color();
        else if (tex)
            c = Color::white();
        unsigned id = tex ? Upload(tex) : 0;
        glUniform4f(glGetUniformLocation(program, "uColor"), ToLinear(c.r), ToLinear(c.g), ToLinear(c.b),
                    std::clamp(c.a, 0.0f, 1.0f));
        glUniform1i(glGetUniformLocation(program, "uTextured"), id ? 1 : 0);
        if (id) {
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, id);
        }
        float metallic = mat ? std::clamp(mat->GetFloat("_Metallic"), 0.0f, 1.0f) : 0;
        float smooth = mat ? std::clamp(mat->GetFloat("_Glossiness"), 0.0f, 1.0f) : 0;
        glUniform1f(glGetUniformLocation(program, "uMetallic"), metallic);
        // Blinn-Phong with the power from the smoothness, normalised so a sharper highlight is brighter.
        const float shininess = std::exp2(1.0f + 10.0f * smooth);
        // Smoothness 0.5 gives a power of 2^6 = 64 and a strength of 0.5 * 72 / 25 = 1.44. At
        // smoothness 0 the strength is 0, and the shader skips the highlight altogether.
        glUniform1f(glGetUniformLocation(program, "uShininess"), shininess);
        glUniform1f(glGetUniformLocation(program, "uSpecular"), smooth * (shininess + 8.0f) / 25.0f);
        float glow = 0;
        Color gc = kAccent;
        if (mat && IsGlow(*mat)) {
            // The property's range 0..4 becomes 0..1, so 2 is half strength. Collect scales the
            // halo the same way, and the two have to stay in step.
            glow = std::clamp(mat->GetFloat("_OuterGlow"), 0.0f, 4.0f) / 4.0f;
            if (mat->HasProperty("_GlowColor")) gc = mat->GetColor("_GlowColor");
        }
        glUniform3f(glGetUniformLocation(program, "uGlowColor"), ToLinear(gc.r), ToLinear(gc.g),
                    ToLinear(gc.b));
        // A dimmed surface loses its own glow, which would otherwise stand out from the paled
        // rest.
        glUniform1f(glGetUniformLocation(program, "uGlow"), item.dimmed ? 0 : glow);
        glUniform1f(glGetUniformLocation(program, "uDim"), item.dimmed ? dimming_ : 0);
    }
    glBindVertexArray(item.mesh->vao);
    glDrawElements(GL_TRIANGLES, item.indexCount, GL_UNSIGNED_INT,
                   reinterpret_cast<void*>(static_cast<std::uintptr_t>(item.indexStart) * 4));
}

// Keeps three colour targets of the frame's size: 0 for the silhouettes, 1 and 2 for the two blur
// steps. They are made again when the size or the frame's depth buffer changes, since target 0
// shares that buffer and would otherwise test against a stale one. When it rebuilds, it ends with
// the frame's framebuffer bound.
void SceneView3D::EnsureEffectTargets(const GlFrame& frame) {
    if (effectW_ == frame.width() && effectH_ == frame.height() && boundDepth_ == frame.depthStencil())
        return;
    effectW_ = frame.width();
    effectH_ = frame.height();
    boundDepth_ = frame.depthStencil();
    for (int i = 0; i < 3; ++i) {
        glBindTexture(GL_TEXTURE_2D, effectTex_[i]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, effectW_, effectH_, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, effectFbo_[i]);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, effectTex_[i], 0);
        // The silhouettes are depth-tested against the scene, so covered parts leave no mark.
        if (i == 0)
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                      boundDepth_);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, frame.framebuffer());
}

// Draws the halo of one camera in three steps, confined to the rectangle sc (x, y, width, height)
// because blurring the whole view would be costly. An empty rectangle or effect list returns
// before any GL state is touched. Afterwards the frame's framebuffer is bound again, but the
// scissor is still sc, so later drawing has to set its own.
void SceneView3D::RunHalo(const std::vector<Effect>& effects, const int sc[4], GlFrame& frame) {
    if (effects.empty() || sc[2] <= 0 || sc[3] <= 0) return;
    EnsureEffectTargets(frame);
    glEnable(GL_SCISSOR_TEST);
    glScissor(sc[0], sc[1], sc[2], sc[3]);
    // 1. Silhouettes of the visible parts, in the glow colour at the glow's strength.
    glBindFramebuffer(GL_FRAMEBUFFER, effectFbo_[0]);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    // The glowing surfaces may be in the depth buffer already, at exactly this depth, so equal has
    // to pass. Depth writes are off because the buffer belongs to the frame, which still needs it
    // for the markers.
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_CULL_FACE);
    glUseProgram(flatProgram_);
    glUniformMatrix4fv(glGetUniformLocation(flatProgram_, "uViewProj"), 1, GL_FALSE, viewProj_);
    for (const Effect& e : effects) {
        Color c = e.color;
        // The colour is multiplied by the strength in c.a, as the result is added rather than
        // blended. The alpha kept alongside is what the last step reads to find the objects' own
        // pixels.
        glUniform4f(glGetUniformLocation(flatProgram_, "uColor"), c.r * c.a, c.g * c.a, c.b * c.a, c.a);
        DrawItem(*e.item, flatProgram_, false);
    }
    glDisable(GL_DEPTH_TEST);
    // Needed before the full-screen triangles, whose counter-clockwise winding would be culled as
    // a back face.
    glDisable(GL_CULL_FACE);
    glDepthFunc(GL_LESS);
    // 2. Blurred across, then down.
    glUseProgram(filterProgram_);
    // With a radius of 10 the weights rise from 1 to 11 and fall again, 121 in total, so the
    // centre texel counts for 11/121. Running the tent across and then down costs 21 reads per
    // direction instead of 441 for the full square.
    glUniform1i(glGetUniformLocation(filterProgram_, "uRadius"), kGlowRadius);
    // The bounds are inclusive: a rectangle at (100, 50) of 200 x 80 pixels gives 100, 50, 299,
    // 129. Clamping to them keeps the blur from reading texels outside the scissor, which this
    // frame did not clear.
    glUniform4i(glGetUniformLocation(filterProgram_, "uBounds"), sc[0], sc[1], sc[0] + sc[2] - 1,
                sc[1] + sc[3] - 1);
    glBindVertexArray(frame.emptyVertexArray());
    glActiveTexture(GL_TEXTURE0);
    glBindFramebuffer(GL_FRAMEBUFFER, effectFbo_[1]);
    glBindTexture(GL_TEXTURE_2D, effectTex_[0]);
    glUniform2i(glGetUniformLocation(filterProgram_, "uDir"), 1, 0);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindFramebuffer(GL_FRAMEBUFFER, effectFbo_[2]);
    glBindTexture(GL_TEXTURE_2D, effectTex_[1]);
    glUniform2i(glGetUniformLocation(filterProgram_, "uDir"), 0, 1);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    // 3. Added to the frame.
    glBindFramebuffer(GL_FRAMEBUFFER, frame.framebuffer());
    glEnable(GL_BLEND);
    glUseProgram(addProgram_);
    // Plain addition: the halo can only brighten. The shader writes alpha 0, so the frame's own
    // alpha stays as it was.
    glBlendFunc(GL_ONE, GL_ONE);
    glUniform1i(glGetUniformLocation(addProgram_, "uSrc"), 0);
    glUniform1i(glGetUniformLocation(addProgram_, "uMask"), 1);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, effectTex_[0]);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, effectTex_[2]);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    // Unit 0 has to be the active one again on leaving, because the texture upload binds to
    // whichever unit is active.
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
}

namespace {

// Where on screen an object's bounds may land, in pixels of the viewport `vp` (x0, y0, x1, y1,
// GL's bottom-up rows); false when the box lies wholly beyond one clip plane and the object is not
// drawn.
bool ScreenBox(const Mesh& mesh, const Matrix4x4& mvp, const int vp[4], int out[4]) {
    Vector3 mn = mesh.bounds.min(), mx = mesh.bounds.max();
    int outside[6] = {0, 0, 0, 0, 0, 0};
    // The ranges start inverted, so the first corner in front of the eye sets them. The end values
    // -1 and 1 suffice because the result is clamped to the view anyway.
    float nx0 = 1, ny0 = 1, nx1 = -1, ny1 = -1;
    bool behind = false;
    for (int k = 0; k < 8; ++k) {
        // The three bits of k choose the low or high side on each axis, giving the eight corners.
        Vector3 p{(k & 1) ? mx.x : mn.x, (k & 2) ? mx.y : mn.y, (k & 4) ? mx.z : mn.z};
        float h[4];
        mvp.MultiplyHomogeneous(p, h);
        // A corner at or behind the eye plane has no usable position on screen: dividing by zero
        // or a negative w would put it at infinity or on the wrong side.
        if (h[3] <= 1e-6f) {
            behind = true;
        } else {
            nx0 = std::min(nx0, h[0] / h[3]);
            nx1 = std::max(nx1, h[0] / h[3]);
            ny0 = std::min(ny0, h[1] / h[3]);
            ny1 = std::max(ny1, h[1] / h[3]);
        }
        // Compared before the division, so these tests hold for corners behind the eye too. The
        // box is rejected when its eight corners are beyond one and the same plane; a box whose
        // corners fail different planes may still cross the view and is kept.
        outside[0] += h[0] < -h[3];
        outside[1] += h[0] > h[3];
        outside[2] += h[1] < -h[3];
        outside[3] += h[1] > h[3];
        outside[4] += h[2] < -h[3];
        outside[5] += h[2] > h[3];
    }
    if (std::any_of(std::begin(outside), std::end(outside), [](int n) { return n == 8; })) return false;
    // The box's corners, or the whole view when one is behind the eye.
    if (behind) {
        nx0 = ny0 = -1;
        nx1 = ny1 = 1;
    }
    // Maps -1..1 to whole pixels: n = 0 in a viewport starting at 100 and 800 wide gives 100 + 400
    // = 500. The upper edges get 1 added below because they are exclusive.
    auto px = [&](float n, int origin, int size) {
        return origin + static_cast<int>(std::floor((std::clamp(n, -1.0f, 1.0f) * 0.5f + 0.5f) *
                                                    static_cast<float>(size)));
    };
    out[0] = px(nx0, vp[0], vp[2]);
    out[1] = px(ny0, vp[1], vp[3]);
    out[2] = px(nx1, vp[0], vp[2]) + 1;
    out[3] = px(ny1, vp[1], vp[3]) + 1;
    return true;
}

}  // namespace

// Renders one camera from clearing to markers. Collection comes first and is complete before
// anything is drawn, because outline slots refer to ranges of view.items. Then come masks, opaque
// surfaces, ghosts, transparent surfaces, outlines, halos and markers. The masks set up depth
// test, culling and stencil for the surface passes; ghosts and transparent surfaces need the
// finished opaque depth; and outlines use up the stencil. The fields set here, such as dimming_
// and tanHalfFov_, are valid for this camera alone.
void SceneView3D::DrawCamera(const Camera& cam, GlFrame& frame) {
    CameraView view;
    if (!ClearCamera(cam, frame, view.vp)) return;
    const Matrix4x4 viewProj = SetView(cam, frame);
    std::unordered_set<const GameObject*> focus;
    for (const Ref<GameObject>& f : cam.focusObjects)
        if (GameObject* g = f.get()) focus.insert(g);
    dimming_ = std::clamp(cam.dimming, 0.0f, 1.0f);
    // Sizes of billboards on screen depend on the camera, so those of the previous one must not
    // reach this one's labels.
    boardScale_.clear();
    // Dividing by 360 rather than 180 gives half the angle in radians: a field of view of 60
    // degrees yields tan(30 degrees), about 0.577.
    tanHalfFov_ = std::tan(cam.fieldOfView * 3.14159265f / 360.0f);
    orthoSize_ = cam.orthographicSize;
    viewportHeight_ = static_cast<float>(std::max(1, view.vp[3]));
    focusRing_ = !focus.empty();
    // A renderer is in focus when its own object or an ancestor is listed, so naming an assembly's
    // root brings its parts along.
    auto inFocus = [&focus](const MeshRenderer& r) {
        for (const GameObject* g = r.gameObject(); g; g = g->parent())
            if (focus.count(g)) return true;
        return false;
    };
    bool anyDimmed = false;
    for (MeshRenderer* r : FindObjectsOfType<MeshRenderer>()) {
        const bool dimmed = !focus.empty() && !inFocus(*r);
        Collect(*r, cam, viewProj, view, dimmed);
        anyDimmed = anyDimmed || dimmed;
    }
    for (const Item& it : view.items)
        if (it.pass != Pass::Mask) lastTriangles_ += static_cast<std::size_t>(it.indexCount / 3);
    // Slot k + 1 marks the items of outline k, leaving 0 for surfaces without one. The stencil has
    // 8 bits, so outlines from the 255th on share slot 255; among those, one object's visible
    // pixels also hold back another's ring.
    for (std::size_t k = 0; k < view.outlines.size(); ++k)
        for (std::size_t i = view.outlines[k].begin; i < view.outlines[k].end; ++i)
            view.items[i].slot = static_cast<int>(std::min<std::size_t>(k + 1, 255));

    DrawMasks(view.items, true);
    if (anyDimmed) {
        // The dimmed rest, then the focus surfaces over it with only the masks' depth.
        DrawOpaque(view.items, true);
        // Clearing depth lets a focused part show even where a dimmed one stands in front of it.
        // glClear obeys the depth mask, hence the line before. Masks in focus are drawn again
        // because their depth was cleared too.
        glDepthMask(GL_TRUE);
        glClear(GL_DEPTH_BUFFER_BIT);
        DrawMasks(view.items, false);
    }
    DrawOpaque(view.items, false);
    MarkGhosts(view.items);
    DrawTransparent(view.items);
    DrawOutlines(view);
    DrawHalos(view, frame);
    DrawMarkers(cam, view, frame);

    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, frame.width(), frame.height());
}

void SceneView3D::DrawPicture(const std::shared_ptr<Texture2D>& picture, const int vp[4], GlFrame& frame) {
    // An unusable picture gives 0, and the camera's ordinary background then stays. Otherwise the
    // picture goes in without mipmaps, as it is shown at about its own size and may change often.
    const unsigned id = Upload(picture, false);
    if (!id) return;
    // Cover the viewport: the picture's shorter side (relative to the viewport's shape) fills it and
    // the longer one is cropped evenly on both sides.
    const float pictureAspect = float(picture->width()) / float(picture->height());
    // ClearCamera has ruled out an empty viewport, so the height is not 0. A 1600 x 900 picture in
    // a square viewport has aspect 1.778 against 1: sx becomes 0.5625 and the offset (1 - 0.5625)
    // / 2, about 0.219, which trims both sides equally.
    const float viewAspect = float(vp[2]) / float(vp[3]);
    float sx = 1, sy = 1;
    if (pictureAspect > viewAspect)
        sx = viewAspect / pictureAspect;
    else
        sy = pictureAspect / viewAspect;
    // With the depth test off nothing is written to depth either, so the picture lies behind
    // whatever is drawn next.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glUseProgram(pictureProgram_);
    glUniform4f(glGetUniformLocation(pictureProgram_, "uViewport"), static_cast<float>(vp[0]),
                static_cast<float>(vp[1]), static_cast<float>(vp[2]), static_cast<float>(vp[3]));
    glUniform2f(glGetUniformLocation(pictureProgram_, "uScale"), sx, sy);
    glUniform2f(glGetUniformLocation(pictureProgram_, "uOffset"), (1 - sx) / 2, (1 - sy) / 2);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, id);
    glBindVertexArray(frame.emptyVertexArray());
    glDrawArrays(GL_TRIANGLES, 0, 3);
}

// Turns the camera's rectangle into whole pixels in vp (x, y, width, height) and prepares that
// part of the frame. False means no pixel is left after clamping, and the camera is not drawn.
bool SceneView3D::ClearCamera(const Camera& cam, GlFrame& frame, int vp[4]) {
    const float W = static_cast<float>(frame.width()), H = static_cast<float>(frame.height());
    Rect pr = cam.PixelRect(W, H);
    // GL's origin is the bottom-left corner, as the camera's pixel rect's is.
    int x0 = static_cast<int>(std::lround(pr.x)), y0 = static_cast<int>(std::lround(pr.y));
    int x1 = static_cast<int>(std::lround(pr.xMax())), y1 = static_cast<int>(std::lround(pr.yMax()));
    x0 = std::clamp(x0, 0, frame.width());
    x1 = std::clamp(x1, 0, frame.width());
    y0 = std::clamp(y0, 0, frame.height());
    y1 = std::clamp(y1, 0, frame.height());
    if (x1 <= x0 || y1 <= y0) return false;
    vp[0] = x0;
    vp[1] = y0;
    vp[2] = x1 - x0;
    vp[3] = y1 - y0;
    glBindFramebuffer(GL_FRAMEBUFFER, frame.framebuffer());
    glViewport(vp[0], vp[1], vp[2], vp[3]);
    // glClear ignores the viewport but respects the scissor; without it one camera would wipe the
    // others' parts of the frame.
    glEnable(GL_SCISSOR_TEST);
    glScissor(vp[0], vp[1], vp[2], vp[3]);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    // The stencil is cleared in each mode, even where colour and depth are kept: outline slots are
    // numbered anew per camera, and old marks would punch holes into the new rings.
    switch (cam.clearFlags) {
        case CameraClearFlags::SolidColor:
            glClearColor(cam.backgroundColor.r, cam.backgroundColor.g, cam.backgroundColor.b, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            break;
        case CameraClearFlags::Skybox: {
            glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            glDisable(GL_DEPTH_TEST);
            glDisable(GL_BLEND);
            glUseProgram(skyProgram_);
            Color top = Color::FromHex(0xB9CBD9), bottom = Color::FromHex(0x6F8090);
            glUniform4f(glGetUniformLocation(skyProgram_, "uTop"), top.r, top.g, top.b, 1);
            glUniform4f(glGetUniformLocation(skyProgram_, "uBottom"), bottom.r, bottom.g, bottom.b, 1);
            glUniform4f(glGetUniformLocation(skyProgram_, "uViewport"), static_cast<float>(vp[0]),
                        static_cast<float>(vp[1]), static_cast<float>(vp[2]), static_cast<float>(vp[3]));
            glBindVertexArray(frame.emptyVertexArray());
            glDrawArrays(GL_TRIANGLES, 0, 3);
            break;
        }
        case CameraClearFlags::Depth:
            glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            break;
        case CameraClearFlags::Nothing:
            glClear(GL_STENCIL_BUFFER_BIT);
            break;
    }
    // Comes after the clear in each of the modes, so a background picture replaces the plain
    // colour or the sky.
    if (cam.backgroundTexture) DrawPicture(cam.backgroundTexture, vp, frame);
    return true;
}

// Stores the view for the passes and returns the combined matrix for culling. Read from the right,
// the product takes a world point to camera space and then to clip space.
Matrix4x4 SceneView3D::SetView(const Camera& cam, const GlFrame& frame) {
    const float W = static_cast<float>(frame.width()), H = static_cast<float>(frame.height());
    const Matrix4x4 viewProj = cam.projectionMatrix(cam.AspectFor(W, H)) * cam.worldToCameraMatrix();
    ToGl(viewProj, viewProj_);
    const Quaternion camRot = cam.transform().rotation();
    eye_ = cam.transform().position();
    viewDir_ = camRot * Vector3{0, 0, 1};
    // The light hangs on the camera: in its axes, where +z looks into the scene, the direction to
    // the light is up, to the left and back towards the viewer. Surfaces facing the viewer are
    // thus lit from wherever the camera stands.
    toLight_ = (camRot * Vector3{-0.35f, 0.55f, -1.0f}).Normalized();
    camRight_ = camRot * Vector3{1, 0, 0};
    camUp_ = camRot * Vector3{0, 1, 0};
    ortho_ = cam.orthographic;
    return viewProj;
}

// Sorts one renderer into the camera's lists. A billboard goes to view.facing; another mesh adds
// one item per drawable sub-mesh, in an unbroken run, so an outline or glow can name its items by
// a begin and an end index. Invisible and off-screen renderers add nothing.
void SceneView3D::Collect(MeshRenderer& r, const Camera& cam, const Matrix4x4& viewProj, CameraView& view,
                          bool dimmed) {
    if (!r.isActiveAndEnabled()) return;
    std::shared_ptr<Mesh> mesh = r.mesh();
    if (!mesh || mesh->vertices.empty()) return;
    const Matrix4x4 model = LocalToWorld(r.transform());
    if (IsBillboard(r)) {
        CollectBillboard(r, mesh, model, cam, view.facing);
        return;
    }
    int screenBox[4];
    // Tested before the upload, so a mesh that is out of view costs no GPU memory until it is
    // first seen.
    if (!ScreenBox(*mesh, viewProj * model, view.vp, screenBox)) return;
    const GpuMesh* gpu = Upload(mesh);
    if (!gpu) return;
    Item base;
    base.renderer = &r;
    base.dimmed = dimmed;
    base.mesh = gpu;
    ToGl(model, base.model);
    std::copy(std::begin(screenBox), std::end(screenBox), base.screen);
    (viewProj * model).MultiplyHomogeneous(mesh->bounds.center, base.centre);
    const Matrix4x4 inv = model.inverse();
    // The normal matrix: the inverse transpose of the upper 3x3, column-major.
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row) base.normal[c * 3 + row] = inv.m[c][row];
    Vector3 centre = model.MultiplyPoint3x4(mesh->bounds.center);
    // Orders transparent surfaces: depth along the view for an orthographic camera, straight
    // distance to the eye otherwise. It is measured at the centre of the whole mesh, so sub-meshes
    // of one renderer share it.
    base.distance = ortho_ ? Vector3::Dot(centre - eye_, viewDir_) : (centre - eye_).Length();
    Color outlineColor = kAccent, glowColor = kAccent;
    int outlineWidth = 0;
    bool glow = false;
    float glowStrength = 0;
    const std::size_t first = view.items.size();
    const bool ringed = OutlineOf(r) != nullptr;
    for (int sm = 0; sm < mesh->subMeshCount(); ++sm) {
        Item it = base;
        it.material = r.MaterialForSubMesh(sm);
        it.indexStart = 0;
        // A mesh without sub-mesh entries is drawn whole; otherwise the entry's own range applies.
        it.indexCount = static_cast<int>(mesh->triangles.size());
        if (!mesh->subMeshes.empty()) {
            it.indexStart = mesh->subMeshes[static_cast<std::size_t>(sm)].indexStart;
            it.indexCount = mesh->subMeshes[static_cast<std::size_t>(sm)].indexCount;
        }
        // Indices left over from an incomplete triangle are dropped: 32 becomes 30.
        it.indexCount -= it.indexCount % 3;
        if (it.indexCount <= 0) continue;
        const Material* mat = it.material.get();
        if (mat) {
            if (mat->GetFloat("_OutlineWidth") > 0) {
                outlineWidth =
                    std::max(outlineWidth, static_cast<int>(std::lround(mat->GetFloat("_OutlineWidth"))));
                if (mat->HasProperty("_OutlineColor")) outlineColor = mat->GetColor("_OutlineColor");
            }
            if (IsGlow(*mat)) {
                glow = true;
                glowStrength =
                    std::max(glowStrength, std::clamp(mat->GetFloat("_OuterGlow"), 0.0f, 4.0f) / 4.0f);
                if (mat->HasProperty("_GlowColor")) glowColor = mat->GetColor("_GlowColor");
            }
        }
        // A material without a colour property counts as fully opaque. The order of the tests
        // below matters: a depth mask stays one at whatever alpha it has, and a fully clear
        // surface is kept as a ghost if something rings it and dropped if not. What remains is
        // transparent below 0.999 or by its shader or mode, else opaque.
        float alpha = mat && mat->HasProperty(Material::kColor) ? mat->color().a : 1.0f;
        if (mat && NameHas(mat->shaderName, "DepthMask"))
            it.pass = Pass::Mask;
        else if (alpha <= 0 && (ringed || (mat && mat->GetFloat("_OutlineWidth") > 0)))
            it.pass = Pass::Ghost;
        else if (alpha <= 0)
            continue;
        else if (alpha < 0.999f || (mat && (NameHas(mat->shaderName, "Transparent") ||
                                            NameHas(mat->shaderName, "Fade") || mat->GetFloat("_Mode") >= 2)))
            it.pass = Pass::Transparent;
        view.items.push_back(std::move(it));
    }
    // The component and the material may both ask for a ring. The wider one sets the width, so 2
    // and 4 give 4, but the colour is then the component's.
    if (const Outline* o = OutlineOf(r)) {
        outlineWidth = std::max(outlineWidth, static_cast<int>(std::lround(o->outlineWidth)));
        outlineColor = o->outlineColor;
    }
    // A part the picture is about is ringed in the accent colour among the dimmed rest (a ring,
    // not a halo: a halo's blur over a whole view costs a software rasteriser a frame's time).
    if (focusRing_ && !dimmed && outlineWidth == 0) {
        outlineWidth = 3;
        outlineColor = kAccent;
    }
    // An effect covers every sub-mesh of its renderer.
    if (outlineWidth > 0) view.outlines.push_back({first, view.items.size(), outlineColor, outlineWidth});
    // The strength travels in the colour's alpha, which RunHalo multiplies into the silhouette;
    // the width field has no use for a glow.
    if (glow) {
        glowColor.a = glowStrength;
        view.glows.push_back({first, view.items.size(), glowColor, 0});
    }
}

// Turns a billboard into quads that face the camera, one per sub-mesh, in place of its modelled
// rotation. The position is the object's origin, and one at or nearer than the near plane is left
// out. StackMarkers later needs the bounds and the board pointer stored here.
void SceneView3D::CollectBillboard(MeshRenderer& r, const std::shared_ptr<Mesh>& mesh, const Matrix4x4& model,
                                   const Camera& cam, std::vector<Facing>& out) {
    const GpuMesh* gpu = Upload(mesh);
    const Vector3 anchor = model.MultiplyPoint3x4(Vector3{0, 0, 0});
    const float depth = Vector3::Dot(anchor - eye_, viewDir_);
    if (!gpu || depth <= cam.nearClipPlane) return;
    Vector3 scale = Abs(r.transform().lossyScale());
    // Sized on screen: the mesh's height becomes "_ScreenHeight" pixels wherever it stands.
    const std::shared_ptr<Material> first = r.MaterialForSubMesh(0);
    const float wanted = first ? first->GetFloat("_ScreenHeight") : 0;
    const float meshHeight = (mesh->bounds.max().y - mesh->bounds.min().y) * scale.y;
    float k = 1;
    if (wanted > 0 && meshHeight > 0) {
        // The height in world units that one pixel covers at the board's depth. With an
        // orthographic size of 5 and 1000 rows it is 10 / 1000 = 0.01, so a wanted height of 50
        // pixels is 0.5 units, and a mesh 2 units high gets k = 0.25.
        const float worldPerPixel = (ortho_ ? 2 * orthoSize_ : 2 * depth * tanHalfFov_) / viewportHeight_;
        k = wanted * worldPerPixel / meshHeight;
        scale = scale * k;
    }
    // CollectLabels looks this up to scale the texts on the board alike, so the renderers have to
    // be collected before the labels.
    boardScale_[&r] = k;
    Facing f;
    f.mesh = gpu;
    f.board = &r;
    f.x0 = mesh->bounds.min().x;
    f.x1 = mesh->bounds.max().x;
    f.y0 = mesh->bounds.min().y;
    f.y1 = mesh->bounds.max().y;
    f.right = camRight_ * scale.x;
    f.up = camUp_ * scale.y;
    // Half of the board's height above its origin. The anchor moves towards the eye by this much
    // so the object it marks does not cut into it; in perspective the move is limited to half the
    // distance, which keeps the board in front of the eye.
    f.lift = 0.5f * std::max(0.0f, mesh->bounds.max().y) * scale.y;
    const Vector3 toEye = ortho_ ? viewDir_ * -1.0f : (eye_ - anchor).Normalized();
    f.anchor = anchor + toEye * std::min(f.lift, 0.5f * (ortho_ ? f.lift : (eye_ - anchor).Length()));
    // Measured from the position before the lift, as the labels on the board do, so both sort to
    // the same place and order can put the text on top.
    f.distance = ortho_ ? depth : (anchor - eye_).Length();
    for (int sm = 0; sm < mesh->subMeshCount(); ++sm) {
        Facing part = f;
        std::shared_ptr<Material> mat = r.MaterialForSubMesh(sm);
        part.texture = mat ? mat->mainTexture() : nullptr;
        part.color = mat && mat->HasProperty(Material::kColor) ? mat->color() : Color::white();
        part.indexCount = static_cast<int>(mesh->triangles.size());
        if (!mesh->subMeshes.empty()) {
            part.indexStart = mesh->subMeshes[static_cast<std::size_t>(sm)].indexStart;
            part.indexCount = mesh->subMeshes[static_cast<std::size_t>(sm)].indexCount;
        }
        part.indexCount -= part.indexCount % 3;
        if (part.indexCount > 0 && part.color.a > 0) out.push_back(std::move(part));
    }
}

// Masks first: depth only. This pass also sets up what the surface passes share: depth testing,
// back-face culling and the stencil that opaque surfaces mark with their outline's slot.
void SceneView3D::DrawMasks(const std::vector<Item>& items, bool all) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // Front faces wind clockwise in the engine's left-handed space; seen through the camera's
    // right-handed view they still wind clockwise on screen.
    glFrontFace(GL_CW);
    // Opaque surfaces mark their visible pixels in the stencil with their outline's slot (0 for
    // none), for the outline pass.
    glEnable(GL_STENCIL_TEST);
    glStencilMask(0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    glUseProgram(flatProgram_);
    glUniformMatrix4fv(glGetUniformLocation(flatProgram_, "uViewProj"), 1, GL_FALSE, viewProj_);
    // Masks write depth without colour. What is drawn later behind them fails the depth test, so
    // the background already in the frame shows through. They leave slot 0 in the stencil.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glStencilFunc(GL_ALWAYS, 0, 0xFF);
    for (const Item& it : items)
        if (it.pass == Pass::Mask && (all || !it.dimmed)) DrawItem(it, flatProgram_, false);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// Opaque surfaces, lit.
void SceneView3D::DrawOpaque(const std::vector<Item>& items, bool dimmed) {
    glUseProgram(litProgram_);
    glUniformMatrix4fv(glGetUniformLocation(litProgram_, "uViewProj"), 1, GL_FALSE, viewProj_);
    glUniform3f(glGetUniformLocation(litProgram_, "uToLight"), toLight_.x, toLight_.y, toLight_.z);
    glUniform3f(glGetUniformLocation(litProgram_, "uEye"), eye_.x, eye_.y, eye_.z);
    glUniform3f(glGetUniformLocation(litProgram_, "uViewDir"), viewDir_.x, viewDir_.y, viewDir_.z);
    glUniform1i(glGetUniformLocation(litProgram_, "uOrtho"), ortho_ ? 1 : 0);
    glDisable(GL_BLEND);
    for (const Item& it : items)
        if (it.pass == Pass::Opaque && it.dimmed == dimmed) {
            // Even slot 0 is written: a nearer surface without an outline thereby erases the mark
            // of a ringed one behind it, and the stencil ends up describing what is visible.
            glStencilFunc(GL_ALWAYS, it.slot, 0xFF);
            DrawItem(it, litProgram_, true);
        }
}

// Ghosts mark where they are seen for their ring, drawing nothing.
void SceneView3D::MarkGhosts(const std::vector<Item>& items) {
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthMask(GL_FALSE);
    // Equal depth has to pass, so a ghost lying exactly on an opaque surface is still marked. Its
    // own depth is not written, and so it hides nothing drawn after it.
    glDepthFunc(GL_LEQUAL);
    glUseProgram(flatProgram_);
    for (const Item& it : items)
        if (it.pass == Pass::Ghost) {
            glStencilFunc(GL_ALWAYS, it.slot, 0xFF);
            DrawItem(it, flatProgram_, false);
        }
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// Transparent surfaces, far to near, blended over what is behind without hiding each other.
void SceneView3D::DrawTransparent(const std::vector<Item>& items) {
    glUseProgram(litProgram_);
    // Set before the early return below, so it applies either way: from here to the end of the
    // outline pass the stencil is read but not changed. Transparent surfaces therefore leave no
    // mark of their own.
    glStencilMask(0);
    std::vector<const Item*> clear;
    for (const Item& it : items)
        if (it.pass == Pass::Transparent) clear.push_back(&it);
    // Blending depends on order, so the farthest goes first. The stable sort keeps collection
    // order at equal distance, such as between sub-meshes of one renderer, so the picture does not
    // flicker between frames.
    std::stable_sort(clear.begin(), clear.end(),
                     [](const Item* a, const Item* b) { return a->distance > b->distance; });
    if (clear.empty()) return;
    glEnable(GL_BLEND);
    // Colour is weighted by the source's alpha, but alpha itself is added at full weight.
    // Half-clear paint over an opaque pixel gives 0.5 + 1 * 0.5 = 1, where the usual weighting
    // would leave 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    for (const Item* it : clear) DrawItem(*it, litProgram_, true);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

// Outlines: each outlined object's shell where the object's own visible pixels are not. The
// stencil is done with after this pass.
void SceneView3D::DrawOutlines(const CameraView& view) {
    if (!view.outlines.empty()) {
        glUseProgram(shellProgram_);
        glUniformMatrix4fv(glGetUniformLocation(shellProgram_, "uViewProj"), 1, GL_FALSE, viewProj_);
        glUniform2f(glGetUniformLocation(shellProgram_, "uViewport"), static_cast<float>(view.vp[2]),
                    static_cast<float>(view.vp[3]));
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_FALSE);
        glStencilMask(0);
        for (const EffectRange& r : view.outlines) {
            glUniform1f(glGetUniformLocation(shellProgram_, "uWidth"),
                        std::min(static_cast<float>(r.width), kMaxOutline));
            glUniform4f(glGetUniformLocation(shellProgram_, "uColor"), r.color.r, r.color.g, r.color.b, 1);
            for (std::size_t i = r.begin; i < r.end; ++i) {
                const Item& it = view.items[i];
                if (it.pass == Pass::Mask) continue;
                // Pixels that carry this object's slot are left alone, so the shell shows just
                // outside it. The sub-meshes of a renderer share a slot, which is why no ring
                // appears along the seams between them.
                glStencilFunc(GL_NOTEQUAL, it.slot, 0xFF);
                glUniform4fv(glGetUniformLocation(shellProgram_, "uCentre"), 1, it.centre);
                DrawItem(it, shellProgram_, false);
            }
        }
        glDepthMask(GL_TRUE);
        glDepthFunc(GL_LESS);
    }
    // Outside the condition on purpose: the earlier passes enabled the stencil and closed its mask
    // even when there is no outline. Without the open mask the next camera's glClear could not
    // reset the stencil.
    glDisable(GL_STENCIL_TEST);
    glStencilMask(0xFF);
}

// Halos, over the part of the view the glowing objects and their reach can touch.
void SceneView3D::DrawHalos(const CameraView& view, GlFrame& frame) {
    std::vector<Effect> halo;
    // Masks and ghosts show no surface and so get no halo, even when their material glows.
    for (const EffectRange& r : view.glows)
        for (std::size_t i = r.begin; i < r.end; ++i)
            if (view.items[i].pass == Pass::Opaque || view.items[i].pass == Pass::Transparent)
                halo.push_back({&view.items[i], r.color, 0});
    if (halo.empty()) return;
    const int* vp = view.vp;
    int box[4] = {1 << 30, 1 << 30, -(1 << 30), -(1 << 30)};
    // With a blur radius of 10 this is 22 pixels, roomy enough for the halo's 10 and for rounding
    // in the screen boxes.
    const int reach = 2 * kGlowRadius + 2;
    for (const Effect& e : halo) {
        box[0] = std::min(box[0], e.item->screen[0] - reach);
        box[1] = std::min(box[1], e.item->screen[1] - reach);
        box[2] = std::max(box[2], e.item->screen[2] + reach);
        box[3] = std::max(box[3], e.item->screen[3] + reach);
    }
    const int x0 = std::max(box[0], vp[0]), y0 = std::max(box[1], vp[1]);
    const int x1 = std::min(box[2], vp[0] + vp[2]), y1 = std::min(box[3], vp[1] + vp[3]);
    // A box that ends up outside the viewport gets a width or height of 0, which RunHalo takes as
    // nothing to do.
    const int sc[4] = {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
    RunHalo(halo, sc, frame);
}

// Markers and labels last, over everything they are not hidden behind.
void SceneView3D::DrawMarkers(const Camera& cam, CameraView& view, GlFrame& frame) {
    // Labels are added before the stacking, so a text moves together with its board, and both come
    // before the drawing, which sorts the list anew.
    CollectLabels(cam, static_cast<float>(view.vp[3]), view.facing);
    StackMarkers(view.facing, view.vp, frame.height());
    if (view.facing.empty()) return;
    // The halo pass may have left a smaller scissor behind, so the target, viewport and scissor
    // are set again to the camera's full area.
    glBindFramebuffer(GL_FRAMEBUFFER, frame.framebuffer());
    glViewport(view.vp[0], view.vp[1], view.vp[2], view.vp[3]);
    glEnable(GL_SCISSOR_TEST);
    glScissor(view.vp[0], view.vp[1], view.vp[2], view.vp[3]);
    DrawFacing(view.facing);
}

// Makes a quad for each world text that is in front of the camera. A text whose parent is an
// active billboard is laid out in that board's plane and takes over its scale, lift and distance;
// another text stands at its own position and faces the camera. Needs boardScale_ filled by
// CollectBillboard for this camera.
void SceneView3D::CollectLabels(const Camera& cam, float viewportHeight, std::vector<Facing>& out) {
    if (!labels_) return;
    const Quaternion camRot = cam.transform().rotation();
    const Vector3 camRight = camRot * Vector3{1, 0, 0}, camUp = camRot * Vector3{0, 1, 0};
    const float tanHalf = std::tan(cam.fieldOfView * 3.14159265f / 360.0f);
    for (Text* t : WorldTexts()) {
        const std::string text = t->plainText();
        if (text.empty()) continue;
        const Transform& tr = t->transform();
        const Vector3 scale = Abs(tr.lossyScale());
        float em = static_cast<float>(t->fontSize) * scale.y;
        // Written as a negation so that a NaN size is rejected along with zero and negative ones.
        if (!(em > 0)) continue;
        // On a billboard the label lives in its plane; elsewhere it stands at its own position.
        Vector3 centre = tr.position();
        float lift = 0;
        float distance = -1;
        GameObject* parent = t->gameObject()->parent();
        MeshRenderer* board = parent ? parent->GetComponent<MeshRenderer>() : nullptr;
        const MeshRenderer* onBoard = nullptr;
        float k = 1;
        if (board && board->isActiveAndEnabled() && IsBillboard(*board)) {
            // The board's own sizing on screen applies to what sits on it.
            auto scaled = boardScale_.find(board);
            if (scaled != boardScale_.end()) k = scaled->second;
            onBoard = board;
            const Vector3 boardScale = Abs(parent->transform().lossyScale()) * k;
            const Vector3 anchor = parent->transform().position();
            // The local offset is applied along the camera's axes instead of the parent's
            // rotation, because the board itself is turned to the camera.
            centre = anchor + camRight * (tr.localPosition.x * boardScale.x) +
                     camUp * (tr.localPosition.y * boardScale.y);
            std::shared_ptr<Mesh> mesh = board->mesh();
            lift = mesh ? 0.5f * std::max(0.0f, mesh->bounds.max().y) * boardScale.y : 0;
            distance = ortho_ ? Vector3::Dot(anchor - eye_, viewDir_) : (anchor - eye_).Length();
        }
        em *= k;
        const float depth = Vector3::Dot(centre - eye_, viewDir_);
        if (depth <= cam.nearClipPlane) continue;
        // A distance still at -1 means the text is on no board and is measured from its own
        // centre.
        if (distance < 0) distance = ortho_ ? depth : (centre - eye_).Length();
        // Rasterised at about its size on screen, from a few steps so a moving camera reuses them.
        const float onScreen = cam.orthographic ? em / (2 * cam.orthographicSize) * viewportHeight
                                                : em / (2 * depth * tanHalf) * viewportHeight;
        // The smallest step that is large enough wins: about 40 pixels on screen takes 48. Beyond
        // the last step the size stays at 128 and the picture is enlarged.
        int px = 128;
        for (int step : {16, 24, 32, 48, 64, 96, 128})
            if (static_cast<float>(step) >= onScreen) {
                px = step;
                break;
            }
        WorldLabels::Picture picture = labels_->Get(text, px, t->fontStyle);
        if (!picture.texture) continue;
        float width = picture.widthEm * em, height = picture.heightEm * em;
        if (auto* rect = t->GetComponent<RectTransform>(); rect && rect->sizeDelta.x > 0) {
            // A text wider than its rectangle is shrunk as a whole, not squeezed: with width 3,
            // height 0.6 and room for 2, the height becomes 0.4. Narrower text is not enlarged.
            const float room = rect->sizeDelta.x * scale.x * k;
            if (width > room) {
                height *= room / width;
                width = room;
            }
        }
        const GpuMesh* gpu = Upload(labelQuad_);
        if (!gpu) continue;
        Facing f;
        f.mesh = gpu;
        f.indexCount = static_cast<int>(labelQuad_->triangles.size());
        f.texture = picture.texture;
        f.color = t->color;
        f.right = camRight * width;
        f.up = camUp * height;
        const Vector3 toEye = ortho_ ? viewDir_ * -1.0f : (eye_ - centre).Normalized();
        // A hair nearer than its board, so it is never lost in the board's own depth.
        f.lift = lift + 0.002f * distance;
        f.anchor = centre + toEye * std::min(f.lift, 0.5f * (ortho_ ? f.lift : (eye_ - centre).Length()));
        f.distance = distance;
        // Boards have order 0. At equal distance the text therefore comes after its board and lies
        // on top; StackMarkers uses the same number to tell boards from labels.
        f.order = 1;
        f.board = onBoard;
        out.push_back(std::move(f));
    }
}

// Keeps billboards from covering each other on screen. It projects each board to a pixel box,
// moves farther boards up past nearer ones, records the final boxes, and turns the pixel shifts
// back into world offsets for a board and the labels on it. Texts without a board are neither
// moved nor avoided.
void SceneView3D::StackMarkers(std::vector<Facing>& facing, const int vp[4], int frameHeight) {
    struct Placed {
        const MeshRenderer* board;
        float distance, depth;
        float x0, y0, x1, y1;  // pixels, rows up from the viewport's bottom
    };
    Matrix4x4 viewProj;
    // Undoes the column-major order that ToGl gave the stored matrix.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) viewProj.m[r][c] = viewProj_[c * 4 + r];
    auto toPixels = [&](Vector3 p, float& x, float& y) {
        float h[4];
        viewProj.MultiplyHomogeneous(p, h);
        if (h[3] <= 1e-6f) return false;
        x = (h[0] / h[3] * 0.5f + 0.5f) * static_cast<float>(vp[2]);
        y = (h[1] / h[3] * 0.5f + 0.5f) * static_cast<float>(vp[3]);
        return true;
    };
    std::vector<Placed> boards;
    for (const Facing& f : facing) {
        // The sub-meshes of a board were collected as separate quads with the same box, so the
        // first stands for them all; a second entry would make the board dodge itself.
        if (f.order != 0 || !f.board) continue;
        if (std::any_of(boards.begin(), boards.end(), [&](const Placed& b) { return b.board == f.board; }))
            continue;
        Placed b{f.board, f.distance, Vector3::Dot(f.anchor - eye_, viewDir_), 1e30f, 1e30f, -1e30f, -1e30f};
        // A board with a corner behind the eye has no proper box. It is left where it is and takes
        // no part in the stacking.
        bool seen = true;
        for (float u : {f.x0, f.x1})
            for (float v : {f.y0, f.y1}) {
                float x = 0, y = 0;
                seen = seen && toPixels(f.anchor + f.right * u + f.up * v, x, y);
                b.x0 = std::min(b.x0, x);
                b.x1 = std::max(b.x1, x);
                b.y0 = std::min(b.y0, y);
                b.y1 = std::max(b.y1, y);
            }
        if (seen) boards.push_back(b);
    }
    // Nearest first: they stay; each farther one goes up past every placed one it meets.
    std::stable_sort(boards.begin(), boards.end(),
                     [](const Placed& a, const Placed& b) { return a.distance < b.distance; });
    constexpr float kGap = 2;
    for (std::size_t i = 0; i < boards.size(); ++i) {
        Placed& b = boards[i];
        const float height = b.y1 - b.y0;
        // Rising past one board can bring it up against another already checked, so the check is
        // repeated until nothing moves, at most i + 1 times. A move can only go up, because
        // overlap means b.y0 lies below o.y1 + kGap. A board at 120 to 150 that meets one at 100
        // to 140 goes to 142 to 172.
        for (std::size_t pass = 0; pass <= i; ++pass) {
            bool moved = false;
            for (std::size_t j = 0; j < i; ++j) {
                const Placed& o = boards[j];
                if (b.x0 >= o.x1 + kGap || o.x0 >= b.x1 + kGap || b.y0 >= o.y1 + kGap || o.y0 >= b.y1 + kGap)
                    continue;
                b.y0 = o.y1 + kGap;
                b.y1 = b.y0 + height;
                moved = true;
            }
            if (!moved) break;
        }
    }
    for (std::size_t i = 0; i < boards.size(); ++i) {
        const Placed& b = boards[i];
        // Recorded from the top of the frame downwards, after the stacking. In a frame 1000 rows
        // high with the viewport at 0, a box from 142 to 172 becomes 828 to 858.
        lastMarkerRects_.push_back(
            Rect::MinMax(static_cast<float>(vp[0]) + b.x0, static_cast<float>(frameHeight - vp[1]) - b.y1,
                         static_cast<float>(vp[0]) + b.x1, static_cast<float>(frameHeight - vp[1]) - b.y0));
    }
    // Back to world units: a pixel up at the board's depth.
    for (const Placed& b : boards) {
        float x0 = 0, y0 = 0;
        const Facing* own = nullptr;
        for (const Facing& f : facing)
            if (f.board == b.board && f.order == 0) own = &f;
        if (!own) continue;
        // The lower edge is projected once more from the unmoved anchor, since b.y0 holds the new
        // place; the difference is the shift still to be applied.
        float bottom = 1e30f;
        for (float u : {own->x0, own->x1})
            for (float v : {own->y0, own->y1})
                if (toPixels(own->anchor + own->right * u + own->up * v, x0, y0))
                    bottom = std::min(bottom, y0);
        const float dy = b.y0 - bottom;
        // Boards that stayed put end here, as do differences too small to see.
        if (!(dy > 0.01f)) continue;
        // The same conversion that sized the boards, at this one's depth. At 0.01 units per pixel,
        // a rise of 22 pixels moves it by 0.22 units along the camera's up axis.
        const float worldPerPixel =
            (ortho_ ? 2 * orthoSize_ : 2 * std::max(b.depth, 1e-6f) * tanHalfFov_) / viewportHeight_;
        const Vector3 shift = camUp_ * (dy * worldPerPixel);
        // Matching by board moves its sub-meshes and its labels together. A free-standing label
        // has a null board and does not match.
        for (Facing& f : facing)
            if (f.board == b.board) f.anchor = f.anchor + shift;
    }
}

// Draws boards and labels in one blended pass, sorted far to near and, at equal distance, board
// before text. They are tested against the scene's depth, so nearer objects hide them, but they
// write none: among themselves the sorting alone decides. The list is reordered in place.
void SceneView3D::DrawFacing(std::vector<Facing>& facing) {
    std::stable_sort(facing.begin(), facing.end(), [](const Facing& a, const Facing& b) {
        if (a.distance != b.distance) return a.distance > b.distance;
        return a.order < b.order;
    });
    glUseProgram(facingProgram_);
    glUniformMatrix4fv(glGetUniformLocation(facingProgram_, "uViewProj"), 1, GL_FALSE, viewProj_);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    // Boards and label quads may wind either way once turned to the camera, so neither side is
    // culled.
    glDisable(GL_CULL_FACE);
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glActiveTexture(GL_TEXTURE0);
    for (const Facing& f : facing) {
        const unsigned id = f.texture ? Upload(f.texture) : 0;
        glUniform1i(glGetUniformLocation(facingProgram_, "uTextured"), id ? 1 : 0);
        // Bound explicitly because Upload returns a cached texture without binding it.
        if (id) glBindTexture(GL_TEXTURE_2D, id);
        glUniform4f(glGetUniformLocation(facingProgram_, "uColor"), f.color.r, f.color.g, f.color.b,
                    std::clamp(f.color.a, 0.0f, 1.0f));
        glUniform3f(glGetUniformLocation(facingProgram_, "uAnchor"), f.anchor.x, f.anchor.y, f.anchor.z);
        glUniform3f(glGetUniformLocation(facingProgram_, "uRight"), f.right.x, f.right.y, f.right.z);
        glUniform3f(glGetUniformLocation(facingProgram_, "uUp"), f.up.x, f.up.y, f.up.z);
        glBindVertexArray(f.mesh->vao);
        glDrawElements(GL_TRIANGLES, f.indexCount, GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(static_cast<std::uintptr_t>(f.indexStart) * 4));
        // The count goes by quads, so a board with two drawn sub-meshes adds 2.
        if (f.order == 0)
            ++lastBillboards_;
        else
            ++lastLabels_;
    }
    // With no vertex array bound, a later element buffer binding cannot end up in a mesh's
    // recorded state.
    glBindVertexArray(0);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
}
