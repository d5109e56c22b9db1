#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Math.h"
#include "core/Result.h"
#include "render/WorldLabels.h"

class Camera;
class FontSystem;
class GlFrame;
class Material;
class Mesh;
class MeshRenderer;
class Texture2D;
struct Matrix4x4;

// The 3D view behind the canvas, drawn with OpenGL into the frame: what each active camera sees of
// the mesh renderers in the loaded scenes, cameras in depth order, each inside its pixel rect after
// clearing it as its clear flags say.
//
// Materials are read by their usual property names:
// - "_Color" (sRGB, alpha), "_MainTex", "_Metallic" and "_Glossiness" (smoothness): lit per pixel
//   by one light from behind the viewer, in linear light, encoded to sRGB when written.
// - A shader named "…DepthMask" (for example "Custom/DepthMask"): a mask object. It writes depth
//   only, before everything else, so it hides what lies behind it and nothing in front of it.
// - Transparent materials (alpha below 1, a shader named "…Transparent…" or "…Fade…", or "_Mode" 2
//   or 3): drawn after the opaque ones, back to front by distance, blended, without writing depth.
// - "PwhSoft/Glow": lit as usual plus a rim and a blurred halo in "_GlowColor" (the accent when not
//   set), as strong as "_OuterGlow" (1..4) says.
// - "_OutlineWidth" > 0 (pixels) on any material of a renderer: a ring in "_OutlineColor" (the
//   accent when not set) around the visible part of the object; it is hidden where nearer objects
//   cover it, like the object itself. An enabled Outline component on the object or an ancestor
//   draws the same ring in its own colour and width. An outlined object whose colour is wholly
//   transparent (alpha 0) shows its ring alone: an outline laid over a part as its own object.
// - A shader named "…Billboard…" (markers, "Fixlane/Billboard"): the mesh's x and y are laid along
//   the camera's right and up, scaled by the object's world scale, from the object's position, so
//   it always faces the viewer whatever its rotation; it is drawn unlit ("_MainTex" times "_Color",
//   straight alpha) after everything else, lifted towards the viewer by half its height so it is not
//   buried in the part it marks, depth-tested (nearer parts and masks still hide it) and blended.
//   With "_ScreenHeight" > 0 it is scaled about its anchor so its mesh is that many pixels tall on
//   screen at any distance (the labels on it with it). Billboards never overlap on screen: one that
//   would is moved up, with its labels, above the nearer ones it meets.
//
// A camera with focus objects (Camera::focusObjects) draws every other opaque surface first, lit
// and then taken towards a pale grey by its `dimming`, then clears depth and draws the focus
// objects' surfaces (and their own masks again; the rest's masks no longer hide them) over it, so a part
// inside the machine is seen whole and in its own colours among the dimmed rest, ringed and haloed in the
// accent colour (unless it has an outline of its own). Markers, outlines and glows go with the focus
// surfaces.
//
// Texts outside any canvas (a Text whose object has no Canvas above it) stand in the view as
// labels: one line, centred on the object, facing the camera, an em as tall as the font size times
// the object's world scale, fitted into its RectTransform's width (times that scale) when one is
// set, in the text's colour. A label whose parent is a billboard sits in that billboard's plane, its
// local x and y counted along the camera's right and up in the billboard's units, and is drawn over
// it. Labels are rasterised by Pango at about the size they appear on screen.
//
// Meshes and textures are uploaded once and kept while their asset lives: an entry whose mesh or
// texture has been freed (its bundle was unloaded) is released at the next frame.
class SceneView3D {
public:
    explicit SceneView3D(bool gles) : gles_(gles) {}
    ~SceneView3D();
    SceneView3D(const SceneView3D&) = delete;
    SceneView3D& operator=(const SceneView3D&) = delete;

