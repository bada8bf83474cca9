#pragma once
// One bus and channel layout a hosted plug-in can run with: a name for the menu, the channel
// count of each input bus and of each output bus. The plug-in module turns the unit's
// channel capabilities into a list of these (addConfigsForChannelInfo); the dispatcher builds
// the module with the chosen one, one audio port per bus.
//
// Threads: made and read on the dispatcher's or the interface's thread; allocates from its
// domain's memory manager and takes no lock.

#include "base/Object.h"

namespace ostrel_base {
class ArrayList;
class String;
}

namespace ostrel_model {

class ModuleIoConfig : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("mioc");
    static constexpr const char* kClassName = "ModuleIoConfig";
    // Bytes of this level's segment: the header and three object references.
    static constexpr uint32_t kSegmentSize = 8 + 12;
    // Limits on what a plug-in or a file can ask for; a configuration beyond them is not made.
    static constexpr uint32_t kMaxBuses = 64;
    static constexpr uint32_t kMaxBusChannels = 64;

    // One record of a plug-in's supported channel counts: input and output channels; a
    // negative count stands for "up to" that many.
    struct ChannelInfo {
        int16_t inChannels;
        int16_t outChannels;
    };

    // A new autoreleased configuration holding (retaining) the three objects; null lists
    // mean no busses of that direction.
    static ModuleIoConfig* create(ostrel_base::MemoryManager* mm, ostrel_base::String* name,
                                  ostrel_base::ArrayList* inputBuses, ostrel_base::ArrayList* outputBuses);
    // One input bus of `inputChannels` and one output bus of `outputChannels` channels; both
    // lists are made and hold their one entry even for a count of 0.
    static ModuleIoConfig* createWithChannels(ostrel_base::MemoryManager* mm, const char* nameText,
                                              uint32_t inputChannels, uint32_t outputChannels);
    // `numInputBuses` busses of `inputChannels` and `numOutputBuses` of `outputChannels`
    // channels; a bus count of 0 leaves that list null.
    static ModuleIoConfig* createforMulti(ostrel_base::MemoryManager* mm, const char* nameText,
                                          uint32_t numInputBuses, uint32_t inputChannels, uint32_t numOutputBuses,
                                          uint32_t outputChannels);
    // Appends to `list` the configurations one channel-capability record allows, given the
    // unit's bus counts and whether each count can be changed. A record that fits no known
    // layout appends nothing and logs why.
    static void addConfigsForChannelInfo(ostrel_base::MemoryManager* mm, ostrel_base::ArrayList* list,
                                         const ChannelInfo& channelInfo, uint32_t numInputBuses,
                                         bool inputBusCountWritable, uint32_t numOutputBuses,
                                         bool outputBusCountWritable);
    static ModuleIoConfig* cast(Object* o) { return ostrel_base::objectCast<ModuleIoConfig>(o); }

    ostrel_base::String* getName() const { return name; }
    ostrel_base::ArrayList* getInputBuses() const { return inputBuses; }
    ostrel_base::ArrayList* getOutputBuses() const { return outputBuses; }
    // Each retains the new object and releases the old one.
    void setName(ostrel_base::String* value);
    void setInputBuses(ostrel_base::ArrayList* value);
    void setOutputBuses(ostrel_base::ArrayList* value);

    // The number of busses; 0 for a null list.
    uint32_t getNumInputBuses() const;
    uint32_t getNumOutputBuses() const;
    // The channel count of one bus; 0 for a null list or an index at or past the count.
    uint32_t getInputBusChannels(uint32_t index) const;
    uint32_t getOutputBusChannels(uint32_t index) const;

    // --- Object operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    // A new configuration holding clones of the set fields.
    Object* clone() override;
    void print() override;
    // Stream form: one segment after the Object level with the references to name, input
    // and output busses; the three are written first, in that order.
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Object::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;

private:
    // A list of `count` channel counts of `channels` each, retained by the caller; null for 0.
    static ostrel_base::ArrayList* busList(ostrel_base::MemoryManager* mm, uint32_t count, uint32_t channels,
                                           uint32_t capacity);
    // The busses of a list read from a file: only channel counts within the limits are kept,
    // and at most kMaxBuses of them.
    ostrel_base::ArrayList* checkedBuses(ostrel_base::ArrayList* list, const char* direction);

    ostrel_base::String* name = nullptr;
    ostrel_base::ArrayList* inputBuses = nullptr;
    ostrel_base::ArrayList* outputBuses = nullptr;
};

} // namespace ostrel_model
