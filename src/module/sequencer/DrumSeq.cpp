// The drum sequencer: its definition and the positions of its own rows, lifecycle and its
// stream segment (the track-name list), the track-name and track-count properties, parameter
// changes (sequence size, track clear, group edits of the velocity arrays) and the step copies
// that carry the sixteen tracks. The render, step entry and realtime recording are in
// DrumSeqRender.cpp.

#include "module/sequencer/DrumSeq.h"

#include "module/midi/ItemLabels.h"
#include "module/sequencer/SeqRows.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/ParamValueArray.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "event/PropertyChangedMessage.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/NoteTracker.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/Port.h"

#include <atomic>
#include <cstdio>

namespace ostrel_module {

using ostrel_base::ArrayList;
using ostrel_base::Integer;
using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::ParamValue;
using ostrel_base::String;
using ostrel_model::ModuleMeta;
using ostrel_model::ParamMeta;
using ostrel_model::Port;

namespace {

using D = DrumSeq;

// The fourth number of a row is the port's index. The port reference rows in kDrumSeqRows repeat
// it as their minimum, 6 for Divide In, 2 for Gate Out and 0 for MIDI Out, so the two tables have
// to change together.
constexpr SeqDefPortRow kDrumSeqPorts[] = {
    {"Clock In", Port::kTypeClock, Port::kDirInput, 0, D::kClockInPortId},
    {"Trigger In", Port::kTypeCv, Port::kDirInput, 1, D::kTriggerInPortId},
    {"Divide In", Port::kTypeCv, Port::kDirInput, 6, D::kDivideInPortId},
    {"MIDI In", Port::kTypeMidi, Port::kDirInput, 0, D::kMidiInPortId},
    {"Gate Out", Port::kTypeCv, Port::kDirOutput, 2, D::kGateOutPortId},
    {"MIDI Out", Port::kTypeMidi, Port::kDirOutput, 0, D::kMidiOutPortId},
};

constexpr uint32_t kDrumSeqTrackFlags = 0x1004c;

// One velocity row: sixteen steps from 0 to 1, with a default of 0. The sixteen is the size at
// definition only; sizeStepArrays sets the array size again when the sequence size changes.
#define DRUM_SEQ_TRACK(id, name) {id, name, nullptr, kDrumSeqTrackFlags, 16, SeqDefKind::kFloat, 0.0f, 1.0f, 0.0f}

// In definition order, after the note sequencer's rows. For port references the minimum is
// the index of the port the row stands for.
constexpr SeqDefParamRow kDrumSeqRows[] = {
    {D::kTrackMute, "Track Mute", "Sub Mute", 12, 16, SeqDefKind::kInt, 0, 1, 0},
    {D::kTrackClear, "Track Clear", nullptr, 12, 16, SeqDefKind::kInt, 0, 1, 0},
    DRUM_SEQ_TRACK(359, "DrumSeqValue1"),
    DRUM_SEQ_TRACK(360, "DrumSeqValue2"),
    DRUM_SEQ_TRACK(361, "DrumSeqValue3"),
    DRUM_SEQ_TRACK(362, "DrumSeqValue4"),
    DRUM_SEQ_TRACK(363, "DrumSeqValue5"),
    DRUM_SEQ_TRACK(364, "DrumSeqValue6"),
    DRUM_SEQ_TRACK(365, "DrumSeqValue7"),
    DRUM_SEQ_TRACK(366, "DrumSeqValue8"),
    DRUM_SEQ_TRACK(726, "DrumSeqValue9"),
    DRUM_SEQ_TRACK(727, "DrumSeqValue10"),
    DRUM_SEQ_TRACK(728, "DrumSeqValue11"),
    DRUM_SEQ_TRACK(729, "DrumSeqValue12"),
    DRUM_SEQ_TRACK(730, "DrumSeqValue13"),
    DRUM_SEQ_TRACK(731, "DrumSeqValue14"),
    DRUM_SEQ_TRACK(732, "DrumSeqValue15"),
    DRUM_SEQ_TRACK(733, "DrumSeqValue16"),
    {D::kGateLength, "Gate Length", nullptr, 4, 16, SeqDefKind::kFloat, 0.0f, 0.95f, 0.5f},
    {D::kOutChannel, "Out Channel", nullptr, 32, 3, SeqDefKind::kInt, 0, 15, 0},
    {D::kVelMainScale, "Vel Main Scale", nullptr, 4, 16, SeqDefKind::kFloat, 0.0f, 1.0f, 1.0f},
    {D::kVelAuxScale, "Vel Aux Scale", nullptr, 4, 2, SeqDefKind::kFloat, -1.0f, 1.0f, 1.0f},
    {D::kMidiTrackCh, "MIDI TrackCh", nullptr, 32, 16, SeqDefKind::kInt, 1, 16, 1},
    {D::kDefaultVelocity, "Default Velocity", nullptr, 4, 0, SeqDefKind::kFloat, 0.0f, 1.0f, 1.0f},
    {D::kDivideInPort, "Divide In A", nullptr, 192, 1, SeqDefKind::kPortRef, 6, 0, 0},
    {D::kGateOutPort, "Gate Out 1", nullptr, 192, 1, SeqDefKind::kPortRef, 2, 0, 0},
    {D::kMidiMainOut, "MIDI Main Out", nullptr, 192, 1, SeqDefKind::kPortRef, 0, 0, 0},
};
#undef DRUM_SEQ_TRACK
// Two track rows, sixteen velocity rows and nine others make 27, so the last row is 26, as the
// assertion below expects.
constexpr int32_t kDrumSeqRowCount = int32_t(sizeof kDrumSeqRows / sizeof kDrumSeqRows[0]);

// Row of each id below 800 (-1 for none): a position on the render path costs one table read.
constexpr uint32_t kDrumSeqIdTableSize = 800;
// An int8_t holds row numbers up to 127, well above the 27 rows here, and leaves -1 free to mean
// that an id has no row.
struct DrumSeqRowTable {
    int8_t rows[kDrumSeqIdTableSize];
};
// Turns the row list round, from row to id into id to row. It runs at compile time, so an id of
// 800 or more would write outside the array and stop the build instead of failing at run time.
constexpr DrumSeqRowTable drumSeqMakeRowTable()
{
    DrumSeqRowTable t{};
    for (int8_t& r : t.rows)
        r = -1;
    // If two rows had the same id, the later one would win and the earlier row could no longer be
    // found by id.
    for (int32_t i = 0; i < kDrumSeqRowCount; ++i)
        t.rows[kDrumSeqRows[i].id] = int8_t(i);
    return t;
}
constexpr DrumSeqRowTable kDrumSeqRowOfId = drumSeqMakeRowTable();
// Pins the first row, the first and last velocity rows, the last row and one id without a row.
// Inserting or moving a row shifts these numbers, and the build stops until they are brought in
// line.
static_assert(kDrumSeqRowOfId.rows[D::kTrackMute] == 0 && kDrumSeqRowOfId.rows[359] == 2 &&
              kDrumSeqRowOfId.rows[733] == 17 && kDrumSeqRowOfId.rows[D::kMidiMainOut] == 26 &&
              kDrumSeqRowOfId.rows[21] == -1);

// The position of the first own row, recorded by the first createModuleMeta of the process
// (the dispatcher's, at start-up, before any drum sequencer renders); read-only afterwards.
std::atomic<int32_t> gDrumSeqFirstOwn{-1};

} // namespace

// --- definition ---

uint32_t DrumSeq::trackParamId(uint32_t track)
{
    // 0 is the answer for a track that does not exist; setTrackStepQuiet tests for it before it
    // writes.
    if (track >= kTracks)
        return 0;
    // The sixteen ids lie in two separate runs of eight. Track 8 gives 718 + 8 = 726 and track 15
    // gives 733, the ids of the rows DrumSeqValue9 and DrumSeqValue16.
    return track < 8 ? kFirstTrackValue + track : 718 + track;
}

// The reverse of trackParamId. paramWasSet also uses it as the test for whether a parameter is a
// velocity array at all.
int32_t DrumSeq::trackOfParam(uint32_t paramId)
{
    if (paramId >= kFirstTrackValue && paramId < kFirstTrackValue + 8)
        return int32_t(paramId - kFirstTrackValue);
    // The second run continues the count at 8: the id kNinthTrackValue + 2 gives track 10.
    if (paramId >= kNinthTrackValue && paramId < kNinthTrackValue + 8)
        return int32_t(paramId - kNinthTrackValue + 8);
    return -1;
}

// Finds a parameter's position without a search: the position of the first own row plus the row
// within kDrumSeqRows. This holds only while the own rows are defined in one block and in table
// order.
int32_t DrumSeq::ownParamPosition(uint32_t paramId)
{
    const int32_t first = gDrumSeqFirstOwn.load(std::memory_order_relaxed);
    const int32_t row = paramId < kDrumSeqIdTableSize ? kDrumSeqRowOfId.rows[paramId] : -1;
    // With a first own position of 100, id 361 is row 4 and so lies at 104. The result is -1 for
    // an id that has no own row, and for every id until the first definition has been made.
    return first < 0 || row < 0 ? -1 : first + row;
}

int32_t DrumSeq::trackValueIndex(uint32_t track) { return ownParamPosition(trackParamId(track)); }

// Builds the definition in a fixed order: ports, common parameters, the note sequencer's, then the
// own rows. Positions follow from this order, so a parameter added to an earlier group moves all
// own rows, which the recorded first position takes into account.
ModuleMeta* DrumSeq::createModuleMeta(MemoryManager* mm)
{
    ModuleMeta* meta = ModuleMeta::create(mm);
    if (!meta)
        return nullptr;
    meta->setNames(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName});
    defineSeqPorts(meta, mm, kDrumSeqPorts, sizeof kDrumSeqPorts / sizeof kDrumSeqPorts[0]);
    Sequencer::addCommonParams(meta);
    NoteSequencer::addNoteSeqParams(meta);
    int32_t expected = -1;
    // The parameter count before the own rows are added is the position the first of them will
    // get. The exchange succeeds only while the value is still -1, so later calls leave it alone;
    // they must arrive at the same count for the positions to fit their definitions too.
    gDrumSeqFirstOwn.compare_exchange_strong(expected, int32_t(meta->getParamCount()));
    defineSeqParams(meta, kDrumSeqRows, sizeof kDrumSeqRows / sizeof kDrumSeqRows[0]);
    meta->finalize();
    // The note sequencer's definitions as a drum sequencer uses them: a gate of half the step
    // by default, and one key, octave and base note for each track.
    for (uint32_t t = 0; t < kTracks; ++t)
        if (ParamMeta* p = meta->getParamMetaById(trackParamId(t)))
            p->setRandomizePercent(kTrackValueRandomizePercent);
    // Changes the inherited definition in this meta object only, after the note sequencer has
    // added it with its own values.
    if (ParamMeta* p = meta->getParamMetaById(kGateLen))
        p->setDefaultFloat(0.5f);
    // The panel's timing tabs run from gate length to random jump: learn, modulation ranges and
    // randomising reach all seven.
    if (ParamMeta* p = meta->getParamMetaById(kTimingEditMode))
        p->setMaxInt(kDrumTimingEditModes - 1);
    if (ParamMeta* p = meta->getParamMetaById(kKey))
        p->setArraySize(kTracks);
    for (uint32_t id : {kOctave, kBaseNoteNumber})
        if (ParamMeta* p = meta->getParamMetaById(id)) {
            p->setArraySize(kTracks);
            p->setFlags(0x10c);
        }
    // Comes after the randomize percentages and array sizes have been changed, so the list is
    // built from the final definitions.
    meta->buildRandomizableParamList();
    return meta;
}

