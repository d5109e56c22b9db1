#pragma once

// Content made by the bundle, scene-file and mesh tests: glTF documents built from arrays, and
// bundles zipped in memory.

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "codec/Crypto.h"
#include "codec/Json.h"
#include "codec/Zip.h"

namespace bundletest {

struct Primitive {
    std::vector<float> positions;  // x, y, z per vertex
    std::vector<float> normals;    // empty or x, y, z per vertex
    std::vector<float> uvs;        // empty or u, v per vertex
    std::vector<std::uint16_t> indices;
    int mode = 4;
};

struct MeshSpec {
    std::string name;
    std::vector<Primitive> primitives;
};

// One triangle in the z = 0 plane facing +z (glTF's counter-clockwise front).
inline Primitive Triangle() {
    return {{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 1, 0, 0, 1, 0, 0, 1}, {0, 0, 1, 0, 0, 1}, {0, 1, 2}, 4};
}

// A unit quad (4 vertices, 2 triangles) in the z = 0 plane, without normals or uvs.
inline Primitive Quad() {
    return {{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {}, {}, {0, 1, 2, 0, 2, 3}, 4};
}

struct Gltf {
    std::string json;
    std::string bin;  // the buffer's bytes (also inside json when embedded)
};

// A glTF 2.0 document holding `meshes`. With `binUri` empty the buffer is an embedded data URI;
// otherwise the document names `binUri` and the caller stores `bin` under that name.
inline Gltf MakeGltf(const std::vector<MeshSpec>& meshes, const std::string& binUri = "") {
    std::string bin;
    JsonValue accessors = JsonValue::array(), views = JsonValue::array(), jmeshes = JsonValue::array();
    auto add = [&](const void* data, std::size_t bytes, std::size_t count, int componentType,
                   const char* type, int target) {
        while (bin.size() % 4) bin.push_back('\0');
        JsonValue view = {
            {"buffer", 0}, {"byteOffset", bin.size()}, {"byteLength", bytes}, {"target", target}};
        bin.append(static_cast<const char*>(data), bytes);
        views.push_back(view);
        accessors.push_back({{"bufferView", views.size() - 1},
                             {"componentType", componentType},
                             {"count", count},
                             {"type", type}});
        return static_cast<int>(accessors.size() - 1);
    };
    for (const auto& m : meshes) {
        JsonValue prims = JsonValue::array();
        for (const auto& p : m.primitives) {
            JsonValue attrs = JsonValue::object();
            attrs["POSITION"] =
                add(p.positions.data(), p.positions.size() * 4, p.positions.size() / 3, 5126, "VEC3", 34962);
            if (!p.normals.empty())
                attrs["NORMAL"] =
                    add(p.normals.data(), p.normals.size() * 4, p.normals.size() / 3, 5126, "VEC3", 34962);
            if (!p.uvs.empty())
                attrs["TEXCOORD_0"] =
                    add(p.uvs.data(), p.uvs.size() * 4, p.uvs.size() / 2, 5126, "VEC2", 34962);
            JsonValue prim = {{"attributes", attrs}, {"mode", p.mode}};
            if (!p.indices.empty())
                prim["indices"] =
                    add(p.indices.data(), p.indices.size() * 2, p.indices.size(), 5123, "SCALAR", 34963);
            prims.push_back(prim);
        }
        JsonValue jm = {{"primitives", prims}};
        if (!m.name.empty()) jm["name"] = m.name;
        jmeshes.push_back(jm);
    }
    while (bin.size() % 4) bin.push_back('\0');
    std::string uri =
        binUri.empty() ? "data:application/octet-stream;base64," + Crypto::Base64Encode(bin) : binUri;
    JsonValue doc = {{"asset", {{"version", "2.0"}}},
                     {"buffers", JsonValue::array({{{"byteLength", bin.size()}, {"uri", uri}}})},
                     {"bufferViews", views},
                     {"accessors", accessors},
                     {"meshes", jmeshes}};
    return {doc.dump(), bin};
}

// The same document as a binary .glb (the buffer in the BIN chunk).
inline std::string MakeGlb(const std::vector<MeshSpec>& meshes) {
    Gltf g = MakeGltf(meshes, "unused.bin");
    auto doc = JsonValue::parse(g.json);
    doc["buffers"][0].erase("uri");
    std::string json = doc.dump();
    while (json.size() % 4) json.push_back(' ');
    auto u32 = [](std::string& out, std::uint32_t v) {
        char b[4];
        std::memcpy(b, &v, 4);
        out.append(b, 4);
    };
    std::string out = "glTF";
    u32(out, 2);
    u32(out, static_cast<std::uint32_t>(12 + 8 + json.size() + 8 + g.bin.size()));
    u32(out, static_cast<std::uint32_t>(json.size()));
    u32(out, 0x4E4F534A);  // JSON
    out += json;
    u32(out, static_cast<std::uint32_t>(g.bin.size()));
    u32(out, 0x004E4942);  // BIN
    out += g.bin;
    return out;
}

// A zip holding the given entries, in order.
inline std::string Zip(const std::vector<std::pair<std::string, std::string>>& entries) {
    ZipWriter w;
    for (const auto& [name, bytes] : entries) w.Add(name, bytes);
    std::string error;
    auto out = w.Finish(&error);
    return out ? *out : std::string();
}

}  // namespace bundletest
