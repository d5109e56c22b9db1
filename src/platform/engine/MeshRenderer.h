#pragma once

#include <memory>
#include <vector>

#include "engine/Component.h"
#include "engine/Material.h"
#include "engine/Mesh.h"

// Draws the mesh of its object's MeshFilter with one material per sub-mesh (the last material is
// used again for sub-meshes past the end of the list; with no list, or a null entry, the mesh's
// authored material draws that sub-mesh). Nothing is drawn while it is disabled or
// its object is inactive.
//
// `sharedMaterials` are the materials as given (shared with other renderers). material() and
// materials() give this renderer its own copies on first use, so changes made through them stay on
// this object; the copies replace the shared entries. A copy of the renderer (Instantiate) shares
// the materials of the original until it makes its own.
class MeshRenderer : public Behaviour {
    FX_COMPONENT(MeshRenderer)
public:
    MeshRenderer() = default;
    MeshRenderer(const MeshRenderer& o) : Behaviour(o), sharedMaterials(o.sharedMaterials) {}

    std::vector<std::shared_ptr<Material>> sharedMaterials;

    // The first shared material, or null.
    std::shared_ptr<Material> sharedMaterial() const;
    void SetSharedMaterial(std::shared_ptr<Material> m);

    // The first material as this renderer's own instance (copied from the shared one on first use);
    // null when there is none.
    std::shared_ptr<Material> material();
    // Every material as this renderer's own instance.
    std::vector<std::shared_ptr<Material>> materials();

    // The material that draws sub-mesh `index` (the renderer's, else the mesh's authored one), or
    // null.
    std::shared_ptr<Material> MaterialForSubMesh(int index) const;

    // The mesh of the object's MeshFilter, or null.
    std::shared_ptr<Mesh> mesh() const;
    // The world-space box around the mesh's bounds (empty at the object's position without a mesh).
    Bounds bounds() const;

    template <class V>
    void Fields(V& v) {
        v("materials", sharedMaterials);
    }

private:
    std::shared_ptr<Material> OwnInstance(std::size_t index);
    // The copies this renderer made (compared by identity, never dereferenced).
    std::vector<const Material*> instances_;
};
