// The sampler's events: the table handleEvent answers (requests of its panel, answers of the
// dispatcher to its own requests, transport events of the engine, file notices), the
// properties the panel reads and sets on buffers, and production tear-down.
//
// Answers cross domains: every index, class and count in them is checked. An answer that
// does not hold up, names a buffer that is gone, or arrives after tear-down, is dropped with
// one log line and its audio goes back to the dispatcher.

#include "module/sampler/RuzirIdaveze.h"

#include "base/ArrayList.h"
#include "base/Color.h"
#include "base/Domain.h"
#include "base/Float.h"
#include "base/Integer.h"
#include "base/Object.h"
#include "base/ParamValueArray.h"
#include "base/ParamValueContainers.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "event/FileMessage.h"
#include "event/PropertyChangedMessage.h"
#include "model/device/CadmoDomain.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/MediaBufferAudioNg.h"
#include "module/audio/SampleFileIo.h"
#include "module/sampler/BufferInfo.h"
#include "module/sampler/ZoneInfo.h"
#include "node/PolyNode.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace ostrel_module {

using ostrel_base::ArrayList;
using ostrel_base::Event;
using ostrel_base::Integer;
using ostrel_base::Object;
using ostrel_base::ParamValueArray;
using ostrel_base::String;
using ostrel_model::BufferInfo;
using ostrel_model::MediaBufferAudio;
using ostrel_model::MediaBufferAudioNg;

namespace {

// Null has several causes here: an event that is neither a message nor a command, a null event, or
// an empty payload. Callers pass the result straight to dynamic_cast, which maps null to null, so
// one test at the call site covers these cases together with a payload of the wrong type.
Object* firstOf(Event* event)
{
    if (auto* m = dynamic_cast<ostrel_base::StandardMessage*>(event))
        return m->getArgObject();
    if (auto* c = dynamic_cast<ostrel_base::StandardCommand*>(event))
        return c->getArgObject();
    return nullptr;
}

// Twin of firstOf for the value payload. In the audio answers this is where the audio object
// travels, while the argument payload carries the describing numbers.
Object* secondOf(Event* event)
{
    if (auto* m = dynamic_cast<ostrel_base::StandardMessage*>(event))
        return m->getValueObject();
    if (auto* c = dynamic_cast<ostrel_base::StandardCommand*>(event))
        return c->getValueObject();
    return nullptr;
}

// The answer lets go of its audio: from here the module holds it (or hands it back), and
// the answer's own release can never reach an object the dispatcher has freed.
void detachSecond(Event* event)
{
    if (auto* m = dynamic_cast<ostrel_base::StandardMessage*>(event))
        m->setValueObject(nullptr);
    else if (auto* c = dynamic_cast<ostrel_base::StandardCommand*>(event))
        c->setValueObject(nullptr);
}

// The event handlers test an array element with this before calling asInt or asFloat, because a
// payload may hold another kind of value in that place.
bool isNumber(const ostrel_base::ParamValue& v) { return v.isInt() || v.isFloat(); }

} // namespace

// Shared exit of the answer handlers for anything they refuse. It returns void so that a handler
// can write "return dropReply(...)" and log, hand back and leave in one statement. A null audio is
// allowed and leaves only the log line.
void RuzirIdaveze::dropReply(Event* event, MediaBufferAudio* audio, const char* why)
{
    logError("ZEvov, answer %d dropped: %s\n", int(event->getType()), why);
    if (!audio)
        return;
    // The reference has to be taken before the answer lets go. Otherwise clearing the payload
    // could drop the last one and freeAudio would be given a dead object. It is given up again
    // only after freeAudio has run.
    audio->retain();
    detachSecond(event);
    freeAudio(audio);
    audio->release();
}

// Checks run from the outside in: payload shape, production state, audio type, buffer record, then
// the sample data itself. Each step relies on the ones before it, and until all have passed the
// answer still owns its audio, so that any refusal can go through dropReply.
void RuzirIdaveze::handleAudioFileReply(Event* event)
{
    // Cast to the base audio class first and kept apart from the narrower cast below: audio of an
    // unexpected subclass still has to reach dropReply to be handed back.
    auto* audio = dynamic_cast<MediaBufferAudio*>(secondOf(event));
    AudioFileRead reply;
    if (!readAudioFileMessage(event, &reply))
        return dropReply(event, audio, "a payload of another shape");
    if (tornDown)
        return dropReply(event, audio, "the module has left production");
    // Also catches an answer without any audio, since the cast of a null pointer is null. In that
    // case dropReply has nothing to return and only logs.
    auto* ng = dynamic_cast<MediaBufferAudioNg*>(audio);
    if (!ng)
        return dropReply(event, audio, "no looper audio object");
    if (reply.bufferIndex < 0 || !getBufferInfo(uint32_t(reply.bufferIndex)))
        return dropReply(event, audio, "a buffer index without a record");
    // The path list may be missing or empty. The count and the first name serve only the warning
    // below, which names the file when there is exactly one and otherwise says "(several files)".
    const uint32_t pathCount = reply.paths ? reply.paths->size() : 0;
    auto* first = pathCount ? dynamic_cast<String*>(reply.paths->get(0)) : nullptr;
    // A null result means the audio can be used. Otherwise the returned text serves twice, in the
    // warning shown to the user and in the log line of dropReply.
    if (const char* why = SampleFile::problem(audio, reply.sampleRate)) {
        if (ostrel_base::Domain* domain = getDomain())
            domain->userWarn("Brevane could not use the audio file %s: %s",
                             pathCount == 1 && first ? first->getChars() : "(several files)", why);
        return dropReply(event, audio, why);
    }
    log("ZEvov kAudioFileBuffer, mbAudio: %p size: %d isUndo: %d\n", static_cast<void*>(ng),
        int(ng->getNumFrames()), int(reply.spare));
    // Same order as in dropReply: hold first, then detach, so the object outlives the payload
    // being cleared. The temporary reference also keeps it alive throughout the set-up call and is
    // released after it.
    ng->retain();
    detachSecond(event);
    setupNewBufferFromAudioFile(uint32_t(reply.bufferIndex), reply.paths, ng, uint32_t(reply.spare),
                                reply.sampleRate);
    // The record holds the one reference the audio was made with.
    ng->release();
}

