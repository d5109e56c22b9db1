/*
 * Parses a glTF document, text or binary, held in memory and turns it into engine meshes,
 * materials and a node tree. Parsing runs first, with callbacks that fetch side files through the
 * caller's resolver and set encoded images aside. Each glTF mesh then becomes one Mesh with a
 * submesh per primitive, and the nodes come last because their mesh references are checked against
 * the finished mesh list. Geometry and node transforms are both mirrored in x on the way in, so
 * the two stay consistent. The placing methods later bake world transforms into a new merged mesh,
 * for one node's subtree or for the scene's roots. Problems come back as an empty result with a
 * message that starts with the document path.
 */
#include "engine/GltfLoader.h"

// The Debian package ships tinygltf built as a shared library (TinyGLTF::TinyGLTF), so this file
// only uses the API; it must not define TINYGLTF_IMPLEMENTATION, which would compile a second copy
// of the library into the engine. The library's own file access is replaced below.
#include <tiny_gltf.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <map>

#include "engine/ImageConversion.h"
#include "engine/Material.h"

namespace {

// Paths tinygltf builds from our base directory carry this prefix; anything else (its fallback to
// the working directory, say) is not ours and does not exist.
constexpr std::string_view kRoot = "bundle:";

// The user pointer of the file callbacks. It borrows the resolver, so it must not outlive the
// LoadDocument call that fills it in.
struct FsContext {
    const GltfLoader::Resolver* resolve;
    std::map<std::string, std::string> found;  // read by FileExists, handed over by ReadWholeFile
};

// Turns a path built by tinygltf back into a container path: "bundle:/models/a.bin" loses the
// prefix and the slash and becomes "models/a.bin". JoinInside then resolves dot segments and
// refuses paths that climb above the container's root, so the resolver is handed normalised paths.
std::optional<std::string> ContainerPath(const std::string& path) {
    if (path.compare(0, kRoot.size(), kRoot) != 0) return std::nullopt;
    std::string_view rest = std::string_view(path).substr(kRoot.size());
    if (rest.empty() || rest.front() != '/') return std::nullopt;
    return GltfLoader::JoinInside("", rest.substr(1));
}

// The resolver can only be asked for the bytes, not for mere existence, so a hit is kept under the
// full prefixed path for the read that normally follows. An empty resolver makes each lookup fail,
// which leaves documents with embedded data loadable.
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

// Paths are used as they stand: no home directory or environment variable is expanded.
std::string ExpandFilePath(const std::string& path, void*) {
    return path;
}

// Calls FileExists itself, so it works whether or not the library asked first, and the entry is
// sure to be in the map afterwards.
bool ReadWholeFile(std::vector<unsigned char>* out, std::string* err, const std::string& path, void* user) {
    auto* ctx = static_cast<FsContext*>(user);
    if (!FileExists(path, user)) {
        if (err) *err = "no such file in the container";
        return false;
    }
    auto it = ctx->found.find(path);
    out->assign(it->second.begin(), it->second.end());
    // The bytes now live in the caller's vector, so the cached copy is dropped to avoid holding a
    // large buffer twice. Reading the same path again goes back to the resolver.
    ctx->found.erase(it);
    return true;
}

bool WriteWholeFile(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
    if (err) *err = "writing is not supported";
    return false;
}

// Images are kept as their encoded bytes here and decoded later, only those a material shows.
bool KeepImage(tinygltf::Image*, const int index, std::string*, std::string*, int, int,
               const unsigned char* bytes, int size, void* user) {
    // An image without bytes is skipped yet still reported as a success, so it fails the load only
    // when a material shows it; MakeMaterial then finds no entry under its index.
    auto* images = static_cast<std::map<int, std::string>*>(user);
    if (bytes && size > 0)
        (*images)[index].assign(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
    return true;
}

// A checked window onto an accessor's elements.
struct AccessorView {
    const unsigned char* data = nullptr;
    std::size_t stride = 0;
    std::size_t count = 0;
    int componentType = 0;
    int components = 0;
    bool normalized = false;
};

// Checks the whole chain from accessor to buffer view to buffer, then fills in the window. Later
// readers index through it without further bounds checks, so each limit has to be established
// here. The window points into the model's buffer and is valid only while the model lives
// unchanged; on failure it keeps its earlier contents.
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
    // The offset is tested first so that the subtraction cannot wrap. Adding offset and length
    // instead could overflow and let a huge value pass.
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
    // A stride of 0 means the elements are tightly packed, so three floats advance by 12 bytes.
    // Interleaved data gives a larger stride.
    const std::size_t stride = bv.byteStride ? bv.byteStride : elementSize;
    if (stride < elementSize) {
        error = what + " has a stride smaller than its elements";
        return false;
    }
    // An empty accessor skips this test, since count - 1 would wrap around to a huge number.
    if (acc.count > 0) {
        // byteOffset + (count - 1) * stride + elementSize <= byteLength, without overflow.
        const std::size_t length = bv.byteLength;
        // For example, with a view of 100 bytes, offset 4, and stride and element size 12, the
        // last element may start (100 - 4 - 12) / 12 = 7 strides in, so 8 elements fit and 9 do
        // not. The earlier terms guard the subtractions in the last one.
        bool fits = acc.byteOffset <= length && elementSize <= length - acc.byteOffset &&
                    (acc.count - 1) <= (length - acc.byteOffset - elementSize) / stride;
        if (!fits) {
            error = what + " runs past the end of its buffer view";
            return false;
        }
    }
    // The engine's meshes index with int, so larger counts could not be addressed.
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

// Copies the bytes instead of casting the pointer, because offsets and strides come from the
// document and need not be aligned for T.
template <class T>
T Load(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// One component as a float: floats as they are, normalised integers scaled to 0..1.
bool ReadFloats(const AccessorView& view, int wantComponents, std::vector<float>& out, bool allowNormalized,
                std::string& error, const std::string& what) {
    // The count must match exactly: the loop below reads wantComponents values from each element,
    // while ViewOf checked the bounds for the accessor's own element size.
    if (view.components != wantComponents) {
        error = what + " has " + std::to_string(view.components) + " components per element, expected " +
                std::to_string(wantComponents);
        return false;
    }
    // Integers are accepted only when the caller allows them and the accessor is marked
    // normalised; in this document that is the case for texture coordinates but not for positions
    // or normals.
    int type = view.componentType;
    bool ok =
        type == TINYGLTF_COMPONENT_TYPE_FLOAT ||
        (allowNormalized && view.normalized &&
         (type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE || type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT));
    if (!ok) {
        error = what + " has a component type that is not supported here";
        return false;
    }
    // The output is packed without gaps whatever the source stride, so component c of element i
    // lands at i * wantComponents + c. A normalised byte of 51 becomes 51 / 255 = 0.2.
    out.resize(view.count * static_cast<std::size_t>(wantComponents));
    for (std::size_t i = 0; i < view.count; ++i) {
        const unsigned char* e = view.data + i * view.stride;
        for (int c = 0; c < wantComponents; ++c) {
            float v;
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

// Widens each index to 32 bits. The values are not compared with the vertex count here;
// AppendPrimitive does that once it has the list.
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

// Adds one primitive to the mesh as a new submesh. All reading and checking comes before the first
// push_back, so a primitive that is refused leaves the mesh as it was. The two flags gather facts
// over all primitives of the mesh and are updated at the end.
bool AppendPrimitive(const tinygltf::Model& model, const tinygltf::Primitive& prim, Mesh& mesh,
                     bool& hadNormals, bool& hadUv, std::string& error) {
    // A mode of -1 is treated as unset, for which glTF's default is triangles.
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
    // The same view variable is reused for the other accessors, so the POSITION count is saved now
    // as the reference they are compared with. The base turns the primitive's own indices into
    // indices of the combined mesh.
    const std::size_t count = view.count;
    const std::size_t base = mesh.vertices.size();
    // Keeps the combined vertex count within int, which the casts of base + index below depend on.
    if (count > static_cast<std::size_t>(INT_MAX) - base) {
        error = "the mesh has too many vertices";
        return false;
    }

    bool hasNormals = false, hasUv = false;
    if (auto it = prim.attributes.find("NORMAL"); it != prim.attributes.end()) {
        if (!ViewOf(model, it->second, view, error) ||
            !ReadFloats(view, 3, normals, false, error, "the NORMAL accessor"))
            return false;
        if (view.count != count) {
            error = "the NORMAL accessor has a different count than POSITION";
            return false;
        }
        hasNormals = true;
    }
    // Unlike positions and normals, texture coordinates may also be stored as normalised bytes or
    // shorts, hence the true.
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
    if (prim.indices >= 0) {
        if (!ViewOf(model, prim.indices, view, error) || !ReadIndices(view, indices, error)) return false;
    } else {
        // Without an index accessor the vertices are taken in order, three per triangle, so the
        // rest of the method needs just one path.
        indices.resize(count);
        for (std::size_t i = 0; i < count; ++i) indices[i] = static_cast<std::uint32_t>(i);
    }
    if (indices.size() % 3 != 0) {
        error = "a primitive has " + std::to_string(indices.size()) + " indices, not a multiple of 3";
        return false;
    }
    // Indices are relative to this primitive, so they are compared with its own count, before the
    // base is added. An index equal to the count is already outside.
    for (std::uint32_t i : indices)
        if (i >= count) {
            error = "a primitive has index " + std::to_string(i) + " outside its " + std::to_string(count) +
                    " vertices";
            return false;
        }
    // Submesh starts and lengths are stored as int and count indices, not triangles, so this limit
    // applies to the length of the index array.
    if (indices.size() > static_cast<std::size_t>(INT_MAX) - mesh.triangles.size()) {
        error = "the mesh has too many triangles";
        return false;
    }

    for (float v : positions)
        if (!std::isfinite(v)) {
            error = "a primitive has a position that is not a finite number";
            return false;
        }
    // Mirror x into the engine's left-handed space.
    for (std::size_t i = 0; i < count; ++i) {
        mesh.vertices.push_back({-positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]});
        // Zero vectors fill in for missing normals, and likewise for texture coordinates, to keep
        // the arrays parallel to the vertices when primitives of one mesh differ. LoadDocument
        // afterwards recalculates the normals or drops the coordinates where that is due.
        mesh.normals.push_back(hasNormals ? Vector3{-normals[3 * i], normals[3 * i + 1], normals[3 * i + 2]}
                                          : Vector3{});
        // glTF's v runs down from the top row; the engine's runs up from the bottom.
        mesh.uv.push_back(hasUv ? Vector2{uvs[2 * i], 1.0f - uvs[2 * i + 1]} : Vector2{});
    }
    // The start is taken before the indices are appended. A second primitive after one with 6
    // indices starts at 6.
    Mesh::SubMesh sub{static_cast<int>(mesh.triangles.size()), static_cast<int>(indices.size())};
    // With base 10, the corners 0, 1, 2 are stored as 10, 12, 11. The checked multiple of 3 is
    // what makes t + 1 and t + 2 valid.
    for (std::size_t t = 0; t < indices.size(); t += 3) {
        // The mirror turns winding around; swapping two corners turns it back.
        mesh.triangles.push_back(static_cast<int>(base + indices[t]));
        mesh.triangles.push_back(static_cast<int>(base + indices[t + 2]));
        mesh.triangles.push_back(static_cast<int>(base + indices[t + 1]));
    }
    mesh.subMeshes.push_back(sub);
    // One primitive without normals is enough to clear the first flag, while one primitive with
    // texture coordinates is enough to set the second.
    hadNormals = hadNormals && hasNormals;
    hadUv = hadUv || hasUv;
    return true;
}

}  // namespace

// Joins two slash-separated paths and resolves the dot segments, returning nothing when the result
// would leave the container. For example, "models/car" and "../tex/a.png" give "models/tex/a.png",
// while "../../../a.png" from the same base is refused. The pieces are views into the arguments
// and are copied into a new string at the end.
std::optional<std::string> GltfLoader::JoinInside(std::string_view baseDir, std::string_view relative) {
    std::vector<std::string_view> parts;
    auto push = [&parts](std::string_view path, bool allowDot) -> bool {
        std::size_t start = 0;
        // The comparison is <= so that a trailing slash yields one last, empty segment. Leading,
        // doubled and trailing slashes are all refused that way.
        while (start <= path.size()) {
            std::size_t end = path.find('/', start);
            if (end == std::string_view::npos) end = path.size();
            std::string_view seg = path.substr(start, end - start);
            // The length 3 is given explicitly because the set ends in a NUL character, at which a
            // plain literal would stop. Backslashes and colons are refused so that drive letters,
            // other separators and schemes cannot appear in a segment.
            if (seg.empty() || seg.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos)
                return false;
            if (seg == "..") {
                // Tested at each step rather than at the end, so a path that leaves the root and
                // comes back in is refused too.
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
    // A path such as "a/.." cancels itself out and names the root, which is not a file.
    if (parts.empty()) return std::nullopt;
    std::string out;
    for (auto p : parts) {
        if (!out.empty()) out += '/';
        out += p;
    }
    return out;
}

namespace {

// glTF colours are linear; the engine's colours are the display values an author picked.
float ToDisplay(double linear) {
    // The sRGB transfer curve: a linear 0.5 becomes about 0.735. Clamping comes first because
    // factors outside 0..1 have no display value; the caller has already refused values that are
    // not finite.
    double c = std::clamp(linear, 0.0, 1.0);
    return static_cast<float>(c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055);
}

using Images = std::map<int, std::string>;

// The engine material of glTF material `index`: the base colour factor and texture.
bool MakeMaterial(const tinygltf::Model& model, int index, const Images& images,
                  std::map<int, std::shared_ptr<Texture2D>>& decoded, std::shared_ptr<Material>& out,
                  std::string& error) {
    // A primitive without a material is valid: the call succeeds and the output stays as the
    // caller passed it.
    if (index < 0) return true;
    if (static_cast<std::size_t>(index) >= model.materials.size()) {
        error = "a primitive names material " + std::to_string(index) + ", which does not exist";
        return false;
    }
    const tinygltf::Material& src = model.materials[static_cast<std::size_t>(index)];
    auto m = std::make_shared<Material>("Standard");
    m->name = src.name.empty() ? "material" + std::to_string(index) : src.name;
    const auto& f = src.pbrMetallicRoughness.baseColorFactor;
    // A factor that does not have four components sets no colour, so the material keeps the one it
    // was created with.
    if (f.size() == 4) {
        for (double v : f)
            if (!std::isfinite(v)) {
                error = "material '" + m->name + "' has a base colour that is not a finite number";
                return false;
            }
        // The curve applies to the three colour channels; alpha is coverage, not light, and is
        // just clamped.
        m->SetColor(Color{ToDisplay(f[0]), ToDisplay(f[1]), ToDisplay(f[2]),
                          static_cast<float>(std::clamp(f[3], 0.0, 1.0))});
    }
    // Metalness and roughness are left out: glTF's default is fully metallic, which the view's
    // single light without surroundings to reflect draws nearly black.
    const int texture = src.pbrMetallicRoughness.baseColorTexture.index;
    if (texture >= 0) {
        if (static_cast<std::size_t>(texture) >= model.textures.size()) {
            error = "material '" + m->name + "' names texture " + std::to_string(texture) +
                    ", which does not exist";
            return false;
        }
        // The texture is one step removed from the picture: it names an image, and the encoded
        // bytes are stored by image index.
        const int source = model.textures[static_cast<std::size_t>(texture)].source;
        auto it = images.find(source);
        if (it == images.end()) {
            error =
                "material '" + m->name + "' shows image " + std::to_string(source) + ", which has no data";
            return false;
        }
        // Keyed by image rather than texture, so materials that show the same picture share one
        // decoded object and the decoding is done once.
        auto& tex = decoded[source];
        if (!tex) tex = ImageConversion::Decode(it->second);
        if (!tex) {
            error = "material '" + m->name + "' shows image " + std::to_string(source) +
                    ", which is not a decodable PNG or JPEG picture";
            return false;
        }
        m->SetMainTexture(tex);
    }
    // Assigned at the very end, so a failure leaves the caller's slot untouched.
    out = std::move(m);
    return true;
}

// True for an empty list as well, so callers check the number of values themselves.
bool AllFinite(const std::vector<double>& values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// glTF's matrix is column-major; the engine's is m[row][column].
Matrix4x4 FromColumns(const std::vector<double>& c) {
    // Value col * 4 + row goes to m[row][col], so the translation in values 12, 13 and 14 ends up
    // in the last column. The caller must have checked that there are 16 values.
    Matrix4x4 out;
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row)
            out.m[row][col] = static_cast<float>(c[static_cast<std::size_t>(col * 4 + row)]);
    return out;
}

// The node's own transform in glTF space, or an error naming what is wrong with it.
bool LocalTransform(const tinygltf::Node& node, Matrix4x4& out, std::string& error) {
    // A matrix takes precedence: when one is given, translation, rotation and scale are not looked
    // at.
    if (!node.matrix.empty()) {
        if (node.matrix.size() != 16 || !AllFinite(node.matrix)) {
            error = "its matrix is not 16 finite numbers";
            return false;
        }
        out = FromColumns(node.matrix);
        // Points are later transformed with the upper three rows alone, so a projective last row
        // would be silently lost if it were let through.
        if (out.m[3][0] != 0 || out.m[3][1] != 0 || out.m[3][2] != 0 || out.m[3][3] != 1) {
            error = "its matrix is not an affine transform (the last row is not 0, 0, 0, 1)";
            return false;
        }
        return true;
    }
    // These are glTF's defaults for parts that are left out: no translation, no rotation, unit
    // scale.
    Vector3 t{}, s{1, 1, 1};
    Quaternion r = Quaternion::identity();
    auto three = [&](const std::vector<double>& v, Vector3& into, const char* what) {
        // An absent property is not an error and leaves the default in place.
        if (v.empty()) return true;
        if (v.size() != 3 || !AllFinite(v)) {
            error = std::string("its ") + what + " is not 3 finite numbers";
            return false;
        }
        into = {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
        return true;
    };
    if (!three(node.translation, t, "translation") || !three(node.scale, s, "scale")) return false;
    if (!node.rotation.empty()) {
        const auto& q = node.rotation;
        if (q.size() != 4 || !AllFinite(q)) {
            error = "its rotation is not 4 finite numbers";
            return false;
        }
        // The quaternion is scaled to unit length so that it adds no scaling of its own: 0, 0, 0,
        // 2 becomes 0, 0, 0, 1. The test just below keeps the division away from zero.
        const double len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        if (len < 1e-6) {
            error = "its rotation is a zero quaternion";
            return false;
        }
        r = {static_cast<float>(q[0] / len), static_cast<float>(q[1] / len), static_cast<float>(q[2] / len),
             static_cast<float>(q[3] / len)};
    }
    out = Matrix4x4::TRS(t, r, s);
    return true;
}

// The same transform seen in the engine's space: mirror x on both sides.
Matrix4x4 Mirrored(Matrix4x4 m) {
    // Negates row 0 and column 0. The corner element m[0][0] would be negated twice and is
    // skipped. A translation of 5, 1, 2 becomes -5, 1, 2. Since two mirrors cancel, products of
    // mirrored matrices equal the mirrored product, so parent and child transforms can be combined
    // afterwards.
    for (int i = 0; i < 4; ++i) {
        if (i != 0) {
            m.m[0][i] = -m.m[0][i];
            m.m[i][0] = -m.m[i][0];
        }
    }
    return m;
}

// The determinant of the linear part, without translation. Callers use its sign: a negative value
// means the transform mirrors and so turns triangles inside out.
float Determinant3(const Matrix4x4& a) {
    const auto& m = a.m;
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// The normal transform: the cofactor matrix of the linear part (the inverse transpose times the
// determinant), which stays defined for a flattened node.
Vector3 TransformNormal(const Matrix4x4& a, Vector3 n) {
    // The cofactors need no division by the determinant. A node scaled by 1, 0, 1 has determinant
    // 0 and no inverse, yet the normal 0, 1, 0 still comes out as 0, 1, 0.
    const auto& m = a.m;
    const float c[3][3] = {{m[1][1] * m[2][2] - m[1][2] * m[2][1], m[1][2] * m[2][0] - m[1][0] * m[2][2],
                            m[1][0] * m[2][1] - m[1][1] * m[2][0]},
                           {m[0][2] * m[2][1] - m[0][1] * m[2][2], m[0][0] * m[2][2] - m[0][2] * m[2][0],
                            m[0][1] * m[2][0] - m[0][0] * m[2][1]},
                           {m[0][1] * m[1][2] - m[0][2] * m[1][1], m[0][2] * m[1][0] - m[0][0] * m[1][2],
                            m[0][0] * m[1][1] - m[0][1] * m[1][0]}};
    Vector3 out{c[0][0] * n.x + c[0][1] * n.y + c[0][2] * n.z, c[1][0] * n.x + c[1][1] * n.y + c[1][2] * n.z,
                c[2][0] * n.x + c[2][1] * n.y + c[2][2] * n.z};
    // The cofactors carry the determinant's sign, which must be taken out for mirroring
    // transforms. With scale -1, 1, 1 the normal 1, 0, 0 comes through them unchanged, and the
    // negation gives the correct -1, 0, 0.
    if (Determinant3(a) < 0) out = out * -1.0f;
    const float len = std::sqrt(Vector3::Dot(out, out));
    // A zero normal, such as the placeholder for a missing one, stays zero instead of being
    // divided by zero.
    return len > 0 ? out * (1.0f / len) : Vector3{};
}

// Unnamed nodes get a name from their index, such as "node3", so that messages and lookups have
// something to use.
std::string NodeName(const tinygltf::Model& model, std::size_t index) {
    const std::string& n = model.nodes[index].name;
    return n.empty() ? "node" + std::to_string(index) : n;
}

// The nodes with their parents and world transforms, checked to form trees.
bool BuildNodes(const tinygltf::Model& model, GltfDocument& doc, std::string& error) {
    // Nodes keep their glTF indices, so child, parent and root numbers work in both the model and
    // the document. The meshes must already be in the document, as mesh references are checked
    // against them.
    const std::size_t count = model.nodes.size();
    doc.nodes.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const tinygltf::Node& src = model.nodes[i];
        GltfDocument::Node& node = doc.nodes[i];
        node.name = NodeName(model, i);
        std::string why;
        Matrix4x4 local;
        if (!LocalTransform(src, local, why)) {
            error = "node " + std::to_string(i) + " ('" + node.name + "'): " + why;
            return false;
        }
        // Stored in engine space, to match the vertices that AppendPrimitive has already mirrored.
        node.local = Mirrored(local);
        if (src.mesh >= 0 && static_cast<std::size_t>(src.mesh) >= doc.meshes.size()) {
            error = "node " + std::to_string(i) + " ('" + node.name + "') names mesh " +
                    std::to_string(src.mesh) + ", which does not exist";
            return false;
        }
        // A negative value is kept and marks a node without geometry, which may still have
        // children.
        node.mesh = src.mesh;
        for (int c : src.children) {
            if (c < 0 || static_cast<std::size_t>(c) >= count) {
                error = "node " + std::to_string(i) + " ('" + node.name + "') names child " +
                        std::to_string(c) + ", which does not exist";
                return false;
            }
            node.children.push_back(c);
        }
    }
    for (std::size_t i = 0; i < count; ++i)
        for (int c : doc.nodes[i].children) {
            auto& child = doc.nodes[static_cast<std::size_t>(c)];
            // A parent that is already set means a second claim on the child, including the same
            // child listed twice under one node. With at most one parent each, the nodes form
            // trees or closed cycles, and the cycles are caught further down.
            if (child.parent >= 0 || static_cast<std::size_t>(c) == i) {
                error = "node " + std::to_string(c) + " ('" + child.name +
                        "') is the child of more than one node or of itself";
                return false;
            }
            child.parent = static_cast<int>(i);
        }

    if (!model.scenes.empty()) {
        // Uses the document's default scene, or the first one if the default is missing or out of
        // range. Nodes outside that scene stay in the document but are not among its roots.
        const std::size_t scene =
            model.defaultScene >= 0 && static_cast<std::size_t>(model.defaultScene) < model.scenes.size()
                ? static_cast<std::size_t>(model.defaultScene)
                : 0;
        for (int r : model.scenes[scene].nodes) {
            if (r < 0 || static_cast<std::size_t>(r) >= count) {
                error = "the scene names node " + std::to_string(r) + ", which does not exist";
                return false;
            }
            if (doc.nodes[static_cast<std::size_t>(r)].parent >= 0) {
                error = "the scene names node " + std::to_string(r) + " ('" +
                        doc.nodes[static_cast<std::size_t>(r)].name + "') as a root, but it is a child";
                return false;
            }
            doc.roots.push_back(r);
        }
    } else {
        // A document without scenes shows all its trees, so each parentless node counts as a root.
        for (std::size_t i = 0; i < count; ++i)
            if (doc.nodes[i].parent < 0) doc.roots.push_back(static_cast<int>(i));
    }

    // World transforms from every parentless node down; a node never reached sits in a cycle.
    std::vector<char> reached(count, 0);
    // Starts from parentless nodes rather than the scene's roots, so nodes outside the chosen
    // scene get a world transform too.
    std::vector<int> stack;
    for (std::size_t i = 0; i < count; ++i)
        if (doc.nodes[i].parent < 0) stack.push_back(static_cast<int>(i));
    while (!stack.empty()) {
        const auto at = static_cast<std::size_t>(stack.back());
        stack.pop_back();
        reached[at] = 1;
        GltfDocument::Node& node = doc.nodes[at];
        // A child is pushed only when its parent is handled, so the parent's world transform is
        // ready here. The parent's matrix stands on the left because the node's local transform
        // applies first.
        node.world = node.parent < 0 ? node.local
                                     : doc.nodes[static_cast<std::size_t>(node.parent)].world * node.local;
        for (int c : node.children) stack.push_back(c);
    }
    // If node 1 is the child of 2 and 2 the child of 1, both have a parent, so neither was ever
    // put on the stack. Refusing them here also guarantees that AppendSubtree ends.
    for (std::size_t i = 0; i < count; ++i)
        if (!reached[i]) {
            error =
                "node " + std::to_string(i) + " ('" + doc.nodes[i].name + "') is part of a cycle of nodes";
            return false;
        }
    return true;
}

}  // namespace

// Compares exact names in index order. Names need not be unique, so the first match wins, and -1
// means there is none.
int GltfDocument::FindNode(std::string_view name) const {
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].name == name) return static_cast<int>(i);
    return -1;
}

// Appends the geometry of a node and its descendants in world space, parents before children. The
// index must be valid. The stack is scratch space that is reset on entry, so a caller can reuse
// one vector for several roots.
void GltfDocument::AppendSubtree(int index, Mesh& into, std::vector<int>& stack) const {
    stack.assign(1, index);
    while (!stack.empty()) {
        const Node& node = nodes[static_cast<std::size_t>(stack.back())];
        stack.pop_back();
        // Children in document order: push them reversed.
        for (auto it = node.children.rbegin(); it != node.children.rend(); ++it) stack.push_back(*it);
        // The children are already on the stack at this point, so skipping a pure grouping node
        // does not lose what hangs below it.
        if (node.mesh < 0) continue;
        const Mesh& src = *meshes[static_cast<std::size_t>(node.mesh)];
        const Matrix4x4& w = node.world;
        // A mirroring world transform reverses the winding, so the last two corners are swapped
        // below to keep the faces turned outwards.
        const bool flip = Determinant3(w) < 0;
        // Taken before this node's vertices are added, so it is the offset that its triangle
        // indices need in the merged mesh.
        const int base = into.vertexCount();
        for (std::size_t v = 0; v < src.vertices.size(); ++v) {
            into.vertices.push_back(w.MultiplyPoint3x4(src.vertices[v]));
            // Missing normals and texture coordinates are filled with zeros, which keeps the
            // merged arrays parallel when some source meshes lack them.
            into.normals.push_back(v < src.normals.size() ? TransformNormal(w, src.normals[v]) : Vector3{});
            into.uv.push_back(v < src.uv.size() ? src.uv[v] : Vector2{});
        }
        const int subs = src.subMeshCount();
        for (int s = 0; s < subs; ++s) {
            std::vector<int> tris = src.GetTriangles(s);
            Mesh::SubMesh sub{static_cast<int>(into.triangles.size()), static_cast<int>(tris.size())};
            for (std::size_t t = 0; t + 2 < tris.size(); t += 3) {
                into.triangles.push_back(base + tris[t]);
                into.triangles.push_back(base + tris[flip ? t + 2 : t + 1]);
                into.triangles.push_back(base + tris[flip ? t + 1 : t + 2]);
            }
            into.subMeshes.push_back(sub);
            // One entry is added per submesh, null if the source has none, so that materials and
            // submeshes keep matching by position.
            into.materials.push_back(static_cast<std::size_t>(s) < src.materials.size()
                                         ? src.materials[static_cast<std::size_t>(s)]
                                         : nullptr);
        }
    }
}

// Builds a new mesh from one node's subtree. The vertices are in the document's world space, with
// the parents' transforms included, not relative to the node. An index out of range or a subtree
// without vertices gives null.
std::shared_ptr<Mesh> GltfDocument::Placed(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= nodes.size()) return nullptr;
    auto mesh = std::make_shared<Mesh>();
    mesh->name = nodes[static_cast<std::size_t>(index)].name;
    std::vector<int> stack;
    AppendSubtree(index, *mesh, stack);
    if (mesh->vertices.empty()) return nullptr;
    // AppendSubtree has written zeros where coordinates were missing. They are dropped only if no
    // mesh in the whole document has any, so a subtree without coordinates keeps its zeros when a
    // mesh elsewhere has them.
    bool anyUv = false;
    for (const auto& m : meshes) anyUv = anyUv || !m->uv.empty();
    if (!anyUv) mesh->uv.clear();
    mesh->RecalculateBounds();
    return mesh;
}

// Merges the trees of all roots in their order, with null as the result when they hold no
// vertices. Each root's vertices are offset by what is already in the mesh.
std::shared_ptr<Mesh> GltfDocument::PlacedScene() const {
    auto mesh = std::make_shared<Mesh>();
    mesh->name = "scene";
    std::vector<int> stack;
    for (int r : roots) AppendSubtree(r, *mesh, stack);
    if (mesh->vertices.empty()) return nullptr;
    bool anyUv = false;
    for (const auto& m : meshes) anyUv = anyUv || !m->uv.empty();
    if (!anyUv) mesh->uv.clear();
    mesh->RecalculateBounds();
    return mesh;
}

std::optional<GltfDocument> GltfLoader::LoadDocument(std::string_view bytes, const std::string& documentPath,
                                                     const Resolver& resolve, std::string* error) {
    // Builds the result of a failed load, with the message stored only if the caller asked for
    // one.
    auto fail = [&](const std::string& message) -> std::optional<GltfDocument> {
        if (error) *error = documentPath + ": " + message;
        return std::nullopt;
    };
    if (bytes.empty()) return fail("empty document");
    // The library takes the length as an unsigned int, so a larger size would be cut short by the
    // casts below.
    if (bytes.size() > UINT_MAX) return fail("document too large");

    // Side files are looked up next to the document: "models/car.gltf" gives the base
    // "bundle:/models", and a document at the top level gives just "bundle:".
    std::string dir;
    if (auto slash = documentPath.rfind('/'); slash != std::string::npos) dir = documentPath.substr(0, slash);
    const std::string base = dir.empty() ? std::string(kRoot) : std::string(kRoot) + "/" + dir;

    // Standard exceptions thrown while parsing or converting become an ordinary failed result
    // rather than reaching the caller.
    try {
        // The loader holds raw pointers to these two objects through its callbacks, so they have
        // to exist for as long as it parses.
        FsContext ctx{&resolve, {}};
        Images images;
        tinygltf::TinyGLTF loader;
        loader.SetFsCallbacks({&FileExists, &ExpandFilePath, &ReadWholeFile, &WriteWholeFile, &ctx});
        loader.SetImageLoader(&KeepImage, &images);
        tinygltf::Model model;
        std::string err, warn;
        // The container format is recognised by its first four bytes, not by the file name.
        // Anything else is tried as JSON text.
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

        GltfDocument doc;
        // Both caches span all meshes, so primitives that name the same glTF material share one
        // Material object and its texture.
        std::map<int, std::shared_ptr<Material>> materials;
        std::map<int, std::shared_ptr<Texture2D>> decoded;
        for (std::size_t m = 0; m < model.meshes.size(); ++m) {
            const tinygltf::Mesh& src = model.meshes[m];
            auto mesh = std::make_shared<Mesh>();
            mesh->name = src.name.empty() ? "mesh" + std::to_string(m) : src.name;
            bool allNormals = true, anyUv = false;
            for (const auto& prim : src.primitives) {
                std::string why;
                const std::string what = "mesh " + std::to_string(m) + " ('" + mesh->name + "'): ";
                if (!AppendPrimitive(model, prim, *mesh, allNormals, anyUv, why)) return fail(what + why);
                // Index -1 stands for no material and its slot stays null. The null is pushed
                // below all the same, so that materials line up with submeshes.
                auto& material = materials[prim.material];
                if (!material && !MakeMaterial(model, prim.material, images, decoded, material, why))
                    return fail(what + why);
                mesh->materials.push_back(material);
            }
            // Runs after all primitives are in, because a single one without normals left zeros
            // that need replacing.
            if (!allNormals) mesh->RecalculateNormals();
            // If at least one primitive had coordinates, the zeros of the others stay, as the
            // array must cover all vertices.
            if (!anyUv) mesh->uv.clear();
            mesh->RecalculateBounds();
            if (std::string why = mesh->Validate(); !why.empty()) return fail(why);
            doc.meshes.push_back(std::move(mesh));
        }
        // Has to follow the mesh loop, since node mesh numbers are checked against the document's
        // mesh list.
        std::string why;
        if (!BuildNodes(model, doc, why)) return fail(why);
        return doc;
    } catch (const std::exception& e) {
        return fail(std::string("malformed glTF: ") + e.what());
    }
}

// For callers that want the bare meshes, in document order and without their nodes' transforms
// applied. The nodes are still built and checked, so a broken node tree makes this fail as well.
std::optional<std::vector<std::shared_ptr<Mesh>>> GltfLoader::Load(std::string_view bytes,
                                                                   const std::string& documentPath,
                                                                   const Resolver& resolve,
                                                                   std::string* error) {
    auto doc = LoadDocument(bytes, documentPath, resolve, error);
    if (!doc) return std::nullopt;
    return std::move(doc->meshes);
}
