/*
 * Turns a glTF document, text or binary, into engine meshes, one per glTF mesh with one submesh
 * per primitive. Load gives tinygltf file callbacks that fetch external buffers through the
 * caller's Resolver, so paths stay inside the container. Each primitive then goes through
 * AppendPrimitive, which gets bounds-checked windows from ViewOf, unpacks them with ReadFloats and
 * ReadIndices, and converts to the engine's handedness and texture direction. Helpers report a
 * failure as false plus a message; Load adds the document path and returns no meshes at all, even
 * if earlier ones were fine.
 */
#include "engine/GltfLoader.h"

// The Debian package ships tinygltf built as a shared library (TinyGLTF::TinyGLTF), so this file
// only uses the API; it must not define TINYGLTF_IMPLEMENTATION, which would compile a second copy
// of the library into the engine. The library's own file access is replaced below.
#include <tiny_gltf.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <exception>
#include <map>

namespace {

// Paths tinygltf builds from our base directory carry this prefix; anything else (its fallback to
// the working directory, say) is not ours and does not exist.
constexpr std::string_view kRoot = "bundle:";

// Lives for one Load call and is reached through the callbacks' user pointer. The resolver is
// borrowed, and the map is keyed by the full prefixed path.
struct FsContext {
    const GltfLoader::Resolver* resolve;
    std::map<std::string, std::string> found;  // read by FileExists, handed over by ReadWholeFile
};

// Maps a prefixed path back to a name in the container: "bundle:/models/../tex/a.bin" becomes
// "tex/a.bin". A path without the prefix, or one that climbs above the root, gives nullopt.
std::optional<std::string> ContainerPath(const std::string& path) {
    if (path.compare(0, kRoot.size(), kRoot) != 0) return std::nullopt;
    std::string_view rest = std::string_view(path).substr(kRoot.size());
    if (rest.empty() || rest.front() != '/') return std::nullopt;
    return GltfLoader::JoinInside("", rest.substr(1));
}

// The resolver can only answer by delivering the content, so a successful check keeps the bytes
// for the read that normally follows. An empty resolver means that no external file exists.
bool FileExists(const std::string& path, void* user) {
    auto* ctx = static_cast<FsContext*>(user);
    auto inside = ContainerPath(path);
    if (!inside || !*ctx->resolve) return false;
    if (ctx->found.count(path)) return true;
    auto bytes = (*ctx->resolve)(*inside);
    if (!bytes) return false;
    ctx->found[path] = std::move(*bytes);
    return true;
}

// Leaves the path alone, so the prefix that ContainerPath looks for stays in front.
std::string ExpandFilePath(const std::string& path, void*) {
    return path;
}

bool ReadWholeFile(std::vector<unsigned char>* out, std::string* err, const std::string& path, void* user) {
    auto* ctx = static_cast<FsContext*>(user);
    // Doubles as the fetch: it fills the map if no earlier check did, so the lookup below can't
    // miss.
    if (!FileExists(path, user)) {
        if (err) *err = "no such file in the container";
        return false;
    }
    auto it = ctx->found.find(path);
    out->assign(it->second.begin(), it->second.end());
    // The entry is dropped once copied, which keeps large buffers from being held twice; reading
    // the same path again asks the resolver again.
    ctx->found.erase(it);
    return true;
}

bool WriteWholeFile(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
    if (err) *err = "writing is not supported";
    return false;
}

// Images are kept undecoded: meshes need only geometry, and textures come from the bundle's own
// texture assets.
bool SkipImage(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int,
               void*) {
    // Reporting success lets a document with images load as if they had been decoded.
    return true;
}

// A checked window onto an accessor's elements.
struct AccessorView {
    // Points into the model's buffer, so a view must not outlive the model or a change to its
    // buffers. The stride is in bytes.
    const unsigned char* data = nullptr;
    std::size_t stride = 0;
    std::size_t count = 0;
    int componentType = 0;
    int components = 0;
    bool normalized = false;
};

// Follows accessor, buffer view and buffer in turn, checking each index and range before using it,
// because they come straight from the document. The result is filled in only on success.
bool ViewOf(const tinygltf::Model& model, int index, AccessorView& out, std::string& error) {
    if (index < 0 || static_cast<std::size_t>(index) >= model.accessors.size()) {
        error = "accessor " + std::to_string(index) + " does not exist";
        return false;
    }
    const tinygltf::Accessor& acc = model.accessors[static_cast<std::size_t>(index)];
    const std::string what = "accessor " + std::to_string(index);
    if (acc.sparse.isSparse) {
        error = what + " is sparse, which is not supported";
        return false;
    }
    if (acc.bufferView < 0 || static_cast<std::size_t>(acc.bufferView) >= model.bufferViews.size()) {
        error = what + " has no buffer view";
        return false;
    }
    const tinygltf::BufferView& bv = model.bufferViews[static_cast<std::size_t>(acc.bufferView)];
    if (bv.buffer < 0 || static_cast<std::size_t>(bv.buffer) >= model.buffers.size()) {
        error = what + ": its buffer view names no buffer";
        return false;
    }
    const std::vector<unsigned char>& buffer = model.buffers[static_cast<std::size_t>(bv.buffer)].data;
    // Subtracts from the known size instead of adding offset and length, as that sum could wrap
    // around and pass the test.
    if (bv.byteOffset > buffer.size() || bv.byteLength > buffer.size() - bv.byteOffset) {
        error = what + ": its buffer view runs past the end of its buffer";
        return false;
    }
    int componentSize = tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(acc.componentType));
    int components = tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(acc.type));
    if (componentSize <= 0 || components <= 0) {
        error = what + " has an unknown component type or element type";
        return false;
    }
    const std::size_t elementSize =
        static_cast<std::size_t>(componentSize) * static_cast<std::size_t>(components);
    // A stride of zero stands for tightly packed elements.
    const std::size_t stride = bv.byteStride ? bv.byteStride : elementSize;
    if (stride < elementSize) {
        error = what + " has a stride smaller than its elements";
        return false;
    }
    // An empty accessor skips the test, since count - 1 would wrap to a huge number.
    if (acc.count > 0) {
        // byteOffset + (count - 1) * stride + elementSize <= byteLength, without overflow.
        const std::size_t length = bv.byteLength;
        // For 12-byte elements packed in 36 bytes, (36 - 0 - 12) / 12 = 2: a count of 3 passes
        // with 2 <= 2, a count of 4 fails with 3 <= 2. The first two conditions also keep the
        // subtractions in the third from wrapping.
        bool fits = acc.byteOffset <= length && elementSize <= length - acc.byteOffset &&
                    (acc.count - 1) <= (length - acc.byteOffset - elementSize) / stride;
        if (!fits) {
            error = what + " runs past the end of its buffer view";
            return false;
        }
    }
    // The engine's meshes index with int, so larger counts are refused here.
    if (acc.count > static_cast<std::size_t>(INT_MAX)) {
        error = what + " has too many elements";
        return false;
    }
    out.data = buffer.data() + bv.byteOffset + acc.byteOffset;
    out.stride = stride;
    out.count = acc.count;
    out.componentType = acc.componentType;
    out.components = components;
    out.normalized = acc.normalized;
    return true;
}

