// The wavetable oscillator's definition, stream form, properties, events and parameter
// changes, and the requests it sends the dispatcher. Its graph and render are in
// WaveOscilRender.cpp.

#include "module/audio/WaveOscil.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/Integer.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/ParamValueArray.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "event/FileMessage.h"
#include "model/device/CadmoDomain.h"
#include "model/device/EngineContext.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/Port.h"
#include "module/audio/SampleFileIo.h"
#include "module/audio/WavePicture.h"
#include "module/midi/IoModuleMeta.h"
#include "node/NodeGraph.h"
#include "node/PolyNode.h"
#include "node/WaveOscilNode.h"
#include "node/WaveTable.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace ostrel_module {

using ostrel_base::Event;
using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::String;
using ostrel_model::MediaBufferAudio;
using ostrel_model::ParamValue;
using ostrel_model::Port;
using ostrel_model::WaveTable;

namespace {

constexpr uint32_t kMenu = 12;
// Used for file and build requests while the module has no engine context to ask for a rate.
constexpr float kDefaultRate = 44100.0f;

// The three CV inputs have the same type and direction and differ in the fifth field: 0, 1 and 3.
// The reference rows of the two offset ports in kWaveOscilParams carry the same 1 and 3.
constexpr IoPortRow kWaveOscilPorts[] = {
    {"FM Input", false, Port::kTypeAudio, Port::kDirInput, 0, WaveOscil::kFmInPort, 2, 0},
    {"Pitch In", false, Port::kTypeCv, Port::kDirInput, 0, WaveOscil::kPitchInPort, 1, 0},
    {"Pitch Offset", false, Port::kTypeCv, Port::kDirInput, 1, WaveOscil::kPitchOffsetPort, 1, 0},
    {"Timbre Offset", false, Port::kTypeCv, Port::kDirInput, 3, WaveOscil::kTimbreOffsetPort, 1, 0},
    {"MIDI In", false, Port::kTypeMidi, Port::kDirInput, 0, WaveOscil::kMidiInPort, 1, 0},
    {"Audio Out", false, Port::kTypeAudio, Port::kDirOutput, 0, WaveOscil::kAudioOutPort, 2, 0},
};

// In the order of the stored values (Bypass comes first, from the common parameters).
constexpr IoParamRow kWaveOscilParams[] = {
    {WaveOscil::kTuningMode, "Tuning Mode", IoParamRow::kInt, kMenu, 0, 0, 1, 0},
    {WaveOscil::kAbsoluteTuning, "Absolute Tuning", IoParamRow::kFloat, kMenu, 0, 0, 127, 60},
    {WaveOscil::kFineTune, "Fine Tune", IoParamRow::kFloat, kMenu, 0, -1, 1, 0},
    {WaveOscil::kIntervalOffset, "Interval Offset", IoParamRow::kInt, kMenu, 0, 0, 15, 7},
    {WaveOscil::kOctaveOffset, "Octave Offset", IoParamRow::kInt, kMenu, 0, 0, 8, 4},
    {WaveOscil::kPitchOffsetAmt1, "Pitch Offset Amt 1", IoParamRow::kFloat, kMenu, 0, 0, 1, 0},
    {WaveOscil::kPitchOffsetAmt2, "Pitch Offset Amt 2", IoParamRow::kFloat, kMenu, 0, 0, 1, 0},
    {WaveOscil::kFmAmount, "FM Amount", IoParamRow::kFloat, kMenu, 0, 0, 100, 0},
    {WaveOscil::kTimbre, "Timbre", IoParamRow::kFloat, kMenu, 0, 0, 1, 0},
    {WaveOscil::kTimbreOffsetAmt, "Timbre Offset Amt", IoParamRow::kFloat, kMenu, 0, -1, 1, 0},
    {WaveOscil::kBaseNote, "Base Note Number", IoParamRow::kInt, kMenu, 0, 0, 127, 60},
    {WaveOscil::kNumVoices, "Num Voices", IoParamRow::kInt, kMenu, 0, 1, 16, 8},
    {WaveOscil::kWavetable, "Wavetable", IoParamRow::kInt, kMenu, 0, 0, 10, 0},
    {WaveOscil::kLoopStart, "Loop Start (%)", IoParamRow::kFloat, kMenu, 0, 0, 100, 0},
    {WaveOscil::kLoopEnd, "Loop End (%)", IoParamRow::kFloat, kMenu, 0, 0, 100, 100},
    {WaveOscil::kMidiInPort, "MIDI Src Port", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0},
    {WaveOscil::kFmInPort, "FM Input", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0},
    {WaveOscil::kAudioOutPort, "Audio Out", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0},
    {WaveOscil::kPitchInPort, "Pitch In", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0},
    {WaveOscil::kPitchOffsetPort, "Pitch Offset 1", IoParamRow::kPortRef, 0xC0, 1, 1, 0, 0},
    {WaveOscil::kTimbreOffsetPort, "Timbre Offset", IoParamRow::kPortRef, 0xC0, 1, 3, 0, 0},
};

// The result goes to %s in log and warning texts, so a null string or one without characters
// becomes empty text.
const char* waveOscilText(String* s) { return s && s->getChars() ? s->getChars() : ""; }

} // namespace