// Answer to a request for empty audio. The array holds the buffer index at element 0, the channels
// at 2 and the length in seconds at 3, which is why fewer than four elements are refused before
// any of them is read.
void RuzirIdaveze::handleBlankReply(Event* event)
{
    auto* audio = dynamic_cast<MediaBufferAudio*>(secondOf(event));
    auto* values = dynamic_cast<ParamValueArray*>(firstOf(event));
    if (!values || values->getCount() < 4 || !isNumber(values->getValue(0)) || !isNumber(values->getValue(2)) ||
        !isNumber(values->getValue(3)))
        return dropReply(event, audio, "no array of buffer index, channels and seconds");
    if (tornDown)
        return dropReply(event, audio, "the module has left production");
    auto* ng = dynamic_cast<MediaBufferAudioNg*>(audio);
    if (!ng)
        return dropReply(event, audio, "no looper audio object");
    const int32_t index = values->getValue(0).asInt();
    if (index < 0 || !getBufferInfo(uint32_t(index)))
        return dropReply(event, audio, "a buffer index without a record");
    // A length that is infinite or not a number is replaced by 0.0 in the set-up call below, so a
    // bad number does not cost the buffer its audio.
    const double seconds = double(values->getValue(3).asFloat());
    ng->retain();
    detachSecond(event);
    // The channel count comes from the audio object and not from element 2 of the array, so the
    // record agrees with what was really allocated.
    setupBlankAudioBuffer(uint32_t(index), ng->getNumChannels(), std::isfinite(seconds) ? seconds : 0.0, ng);
    ng->release();
}

// Differs from the other two audio answers in its type check: any MediaBufferAudio is accepted
// here, not only the Ng class. The ownership steps are the same: retain, detach, set up, release.
void RuzirIdaveze::handleMultiplyReply(Event* event)
{
    auto* multiply = dynamic_cast<MediaBufferAudio*>(secondOf(event));
    auto* values = dynamic_cast<ParamValueArray*>(firstOf(event));
    // Tested before the array, so an answer without audio ends silently instead of being logged as
    // dropped; there is nothing to hand back.
    if (!multiply)
        return; // nothing was made
    if (!values || values->getCount() < 1 || !isNumber(values->getValue(0)))
        return dropReply(event, multiply, "no buffer index");
    if (tornDown)
        return dropReply(event, multiply, "the module has left production");
    const int32_t index = values->getValue(0).asInt();
    if (index < 0 || !getBufferInfo(uint32_t(index)))
        return dropReply(event, multiply, "a buffer index without a record");
    multiply->retain();
    detachSecond(event);
    setupNewMultiplyBuffer(uint32_t(index), multiply);
    multiply->release();
}

// --- the event table ---

namespace {

// A number a payload carries as an Integer (or a Float standing for its integer part); `dflt`
// when there is none.
int32_t rzEvIntOf(Object* o, int32_t dflt)
{
    if (auto* i = dynamic_cast<Integer*>(o))
        return i->getValue();
    // The fraction is cut, so 2.9 gives 2. Infinity and NaN have no integer value and converting
    // them would be undefined, hence the test first. Callers that need an index pass -1 as the
    // default and then treat every negative result as "no index".
    if (auto* f = dynamic_cast<ostrel_base::Float*>(o))
        return std::isfinite(f->getValue()) ? int32_t(f->getValue()) : dflt;
    return dflt;
}

// Per cent of a buffer, as the zone bounds take them: outside 0..100 (or not a number) is cut.
float rzEvPercent(const ostrel_base::ParamValue& v, float dflt)
{
    if (!isNumber(v))
        return dflt;
    const float f = v.asFloat();
    // The finite test must come before the clamp, because NaN fails every comparison and
    // std::clamp would pass it through. So 130 becomes 100 and -5 becomes 0, while infinity gives
    // the default and not the upper bound.
    return std::isfinite(f) ? std::clamp(f, 0.0f, 100.0f) : dflt;
}

// Who sent a request: the answer goes back there.
ostrel_base::EntityId rzEvSourceOf(Event* event)
{
    if (auto* m = dynamic_cast<ostrel_base::StandardMessage*>(event))
        return m->getSource();
    if (auto* c = dynamic_cast<ostrel_base::StandardCommand*>(event))
        return c->getSource();
    // An event of another class yields a default-made id, not an error.
    return ostrel_base::EntityId{};
}

// The result tells the caller whether the event has a new target. With false the target is
// unchanged, and posting the event would not take it to the intended receiver.
bool rzEvRetarget(Event* event, const ostrel_base::EntityId& target)
{
    if (auto* m = dynamic_cast<ostrel_base::StandardMessage*>(event)) {
        m->setTarget(target);
        return true;
    }
    if (auto* c = dynamic_cast<ostrel_base::StandardCommand*>(event)) {
        c->setTarget(target);
        return true;
    }
    return false;
}

} // namespace