// --- lifecycle ---

Object* DrumSeq::cloneWithMemoryManager(MemoryManager* mm)
{
    log("DrumSeq.clone (w/ memmgr)\n");
    DrumSeq* copy = cloneAs<DrumSeq>(mm);
    if (!copy)
        return nullptr;
    // The list that cloneAs left in the copy is let go and replaced by one made with the target's
    // memory manager, so that renaming a track in one module does not rename it in the other.
    ostrel_base::releaseAndClear(copy->trackNames);
    copy->trackNames = copyItemList(trackNames, mm, kTracks);
    return copy;
}

void DrumSeq::initSelf()
{
    // The base comes first because initOwnState works on its list of sounding notes.
    NoteSequencer::initSelf();
    initOwnState();
}

// Shared by initSelf and initFromStream. It releases what is held before creating anew, so it may
// run more than once on the same object without leaking.
void DrumSeq::initOwnState()
{
    MemoryManager* mm = MM();
    releaseOwnObjects();
    trackNames = makeItemList(mm, kTracks);
    ostrel_base::assignRetained(stepEntryTracker, ostrel_model::NoteTracker::create(mm));
    ostrel_base::assignRetained(enteredNotes, ArrayList::create(mm, kEnteredNotesCapacity));
    // One pending note a track, none sounding.
    if (ArrayList* pending = getSoundingNotes()) {
        // The list ends up with sixteen null entries, so that a track number can be used directly
        // as its index.
        pending->removeAll();
        for (uint32_t t = 0; t < kTracks; ++t)
            pending->set(t, nullptr);
    }
    // Fewer tracks may be playing than are stored: clearSeq stops at trackCount, while names, step
    // copies and array sizes cover all kTracks.
    trackCount = kPlayingTracks;
    prevGate = 0.0f;
    prevGateCopy = 0.0f;
    for (uint32_t& w : gridPageState)
        w = 0;
    for (uint32_t& f : padFlags)
        f = 0;
    bypassSilenced = 0;
}

