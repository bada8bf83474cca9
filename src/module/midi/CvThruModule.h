#pragma once
// What the CV input and output modules share: two control-voltage channels pass from
// "CV 1 In" / "CV 2 In" to "CV 1 Out" / "CV 2 Out" unchanged; Bypass silences both outputs,
// "Mute CV 1" and "Mute CV 2" one each. "CV Activity" shows each input's first value of the
// cycle (0 while muted) for the panel, whether or not the output is connected. The two
// modules differ only in which side the patchbay connects to.
//
// Threads: engine-domain modules; their definitions are built by the dispatcher at start-up.
// render runs on the render thread: it copies between buffers made in advance; the activity
// changes take the pending array from the domain's manager; no lock, no log.

#include "model/framework/StandardModule.h"

#include <cstdint>

namespace ostrel_module {

class CvThruModule : public ostrel_model::StandardModule {
public:
    // Its own segment is a header only.
    static constexpr uint32_t kSegmentSize = 8;
    static constexpr uint32_t kChannels = 2;

    // --- port ids (each port's connections are stored in the parameter of the same id) ---
    static constexpr uint32_t kCvIn1Port = 337;  // 338 for channel 2
    static constexpr uint32_t kCvOut1Port = 351; // 352 for channel 2

    // --- parameters ---
    static constexpr uint32_t kCvActivityParam = 496; // one value per channel
    static constexpr uint32_t kMuteCv1Param = 58;
    static constexpr uint32_t kMuteCv2Param = 41;
    // Value offsets the render reads by (the same in both definitions).
    static constexpr int32_t kBypassOffset = 0;
    static constexpr int32_t kMuteCv1Offset = 6;
    static constexpr int32_t kMuteCv2Offset = 7;

    using StandardModule::init;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return StandardModule::streamSize() + kSegmentSize; }

    // The module-level properties of the standard module are not offered here.
    using StandardModule::setProperty;
    void setProperty(uint32_t propertyId, Object* value, Object* args) override;

    void render(ostrel_model::RenderContext* context) override;

protected:
    CvThruModule() = default;
    // The class name the stream line is logged under.
    virtual const char* streamLogName() const = 0;
};

} // namespace ostrel_module
