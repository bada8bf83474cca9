#pragma once
// One recorded automation lane of a preset: the moves a user made on one parameter element
// (parameter id, index) while real-time automation recording was on, kept as (time, value)
// event pairs with times in beats from the start of the recording. Once the recording has
// ended the track loops over its length: every render cycle it is positioned at the current
// beat modulo the length and the latest event passed since the previous cycle is applied.
//
// Threads: the engine domain's; no lock anywhere. render runs on the render thread: it takes
// nothing from any memory manager, takes no lock and writes no log line (a loop wrap is only
// counted). Recording appends through the domain's memory manager and logs; streaming belongs
// to the dispatcher's domain.

#include "base/Object.h"
#include "base/ParamValue.h"
#include "base/ParamValueArray.h"

namespace ostrel_model {

using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::ParamValue;
using ostrel_base::ParamValueArray;

// What an automation track plays into: the module whose parameter it moves. The module's one
// write path (id, index, value, notify, source, flags) takes the playback.
class RtaParamTarget {
public:
    virtual void setParamById(uint32_t paramId, uint32_t index, const ParamValue& value, uint32_t notify,
                              uint64_t source, uint32_t flags) = 0;

protected:
    ~RtaParamTarget() = default;
};

class RenderContext;

// The automation clock of a render cycle: the master clock's "Standard Clock" buffer, which the
// engine hands the render context every cycle (one beat, f64, per control frame). Recording
// and playback both read it through this one function, so what is recorded at a beat plays
// back at that beat.
struct RtaClockBeats {
    const double* beats = nullptr;
    // The frames of the cycle, up to the end of the part being rendered, that the buffer holds.
    uint32_t count = 0;
};
// Nothing (null, 0) when the context holds no clock buffer or the buffer no frame.
RtaClockBeats rtaClockBeats(const RenderContext* context);

class RtaEventTrack : public Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("rtat");
    static constexpr const char* kClassName = "RtaEventTrack";

    // States.
    static constexpr uint32_t kStopped = 0;
    static constexpr uint32_t kRecording = 1;
    static constexpr uint32_t kPlaying = 2;

    // Capacity of a new track's events array (values, two per event).
    static constexpr uint32_t kEventCapacity = 128;
    // What playback passes to the module's write path: notify, the source word and the flags
    // that mark a value as automation playback (so it is not recorded again).
    static constexpr uint32_t kPlaybackNotify = 1;
    static constexpr uint64_t kPlaybackSource = 0;
    static constexpr uint32_t kPlaybackFlags = 2;
    // Reported segment size: header, id, index, start, end, events reference and state.
    static constexpr uint32_t kSegmentSize = 8 + 32;

    // A new track for (paramId, index), autoreleased: an empty events array of capacity 128,
    // state stopped, times and cursor 0.
    static RtaEventTrack* create(MemoryManager* mm, uint32_t paramId, int32_t index);
    static RtaEventTrack* cast(Object* o) { return ostrel_base::objectCast<RtaEventTrack>(o); }

    // --- Object operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    void init(uint32_t autorelease) override;
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void print() override;
    // Tracks are never copied (presets that are copied share them): clone of the Object
    // level, which logs and yields null, stands.

    // Stream form: the events array first, then one segment: u32 id, i32 index, f64 start,
    // f64 end, events reference, i32 state. Events and state are optional (none and stopped).
    // Cursor, last position and record number start at 0. What a stream hands over is
    // checked: events that are no value array are replaced by an empty one, and event pairs
    // whose time is not a finite float or whose value is an object are dropped, each with a
    // log line; a state other than 0 to 2 reads as stopped.
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Object::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;

    // --- fields ---
    uint32_t getParamId() const { return paramId; }
    int32_t getIndex() const { return index; }
    uint32_t getRecNum() const { return recNum; }
    void setRecNum(uint32_t n) { recNum = n; }
    double getStart() const { return start; }
    void setStart(double beat) { start = beat; }
    double getEnd() const { return end; }
    void setEnd(double beat) { end = beat; }
    uint32_t getState() const { return state; }
    // Logs the new state at the plain level and stores it.
    void setState(uint32_t newState);
    bool isRecording() const { return state == kRecording; }
    uint32_t getCursor() const { return cursor; }
    double getLastPosition() const { return lastPosition; }
    ParamValueArray* getEvents() const { return events; }
    // Loop wraps and relocations seen by render (counted there instead of logged).
    uint32_t getRewindCount() const { return rewindCount; }

    // --- events ---
    // Empties the events array; its storage stays.
    void clearEvents();
    // Cursor, start and end to 0.
    void resetTimes();
    // Appends (time - start, value) at the cursor and moves the cursor on by one event. A
    // time that gives no finite offset, or an object value, is refused with a log line.
    void addEvent(const ParamValue& value, double time);
    // Ends the recording at `endTime`: end set, cursor 0, state playing.
    void endRecording(float endTime);
    // end - start when end is after start, else 0.
    float getLength() const;
    uint32_t getNumEvents() const { return events ? events->getCount() / 2 : 0; }

    // --- playback (render thread) ---
    // Positions the track at `time` modulo its length and applies, through `target`, the
    // latest event passed since the previous call. A track without length, a time that is
    // not finite, or no target applies nothing.
    void render(RtaParamTarget* target, double time);

private:
    // Keeps the well-formed event pairs of `events` (in order) and drops the rest.
    void dropBadEvents();

    uint32_t paramId = 0;
    int32_t index = 0;
    double start = 0.0;
    double end = 0.0;
    double lastPosition = 0.0;
    uint32_t cursor = 0;
    uint32_t recNum = 0;
    ParamValueArray* events = nullptr;
    uint32_t state = kStopped;
    uint32_t rewindCount = 0;
};

} // namespace ostrel_model
