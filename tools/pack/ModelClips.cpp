/*
 * Turns lists of step records into animated clips. Each step's JSON is reduced to a small plan,
 * RenderSteps checks the part names, settles one focus box for the list and hands frame after
 * frame to a callback, and the public functions differ in where that callback sends them: to the
 * caller, to one encoder or to several. Frames arrive in step order, and MakeAll counts them to
 * know when a clip is complete, so its count and RenderSteps' frames per step must stay equal.
 */
#include "tools/pack/ModelClips.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "codec/Crypto.h"
#include "tools/pack/ClipEncoder.h"

using namespace package_source;

namespace ModelClips {

namespace {

constexpr const char* kStyle = "model-clips 1";

// Only the parts of an Out step count as gone for other steps; OutAndBack and None leave theirs in
// place.
enum class Motion { None, Out, OutAndBack };

struct StepPlan {
    std::vector<std::string> show;
    Motion motion = Motion::None;
    std::string title, tag;
};

StepPlan Plan(const Json& step) {
    StepPlan p;
    if (!step.is_object()) return p;
    p.show = Names(step, "show", "");
    // A step without a kind counts as Initial and so moves out: only Cause, Video and Play hold
    // their parts still.
    const std::string kind = step.value("kind", "Initial");
    if (kind.rfind("Latch", 0) == 0 || kind.rfind("Lock", 0) == 0)
        p.motion = Motion::OutAndBack;
    else if (kind != "Cause" && kind != "Video" && kind != "Play")
        p.motion = Motion::Out;
    p.title = Localised(step, "title", "", 0);
    if (kind.rfind("Screw", 0) == 0 || kind.rfind("Latch", 0) == 0 || kind.rfind("Cable", 0) == 0 ||
        kind.rfind("Lock", 0) == 0) {
        p.tag = Localised(step, "flag", "", 0);
        // Without a flag text the kind itself is the tag, cut at the first 2 or 3, so Screw2 gives
        // Screw. With neither digit the whole kind stays.
        if (p.tag.empty()) p.tag = kind.substr(0, kind.find_first_of("23"));
    }
    return p;
}

// Smoothstep, whose slope is zero at both ends, so a part starts and stops gently: 0.25 gives
// 0.0625 * 2.5 = 0.156. Input outside 0 to 1 is held at the ends, which makes the still stretches
// of a step.
float Ease(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// Null when no part has the name. RenderSteps looks up each shown name before it draws, so its
// later calls dereference the result unchecked.
const MeshPart* Find(const std::vector<MeshPart>& parts, const std::string& name) {
    for (const MeshPart& p : parts)
        if (p.name == name) return &p;
    return nullptr;
}

// How far a part goes: half its largest side, and at least a third of the machine's half size
// along the way out.
Vector3 Away(const std::vector<MeshPart>& parts, const MeshPart& part) {
    const Vector3 dir = RemovalDirection(parts, part);
    Vector3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
    for (const MeshPart& p : parts) {
        if (!p.inModel) continue;
        for (int k = 0; k < 3; ++k) {
            (&lo.x)[k] = std::min((&lo.x)[k], p.position[k] - p.size[k] / 2);
            (&hi.x)[k] = std::max((&hi.x)[k], p.position[k] + p.size[k] / 2);
        }
    }
    // dir has a single component of 1 or -1, so the dot product picks the model's length on that
    // axis. A part with a largest side of 0.2 in a model 1.8 long there goes max(0.1, 0.9 * 0.33)
    // = 0.297.
    const float half = std::abs(Vector3::Dot(hi - lo, dir)) / 2;
    const float largest = std::max({part.size[0], part.size[1], part.size[2]});
    return dir * std::max(largest * 0.5f, half * 0.33f);
}

}  // namespace

Vector3 RemovalDirection(const std::vector<MeshPart>& parts, const MeshPart& part) {
    Vector3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
    bool any = false;
    for (const MeshPart& p : parts) {
        if (!p.inModel) continue;
        any = true;
        for (int k = 0; k < 3; ++k) {
            (&lo.x)[k] = std::min((&lo.x)[k], p.position[k] - p.size[k] / 2);
            (&hi.x)[k] = std::max((&hi.x)[k], p.position[k] + p.size[k] / 2);
        }
    }
    if (!any) return {0, 1, 0};
    // The offset from the machine's centre, measured in its half sizes: the largest share is the
    // side the part sits at. Parts in the middle come out upwards.
    int axis = 1;
    // A share must beat 0.25 to choose a side, otherwise axis 1 and sign 1 stand. The comparison
    // below is strict, so of two equal shares the earlier axis wins.
    float best = 0.25f;
    float sign = 1;
    for (int k = 0; k < 3; ++k) {
        const float centre = ((&lo.x)[k] + (&hi.x)[k]) / 2, half = ((&hi.x)[k] - (&lo.x)[k]) / 2;
        if (half <= 0) continue;
        // With the model from 0 to 1 and the part at 0.1, centre and half are both 0.5 and the
        // share is -0.8: the part leaves towards the negative side.
        const float share = (part.position[k] - centre) / half;
        if (std::abs(share) > best) {
            best = std::abs(share);
            axis = k;
            sign = share < 0 ? -1.0f : 1.0f;
        }
    }
    Vector3 dir{};
    (&dir.x)[axis] = sign;
    return dir;
}

namespace {

bool RenderSteps(ModelPictures& renderer, const std::vector<MeshPart>& parts, const ClipNeed& clip, int fps,
                 const std::function<bool(std::size_t, const Texture2D&)>& frame, std::string* error) {
    if (!clip.steps || clip.count == 0 || clip.first + clip.count > clip.steps->size()) {
        if (error) *error = "the clip has no steps to show";
        return false;
    }
    const Json& list = *clip.steps;
    std::vector<StepPlan> plans;
    // Plans cover the whole list even for a clip of one step, because the camera and the absent
    // parts depend on the others. An unknown part in any step therefore fails the clip.
    for (const Json& s : list) plans.push_back(Plan(s));
    for (const StepPlan& p : plans)
        for (const std::string& n : p.show)
            if (!Find(parts, n)) {
                if (error) *error = "\"" + n + "\" is no part of the model";
                return false;
            }

    // Removal: what earlier steps took out is gone. Installation: what later steps put in is not
    // there yet.
    auto outBefore = [&](std::size_t k) {
        std::set<std::string> gone;
        // With three Out steps, step 2 of a removal misses the parts of steps 0 and 1, and step 0
        // of an installation those of steps 1 and 2.
        if (!clip.install) {
            for (std::size_t i = 0; i < k; ++i)
                if (plans[i].motion == Motion::Out) gone.insert(plans[i].show.begin(), plans[i].show.end());
        } else {
            for (std::size_t i = k + 1; i < plans.size(); ++i)
                if (plans[i].motion == Motion::Out) gone.insert(plans[i].show.begin(), plans[i].show.end());
        }
        return gone;
    };

    // One camera for the whole list of steps (so a step's own clip is that stretch of its
    // sequence's): everything they show, in and out.
    std::vector<std::string> focusNames;
    std::map<std::string, Vector3> farOut;
    for (std::size_t k = 0; k < plans.size(); ++k)
        for (const std::string& n : plans[k].show) {
            focusNames.push_back(n);
            if (plans[k].motion != Motion::None) farOut[n] = Away(parts, *Find(parts, n));
        }
    Vector3 c0, e0, c1, e1;
    ModelPictures::BoundsOf(parts, focusNames, {}, c0, e0);
    ModelPictures::BoundsOf(parts, focusNames, farOut, c1, e1);
    // The box covers both ends of each move. Parts travel in a straight line, so the positions
    // between lie inside it too.
    const Vector3 lo{std::min(c0.x - e0.x, c1.x - e1.x), std::min(c0.y - e0.y, c1.y - e1.y),
                     std::min(c0.z - e0.z, c1.z - e1.z)};
    const Vector3 hi{std::max(c0.x + e0.x, c1.x + e1.x), std::max(c0.y + e0.y, c1.y + e1.y),
                     std::max(c0.z + e0.z, c1.z + e1.z)};

    // 2 seconds at 30 fps make 60 frames. MakeAll repeats this formula to find a clip's last
    // frame, so change both together.
    const int perStep = std::max(1, static_cast<int>(std::lround(kStepSeconds * fps)));
    Texture2D picture;
    for (std::size_t k = clip.first; k < clip.first + clip.count; ++k) {
        const StepPlan& step = plans[k];
        ModelPictures::Frame f;
        f.lit = step.show;
        // A part an earlier step took out that this one shows again is seen where it was put.
        const std::set<std::string> gone = outBefore(k);
        std::set<std::string> outside;
        for (const std::string& n : gone)
            if (std::find(step.show.begin(), step.show.end(), n) != step.show.end())
                outside.insert(n);
            else
                f.hidden.insert(n);
        f.caption = step.title;
        f.focusCentre = (lo + hi) * 0.5f;
        f.focusExtents = (hi - lo) * 0.5f;
        for (const std::string& n : step.show)
            if (!step.tag.empty()) f.tags.emplace_back(n, step.tag);
        for (int i = 0; i < perStep; ++i) {
            // Still, then the move, then still again.
            const float t = static_cast<float>(i) / static_cast<float>(std::max(1, perStep - 1));
            // The move fills t from 0.18 to 0.82; Ease holds the value at 0 before and at 1 after
            // it.
            float amount = Ease((t - 0.18f) / 0.64f);
            // The sine turns 0 to 1 into a single hump: 0, then 0.6 of the distance halfway, then
            // 0 again.
            if (step.motion == Motion::OutAndBack) amount = std::sin(amount * 3.14159265f) * 0.6f;
            if (clip.install && step.motion == Motion::Out) amount = 1 - amount;
            if (step.motion == Motion::None) amount = 0;
            f.offsets.clear();
            for (const std::string& n : step.show)
                f.offsets[n] = Away(parts, *Find(parts, n)) * (outside.count(n) ? 1.0f : amount);
            if (!renderer.Draw(parts, f, picture, error)) return false;
            // A callback stops the drawing by returning false. No error is set here, so the
            // callers keep their own reason in why.
            if (!frame(k, picture)) return false;
        }
    }
    return true;
}

}  // namespace

bool Render(ModelPictures& renderer, const std::vector<MeshPart>& parts, const ClipNeed& clip, int fps,
            const std::function<bool(const Texture2D&)>& frame, std::string* error) {
    return RenderSteps(
        renderer, parts, clip, fps, [&](std::size_t, const Texture2D& t) { return frame(t); }, error);
}

bool MakeAll(ModelPictures& renderer, const std::vector<MeshPart>& parts, const std::vector<Output>& outputs,
             int fps, std::string* error) {
    if (outputs.empty()) return true;
    const ClipNeed& any = outputs.front().clip;
    std::size_t from = any.first, to = any.first + any.count;
    for (const Output& o : outputs) {
        // The lists are compared by address, so two equal lists held in different places are
        // refused.
        if (o.clip.steps != any.steps || o.clip.install != any.install) {
            if (error) *error = "clips of different step lists drawn together";
            return false;
        }
        from = std::min(from, o.clip.first);
        to = std::max(to, o.clip.first + o.clip.count);
    }
    std::vector<std::unique_ptr<ClipEncoder>> encoders(outputs.size());
    std::string why;
    ClipNeed all = any;
    all.first = from;
    all.count = to - from;
    bool ok = RenderSteps(
        renderer, parts, all, fps,
        [&](std::size_t k, const Texture2D& t) {
            for (std::size_t i = 0; i < outputs.size(); ++i) {
                const ClipNeed& c = outputs[i].clip;
                if (k < c.first || k >= c.first + c.count) continue;
                // An encoder opens at its clip's first frame, so a failure in the checks before
                // drawing opens none.
                if (!encoders[i])
                    encoders[i] =
                        ClipEncoder::Open(outputs[i].path, renderer.width(), renderer.height(), fps, &why);
                if (!encoders[i] || !encoders[i]->Add(t, &why)) return false;
                // A clip ends with its last step's last frame.
                if (k + 1 == c.first + c.count &&
                    encoders[i]->frames() ==
                        static_cast<long>(c.count) * std::max(1L, std::lround(kStepSeconds * fps))) {
                    // The step test alone holds for each frame of the last step, so the frame
                    // count is needed as well: three steps at 30 fps end at frame 180.
                    if (!encoders[i]->Finish(&why)) return false;
                }
            }
            return true;
        },
        error);
    if (!ok && !why.empty() && error) *error = why;
    return ok;
}

bool Make(ModelPictures& renderer, const std::vector<MeshPart>& parts, const ClipNeed& clip, int fps,
          const std::filesystem::path& output, std::string* error) {
    auto encoder = ClipEncoder::Open(output, renderer.width(), renderer.height(), fps, error);
    if (!encoder) return false;
    std::string why;
    bool ok = Render(
        renderer, parts, clip, fps, [&](const Texture2D& t) { return encoder->Add(t, &why); }, error);
    if (!ok) {
        if (!why.empty() && error) *error = why;
        return false;
    }
    return encoder->Finish(error);
}

std::string Fingerprint(const std::vector<MeshPart>& parts, const ClipNeed& clip, const Format& format) {
    std::string s = std::string(kStyle) + "\n" + std::to_string(format.width) + "x" +
                    std::to_string(format.height) + "@" + std::to_string(format.fps) +
                    (clip.install ? " install\n" : " remove\n") +
                    ModelPictures::Fingerprint(parts, {}, false, format.width, format.height) + "\n" +
                    std::to_string(clip.first) + "+" + std::to_string(clip.count) + "\n";
    // The whole list is hashed, not just the clip's range, since the focus box and the hidden
    // parts come from the other steps too.
    if (clip.steps) s += clip.steps->dump();
    return Crypto::HexEncode(Crypto::Sha256(s));
}

}  // namespace ModelClips