// --- definition ---

ostrel_model::ModuleMeta* WaveOscil::createModuleMeta(MemoryManager* mm)
{
    ostrel_model::ModuleMeta* meta =
        buildIoModuleMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, kWaveOscilPorts,
                          std::size(kWaveOscilPorts), kWaveOscilParams, std::size(kWaveOscilParams));
    // This parameter's key name is to be "Base Note" while its row says "Base Note Number", so it
    // is set after the table has been turned into a meta. A meta that could not be built is
    // returned as null.
    if (meta)
        if (ostrel_model::ParamMeta* base = meta->getParamMetaById(kBaseNote))
            base->setKeyName("Base Note");
    return meta;
}

// The scale of sineNoteToFreq: note 57 is 440 Hz, and 60, the value freePitch starts from, has the
// exponent 0.25 and gives about 523.25 Hz.
float WaveOscil::noteToFreq(float note) { return 440.0f * std::exp2(note / 12.0f - 4.75f); }

// --- object ---

void WaveOscil::initSelf()
{
    StandardModule::initSelf();
    resetOwnState();
}

// Runs for a new object and again when one is read from a stream, so it releases whatever is held
// before setting the start values. The graph goes first, as its oscillator may have been given the
// wavetable. The numbers in waveRanges can stay: with hasRange at 0 they are not read, and the
// range counts as 0 to 100.
void WaveOscil::resetOwnState()
{
    releaseGraph();
    ostrel_base::releaseAndClear(currentWave);
    ostrel_base::releaseAndClear(audioPath);
    for (uint32_t n = 0; n < kMaxWaves; ++n) {
        ostrel_base::releaseAndClear(waveBuffers[n]);
        ostrel_base::releaseAndClear(wavePaths[n]);
        hasRange[n] = 0;
    }
    ostrel_base::assignRetained(wavetable, WaveTable::create(MM()));
    freePitch = 60.0f;
    waveNumber = 0;
}

// Gives up the same objects as resetOwnState but creates no new wavetable. A member added to hold
// an object belongs in both methods and in traverse.
void WaveOscil::deInit()
{
    releaseGraph();
    ostrel_base::releaseAndClear(currentWave);
    ostrel_base::releaseAndClear(audioPath);
    ostrel_base::releaseAndClear(wavetable);
    for (uint32_t n = 0; n < kMaxWaves; ++n) {
        ostrel_base::releaseAndClear(waveBuffers[n]);
        ostrel_base::releaseAndClear(wavePaths[n]);
    }
    StandardModule::deInit();
}