template <class T>
T Load(const unsigned char* p) {
    // Copies the bytes rather than casting the pointer, because offsets and strides from the
    // document need not suit T's alignment.
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// One component as a float: floats as they are, normalised integers scaled to 0..1.
bool ReadFloats(const AccessorView& view, int wantComponents, std::vector<float>& out, bool allowNormalized,
                std::string& error, const std::string& what) {
    if (view.components != wantComponents) {
        error = what + " has " + std::to_string(view.components) + " components per element, expected " +
                std::to_string(wantComponents);
        return false;
    }
    int type = view.componentType;
    // Floats are accepted everywhere; integers only where the caller allows them and the accessor
    // is marked normalised. Without that mark the division below would give wrong values.
    bool ok =
        type == TINYGLTF_COMPONENT_TYPE_FLOAT ||
        (allowNormalized && view.normalized &&
         (type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE || type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT));
    if (!ok) {
        error = what + " has a component type that is not supported here";
        return false;
    }
    // The output is packed without gaps, whatever the stride of the source: element i starts at i
    // * wantComponents.
    out.resize(view.count * static_cast<std::size_t>(wantComponents));
    for (std::size_t i = 0; i < view.count; ++i) {
        const unsigned char* e = view.data + i * view.stride;
        for (int c = 0; c < wantComponents; ++c) {
            float v;
            // Component c sits at c times the component's size from the start of the element. A
            // byte of 51 reads as 0.2 and a 16-bit 65535 as 1.0; the last branch can only be
            // unsigned short after the check above.
            if (type == TINYGLTF_COMPONENT_TYPE_FLOAT)
                v = Load<float>(e + 4 * c);
            else if (type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE)
                v = static_cast<float>(e[c]) / 255.0f;
            else
                v = static_cast<float>(Load<std::uint16_t>(e + 2 * c)) / 65535.0f;
            out[i * static_cast<std::size_t>(wantComponents) + static_cast<std::size_t>(c)] = v;
        }
    }
    return true;
}

// Widens 8, 16 and 32-bit indices to 32 bits. Whether they point at existing vertices is checked
// by AppendPrimitive, which knows the vertex count.
bool ReadIndices(const AccessorView& view, std::vector<std::uint32_t>& out, std::string& error) {
    if (view.components != 1) {
        error = "the index accessor is not scalar";
        return false;
    }
    out.resize(view.count);
    for (std::size_t i = 0; i < view.count; ++i) {
        const unsigned char* e = view.data + i * view.stride;
        switch (view.componentType) {
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
                out[i] = e[0];
                break;
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
                out[i] = Load<std::uint16_t>(e);
                break;
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
                out[i] = Load<std::uint32_t>(e);
                break;
            default:
                error = "the index accessor is not of an unsigned integer type";
                return false;
        }
    }
    return true;
}

// Reads and checks the whole primitive into local vectors first and appends to the mesh only after
// the last check, so a rejected primitive leaves the mesh and both flags as they were.
bool AppendPrimitive(const tinygltf::Model& model, const tinygltf::Primitive& prim, Mesh& mesh,
                     bool& hadNormals, bool& hadUv, std::string& error) {
    // tinygltf leaves -1 when the document names no mode, and glTF's default is triangles.
    if (prim.mode != -1 && prim.mode != TINYGLTF_MODE_TRIANGLES) {
        error = "primitive mode " + std::to_string(prim.mode) + " is not supported (triangles only)";
        return false;
    }
    auto position = prim.attributes.find("POSITION");
    if (position == prim.attributes.end()) {
        error = "a primitive has no POSITION attribute";
        return false;
    }
    AccessorView view;
    std::vector<float> positions, normals, uvs;
    if (!ViewOf(model, position->second, view, error) ||
        !ReadFloats(view, 3, positions, false, error, "the POSITION accessor"))
        return false;
    // Saved now because the same view is reused for the other attributes and the indices.
    const std::size_t count = view.count;
    const std::size_t base = mesh.vertices.size();
    // Vertex numbers are stored as int, so the total over the mesh's primitives must fit one.
    if (count > static_cast<std::size_t>(INT_MAX) - base) {
        error = "the mesh has too many vertices";
        return false;
    }

    bool hasNormals = false, hasUv = false;
    if (auto it = prim.attributes.find("NORMAL"); it != prim.attributes.end()) {
        if (!ViewOf(model, it->second, view, error) ||
            !ReadFloats(view, 3, normals, false, error, "the NORMAL accessor"))
            return false;
        // The copy loop below reads one normal per position, so a shorter array would be read past
        // its end.
        if (view.count != count) {
            error = "the NORMAL accessor has a different count than POSITION";
            return false;
        }
        hasNormals = true;
    }
    if (auto it = prim.attributes.find("TEXCOORD_0"); it != prim.attributes.end()) {
        if (!ViewOf(model, it->second, view, error) ||
            !ReadFloats(view, 2, uvs, true, error, "the TEXCOORD_0 accessor"))
            return false;
        if (view.count != count) {
            error = "the TEXCOORD_0 accessor has a different count than POSITION";
            return false;
        }
        hasUv = true;
    }

    std::vector<std::uint32_t> indices;
    // Without an index accessor the vertices are taken in order, three to a triangle; the checks
    // below then apply to both forms.
    if (prim.indices >= 0) {
        if (!ViewOf(model, prim.indices, view, error) || !ReadIndices(view, indices, error)) return false;
    } else {
        indices.resize(count);
        for (std::size_t i = 0; i < count; ++i) indices[i] = static_cast<std::uint32_t>(i);
    }
    if (indices.size() % 3 != 0) {
        error = "a primitive has " + std::to_string(indices.size()) + " indices, not a multiple of 3";
        return false;
    }
    // Indices count from the primitive's own first vertex. They are checked before the base is
    // added, since a bad one could otherwise land unnoticed on another primitive's vertices.
    for (std::uint32_t i : indices)
        if (i >= count) {
            error = "a primitive has index " + std::to_string(i) + " outside its " + std::to_string(count) +
                    " vertices";
            return false;
        }
    if (indices.size() > static_cast<std::size_t>(INT_MAX) - mesh.triangles.size()) {
        error = "the mesh has too many triangles";
        return false;
    }

    // Mirror x into the engine's left-handed space.
    for (std::size_t i = 0; i < count; ++i) {
        mesh.vertices.push_back({-positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]});
        // Missing normals or texture coordinates still get an entry for each vertex, keeping the
        // arrays parallel across primitives. Load later recalculates the normals or drops the
        // coordinates.
        mesh.normals.push_back(hasNormals ? Vector3{-normals[3 * i], normals[3 * i + 1], normals[3 * i + 2]}
                                          : Vector3{});
        // glTF's v runs down from the top row; the engine's runs up from the bottom.
        mesh.uv.push_back(hasUv ? Vector2{uvs[2 * i], 1.0f - uvs[2 * i + 1]} : Vector2{});
    }
    // Start and length in the triangle list, taken before the loop appends to it: after 36
    // existing indices, a primitive with 6 gets {36, 6}.
    Mesh::SubMesh sub{static_cast<int>(mesh.triangles.size()), static_cast<int>(indices.size())};
    // With 100 vertices already in the mesh, the corners 0, 1, 2 are stored as 100, 102, 101.
    for (std::size_t t = 0; t < indices.size(); t += 3) {
        // The mirror turns winding around; swapping two corners turns it back.
        mesh.triangles.push_back(static_cast<int>(base + indices[t]));
        mesh.triangles.push_back(static_cast<int>(base + indices[t + 2]));
        mesh.triangles.push_back(static_cast<int>(base + indices[t + 1]));
    }
    mesh.subMeshes.push_back(sub);
    // Normals count only if every primitive brought them; texture coordinates count as soon as one
    // did. The caller therefore starts these flags at true and false.
    hadNormals = hadNormals && hasNormals;
    hadUv = hadUv || hasUv;
    return true;
}

}  // namespace

