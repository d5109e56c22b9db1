/*
 * Turns the meshes seen by each active camera into flat-coloured 2D triangles and appends them to
 * the frame's command list. Vertices go from object to world to clip space, are cut at the near
 * plane, divided by w and mapped into the camera's rect. No depth buffer is involved: triangles
 * are sorted from far to near, so nearer ones paint over farther ones. Average texture colours are
 * kept from frame to frame, since computing them means walking the pixels.
 */
#include "desktop/SceneView3D.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "desktop/DrawCommand.h"
#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/Material.h"
#include "engine/Mesh.h"
#include "engine/MeshRenderer.h"
#include "engine/Scene.h"
#include "engine/Texture.h"

namespace {

struct ClipVertex {
    float x, y, z, w;
};

SDL_Color ToSdl(Color c) {
    // Clamping comes first because a lit colour can be out of range and would wrap in a Uint8. 0.5
    // gives 127.5, rounded to 128; 1.3 gives 255.
    auto b = [](float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return {b(c.r), b(c.g), b(c.b), b(c.a)};
}

// Sutherland-Hodgman against the near plane (z >= -w in clip space). The other planes need no
// clipping: the renderer's clip rect cuts what falls outside the camera's rect.
std::vector<ClipVertex> ClipNear(const std::vector<ClipVertex>& in) {
    std::vector<ClipVertex> out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const ClipVertex& a = in[i];
        const ClipVertex& b = in[(i + 1) % in.size()];
        // Zero or more means in front of the near plane. With da = 1 and db = -3 the edge crosses
        // at t = 1/4, so the new vertex lies a quarter of the way from a to b. The divisor can't
        // be zero, as the two signs differ. A triangle with one corner cut off comes out with four
        // vertices, one wholly behind with none.
        float da = a.z + a.w, db = b.z + b.w;
        if (da >= 0) out.push_back(a);
        if ((da >= 0) != (db >= 0)) {
            float t = da / (da - db);
            out.push_back(
                {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t});
        }
    }
    return out;
}

struct Triangle {
    float depth;
    SDL_Vertex v[3];
};

}  // namespace

Color SceneView3D::AverageColour(const std::shared_ptr<Texture2D>& texture) {
    Average& a = averages_[texture.get()];
    // The key is a raw address, which a new texture may get after an old one is freed, so the weak
    // pointer must still lead to this very texture. The version check catches edited pixels.
    if (a.texture.lock() == texture && a.version == texture->version()) return a.colour;
    double sum[4] = {0, 0, 0, 0};
    const auto& px = texture->pixels();
    std::size_t n = px.size() / 4;
    // Every 7th pixel is plenty for an average and keeps big textures cheap.
    std::size_t counted = 0;
    // Ten pixels give two samples, 0 and 7. An empty texture gives none and stays white, which
    // also avoids dividing by zero.
    for (std::size_t i = 0; i < n; i += 7, ++counted)
        for (int k = 0; k < 4; ++k) sum[k] += px[i * 4 + static_cast<std::size_t>(k)];
    Color c = Color::white();
    if (counted > 0)
        c = {static_cast<float>(sum[0] / counted / 255), static_cast<float>(sum[1] / counted / 255),
             static_cast<float>(sum[2] / counted / 255), static_cast<float>(sum[3] / counted / 255)};
    a = {texture, texture->version(), c};
    return c;
}

bool SceneView3D::Draw(float screenWidth, float screenHeight, CommandList& out) {
    // Reset once here and not per camera, because DrawCamera adds to it.
    lastTriangles_ = 0;
    std::erase_if(averages_, [](const auto& kv) { return kv.second.texture.expired(); });
    auto cameras = Camera::allCameras();
    bool any = false;
    for (Camera* cam : cameras) {
        if (!cam->isActiveAndEnabled()) continue;
        any = true;
        DrawCamera(*cam, screenWidth, screenHeight, out);
    }
    return any;
}