Object* WaveOscil::cloneWithMemoryManager(MemoryManager* mm)
{
    WaveOscil* copy = cloneAs<WaveOscil>(mm);
    // The path is the one thing this method adds to what cloneAs delivers, as a separate string
    // made with `mm`.
    if (copy && audioPath)
        ostrel_base::assignRetained(copy->audioPath, static_cast<String*>(audioPath->cloneWithMemoryManager(mm)));
    return copy;
}

void WaveOscil::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    StandardModule::traverse(visitor, arg);
    // currentWave may be the same object as an entry of waveBuffers. It has a reference of its
    // own, so it is visited, retained and released separately from the array.
    for (Object* held : {static_cast<Object*>(graph), static_cast<Object*>(currentWave),
                         static_cast<Object*>(audioPath), static_cast<Object*>(wavetable)})
        if (held)
            visitor->visit(held, arg);
    for (uint32_t n = 0; n < kMaxWaves; ++n) {
        if (waveBuffers[n])
            visitor->visit(waveBuffers[n], arg);
        if (wavePaths[n])
            visitor->visit(wavePaths[n], arg);
    }
}

void WaveOscil::writeReferencedObjects(ostrel_base::ObjectOutputStream* out)
{
    StandardModule::writeReferencedObjects(out);
    if (audioPath)
        out->writeObject(audioPath);
}

void WaveOscil::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    StandardModule::writeToStream(out);
    // The segment of this type holds just the reference to the path. Loaded waves, their loop
    // ranges and the wavetable are not written here.
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeObjectRef(audioPath);
}

uint32_t WaveOscil::totalStreamSize()
{
    // The terms follow what is written: the base class, this type's segment, and the path string
    // that writeReferencedObjects puts out. A change to the stream form has to be made here as
    // well.
    return StandardModule::totalStreamSize() + kSegmentSize + ostrel_base::totalStreamSizeOf(audioPath);
}

void WaveOscil::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    StandardModule::initFromStream(in, refNum);
    // Must come before the read: audioPath is then assigned without releasing an earlier string.
    // It also drops waves and ranges, which the stream does not bring back.
    resetOwnState();
    in->nextSegment();
    audioPath = in->readHeldObjectRefOf<String>();
    logAt(ostrel_base::kLogTrace, "WaveOscil.initFromStream\n");
}

// --- parameters ---

float WaveOscil::offsetTuning()
{
    // The sum is in semitones. The interval is stored as 0 to 15 with 7 as its centre and the
    // octave as 0 to 8 with 4 as its centre, so the defaults add up to 0. Interval 9, octave 5 and
    // fine tune 0.25 give 2 + 12 + 0.25 = 14.25.
    return float(getIntParamByOffset(kOffIntervalOffset) - 7) + float(getIntParamByOffset(kOffOctaveOffset) - 4) * 12.0f +
           getFloatParamByOffset(kOffFineTune);
}

void WaveOscil::paramWasSet(uint32_t paramId, uint32_t index, const ParamValue& oldValue, const ParamValue& newValue)
{
    StandardModule::paramWasSet(paramId, index, oldValue, newValue);
    switch (paramId) {
    case kOctaveOffset:
    case kFineTune:
    case kIntervalOffset: {
        log("WaveOscil, update offset tuning changed\n");
        // Three parameters make up one offset, so the sum is taken again from the stored values;
        // newValue alone would be only a part of it.
        const float offset = offsetTuning();
        log("WaveOscil, update offset tuning: %f\n", double(offset));
        if (oscillator)
            oscillator->setOffsetTune(offset);
        return;
    }
    // From here on a value is passed on only if the oscillator exists. One set earlier stays
    // stored, and reapplyCurrPreset can deliver it.
    case kTimbre:
        if (oscillator)
            oscillator->setTimbre(newValue.asFloat());
        return;
    case kTuningMode:
        if (oscillator)
            oscillator->setTuningMode(uint32_t(newValue.asInt()));
        return;
    case kAbsoluteTuning:
        if (oscillator)
            oscillator->setAbsoluteTuning(newValue.asFloat());
        return;
    case kWavetable:
        log("WaveOscil, set wavetable id: %d\n", int(newValue.asInt()));
        return;
    case kLoopStart:
        storeRange(true, newValue.asFloat());
        return;
    case kLoopEnd:
        storeRange(false, newValue.asFloat());
        return;
    default:
        return;
    }
}