// Each pointer is cleared as it is released, so a second call, such as deInit after initOwnState,
// finds nothing left to release twice. An object added to the class as an owned member belongs
// both here and in traverse.
void DrumSeq::releaseOwnObjects()
{
    ostrel_base::releaseAndClear(trackNames);
    ostrel_base::releaseAndClear(stepEntryTracker);
    ostrel_base::releaseAndClear(enteredNotes);
    ostrel_base::releaseAndClear(importMap);
}

void DrumSeq::deInit()
{
    // Own objects go before the base's, the reverse of the order in initSelf.
    releaseOwnObjects();
    NoteSequencer::deInit();
}

void DrumSeq::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    NoteSequencer::traverse(visitor, arg);
    for (Object* o : {static_cast<Object*>(trackNames), static_cast<Object*>(stepEntryTracker),
                      static_cast<Object*>(enteredNotes), static_cast<Object*>(importMap)})
        if (o)
            visitor->visit(o, arg);
}

void DrumSeq::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    NoteSequencer::initFromStream(in, refNum);
    // Has to come before the names are read: it creates the list of fresh names that
    // adoptReadNames writes into, and run afterwards it would throw the read names away.
    initOwnState();
    // Reading mirrors writeToStream: the note sequencer's part, then the own segment, whose
    // content is the reference to the name list.
    in->nextSegment();
    adoptReadNames(in->readHeldObjectRef());
}