// Appends one zone and returns its index. When the table is full the returned value equals the
// zone count and names no zone, so a caller that wants to use the result must check it against
// numZones. The callers in the event table ignore it.
uint32_t RuzirIdaveze::addZoneForEvent(int32_t zoneType, uint32_t bufferIndex, float startPct, float endPct)
{
    // Zones are numbered without gaps, so the current count is the index of the next one: with 3
    // zones the new one is number 3.
    const uint32_t z = numZones;
    log("RuzirIdaveze.addNewZone, zi: %d type: %d buff: %d start: %f end: %f\n", int(z), int(zoneType),
        int(bufferIndex), double(startPct), double(endPct));
    if (z >= kMaxZones) {
        logError("RuzirIdaveze.addNewZone, %d zones already, no more are made\n", int(z));
        return z;
    }
    // Raised before the set-up, so z already lies below numZones for setupNewZone and for the mute
    // passes at the end.
    ++numZones;
    setupNewZone(z, zoneType, bufferIndex, 1, 1, startPct, endPct);
    // The graph is built here for a module that renders (a module being set up builds every
    // zone's graph when production starts).
    ostrel_model::ZoneInfo* zone = getZoneInfo(z);
    // A graph is built only if the zone has none yet, an engine context exists and production has
    // not been torn down. Without the first test a graph already made during set-up would be built
    // a second time.
    if (zone && !zone->getPolyNode() && getEngineContext() && !tornDown)
        setupNodeGraphForZone(z, getNumVoicesForZone(z), uint32_t(getZoneParmInt(kSpeedPitchMode, z)));
    // Both passes must follow the zone's set-up, since they have to take the new zone into account
    // along with the existing ones.
    muteGroupsSetupAll();
    updateEffectiveMuteForAllZones();
    log("RuzirIdaveze.addNewZone, final numZones: %d\n", int(numZones));
    return z;
}

// Passes a panel's waveform request on to the hub with the audio object added. The argument is a
// list whose first element is an array beginning with the buffer index. A request that names no
// buffer with audio ends here without being posted. Both waveform events come through here and
// differ only in whether a log line is written.
void RuzirIdaveze::forwardWaveformRequest(Event* event, bool logIt)
{
    auto* list = dynamic_cast<ArrayList*>(firstOf(event));
    auto* values = list && list->size() ? dynamic_cast<ParamValueArray*>(list->get(0)) : nullptr;
    if (!values || values->getCount() < 1 || !isNumber(values->getValue(0)))
        return;
    const int32_t b = values->getValue(0).asInt();
    // A buffer index past the records names nothing: getBufferInfo would make a record.
    MediaBufferAudioNg* audio = b >= 0 && uint32_t(b) < numBuffers && bufferInfoList &&
                                        bufferInfoList->get(uint32_t(b))
                                    ? static_cast<BufferInfo*>(bufferInfoList->get(uint32_t(b)))->getBufferAudio()
                                    : nullptr;
    ostrel_base::Domain* domain = getDomain();
    // Once production has ended the audio is on its way back to the dispatcher, so no new request
    // may carry it.
    if (!audio || !domain || tornDown)
        return;
    ostrel_base::EntityId hub;
    ostrel_model::CadmoDomain::getHubEid(&hub);
    // The panel's list may have no room left, and growing it would allocate from the panel's
    // memory on this thread: the request goes on with a list of this module's own.
    ArrayList* forwarded = ArrayList::create(MM(), list->size() + 1);
    if (!forwarded)
        return;
    // The original entries keep their positions and the audio follows as the last element. A list
    // of 2 entries goes on as 3, with the audio at index 2.
    for (uint32_t i = 0; i < list->size(); ++i)
        forwarded->add(list->get(i));
    forwarded->add(audio);
    if (auto* m = dynamic_cast<ostrel_base::StandardMessage*>(event))
        m->setArgObject(forwarded);
    else if (auto* c = dynamic_cast<ostrel_base::StandardCommand*>(event))
        c->setArgObject(forwarded);
    if (logIt)
        log("MultiSamp kGetAudioWaveSegment, fwd to disp, bi: %d pva: %p mbSrc: %p len: %d\n", int(b),
            static_cast<void*>(values), static_cast<void*>(audio), int(audio->getNumFrames()));
    // The requester stays the source: the dispatcher answers it directly.
    if (rzEvRetarget(event, hub))
        domain->postEvent(event);
}