// Files a loop end under the selected wave, in percent, so each wave keeps its own range. The
// first write fills in both ends: setting only the end to 80 gives 0 to 80 and not an end paired
// with an unset start.
void WaveOscil::storeRange(bool start, float value)
{
    if (waveNumber >= kMaxWaves)
        return;
    float* range = waveRanges[waveNumber];
    if (!hasRange[waveNumber]) {
        range[0] = 0.0f;
        range[1] = 100.0f;
        hasRange[waveNumber] = 1;
    }
    range[start ? 0 : 1] = value;
}

void WaveOscil::presetWasSet(int32_t presetNum)
{
    StandardModule::presetWasSet(presetNum);
    reapplyCurrPreset();
}

// Sends the oscillator the same four settings that paramWasSet forwards one at a time. A parameter
// that starts to reach the oscillator there needs a line here too, or a preset switch would leave
// its old value playing.
void WaveOscil::reapplyCurrPreset()
{
    if (!oscillator)
        return;
    oscillator->setAbsoluteTuning(getFloatParamByOffset(kOffAbsoluteTuning));
    oscillator->setTimbre(getFloatParamByOffset(kOffTimbre));
    oscillator->setTuningMode(uint32_t(getIntParamByOffset(kOffTuningMode)));
    oscillator->setOffsetTune(offsetTuning());
}

void WaveOscil::autoConnect()
{
    // As the sample synth: the nearest MIDI source above, and the nearest audio input below.
    setPortRefParamToGroupPort(kMidiInPort, Port::kTypeMidi, 0, Port::kDirOutput, 1);
    setPortRefParamToGroupPort(kAudioOutPort, Port::kTypeAudio, 0, Port::kDirInput, 2);
}

// --- properties ---

Object* WaveOscil::getProperty(uint32_t propertyId, Object* args)
{
    switch (propertyId) {
    case kPropAudioFile:
        return audioPath;
    case kPropWaveNumber:
        return ostrel_base::Integer::create(MM(), int32_t(waveNumber));
    case kPropTableNames:
        // No wavetables come with the domain: the list of their names is empty.
        return ostrel_base::ArrayList::create(MM(), 1);
    case kPropWaveform: {
        auto* width = dynamic_cast<ostrel_base::Integer*>(args);
        const int32_t w = width ? width->getValue() : int32_t(kPictureWidth);
        log("WaveOscil getProp waveform, width: %d\n", int(w));
        // Without an Integer in `args` the standard width applies. Zero and negative widths end
        // here with null, because the conversion to unsigned would turn -1 into a width of over
        // four billion.
        return w > 0 ? wavePicture(MM(), currentWave, uint32_t(w)) : nullptr;
    }
    default:
        return StandardModule::getProperty(propertyId, args);
    }
}