// Takes over the reference it is given and releases it on each path with an object. The names are
// copied into the module's own list rather than the read list being kept, so a list of odd length
// never becomes trackNames.
void DrumSeq::adoptReadNames(Object* read)
{
    auto* list = dynamic_cast<ArrayList*>(read);
    if (!list) {
        // No list (or something else under its reference): the fresh names stay.
        if (read) {
            logWarning("DrumSeq.initFromStream, the track names are not a list, left out\n");
            read->release();
        }
        return;
    }
    const uint32_t stored = list->size();
    if (stored > kTracks)
        logWarning("DrumSeq.initFromStream, %u track names for %u tracks, the rest left out\n", unsigned(stored),
                   unsigned(kTracks));
    MemoryManager* mm = MM();
    // Bounded by both counts: a list of eight fills tracks 0 to 7, and one of twenty is cut after
    // the sixteenth.
    for (uint32_t t = 0; t < kTracks && t < stored; ++t)
        setItemText(trackNames, t, list->get(t), mm);
    list->release();
    if (stored >= kTracks)
        return;
    // Files of older writers kept the names of eight tracks only.
    for (uint32_t t = kStoredNamesOfOldFiles; t < kTracks; ++t) {
        char text[16];
        // Names count from 1 while tracks count from 0, so index 8 becomes Track 9. The longest,
        // Track 16, needs nine bytes with its terminator and fits the buffer.
        std::snprintf(text, sizeof text, "Track %u", unsigned(t + 1));
        trackNames->set(t, String::create(mm, text));
    }
}

void DrumSeq::writeReferencedObjects(ostrel_base::ObjectOutputStream* out)
{
    // The list itself is written here; writeToStream stores only a reference to it.
    NoteSequencer::writeReferencedObjects(out);
    if (trackNames)
        out->writeObject(trackNames);
}

void DrumSeq::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    NoteSequencer::writeToStream(out);
    // kSegmentSize has to match what follows the header. Anything more written here needs a larger
    // size and a matching read, in the same order, in initFromStream.
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeObjectRef(trackNames);
}

uint32_t DrumSeq::totalStreamSize() { return NoteSequencer::totalStreamSize() + ostrel_base::totalStreamSizeOf(trackNames); }

// --- properties ---