// Resolves segments on a stack: "models" with "../tex/./a.bin" gives "tex/a.bin", while
// "../../a.bin" from there finds nothing left to pop and gives nullopt. An empty base means the
// container's root, but an empty relative path is refused.
std::optional<std::string> GltfLoader::JoinInside(std::string_view baseDir, std::string_view relative) {
    std::vector<std::string_view> parts;
    auto push = [&parts](std::string_view path, bool allowDot) -> bool {
        std::size_t start = 0;
        // Running up to and including the size makes a trailing slash yield an empty segment,
        // which is rejected like a leading or doubled one.
        while (start <= path.size()) {
            std::size_t end = path.find('/', start);
            if (end == std::string_view::npos) end = path.size();
            std::string_view seg = path.substr(start, end - start);
            // The explicit length of 3 puts the null character in the set; a plain literal would
            // end before it.
            if (seg.empty() || seg.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos)
                return false;
            if (seg == "..") {
                if (parts.empty()) return false;
                parts.pop_back();
            } else if (seg != "." || !allowDot) {
                parts.push_back(seg);
            }
            start = end + 1;
        }
        return true;
    };
    if (relative.empty()) return std::nullopt;
    if (!baseDir.empty() && !push(baseDir, true)) return std::nullopt;
    if (!push(relative, true)) return std::nullopt;
    // A path such as "models/.." ends at the root itself, which names no file.
    if (parts.empty()) return std::nullopt;
    std::string out;
    for (auto p : parts) {
        if (!out.empty()) out += '/';
        out += p;
    }
    return out;
}

