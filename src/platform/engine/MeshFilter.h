#pragma once

#include <memory>

#include "engine/Component.h"
#include "engine/Mesh.h"

// Gives its object a mesh for the object's MeshRenderer to draw. The mesh is shared (meshes
// loaded from a bundle are shared by every filter naming them). In scene files the mesh is named by
// its bundle asset path and mesh index: "meshes/part.gltf#0".
class MeshFilter : public Component {
    FX_COMPONENT(MeshFilter)
public:
    std::shared_ptr<Mesh> mesh;

    template <class V>
    void Fields(V& v) {
        v("mesh", mesh);
    }
};