void WaveOscil::setProperty(uint32_t propertyId, Object* value, Object* args)
{
    // Several properties take a string, so the cast is done once and is null for any other kind of
    // value. In the switch, `break` means that the value did not fit and leads to the error line
    // at the end; handled cases return.
    auto* path = dynamic_cast<String*>(value);
    switch (propertyId) {
    case kPropExport:
        if (!path)
            break;
        log("export wavetable to: %s\n", waveOscilText(path));
        // The message gets its own copy of the path, as it is dealt with after this call. The
        // current wavetable travels along as the data to write; the import below sends none and
        // waits for its answer in takeTableAnswer.
        requestTable(kWriteWaveTable, path->cloneWithMemoryManager(MM()), wavetable);
        return;
    case kPropImport:
        if (!path)
            break;
        log("import wavetable from: %s\n", waveOscilText(path));
        requestTable(kReadWaveTable, path->cloneWithMemoryManager(MM()), nullptr);
        return;
    case kPropAudioFile:
        if (!path)
            break;
        log("WaveOscil.readAudioFile: %s\n", waveOscilText(path));
        // The wave number goes out with the request. installWaveFile files the answer under the
        // index in the reply, so the user may select another wave in the meantime.
        SampleFile::request(this, waveNumber, path, getEngineContext() ? float(getEngineContext()->getAudioSampleRate())
                                                                       : kDefaultRate);
        return;
    case kPropWaveNumber:
        if (auto* n = dynamic_cast<ostrel_base::Integer*>(value)) {
            setWaveNumber(n->getValue());
            return;
        }
        break;
    default:
        StandardModule::setProperty(propertyId, value, args);
        return;
    }
    logError("WaveOscil.setProperty %u, a value of another kind: ignored\n", unsigned(propertyId));
}

void WaveOscil::setWaveNumber(int32_t n)
{
    log("WaveOscil.setProperty kAudioWaveNumber: %d\n", int(n));
    // Tested while still signed, since the number becomes an array index right after. A refused
    // number leaves the current selection as it was.
    if (n < 0 || n >= int32_t(kMaxWaves)) {
        logError("WaveOscil, wave number %d is not one of 0 to %u\n", int(n), unsigned(kMaxWaves - 1));
        return;
    }
    // Switched before the loop parameters are set below, because storeRange files their values
    // under waveNumber. In the other order they would end up in the range of the wave being left.
    waveNumber = uint32_t(n);
    MediaBufferAudio* buffer = waveBuffers[waveNumber];
    log("WaveOscil.updateForNewCurrWaveNum: %d new buff: %p\n", int(n), static_cast<void*>(buffer));
    // Retained before the old wave is retired: both can be the same buffer, when the selected
    // number is chosen again. A wave without a buffer leaves currentWave null.
    if (buffer)
        buffer->retain();
    retire(currentWave);
    currentWave = buffer;
    publishPicture(kPictureWidth);
    // Both ends are read before either parameter is set, as setting one can write to this same
    // range through storeRange.
    const bool known = hasRange[waveNumber] != 0;
    const float start = known ? waveRanges[waveNumber][0] : 0.0f;
    const float end = known ? waveRanges[waveNumber][1] : 100.0f;
    setFloatParam(kLoopStart, start);
    setFloatParam(kLoopEnd, end);
}

void WaveOscil::publishPicture(uint32_t width)
{
    ostrel_base::Domain* domain = getDomain();
    if (!domain)
        return;
    // The picture travels as the notification's value, which is what the panel shows. The
    // panel asks for the picture itself only when the path's echo reaches it, and that echo
    // leaves with the read request: a read that comes back after the panel asked (a busy
    // dispatcher) has only this notification to bring its picture.
    domain->notifyPropertyChanged(getEntityId(), kPropWaveform, nullptr, wavePicture(MM(), currentWave, width));
}

// The module's reference to the new buffer is taken before the old one is given up, so passing in
// the buffer that is already current does no harm. The pool then gets the same reset as on a panic
// event.
void WaveOscil::setCurrentWaveBuffer(MediaBufferAudio* buffer)
{
    if (buffer)
        buffer->retain();
    retire(currentWave);
    currentWave = buffer;
    if (pool)
        pool->resetState();
    publishPicture(kShownPictureWidth);
}

// --- events ---

