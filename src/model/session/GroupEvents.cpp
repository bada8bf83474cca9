// Group: the event table (clock and transport, record buffers, the engine half of the set-up,
// the timeline's preset switches, assignments, preset and module edits from the interface,
// track edits), the offline table, the production subscriptions and the undo relay.
//
// A request and the answer the group sends back share some type numbers (1113, 1114, 1205,
// 6500): rows that act on a request take only the request's own class, so a group that hears
// an answer (its own or another group's) never acts on it as if it were a request.

#include "model/session/Group.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/EntityRef.h"
#include "base/Integer.h"
#include "base/Long.h"
#include "base/PointerWrapper.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "event/ClockMessage.h"
#include "event/FileMessage.h"
#include "event/MidiEvent.h"
#include "event/ModelEditCommand.h"
#include "event/ModelEditedMessage.h"
#include "event/OfflineCommand.h"
#include "event/PresetCommand.h"
#include "event/PresetMessage.h"
#include "event/PropertyChangedMessage.h"
#include "event/TrackEditCommand.h"
#include "event/TrackEditedMessage.h"
#include "model/device/CadmoDomain.h"
#include "model/device/RenderContext.h"
#include "model/framework/Module.h"
#include "model/framework/Patchbay.h"
#include "model/session/PresetDetail.h"
#include "model/session/Timeline.h"
#include "model/session/TrackEdits.h"

#include <cstdint>

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_base::Domain;
using ostrel_base::EntityId;
using ostrel_base::Event;
using ostrel_base::Integer;
using ostrel_base::Object;
using ostrel_event::ClockMessage;
using ostrel_event::ModelEditCommand;
using ostrel_event::ModelEditedMessage;
using ostrel_event::OfflineCommand;

namespace {

// The dispatcher's own entity, where offline work is posted.
constexpr EntityId kDispatcherEntity{1, 0, 1, 1};

// Event types the table names that no other header gives a name.
constexpr uint32_t kClockBeat = 7004;
constexpr uint32_t kClockReset = 7008;
constexpr uint32_t kClockOther = 7007;
constexpr uint32_t kSessionEvent = 1032;
constexpr uint32_t kAllTracksOff = 6504;
constexpr uint32_t kPresetLearnRequest = 3009;

// A null list, an index past the end and an item of another class all answer null, so a row can
// unpack an argument list of any length and test just the result.
template <class T>
T* listItem(ArrayList* list, uint32_t index)
{
    return list && index < list->size() ? dynamic_cast<T*>(list->get(index)) : nullptr;
}

// The wrapper holds an untyped pointer and the cast back is unchecked: T has to be the type the
// pointer had when it was wrapped.
template <class T>
T* wrappedItem(ArrayList* list, uint32_t index)
{
    auto* w = listItem<ostrel_base::PointerWrapper>(list, index);
    return w ? static_cast<T*>(w->getPointer()) : nullptr;
}

// Argument lists mix the two integer classes: postAddNewModule stores items 1 and 2 as Integer and
// item 3 as Long. A missing item reads as 0, which the caller cannot tell from a stored 0.
int64_t longItem(ArrayList* list, uint32_t index)
{
    if (auto* l = listItem<ostrel_base::Long>(list, index))
        return l->getValue();
    if (auto* i = listItem<Integer>(list, index))
        return i->getValue();
    return 0;
}

// A missing reference comes back as the default EntityId, the same value initProductionData
// compares a session id with to recognise "no entity".
EntityId refItem(ArrayList* list, uint32_t index)
{
    auto* r = listItem<ostrel_base::EntityRef>(list, index);
    return r ? r->getEntityId() : EntityId{};
}

// An answer is addressed to whoever sent the request. Messages and commands keep their source in
// separate classes, so both are tried; anything else gives the default id.
EntityId sourceOf(Event* event)
{
    if (auto* m = dynamic_cast<ostrel_base::Message*>(event))
        return m->getSource();
    if (auto* c = dynamic_cast<ostrel_base::Command*>(event))
        return c->getSource();
    return EntityId{};
}

// The value word of a command or message; 0 for anything else.
int64_t valueOf(Event* event)
{
    if (auto* m = dynamic_cast<ostrel_base::Message*>(event))
        return m->getValue();
    if (auto* c = dynamic_cast<ostrel_base::Command*>(event))
        return int64_t(c->getValue());
    return 0;
}

// The value object of a standard command or message (the timeline sends commands).
Object* valueObjectOf(Event* event)
{
    if (auto* c = dynamic_cast<ostrel_base::StandardCommand*>(event))
        return c->getValueObject();
    if (auto* m = dynamic_cast<ostrel_base::StandardMessage*>(event))
        return m->getValueObject();
    return nullptr;
}

// The flag is set by setupArrived and moduleAdded, so a module that is already in the list but
// still being set up offline counts as inactive and hears no forwarded clock events.
bool isActive(Module* m) { return m && m->getProductionFlag() != 0; }


} // namespace

