#pragma once
// The master clock's transport notification (start, stop, locate, record start and end, and
// the clock's further events) with the beat position it happened at. The master clock makes
// one on the engine's render thread; the engine republishes it to the clock's subscribers.
//
// Threads: one domain at a time, as every event; made during the render cycle from the
// engine's memory manager, so building one never allocates from the general heap.

#include "base/Message.h"

namespace ostrel_event {

using ostrel_base::EntityId;
using ostrel_base::MemoryManager;
using ostrel_base::Message;
using ostrel_base::Object;
using ostrel_base::ObjectInputStream;
using ostrel_base::ObjectOutputStream;

class ClockMessage : public Message {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("clkm");
    static constexpr const char* kClassName = "ClockMessage";
    // StandardMessage streams under the same tag; the type code tells them apart.
    static constexpr const char* kShortName = "StandardMsg";
    // Bytes of this level's segment: header, the two positions (as f32) and intValue.
    static constexpr uint32_t kSegmentSize = 8 + 4 + 4 + 4;

    // Event types of the master clock. 7004, 7005, 7007, 7008, 7013, 7014, 7015 and 7025
    // are further clock events whose meaning belongs to the clock and its receivers.
    static constexpr uint32_t kClockStart = 7001;
    static constexpr uint32_t kClockStop = 7002;
    // position is the position located to.
    static constexpr uint32_t kClockLocate = 7006;
    static constexpr uint32_t kTransportRecordStarted = 7021;
    static constexpr uint32_t kTransportRecordEnded = 7022;

    // A message from `mm` with value word 0, both positions 0.0 and intValue 0 (autoreleased).
    static ClockMessage* create(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                uint32_t type);
    // Anything but a ClockMessage prints "ClockMessage: illegal cast!"; null stays null.
    static ClockMessage* cast(Object* o) { return ostrel_base::objectCast<ClockMessage>(o); }

    // The in-place form of create, on an allocated message.
    using Message::setup;
    void setup(const EntityId& source, const EntityId& target, uint32_t type);

    double getPosition() const { return position; }
    void setPosition(double beat) { position = beat; }
    double getValue2() const { return value2; }
    void setValue2(double v) { value2 = v; }
    uint32_t getIntValue() const { return intValue; }
    void setIntValue(uint32_t v) { intValue = v; }

    // --- Message, Event and Object operations ---
    // Nothing to clear: a message keeps its value word and positions.
    void reset() override {}
    // The positions come back as f32 widened to f64; fields a short segment lacks read as 0.
    void initFromStream(ObjectInputStream* in, uint32_t refNum) override;
    // The positions go out in single precision (24 significant bits).
    void writeToStream(ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Message::streamSize() + kSegmentSize; }
    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;
    // A new ClockMessage in this message's memory manager with every field copied.
    ClockMessage* clone() override;

private:
    double position = 0.0;
    double value2 = 0.0;
    uint32_t intValue = 0;
};

} // namespace ostrel_event
