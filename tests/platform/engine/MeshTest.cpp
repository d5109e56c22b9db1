/*
 * Checks how glTF text and binary GLB bytes turn into engine meshes, and how broken input is
 * refused. Fixtures from the bundle helpers are serialised in memory and handed to the loader
 * together with a resolver callback, which stands between the loader and external buffer files.
 * The results are then compared with hand-worked vertices, windings, uvs, index ranges or
 * fragments of the error message. The path joining that guards the resolver and the mesh's own
 * consistency check are also exercised directly, without a document.
 */
#include <gtest/gtest.h>

#include "BundleTestContent.h"
#include "engine/GltfLoader.h"
#include "engine/Mesh.h"

using namespace bundletest;

namespace {

// A resolver that finds nothing, so a document loaded with it has to carry its buffers itself. The
// "gone.bin" case relies on this to provoke a missing buffer.
GltfLoader::Resolver NoFiles() {
    return [](const std::string&) { return std::nullopt; };
}

// Folds a failed load and an empty mesh list into one null result, so callers need a single check
// before dereferencing. Further meshes are dropped, which suits documents holding one.
std::shared_ptr<Mesh> LoadOne(const std::string& bytes, std::string* error = nullptr) {
    auto meshes = GltfLoader::Load(bytes, "meshes/part.gltf", NoFiles(), error);
    if (!meshes || meshes->empty()) return nullptr;
    return meshes->front();
}

TEST(Gltf, EmbeddedTriangleBecomesAMirroredMeshWithFrontFacesKept) {
    std::string error;
    // A failed load stops the test here with the loader's message, before the null pointer could
    // be dereferenced.
    auto mesh = LoadOne(MakeGltf({{"Tri", {Triangle()}}}).json, &error);
    ASSERT_NE(mesh, nullptr) << error;
    EXPECT_EQ(mesh->name, "Tri");
    ASSERT_EQ(mesh->vertexCount(), 3);
    ASSERT_EQ(mesh->triangles.size(), 3u);
    EXPECT_EQ(mesh->subMeshCount(), 1);
    // x is mirrored into the left-handed engine space.
    EXPECT_EQ(mesh->vertices[1], (Vector3{-1, 0, 0}));
    EXPECT_EQ(mesh->vertices[2], (Vector3{0, 1, 0}));
    ASSERT_EQ(mesh->normals.size(), 3u);
    EXPECT_EQ(mesh->normals[0], (Vector3{0, 0, 1}));
    // The face normal by the engine's winding rule agrees with the vertex normals.
    const auto& t = mesh->triangles;
    // Mirroring x alone would turn the face round. With corners (0,0,0), (-1,0,0), (0,1,0) taken
    // in that order the cross product is (0,0,-1), against the normal (0,0,1); swapping two
    // indices makes it (0,0,1). Going through the index list, rather than fixed vertex numbers,
    // lets the test accept whichever two indices are swapped.
    Vector3 face = Vector3::Cross(mesh->vertices[t[1]] - mesh->vertices[t[0]],
                                  mesh->vertices[t[2]] - mesh->vertices[t[0]]);
    EXPECT_GT(Vector3::Dot(face, mesh->normals[0]), 0.0f);
    // glTF's v runs down; the engine's up.
    ASSERT_EQ(mesh->uv.size(), 3u);
    EXPECT_EQ(mesh->uv[0], (Vector2{0, 1}));
    EXPECT_EQ(mesh->uv[2], (Vector2{0, 0}));
    EXPECT_EQ(mesh->bounds.min(), (Vector3{-1, 0, 0}));
    EXPECT_EQ(mesh->bounds.max(), (Vector3{0, 1, 0}));
    EXPECT_EQ(mesh->Validate(), "");
}

TEST(Gltf, PrimitivesBecomeSubMeshesAndMissingNormalsAreComputed) {
    auto meshes = GltfLoader::Load(MakeGltf({{"A", {Triangle()}}, {"B", {Quad(), Triangle()}}}).json,
                                   "m.gltf", NoFiles());
    ASSERT_TRUE(meshes);
    ASSERT_EQ(meshes->size(), 2u);
    // The list keeps the document's order, so index 1 is "B". Its quad gives 4 vertices and 2
    // triangles and its triangle 3 vertices and 1 triangle, hence the totals of 7 and 3.
    const Mesh& b = *(*meshes)[1];
    EXPECT_EQ(b.name, "B");
    EXPECT_EQ(b.vertexCount(), 7);
    EXPECT_EQ(b.triangleCount(), 3);
    ASSERT_EQ(b.subMeshCount(), 2);
    EXPECT_EQ(b.GetTriangles(0).size(), 6u);
    // The second primitive's indices are offset past the first one's vertices.
    auto second = b.GetTriangles(1);
    ASSERT_EQ(second.size(), 3u);
    // The quad takes vertices 0 to 3, so a local index 0 in the second primitive has to come out
    // as 4. Any value below 4 would draw a corner of the quad instead.
    for (int i : second) EXPECT_GE(i, 4);
    // Asking for a sub-mesh one past the last gives an empty list instead of failing.
    EXPECT_TRUE(b.GetTriangles(2).empty());
    // The quad had no normals, so all are computed from the faces: the plane faces +z.
    ASSERT_EQ(b.normals.size(), 7u);
    for (const auto& n : b.normals) {
        EXPECT_NEAR(n.z, 1.0f, 1e-6f);
        EXPECT_NEAR(n.x, 0.0f, 1e-6f);
    }
    // One primitive had uvs, so every vertex has one.
    EXPECT_EQ(b.uv.size(), 7u);
}

TEST(Gltf, BinaryGlbLoads) {
    std::string error;
    auto mesh = LoadOne(MakeGlb({{"Q", {Quad()}}}), &error);
    ASSERT_NE(mesh, nullptr) << error;
    EXPECT_EQ(mesh->vertexCount(), 4);
    EXPECT_EQ(mesh->triangleCount(), 2);
    EXPECT_TRUE(mesh->uv.empty());
}

TEST(Gltf, ExternalBuffersComeOnlyFromTheResolverRelativeToTheDocument) {
    // The URI is percent-encoded as glTF requires, while the resolver below expects a real space,
    // so decoding has to happen before the lookup.
    Gltf g = MakeGltf({{"Q", {Quad()}}}, "bin/part%20data.bin");
    std::vector<std::string> asked;
    // Records each path before answering, so the test can tell a refusal made by the loader from a
    // lookup that merely found nothing.
    auto resolve = [&](const std::string& path) -> std::optional<std::string> {
        asked.push_back(path);
        if (path == "meshes/bin/part data.bin") return g.bin;
        return std::nullopt;
    };
    std::string error;
    auto meshes = GltfLoader::Load(g.json, "meshes/part.gltf", resolve, &error);
    ASSERT_TRUE(meshes) << error;
    EXPECT_EQ((*meshes)[0]->vertexCount(), 4);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front(), "meshes/bin/part data.bin");