// Each row takes the event when its type matches and answers whether it handled it; false
// hands the event on to the model object's handler.
struct Group::EventRows {
    using Handler = bool (*)(Group&, Event*);
    struct Row {
        uint32_t type;
        Handler handle;
    };

    // --- clock (render thread: nothing here allocates or blocks) ---

    static bool clockBeat(Group& g, Event* e)
    {
        auto* clock = dynamic_cast<ClockMessage*>(e);
        if (!clock) {
            g.logError("Group.handleEvent, clock beat without a frame, type: %d\n", int(e->getType()));
            return true;
        }
        // The later events of the same cycle (locate, preset start, switch and end) copy this
        // offset into pendingFrame, so the beat has to be handled before them or they would act at
        // the previous beat's frame.
        g.cvOffset = int32_t(clock->getIntValue());
        // Beat and bar both write this field, so it tells which of the two came last.
        g.lastClockEvent = int32_t(kClockBeat);
        return true;
    }

    static bool clockBar(Group& g, Event*)
    {
        g.lastClockEvent = kClockBarEvent;
        return true;
    }

    // --- record buffers coming back ---

    static bool audioBufferBack(Group& g, Event* e)
    {
        if (!g.groupOut) {
            g.logError("Group disableAudioRec, no group out mod!\n");
            return true;
        }
        // Audio and MIDI buffers go back through the same call; the event itself is handed over,
        // so returnRecordBuffer has to tell the two kinds apart.
        g.returnRecordBuffer(e);
        return true;
    }

    static bool midiBufferBack(Group& g, Event* e)
    {
        if (!g.groupOut) {
            g.logError("Group disableMidiRec, no group out mod!\n");
            return true;
        }
        g.returnRecordBuffer(e);
        return true;
    }

    // --- the engine half of the set-up ---

    // The offline command back from the dispatcher: its module goes live here.
    static bool moduleAdded(Group& g, Event* e)
    {
        g.log("Group.handleEvent kOlGroupAddNewModule\n");
        auto* args = dynamic_cast<ArrayList*>(valueObjectOf(e));
        // Item 0 is the module as postAddNewModule wrapped it. If it left the group's list while
        // the offline work ran, heldModule answers null and the stale pointer is never followed.
        Module* module = g.heldModule(listItem<Object>(args, 0));
        if (!module) {
            g.logError("Group.handleEvent kOlGroupAddNewModule, no module of this group\n");
            return true;
        }
        module->setProductionFlag(1);
        module->initProdData();
        g.notifyProperty(kPropModuleAdded, ostrel_base::EntityRef::create(g.MM(), module->getEntityId()));
        // True tells the group's own subscribers as well as the domain's, because the stack has
        // gained a module; setupArrived passes false and tells just the domain's.
        g.modelUpdateDone(true);
        return true;
    }

    static bool setupArrived(Group& g, Event*)
    {
        // The group and all its modules are flagged before initProductionData runs, because that
        // call starts every module's initProdData: whichever module goes first already finds the
        // others flagged.
        g.setProductionFlag(1);
        for (int32_t i = int32_t(g.getNumModules()) - 1; i >= 0; --i)
            if (Module* m = g.getModuleAt(uint32_t(i)))
                m->setProductionFlag(1);
        g.initProductionData();
        g.modelUpdateDone(false);
        return true;
    }

    static bool addModule(Group& g, Event* e)
    {
        auto* cmd = dynamic_cast<ModelEditCommand*>(e);
        Module* module = cmd ? dynamic_cast<Module*>(cmd->getModelObject()) : nullptr;
        // The class alone is not enough: the entity type must say module too. Anything else is
        // dropped here without reaching the base handler, since the row still answers true.
        if (module && module->getEntityId().type == Module::kEntityType)
            g.addModuleByCommand(module, cmd->getIndex(), cmd);
        return true;
    }

    // --- transport ---

    static bool clockStart(Group& g, Event*)
    {
        g.log("Group kClockStart, name: %s audioRec: %d midiRec: %d\n", textOf(g.getName()), int(g.audioRecEnable),
              int(g.midiRecEnable));
        g.beatCounter = -1;
        // The argument is a transport state: 1 for running, 0 for stopped. The start and stop rows
        // state it outright, while followTransport asks the engine for it.
        g.updateAudioRecording(1);
        g.updateMidiRecording(1);
        return true;
    }

    static bool clockStop(Group& g, Event*)
    {
        g.log("Group kClockStop\n");
        g.updateAudioRecording(0);
        g.updateMidiRecording(0);
        return true;
    }

    static bool clockReset(Group& g, Event* e)
    {
        // With no exception given, an active output module hears the reset together with the other
        // modules; locate leaves it out because it delivers that event to it separately.
        g.forwardToActiveModules(e, nullptr);
        if (g.timeline)
            g.timeline->reset();
        g.playlistReset();
        return true;
    }

