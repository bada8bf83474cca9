// The group preset record and the scene record: accessors, clones and stream forms.

#include "model/session/PresetDetail.h"

#include "base/Color.h"
#include "base/Event.h"
#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "event/MidiEvent.h"
#include "model/session/Clip.h"

#include <cstring>

namespace ostrel_model {

using ostrel_base::Color;
using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::ObjectInputStream;
using ostrel_base::ObjectOutputStream;
using ostrel_base::String;

namespace {

// What a reference read from a stream names, when it is of the class the field holds; a
// damaged stream can name any object there.
template <class T>
T* readRefAs(ObjectInputStream* in, Object* owner, const char* field)
{
    Object* obj = in->readObjectRefOrDefault(nullptr);
    T* typed = dynamic_cast<T*>(obj);
    if (obj && !typed)
        owner->logError("PresetDetail.initFromStream, %s is not a %s, dropped\n", field, T::kClassName);
    // Null means either no reference or an object of another class; only the second case is
    // logged. The field is then left empty and reading goes on with the next one.
    return typed;
}

template <class T>
T* copyOf(T* obj, MemoryManager* mm)
{
    // A null field stays null in the copy. The cast relies on an object's clone being of the same
    // class as the object.
    return obj ? static_cast<T*>(obj->cloneWithMemoryManager(mm)) : nullptr;
}

// Lets the totals below add up optional fields without testing each one.
uint32_t presetDetailTotalOf(Object* obj) { return obj ? obj->totalStreamSize() : 0; }

} // namespace

// --- PresetDetail ---

PresetDetail* PresetDetail::create(MemoryManager* mm, String* name, int32_t presetId)
{
    PresetDetail* detail = ostrel_base::create<PresetDetail>(mm);
    if (!detail)
        return nullptr;
    detail->setName(name);
    detail->presetId = presetId;
    // A newly made record starts with a loop count of 4, while one read from a stream without that
    // value gets 1 from resetForRead and initFromStream.
    detail->loopCount = 4;
    return detail;
}

void PresetDetail::setName(String* value) { assignRetained(name, value); }
void PresetDetail::setNotes(String* value) { assignRetained(notes, value); }
void PresetDetail::setColor(Color* value) { assignRetained(color, value); }
void PresetDetail::setMidiClip(MidiClip* clip) { assignRetained(midiClip, clip); }
void PresetDetail::setAudioClip(AudioClip* clip) { assignRetained(audioClip, clip); }

// Translates the assignment type into the event type that getMidiAssignKey builds its key from.
// Types without a matching event give 0.
uint32_t PresetDetail::getMidiAssignEventType() const
{
    switch (midiAssignType) {
    case kAssignNote:
        return ostrel_event::MidiEvent::kNoteOn;
    case kAssignProgram:
        return ostrel_event::MidiEvent::kProgramChange;
    case kAssignController:
        return ostrel_event::MidiEvent::kControlChange;
    default:
        return 0;
    }
}

uint32_t PresetDetail::getMidiAssignKey() const
{
    const uint32_t type = getMidiAssignEventType();
    // The key combines event type, channel and number, so a change to any of the three changes it.
    // 0 stands for no assignment.
    return type ? ostrel_base::Event::makeEventKey(type, midiAssignChannel, midiAssignNumber) : 0;
}

void PresetDetail::deInit()
{
    // The fields are released before the base class takes the object down.
    releaseAndClear(name);
    releaseAndClear(notes);
    releaseAndClear(color);
    releaseAndClear(midiClip);
    releaseAndClear(audioClip);
    Object::deInit();
}

void PresetDetail::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    // The record itself comes first, then the objects it holds. Empty fields are passed on as
    // null, without a test here.
    visitor->apply(this, arg);
    visitor->visit(name, arg);
    visitor->visit(notes, arg);
    visitor->visit(color, arg);
    visitor->visit(midiClip, arg);
    visitor->visit(audioClip, arg);
}

Object* PresetDetail::clone() { return cloneWithMemoryManager(MM()); }