// First half of making a zone together with its own buffer. Nothing is created here: the request
// asks the hub for a copy of part of a buffer, and handleCopiedSegment makes the buffer and zone
// once that copy arrives. Without a triple the whole buffer, 0 to 100 per cent, is asked for.
void RuzirIdaveze::requestZoneAndBufferCopy(Event* event)
{
    float start = 0.0f;
    float end = 100.0f;
    int32_t t = 0;
    if (auto* triple = dynamic_cast<ostrel_base::ParamValueTriple*>(firstOf(event))) {
        start = rzEvPercent(triple->getFirst(), 0.0f);
        end = rzEvPercent(triple->getSecond(), 100.0f);
        t = isNumber(triple->getThird()) ? triple->getThird().asInt() : 0;
    }
    const int32_t b = rzEvIntOf(secondOf(event), 0);
    // The list is read directly and not through getBufferInfo, which would make a record for an
    // index past the end. The audio may end up null, and the request is still sent.
    MediaBufferAudioNg* audio = b >= 0 && uint32_t(b) < numBuffers && bufferInfoList &&
                                        bufferInfoList->get(uint32_t(b))
                                    ? static_cast<BufferInfo*>(bufferInfoList->get(uint32_t(b)))->getBufferAudio()
                                    : nullptr;
    ParamValueArray* request = ParamValueArray::create(MM(), 4);
    if (!request)
        return;
    // The receiver reads these by position: start, end, buffer index, then the triple's third
    // number. The order must not change.
    request->addFloat(start);
    request->addFloat(end);
    request->addInt(b);
    request->addInt(t);
    log("ZEvov kAddNewSampleZoneAndBuffer, s: %f e: %f buff: %d size: %d\n", double(start), double(end), int(b),
        audio ? int(audio->getNumFrames()) : 0);
    sendToHub(kCopyBufferSegment, request, audio);
}

// Second half of requestZoneAndBufferCopy. Unlike the other audio answers the object to take over
// sits in the first payload, so detachSecond does not fit and the argument is cleared by hand.
void RuzirIdaveze::handleCopiedSegment(Event* event)
{
    // The dispatcher answers with the copy in the first payload; the second still names the
    // source buffer, which stays this module's.
    auto* copy = dynamic_cast<MediaBufferAudioNg*>(firstOf(event));
    if (!copy)
        return;
    // Taken before the argument is cleared below, so the copy stays alive until either freeAudio
    // or the new buffer record has it.
    copy->retain();
    if (auto* m = dynamic_cast<ostrel_base::StandardMessage*>(event))
        m->setArgObject(nullptr);
    else if (auto* c = dynamic_cast<ostrel_base::StandardCommand*>(event))
        c->setArgObject(nullptr);
    // Room for both the buffer and the zone is checked before either is made. Checking them one at
    // a time could leave a new buffer behind with no zone playing it.
    if (tornDown || numBuffers >= kMaxBuffers || numZones >= kMaxZones) {
        logError("ZEvov, answer 1730 dropped: %s\n", tornDown ? "the module has left production"
                                                               : "no room for another zone and buffer");
        freeAudio(copy);
        copy->release();
        return;
    }
    // The buffer must come first, because the index returned here is what the zone is attached to.
    const uint32_t bi = setupNewBuffer(copy, BufferInfo::kTypeBlank, nullptr);
    copy->release();
    // The copy already holds just the requested part, so the new zone spans all of it. A request
    // for 25 to 50 per cent gives a zone of 0 to 100 over the shorter buffer.
    addZoneForEvent(0, bi, 0.0f, 100.0f);
}

// Called with 1 when the clock starts and 0 when it stops. Zones whose link parameter is 0 keep
// the play state they have, so pads played by hand are not cut off by the transport.
void RuzirIdaveze::setPlayOnLinkedZones(int32_t play)
{
    for (uint32_t z = 0; z < numZones; ++z)
        if (getZoneInfo(z) && getZoneParmInt(kLinkZoneToTransport, z) != 0)
            setIndexedParamValue(kPlay, z, ostrel_base::ParamValue::fromInt(play));
}

// Runs before the save, while the module still holds the old project path. The order matters:
// first the stored sample paths are adapted with the help of the old path, then the new path
// replaces it.
void RuzirIdaveze::fileWillBeSaved(Event* event)
{
    log("RuzirIdaveze, kFileWillBeSaved\n");
    auto* message = dynamic_cast<ostrel_event::FileMessage*>(event);
    // An auto-save or a stack or module export is not the project: the sample files and the
    // project path stay as they are.
    if (!message || message->getFlags() != 0)
        return;
    // May be null for a project that has no path yet. The same pointer goes into each
    // prepareSampleFileForSave call below, so the held path must not be replaced until the loop is
    // done.
    String* held = getProjectPath();
    if (held)
        log("RuzirIdaveze, kFileWillBeSaved, projpath: %s\n", held->getChars());
    // Each file a buffer was read from is copied into the new project's media folder when the
    // save copies media, or gets the path the new project reaches it by.
    for (uint32_t b = 0; b < numBuffers; ++b) {
        ostrel_model::BufferInfo* buffer = getBufferInfo(b);
        ArrayList* paths = buffer ? buffer->getPathList() : nullptr;
        // The loop condition also covers a buffer without a record or without a path list. A null
        // result from the preparation leaves the stored path as it was.
        for (uint32_t j = 0; paths && j < paths->size(); ++j)
            if (String* stored = prepareSampleFileForSave(dynamic_cast<String*>(paths->get(j)), message, held))
                paths->set(j, stored);
    }
    // The name belongs to the message, so the module keeps a clone made in its own memory. A
    // message whose path is not a String leaves the held path unchanged.
    if (auto* path = dynamic_cast<String*>(message->getPathName()))
        setProjectPath(static_cast<String*>(path->cloneWithMemoryManager(MM())));
}

