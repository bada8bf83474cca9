#pragma once
// The "Binary Operator" module: combines two CV signals A and B with one of twenty-three
// operations (arithmetic, integer and floating-point division and remainder, sign copy, min
// and max, distance, power, comparisons, logic, two-argument arc tangent) on every control
// frame. Comparisons and logic give exactly 1.0 or 0.0. An unconnected input reads its
// "Input" parameter; the last operands and result are mirrored into "Input A", "Input B" and
// "Output". The costly operations run only when an operand changes from one frame to the
// next; a cycle whose two inputs each hold one value is one scalar step. The integer operations convert with saturation (NaN as 0) and divide in 64 bits, so
// no operand makes the conversion or the division undefined.
//
// The stand-in buffers for unconnected inputs hold the engine context's control frames per
// buffer and follow buffer-size changes; a cycle longer than they hold is skipped.
//
// Threads: an engine-domain module; render runs on the render thread and allocates only the
// parameter changes it queues, from the domain's manager. Int Divide traces its operands to
// the domain's log at trace level.

#include "model/framework/PresetStamp.h"
#include "module/midi/CvModuleKit.h"

namespace ostrel_module {

class BinaryOp : public CvModule<BinaryOp> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("biop");
    static constexpr const char* kClassName = "BinaryOp";

    static constexpr const char* kRefStr = "Ostl_BinaryOp";
    static constexpr const char* kName = "Binary Operator";
    static constexpr const char* kShortName = "BinaryOp";
    static constexpr const char* kProtoName = "BinaryOpProto";
    static constexpr const char* kCtlrClassName = "ZCBinaryOpCtlr";

    static constexpr uint32_t kCvInAPort = 83;
    static constexpr uint32_t kCvInBPort = 85;
    static constexpr uint32_t kCvOutPort = 254;
    static constexpr uint32_t kOperatorParam = 506;
    static constexpr uint32_t kInputAParam = 507;
    static constexpr uint32_t kInputBParam = 508;
    static constexpr uint32_t kOutputParam = 509;
    static constexpr int32_t kBypassOffset = 0;
    static constexpr int32_t kOperatorOffset = 1;
    static constexpr int32_t kInputAOffset = 2;
    static constexpr int32_t kInputBOffset = 3;
    static constexpr int32_t kOutputOffset = 4;
    static constexpr int32_t kOperations = 23;
    static constexpr int32_t kIntDivide = 5;

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);
    // Operation `op` of one pair (outside 0 to 22: a).
    static float apply(int32_t op, float a, float b);
    static bool isCached(int32_t op);

    void initSelf() override;
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void preProdSetup(ostrel_model::EngineContext* context) override;
    void reinitializeBuffers(ostrel_model::EngineContext* context) override;
    void render(ostrel_model::RenderContext* context) override;

    float getLastInputA() const { return lastInputA; }
    float getLastInputB() const { return lastInputB; }
    uint32_t getInputBufFrames() const { return standIn.frames; }

private:
    // The parameters the cycle reads, as of `settingsStamp`; taken anew when the preset's
    // write count moved (the module's own writes of the mirrored values included).
    struct Settings {
        bool bypass = false;
        int32_t op = 0; // 0 to 22
        float input[2] = {};
        float output = 0.0f;
    };
    void readSettings();
    // The cycle's last operands and result mirrored into the parameters and the cache.
    void finishCycle(const bool connected[2], float a, float b, float result);

    float lastInputA = 0.0f;
    float lastInputB = 0.0f;
    StandInBuffers<2> standIn;
    Settings settings;
    ostrel_model::PresetStamp settingsStamp;
    CvOperatorReads<2> reads;
};

} // namespace ostrel_module
