// The attack-hold-decay-sustain-release values and curve bends the envelope display and the
// note cloud both take by tag: the values, the tags they arrive under (the attack under the
// view's own tag) and the order in which a pushed tag is matched.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ostrel_views {

enum class ZVEnvelopeParam : int32_t { Attack, AttackCurve, Hold, Decay, DecayCurve, Sustain, Release, ReleaseCurve };

struct ZVEnvelopeParams {
    static constexpr int32_t kCount = 8;
    // Times 1, bends 0, sustain half way.
    std::array<float, kCount> values{1, 0, 1, 1, 0, 0.5f, 1, 0};
    // The attack's entry stays unused: it arrives under the view's own tag.
    std::array<int32_t, kCount> tags{};

    float get(ZVEnvelopeParam p) const { return values[size_t(p)]; }
    void set(ZVEnvelopeParam p, float v) { values[size_t(p)] = v; }
    int32_t tag(ZVEnvelopeParam p, int32_t ownTag) const
    {
        return p == ZVEnvelopeParam::Attack ? ownTag : tags[size_t(p)];
    }
    void setTag(ZVEnvelopeParam p, int32_t t) { tags[size_t(p)] = t; }
    // The first value whose tag matches, in the order attack (own tag), attack curve, hold,
    // decay, decay curve, sustain, release, release curve; -1 when none does.
    int32_t indexForTag(int32_t t, int32_t ownTag) const
    {
        if (t == ownTag) return 0;
        for (int32_t i = 1; i < kCount; ++i)
            if (tags[size_t(i)] == t) return i;
        return -1;
    }
    // The tags by index as the binding layer lists them: the eight values, then the ninth (the
    // view's mode tag); 0 outside.
    int32_t tagAtIndex(int32_t index, int32_t ownTag, int32_t ninthTag) const
    {
        if (index == 0) return ownTag;
        if (index > 0 && index < kCount) return tags[size_t(index)];
        return index == kCount ? ninthTag : 0;
    }
};

} // namespace ostrel_views
