#pragma once
// The "Unary Operator" module: applies one of forty operations (sign and rounding, musical
// unit conversions, exponentials and logarithms, roots, trigonometric and hyperbolic
// functions, two constants, a logical negation) to a CV signal on every control frame, in
// single precision with the C library's functions. Operations 40 to 100 pass the input.
// An unconnected input reads the "Input" parameter; the last input and output are mirrored
// into "Input" and "Output". While the input holds still from cycle to cycle nothing is
// evaluated and the output repeats "Output"; within a cycle the costly operations run only
// when the input changes from one frame to the next.
//
// The stand-in buffer for the unconnected input holds the engine context's control frames per
// buffer and follows buffer-size changes; a cycle it cannot cover (before production set-up,
// or longer than the buffer) writes zeros.
//
// Threads: an engine-domain module; render runs on the render thread and allocates only the
// parameter changes it queues, from the domain's manager. "Sine" traces each new value to the
// domain's log at trace level.

#include "model/framework/PresetStamp.h"
#include "module/midi/CvModuleKit.h"

namespace ostrel_module {

class UnaryOp : public CvModule<UnaryOp> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("unop");
    static constexpr const char* kClassName = "UnaryOp";

    static constexpr const char* kRefStr = "Ostl_UnaryOp";
    static constexpr const char* kName = "Unary Operator";
    static constexpr const char* kShortName = "UnaryOp";
    static constexpr const char* kProtoName = "UnaryOpProto";
    static constexpr const char* kCtlrClassName = "ZCUnaryOpCtlr";

    static constexpr uint32_t kCvInPort = 83;
    static constexpr uint32_t kCvOutPort = 254;
    static constexpr uint32_t kOperatorParam = 505;
    static constexpr uint32_t kInputParam = 507;
    static constexpr uint32_t kOutputParam = 509;
    static constexpr int32_t kBypassOffset = 0;
    static constexpr int32_t kOperatorOffset = 1;
    static constexpr int32_t kInputOffset = 2;
    static constexpr int32_t kOutputOffset = 3;
    static constexpr int32_t kOperations = 40;
    static constexpr int32_t kSine = 23;

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);
    // Operation `op` of one value (outside 0 to 39: the value itself).
    static float apply(int32_t op, float x);
    // True for the operations evaluated through the per-frame cache.
    static bool isCached(int32_t op);

    void initSelf() override;
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void preProdSetup(ostrel_model::EngineContext* context) override;
    void initProdData() override;
    void reinitializeBuffers(ostrel_model::EngineContext* context) override;
    void render(ostrel_model::RenderContext* context) override;

    float getLastInput() const { return lastInput; }
    uint32_t getInputBufFrames() const { return standIn.frames; }

private:
    // The parameters the cycle reads, as of `settingsStamp`; taken anew when the preset's
    // write count moved (the module's own writes of "Input" and "Output" included).
    struct Settings {
        bool bypass = false;
        int32_t op = 0; // 0 to 39
        float input = 0.0f;
        float output = 0.0f;
    };
    void readSettings();

    float lastInput = 0.0f;
    StandInBuffers<1> standIn;
    Settings settings;
    ostrel_model::PresetStamp settingsStamp;
    CvOperatorReads<1> reads;
};

} // namespace ostrel_module