    static bool locate(Group& g, Event* e)
    {
        auto* clock = dynamic_cast<ClockMessage*>(e);
        if (!clock) {
            g.logError("Group.handleEvent, locate without a position, type: %d\n", int(e->getType()));
            return true;
        }
        const double beat = clock->getPosition();
        // The output module hears the locate at once, before the choice between acting now and
        // deferring, and whatever its production flag says. The other modules hear it in this call
        // only on the immediate path below.
        if (g.groupOut)
            g.groupOut->handleEvent(e, nullptr, nullptr);
        g.log("Group.handleEvent, clock locate! (%f)\n", beat);
        const bool clockStack = g.groupType == kClockGroup;
        if (clockStack)
            g.log("Group.handleEvent, locate CLOCK STACK! (%f) cvOffset: %d\n", beat, int(g.cvOffset));
        // A nonzero frame defers the locate. With frame 64 and cvOffset 0, pendingFrame becomes
        // 64; with frame 64 and cvOffset 128 it becomes 128. Frame 0 skips this block and the
        // timeline, the playlist and the modules move right away.
        if (const int32_t frame = int32_t(clock->getIntValue()); frame != 0) {
            // The render splits its cycle at pendingFrame and locates between the parts. The
            // beat's offset names that frame; without one this cycle (0) the message's own
            // frame does, or the locate would wait for some later split.
            g.pendingFrame = g.cvOffset >= 1 ? g.cvOffset : frame;
            g.pendingLocateBeat = beat;
            return true;
        }
        if (g.timeline)
            g.timeline->locate(beat);
        g.playlistLocate(beat);
        // The output module has heard it already.
        if (!clockStack)
            g.forwardToActiveModules(e, g.groupOut);
        return true;
    }

    static bool recordStarted(Group& g, Event*)
    {
        g.log("Group, kTransportRecordStarted: %s\n", textOf(g.getName()));
        g.followTransport();
        return true;
    }

    static bool recordEnded(Group& g, Event*)
    {
        g.log("Group, kTransportRecordEnded\n");
        g.followTransport();
        return true;
    }

    static bool firstRender(Group& g, Event*)
    {
        g.startFirstRender();
        return true;
    }

    // --- the timeline's preset switches (render thread) ---

    static bool timelinePresetStart(Group& g, Event*)
    {
        // With no active arrangement the event is still consumed, just without effect. Otherwise
        // the row only notes what is due and at which frame; the track state itself is not touched
        // here.
        if (g.isTimelineArrangementActive()) {
            g.pendingFrame = g.cvOffset;
            g.pendingTrackEnable = 1;
        }
        return true;
    }

    static bool allTracksOff(Group& g, Event*)
    {
        // Every module in the list is switched off, in production or not, so one that goes live
        // afterwards does not start with its track still on through having missed the event.
        for (uint32_t i = 0; i < g.getNumModules(); ++i)
            if (Module* m = g.getModuleAt(i))
                m->setTrackEnabled(0);
        return true;
    }

    static bool timelineSetPreset(Group& g, Event* e)
    {
        auto* presetId = dynamic_cast<Integer*>(valueObjectOf(e));
        if (!presetId) {
            g.logError("Group.handleEvent, kTimelineSetPreset without a preset id\n");
            return true;
        }
        // Withdraws a track enable that timelinePresetStart may have left pending, so that the
        // preset switch is what happens at the pending frame.
        g.pendingTrackEnable = 0;
        g.forcePresetSwitch = 1;
        // The timeline names a preset by its id, while the group switches by position. Positions
        // shift when presets are moved or deleted, so the id is translated when the event arrives:
        // if the preset with id 12 now stands at position 3, nextPresetNum becomes 3.
        const int32_t num = g.getPresetNumForPresetId(presetId->getValue());
        g.nextPresetNum = num;
        g.log("Group, timeline set preset, this: %s gid: %d pid: %d num: %d cvOffset: %d\n", textOf(g.getName()),
              int(g.getGroupNumFromEid()), int(presetId->getValue()), int(num), int(g.cvOffset));
        g.log("Group.handleEvent, kTimelineSetPreset **CALL SET PRESET**\n");
        g.pendingFrame = g.cvOffset;
        g.publishPresetInt(kPropCurrPreset, num);
        return true;
    }

    static bool timelinePresetEnd(Group& g, Event*)
    {
        // As with the switch, the end of a preset is only noted here, with its frame, and left for
        // the render to carry out.
        g.pendingFrame = g.cvOffset;
        g.pendingPresetEnd = 1;
        return true;
    }

    // --- assignments and learn ---

    static bool computerKey(Group& g, Event* e)
    {
        g.handlePresetKeyEvent(e);
        return true;
    }

