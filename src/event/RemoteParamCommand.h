#pragma once
// A parameter-style request to a control surface's remote manager: a MIDI event forwarded by
// a surface's dispatcher (word1 its event type, word2 its channel, word3 its first data value,
// value its second data value as a float) or a numbered request of the remote manager, with
// three free address words. Senders make it with placeholder addresses and then set their own
// id as source and the remote manager's id as target.
//
// This class has no class record: no stream makes one, and a domain never reads one.
//
// Threads: built on the sending domain's thread (dispatcher or OSC input), read on the remote
// manager's domain thread; one domain at a time. Building one allocates only from the given
// memory manager.

#include "base/Command.h"
#include "base/ParamValue.h"

namespace ostrel_event {

using ostrel_base::Command;
using ostrel_base::EntityId;
using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::ObjectInputStream;
using ostrel_base::ObjectOutputStream;
using ostrel_base::ParamValue;
using ostrel_base::Visitor;

class RemoteParamCommand : public Command {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("rmpc");
    static constexpr const char* kClassName = "RemoteParamCommand";
    static constexpr const char* kShortName = "ParamChgCmd";
    // Bytes of this level's segment: header, three words, value, prevValue, flags.
    static constexpr uint32_t kSegmentSize = 8 + 4 + 4 + 4 + 12 + 12 + 4;

    // Autoreleased in the domain of `mm`, value word 0, prevValue integer 0.
    static RemoteParamCommand* create(MemoryManager* mm, uint32_t type, const EntityId& source,
                                      const EntityId& target, uint32_t word1, uint32_t word2, uint32_t word3,
                                      const ParamValue& value, uint32_t flags);
    static RemoteParamCommand* cast(Object* o) { return ostrel_base::objectCast<RemoteParamCommand>(o); }

    RemoteParamCommand() = default;

    // The in-place form of create, on a freshly allocated command.
    using Command::setup;
    void setup(uint32_t type, const EntityId& source, const EntityId& target, uint32_t word1, uint32_t word2,
               uint32_t word3, const ParamValue& value, uint32_t flags);

    uint32_t getWord1() const { return word1; }
    uint32_t getWord2() const { return word2; }
    uint32_t getWord3() const { return word3; }
    void setWords(uint32_t w1, uint32_t w2, uint32_t w3);
    const ParamValue& getParamValue() const { return paramValue; }
    void setParamValue(const ParamValue& v);
    uint32_t getFlags() const { return flags; }
    void setFlags(uint32_t f) { flags = f; }
    virtual ParamValue getPrevValue() const { return prevValue; }

    // --- Command operations ---
    using Command::setPrevValue;
    void setPrevValue(const ParamValue& value) override;

    // --- Object operations ---
    void initFromStream(ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ObjectOutputStream* out) override;
    void writeToStream(ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Command::streamSize() + kSegmentSize; }
    // Adds the objects that object-kind values name (written ahead of the command).
    uint32_t totalStreamSize() override;
    void traverse(Visitor* visitor, void* arg) override;
    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;
    // Same type, addresses, words, value, prevValue and flags; value word 0.
    RemoteParamCommand* clone() override;
    void print() override;

private:
    uint32_t word1 = 0;
    uint32_t word2 = 0;
    uint32_t word3 = 0;
    ParamValue paramValue;
    ParamValue prevValue;
    uint32_t flags = 0;
};

} // namespace ostrel_event
