/*
 * Builds the edit commands for the session model from a table that says, for each type number,
 * which fields the sender's arguments may fill. A numbered create function goes through made,
 * which constructs the command and runs the matching setup function; that one packs its arguments
 * into ModelEditArgs and calls setupOfType, where the table row picks what is copied. The generic
 * create reaches setupOfType directly. The rest keeps six retained object references in step
 * across release, traversal and streaming, where the reader must take the fields in exactly the
 * writer's order.
 */
#include "event/ModelEditCommand.h"

#include "base/Entity.h"
#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/StreamFactory.h"
#include "base/String.h"
#include "base/Visitor.h"

#include <initializer_list>


namespace ostrel_event {

using ostrel_base::outPrintf;

namespace {

using F = ModelEditCommand;

// Which fields each kind of edit fills from what its sender gives. Senders fill the rest
// (flags, extra events, the domain ids ...) through the accessors before sending.
constexpr ModelEditCommand::FactoryRow kFactoryRows[] = {
    {1001, F::kFieldArgObject | F::kFieldValue},                       // new session
    {1002, F::kFieldModelObject | F::kFieldValue},                     // add the session read
    {1006, F::kFieldArgObject | F::kFieldModelId | F::kFieldValue},    // save session
    {1007, F::kFieldModelObject | F::kFieldModelId | F::kFieldValue},  // hand over a built object
    {1008, F::kFieldArgObject | F::kFieldValue},                       // open session
    {1009, F::kFieldModelId | F::kFieldValue},                         // close session
    {1011, F::kFieldArgObject | F::kFieldValue},                       // import a group
    {1012, F::kFieldArgObject | F::kFieldCreateArg},                   // group read for import
    {1013, F::kFieldArgObject | F::kFieldCreateArg | F::kFieldModelId | F::kFieldValue}, // import stacks
    {1022, F::kFieldModelObject | F::kFieldModelId | F::kFieldValue},  // init entity
    {1032, F::kFieldArgObject},                                        // export a group
    {1033, F::kFieldArgObject | F::kFieldModelId | F::kFieldValue},    // import a library stack
    {1034, F::kFieldModelId},                                          // AudioUnit stack
    {1040, F::kFieldModelId},                                          // Brevane stack
    {1101, F::kFieldArgObject | F::kFieldModelId | F::kFieldIndexes | F::kFieldValue}, // new group
    {1104, F::kFieldModelId | F::kFieldValue},                         // delete group
    {1113, F::kFieldIndexes | F::kFieldValue},                         // move preset
    {1116, F::kFieldIndexes | F::kFieldValue},                         // move group
    {1117, F::kFieldModelId | F::kFieldValue},                         // duplicate group
    {1119, F::kFieldModelObject},
    {1201, F::kFieldArgObject | F::kFieldModelId | F::kFieldValue},    // insert a module
    {1204, F::kFieldModelId | F::kFieldValue},                         // delete module
    {1205, F::kFieldModelId | F::kFieldValue},                         // move module
    {1206, F::kFieldArgObject},
    {1207, F::kFieldArgObject | F::kFieldModelId | F::kFieldValue},    // import a module file
    {1209, F::kFieldArgObject | F::kFieldModelId | F::kFieldValue},    // insert a module file
    {1715, F::kFieldArgObject | F::kFieldModelId},                     // load preset or settings
    {9003, F::kFieldCreateArg | F::kFieldModelId | F::kFieldValue},
};

// Skips an empty field here; writeToStream still writes a reference for it, so the record keeps
// its fixed layout whether or not an object is held.
void writeIfHeld(ObjectOutputStream* out, Object* obj)
{
    if (obj)
        out->writeObject(obj);
}

} // namespace

// --- the table ---

std::span<const ModelEditCommand::FactoryRow> ModelEditCommand::factoryRows() { return kFactoryRows; }

// Searches the table from the top and stops at the first match, so a second row with the same type
// would never be reached. The pointer returned leads into the static table and stays valid for the
// life of the program.
const ModelEditCommand::FactoryRow* ModelEditCommand::factoryRow(uint32_t type)
{
    for (const FactoryRow& row : kFactoryRows)
        if (row.type == type)
            return &row;
    return nullptr;
}

ModelEditCommand* ModelEditCommand::create(MemoryManager* mm, uint32_t type, const EntityId& source,
                                           const EntityId& target, const ModelEditArgs& args)
{
    ModelEditCommand* command = construct<ModelEditCommand>(mm);
    if (command)
        command->setupOfType(type, source, target, args);
    return command;
}

// Copies from args only what the row's bits allow. For type 1012 the row has kFieldArgObject and
// kFieldCreateArg, so those two are taken, the value word becomes 0 and a modelId given in args is
// ignored.
void ModelEditCommand::setupOfType(uint32_t type, const EntityId& newSource, const EntityId& newTarget,
                                   const ModelEditArgs& args)
{
    const FactoryRow* row = factoryRow(type);
    // A type without a row gets an empty mask, so each test below fails and nothing is copied from
    // args.
    const uint32_t fields = row ? row->fields : 0;
    // This has to come before the setters: setup overwrites the object pointers without releasing
    // them, so running it later would lose the references just retained and leave the fields
    // empty.
    setup(newSource, newTarget, type, (fields & kFieldValue) ? args.value : 0);
    // The error does not stop the command: it has its source, target and type by now, and the
    // caller still gets it.
    if (!row)
        logError("ModelEditCommand: no factory for type %d", int(type));
    if (fields & kFieldArgObject)
        setArgObject(args.argObject);
    if (fields & kFieldModelObject)
        setModelObject(args.modelObject);
    if (fields & kFieldModelId)
        modelId = args.modelId;
    // One bit covers both numbers, so a row cannot take index without index2.
    if (fields & kFieldIndexes) {
        index = args.index;
        index2 = args.index2;
    }
    if (fields & kFieldCreateArg)
        setCreateArg(args.createArg);
}

// The argument types A are deduced from the setup function's signature alone. type_identity_t
// keeps args out of the deduction; otherwise an entity id would be deduced as a plain EntityId
// from the argument and as a const reference from the signature, and the call would not compile.
// As a result ids pass through by reference, and arguments convert as in a direct call.
template <class... A>
ModelEditCommand* ModelEditCommand::made(MemoryManager* mm, void (ModelEditCommand::*setupFn)(A...),
                                        std::type_identity_t<A>... args)
{
    ModelEditCommand* command = construct<ModelEditCommand>(mm);
    if (command)
        (command->*setupFn)(args...);
    return command;
}

// --- the named factories: each names its table row and passes what it was given ---

using Id = const EntityId&;

// In these setup functions a field named in the braces counts only if the table row has its bit,
// and a field left out keeps its cleared default. A new argument therefore needs both the
// initializer here and the bit in kFactoryRows; with the first alone it is dropped without an
// error. The designated initializers must follow the order in which ModelEditArgs declares its
// members.
void F::setup1001(Id s, Id t, Object* arg, uint64_t v) { setupOfType(1001, s, t, {.argObject = arg, .value = v}); }
void F::setup1002(Id s, Id t, Object* session, uint64_t v)
{
    setupOfType(1002, s, t, {.modelObject = session, .value = v});
}
void F::setup1006(Id s, Id t, Object* path, Id sessionId, uint64_t v)
{
    setupOfType(1006, s, t, {.argObject = path, .modelId = sessionId, .value = v});
}
void F::setup1007(Id s, Id t, Object* obj, Id id, uint64_t v)
{
    setupOfType(1007, s, t, {.modelObject = obj, .modelId = id, .value = v});
}
void F::setup1008(Id s, Id t, Object* path, uint64_t v) { setupOfType(1008, s, t, {.argObject = path, .value = v}); }
void F::setup1009(Id s, Id t, Id sessionId, uint64_t v) { setupOfType(1009, s, t, {.modelId = sessionId, .value = v}); }
void F::setup1011(Id s, Id t, Object* path, uint64_t v) { setupOfType(1011, s, t, {.argObject = path, .value = v}); }
// There is no value parameter because the row lacks kFieldValue; the value word is 0 for this
// type.
void F::setup1012(Id s, Id t, Object* path, Object* group)
{
    setupOfType(1012, s, t, {.argObject = path, .createArg = group});
}
// The parameters come as path, create argument, id, while the initializers put the id before
// createArg, as the struct's member order demands.
void F::setup1013(Id s, Id t, Object* path, Object* arg, Id id, uint64_t v)
{
    setupOfType(1013, s, t, {.argObject = path, .modelId = id, .createArg = arg, .value = v});
}
void F::setup1022(Id s, Id t, Object* obj, Id id, uint64_t v)
{
    setupOfType(1022, s, t, {.modelObject = obj, .modelId = id, .value = v});
}
void F::setup1032(Id s, Id t, Object* path) { setupOfType(1032, s, t, {.argObject = path}); }
void F::setup1033(Id s, Id t, Object* path, Id id, uint64_t v)
{
    setupOfType(1033, s, t, {.argObject = path, .modelId = id, .value = v});
}
void F::setup1034(Id s, Id t, Id id) { setupOfType(1034, s, t, {.modelId = id}); }
void F::setup1040(Id s, Id t, Id id) { setupOfType(1040, s, t, {.modelId = id}); }
// The session id goes to modelId and the name to argObject; the two numbers are stored as given,
// with no range check here.
void F::setup1101(Id s, Id t, Object* name, Id sessionId, int32_t i, int32_t i2, uint64_t v)
{
    setupOfType(1101, s, t, {.argObject = name, .modelId = sessionId, .index = i, .index2 = i2, .value = v});
}
void F::setup1104(Id s, Id t, Id groupId, uint64_t v) { setupOfType(1104, s, t, {.modelId = groupId, .value = v}); }
// This edit is described by positions alone: from goes to index and to goes to index2, and modelId
// stays clear because the row has no bit for it.
void F::setup1113(Id s, Id t, int32_t from, int32_t to, uint64_t v)
{
    setupOfType(1113, s, t, {.index = from, .index2 = to, .value = v});
}
void F::setup1116(Id s, Id t, int32_t from, int32_t to, uint64_t v)
{
    setupOfType(1116, s, t, {.index = from, .index2 = to, .value = v});
}
void F::setup1117(Id s, Id t, Id groupId, uint64_t v) { setupOfType(1117, s, t, {.modelId = groupId, .value = v}); }
// Shares row 1117 with setup1117, so a receiver sees the same type from both and can tell them
// apart only by whether modelObject is set. A null group leaves both the id and the object empty.
void F::setup1117WithGroup(Id s, Id t, ostrel_base::Entity* group, uint64_t v)
{
    // The session duplicates the group itself and hands the copy along with its id.
    setupOfType(1117, s, t, {.modelId = group ? group->getEntityId() : EntityId{}, .value = v});
    // Row 1117 has no kFieldModelObject, so passing the group in the arguments would drop it. It
    // is set directly instead, and only after setupOfType, whose setup call would clear it again.
    setModelObject(group);
}
void F::setup1119(Id s, Id t, Object* obj) { setupOfType(1119, s, t, {.modelObject = obj}); }
void F::setup1201(Id s, Id t, Object* moduleType, Id groupId, uint64_t v)
{
    setupOfType(1201, s, t, {.argObject = moduleType, .modelId = groupId, .value = v});
}
void F::setup1204(Id s, Id t, Id moduleId, uint64_t v) { setupOfType(1204, s, t, {.modelId = moduleId, .value = v}); }
void F::setup1205(Id s, Id t, Id moduleId, uint64_t v) { setupOfType(1205, s, t, {.modelId = moduleId, .value = v}); }
void F::setup1206(Id s, Id t, Object* arg) { setupOfType(1206, s, t, {.argObject = arg}); }
void F::setup1207(Id s, Id t, Object* path, Id groupId, uint64_t v)
{
    setupOfType(1207, s, t, {.argObject = path, .modelId = groupId, .value = v});
}
void F::setup1209(Id s, Id t, Object* path, Id groupId, uint64_t v)
{
    setupOfType(1209, s, t, {.argObject = path, .modelId = groupId, .value = v});
}
void F::setup1715(Id s, Id t, Object* path, Id moduleId)
{
    setupOfType(1715, s, t, {.argObject = path, .modelId = moduleId});
}
// The object goes to createArg, not argObject, which stays null for this type.
void F::setup9003(Id s, Id t, Object* arg, Id id, uint64_t v)
{
    setupOfType(9003, s, t, {.modelId = id, .createArg = arg, .value = v});
}

// From here each create function passes its arguments, in order, to its setup counterpart. The
// compiler catches a wrong kind of argument but not two of the same type swapped, such as source
// and target.
F* F::create1001(MemoryManager* mm, Id s, Id t, Object* a, uint64_t v) { return made(mm, &F::setup1001, s, t, a, v); }
F* F::create1002(MemoryManager* mm, Id s, Id t, Object* a, uint64_t v) { return made(mm, &F::setup1002, s, t, a, v); }
F* F::create1006(MemoryManager* mm, Id s, Id t, Object* a, Id id, uint64_t v)
{
    return made(mm, &F::setup1006, s, t, a, id, v);
}
F* F::create1007(MemoryManager* mm, Id s, Id t, Object* a, Id id, uint64_t v)
{
    return made(mm, &F::setup1007, s, t, a, id, v);
}
F* F::create1008(MemoryManager* mm, Id s, Id t, Object* a, uint64_t v) { return made(mm, &F::setup1008, s, t, a, v); }
F* F::create1009(MemoryManager* mm, Id s, Id t, Id id, uint64_t v) { return made(mm, &F::setup1009, s, t, id, v); }
F* F::create1011(MemoryManager* mm, Id s, Id t, Object* a, uint64_t v) { return made(mm, &F::setup1011, s, t, a, v); }
F* F::create1012(MemoryManager* mm, Id s, Id t, Object* a, Object* g) { return made(mm, &F::setup1012, s, t, a, g); }
// Both a and c are plain Object pointers: a is the path that ends in argObject, c ends in
// createArg. Their order has to match setup1013, as swapping them would still compile.
F* F::create1013(MemoryManager* mm, Id s, Id t, Object* a, Object* c, Id id, uint64_t v)
{
    return made(mm, &F::setup1013, s, t, a, c, id, v);
}
F* F::create1022(MemoryManager* mm, Id s, Id t, Object* a, Id id, uint64_t v)
{
    return made(mm, &F::setup1022, s, t, a, id, v);
}
F* F::create1032(MemoryManager* mm, Id s, Id t, Object* a) { return made(mm, &F::setup1032, s, t, a); }
F* F::create1033(MemoryManager* mm, Id s, Id t, Object* a, Id id, uint64_t v)
{
    return made(mm, &F::setup1033, s, t, a, id, v);
}
F* F::create1034(MemoryManager* mm, Id s, Id t, Id id) { return made(mm, &F::setup1034, s, t, id); }
F* F::create1040(MemoryManager* mm, Id s, Id t, Id id) { return made(mm, &F::setup1040, s, t, id); }
F* F::create1101(MemoryManager* mm, Id s, Id t, Object* a, Id id, int32_t i, int32_t i2, uint64_t v)
{
    return made(mm, &F::setup1101, s, t, a, id, i, i2, v);
}
F* F::create1104(MemoryManager* mm, Id s, Id t, Id id, uint64_t v) { return made(mm, &F::setup1104, s, t, id, v); }
// i is the position moved from and i2 the one moved to, matching setup1113.
F* F::create1113(MemoryManager* mm, Id s, Id t, int32_t i, int32_t i2, uint64_t v)
{
    return made(mm, &F::setup1113, s, t, i, i2, v);
}
F* F::create1116(MemoryManager* mm, Id s, Id t, int32_t i, int32_t i2, uint64_t v)
{
    return made(mm, &F::setup1116, s, t, i, i2, v);
}
F* F::create1117(MemoryManager* mm, Id s, Id t, Id id, uint64_t v) { return made(mm, &F::setup1117, s, t, id, v); }
F* F::create1117WithGroup(MemoryManager* mm, Id s, Id t, ostrel_base::Entity* g, uint64_t v)
{
    return made(mm, &F::setup1117WithGroup, s, t, g, v);
}
F* F::create1119(MemoryManager* mm, Id s, Id t, Object* a) { return made(mm, &F::setup1119, s, t, a); }
F* F::create1201(MemoryManager* mm, Id s, Id t, Object* a, Id id, uint64_t v)
{
    return made(mm, &F::setup1201, s, t, a, id, v);
}
F* F::create1204(MemoryManager* mm, Id s, Id t, Id id, uint64_t v) { return made(mm, &F::setup1204, s, t, id, v); }
F* F::create1205(MemoryManager* mm, Id s, Id t, Id id, uint64_t v) { return made(mm, &F::setup1205, s, t, id, v); }
F* F::create1206(MemoryManager* mm, Id s, Id t, Object* a) { return made(mm, &F::setup1206, s, t, a); }
F* F::create1207(MemoryManager* mm, Id s, Id t, Object* a, Id id, uint64_t v)
{
    return made(mm, &F::setup1207, s, t, a, id, v);
}
F* F::create1209(MemoryManager* mm, Id s, Id t, Object* a, Id id, uint64_t v)
{
    return made(mm, &F::setup1209, s, t, a, id, v);
}
F* F::create1715(MemoryManager* mm, Id s, Id t, Object* a, Id id) { return made(mm, &F::setup1715, s, t, a, id); }
F* F::create9003(MemoryManager* mm, Id s, Id t, Object* c, Id id, uint64_t v)
{
    return made(mm, &F::setup9003, s, t, c, id, v);
}

// --- life cycle ---

void ModelEditCommand::setup(const EntityId& newSource, const EntityId& newTarget, uint32_t type, uint64_t newValue)
{
    // Meant for a command that holds no objects yet. One that does must go through deInit first,
    // since the plain assignments below give up the old pointers without a release.
    Command::setup(newSource, newTarget, type, newValue);
    // A new command holds nothing yet, so nothing is released here.
    argObject = nullptr;
    modelObject = nullptr;
    modelId = EntityId{};
    extraEvents = nullptr;
    createArg = nullptr;
    arg2List = nullptr;
    ioConfig = nullptr;
    uiDomainId = EntityId{};
    engineId = EntityId{};
}

// Leaves argObject, modelObject and the three entity ids as they are. For initFromStream, which
// calls this first, that makes no difference, because it assigns each of them from the stream
// afterwards.
void ModelEditCommand::reset()
{
    Command::reset();
    index = 0;
    index2 = 0;
    flags = 0;
    extraEvents = nullptr;
    createArg = nullptr;
    arg2List = nullptr;
    ioConfig = nullptr;
}

// Gives back the references retained by the setters or obtained by initFromStream. An object field
// added to the class needs its release here as well, or its object would outlive the command. The
// base level is torn down last, the reverse of setup.
void ModelEditCommand::deInit()
{
    releaseAndClear(argObject);
    releaseAndClear(modelObject);
    releaseAndClear(extraEvents);
    releaseAndClear(createArg);
    releaseAndClear(arg2List);
    releaseAndClear(ioConfig);
    modelId = EntityId{};
    uiDomainId = EntityId{};
    engineId = EntityId{};
    index = 0;
    index2 = 0;
    flags = 0;
    Command::deInit();
}

void ModelEditCommand::print() { outPrintf("ModelEditCommand[eventType: %d]\n", int(eventType)); }

// Shows the visitor the command first and then its six object fields, in the order used for
// writing them. Empty fields are passed on as null. The entity ids only name other objects and are
// not followed.
void ModelEditCommand::traverse(Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    for (Object* obj : {argObject, modelObject, extraEvents, createArg, arg2List, ioConfig})
        visitor->visit(obj, arg);
}

// --- stream form ---

uint32_t ModelEditCommand::totalStreamSize()
{
    // streamSize covers the command's own record, including the base levels; the loop adds the
    // objects it refers to. The list has to match the one in writeReferencedObjects, otherwise the
    // size announced would differ from what is written.
    uint32_t total = streamSize();
    for (Object* obj : {argObject, modelObject, extraEvents, createArg, arg2List, ioConfig})
        total += totalStreamSizeOf(obj);
    return total;
}

// Writes the objects themselves, while writeToStream writes only references to them. An object
// field missing from this list would leave a reference in the record whose object this command
// never wrote.
void ModelEditCommand::writeReferencedObjects(ObjectOutputStream* out)
{
    Command::writeReferencedObjects(out);
    for (Object* obj : {argObject, modelObject, extraEvents, createArg, arg2List, ioConfig})
        writeIfHeld(out, obj);
}

void ModelEditCommand::writeToStream(ObjectOutputStream* out)
{
    Command::writeToStream(out);
    // The size must equal what follows. The 8 header bytes, two references (8), an id (8), three
    // integers (12), three references (12), two ids (16) and the last reference (4) make 68, the
    // sum in kSegmentSize.
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeObjectRef(argObject);
    out->writeObjectRef(modelObject);
    out->writeEntityId(modelId);
    out->writeInt(index);
    out->writeInt(index2);
    out->writeUInt(flags);
    out->writeObjectRef(extraEvents);
    out->writeObjectRef(createArg);
    out->writeObjectRef(arg2List);
    out->writeEntityId(uiDomainId);
    out->writeEntityId(engineId);
    // Stands at the end of the segment, apart from the other references. A field inserted earlier
    // would shift everything after it for a reader that expects the present order.
    out->writeObjectRef(ioConfig);
}

void ModelEditCommand::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    // A new command: clear this level first, then the base levels read theirs.
    reset();
    // The base levels read their segments before nextSegment moves on to this one, mirroring
    // writeToStream, which writes the base first.
    Command::initFromStream(in, refNum);
    outPrintf("ModelEditCommand.initFromStream\n");
    in->nextSegment();
    // The path or identifier is always text; anything else is dropped, not trusted.
    argObject = in->readHeldObjectRefOf<ostrel_base::String>();
    // Assigned directly rather than through the setter: the read already yields a held reference,
    // which deInit releases, and the setter would retain it a second time. Unlike argObject, any
    // class is accepted here, so a receiver has to check what it got.
    modelObject = in->readHeldObjectRef();
    // The defaults from here on are the values a new command starts with, so a field that cannot
    // be read looks the same as one never set.
    modelId = in->readEntityIdOrDefault(EntityId{});
    index = in->readIntOrDefault(0);
    index2 = in->readIntOrDefault(0);
    flags = in->readUIntOrDefault(0);
    extraEvents = in->readHeldObjectRef();
    createArg = in->readHeldObjectRef();
    arg2List = in->readHeldObjectRef();
    uiDomainId = in->readEntityIdOrDefault(EntityId{});
    engineId = in->readEntityIdOrDefault(EntityId{});
    // Read last, as it is written last; it follows the two domain ids and not the other object
    // references.
    ioConfig = in->readHeldObjectRef();
}

// Adds only the printed line; constructing and filling the command is left to the shared
// newFromStream template, whose result is returned unchanged.
Object* ModelEditCommand::newFromStreamProc(MemoryManager* mm, ObjectInputStream* in, uint32_t refNum)
{
    outPrintf("ModelEditCommand, newFromStreamProc\n");
    return ostrel_base::newFromStream<ModelEditCommand>(mm, in, refNum);
}

} // namespace ostrel_event
