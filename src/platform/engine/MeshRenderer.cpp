/*
 * Decides which material draws each sub-mesh and where the renderer's box lies in the world. The
 * mesh is looked up through the object's MeshFilter at each call, so a swapped mesh shows at once.
 * Asking for own materials overwrites entries of `sharedMaterials`, which the sub-mesh lookup then
 * reads.
 */
#include "engine/MeshRenderer.h"

#include <algorithm>

#include "engine/GameObject.h"
#include "engine/MeshFilter.h"

std::shared_ptr<Material> MeshRenderer::sharedMaterial() const {
    return sharedMaterials.empty() ? nullptr : sharedMaterials.front();
}

void MeshRenderer::SetSharedMaterial(std::shared_ptr<Material> m) {
    if (sharedMaterials.empty())
        sharedMaterials.push_back(std::move(m));
    else
        sharedMaterials.front() = std::move(m);
}

std::shared_ptr<Material> MeshRenderer::OwnInstance(std::size_t index) {
    auto& slot = sharedMaterials[index];
    if (!slot) return nullptr;
    // A slot that already holds one of this renderer's copies is returned as it is, so a second
    // call makes no second copy.
    if (std::find(instances_.begin(), instances_.end(), slot.get()) != instances_.end()) return slot;
    auto copy = std::make_shared<Material>(*slot);
    copy->name = slot->name + " (Instance)";
    slot = copy;
    instances_.push_back(copy.get());
    return copy;
}

std::shared_ptr<Material> MeshRenderer::material() {
    return sharedMaterials.empty() ? nullptr : OwnInstance(0);
}

std::vector<std::shared_ptr<Material>> MeshRenderer::materials() {
    std::vector<std::shared_ptr<Material>> out;
    for (std::size_t i = 0; i < sharedMaterials.size(); ++i) out.push_back(OwnInstance(i));
    return out;
}

std::shared_ptr<Material> MeshRenderer::MaterialForSubMesh(int index) const {
    if (index < 0) return nullptr;
    if (!sharedMaterials.empty()) {
        // The last entry serves higher indexes: with two materials, sub-mesh 3 gives min(3, 1) =
        // 1.
        auto i = std::min(static_cast<std::size_t>(index), sharedMaterials.size() - 1);
        if (sharedMaterials[i]) return sharedMaterials[i];
    }
    // The scene gives no material here: the one the mesh was authored with.
    auto m = mesh();
    if (!m || static_cast<std::size_t>(index) >= m->materials.size()) return nullptr;
    return m->materials[static_cast<std::size_t>(index)];
}

std::shared_ptr<Mesh> MeshRenderer::mesh() const {
    auto* filter = GetComponent<MeshFilter>();
    return filter ? filter->mesh : nullptr;
}

Bounds MeshRenderer::bounds() const {
    auto m = mesh();
    if (!gameObject()) return {};
    Transform& t = transform();
    if (!m) return {t.position(), {}};
    Vector3 lo = m->bounds.min(), hi = m->bounds.max();
    Bounds out{t.TransformPoint(lo), {}};
    // Bits 0, 1 and 2 of `c` pick hi or lo for x, y and z: 5 gives (hi, lo, hi). Corner 0 started
    // the box.
    for (int c = 1; c < 8; ++c)
        out.Encapsulate(t.TransformPoint({c & 1 ? hi.x : lo.x, c & 2 ? hi.y : lo.y, c & 4 ? hi.z : lo.z}));
    return out;
}