// Cases that end in return are fully dealt with here and do not reach the base class. A loaded
// file and every type not listed break out of the switch and go on to StandardModule. The two
// result pointers are not written here, only passed to the base class.
void RuzirIdaveze::handleEvent(Event* event, uint64_t* result1, uint64_t* result2)
{
    if (!event)
        return;
    switch (event->getType()) {
    case kEvMidiPanic:
        // Zones without a record or without a node graph have no voices to reset and are skipped.
        for (uint32_t z = 0; z < numZones; ++z)
            if (ostrel_model::ZoneInfo* zone = getZoneInfo(z); zone && zone->getPolyNode())
                zone->getPolyNode()->resetState();
        return;
    case kEvPropChanged: {
        auto* changed = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event);
        log("MultiSamp kPropChngd: %d\n", changed ? int(changed->getPropertyId()) : 0);
        return;
    }
    case kGetAudioWaveSegment:
        forwardWaveformRequest(event, true);
        return;
    case kGetDisplayWaveform:
        forwardWaveformRequest(event, false);
        return;
    case kReadAudioFileMsg:
        handleAudioFileReply(event);
        return;
    case kEvBufferParamsChanged:
        // The default of -1 makes a missing or unusable index fail the test. The same pattern
        // guards the other index cases below and keeps a negative number from turning into a huge
        // unsigned one.
        if (const int32_t b = rzEvIntOf(secondOf(event), -1); b >= 0)
            setBuffParamsChanged(uint32_t(b));
        return;
    case kEvZoneParamsChanged:
        if (const int32_t z = rzEvIntOf(secondOf(event), -1); z >= 0)
            setZoneParamsChanged(uint32_t(z));
        return;
    case kEvClockStart:
        setPlayOnLinkedZones(1);
        return;
    case kEvClockStop:
        setPlayOnLinkedZones(0);
        return;
    case kEvClockWasReset:
        return;
    case kEvAddZone: {
        // These defaults stand if the first payload is not a triple: a zone of type 0 over the
        // whole buffer.
        float start = 0.0f;
        float end = 100.0f;
        int32_t type = 0;
        if (auto* triple = dynamic_cast<ostrel_base::ParamValueTriple*>(firstOf(event))) {
            start = rzEvPercent(triple->getFirst(), 0.0f);
            end = rzEvPercent(triple->getSecond(), 100.0f);
            type = isNumber(triple->getThird()) ? triple->getThird().asInt() : 0;
        }
        const int32_t b = rzEvIntOf(secondOf(event), 0);
        // A negative index is taken as buffer 0. Converted directly, -1 would become 4294967295.
        addZoneForEvent(type, uint32_t(std::max(b, 0)), start, end);
        return;
    }
    case kEvAddZoneAndBuffer:
        requestZoneAndBufferCopy(event);
        return;
    case kEvCopiedSegment:
        handleCopiedSegment(event);
        return;
    case kEvAddZoneOverPart: {
        auto* values = dynamic_cast<ParamValueArray*>(firstOf(event));
        // The array holds start, end and buffer index. Here a missing or negative index ends the
        // request, whereas kEvAddZone falls back to buffer 0.
        if (!values || values->getCount() < 3 || !isNumber(values->getValue(2)) || values->getValue(2).asInt() < 0)
            return;
        addZoneForEvent(0, uint32_t(values->getValue(2).asInt()), rzEvPercent(values->getValue(0), 0.0f),
                        rzEvPercent(values->getValue(1), 100.0f));
        return;
    }
    case kEvAddBuffer:
        if (numBuffers < kMaxBuffers)
            addNewBuffer();
        else
            logError("RuzirIdaveze.addNewBuffer, %d buffers already, no more are made\n", int(numBuffers));
        return;
    case kRecordingSavedToFile:
        handleRecordingSaved(event);
        return;
    case kEvNothing:
        return;
    case kEvSaveSliceAnalysis: {
        // From the panel the buffer comes as an Integer; the dispatcher's answer, when the
        // module asked for itself, carries [buffer, 0].
        auto* values = dynamic_cast<ParamValueArray*>(firstOf(event));
        // Tries the array form first and falls back to a plain number. Both forms failing leaves
        // -1, which is logged below as not saved.
        const int32_t b = values && values->getCount() > 0 && isNumber(values->getValue(0))
                              ? values->getValue(0).asInt()
                              : rzEvIntOf(firstOf(event), -1);
        if (b >= 0)
            saveSliceAnalysis(uint32_t(b), dynamic_cast<ArrayList*>(secondOf(event)));
        else
            logError("ZEvov.saveSliceAnalysis, no buffer index; not saved\n");
        return;
    }
    case kEvRunSliceAnalysis:
        log("RuzirIdaveze kRunSliceAnalysis\n");
        // The sender's id is handed on so that the result can go to whoever asked, not to a fixed
        // receiver.
        if (const int32_t b = rzEvIntOf(firstOf(event), -1); b >= 0)
            runSliceAnalysis(uint32_t(b), rzEvSourceOf(event));
        return;
    case kEvReloadSliceAnalysis:
        if (const int32_t b = rzEvIntOf(firstOf(event), -1); b >= 0)
            reloadSliceAnalysis(uint32_t(b), rzEvSourceOf(event));
        return;
    case kEvApplySliceEdits:
        if (const int32_t b = rzEvIntOf(firstOf(event), -1); b >= 0) {
            auto* list = dynamic_cast<ArrayList*>(secondOf(event));
            // The clip is written only after the edits were taken, so a refused list does not
            // change the clip file.
            if (list && applySliceEdits(uint32_t(b), list))
                writeMidiClip(uint32_t(b), list);
        }
        return;
    case kEvBlankOfLength: {
        // The length must come as a Float; with an Integer the cast fails and nothing is created.
        auto* seconds = dynamic_cast<ostrel_base::Float*>(firstOf(event));
        const int32_t b = rzEvIntOf(secondOf(event), -1);
        if (seconds && b >= 0 && getBufferInfo(uint32_t(b)))
            createBlankAudioBuffer(uint32_t(b), 2, double(seconds->getValue()), engineSampleRate());
        return;
    }
    case kAllocNGSampleBuffer:
        handleBlankReply(event);
        return;
    case kLoopMultiplyBufferDone:
        handleMultiplyReply(event);
        return;
    // Zone and buffer editing: the indices come from the panel; the operations check them.
    case kEvReallocMultiply:
        if (const int32_t b = rzEvIntOf(secondOf(event), -1); b >= 0)
            reallocLoopMultiplyBuffer(uint32_t(b));
        return;
    case kEvDeleteZone:
        if (const int32_t z = rzEvIntOf(firstOf(event), -1); z >= 0)
            deleteZone(uint32_t(z), 0);
        return;
    case kEvDeleteBuffer:
        if (const int32_t b = rzEvIntOf(firstOf(event), -1); b >= 0)
            deleteBuffer(uint32_t(b), 0);
        return;
    case kEvMoveZone:
    case kEvMoveBuffer: {
        const int32_t from = rzEvIntOf(firstOf(event), -1);
        const int32_t to = rzEvIntOf(secondOf(event), -1);
        // Both indices are needed, since a move with only one valid end has no meaning. The two
        // move events share this payload layout, source first and destination second, and differ
        // only in the operation called.
        if (from >= 0 && to >= 0) {
            if (event->getType() == kEvMoveZone)
                moveZone(uint32_t(from), uint32_t(to));
            else
                moveBuffer(uint32_t(from), uint32_t(to));
        }
        return;
    }
    case kEvFileWasImported: {
        auto* message = dynamic_cast<ostrel_event::FileMessage*>(event);
        auto* path = message ? dynamic_cast<String*>(message->getPathName()) : nullptr;
        if (path) {
            setProjectPath(static_cast<String*>(path->cloneWithMemoryManager(MM())));
            log("RuzirIdaveze kFileWasImported path: %s\n", path->getChars());
        }
        return;
    }
    case kEvFileWillBeSaved:
        fileWillBeSaved(event);
        return;
    case kEvFileWasLoaded:
        // The project path held is the path of the project file last read or saved.
        if (auto* message = dynamic_cast<ostrel_event::FileMessage*>(event))
            if (auto* path = dynamic_cast<String*>(message->getPathName()))
                setProjectPath(static_cast<String*>(path->cloneWithMemoryManager(MM())));
        // Leaves the switch instead of returning, so the base class also handles the loaded file.
        break;
    default:
        break;
    }
    StandardModule::handleEvent(event, result1, result2);
}