    static bool midi(Group& g, Event* e)
    {
        g.handlePresetMidiEvent(e);
        return true;
    }

    // Answering true is the point: these types stop here instead of going on to the base class
    // handler.
    static bool ignored(Group&, Event*) { return true; }

    static bool fileMessage(Group& g, Event* e)
    {
        // The one row that can answer false: an event that has the type but not the class goes on
        // to the base handler, where the other rows swallow such an event.
        if (!dynamic_cast<ostrel_event::FileMessage*>(e))
            return false;
        g.forwardEventToAllModules(e);
        return true;
    }

    static bool learnRequest(Group& g, Event* e)
    {
        // Arms MIDI learn. The request is retained and replaces an earlier one; handleMidiLearn
        // reads the preset number from it and releases it once a note or program change has been
        // bound, so until then each MIDI event is offered to learn first.
        g.setLastCommand(e);
        return true;
    }

    static bool propertyChanged(Group& g, Event* e)
    {
        auto* msg = dynamic_cast<ostrel_event::PropertyChangedMessage*>(e);
        // The output module takes the value under the same property id. Other properties, and a
        // group without an output module, leave nothing to do, but the event still counts as
        // handled.
        if (msg && msg->getPropertyId() == kPropOutputSolo && g.groupOut)
            g.groupOut->setProperty(kPropOutputSolo, msg->getValueObject(), nullptr);
        return true;
    }

    // --- preset edits from the interface ---

    static bool nextPreset(Group& g, Event* e)
    {
        // The interface's select command carries the preset in its own field.
        auto* cmd = dynamic_cast<ostrel_event::PresetCommand*>(e);
        g.setNextPresetNumParam(cmd ? int32_t(cmd->getSelectNum()) : int32_t(valueOf(e)));
        return true;
    }

    static bool deletePreset(Group& g, Event* e)
    {
        // The answer to a deletion can carry the same type as the request. Being a message and not
        // a command, it ends here; acting on it would delete a second preset.
        if (!e->isCommand())
            return true;
        auto* cmd = dynamic_cast<ostrel_event::PresetCommand*>(e);
        // Read for the answer only, so that the requester can match it to its request:
        // deleteCurrPreset takes no number and works on the group's current preset.
        const uint32_t value = cmd ? cmd->getPresetNum() : uint32_t(valueOf(e));
        // A refused deletion (the last preset) is not reported as done.
        if (g.deleteCurrPreset())
            g.answerPresetDeleted(sourceOf(e), value);
        return true;
    }

    static bool snapshotPreset(Group& g, Event* e)
    {
        // The snapshot is taken first, so the number, name and id read below for the answer
        // describe the group as the snapshot leaves it.
        g.snapshotPreset();
        Domain* domain = g.getDomain();
        if (!domain)
            return true;
        PresetDetail* current = g.getCurrentPresetDetail();
        ostrel_base::String* name = current ? current->getName() : nullptr;
        // The answer carries its own copy of the name, since it is read later and perhaps in
        // another domain, while the preset's string stays in use here. Without a current preset
        // the name is null and the id is kNoPresetId.
        Object* nameCopy = name ? name->cloneWithMemoryManager(g.MM()) : nullptr;
        domain->postEvent(ostrel_event::PresetMessage::create1108(
            g.MM(), g.getEntityId(), sourceOf(e), uint32_t(g.currPresetNum), nameCopy,
            current ? current->getPresetId() : ostrel_event::PresetMessage::kNoPresetId, 1, 0));
        return true;
    }

    static bool duplicatePreset(Group& g, Event*)
    {
        g.dupPreset();
        return true;
    }

    // --- module and preset moves ---

    static bool moveModule(Group& g, Event* e)
    {
        auto* cmd = dynamic_cast<ModelEditCommand*>(e);
        if (!cmd)
            return true;
        g.log("Group.handleEvent, move module!\n");
        const int32_t from = cmd->getIndex();
        const int32_t to = cmd->getIndex2();
        const int32_t n = int32_t(g.getNumModules());
        // The command names the module both by id and by position, and the two must agree: if the
        // list has changed since the request was made, the module is no longer at `from`. The
        // target may equal the count, meaning past the end: with 4 modules, `from` runs from 0 to
        // 3 and `to` from 0 to 4. The test has to precede the move, which changes what stands at
        // `from`.
        Module* module = g.getModuleByNum(int32_t(cmd->getModelId().id));
        // moveModule refuses these and changes nothing: the interface must not be told of a move.
        const bool valid = module && from >= 0 && from < n && g.getModuleAt(uint32_t(from)) == module && to >= 0 &&
                           to <= n;
        g.moveModule(cmd->getModelId(), from, to);
        if (valid)
            g.answerMove(cmd->getSource(), int64_t(cmd->getValue()), ModelEditedMessage::kModuleMoved, from, to,
                         cmd->getModelId());
        return true;
    }

