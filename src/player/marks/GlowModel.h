#pragma once

#include <memory>

#include "engine/Component.h"
#include "engine/Material.h"
#include "engine/MeshRenderer.h"

// A glow that pulses on the highlighted part: at start it takes its object's renderer and that
// renderer's own material (so the part's siblings keep theirs) and switches it to "PwhSoft/Glow";
// every frame it sets "_OuterGlow" from the running time, rising from 1 to 4 over one second and
// falling back over the next.
class GlowModel : public Behaviour {
    FX_COMPONENT(GlowModel)
public:
    std::shared_ptr<Material> mat;
    Ref<MeshRenderer> renderer;

    // The glow strength at a running time in seconds: 1 + 3 p, with p the time folded into a
    // triangle wave (0 at whole even seconds, 1 at odd ones).
    static float OuterGlowAt(double seconds);

    template <class V>
    void Fields(V&) {}

protected:
    void Start() override;
    void Update() override;
};