    // URIs that leave the container, or are absolute, never reach the resolver.
    for (std::string uri : {"../../outside.bin", "/etc/passwd", "file:///etc/passwd", "..\\x.bin"}) {
        // Cleared for each URI, otherwise paths from an earlier load would make the emptiness
        // check fail.
        asked.clear();
        Gltf bad = MakeGltf({{"Q", {Quad()}}}, uri);
        EXPECT_FALSE(GltfLoader::Load(bad.json, "meshes/part.gltf", resolve, &error)) << uri;
        EXPECT_TRUE(asked.empty()) << uri << " reached the resolver as " << (asked.empty() ? "" : asked[0]);
    }
}

TEST(Gltf, BadContentIsRefusedWithAMessage) {
    // Parses a valid document, lets the caller change one value and writes it out again. The case
    // then differs from a loadable file in that value alone, so the message can be tied to it.
    auto doc = [](auto edit) {
        auto j = JsonValue::parse(MakeGltf({{"T", {Triangle()}}}).json);
        edit(j);
        return j.dump();
    };
    Primitive outOfRange = Triangle();
    // The triangle has vertices 0 to 2, so 7 points past them.
    outOfRange.indices = {0, 1, 7};
    Primitive lines = Triangle();
    // Mode 1 is a line list in glTF, which cannot be read as triangles.
    lines.mode = 1;
    Primitive partial = Triangle();
    // Two indices leave a triangle incomplete.
    partial.indices = {0, 1};
    struct Case {
        const char* what;
        std::string bytes;
        const char* fragment;
    };
    const Case cases[] = {
        {"empty", "", "empty"},
        {"not JSON", "{not json", "part.gltf"},
        {"no meshes", R"({"asset":{"version":"2.0"}})", "no mesh"},
        {"index past the vertices", MakeGltf({{"T", {outOfRange}}}).json, "outside"},
        {"lines", MakeGltf({{"T", {lines}}}).json, "mode"},
        {"indices not a multiple of 3", MakeGltf({{"T", {partial}}}).json, "multiple of 3"},
        {"accessor count past its view", doc([](JsonValue& j) { j["accessors"][0]["count"] = 1000; }),
         "past the end"},
        {"view past its buffer", doc([](JsonValue& j) { j["bufferViews"][0]["byteLength"] = 1 << 20; }),
         "buffer"},
        {"missing external buffer", MakeGltf({{"T", {Triangle()}}}, "gone.bin").json, "gone.bin"},
        {"normals with another count", doc([](JsonValue& j) { j["accessors"][1]["count"] = 2; }),
         "different count"},
    };
    for (const auto& c : cases) {
        // A fresh string per case keeps an earlier message from satisfying a later search.
        std::string error;
        EXPECT_FALSE(GltfLoader::Load(c.bytes, "meshes/part.gltf", NoFiles(), &error)) << c.what;
        EXPECT_NE(error.find(c.fragment), std::string::npos) << c.what << ": " << error;
    }
}

