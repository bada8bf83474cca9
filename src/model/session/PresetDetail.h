#pragma once
// What a group keeps about each of its presets: the name, notes, colour and rating shown in
// the preset list, the position and unique id, the playlist settings, the MIDI and
// computer-key assignment, the length in beats and the clips recorded for the preset. Plain
// data: the group's preset, playlist and assignment logic and the timeline read and set it.
//
// Threads: the domain that owns the group (its model); the engine only reads the figures
// while it holds the group. Setters retain and release, so they never run on the render path
// with objects of another domain's pools.

#include "base/Object.h"

#include <cstdint>

namespace ostrel_base {
class Color;
class String;
} // namespace ostrel_base

namespace ostrel_model {

class AudioClip;
class MidiClip;

class PresetDetail : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("pstd");
    static constexpr const char* kClassName = "PresetDetail";
    // Header + 18 words of fields.
    static constexpr uint32_t kSegmentSize = 8 + 72;

    // MIDI assignment types.
    static constexpr uint32_t kAssignNone = 0;
    static constexpr uint32_t kAssignNote = 1;
    static constexpr uint32_t kAssignProgram = 2;
    static constexpr uint32_t kAssignController = 3;
    // Bits of loopFlags.
    static constexpr int32_t kLoopStart = 1;
    static constexpr int32_t kLoopEnd = 2;

    // A new record named `name` (retained) with id `presetId`, autoreleased.
    static PresetDetail* create(ostrel_base::MemoryManager* mm, ostrel_base::String* name, int32_t presetId);
    static PresetDetail* cast(Object* o) { return ostrel_base::objectCast<PresetDetail>(o); }

    // --- objects: replace, retaining the new and releasing the old ---
    ostrel_base::String* getName() const { return name; }
    void setName(ostrel_base::String* value);
    ostrel_base::String* getNotes() const { return notes; }
    void setNotes(ostrel_base::String* value);
    ostrel_base::Color* getColor() const { return color; }
    void setColor(ostrel_base::Color* value);
    MidiClip* getMidiClip() const { return midiClip; }
    void setMidiClip(MidiClip* clip);
    AudioClip* getAudioClip() const { return audioClip; }
    void setAudioClip(AudioClip* clip);

    // --- figures, stored as given ---
    int32_t getRating() const { return rating; }
    void setRating(int32_t v) { rating = v; }
    uint32_t getKeyAssign() const { return keyAssign; }
    void setKeyAssign(uint32_t v) { keyAssign = v; }
    bool isAutoMidiAssign() const { return autoMidiAssign != 0; }
    void setAutoMidiAssign(int32_t v) { autoMidiAssign = v; }
    uint32_t getMidiAssignType() const { return midiAssignType; }
    void setMidiAssignType(uint32_t v) { midiAssignType = v; }
    uint32_t getMidiAssignNumber() const { return midiAssignNumber; }
    void setMidiAssignNumber(uint32_t v) { midiAssignNumber = v; }
    uint32_t getMidiAssignChannel() const { return midiAssignChannel; }
    void setMidiAssignChannel(uint32_t v) { midiAssignChannel = v; }
    int32_t getPlayCountMode() const { return playCountMode; }
    void setPlayCountMode(int32_t v) { playCountMode = v; }
    int32_t getPresetNum() const { return presetNum; }
    void setPresetNum(int32_t v) { presetNum = v; }
    int32_t getPresetId() const { return presetId; }
    void setPresetId(int32_t v) { presetId = v; }
    int32_t getPlayCount() const { return playCount; }
    void setPlayCount(int32_t v) { playCount = v; }
    int32_t getLoopFlags() const { return loopFlags; }
    void setLoopFlags(int32_t v) { loopFlags = v; }
    int32_t getLoopCount() const { return loopCount; }
    void setLoopCount(int32_t v) { loopCount = v; }
    int32_t getLengthBeats() const { return lengthBeats; }
    void setLengthBeats(int32_t v) { lengthBeats = v; }
    int32_t getPlayState() const { return playState; }
    void setPlayState(int32_t v) { playState = v; }

    bool isLoopStart() const { return (loopFlags & kLoopStart) != 0; }
    bool isLoopEnd() const { return (loopFlags & kLoopEnd) != 0; }
    // The MIDI event type the assignment listens for; 0 without an assignment.
    uint32_t getMidiAssignEventType() const;
    // The event key incoming MIDI is looked up with; 0 without an assignment.
    uint32_t getMidiAssignKey() const;

    // --- Object operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    // Copies of the texts and colour and every figure; play state 0 and no clips.
    Object* clone() override;
    Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Object::streamSize() + PresetDetail::localStreamSize(); }
    uint32_t totalStreamSize() override;

private:
    // Drops every object and puts the figures to what a record read from a stream starts with.
    void resetForRead();

    ostrel_base::String* name = nullptr;
    ostrel_base::String* notes = nullptr;
    ostrel_base::Color* color = nullptr;
    int32_t rating = 0;
    uint32_t keyAssign = 0;
    int32_t autoMidiAssign = 0;
    uint32_t midiAssignType = 0;
    uint32_t midiAssignNumber = 1;
    uint32_t midiAssignChannel = 0;
    int32_t playCountMode = 0;
    int32_t presetNum = -1;
    int32_t presetId = -1;
    int32_t playCount = 1;
    int32_t loopFlags = 0;
    int32_t loopCount = 1;
    int32_t lengthBeats = 4;
    int32_t playState = 0;
    MidiClip* midiClip = nullptr;
    AudioClip* audioClip = nullptr;
};

// A small named record of two numbers and one object, kept readable and writable in streams.
//
// Threads: whichever domain holds it; plain data.
class SceneInfo : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("scni");
    static constexpr const char* kClassName = "SceneInfo";
    static constexpr uint32_t kSegmentSize = 8 + 16;

    static SceneInfo* cast(Object* o) { return ostrel_base::objectCast<SceneInfo>(o); }

    ostrel_base::String* getName() const { return name; }
    void setName(ostrel_base::String* value);
    void setName(const char* text);
    uint32_t getValue1() const { return value1; }
    void setValue1(uint32_t v) { value1 = v; }
    uint32_t getValue2() const { return value2; }
    void setValue2(uint32_t v) { value2 = v; }
    Object* getObject() const { return object; }
    void setObject(Object* value);

    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    // A copy of the name and both numbers; not the object.
    Object* clone() override;
    Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Object::streamSize() + SceneInfo::localStreamSize(); }
    uint32_t totalStreamSize() override;
    void print() override;

private:
    ostrel_base::String* name = nullptr;
    uint32_t value1 = 0;
    uint32_t value2 = 0;
    Object* object = nullptr;
};

} // namespace ostrel_model