// --- properties ---

void RuzirIdaveze::setIndexedProperty(uint32_t propertyId, int32_t index, Object* value, Object* args)
{
    // The cases below take their target from args or need none. The index parameter is used only
    // when the call goes on to the base class.
    switch (propertyId) {
    case kPropAudioFiles: {
        auto* paths = dynamic_cast<ArrayList*>(value);
        auto* where = dynamic_cast<ParamValueArray*>(args);
        if (!paths || !where || where->getCount() < 2) {
            logError("RuzirIdaveze.setProperty, kAudioFile, needs paths and [buffer, load action]\n");
            return;
        }
        const int32_t buffer = where->getValue(0).asInt();
        const int32_t action = where->getValue(1).asInt();
        // Both numbers are converted to unsigned for the call, so negative ones are stopped here.
        if (buffer >= 0 && action >= 0)
            loadAudioFiles(paths, uint32_t(buffer), uint32_t(action));
        return;
    }
    case kPropMajorMode:
        if (auto* mode = dynamic_cast<Integer*>(value))
            setMajorMode(uint32_t(mode->getValue()));
        return;
    case kPropZoneName:
    case kPropBufferName:
    case kPropZoneColor:
    case kPropBufferColor: {
        // A zone's or a buffer's name and colour, as the panel's name-and-colour dialog sets
        // them; kept in the record (and saved with it) in this module's memory.
        auto* which = dynamic_cast<Integer*>(args);
        const int32_t i = which ? which->getValue() : -1;
        const bool zone = propertyId == kPropZoneName || propertyId == kPropZoneColor;
        ostrel_model::ItemInfo* item = nullptr;
        // The index is compared with the count before the lookup, because asking for a buffer past
        // the end would make a new record instead of returning null.
        if (i >= 0 && zone && uint32_t(i) < numZones)
            item = getZoneInfo(uint32_t(i));
        else if (i >= 0 && !zone && uint32_t(i) < numBuffers)
            item = getBufferInfo(uint32_t(i));
        if (!item)
            return;
        // The type of the value decides what is set: a String goes to the name and a Color to the
        // colour. A value of another type changes nothing.
        if (auto* text = dynamic_cast<String*>(value))
            item->setNameChars(text->getChars());
        else if (auto* c = dynamic_cast<ostrel_base::Color*>(value))
            item->setColor(ostrel_base::Color::create(MM(), c->getRed(), c->getGreen(), c->getBlue(), c->getAlpha()));
        return;
    }
    case kPropNextBufferHue:
        // A hue that is not finite is ignored and the previous one stays.
        if (auto* hue = dynamic_cast<ostrel_base::Float*>(value); hue && std::isfinite(hue->getValue()))
            nextBufferColorHue = hue->getValue();
        return;
    case kPropPanelCurrBuffer:
    case kPropPanelCurrZone:
        // The panel's choice, kept without a report back (the panel made it).
        if (auto* v = dynamic_cast<Integer*>(value)) {
            // The field is written directly and not through setCurrZone, which the pad grid uses
            // for its own choice.
            if (propertyId == kPropPanelCurrZone)
                currZoneIndex = v->getValue();
            else
                currBufferIndex = v->getValue();
        }
        return;
    default:
        break;
    }
    StandardModule::setIndexedProperty(propertyId, index, value, args);
}