    static bool deleteModule(Group& g, Event* e)
    {
        if (auto* cmd = dynamic_cast<ModelEditCommand*>(e)) {
            // An undoable delete (its history number in the value) leaves a copy with the
            // dispatcher.
            if (cmd->getValue() != 0)
                g.parkModuleCopy(cmd->getModelId(), cmd->getValue());
            // The copy has to be parked before this call, because afterwards the id no longer
            // leads to a module of the group that could be copied.
            g.deleteModule(cmd->getModelId(), 1);
        }
        return true;
    }

    static bool movePreset(Group& g, Event* e)
    {
        auto* cmd = dynamic_cast<ModelEditCommand*>(e);
        if (!cmd)
            return true;
        const int32_t from = cmd->getIndex();
        const int32_t to = cmd->getIndex2();
        const int32_t count = int32_t(g.getNumPresets());
        // The same ranges as for a module move: with 8 presets, `from` runs from 0 to 7 and `to`
        // from 0 to 8. Presets are named by position alone here, so there is no id to check
        // against.
        const bool valid = from >= 0 && from < count && to >= 0 && to <= count;
        g.movePreset(from, to);
        if (valid)
            g.answerMove(cmd->getSource(), int64_t(cmd->getValue()), ModelEditedMessage::kPresetMoved, from, to);
        return true;
    }

    // --- track edits ---

    static bool trackEdit(Group& g, Event* e)
    {
        auto* cmd = dynamic_cast<ostrel_event::TrackEditCommand*>(e);
        if (!cmd)
            return true;
        g.log("Group.handleTrackEditCmd, type: %d\n", int(cmd->getType()));
        // applyTrackEdit does the edit on the timeline and answers a message or null; the group's
        // id is passed along because the message is built there and merely posted here.
        ostrel_event::TrackEditedMessage* answer = applyTrackEdit(g.timeline, cmd, g.getEntityId());
        if (!answer)
            return true;
        // Only an insert is answered.
        g.log("Group.handleTrackInsertCmd, prevClipId: %d newId: %d\n", int(cmd->getClipId()),
              int(answer->getClipId()));
        if (Domain* domain = g.getDomain())
            domain->postEvent(answer);
        return true;
    }
};

// Looks the type up in a fixed table and runs the matching row; an unknown type, or a row
// answering false, goes on to the base class. The two result words are not given to the rows, so
// an event handled by a row leaves them as the caller set them.
void Group::handleEvent(Event* event, uint64_t* result1, uint64_t* result2)
{
    if (!event)
        return;
    using R = EventRows;
    // Each type may appear once: the search ends at the first match, so a second row for the same
    // type would never run. The table is a compile-time constant, so looking up a clock event on
    // the render thread allocates nothing.
    static constexpr R::Row kRows[] = {
        {kClockBeat, &R::clockBeat},
        {uint32_t(kClockBarEvent), &R::clockBar},
        {kAudioBufferEmptied, &R::audioBufferBack},
        {kMidiBufferEmptied, &R::midiBufferBack},
        {kOlGroupAddNewModule, &R::moduleAdded},
        {kOlSetupForRendering, &R::setupArrived},
        {kAddModuleCommand, &R::addModule},
        {kClockStartEvent, &R::clockStart},
        {kClockStopEvent, &R::clockStop},
        {kClockReset, &R::clockReset},
        {ClockMessage::kClockLocate, &R::locate},
        {kRecordStartedEvent, &R::recordStarted},
        {kRecordEndedEvent, &R::recordEnded},
        {kFirstRenderSetup, &R::firstRender},
        {Timeline::kNoPreset, &R::timelinePresetStart},
        {kAllTracksOff, &R::allTracksOff},
        {Timeline::kSwitchPreset, &R::timelineSetPreset},
        {Timeline::kSamePresetNewBlock, &R::timelinePresetEnd},
        {ostrel_base::StandardMessage::kComputerKey, &R::computerKey},
        {ostrel_event::MidiEvent::kControlChange, &R::midi},
        {ostrel_event::MidiEvent::kNoteOn, &R::midi},
        {ostrel_event::MidiEvent::kProgramChange, &R::midi},
        {kSessionEvent, &R::ignored},
        {kClockOther, &R::ignored},
        {ostrel_event::FileMessage::kFileWillBeSaved, &R::fileMessage},
        {ostrel_event::FileMessage::kFileWasSaved, &R::fileMessage},
        {ostrel_event::FileMessage::kFileWasLoaded, &R::fileMessage},
        {kPresetLearnRequest, &R::learnRequest},
        {ostrel_event::PropertyChangedMessage::kPropertyChanged, &R::propertyChanged},
        {ostrel_event::PresetCommand::kSelectPreset, &R::nextPreset},
        {ostrel_event::PresetCommand::kDeletePreset, &R::deletePreset},
        {ostrel_event::PresetCommand::kSnapshotPreset, &R::snapshotPreset},
        {ostrel_event::PresetCommand::kDuplicatePreset, &R::duplicatePreset},
        {ModelEditedMessage::kModuleMoved, &R::moveModule},
        {ModelEditedMessage::kModuleDeleted, &R::deleteModule},
        {ModelEditedMessage::kPresetMoved, &R::movePreset},
        {ostrel_event::TrackEditCommand::kInsert, &R::trackEdit},
        {ostrel_event::TrackEditCommand::kMove, &R::trackEdit},
        {ostrel_event::TrackEditCommand::kDelete, &R::trackEdit},
        {ostrel_event::TrackEditCommand::kRestore, &R::trackEdit},
    };
    const uint32_t type = event->getType();
    for (const R::Row& row : kRows)
        if (row.type == type) {
            if (row.handle(*this, event))
                return;
            break;
        }
    CadmoModelObject::handleEvent(event, result1, result2);
}

