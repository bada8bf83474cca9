#pragma once
// A swing table: bends a beat position so that each sixteenth-note step of a pattern of 1 to 4
// beats is reached later than on a straight grid, by a percentage of a sixteenth set per step.
// The table holds one segment per step: inside segment j the shifted interval from boundary
// b(j - 1) to b(j) is stretched onto the straight sixteenth from 0.25 j to 0.25 (j + 1), so each
// shifted point lands on the next grid point. The amount (percent) blends between the straight
// position (0) and the fully mapped one (100). A group without a session owns one and keeps
// the amount in step with its groove value.
//
// Threads: built and set on the owning group's domain; mapBeat and mapBuffer run on the render
// thread and only read the table (no allocation, no locking, no logging).

#include "base/Object.h"

#include <cstdint>

namespace ostrel_model {

class MediaBuffer;
class Port;
class RenderContext;

class GrooveMapper : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = 0x6772766Du; // "grvm"
    static constexpr const char* kClassName = "GrooveMapper";
    // Only the segment header: nothing of the table is streamed.
    static constexpr uint32_t kSegmentSize = 8;

    static constexpr int32_t kMinBeats = 1;
    static constexpr int32_t kMaxBeats = 4;
    static constexpr uint32_t kStepsPerBeat = 4;
    static constexpr uint32_t kMaxSteps = kStepsPerBeat * kMaxBeats;
    static constexpr float kDefaultAmount = 100.0f;
    static constexpr float kDefaultSwing = 50.0f;
    // A step may be delayed by less than a whole sixteenth: at 100 percent its boundary would
    // meet the next one and the segment between them would have no width to divide by.
    static constexpr float kMinShift = 0.0f;
    static constexpr float kMaxShift = 99.0f;

    // A mapper with the default table (one beat, swing 50 on the off sixteenths), autoreleased.
    static GrooveMapper* create(ostrel_base::MemoryManager* mm);
    static GrooveMapper* cast(Object* o) { return ostrel_base::objectCast<GrooveMapper>(o); }

    // The object init, then initSelf: every init path starts from the defaults.
    using Object::init;
    void init(uint32_t autorelease) override;
    virtual void initSelf();

    // Pattern length in beats, kept to 1..4 (the pattern would have no length otherwise).
    void setBeats(int32_t n);
    int32_t getBeats() const { return beats; }
    void setAmount(float percent) { amount = percent; }
    float getAmount() const { return amount; }
    // The delay of step `step` (1..15) in percent of a sixteenth, kept to kMinShift..kMaxShift
    // so the boundaries stay strictly increasing; step 0 (on the beat) never moves and other
    // steps are ignored. A value that is not a number counts as 0.
    void setShift(uint32_t step, float percent);
    float getShift(uint32_t step) const { return step < kMaxSteps ? shift[step] : 0.0f; }

    // Recomputes the segment table from beats and the shifts.
    void update();
    // The mapped position of `x`; the index of its segment in *segment when asked.
    double mapBeat(double x, int32_t* segment = nullptr) const;
    // Maps the beat position (f64) of every control frame of the context's slice in `beats`,
    // in place; without `beats` the buffer of `port` is mapped.
    void mapBuffer(RenderContext* context, Port* port, MediaBuffer* beats) const;

    // The segment table: slope a(j), boundary b(j) and offset c(j) of segment j.
    double getSlope(uint32_t j) const { return j < kMaxSteps ? slope[j] : 0.0; }
    double getBoundary(uint32_t j) const { return j < kMaxSteps ? boundary[j] : 0.0; }
    double getOffset(uint32_t j) const { return j < kMaxSteps ? offset[j] : 0.0; }
    uint32_t getNumSegments() const { return kStepsPerBeat * uint32_t(beats); }

    // --- Object operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Object::streamSize() + kSegmentSize; }
    void print() override;

private:
    int32_t beats = 1;
    float amount = kDefaultAmount;
    float shift[kMaxSteps] = {};
    double slope[kMaxSteps] = {};
    double boundary[kMaxSteps] = {};
    double offset[kMaxSteps] = {};
};

} // namespace ostrel_model