Object* RuzirIdaveze::getProperty(uint32_t propertyId, Object* args)
{
    switch (propertyId) {
    case 1070:
        return Integer::create(MM(), int32_t(numBuffers));
    case 1071:
        return Integer::create(MM(), int32_t(numZones));
    case 1110: {
        // One kZoneType value per zone in index order, so the position in the array is the zone
        // number. If the array cannot be made, the loop is skipped and null is returned.
        ParamValueArray* types = ParamValueArray::create(MM(), 16);
        for (uint32_t z = 0; types && z < numZones; ++z)
            types->addInt(getZoneParmInt(kZoneType, z));
        return types;
    }
    default:
        return StandardModule::getProperty(propertyId, args);
    }
}

Object* RuzirIdaveze::getIndexedProperty(uint32_t propertyId, int32_t index, Object* args)
{
    auto* which = dynamic_cast<Integer*>(args);
    // An Integer in args takes precedence over the index parameter. The number is called buffer
    // here, but for the zone name and colour properties it is a zone index.
    const int32_t buffer = which ? which->getValue() : index;
    BufferInfo* info = buffer >= 0 ? getBufferInfo(uint32_t(buffer)) : nullptr;
    switch (propertyId) {
    case kPropModSources:
    case kPropModDestinations: {
        // What the panel's source and destination menus offer, "none" (0) first.
        static constexpr int32_t kSources[] = {0, kSourceLfo1, kSourceAmpEnv, kSourceFilterEnv, kSourceNote,
                                               kSourceVelocity};
        static constexpr int32_t kDestinations[] = {0, kDestCutoff, kDestCrossFade, kDestSampleStart};
        const bool sources = propertyId == kPropModSources;
        const int32_t* ids = sources ? kSources : kDestinations;
        // The tables differ in length, 6 sources against 4 destinations, and a plain pointer does
        // not carry its size, so the count is chosen along with the table.
        const uint32_t count = sources ? std::size(kSources) : std::size(kDestinations);
        ParamValueArray* offered = ParamValueArray::create(MM(), count);
        for (uint32_t i = 0; offered && i < count; ++i)
            offered->addInt(ids[i]);
        return offered;
    }
    case 1076:
        log("RuzirIdaveze.getProp, buff len sec, buffInfo: %p\n", static_cast<void*>(info));
        return info ? ostrel_base::Float::create(MM(), float(info->getLengthInSeconds())) : nullptr;
    case kPropChannels:
        return info ? Integer::create(MM(), info->getNumChannels()) : nullptr;
    case kPropLengthText:
        // A request by side effect: the text is published through publishBufferFileName and the
        // returned object is null.
        if (info)
            publishBufferFileName(uint32_t(buffer));
        return nullptr;
    case kPropFileDescription:
        return info ? String::create(MM(), fileDescription(uint32_t(buffer))) : nullptr;
    case 1502:
        // Also answers by notification. The whole audio, from frame 0 to its frame count, is
        // reported as changed, and the caller gets null.
        if (MediaBufferAudioNg* audio = info ? info->getBufferAudio() : nullptr)
            notifyWaveChanged(uint32_t(buffer), 0, audio->getNumFrames());
        return nullptr;
    case kPropMajorMode:
        log("ZEvov get major mode: %d\n", int(majorMode));
        return Integer::create(MM(), int32_t(majorMode));
    case kPropZoneName:
    case kPropZoneColor:
    case kPropBufferName:
    case kPropBufferColor: {
        const bool zone = propertyId == kPropZoneName || propertyId == kPropZoneColor;
        ostrel_model::ItemInfo* item = nullptr;
        // Zones have to be looked up here, since the record fetched at the top is that of a
        // buffer. A buffer must also lie below numBuffers to count.
        if (zone && buffer >= 0 && uint32_t(buffer) < numZones)
            item = getZoneInfo(uint32_t(buffer));
        else if (!zone && info && uint32_t(buffer) < numBuffers)
            item = info;
        if (!item)
            return nullptr;
        Object* own = propertyId == kPropZoneName || propertyId == kPropBufferName
                          ? static_cast<Object*>(item->getName())
                          : static_cast<Object*>(item->getColor());
        // The caller gets a clone, so the record keeps sole use of its own name or colour object.
        // An item that has none set gives null.
        return own ? own->cloneWithMemoryManager(MM()) : nullptr;
    }
    case kPropNextBufferHue:
        return ostrel_base::Float::create(MM(), nextBufferColorHue);
    default:
        break;
    }
    // The base class gets the original index, not the one taken from args.
    return StandardModule::getIndexedProperty(propertyId, index, args);
}

