#pragma once

#include <vector>

// A key of an AnimationCurve: the value at a time, with the slopes on either side of it. An
// infinite tangent makes the segment after (or before) the key a step.
struct Keyframe {
    float time = 0;
    float value = 0;
    float inTangent = 0;
    float outTangent = 0;

    template <class V>
    void Fields(V& v) {
        v("time", time);
        v("value", value);
        v("inTangent", inTangent);
        v("outTangent", outTangent);
    }
};

// A keyframed easing curve. Between two keys it is the cubic Hermite spline through their values
// with the first key's outTangent and the second key's inTangent (slopes in value per time);
// before the first key and after the last it holds their values. A curve with no keys is 0.
// Keys may arrive out of order (from a file); evaluation goes by time regardless.
class AnimationCurve {
public:
    AnimationCurve() = default;
    explicit AnimationCurve(std::vector<Keyframe> keys);

    // The straight line from (timeStart, valueStart) to (timeEnd, valueEnd).
    static AnimationCurve Linear(float timeStart, float valueStart, float timeEnd, float valueEnd);
    // An S-curve with flat ends between the two points.
    static AnimationCurve EaseInOut(float timeStart, float valueStart, float timeEnd, float valueEnd);
    static AnimationCurve Constant(float timeStart, float timeEnd, float value);

    float Evaluate(float time) const;
    // Inserts a key in time order; returns its index, or -1 when a key already has that time.
    int AddKey(Keyframe key);
    int AddKey(float time, float value) { return AddKey(Keyframe{time, value, 0, 0}); }
    void RemoveKey(int index);
    const std::vector<Keyframe>& keys() const { return keys_; }
    void SetKeys(std::vector<Keyframe> keys);
    int length() const { return static_cast<int>(keys_.size()); }

    template <class V>
    void Fields(V& v) {
        v("keys", keys_);
    }

private:
    void SortKeys();
    std::vector<Keyframe> keys_;
};
