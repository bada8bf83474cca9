/*
 * Builds, reads and writes the nested sample data of a wavetable: a table holds a list of series,
 * a series a list of waveforms, a waveform one audio buffer. Each object keeps a reference to its
 * children and gives it back in deInit. When a table is written, writeReferencedObjects puts out
 * the children first, then writeToStream adds a segment that only refers to them. Reading runs the
 * same order: base class part, nextSegment, then the fields as they were written. What is read
 * replaces a field only once it has the expected type and, for samples, once the whole record has
 * passed its checks.
 */
#include "node/WaveTable.h"

#include "base/ArrayList.h"
#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "model/framework/MediaBufferAudio.h"

#include <cmath>
#include <cstring>

namespace ostrel_model {

using namespace ostrel_base;

namespace {

// One channel of 4-byte audio samples.
MediaBufferAudio* makeWaveBuffer(MemoryManager* mm, uint32_t frames)
{
    // Callers must check the result, its buffer list and the frames channel 0 really holds before
    // they write samples.
    return MediaBufferAudio::create(mm, MediaBuffer::kMediaAudio, 4, frames, 1);
}

} // namespace

// --- Waveform ---

Waveform* Waveform::create(MemoryManager* mm) { return ostrel_base::create<Waveform>(mm); }

// Returns a waveform without samples, not null, when the samples are missing or no buffer can be
// made; null comes back only when the object itself cannot be created.
Waveform* Waveform::createWithSamples(MemoryManager* mm, const float* samples, uint32_t frames)
{
    Waveform* waveform = create(mm);
    if (!waveform || !frames || !samples)
        return waveform;
    MediaBufferAudio* b = makeWaveBuffer(mm, frames);
    // The room is checked before the copy, which does no checking itself: 1024 frames write 4096
    // bytes.
    if (b && b->getAudioBufferList() && b->getAudioBufferList()->channelFrames(0) >= frames) {
        std::memcpy(b->getAudioBufferList()->channelData(0), samples, frames * sizeof(float));
        waveform->setBuffer(b);
    }
    return waveform;
}

void Waveform::setBuffer(MediaBufferAudio* value)
{
    // The present buffer stays in place on null, so a waveform cannot be emptied through this
    // setter.
    if (!value) {
        logError("Waveform.setBuffer, no buffer given\n");
        return;
    }
    assignRetained(buffer, value);
}

uint32_t Waveform::getNumFrames() const
{
    AudioBufferList* list = buffer ? buffer->getAudioBufferList() : nullptr;
    if (!list)
        return 0;
    // The channel may hold less than the frame count says (a window); only what it holds counts.
    const uint32_t held = list->channelFrames(0);
    const uint32_t frames = buffer->getNumFrames();
    // A buffer that claims 2048 frames over a channel holding 512 counts as 512, which keeps
    // readers and writeToStream inside the channel.
    return frames < held ? frames : held;
}

float* Waveform::getSamples() const
{
    AudioBufferList* list = buffer ? buffer->getAudioBufferList() : nullptr;
    return list ? list->channelData(0) : nullptr;
}

void Waveform::deInit()
{
    releaseAndClear(buffer);
    Object::deInit();
}

void Waveform::traverse(Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    if (buffer)
        visitor->visit(buffer, arg);
}

void Waveform::print() { outPrintf("Waveform[]"); }

void Waveform::writeToStream(ObjectOutputStream* out)
{
    Object::writeToStream(out);
    const uint32_t frames = getNumFrames();
    // The qualified call keeps the size that of this class's segment even if a subclass overrides
    // localStreamSize. It must match what follows: 2048 frames make 12 + 8192 = 8204 bytes.
    out->writeSegmentHeader(this, Waveform::localStreamSize());
    out->writeUInt(frames);
    const float* samples = getSamples();
    // Without a buffer the count is 0, so the null sample pointer is not read.
    for (uint32_t i = 0; i < frames; ++i)
        out->writeFloat(samples[i]);
}

void Waveform::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Object::initFromStream(in, refNum);
    in->nextSegment();
    const uint32_t frames = in->readUIntOrDefault(0);
    // The count is checked before anything is allocated, which limits a record to 65536 samples,
    // or 262144 bytes. The default of 0 falls in the refused range too.
    if (frames == 0 || frames > kMaxFrames) {
        logError("Waveform.initFromStream, bad frame count: %u (1 to %u), the waveform stays empty\n",
                 unsigned(frames), unsigned(kMaxFrames));
        return;
    }
    readSamples(in, frames);
}