void WaveOscil::handleEvent(Event* event, uint64_t* result1, uint64_t* result2)
{
    if (!event)
        return;
    switch (event->getType()) {
    case kEvPanic:
        if (pool)
            pool->resetState();
        return;
    case kEvBuildWavetable:
        requestBuild();
        return;
    case kReadAudioFile:
        installWaveFile(event);
        return;
    // Both answers carry a table in the same kind of message; takeTableAnswer looks at the event
    // type again to decide how far the table goes.
    case kReadWaveTable:
    case kBuildWaveTable:
        takeTableAnswer(event);
        return;
    case kEvFileWillBeSaved:
        fileWillBeSaved(event);
        return;
    case kEvProjectPath:
        if (auto* message = dynamic_cast<ostrel_event::FileMessage*>(event))
            if (auto* path = dynamic_cast<String*>(message->getPathName()))
                setProjectPath(static_cast<String*>(path->cloneWithMemoryManager(MM())));
        return;
    default:
        StandardModule::handleEvent(event, result1, result2);
        return;
    }
}

void WaveOscil::fileWillBeSaved(Event* event)
{
    auto* message = dynamic_cast<ostrel_event::FileMessage*>(event);
    // An autosave leaves the sample file and both paths alone, and without an audio path there is
    // no file to prepare.
    if (!message || message->getIsAutosave() || !audioPath)
        return;
    // A null result means that the path stays as it is. The project path is replaced only
    // afterwards, because this call has to see the one from before the save.
    if (String* kept = prepareSampleFileForSave(audioPath, message, getProjectPath()))
        ostrel_base::assignRetained(audioPath, kept);
    if (auto* project = dynamic_cast<String*>(message->getPathName()))
        setProjectPath(static_cast<String*>(project->cloneWithMemoryManager(MM())));
}

void WaveOscil::installWaveFile(Event* event)
{
    AudioFileRead reply;
    if (!readAudioFileMessage(event, &reply)) {
        logError("WaveOscil kAudioFileBuffer, a reply of another shape: dropped\n");
        return;
    }
    const int32_t n = reply.bufferIndex;
    String* path = reply.paths && reply.paths->size() ? dynamic_cast<String*>(reply.paths->get(0)) : nullptr;
    // The index is tested first, so a bad one is reported without looking at the buffer. `why`
    // stays null when index, buffer and rate are usable, and the code below may then index the
    // arrays with n.
    if (const char* why = n < 0 || n >= int32_t(kMaxWaves) ? "no such wave number"
                                                          : SampleFile::problem(reply.buffer, reply.sampleRate)) {
        logError("WaveOscil.setProperty, audio file error: %s\n", why);
        // The user is warned only if a buffer arrived but cannot be used; a reply without one is
        // just logged.
        if (ostrel_base::Domain* domain = getDomain())
            if (reply.buffer)
                domain->userWarn("Cadmora could not use the audio file %s: %s\n", waveOscilText(path), why);
        return;
    }
    log("WaveOscil.setupNewWaveAtCurrentIndex, %s, len: %d\n", waveOscilText(path), int(reply.buffer->getNumFrames()));
    reply.buffer->retain();
    retire(waveBuffers[n]);
    waveBuffers[n] = reply.buffer;
    ostrel_base::assignRetained(wavePaths[n], path ? static_cast<String*>(path->cloneWithMemoryManager(MM())) : nullptr);
    // A new file starts with its full length as the loop, whatever range the wave had before.
    waveRanges[n][0] = 0.0f;
    waveRanges[n][1] = 100.0f;
    hasRange[n] = 1;
    // A reply for wave 1 while wave 0 is selected only fills its place in the arrays, and
    // setWaveNumber picks it up later. For the selected wave the sound, the loop parameters and
    // the picture change at once.
    if (uint32_t(n) == waveNumber) {
        setCurrentWaveBuffer(reply.buffer);
        setFloatParam(kLoopStart, 0.0f);
        setFloatParam(kLoopEnd, 100.0f);
        publishPicture(kPictureWidth);
    }
}

void WaveOscil::takeTableAnswer(Event* event)
{
    auto* message = dynamic_cast<ostrel_base::StandardMessage*>(event);
    auto* table = message ? dynamic_cast<WaveTable*>(message->getValueObject()) : nullptr;
    if (!table) {
        logError("WaveOscil, a wavetable answer without a table: dropped\n");
        return;
    }
    // A table read from a file goes on to the oscillator. A built one is only kept, as the table
    // that an export sends out.
    installWaveTable(table, event->getType() == kReadWaveTable);
}

