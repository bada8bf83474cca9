#pragma once
// The data a wavetable oscillator plays: a WaveTable is a list of series, a WaveSeries a list
// of waveforms (index = octave of the played pitch), a Waveform one cycle of samples in a
// one-channel audio buffer. Across the series the sound changes; the oscillator morphs between
// two neighbouring series.
//
// All three are streamable (the wavetable module keeps them in its wavetable files). They share
// their short stream tag with other classes, so readers tell them apart by type code only.
// A waveform read from a stream is bounded: a length of 0, one above kMaxFrames, or fewer
// samples than the record claims, or a sample that is not a finite number, leaves the waveform
// empty (logged), never a huge, partly filled or poisoned buffer.
//
// Threads: built by the module's domain (from a file or from audio analysis) and handed to the
// oscillator node between render calls; the render thread only reads them (the getters
// allocate, lock and log nothing).

#include "base/Object.h"

namespace ostrel_base {
class ArrayList;
class String;
}

namespace ostrel_model {

class MediaBufferAudio;

class Waveform : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("wave");
    static constexpr const char* kClassName = "Waveform";
    // The longest single cycle a stream may carry (a cycle of about 0.7 Hz at 44.1 kHz).
    static constexpr uint32_t kMaxFrames = 1u << 16;
    // Header and the frame count; the samples follow.
    static constexpr uint32_t kFixedSegmentSize = 8 + 4;

    // No samples; autoreleased.
    static Waveform* create(ostrel_base::MemoryManager* mm);
    // A waveform holding a copy of `frames` samples (none when `frames` is 0).
    static Waveform* createWithSamples(ostrel_base::MemoryManager* mm, const float* samples, uint32_t frames);
    static Waveform* cast(Object* o) { return ostrel_base::objectCast<Waveform>(o); }

    // Retains the buffer and releases the old one; null is refused (logged).
    void setBuffer(MediaBufferAudio* buffer);
    MediaBufferAudio* getBuffer() const { return buffer; }
    // Samples the first channel holds; 0 without a buffer.
    uint32_t getNumFrames() const;
    // The first channel's samples, or null.
    float* getSamples() const;

    // --- Object operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void print() override;
    // Own segment: frame count N, then N floats.
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kFixedSegmentSize + 4 * getNumFrames(); }
    uint32_t streamSize() override { return Object::streamSize() + Waveform::localStreamSize(); }

private:
    // The samples of the record into a new buffer, or nothing when the record is damaged.
    void readSamples(ostrel_base::ObjectInputStream* in, uint32_t frames);

    MediaBufferAudio* buffer = nullptr;
};

class WaveSeries : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("wvsr");
    static constexpr const char* kClassName = "WaveSeries";
    static constexpr uint32_t kListCapacity = 11;
    static constexpr uint32_t kSegmentSize = 8 + 4;

    // An empty series; autoreleased.
    static WaveSeries* create(ostrel_base::MemoryManager* mm);
    static WaveSeries* cast(Object* o) { return ostrel_base::objectCast<WaveSeries>(o); }

    // The list grows to index + 1 (holes stay empty); the new waveform is retained, the old
    // one released.
    void setWaveformAt(Waveform* waveform, uint32_t index);
    uint32_t getNumWaveforms() const;
    // The waveform at `index`; null past the end, for a hole, or for an entry a damaged
    // stream put there that is no waveform. Never logs.
    Waveform* getWaveformAt(uint32_t index) const;

    // --- Object operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    void init(uint32_t autorelease) override;
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void print() override;
    // The waveform list is written before the series; a list read replaces the empty one.
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Object::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;

private:
    ostrel_base::ArrayList* waveforms = nullptr;
};

class WaveTable : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("wvtb");
    static constexpr const char* kClassName = "WaveTable";
    static constexpr uint32_t kListCapacity = 11;
    static constexpr uint32_t kSegmentSize = 8 + 8;

    // No name, no series; autoreleased.
    static WaveTable* create(ostrel_base::MemoryManager* mm);
    static WaveTable* cast(Object* o) { return ostrel_base::objectCast<WaveTable>(o); }

    // Retains the new name and releases the old one.
    void setName(ostrel_base::String* name);
    ostrel_base::String* getName() const { return name; }
    // Appends (retained).
    void addSeries(WaveSeries* series);
    uint32_t getNumSeries() const;
    // The series at `index`; null past the end or for an entry that is no series. Never logs.
    WaveSeries* getSeriesAt(uint32_t index) const;

    // --- Object operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    void init(uint32_t autorelease) override;
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void print() override;
    // The name and the series list are written before the table. The name is taken when the
    // object read is a String; a list read replaces the empty one.
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Object::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;

private:
    ostrel_base::String* name = nullptr;
    ostrel_base::ArrayList* series = nullptr;
};

} // namespace ostrel_model