String* DrumSeq::getTrackName(uint32_t track)
{
    // The string returned still belongs to the list, so the callers that pass it on clone it
    // first. The result is null without a list or when the entry is not a string.
    return trackNames ? dynamic_cast<String*>(trackNames->get(track)) : nullptr;
}

void DrumSeq::setProperty(uint32_t propertyId, Object* value, Object* args)
{
    // An index of -1 stands for a call without one; itemIndexOf is given args as well to find the
    // track. What setOwnProperty does not know goes on to the note sequencer.
    if (!setOwnProperty(propertyId, -1, value, args))
        NoteSequencer::setProperty(propertyId, value, args);
}

void DrumSeq::setIndexedProperty(uint32_t propertyId, int32_t index, Object* value, Object* args)
{
    if (!setOwnProperty(propertyId, index, value, args))
        NoteSequencer::setIndexedProperty(propertyId, index, value, args);
}

bool DrumSeq::setOwnProperty(uint32_t propertyId, int32_t index, Object* value, Object* args)
{
    switch (propertyId) {
    case kPropTrackName: {
        uint32_t track = 0;
        // Only the sixteen tracks have names: an index from outside never grows the list.
        if (itemIndexOf(this, "DrumSeq.setProperty, kTrackName", args, index, kTracks, &track))
            setItemText(trackNames, track, value, MM());
        // True means the property is one of the drum sequencer's, not that a name was set. A
        // refused index ends here too and is not offered to the note sequencer.
        return true;
    }
    case kPropImportMidiEvents: {
        auto* events = dynamic_cast<ArrayList*>(value);
        if (events)
            parseMidiEvents(events);
        else
            logWarning("DrumSeq.setProperty, MIDI events expected\n");
        return true;
    }
    default:
        return false;
    }
}

Object* DrumSeq::getProperty(uint32_t propertyId, Object* args)
{
    bool own = false;
    // The flag is needed because null is also a valid answer, as for a track without a name; only
    // an unknown property may fall through to the base.
    Object* value = getOwnProperty(propertyId, -1, args, &own);
    return own ? value : NoteSequencer::getProperty(propertyId, args);
}

Object* DrumSeq::getIndexedProperty(uint32_t propertyId, int32_t index, Object* args)
{
    bool own = false;
    Object* value = getOwnProperty(propertyId, index, args, &own);
    return own ? value : NoteSequencer::getIndexedProperty(propertyId, index, args);
}

Object* DrumSeq::getOwnProperty(uint32_t propertyId, int32_t index, Object* args, bool* own)
{
    *own = propertyId == kPropTrackCount || propertyId == kPropTrackName;
    if (!*own)
        return nullptr;
    log("DrumSeq.getProp: %d\n", int(propertyId));
    // The count can only be read here: setOwnProperty has no case for it, so setting it is left to
    // the note sequencer.
    if (propertyId == kPropTrackCount)
        return Integer::create(MM(), int32_t(trackCount));
    uint32_t track = 0;
    if (!itemIndexOf(this, "DrumSeq.getProp, kTrackName", args, index, kTracks, &track))
        return nullptr;
    String* name = getTrackName(track);
    // A clone, so that the receiver cannot alter the stored name.
    return name ? name->cloneWithMemoryManager(MM()) : nullptr;
}

void DrumSeq::olh_addAllPropertiesForUi(ostrel_base::Domain* offlineDomain, const ostrel_base::EntityId& target,
                                        ArrayList* list)
{
    NoteSequencer::olh_addAllPropertiesForUi(offlineDomain, target, list);
    if (!list)
        return;
    // The values in the messages are made with the offline domain's memory manager if there is
    // one, otherwise with the module's own.
    MemoryManager* mm = offlineDomain ? offlineDomain->getMemoryManager() : MM();
    list->add(olh_makePropertyChangedMsg(offlineDomain, target, kPropTrackCount, nullptr,
                                         Integer::create(mm, int32_t(trackCount))));
    for (uint32_t t = 0; t < kTracks; ++t) {
        String* name = getTrackName(t);
        if (!name)
            continue;
        ostrel_event::PropertyChangedMessage* message = olh_makePropertyChangedMsg(
            offlineDomain, target, kPropTrackName, Integer::create(mm, int32_t(t)), name->cloneWithMemoryManager(mm));
        if (!message)
            continue;
        // The track number travels twice, as the message's index and as its argument object.
        message->setIndex(int32_t(t));
        list->add(message);
    }
}