void WaveOscil::installWaveTable(WaveTable* table, bool toOscillator)
{
    if (!table)
        return;
    // Retained before the old table is retired, in case the answer brings the table already held.
    table->retain();
    retire(wavetable);
    wavetable = table;
    if (!toOscillator)
        return;
    // The first waveform of the first series becomes the current wave. If the series, the waveform
    // or its buffer is absent, the current wave stays, but the oscillator still receives the
    // table.
    ostrel_model::WaveSeries* first = table->getSeriesAt(0);
    ostrel_model::Waveform* waveform = first ? first->getWaveformAt(0) : nullptr;
    if (waveform && waveform->getBuffer()) {
        log("WaveOscil, loadWaveform: %p\n", static_cast<void*>(waveform));
        waveNumber = 0;
        setCurrentWaveBuffer(waveform->getBuffer());
    }
    if (oscillator)
        oscillator->setWaveTable(table);
}

// --- requests to the dispatcher ---

void WaveOscil::requestTable(uint32_t code, Object* first, Object* second)
{
    ostrel_base::Domain* domain = getDomain();
    if (!domain)
        return;
    ostrel_base::EntityId hub;
    ostrel_model::CadmoDomain::getHubEid(&hub);
    if (auto* message = ostrel_base::StandardMessage::create(MM(), code, getEntityId(), hub, first, second))
        domain->postEvent(message);
}

// The payload is a list of two: the numbers, then the buffers. The numbers start with the sample
// rate, followed by a start and end pair per wave, so wave n has its loop at positions 1 + 2n and
// 2 + 2n.
void WaveOscil::requestBuild()
{
    ostrel_base::ArrayList* buffers = ostrel_base::ArrayList::create(MM(), kMaxWaves);
    ostrel_base::ParamValueArray* values = ostrel_base::ParamValueArray::create(MM(), 2 * kMaxWaves + 1);
    ostrel_base::ArrayList* payload = ostrel_base::ArrayList::create(MM(), 2);
    if (!buffers || !values || !payload)
        return;
    // The list ends at the last wave number that has a buffer.
    uint32_t count = 0;
    // A gap keeps its place, so that list positions and wave numbers agree. With waves 0 and 2
    // loaded, count is 3: three list entries, the middle one null, and seven numbers.
    for (uint32_t n = 0; n < kMaxWaves; ++n)
        if (waveBuffers[n])
            count = n + 1;
    const ostrel_model::EngineContext* context = getEngineContext();
    values->addFloat(context ? float(context->getAudioSampleRate()) : kDefaultRate);
    for (uint32_t n = 0; n < count; ++n) {
        buffers->set(n, waveBuffers[n]);
        values->addFloat(hasRange[n] ? waveRanges[n][0] : 0.0f);
        values->addFloat(hasRange[n] ? waveRanges[n][1] : 100.0f);
    }
    payload->add(values);
    payload->add(buffers);
    requestTable(kBuildWaveTable, payload, nullptr);
}

// Takes over one reference from the caller and passes the object to the hub inside a message, so
// that the last release need not happen in the calling code. The caller's pointer must not be used
// afterwards, which is why callers retain the replacement first and overwrite their member right
// after this call.
void WaveOscil::retire(Object* object)
{
    if (!object)
        return;
    ostrel_base::Domain* domain = getDomain();
    ostrel_base::EntityId hub;
    ostrel_model::CadmoDomain::getHubEid(&hub);
    auto* message = domain ? ostrel_base::StandardMessage::create(MM(), kRetireObject, getEntityId(), hub, nullptr, object)
                           : nullptr;
    // The message holds the object now; without one it ends here all the same.
    object->release();
    if (message)
        domain->postEvent(message);
}

} // namespace ostrel_module