Object* PresetDetail::cloneWithMemoryManager(MemoryManager* mm)
{
    // The name and the other held objects are cloned with the target memory manager, so the copy
    // does not share them with this record.
    PresetDetail* copy = create(mm, copyOf(name, mm), presetId);
    if (!copy)
        return nullptr;
    copy->setNotes(copyOf(notes, mm));
    copy->setColor(copyOf(color, mm));
    copy->rating = rating;
    copy->keyAssign = keyAssign;
    copy->autoMidiAssign = autoMidiAssign;
    copy->midiAssignType = midiAssignType;
    copy->midiAssignNumber = midiAssignNumber;
    copy->midiAssignChannel = midiAssignChannel;
    copy->playCountMode = playCountMode;
    copy->presetNum = presetNum;
    copy->playCount = playCount;
    copy->loopFlags = loopFlags;
    // Replaces the 4 that create has just set.
    copy->loopCount = loopCount;
    copy->lengthBeats = lengthBeats;
    // The MIDI clip, the audio clip and the play state are not copied, so a caller that needs them
    // in the copy must set them itself.
    return copy;
}

// Brings a record that may already be in use back to a known state before a read. The values match
// the defaults in initFromStream, so keep the two in step when one changes.
void PresetDetail::resetForRead()
{
    releaseAndClear(name);
    releaseAndClear(notes);
    releaseAndClear(color);
    releaseAndClear(midiClip);
    releaseAndClear(audioClip);
    rating = 0;
    keyAssign = 0;
    autoMidiAssign = 0;
    midiAssignType = kAssignNone;
    midiAssignNumber = 1;
    midiAssignChannel = 0;
    // The play count mode is not in the stream form, so a record that has been read has 0 here.
    playCountMode = 0;
    presetNum = -1;
    presetId = -1;
    playCount = 1;
    loopFlags = 0;
    loopCount = 1;
    lengthBeats = 4;
    playState = 0;
}

void PresetDetail::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Object::initFromStream(in, refNum);
    // Must come before the first field is read, as it would wipe whatever had been read by then.
    resetForRead();
    in->nextSegment();
    // The reads follow the exact order of writeToStream. Fields carry no names, so a new one must
    // be added at the same place in both methods, or the later values end up in the wrong members.
    setName(readRefAs<String>(in, this, "name"));
    String* readNotes = readRefAs<String>(in, this, "notes");
    // Older writers stored an empty note as an escaped line end.
    if (readNotes && std::strcmp(readNotes->getChars(), "\\n") == 0)
        readNotes = String::create(MM(), "");
    // Set after the check above, so a stored backslash and n become an empty note instead of
    // showing up as text.
    setNotes(readNotes);
    setColor(readRefAs<Color>(in, this, "colour"));
    rating = int32_t(in->readUIntOrDefault(0));
    keyAssign = in->readUIntOrDefault(0);
    midiAssignType = in->readUIntOrDefault(kAssignNone);
    midiAssignNumber = in->readUIntOrDefault(1);
    midiAssignChannel = in->readUIntOrDefault(0);
    // This field is stored unsigned: -1 is written as 4294967295 and the cast turns it back into
    // -1. presetId, next to it, is stored signed and needs no cast.
    presetNum = int32_t(in->readUIntOrDefault(uint32_t(-1)));
    presetId = in->readIntOrDefault(-1);
    playCount = in->readIntOrDefault(1);
    loopFlags = int32_t(in->readUIntOrDefault(0));
    loopCount = in->readIntOrDefault(1);
    autoMidiAssign = int32_t(in->readUIntOrDefault(0));
    lengthBeats = in->readIntOrDefault(4);
    setMidiClip(readRefAs<MidiClip>(in, this, "midi clip"));
    setAudioClip(readRefAs<AudioClip>(in, this, "audio clip"));
    playState = in->readIntOrDefault(0);
    log("PresetDetail.initFromStream, name: %s\n", name ? name->getChars() : "NULL");
}

// Hands over the objects whose references writeToStream stores. A new object field belongs in both
// methods, in totalStreamSize, and in the release and traverse code.
void PresetDetail::writeReferencedObjects(ObjectOutputStream* out)
{
    Object::writeReferencedObjects(out);
    out->writeObject(name);
    out->writeObject(notes);
    out->writeObject(color);
    out->writeObject(midiClip);
    out->writeObject(audioClip);
}