// --- render and production ---

void RuzirIdaveze::deInitProductionData()
{
    // The flag lets the hand-back run once only; a repeated call goes straight to the base class.
    // It is set before anything is released, so from this point the answer handlers refuse new
    // audio instead of storing it in records that are being emptied.
    if (!tornDown) {
        tornDown = true;
        log("RuzirIdaveze.deInitProductionData\n");
        // Voices let go of their audio first: what goes back to the dispatcher below must be
        // held by nothing that renders.
        for (uint32_t z = 0; zoneInfoList && z < zoneInfoList->size(); ++z) {
            auto* zone = static_cast<ostrel_model::ZoneInfo*>(zoneInfoList->get(z));
            if (zone && zone->getPolyNode())
                zone->getPolyNode()->resetState();
        }
        // A pass of its own over all buffers, before the first one gives up its audio. Every voice
        // has then been detached by the time any object is sent away.
        for (uint32_t b = 0; bufferInfoList && b < bufferInfoList->size(); ++b)
            if (auto* info = static_cast<BufferInfo*>(bufferInfoList->get(b)))
                detachVoicesFromAudio(info->getBufferAudio());
        for (uint32_t b = 0; bufferInfoList && b < bufferInfoList->size(); ++b) {
            auto* info = static_cast<BufferInfo*>(bufferInfoList->get(b));
            MediaBufferAudioNg* audio = info ? info->getBufferAudio() : nullptr;
            if (!audio)
                continue;
            // The record forgets the audio before it is sent to the hub, so no later lookup
            // through the record can find it.
            info->setBufferAudio(nullptr);
            audio->decrementZoneRefCount();
            // Audio that is also parked in the delayed release list is left for the next loop.
            // Sending it from both places would free the same object twice.
            if (!delayedReleaseList || !delayedReleaseList->containsPointer(audio))
                sendToHub(kFreeNGSampleBuffer, nullptr, audio);
        }
        for (uint32_t i = 0; delayedReleaseList && i < delayedReleaseList->size(); ++i) {
            auto* parked = static_cast<MediaBufferAudio*>(delayedReleaseList->get(i));
            if (!parked)
                continue;
            // The slot is emptied before the hand-over, so the list no longer points at an object
            // the dispatcher may free.
            delayedReleaseList->clearUnretained(i);
            sendToHub(kFreeNGSampleBuffer, nullptr, parked);
        }
        sendToHub(kRemoveFromSampleRamReport, nullptr, nullptr);
        for (uint32_t b = 0; bufferInfoList && b < numBuffers && b < bufferInfoList->size(); ++b) {
            auto* info = static_cast<BufferInfo*>(bufferInfoList->get(b));
            if (!info)
                continue;
            // The list must be fetched and sent before clearHistory below, which drops the history
            // it is taken from. An empty list is not sent.
            ArrayList* tmpFiles = info->temporaryHistoryFiles();
            log("RuzirIdaveze.deInit, tmpFiles: %p size: %d\n", static_cast<void*>(tmpFiles),
                tmpFiles ? int(tmpFiles->size()) : 0);
            if (tmpFiles && tmpFiles->size() > 0)
                sendToHub(kDeleteTmpFiles, tmpFiles, nullptr);
            info->clearHistory();
        }
        for (uint32_t b = 0; bufferInfoList && b < numBuffers && b < bufferInfoList->size(); ++b) {
            auto* info = static_cast<BufferInfo*>(bufferInfoList->get(b));
            if (!info || !info->getMidiClipPath())
                continue;
            // The delete request takes a list, so the single clip path is wrapped in one. It holds
            // a clone, leaving the record's own string out of the message. If the list cannot be
            // made, no request goes out.
            ArrayList* clip = ArrayList::create(MM(), 1);
            if (clip) {
                clip->add(info->getMidiClipPath()->cloneWithMemoryManager(MM()));
                sendToHub(kDeleteTmpFiles, clip, nullptr);
            }
            info->clearHistory();
        }
    }
    // Outside the guard, so the base class is called each time, also when the module's own part
    // has already run.
    StandardModule::deInitProductionData();
}

} // namespace ostrel_module