void DrumSeq::publishTrackName(uint32_t track)
{
    ostrel_base::Domain* domain = getDomain();
    // Without a subscriber the method ends before any object is created.
    if (!domain || domain->countPropertySubscribers(getEntityId(), kPropTrackName) == 0)
        return;
    String* name = getTrackName(track);
    domain->notifyPropertyChanged(getEntityId(), kPropTrackName, int32_t(track), Integer::create(MM(), int32_t(track)),
                                  name ? name->cloneWithMemoryManager(MM()) : nullptr);
}

void DrumSeq::loadPropertiesFromModule(ostrel_model::StandardModule* other)
{
    NoteSequencer::loadPropertiesFromModule(other);
    if (!other)
        return;
    // Covers the playing tracks only. The other module need not be a drum sequencer: where its
    // answer is not a string, this module keeps the name it has.
    for (uint32_t t = 0; t < kPlayingTracks; ++t) {
        Object* name = other->getIndexedProperty(kPropTrackName, int32_t(t), Integer::create(MM(), int32_t(t)));
        if (!dynamic_cast<String*>(name))
            continue;
        setItemText(trackNames, t, name, MM());
        publishTrackName(t);
    }
}

// --- parameter changes ---

void DrumSeq::paramWasSet(uint32_t paramId, uint32_t index, const ParamValue& oldValue, const ParamValue& newValue)
{
    NoteSequencer::paramWasSet(paramId, index, oldValue, newValue);
    if (paramId == kCurrStep) {
        // A step jump: the gate that follows starts the step's hits again.
        setPrevGate(0.0f);
        return;
    }
    // Works as a command: any set of the parameter, whatever the value, clears the track given by
    // the index. An index past the sixteenth track does nothing.
    if (paramId == kTrackClear) {
        if (index >= kTracks)
            return;
        StepEditScope scope(this);
        const int32_t size = seqSize();
        for (int32_t s = 0; s < size; ++s)
            setTrackStepQuiet(index, s, 0.0f);
        return;
    }
    // Editing one of several selected steps of a track moves them all by the same amount.
    if (trackOfParam(paramId) >= 0 && !inStepEdit())
        applyDeltaToSelectedSteps(paramId, int32_t(index), oldValue.getFloat(), newValue.getFloat(), 0.0f, 1.0f);
}

void DrumSeq::sizeStepArrays(ModuleMeta* own, uint32_t size)
{
    NoteSequencer::sizeStepArrays(own, size);
    // All sixteen arrays are sized, not only those of the playing tracks, because the step copies
    // read and write every one of them.
    for (uint32_t t = 0; t < kTracks; ++t)
        if (ParamMeta* p = own->getParamMetaById(trackParamId(t)))
            p->setArraySize(size);
}

void DrumSeq::seqSizeChanged(int32_t oldSize, int32_t newSize)
{
    // Only growth needs new values. Going from 16 to 32 steps writes the default velocity to steps
    // 16 to 31 of each track and leaves steps 0 to 15 alone; a smaller size goes straight to the
    // base.
    if (newSize > oldSize) {
        StepEditScope scope(this);
        ModuleMeta* meta = getModuleMeta();
        for (uint32_t t = 0; t < kTracks; ++t) {
            ParamMeta* p = meta ? meta->getParamMetaById(trackParamId(t)) : nullptr;
            const float dflt = p ? p->getDefaultFloat() : 0.0f;
            for (int32_t s = oldSize; s < newSize; ++s)
                setTrackStepQuiet(t, s, dflt);
        }
    }
    // The note sequencer's arrays, then the randomizable list built again.
    NoteSequencer::seqSizeChanged(oldSize, newSize);
}

void DrumSeq::setAllIndexesChanged(uint32_t paramId)
{
    // The base knows the first eight velocity arrays as step arrays; the other eight too.
    if (paramId >= kNinthTrackValue && paramId < kNinthTrackValue + 8) {
        // The index passed is the sequence size, one past the last step, and so not the index of
        // any single step.
        setIndexedParamChanged(paramId, uint32_t(seqSize()));
        return;
    }
    NoteSequencer::setAllIndexesChanged(paramId);
}