void SceneView3D::DrawCamera(const Camera& cam, float W, float H, CommandList& out) {
    Rect pr = cam.PixelRect(W, H);
    // The camera's rect counts y from the bottom, the surface from the top. On a surface 600 high,
    // a rect from y 0 to 200 starts at 600 - 200 = 400.
    Rect px{pr.x, H - pr.yMax(), pr.width, pr.height};
    if (px.width <= 0 || px.height <= 0) return;
    out.SetClip(px);
    if (cam.clearFlags == CameraClearFlags::SolidColor) {
        Color bg = cam.backgroundColor;
        // Forced opaque, so a background colour with low alpha still covers what was drawn before.
        bg.a = 1;
        out.FillRect(px, bg);
    } else if (cam.clearFlags == CameraClearFlags::Skybox) {
        // A plain sky: light above the horizon, darker below, without any picture.
        SDL_Color top = ToSdl(Color::FromHex(0xB9CBD9)), bottom = ToSdl(Color::FromHex(0x6F8090));
        std::vector<SDL_Vertex> sky = {{{px.x, px.y}, top, {0, 0}},
                                       {{px.xMax(), px.y}, top, {0, 0}},
                                       {{px.xMax(), px.yMax()}, bottom, {0, 0}},
                                       {{px.x, px.y}, top, {0, 0}},
                                       {{px.xMax(), px.yMax()}, bottom, {0, 0}},
                                       {{px.x, px.yMax()}, bottom, {0, 0}}};
        out.DrawTriangles(std::move(sky));
    }

    const Matrix4x4 view = cam.worldToCameraMatrix();
    const Matrix4x4 viewProj = cam.projectionMatrix(cam.AspectFor(W, H)) * view;
    const Quaternion camRot = cam.transform().rotation();
    const Vector3 camPos = cam.transform().position();
    const Vector3 forward = camRot * Vector3{0, 0, 1};
    // The light is fixed relative to the camera: up, to the left and behind it. Shading therefore
    // changes as the camera turns, and faces towards the viewer are never left in the dark by the
    // scene's layout.
    const Vector3 toLight = (camRot * Vector3{-0.35f, 0.55f, -1.0f}).Normalized();

    std::vector<Triangle> tris;
    for (MeshRenderer* r : FindObjectsOfType<MeshRenderer>()) {
        if (!r->isActiveAndEnabled()) continue;
        std::shared_ptr<Mesh> mesh = r->mesh();
        if (!mesh || mesh->vertices.empty()) continue;
        const Transform& t = r->transform();
        std::vector<Vector3> world(mesh->vertices.size());
        // Transformed once per renderer, since submeshes share the vertices and triangles share
        // corners.
        for (std::size_t i = 0; i < world.size(); ++i) world[i] = t.TransformPoint(mesh->vertices[i]);
        const int vc = mesh->vertexCount();
        for (int sm = 0; sm < mesh->subMeshCount(); ++sm) {
            std::shared_ptr<Material> mat = r->MaterialForSubMesh(sm);
            // The material's own colour wins over its texture; the texture's average is used only
            // without a colour property, and light grey when there is neither.
            Color base{0.8f, 0.8f, 0.8f, 1};
            if (mat && mat->HasProperty(Material::kColor))
                base = mat->color();
            else if (mat && mat->mainTexture() && !mat->mainTexture()->pixels().empty())
                base = AverageColour(mat->mainTexture());
            if (base.a <= 0) continue;
            int start = 0, count = static_cast<int>(mesh->triangles.size());
            // A mesh without a submesh table is drawn from its whole index list.
            if (!mesh->subMeshes.empty()) {
                start = mesh->subMeshes[static_cast<std::size_t>(sm)].indexStart;
                count = mesh->subMeshes[static_cast<std::size_t>(sm)].indexCount;
            }
            // Keeps a submesh range inside the index list. The loop below also drops an incomplete
            // last triangle: with 8 indices it runs for i = 0 and 3, as 6 + 2 is not below 8.
            int end = std::min(start + count, static_cast<int>(mesh->triangles.size()));
            for (int i = std::max(0, start); i + 2 < end; i += 3) {
                int ia = mesh->triangles[static_cast<std::size_t>(i)],
                    ib = mesh->triangles[static_cast<std::size_t>(i + 1)],
                    ic = mesh->triangles[static_cast<std::size_t>(i + 2)];
                if (ia < 0 || ib < 0 || ic < 0 || ia >= vc || ib >= vc || ic >= vc) continue;
                const Vector3 a = world[static_cast<std::size_t>(ia)],
                              b = world[static_cast<std::size_t>(ib)],
                              c = world[static_cast<std::size_t>(ic)];
                // The order of the corners decides which way the normal points, and so which side
                // of the triangle is visible.
                Vector3 n = Vector3::Cross(b - a, c - a);
                float nl = n.Length();
                // A triangle without area has no normal, and scaling by 1 / 0 would spoil the
                // shading.
                if (nl <= 0) continue;
                n = n * (1.0f / nl);
                // Facing away from the viewer: not drawn.
                Vector3 toEye = cam.orthographic ? -forward : camPos - a;
                if (Vector3::Dot(n, toEye) <= 0) continue;
                // A floor of 0.35 keeps faces turned from the light readable. A dot product of 0.5
                // gives 0.35 + 0.325 = 0.675, and a face straight towards the light gets 1.
                float light = 0.35f + 0.65f * std::max(0.0f, Vector3::Dot(n, toLight));
                Color shaded{base.r * light, base.g * light, base.b * light, base.a};
                SDL_Color col = ToSdl(shaded);

                std::vector<ClipVertex> poly(3);
                const Vector3 pts[3] = {a, b, c};
                for (int k = 0; k < 3; ++k) {
                    float h[4];
                    viewProj.MultiplyHomogeneous(pts[k], h);
                    poly[static_cast<std::size_t>(k)] = {h[0], h[1], h[2], h[3]};
                }
                poly = ClipNear(poly);
                if (poly.size() < 3) continue;
                std::vector<SDL_Vertex> sv;
                bool bad = false;
                for (const auto& v : poly) {
                    // Dividing by a w near zero would throw the point far off, and a negative w
                    // would mirror it, so the whole polygon is dropped.
                    if (v.w <= 1e-6f) {
                        bad = true;
                        break;
                    }
                    // Maps -1..1 to the camera's rect, with y turned over. In a rect at x 100 and
                    // 200 wide, nx = 0 lands at 200; ny = 1 lands on the top edge.
                    float nx = v.x / v.w, ny = v.y / v.w;
                    sv.push_back(
                        {{px.x + (nx * 0.5f + 0.5f) * px.width, px.y + (0.5f - ny * 0.5f) * px.height},
                         col,
                         {0, 0}});
                }
                if (bad) continue;
                // Distance of the unclipped triangle's centre along the view direction. All pieces
                // cut from one triangle share it, so the sort keeps them together.
                float depth = Vector3::Dot((a + b + c) * (1.0f / 3.0f) - camPos, forward);
                // Splits the polygon into a fan around its first vertex: four vertices give 0-1-2
                // and 0-2-3.
                for (std::size_t k = 1; k + 1 < sv.size(); ++k)
                    tris.push_back({depth, {sv[0], sv[k], sv[k + 1]}});
            }
        }
    }
    // A stable sort keeps triangles of equal depth in the order they were added, so they don't
    // swap places between frames.
    std::stable_sort(tris.begin(), tris.end(),
                     [](const Triangle& x, const Triangle& y) { return x.depth > y.depth; });
    std::vector<SDL_Vertex> verts;
    verts.reserve(tris.size() * 3);
    for (const auto& tr : tris) verts.insert(verts.end(), tr.v, tr.v + 3);
    lastTriangles_ += tris.size();
    if (!verts.empty()) out.DrawTriangles(std::move(verts));
    // Lifts the clip so that the widgets and overlay recorded next are not cut to this camera's
    // rect.
    out.SetClip(std::nullopt);
}
