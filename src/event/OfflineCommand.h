#pragma once
// Work that must not run on the render thread (saving, adding modules and groups, preparing
// a session or group for rendering, building interface update messages, the recorded-
// automation report, closing a project, a remote manager's own work) travels as one of these
// from the engine to the hub, whose thread runs the work entity's offline handler, and back.
// The flag word tells the engine what to do once the command returns.
//
// Threads: one domain at a time, as every event. The data pointer names an entity of the
// engine's domain that the hub uses on its own thread while the engine keeps its model
// locked; the command never retains or releases it.

#include "base/Entity.h"
#include "base/StandardEvents.h"

namespace ostrel_event {

using ostrel_base::Entity;
using ostrel_base::EntityId;
using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::ObjectInputStream;
using ostrel_base::ObjectOutputStream;
using ostrel_base::StandardCommand;
using ostrel_base::Visitor;

class OfflineCommand : public StandardCommand {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("oflc");
    static constexpr const char* kClassName = "OfflineCommand";
    // StandardCommand and PropertyCommand stream under the same tag; the type code decides.
    static constexpr const char* kShortName = "PropCmd";
    // Bytes of this level's segment: header, flags, engineId and the extraEvents reference.
    static constexpr uint32_t kSegmentSize = 8 + 4 + 8 + 4;

    // Event types, with the entity that does the work.
    static constexpr uint32_t kOlSaveSession = 1501;             // the session
    static constexpr uint32_t kOlSaveSessionDone = 1504;         // a 1501 the session saved
    static constexpr uint32_t kOlExportGroup = 1507;             // the group
    static constexpr uint32_t kOlGroupAddNewModule = 1508;       // the group
    static constexpr uint32_t kOlGroupAddNewGroup = 1509;        // the session
    static constexpr uint32_t kOlSetupSessionForRender = 1510;   // the session
    static constexpr uint32_t kOlSetupGroupForRender = 1511;     // the group
    static constexpr uint32_t kOlBuildAllUiUpdateMessages = 1512; // the group
    static constexpr uint32_t kOlGenRtaReport = 1513;            // the group or the session
    static constexpr uint32_t kOlCloseSession = 1516;            // the session
    static constexpr uint32_t kOlAutoSaveSession = 1517;         // the session
    static constexpr uint32_t kOlRemoteManagerWork = 7555;       // the remote manager

    // Flag bits.
    // Set by the hub once the work entity's offline handler has run.
    static constexpr uint32_t kFlagDone = 1;
    // After the work, send the command back to its sender (source and target swapped).
    static constexpr uint32_t kFlagReturnToSender = 2;
    // After the work, forward the command to the entity its value object names (an EntityRef).
    static constexpr uint32_t kFlagForward = 4;
    // The arg object is a list of interface update messages the engine hands on.
    static constexpr uint32_t kFlagUiUpdateMessages = 16;
    // Lock the engine's model while the command is out.
    static constexpr uint32_t kFlagLockModel = 32;
    // The senders' flag words: model building (a group adding a module, a session adding a
    // group, the engine adopting a session) and the remote managers.
    static constexpr uint32_t kModelWorkFlags = kFlagReturnToSender | kFlagUiUpdateMessages; // 18
    static constexpr uint32_t kRemoteManagerFlags = kFlagReturnToSender | kFlagLockModel;    // 34

    // A command from `mm` with value word 0 holding both objects (retained; either may be
    // null) and replying to `engineId`; data null, flags 0, extraEvents null. Autoreleased.
    static OfflineCommand* create(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                  const EntityId& engineId, uint32_t type, Object* argObject,
                                  Object* valueObject);
    // Anything but an OfflineCommand prints "OfflineCommand: illegal cast!"; null stays null.
    static OfflineCommand* cast(Object* o) { return ostrel_base::objectCast<OfflineCommand>(o); }

    // The in-place form of create, on an allocated command.
    using StandardCommand::setup;
    void setup(uint32_t type, const EntityId& source, const EntityId& target, const EntityId& engineId,
               Object* argObject, Object* valueObject);

    // The engine the hub sends the command back to after the work.
    EntityId getEngineId() const { return engineId; }
    void setEngineId(const EntityId& id) { engineId = id; }
    // The entity whose offline handler does the work; not retained.
    Entity* getData() const { return data; }
    void setData(Entity* entity) { data = entity; }

    uint32_t getFlags() const { return flags; }
    // Replaces the whole flag word.
    void setFlags(uint32_t newFlags) { flags = newFlags; }
    // Sets the mask's bits when `on` is non-zero, else clears them; returns the new word.
    uint32_t setFlag(uint32_t mask, uint32_t on);
    // The flag word AND mask: non-zero when at least one of the bits is set.
    uint32_t testFlags(uint32_t mask) const { return flags & mask; }
    // The done bit becomes 1 for a non-zero value, else 0; the other bits stay.
    void setDone(uint32_t value) { setFlag(kFlagDone, value); }
    // The done bit, 0 or 1.
    uint32_t isDone() const { return flags & kFlagDone; }

    // Events the sender attaches for the time after the work (a save's follow-ups).
    Object* getExtraEvents() const { return extraEvents; }
    // Releases the object held before and retains the new one (null allowed).
    void setExtraEvents(Object* obj) { ostrel_base::assignRetained(extraEvents, obj); }

    // --- StandardCommand, Event and Object operations ---
    // Clears data and flags; everything else stays.
    void reset() override;
    // data is not streamed and reads as null; a short segment leaves flags 0, engineId
    // 0.0.0.0 and extraEvents null.
    void initFromStream(ObjectInputStream* in, uint32_t refNum) override;
    // The StandardCommand objects, then extraEvents when present.
    void writeReferencedObjects(ObjectOutputStream* out) override;
    void writeToStream(ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return StandardCommand::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;
    // What StandardCommand reaches, then extraEvents.
    void traverse(Visitor* visitor, void* arg) override;
    uint32_t getTypeCode() const override { return kTypeCode; }
    // Releases extraEvents, then the StandardCommand objects; data is never released here.
    void deInit() override;
    void print() override;
    // clone and getUndoCommand are StandardCommand's: a clone is a plain StandardCommand
    // with cloned payloads, without engineId, data, flags or extraEvents.

private:
    EntityId engineId;
    Entity* data = nullptr;
    uint32_t flags = 0;
    Object* extraEvents = nullptr;
};

} // namespace ostrel_event
