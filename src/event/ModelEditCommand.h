#pragma once
// Every structural edit asked of the session model: new, open, save and close a session,
// import and export stacks and modules, create, duplicate, delete and move groups, insert,
// delete and move modules, load module presets and settings, move presets, and the
// dispatcher's hand-over of the objects it built to the engine and the interface.
//
// The interface sends almost all of them to the dispatcher, which reads the files, builds the
// objects and forwards them on. Which fields each kind of edit fills is one table
// (factoryRows); the named factories only say which table row they use.
//
// Threads: one domain at a time, as every event; built in the sender's domain from its memory
// manager, the carried objects travel with the command and are not touched by the sender once
// it is queued. Reading from a stream prints to standard output: never on the render thread.

#include "base/Command.h"

#include <cstddef>
#include <span>
#include <type_traits>

namespace ostrel_base {
class Entity;
}

namespace ostrel_event {

using ostrel_base::Command;
using ostrel_base::EntityId;
using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::ObjectInputStream;
using ostrel_base::ObjectOutputStream;
using ostrel_base::Visitor;

// What a sender hands a factory. A factory copies only the fields its table row names; the
// rest stay clear whatever is given here.
struct ModelEditArgs {
    Object* argObject = nullptr;
    Object* modelObject = nullptr;
    EntityId modelId{};
    int32_t index = 0;
    int32_t index2 = 0;
    Object* createArg = nullptr;
    uint64_t value = 0;
};

class ModelEditCommand : public Command {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("medc");
    static constexpr const char* kClassName = "ModelEditCommand";
    static constexpr const char* kShortName = "MECmd";
    // Bytes of this level's segment: header, five object references, three entity ids and
    // index, index2 and flags.
    static constexpr uint32_t kSegmentSize = 8 + 4 + 4 + 8 + 4 + 4 + 4 + 4 + 4 + 4 + 8 + 8 + 4;

    // Edit types with names of their own.
    static constexpr uint32_t kNewSession = 1001;
    static constexpr uint32_t kAddSession = 1002;
    static constexpr uint32_t kSaveSession = 1006;
    static constexpr uint32_t kHandOverObject = 1007;
    static constexpr uint32_t kOpenSession = 1008;
    static constexpr uint32_t kCloseSession = 1009;
    static constexpr uint32_t kInitEntityMRL = 1022;
    static constexpr uint32_t kImportStackFromLibrary = 1033;
    static constexpr uint32_t kCreateModule = 1201;

    // The fields a factory row fills.
    enum FactoryField : uint32_t {
        kFieldArgObject = 1u << 0,
        kFieldModelObject = 1u << 1,
        kFieldModelId = 1u << 2,
        kFieldIndexes = 1u << 3, // index and index2
        kFieldCreateArg = 1u << 4,
        kFieldValue = 1u << 5, // the 64-bit value word; without it the word is 0
    };
    struct FactoryRow {
        uint32_t type;
        uint32_t fields;
    };
    // One row per edit type that has a factory, in ascending type order.
    static std::span<const FactoryRow> factoryRows();
    // The row of `type`, or null when the type has no factory.
    static const FactoryRow* factoryRow(uint32_t type);

    // Any edit type through its table row (autoreleased). A type without a row logs an error
    // and gives a command of that type with no fields set.
    static ModelEditCommand* create(MemoryManager* mm, uint32_t type, const EntityId& source,
                                    const EntityId& target, const ModelEditArgs& args);
    // The in-place form of create, on an allocated command.
    void setupOfType(uint32_t type, const EntityId& source, const EntityId& target,
                     const ModelEditArgs& args);