    // Builds the shaders; the compiler's log when one fails.
    Result<void> Init();
    // The fonts of the labels; without them texts outside canvases are not drawn.
    void SetFonts(std::shared_ptr<FontSystem> fonts);

    // A digest of everything the cameras would draw on a screen of that size (cameras, renderers,
    // transforms, meshes, materials and the versions of their textures).
    std::uint64_t Digest(float screenWidth, float screenHeight) const;
    // Draws every active camera into `frame` (bound, already cleared to the background); false when
    // no camera is active.
    bool Draw(GlFrame& frame);

    // Triangles submitted by the last Draw (objects wholly outside a camera's view are skipped).
    std::size_t lastTriangleCount() const { return lastTriangles_; }
    std::size_t cachedMeshes() const { return meshes_.size(); }
    std::size_t cachedTextures() const { return textures_.size(); }
    // Billboards and labels drawn by the last Draw.
    std::size_t lastBillboardCount() const { return lastBillboards_; }
    // Where the last Draw put each billboard (with the labels on it), in pixels of the frame from its
    // top-left corner, after sizing and stacking them.
    const std::vector<Rect>& lastMarkerRects() const { return lastMarkerRects_; }
    std::size_t lastLabelCount() const { return lastLabels_; }

private:
    struct GpuMesh {
        std::weak_ptr<Mesh> source;
        int vertexCount = 0, indexCount = 0;
        unsigned vao = 0, vbo = 0, ibo = 0;
    };
    struct GpuTexture {
        std::weak_ptr<Texture2D> source;
        std::uint64_t version = 0;
        unsigned id = 0;
        int width = 0, height = 0;
        bool mipmapped = false;
    };
    // Ghost: an invisible (alpha 0) object that carries an outline; only its ring shows.
    enum class Pass { Mask, Opaque, Transparent, Ghost };
    struct Item {
        MeshRenderer* renderer = nullptr;
        const GpuMesh* mesh = nullptr;
        std::shared_ptr<Material> material;
        int indexStart = 0, indexCount = 0;
        Pass pass = Pass::Opaque;
        float distance = 0;
        float model[16];
        float normal[9];
        int screen[4];        // pixels the object may cover: x0, y0, x1, y1 (GL's bottom-up rows)
        float centre[4];      // the centre of its bounds in clip space
        int slot = 0;         // stencil value of its visible pixels: its outline's, or 0
        bool dimmed = false;  // not among the camera's focus objects while it has some
    };
    // A camera-facing quad: a billboard's mesh or a label's picture.
    struct Facing {
        const GpuMesh* mesh = nullptr;
        int indexStart = 0, indexCount = 0;
        std::shared_ptr<Texture2D> texture;
        Color color;
        Vector3 anchor, right, up;  // world position of the mesh's origin and its axes on screen
        float lift = 0;             // towards the viewer
        float distance = 0;
        int order = 0;                                       // labels draw over the billboard they sit on
        const MeshRenderer* board = nullptr;                 // the billboard it is or sits on, for placing
        float x0 = -0.5f, y0 = -0.5f, x1 = 0.5f, y1 = 0.5f;  // the mesh's extent along right and up
    };
    struct Effect {
        const Item* item;
        Color color;
        int width;
    };
    // An outline or a glow over the items [begin, end) of one renderer.
    struct EffectRange {
        std::size_t begin, end;
        Color color;
        int width;
    };
    // What one camera sees: its pixel rect in the frame (x, y, width, height; GL's bottom-up rows),
    // the surfaces with their passes, their effects, and the camera-facing quads.
    struct CameraView {
        int vp[4] = {0, 0, 0, 0};
        std::vector<Item> items;
        std::vector<EffectRange> outlines, glows;
        std::vector<Facing> facing;
    };