// --- helpers of the rows ---

Module* Group::heldModule(Object* wrapper)
{
    // The pointer is compared, never followed, until it is known to be one of ours.
    auto* w = dynamic_cast<ostrel_base::PointerWrapper*>(wrapper);
    // The comparison relies on the address having been wrapped as a Module pointer, as
    // postAddNewModule does; the address of a base part of the object could differ and would not
    // be found. A null pointer skips the loop.
    void* pointer = w ? w->getPointer() : nullptr;
    for (uint32_t i = 0; pointer && i < getNumModules(); ++i)
        if (Module* m = getModuleAt(i); static_cast<void*>(m) == pointer)
            return m;
    return nullptr;
}

// Passing null for `except` reaches every active module. Inactive ones are skipped because their
// production data may not be set up yet.
void Group::forwardToActiveModules(Event* event, Module* except)
{
    for (uint32_t i = 0; i < getNumModules(); ++i)
        if (Module* m = getModuleAt(i); isActive(m) && m != except)
            m->handleEvent(event, nullptr, nullptr);
}

void Group::followTransport()
{
    // The engine's state decides, not the event that led here, so record start and record end
    // share this path. Without an engine the state counts as 0, stopped.
    const uint32_t running = engineContext ? engineContext->getTransportState() : 0;
    updateAudioRecording(running);
    updateMidiRecording(running);
}

// The engine acknowledges a finished set-up: to the group's subscribers (the stack's view
// lays out again) when `group` is set, and to the domain's own.
void Group::modelUpdateDone(bool group)
{
    // Only a CadmoDomain offers this acknowledgement; with any other domain, or none, nothing is
    // sent.
    auto* domain = dynamic_cast<CadmoDomain*>(getDomain());
    if (!domain)
        return;
    if (group)
        domain->notifyModelUpdateDone(getEntityId());
    domain->notifyModelUpdateDone(domain->getEntityId());
}

// The answer to a move: published to the group's subscribers and posted to the requester, as
// two messages (a published message may travel on in another domain's queue).
void Group::answerMove(const EntityId& requester, int64_t value, uint32_t type, int32_t from, int32_t to,
                       const EntityId& moved)
{
    Domain* domain = getDomain();
    if (!domain)
        return;
    // Each pass builds its own list, numbers and message, so the published and the posted answer
    // share no object: the first goes to the subscribers, the second to the requester.
    for (int copy = 0; copy < 2; ++copy) {
        ostrel_base::MemoryManager* mm = MM();
        ArrayList* list = ArrayList::create(mm, 2);
        list->add(Integer::create(mm, from));
        list->add(Integer::create(mm, to));
        ModelEditedMessage* answer =
            ModelEditedMessage::create(mm, type, value, getEntityId(), requester, moved, nullptr, list);
        if (copy == 0)
            domain->publishEvent(answer);
        else
            domain->postEvent(answer);
    }
}

// --- production subscriptions ---

void Group::initProductionData()
{
    // Stays false when there is no engine context, and the engine subscriptions are then skipped.
    bool named = false;
    const EntityId engineEid = engineContext ? engineContext->getEngineEid(&named) : EntityId{};
    log("Group.initProductionData, session: %p engine: %p\n", static_cast<void*>(session),
        engineContext ? static_cast<void*>(engineContext->getEngine()) : nullptr);
    Domain* domain = getDomain();
    if (named && domain) {
        log("Group.initProductionData, subscribe to events from engine: %d\n", int(engineEid.domain));
        // deInitProductionData walks the same table, so a type added to it is subscribed and
        // unsubscribed alike.
        for (uint32_t type : kEngineEventTypes)
            domain->subscribeToEventType(getEntityId(), engineEid, type);
    }
    // The output solo setting comes from the session, whose property change the propertyChanged
    // row passes to the output module. A group without a session makes its own groove mapper
    // instead.
    if (session) {
        // Only a session that is an entity can be subscribed to.
        if (const EntityId sid = sessionId(); domain && !(sid == EntityId{}))
            domain->subscribeToProperty(getEntityId(), sid, kPropOutputSolo);
    } else {
        createGrooveMapper();
    }
    // Fills the MIDI and key maps from the presets as they are now; for a computer key this also
    // subscribes the group to that key code, so getEntityId and the domain must already be valid.
    setupPresetAssignments();
    // Covers the modules present at set-up. One added later gets the same call from moduleAdded,
    // when its offline work has come back.
    for (uint32_t i = 0; i < getNumModules(); ++i)
        if (Module* m = getModuleAt(i))
            m->initProdData();
    log("Group.initProductionData, DONE\n");
}

