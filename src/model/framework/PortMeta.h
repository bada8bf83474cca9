#pragma once
// The definition of one port of a module type (or of a patchbay): its name, media type,
// direction, index among the ports of that type and direction, id, channel count and flags.
// Modules create one Port per PortMeta when they are prepared for rendering; patchbay and bus
// port definitions derive from this class.
//
// Threads: built by one thread (the dispatcher, or the patchbay for its own ports); once its
// module type is registered every domain reads it without locks. Only the patchbay changes
// the offline flag of its own port definitions, on the patchbay's thread.

#include "base/Object.h"

namespace ostrel_base {
class String;
}

namespace ostrel_model {

using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::String;

class PortMeta : public Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("prtm");
    static constexpr const char* kClassName = "PortMeta";

    // Directions. Bus ports of the master patchbay set-up serve both ways.
    static constexpr uint32_t kDirInput = 0;
    static constexpr uint32_t kDirOutput = 1;
    static constexpr uint32_t kDirBus = 2;

    // Flag bits.
    // Left out of the routing view and skipped by lookups by sub-type.
    static constexpr uint32_t kFlagHidden = 1;
    // A patchbay port whose device endpoint is absent.
    static constexpr uint32_t kFlagOffline = 4;

    // Reported segment size: header plus eleven 4-byte fields.
    static constexpr uint32_t kSegmentSize = 8 + 44;
    // View position that lets the routing view place the socket itself.
    static constexpr float kViewAuto = -1.0f;

    // No name, type 0, sub-type 0, output, index 0, id 0, one channel, aux id 0, flags 0,
    // view position -1.0, -1.0; autoreleased.
    static PortMeta* create(MemoryManager* mm);
    // Accepts PortMeta and its subclasses; null quietly for null, otherwise a mismatch logs
    // "PortMeta: illegal cast!" and yields null.
    static PortMeta* cast(Object* o);

    // --- Object operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    void init(uint32_t autorelease) override;
    void deInit() override;
    PortMeta* clone() override;
    PortMeta* cloneWithMemoryManager(MemoryManager* mm) override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void print() override;

    // Stream form: the name first, then one segment: name, type, sub-type, direction, index,
    // port id, channels, aux id, then flags and view position, which older records lack
    // (they read as 0 and -1.0, -1.0).
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Object::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;

    // --- name ---
    // Retains the new name and releases the old one; null clears.
    void setName(String* s);
    String* getName() const { return name; }
    // The name's text, or null when the port has no name.
    const char* getNameCStr() const;
    // A new autoreleased copy of the name, or null when the port has no name.
    String* copyName();

    // --- plain fields ---
    void setType(uint32_t v) { type = v; }
    void setSubType(uint32_t v) { subType = v; }
    void setDirection(uint32_t v) { direction = v; }
    void setIndex(uint32_t v) { index = v; }
    void setPortId(uint32_t v) { portId = v; }
    void setNumChannels(uint32_t v) { numChannels = v; }
    void setAuxId(int32_t v) { auxId = v; }
    void setFlags(uint32_t v) { flags = v; }
    void setViewX(float v) { viewX = v; }
    void setViewY(float v) { viewY = v; }
    // The same two words under the names some definitions use for them.
    void setRangeMin(float v) { viewX = v; }
    void setRangeMax(float v) { viewY = v; }
    uint32_t getType() const { return type; }
    uint32_t getSubType() const { return subType; }
    uint32_t getDirection() const { return direction; }
    uint32_t getIndex() const { return index; }
    uint32_t getPortId() const { return portId; }
    uint32_t getNumChannels() const { return numChannels; }
    int32_t getAuxId() const { return auxId; }
    uint32_t getFlags() const { return flags; }
    float getViewX() const { return viewX; }
    float getViewY() const { return viewY; }
    bool isHidden() const { return (flags & kFlagHidden) != 0; }

protected:
    // Copies every field of this level into `copy`, the name into `mm`.
    void copyInto(PortMeta* copy, MemoryManager* mm) const;

private:
    String* name = nullptr;
    uint32_t type = 0;
    uint32_t subType = 0;
    uint32_t direction = kDirOutput;
    uint32_t index = 0;
    uint32_t portId = 0;
    uint32_t numChannels = 1;
    int32_t auxId = 0;
    uint32_t flags = 0;
    float viewX = kViewAuto;
    float viewY = kViewAuto;
};

} // namespace ostrel_model