TEST(Gltf, JoinInsideStaysInTheContainer) {
    struct Case {
        const char* base;
        const char* rel;
        // An empty optional means the join is refused, which differs from a join that yields a
        // path.
        std::optional<std::string> expected;
    };
    // Joining works segment by segment: "meshes/sub" with "../a.bin" drops "sub" and gives
    // "meshes/a.bin", while "../../a.bin" from "meshes" runs out of segments and is refused. Empty
    // segments, drive prefixes and backslashes are refused rather than normalised. A bare ".."
    // from "meshes" stays within the root but names no file, so it is refused too.
    const Case cases[] = {
        {"meshes", "a.bin", "meshes/a.bin"},
        {"", "a.bin", "a.bin"},
        {"meshes/sub", "../a.bin", "meshes/a.bin"},
        {"meshes", "./x/./a.bin", "meshes/x/a.bin"},
        {"meshes", "../../a.bin", std::nullopt},
        {"meshes", "/abs.bin", std::nullopt},
        {"meshes", "x//a.bin", std::nullopt},
        {"meshes", "c:/a.bin", std::nullopt},
        {"meshes", "a\\b.bin", std::nullopt},
        {"meshes", "", std::nullopt},
        {"meshes", "..", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GltfLoader::JoinInside(c.base, c.rel), c.expected) << c.base << " + " << c.rel;
}

TEST(MeshData, ValidateFindsInconsistentMeshes) {
    Mesh m;
    m.name = "m";
    m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    m.triangles = {0, 1, 2};
    // Normals and sub-meshes are optional: a mesh with neither is consistent.
    EXPECT_EQ(m.Validate(), "");
    // With three vertices the highest valid index is 2.
    m.triangles = {0, 1, 3};
    EXPECT_NE(m.Validate().find("outside"), std::string::npos);
    // Each step repairs the previous fault before adding its own, so the message found belongs to
    // the new one.
    m.triangles = {0, 1, 2};
    // One normal for three vertices: a non-empty normal list has to match the vertex count.
    m.normals = {{0, 0, 1}};
    EXPECT_NE(m.Validate().find("normals"), std::string::npos);
    m.normals.clear();
    // The first range covers the 3 existing indices; the second starts at 3, where the list
    // already ends.
    m.subMeshes = {{0, 3}, {3, 3}};
    EXPECT_NE(m.Validate().find("sub-mesh"), std::string::npos);
}

}  // namespace
