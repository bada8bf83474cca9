#pragma once
// The gates of one sequencer step. A step is split into segments that alternate gate on (even
// index) and gate off (odd index); a beat timer (a ClockWatcher fed the clock's beat once per
// control frame) walks them. How long each segment lasts is the pattern's business: the
// default pattern splits the step into equal repeats (ratchets); arpeggio patterns spread the
// notes of a chord over the step as an arpeggio, a strum or a broken chord.
//
// Both classes are run-time objects of the render domain: never streamed, no class record.
//
// Threads: engine domain only. start, startFromState, update, getGate and reset run on the
// render thread and never allocate, lock or log; patterns are made outside the render path.

#include "base/Object.h"

#include <cstdint>

namespace ostrel_base {
class ArrayList;
}

namespace ostrel_model {

class ClockWatcher;

class GatePattern : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("gpat");
    static constexpr const char* kClassName = "GatePattern";

    static constexpr uint32_t kModeDivide = 0;
    static constexpr uint32_t kModeStrum = 1;
    static constexpr uint32_t kModeArpeggiate = 2;
    static constexpr uint32_t kModeBrokenChord = 3;
    // Counts 1 to 16 have a list in the default pattern; position 0 stays empty there.
    static constexpr uint32_t kMaxCount = 16;
    static constexpr uint32_t kListCapacity = kMaxCount + 1;

    // The default pattern: mode 0, for every count k of 1 to 16 a list of 2k values 1/k.
    static GatePattern* create(ostrel_base::MemoryManager* mm);
    // An arpeggio pattern for `count` notes spread over `spread` (a fraction of the step,
    // its sign the direction): one list at position 0, 2 x count values. A count of 0 has no
    // value to take the remainder and is refused (null).
    static GatePattern* createArp(ostrel_base::MemoryManager* mm, uint32_t mode, uint32_t count, float spread);
    static GatePattern* cast(Object* o) { return ostrel_base::objectCast<GatePattern>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void print() override;

    uint32_t getMode() const { return mode; }
    // Value `index` of the list for `count` (list 0 when the pattern holds no list beyond
    // `count`); 0.0 past the list's end.
    double getSegmentValue(uint32_t index, uint32_t count) const;
    // The number of values in list 0 (arpeggio patterns).
    uint32_t getNumSegments() const;
    // Value 0 of list 0 (arpeggio patterns); 0.0 when there is none.
    float getFirstValue() const;

private:
    ostrel_base::ArrayList* listAt(uint32_t position) const;

    uint32_t mode = kModeDivide;
    ostrel_base::ArrayList* lists = nullptr;
};

class GateGenerator : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("gpat");
    static constexpr const char* kClassName = "GateGenerator";
    static constexpr float kDefaultTempo = 120.0f;
    // Beats of the strum's note spacing per beat per minute: 150 ms.
    static constexpr float kStrumBeatsPerBpm = 0.0025f;
    // Arpeggio and broken-chord patterns keep a gap after a full-length gate.
    static constexpr double kFullGateFraction = 0.99;

    // A generator with its timer (auto-reset off) and the default pattern; autoreleased.
    static GateGenerator* create(ostrel_base::MemoryManager* mm);

    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void print() override;

    // Segment 0; keeps count, lengths and fraction (the previous fraction moves back). The
    // timer is left alone.
    void setStepParams(uint32_t count, double stepLength, double gateLength, float gateFraction);
    // A step begins: setStepParams, then the timer starts on segment 0's length.
    void start(uint32_t count, double stepLength, double gateLength, float gateFraction);
    // A step re-entered part-way through: the timer takes the saved state with segment 0's
    // length (the given timer length is not used).
    void startFromState(uint32_t count, uint32_t fired, double stepLength, double gateLength, float gateFraction,
                        float currBeat, float timerLength, float timerValue);
    // Once per control frame with the clock's beat: enters at most one further segment when
    // the timer ran out, carrying the overshoot; the last segment lasts until the next start.
    void update(double beat);
    // For update(beat) in a frame that enters no segment (the timer not run out, or the last
    // segment reached): the timer's count after it, true; false where update must run.
    bool quietCount(double beat, double* timerCount) const;
    // The last segment lasts until the next start: no count of its timer enters another.
    bool inLastSegment() const { return !(segmentIndex < 2 * count - 1); }
    // Takes a beat quietCount accepted.
    void takeQuiet(double beat, double timerCount);
    // 1.0 while the gate is on: a gate length above 0 and an even segment.
    float getGate() const { return (gateLength > 0.0 && (segmentIndex & 1u) == 0) ? 1.0f : 0.0f; }
    uint32_t getSegmentIndex() const { return segmentIndex; }
    uint32_t getCount() const { return count; }
    float getGateLength() const { return float(gateLength); }
    float getGateFraction() const { return float(gateFraction); }
    float getPrevGateFraction() const { return float(prevGateFraction); }
    double getStepLength() const { return stepLength; }
    void setTempo(float bpm) { tempo = bpm; }
    float getTempo() const { return tempo; }
    // Segment 0, fractions 0, timer back to waiting without fired (its length stays).
    void reset();
    // Retains the new pattern (null is kept as null: every segment then lasts 0).
    void setPattern(GatePattern* newPattern);
    GatePattern* getPattern() const { return pattern; }
    ClockWatcher* getTimer() const { return timer; }
    // The length in beats of the current segment.
    double calcSegmentLength() const;

private:
    void initGenerator();

    ClockWatcher* timer = nullptr;
    uint32_t segmentIndex = 0;
    uint32_t count = 1;
    double gateLength = 0.0;
    double stepLength = 0.0;
    GatePattern* pattern = nullptr;
    float tempo = kDefaultTempo;
    double gateFraction = 0.0;
    double prevGateFraction = 0.0;
};

} // namespace ostrel_model