void Group::deInitProductionData()
{
    log("Group.deInitProductionData\n");
    Domain* domain = getDomain();
    if (!domain)
        return;
    bool named = false;
    // The ids are asked for again, not remembered, so the engine context and the session must
    // still be in place when this runs; once either is cleared, its subscriptions are not found
    // and not removed.
    const EntityId engineEid = engineContext ? engineContext->getEngineEid(&named) : EntityId{};
    if (named)
        for (uint32_t type : kEngineEventTypes)
            domain->unsubscribeFromEventType(getEntityId(), engineEid, type);
    if (const EntityId sid = sessionId(); session && !(sid == EntityId{}))
        domain->unsubscribeFromProperty(getEntityId(), sid, kPropOutputSolo);
}

void Group::sendUndoRedo(uint32_t type)
{
    // Other types are dropped, so the relay cannot be used to publish arbitrary events in the
    // group's name.
    if (type != kUndoEvent && type != kRedoEvent)
        return;
    if (Domain* domain = getDomain())
        domain->publishEvent(
            ostrel_base::StandardMessage::create(MM(), type, getEntityId(), getEntityId(), nullptr, nullptr));
}

// --- offline work ---

int32_t Group::handleOfflineEvent(Event* event)
{
    // Answers 1 when the work was done and 0 when the event is no offline command, its type is
    // unknown here or its module is not found; an export passes on its own result.
    auto* cmd = dynamic_cast<OfflineCommand*>(event);
    if (!cmd)
        return 0;
    log("Group.handleOfflineEvent, type: %d\n", int(cmd->getType()));
    // The work runs on the thread of the domain the command was sent to, whose memory the
    // messages are built from. Another thread is an error worth a line; the work still runs,
    // from the memory of the thread's own domain.
    Domain* domain = Domain::getCurrentDomain();
    const uint32_t named = cmd->getTarget().domain;
    if (!domain || domain->getDomainId() != named)
        logError("MEM ERR, GROUP HANDLE OFFLINE, WRONG DOMAIN, offlineDom: %p thread: %p\n",
                 reinterpret_cast<void*>(uintptr_t(named)), static_cast<void*>(domain));
    // The argument object is the list the work fills with messages for the interface, the value
    // object its input. Some commands carry an EntityRef as their value instead: `args` is then
    // null, and those cases cast the value object themselves.
    auto* messages = dynamic_cast<ArrayList*>(cmd->getArgObject());
    auto* args = dynamic_cast<ArrayList*>(cmd->getValueObject());
    switch (cmd->getType()) {
    case OfflineCommand::kOlExportGroup:
        return olhExportGroup(domain, cmd);
    case kOlGroupAddNewModule:
        log("Group.handleOFFLINEEvent kOlGroupAddNewModule\n");
        return olhAddNewModule(domain, messages, args);
    case kOlSetupForRendering: {
        log("Group.handleOFFLINEEvent kOlSetupGroupForRender\n");
        // Item 1 (an integer) has no use here.
        auto* context = dynamic_cast<RenderContext*>(wrappedItem<Object>(args, 0));
        // Missing arguments do not stop the work: an absent context arrives as null, an absent
        // item 2 as 0 and an absent item 3 as the default id.
        OLH_SetupForRendering(domain, messages, refItem(args, 3), context, uint32_t(longItem(args, 2)));
        return 1;
    }
    case kOlBuildAllUiUpdates: {
        auto* target = dynamic_cast<ostrel_base::EntityRef*>(cmd->getValueObject());
        const EntityId ui = target ? target->getEntityId() : EntityId{};
        log("Group.handleOFFLINEEvent kOlBuildAllUiUpdateMessages, UI DOM: %d\n", int(ui.domain));
        OLH_buildAllUiUpdateMessages(domain, messages, ui);
        return 1;
    }
    case kOlGenRtaReport: {
        log("Group.handleOFFLINEEvent kOlGenRtaReport\n");
        auto* target = dynamic_cast<ostrel_base::EntityRef*>(cmd->getValueObject());
        // The receiver of the report is looked for in the value object, then in the argument
        // object; if neither holds a reference, the report goes to the sender of the command.
        if (!target)
            target = dynamic_cast<ostrel_base::EntityRef*>(cmd->getArgObject());
        olh_genRtaReport(domain, target ? target->getEntityId() : cmd->getSource());
        return 1;
    }
    default:
        return 0;
    }
}