// Fills a buffer that nothing else refers to yet and hands it over at the end, so every early
// return leaves the waveform as it was.
void Waveform::readSamples(ObjectInputStream* in, uint32_t frames)
{
    MediaBufferAudio* fresh = makeWaveBuffer(MM(), frames);
    float* samples = fresh && fresh->getAudioBufferList() ? fresh->getAudioBufferList()->channelData(0) : nullptr;
    if (!samples || fresh->getAudioBufferList()->channelFrames(0) < frames) {
        logError("Waveform.initFromStream, no buffer for %u frames\n", unsigned(frames));
        return;
    }
    for (uint32_t i = 0; i < frames; ++i) {
        if (in->atSegmentEnd()) {
            // The fresh buffer is autoreleased: dropping it here frees it.
            logError("Waveform.initFromStream, record ends after %u of %u samples, the waveform stays empty\n",
                     unsigned(i), unsigned(frames));
            return;
        }
        samples[i] = in->readFloat();
        // Infinities are refused along with NaN.
        if (!std::isfinite(samples[i])) {
            logError("Waveform.initFromStream, sample %u is not a number, the waveform stays empty\n", unsigned(i));
            return;
        }
    }
    // From here on the waveform holds its own reference, which keeps the autoreleased buffer
    // alive.
    setBuffer(fresh);
}

// --- WaveSeries ---

WaveSeries* WaveSeries::create(MemoryManager* mm) { return ostrel_base::create<WaveSeries>(mm); }

void WaveSeries::init(uint32_t autorelease)
{
    Object::init(autorelease);
    // The list exists from the start, so a new series takes waveforms at once. Should its creation
    // fail, the field is null and the accessors treat the series as empty.
    waveforms = retainedOrNull(ArrayList::create(MM(), kListCapacity));
}

void WaveSeries::deInit()
{
    releaseAndClear(waveforms);
    Object::deInit();
}

void WaveSeries::setWaveformAt(Waveform* waveform, uint32_t index)
{
    if (waveforms)
        waveforms->set(index, waveform);
}

uint32_t WaveSeries::getNumWaveforms() const { return waveforms ? waveforms->size() : 0; }

Waveform* WaveSeries::getWaveformAt(uint32_t index) const
{
    // The cast turns an empty place and an object of another class alike into null, so callers
    // need one check only.
    return waveforms ? dynamic_cast<Waveform*>(waveforms->get(index)) : nullptr;
}

void WaveSeries::traverse(Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    if (waveforms)
        visitor->visit(waveforms, arg);
}

void WaveSeries::print() { outPrintf("WaveSeries[]"); }

// Has to count the same children that writeReferencedObjects writes; a field added to one belongs
// in the other.
uint32_t WaveSeries::totalStreamSize() { return streamSize() + totalStreamSizeOf(waveforms); }

void WaveSeries::writeReferencedObjects(ObjectOutputStream* out)
{
    Object::writeReferencedObjects(out);
    out->writeObject(waveforms);
}

void WaveSeries::writeToStream(ObjectOutputStream* out)
{
    Object::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeObjectRef(waveforms);
}

void WaveSeries::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Object::initFromStream(in, refNum);
    in->nextSegment();
    // A missing reference or an object of another class leaves the list from init in place, so the
    // series can still be filled.
    if (ArrayList* list = dynamic_cast<ArrayList*>(in->readObjectRefOrDefault(nullptr)))
        assignRetained(waveforms, list);
}

// --- WaveTable ---

WaveTable* WaveTable::create(MemoryManager* mm) { return ostrel_base::create<WaveTable>(mm); }

void WaveTable::init(uint32_t autorelease)
{
    Object::init(autorelease);
    name = nullptr;
    series = retainedOrNull(ArrayList::create(MM(), kListCapacity));
}

void WaveTable::deInit()
{
    releaseAndClear(name);
    releaseAndClear(series);
    Object::deInit();
}

void WaveTable::setName(String* value) { assignRetained(name, value); }

void WaveTable::addSeries(WaveSeries* value)
{
    if (series)
        series->add(value);
}

uint32_t WaveTable::getNumSeries() const { return series ? series->size() : 0; }

WaveSeries* WaveTable::getSeriesAt(uint32_t index) const
{
    return series ? dynamic_cast<WaveSeries*>(series->get(index)) : nullptr;
}

void WaveTable::traverse(Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    if (name)
        visitor->visit(name, arg);
    if (series)
        visitor->visit(series, arg);
}

void WaveTable::print() { outPrintf("WaveTable[]"); }

uint32_t WaveTable::totalStreamSize()
{
    return streamSize() + totalStreamSizeOf(name) + totalStreamSizeOf(series);
}

void WaveTable::writeReferencedObjects(ObjectOutputStream* out)
{
    Object::writeReferencedObjects(out);
    out->writeObject(name);
    out->writeObject(series);
}

void WaveTable::writeToStream(ObjectOutputStream* out)
{
    Object::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
    // The name goes before the series list because initFromStream reads them in that order. If
    // they were swapped, both casts there would fail and the table would come back without a name
    // or series, and without a log line.
    out->writeObjectRef(name);
    out->writeObjectRef(series);
}

void WaveTable::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Object::initFromStream(in, refNum);
    in->nextSegment();
    // The reference is consumed even when it is no String, so the next read still gets the series
    // list.
    if (String* text = dynamic_cast<String*>(in->readObjectRefOrDefault(nullptr)))
        setName(text);
    if (ArrayList* list = dynamic_cast<ArrayList*>(in->readObjectRefOrDefault(nullptr)))
        assignRetained(series, list);
}

} // namespace ostrel_model
