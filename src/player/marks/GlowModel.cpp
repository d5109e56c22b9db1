/*
 * Drives a material's glow from the running time; with no renderer, mat is null and Update does
 * nothing.
 */
#include "player/marks/GlowModel.h"

#include <cmath>

#include "engine/GameObject.h"
#include "engine/Time.h"

float GlowModel::OuterGlowAt(double seconds) {
    double phase = std::fmod(seconds, 2.0);
    // fmod keeps the sign of its input: -0.5 becomes 1.5 here, folds to 0.5 and gives 2.5.
    if (phase < 0) phase += 2.0;
    const double p = phase <= 1.0 ? phase : 2.0 - phase;
    return static_cast<float>(1.0 + 3.0 * p);
}

void GlowModel::Start() {
    renderer = GetComponent<MeshRenderer>();
    MeshRenderer* r = renderer.get();
    mat = r ? r->material() : nullptr;
    if (mat) mat->shaderName = "PwhSoft/Glow";
}

void GlowModel::Update() {
    if (mat) mat->SetFloat("_OuterGlow", OuterGlowAt(Time::time()));
}