    // One camera, pass by pass.
    void DrawCamera(const Camera& camera, GlFrame& frame);
    // A camera's background picture, filling its viewport cropped to keep the picture's shape.
    void DrawPicture(const std::shared_ptr<Texture2D>& picture, const int viewport[4], GlFrame& frame);
    // Binds the frame, limits drawing to the camera's pixel rect (written to `vp`) and clears it as
    // the camera's clear flags say; false when the rect is empty.
    bool ClearCamera(const Camera& camera, GlFrame& frame, int vp[4]);
    // The camera's view: its view-projection (returned, and kept for the shaders), eye and axes.
    Matrix4x4 SetView(const Camera& camera, const GlFrame& frame);
    // A renderer's surfaces (or, for a billboard, its quads) as this camera sees them; objects
    // wholly outside the view are left out.
    void Collect(MeshRenderer& renderer, const Camera& camera, const Matrix4x4& viewProj, CameraView& view,
                 bool dimmed);
    void CollectBillboard(MeshRenderer& renderer, const std::shared_ptr<Mesh>& mesh, const Matrix4x4& model,
                          const Camera& camera, std::vector<Facing>& out);
    // The masks: all of them, or only those of the camera's focus objects.
    void DrawMasks(const std::vector<Item>& items, bool all);
    // The opaque surfaces, dimmed ones only or the others.
    void DrawOpaque(const std::vector<Item>& items, bool dimmed);
    void MarkGhosts(const std::vector<Item>& items);
    void DrawTransparent(const std::vector<Item>& items);
    void DrawOutlines(const CameraView& view);
    void DrawHalos(const CameraView& view, GlFrame& frame);
    void DrawMarkers(const Camera& camera, CameraView& view, GlFrame& frame);
    const GpuMesh* Upload(const std::shared_ptr<Mesh>& mesh);
    unsigned Upload(const std::shared_ptr<Texture2D>& texture, bool mipmaps = true);
    void DrawItem(const Item& item, unsigned program, bool lit);
    void EnsureEffectTargets(const GlFrame& frame);
    // Draws `effects` as flat silhouettes into the effect mask, blurs them into a halo and adds it
    // to the frame inside `scissor`.
    void RunHalo(const std::vector<Effect>& effects, const int scissor[4], GlFrame& frame);
    void ReleaseFreed();
    // The labels of the texts outside canvases, as seen by the current camera.
    void CollectLabels(const Camera& camera, float viewportHeight, std::vector<Facing>& out);
    void DrawFacing(std::vector<Facing>& facing);
    // Moves billboards up, with their labels, until none overlaps another on screen; nearer ones
    // keep their places. Records where each ends in lastMarkerRects_.
    void StackMarkers(std::vector<Facing>& facing, const int vp[4], int frameHeight);

    bool gles_;
    unsigned litProgram_ = 0, flatProgram_ = 0, skyProgram_ = 0, pictureProgram_ = 0, filterProgram_ = 0,
             shellProgram_ = 0, addProgram_ = 0, facingProgram_ = 0;
    unsigned effectFbo_[3] = {0, 0, 0}, effectTex_[3] = {0, 0, 0};
    int effectW_ = 0, effectH_ = 0;
    unsigned boundDepth_ = 0;
    float viewProj_[16];
    float dimming_ = 0;
    bool focusRing_ = false;
    Vector3 eye_, viewDir_, toLight_, camRight_, camUp_;
    bool ortho_ = false;
    std::unordered_map<const Mesh*, GpuMesh> meshes_;
    std::unordered_map<const Texture2D*, GpuTexture> textures_;
    std::size_t lastTriangles_ = 0, lastBillboards_ = 0, lastLabels_ = 0;
    std::vector<Rect> lastMarkerRects_;
    // This camera's billboards and how much each was scaled to its size on screen.
    std::unordered_map<const MeshRenderer*, float> boardScale_;
    float tanHalfFov_ = 0.577f, orthoSize_ = 5, viewportHeight_ = 1;
    std::unique_ptr<WorldLabels> labels_;
    std::shared_ptr<Mesh> labelQuad_;
};