void PresetDetail::writeToStream(ObjectOutputStream* out)
{
    Object::writeToStream(out);
    // The qualified call gives the size of this class's own segment, whatever a subclass answers.
    // That size must cover the fields written below.
    out->writeSegmentHeader(this, PresetDetail::localStreamSize());
    out->writeObjectRef(name);
    out->writeObjectRef(notes);
    out->writeObjectRef(color);
    out->writeUInt(uint32_t(rating));
    out->writeUInt(keyAssign);
    out->writeUInt(midiAssignType);
    out->writeUInt(midiAssignNumber);
    out->writeUInt(midiAssignChannel);
    out->writeUInt(uint32_t(presetNum));
    out->writeInt(presetId);
    out->writeInt(playCount);
    out->writeUInt(uint32_t(loopFlags));
    out->writeInt(loopCount);
    out->writeUInt(uint32_t(autoMidiAssign));
    out->writeInt(lengthBeats);
    out->writeObjectRef(midiClip);
    out->writeObjectRef(audioClip);
    out->writeInt(playState);
}

uint32_t PresetDetail::totalStreamSize()
{
    // The record's own size plus that of the five objects writeReferencedObjects hands over; empty
    // fields add 0.
    return streamSize() + presetDetailTotalOf(name) + presetDetailTotalOf(notes) + presetDetailTotalOf(color) + presetDetailTotalOf(midiClip) + presetDetailTotalOf(audioClip);
}

// --- SceneInfo ---

void SceneInfo::setName(String* value) { assignRetained(name, value); }
// Null text clears the name; other text is first made into a String from this object's memory
// manager.
void SceneInfo::setName(const char* text) { setName(text ? String::create(MM(), text) : nullptr); }
void SceneInfo::setObject(Object* value) { assignRetained(object, value); }

void SceneInfo::deInit()
{
    releaseAndClear(name);
    releaseAndClear(object);
    Object::deInit();
}

void SceneInfo::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(name, arg);
    visitor->visit(object, arg);
}

Object* SceneInfo::clone() { return cloneWithMemoryManager(MM()); }

Object* SceneInfo::cloneWithMemoryManager(MemoryManager* mm)
{
    SceneInfo* copy = ostrel_base::create<SceneInfo>(mm);
    if (!copy)
        return nullptr;
    // The name is cloned and the two values are copied, but the held object is not, so the caller
    // must set one if the copy needs it.
    copy->setName(copyOf(name, mm));
    copy->value1 = value1;
    copy->value2 = value2;
    return copy;
}

void SceneInfo::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Object::initFromStream(in, refNum);
    // Old references and values are dropped first, so nothing from earlier use survives a read
    // that finds only defaults.
    releaseAndClear(name);
    releaseAndClear(object);
    value1 = 0;
    value2 = 0;
    in->nextSegment();
    Object* readName = in->readObjectRefOrDefault(nullptr);
    // A reference to something other than a String leaves the name empty, here without a log
    // entry.
    setName(dynamic_cast<String*>(readName));
    value1 = in->readUIntOrDefault(0);
    value2 = in->readUIntOrDefault(0);
    // Any class is accepted, since the field is a plain Object. It comes last because
    // writeToStream puts it after the two values.
    setObject(in->readObjectRefOrDefault(nullptr));
}

void SceneInfo::writeReferencedObjects(ObjectOutputStream* out)
{
    Object::writeReferencedObjects(out);
    // These are the two objects that writeToStream refers to and totalStreamSize counts, so the
    // three methods must change together.
    out->writeObject(name);
    out->writeObject(object);
}

void SceneInfo::writeToStream(ObjectOutputStream* out)
{
    Object::writeToStream(out);
    out->writeSegmentHeader(this, SceneInfo::localStreamSize());
    out->writeObjectRef(name);
    out->writeUInt(value1);
    out->writeUInt(value2);
    out->writeObjectRef(object);
}

uint32_t SceneInfo::totalStreamSize() { return streamSize() + presetDetailTotalOf(name) + presetDetailTotalOf(object); }

void SceneInfo::print() { ostrel_base::outPrintf("SceneInfo[]\n"); }

} // namespace ostrel_model