void DrumSeq::autoConnect()
{
    log("DrumSeq.autoConnect, this: %p\n", static_cast<void*>(this));
    if (!getGroup())
        return;
    // The inputs look for output ports of the group, and the MIDI main out for an input port.
    setPortRefParamToGroupPort(kClockInPort, Port::kTypeClock, 0, Port::kDirOutput, 1);
    setPortRefParamToGroupPort(kMidiInPort, Port::kTypeMidi, 0, Port::kDirOutput, 1);
    setPortRefParamToGroupPort(kMidiMainOut, Port::kTypeMidi, 0, Port::kDirInput, 2);
}

// --- the sequencers' hooks ---

void DrumSeq::setPrevGate(float level)
{
    prevGate = level;
    prevGateCopy = level;
    // The call names the base class on purpose: setLastGateValue of this class calls setPrevGate,
    // so an unqualified call would never end. The three levels have to stay equal, so changes go
    // through this method.
    NoteSequencer::setLastGateValue(level);
}

void DrumSeq::setLastGateValue(float value) { setPrevGate(value); }

void DrumSeq::clockStopped(ostrel_base::Event*)
{
    // The stop ends the sounding hits (the note sequencer's flush); a gate level kept from
    // before it would hide the rise of the first step after the next start.
    setPrevGate(0.0f);
}

void DrumSeq::resetSteps(uint32_t first, uint32_t flush, uint32_t play)
{
    NoteSequencer::resetSteps(first, flush, play);
    // Only a reset that also plays forgets the gate level; otherwise the level stays, so a gate
    // still held is not taken for a new rise.
    if (play)
        setPrevGate(0.0f);
}

void DrumSeq::stepChangedByLocate(int32_t oldStep, int32_t newStep, double beat, double offset)
{
    NoteSequencer::stepChangedByLocate(oldStep, newStep, beat, offset);
    // Set after the base call, so that a level the base may leave behind does not hide the new
    // step's first rise.
    setPrevGate(0.0f);
}

void DrumSeq::locateDone(uint32_t atStepStart, float beat, float stepLength, float offset)
{
    // The base sets the step timer from the located position and resumes the step's gates.
    NoteSequencer::locateDone(atStepStart, beat, stepLength, offset);
    setPrevGate(0.0f);
}

void DrumSeq::setTrackStepQuiet(uint32_t track, int32_t step, float value)
{
    const uint32_t id = trackParamId(track);
    // A negative step would become a huge index in the cast, so it is dropped here. There is no
    // upper check: callers keep the step below the sequence size.
    if (id != 0 && step >= 0)
        setParamQuiet(id, uint32_t(step), ParamValue::fromFloat(value));
}

void DrumSeq::saveStepToTemp(int32_t step)
{
    // The base goes first, and the tracks are appended behind its entries as sixteen pairs of
    // parameter id and velocity. Whatever reads the array back depends on this order.
    NoteSequencer::saveStepToTemp(step);
    ostrel_base::ParamValueArray* temp = getTempStep();
    if (!temp || step < 0)
        return;
    for (uint32_t t = 0; t < kTracks; ++t) {
        temp->addInt(int32_t(trackParamId(t)));
        temp->addFloat(trackValue(t, step));
    }
}

// Despite the name, the source step keeps its velocities. Those of the destination are
// overwritten, so a caller that still needs them has to save them first.
void DrumSeq::moveStepValues(int32_t src, int32_t dst)
{
    NoteSequencer::moveStepValues(src, dst);
    if (src < 0 || dst < 0)
        return;
    StepEditScope scope(this);
    for (uint32_t t = 0; t < kTracks; ++t)
        setTrackStepQuiet(t, dst, trackValue(t, src));
}

void DrumSeq::copySeqStep(int32_t src, int32_t dst)
{
    NoteSequencer::copySeqStep(src, dst);
    if (src < 0 || dst < 0)
        return;
    StepEditScope scope(this);
    for (uint32_t t = 0; t < kTracks; ++t)
        setTrackStepQuiet(t, dst, trackValue(t, src));
}

// Sets the velocities of the playing tracks to 0. Tracks from trackCount on keep theirs, and since
// the base is not called, this leaves the note sequencer's own step values as they are.
void DrumSeq::clearSeq()
{
    StepEditScope scope(this);
    const int32_t size = seqSize();
    for (uint32_t t = 0; t < trackCount && t < kTracks; ++t)
        for (int32_t s = 0; s < size; ++s)
            setTrackStepQuiet(t, s, 0.0f);
}

} // namespace ostrel_module