int32_t Group::olhAddNewModule(Domain* domain, ArrayList* messages, ArrayList* args)
{
    // The positions read here are those postAddNewModule wrote: module, flag, index, command
    // value, requester and, if present, the extra events. A change to one side needs the same
    // change on the other.
    Module* module = heldModule(listItem<Object>(args, 0));
    if (!module) {
        logError("Group.handleOFFLINEEvent kOlGroupAddNewModule, no module of this group\n");
        return 0;
    }
    const uint32_t flag = uint32_t(longItem(args, 1));
    const int32_t index = int32_t(longItem(args, 2));
    const int64_t data = longItem(args, 3);
    const EntityId ui = refItem(args, 4);
    const EntityId eid = module->getEntityId();
    log("***Group.addModule (%p : %s), index: %d new Eid: %d.%d.%d.%d\n", static_cast<void*>(module),
        textOf(module->getName()), int(index), int(eid.domain), int(eid.scope), int(eid.type), int(eid.id));
    // Item 5 is there only when the command brought extra events; without it listItem answers
    // null, and that is what the module receives.
    module->olh_setupForRendering(domain, messages, ui, engineContext, currPresetNum, int32_t(getNumPresets()), index,
                                  uint32_t(data), flag, listItem<ArrayList>(args, 5));
    log("***Group.addModule DONE\n");
    return 1;
}

void Group::addModuleByCommand(Module* module, int32_t index, Event* command)
{
    if (!module || !modules)
        return;
    const int32_t count = int32_t(getNumModules());
    // A negative index becomes the last module's present position: with 3 modules, -1 turns into
    // 2. With fewer than two modules there is no such place, so -1 is kept. An index equal to the
    // count is accepted, and 4 with 3 modules becomes -1, which leaves the placing to addModule.
    if (index < 0) {
        index = count - 1;
        if (index < 1) {
            logWarning("Group, unexpected index for add module to group: %d\n", int(index));
            index = -1;
        }
    } else if (index > count) {
        index = -1;
    }
    // The module has to be in the list before the offline command is posted, because heldModule
    // looks for it there twice: when the offline work starts and when the command comes back.
    addModule(module, index);
    setupPresetBoundaryReference();
    if (Patchbay* pb = Patchbay::cast(getEngine()))
        pb->addModule(module);
    // The count is read again after the insertion, so -1 is reported as the last position: a group
    // grown from 3 to 4 modules reports 3.
    postAddNewModule(module, index < 0 ? int32_t(getNumModules()) - 1 : index, command);
}

// The offline half of adding: the dispatcher runs the module's set-up on its own thread and
// hands the interface messages back.
void Group::postAddNewModule(Module* module, int32_t index, Event* command)
{
    // The domain of the calling thread, not getDomain(): its id goes into the command below, and
    // it does the posting. On a thread without a domain the module stays in the list but no set-up
    // is requested.
    Domain* domain = Domain::getCurrentDomain();
    if (!domain)
        return;
    ostrel_base::MemoryManager* mm = MM();
    auto* cmd = dynamic_cast<ModelEditCommand*>(command);
    ArrayList* args = ArrayList::create(mm, 6);
    args->add(ostrel_base::PointerWrapper::create(mm, module));
    // Bit 0 of the command's flags turns the value off: flags 3 give 0, flags 2 give 1. Without a
    // command it is 1.
    args->add(Integer::create(mm, cmd && (cmd->getFlags() & 1u) ? 0 : 1));
    args->add(Integer::create(mm, index));
    args->add(ostrel_base::Long::create(mm, cmd ? int64_t(cmd->getValue()) : 0));
    args->add(ostrel_base::EntityRef::create(mm, cmd ? cmd->getSource() : EntityId{}));
    // The only optional item, so it has to stay last; in an earlier place its absence would shift
    // the positions olhAddNewModule reads.
    if (cmd && cmd->getExtraEvents())
        args->add(cmd->getExtraEvents());
    const EntityId groupDomain{uint16_t(domain->getDomainId()), 0, 1, 1};
    // The message list starts out empty and is filled by the offline work; `args` travels in the
    // same command, which is how moduleAdded can read the module from item 0 when it returns.
    OfflineCommand* offline = OfflineCommand::create(mm, getEntityId(), kDispatcherEntity, groupDomain,
                                                     kOlGroupAddNewModule,
                                                     ArrayList::create(mm, kAddMsgListCapacity), args);
    offline->setData(this);
    offline->setFlags(OfflineCommand::kModelWorkFlags);
    domain->postEvent(offline);
}

} // namespace ostrel_model