    // --- the named factories (their in-place twins below); `value` is the value word ---
    static ModelEditCommand* create1001(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                        Object* argObject, uint64_t value);
    static ModelEditCommand* create1002(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                        Object* session, uint64_t value);
    static ModelEditCommand* create1006(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                        Object* path, const EntityId& sessionId, uint64_t value);
    static ModelEditCommand* create1007(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                        Object* modelObject, const EntityId& modelId, uint64_t value);
    static ModelEditCommand* create1008(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                        Object* path, uint64_t value);
    static ModelEditCommand* create1009(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                        const EntityId& sessionId, uint64_t value);
    static ModelEditCommand* create1011(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                        Object* path, uint64_t value);
    static ModelEditCommand* create1012(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                        Object* path, Object* group);
    static ModelEditCommand* create1013(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                        Object* path, Object* createArg, const EntityId& modelId, uint64_t value);
    static ModelEditCommand* create1022(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                        Object* modelObject, const EntityId& modelId, uint64_t value);
    static ModelEditCommand* create1032(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                        Object* path);
    static ModelEditCommand* create1033(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                        Object* path, const EntityId& modelId, uint64_t value);
    static ModelEditCommand* create1034(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                        const EntityId& modelId);
    static ModelEditCommand* create1040(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                        const EntityId& modelId);
    static ModelEditCommand* create1101(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                        Object* name, const EntityId& sessionId, int32_t index, int32_t index2,
                                        uint64_t value);
    static ModelEditCommand* create1104(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                        const EntityId& groupId, uint64_t value);
    static ModelEditCommand* create1113(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                        int32_t fromOffset, int32_t toOffset, uint64_t value);
    static ModelEditCommand* create1116(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                        int32_t fromOffset, int32_t toOffset, uint64_t value);
    static ModelEditCommand* create1117(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                        const EntityId& groupId, uint64_t value);
    // modelObject is the group and modelId its entity id (0.0.0.0 for a null group).
    static ModelEditCommand* create1117WithGroup(MemoryManager* mm, const EntityId& source,
                                                 const EntityId& target, ostrel_base::Entity* group,
                                                 uint64_t value);
    static ModelEditCommand* create1119(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                        Object* modelObject);
    static ModelEditCommand* create1201(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                        Object* moduleType, const EntityId& groupId, uint64_t value);
    static ModelEditCommand* create1204(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                        const EntityId& moduleId, uint64_t value);
    static ModelEditCommand* create1205(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                        const EntityId& moduleId, uint64_t value);
    static ModelEditCommand* create1206(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                        Object* argObject);
    static ModelEditCommand* create1207(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                        Object* path, const EntityId& groupId, uint64_t value);
    static ModelEditCommand* create1209(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                        Object* path, const EntityId& groupId, uint64_t value);
    static ModelEditCommand* create1715(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                        Object* path, const EntityId& moduleId);
    static ModelEditCommand* create9003(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                        Object* createArg, const EntityId& modelId, uint64_t value);

    void setup1001(const EntityId& source, const EntityId& target, Object* argObject, uint64_t value);
    void setup1002(const EntityId& source, const EntityId& target, Object* session, uint64_t value);
    void setup1006(const EntityId& source, const EntityId& target, Object* path, const EntityId& sessionId,
                   uint64_t value);
    void setup1007(const EntityId& source, const EntityId& target, Object* modelObject, const EntityId& modelId,
                   uint64_t value);
    void setup1008(const EntityId& source, const EntityId& target, Object* path, uint64_t value);
    void setup1009(const EntityId& source, const EntityId& target, const EntityId& sessionId, uint64_t value);
    void setup1011(const EntityId& source, const EntityId& target, Object* path, uint64_t value);
    void setup1012(const EntityId& source, const EntityId& target, Object* path, Object* group);
    void setup1013(const EntityId& source, const EntityId& target, Object* path, Object* createArg,
                   const EntityId& modelId, uint64_t value);
    void setup1022(const EntityId& source, const EntityId& target, Object* modelObject, const EntityId& modelId,
                   uint64_t value);
    void setup1032(const EntityId& source, const EntityId& target, Object* path);
    void setup1033(const EntityId& source, const EntityId& target, Object* path, const EntityId& modelId,
                   uint64_t value);
    void setup1034(const EntityId& source, const EntityId& target, const EntityId& modelId);
    void setup1040(const EntityId& source, const EntityId& target, const EntityId& modelId);
    void setup1101(const EntityId& source, const EntityId& target, Object* name, const EntityId& sessionId,
                   int32_t index, int32_t index2, uint64_t value);
    void setup1104(const EntityId& source, const EntityId& target, const EntityId& groupId, uint64_t value);
    void setup1113(const EntityId& source, const EntityId& target, int32_t fromOffset, int32_t toOffset,
                   uint64_t value);
    void setup1116(const EntityId& source, const EntityId& target, int32_t fromOffset, int32_t toOffset,
                   uint64_t value);
    void setup1117(const EntityId& source, const EntityId& target, const EntityId& groupId, uint64_t value);
    void setup1117WithGroup(const EntityId& source, const EntityId& target, ostrel_base::Entity* group,
                            uint64_t value);
    void setup1119(const EntityId& source, const EntityId& target, Object* modelObject);
    void setup1201(const EntityId& source, const EntityId& target, Object* moduleType, const EntityId& groupId,
                   uint64_t value);
    void setup1204(const EntityId& source, const EntityId& target, const EntityId& moduleId, uint64_t value);
    void setup1205(const EntityId& source, const EntityId& target, const EntityId& moduleId, uint64_t value);
    void setup1206(const EntityId& source, const EntityId& target, Object* argObject);
    void setup1207(const EntityId& source, const EntityId& target, Object* path, const EntityId& groupId,
                   uint64_t value);
    void setup1209(const EntityId& source, const EntityId& target, Object* path, const EntityId& groupId,
                   uint64_t value);
    void setup1715(const EntityId& source, const EntityId& target, Object* path, const EntityId& moduleId);
    void setup9003(const EntityId& source, const EntityId& target, Object* createArg, const EntityId& modelId,
                   uint64_t value);

