#pragma once
// The "Signal Processor" module: reshapes one control signal per control frame. It maps the
// input range onto the output range, optionally rectifies and inverts, scales and offsets,
// wraps or folds once at each edge of the clip window (or clips), clamps to the window and
// smooths the result with a one-pole slew whose coefficient is kept in "SlewCoef".
//
// An empty input range maps every input to "OutputRangeMin"; a result that is not a finite
// number never reaches the slew memory, which keeps its last finite value, so one bad frame
// cannot silence the output for good.
//
// Threads: an engine-domain module; render runs on the render thread and allocates nothing.

#include "module/midi/CvModuleKit.h"

namespace ostrel_module {

class SignalProc : public CvModule<SignalProc> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("sigp");
    static constexpr const char* kClassName = "SignalProc";

    static constexpr const char* kRefStr = "Ostl_SigProc";
    static constexpr const char* kName = "Signal Processor";
    static constexpr const char* kShortName = "SignalProc";
    static constexpr const char* kProtoName = "SignalProcProto";
    static constexpr const char* kCtlrClassName = "ZCSignalProcCtlr";

    static constexpr uint32_t kCvInPort = 253;
    static constexpr uint32_t kCvOutPort = 254;
    static constexpr uint32_t kScaleParam = 103;
    static constexpr uint32_t kOffsetParam = 104;
    static constexpr uint32_t kInputRangeMinParam = 255;
    static constexpr uint32_t kInputRangeMaxParam = 256;
    static constexpr uint32_t kOutputRangeMinParam = 257;
    static constexpr uint32_t kOutputRangeMaxParam = 258;
    static constexpr uint32_t kInvertParam = 29;
    static constexpr uint32_t kRectifyParam = 102;
    static constexpr uint32_t kSlewParam = 105;
    static constexpr uint32_t kClipLowParam = 106;
    static constexpr uint32_t kClipHighParam = 107;
    static constexpr uint32_t kClipModeParam = 108;
    static constexpr uint32_t kSlewCoefParam = 110;

    enum ClipMode : int32_t { kClip = 0, kWrap = 1, kFold = 2 };

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);
    // 10^(-6 / (1000 s)) for a slew s above 0, else 0.
    static double slewCoefficient(float slew);

    struct Settings {
        float iMin, iMax, oMin, oMax, scale, offset, lo, hi;
        bool rectify, invert;
        int32_t mode;
    };
    // Steps a to e for one input value: mapped, rectified, inverted, scaled, wrapped or
    // folded, clamped.
    static float shape(const Settings& s, float x);

    void initSelf() override;
    void paramWasSet(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue& oldValue,
                     const ostrel_base::ParamValue& newValue) override;
    void render(ostrel_model::RenderContext* context) override;

    double getLastOutput() const { return lastOutput; }

private:
    // The slew memory is kept in double precision: in single precision a step would stall
    // about 2 x 10^-6 short of its target, where one frame's move rounds away.
    double lastOutput = 0.0;
};

} // namespace ostrel_module