std::optional<std::vector<std::shared_ptr<Mesh>>> GltfLoader::Load(std::string_view bytes,
                                                                   const std::string& documentPath,
                                                                   const Resolver& resolve,
                                                                   std::string* error) {
    auto fail = [&](const std::string& message) -> std::optional<std::vector<std::shared_ptr<Mesh>>> {
        if (error) *error = documentPath + ": " + message;
        return std::nullopt;
    };
    if (bytes.empty()) return fail("empty document");
    // tinygltf takes the length as unsigned int, so a larger size would be cut short by the casts
    // below.
    if (bytes.size() > UINT_MAX) return fail("document too large");

    std::string dir;
    if (auto slash = documentPath.rfind('/'); slash != std::string::npos) dir = documentPath.substr(0, slash);
    // For "models/ship.gltf" the base is "bundle:/models", for "ship.gltf" just "bundle:".
    // tinygltf puts the slash before the file name, which ContainerPath expects after the prefix.
    const std::string base = dir.empty() ? std::string(kRoot) : std::string(kRoot) + "/" + dir;

    try {
        // Declared outside the loader's calls because the callbacks keep its address while they
        // run.
        FsContext ctx{&resolve, {}};
        tinygltf::TinyGLTF loader;
        loader.SetFsCallbacks({&FileExists, &ExpandFilePath, &ReadWholeFile, &WriteWholeFile, &ctx});
        loader.SetImageLoader(&SkipImage, nullptr);
        tinygltf::Model model;
        std::string err, warn;
        // Binary glTF begins with these four bytes; anything else, including shorter input, is
        // parsed as JSON text.
        bool binary = bytes.size() >= 4 && bytes.substr(0, 4) == "glTF";
        bool ok = binary ? loader.LoadBinaryFromMemory(&model, &err, &warn,
                                                       reinterpret_cast<const unsigned char*>(bytes.data()),
                                                       static_cast<unsigned int>(bytes.size()), base)
                         : loader.LoadASCIIFromString(&model, &err, &warn, bytes.data(),
                                                      static_cast<unsigned int>(bytes.size()), base);
        if (!ok) {
            while (!err.empty() && (err.back() == '\n' || err.back() == ' ')) err.pop_back();
            return fail(err.empty() ? "not a glTF 2.0 document" : err);
        }
        if (model.meshes.empty()) return fail("the document holds no mesh");

        std::vector<std::shared_ptr<Mesh>> meshes;
        for (std::size_t m = 0; m < model.meshes.size(); ++m) {
            const tinygltf::Mesh& src = model.meshes[m];
            auto mesh = std::make_shared<Mesh>();
            mesh->name = src.name.empty() ? "mesh" + std::to_string(m) : src.name;
            // Neutral starting values for AppendPrimitive, which combines the first with "and" and
            // the second with "or".
            bool allNormals = true, anyUv = false;
            for (const auto& prim : src.primitives) {
                std::string why;
                if (!AppendPrimitive(model, prim, *mesh, allNormals, anyUv, why))
                    return fail("mesh " + std::to_string(m) + " ('" + mesh->name + "'): " + why);
            }
            // A single primitive without normals is enough to trigger this for the whole mesh.
            if (!allNormals) mesh->RecalculateNormals();
            // An empty array tells later code that there are no coordinates, instead of offering
            // the fillers as real ones.
            if (!anyUv) mesh->uv.clear();
            mesh->RecalculateBounds();
            // Validate returns its complaint as text, and an empty string means the mesh passed.
            if (std::string why = mesh->Validate(); !why.empty()) return fail(why);
            meshes.push_back(std::move(mesh));
        }
        return meshes;
    } catch (const std::exception& e) {
        // Standard exceptions thrown while parsing or building meshes end up as an ordinary
        // failure, so callers have only the nullopt result to handle.
        return fail(std::string("malformed glTF: ") + e.what());
    }
}
