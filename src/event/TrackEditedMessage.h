#pragma once
// The group's answer to an inserted preset block: the block's id with its preset, start and
// end (6500), or the id that replaces the interface's provisional one (6503).
//
// Threads: one domain at a time, as every event; built from the sender's memory manager.

#include "base/Message.h"

namespace ostrel_event {

using ostrel_base::EntityId;
using ostrel_base::MemoryManager;
using ostrel_base::Message;
using ostrel_base::Object;
using ostrel_base::ObjectInputStream;
using ostrel_base::ObjectOutputStream;

class TrackEditedMessage : public Message {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("TEdM");
    static constexpr const char* kClassName = "TrackEditedMessage";
    static constexpr const char* kShortName = "TEMsg";
    // Bytes of this level's segment: header, clip and other id, start and end.
    static constexpr uint32_t kSegmentSize = 8 + 4 + 4 + 8 + 8;

    static constexpr uint32_t kInserted = 6500;
    static constexpr uint32_t kIdChanged = 6503;

    // Autoreleased.
    static TrackEditedMessage* create(MemoryManager* mm, uint32_t type, int64_t value, const EntityId& source,
                                      const EntityId& target, int32_t clipId, int32_t otherId, double start,
                                      double end);
    static TrackEditedMessage* cast(Object* o) { return ostrel_base::objectCast<TrackEditedMessage>(o); }
    // The class record's reader: says so on standard output, then reads the message.
    static Object* newFromStreamProc(MemoryManager* mm, ObjectInputStream* in, uint32_t refNum);

    int32_t getClipId() const { return clipId; }
    void setClipId(int32_t id) { clipId = id; }
    int32_t getOtherId() const { return otherId; }
    void setOtherId(int32_t id) { otherId = id; }
    double getStart() const { return start; }
    void setStart(double t) { start = t; }
    double getEnd() const { return end; }
    void setEnd(double t) { end = t; }

    // --- Message, Event and Object operations ---
    void reset() override;
    void initFromStream(ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Message::streamSize() + kSegmentSize; }
    uint32_t getTypeCode() const override { return kTypeCode; }
    TrackEditedMessage* clone() override;
    void print() override;

private:
    int32_t clipId = 0;
    int32_t otherId = 0;
    double start = 0.0;
    double end = 0.0;
};

} // namespace ostrel_event