    // Anything but a ModelEditCommand prints "ModelEditCommand: illegal cast!"; null stays null.
    static ModelEditCommand* cast(Object* o) { return ostrel_base::objectCast<ModelEditCommand>(o); }
    // The class record's reader: says so on standard output, then reads the command.
    static Object* newFromStreamProc(MemoryManager* mm, ObjectInputStream* in, uint32_t refNum);

    // --- accessors; each object setter releases what was held and retains the new one ---
    Object* getArgObject() const { return argObject; }
    void setArgObject(Object* obj) { ostrel_base::assignRetained(argObject, obj); }
    Object* getModelObject() const { return modelObject; }
    void setModelObject(Object* obj) { ostrel_base::assignRetained(modelObject, obj); }
    EntityId getModelId() const { return modelId; }
    int32_t getIndex() const { return index; }
    void setIndex(int32_t i) { index = i; }
    int32_t getIndex2() const { return index2; }
    void setIndex2(int32_t i) { index2 = i; }
    uint32_t getFlags() const { return flags; }
    void setFlags(uint32_t f) { flags = f; }
    Object* getExtraEvents() const { return extraEvents; }
    void setExtraEvents(Object* obj) { ostrel_base::assignRetained(extraEvents, obj); }
    Object* getCreateArg() const { return createArg; }
    void setCreateArg(Object* obj) { ostrel_base::assignRetained(createArg, obj); }
    Object* getArg2List() const { return arg2List; }
    void setArg2List(Object* obj) { ostrel_base::assignRetained(arg2List, obj); }
    Object* getIoConfig() const { return ioConfig; }
    void setIoConfig(Object* obj) { ostrel_base::assignRetained(ioConfig, obj); }
    EntityId getUiDomainId() const { return uiDomainId; }
    void setUiDomainId(const EntityId& id) { uiDomainId = id; }
    EntityId getEngineId() const { return engineId; }
    void setEngineId(const EntityId& id) { engineId = id; }

    // --- Command, Event and Object operations ---
    // Command::setup, then every field of this level cleared (a new command holds nothing).
    using Command::setup;
    void setup(const EntityId& source, const EntityId& target, uint32_t type, uint64_t value) override;
    // Forgets index, index2, flags and the four later objects without releasing them: it
    // runs only on a new command.
    void reset() override;
    // An argObject that is not a String reads as none; the four later objects read as none
    // from an older writer's shorter segment.
    void initFromStream(ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ObjectOutputStream* out) override;
    void writeToStream(ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Command::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;
    void traverse(Visitor* visitor, void* arg) override;
    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;
    void print() override;

private:
    // Construct from `mm` and run one of the in-place setups on it.
    template <class... A>
    static ModelEditCommand* made(MemoryManager* mm, void (ModelEditCommand::*setupFn)(A...),
                                  std::type_identity_t<A>... args);

    Object* argObject = nullptr;
    Object* modelObject = nullptr;
    EntityId modelId;
    int32_t index = 0;
    int32_t index2 = 0;
    uint32_t flags = 0;
    Object* extraEvents = nullptr;
    Object* createArg = nullptr;
    Object* arg2List = nullptr;
    EntityId uiDomainId;
    EntityId engineId;
    Object* ioConfig = nullptr;
};

} // namespace ostrel_event
