/*
 * Maps incoming notes to other pitches in three modules built on NoteMapModule. KestScale converts
 * between two numberings with fixed formulas, NoteQuantizer moves notes to a chosen scale, and
 * ProgQuantizer shifts them by a drawn offset per pitch class. Each noteOn works out a pitch and
 * passes it with the original velocity to sendMapped; kNoNote marks a note that KestScale or
 * ProgQuantizer drops. NoteQuantizer and ProgQuantizer read the base note in beginCycle, which
 * must run before their noteOn. ProgQuantizer also remembers the last input note to tell rising
 * lines from falling ones.
 */
#include "module/midi/NoteQuantizers.h"

#include "base/SaturatingCast.h"
#include "event/MidiEvent.h"
#include "model/framework/Port.h"
#include "model/framework/ScaleHelpers.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace ostrel_module {

using ostrel_event::MidiEvent;
using ostrel_model::MediaBuffer;
using ostrel_model::Port;
using MpKind = IoParamRow::Kind;

namespace {

constexpr IoPortRow kQuantPorts[] = {
    {"MIDI In", false, Port::kTypeMidi, Port::kDirInput, 0, NoteMapModule::kMidiInPort, 1, 0},
    {"MIDI Out", false, Port::kTypeMidi, Port::kDirOutput, 0, NoteMapModule::kMidiOutPort, 1, 0},
};

// The note-map set every quantizer defines, in its order.
#define OSTREL_NOTE_MAP_ROWS                                                                                       \
    {NoteMapModule::kNoteMapModeParam, "Note Map Mode", nullptr, MpKind::kInt, 0x104, 0, 0, 1, 0},                      \
        {NoteMapModule::kAscendingMapParam, "Ascending Note Map", nullptr, MpKind::kInt, 0x104, 12, -24, 24, 0},        \
        {NoteMapModule::kDescendingMapParam, "Descending Note Map", nullptr, MpKind::kInt, 0x104, 12, -24, 24, 0},      \
        {NoteMapModule::kNoteMuteParam, "Note Mute", nullptr, MpKind::kInt, 0x104, 12, 0, 1, 0}

// Shared by the three parameter tables below. The 12 entries of each note map are counted from
// this note, so entry 0 belongs to the base note itself and not to C.
constexpr ProcParamRow kQuantBaseNoteRow = {NoteMapModule::kBaseNoteParam, "Base Note", "Base Pitch Note", MpKind::kInt,
                                       0x10c, 0, 0, 11, 0};
constexpr ProcParamRow kQuantInRefRow = {NoteMapModule::kMidiInPort, "MIDI In Port", nullptr, MpKind::kPortRef, 0xc0, 1, 0, 0, 0};
constexpr ProcParamRow kQuantOutRefRow = {NoteMapModule::kMidiOutPort, "MIDI Out Port", nullptr, MpKind::kPortRef, 0xc0, 1, 0, 0,
                                     0};

constexpr ProcParamRow kKestParams[] = {
    kQuantBaseNoteRow,
    OSTREL_NOTE_MAP_ROWS,
    {KestScale::kModeParam, "Kestrin Scale Mode", nullptr, MpKind::kInt, 0x104, 0, 0, 3, 0},
    kQuantInRefRow,
    kQuantOutRefRow,
};

constexpr ProcParamRow kNoteQuantParams[] = {
    kQuantBaseNoteRow,
    {NoteQuantizer::kQuantizeModeParam, "Quantize Mode", nullptr, MpKind::kInt, 0x104, 0, 0, 14, 0},
    OSTREL_NOTE_MAP_ROWS,
    kQuantInRefRow,
    kQuantOutRefRow,
};

constexpr ProcParamRow kProgQuantParams[] = {
    kQuantBaseNoteRow,
    OSTREL_NOTE_MAP_ROWS,
    kQuantInRefRow,
    kQuantOutRefRow,
};

#undef OSTREL_NOTE_MAP_ROWS

// The drawn maps' range of offsets, in semitones.
constexpr int32_t kMapOffsetMin = -24;
// These bounds repeat the -24 and 24 in the two map rows above and must change together with them,
// or quantizeNoteByMap would clamp offsets that the parameter allows.
constexpr int32_t kMapOffsetMax = 24;

// A whole note number within [lo, hi], compared exactly: 60.5 or NaN is no member.
bool kestWholeIn(float note, float lo, float hi) { return note >= lo && note <= hi && note == std::floor(note); }

} // namespace

// --- KestScale ---

ostrel_model::ModuleMeta* KestScale::createModuleMeta(ostrel_base::MemoryManager* mm)
{
    return buildProcModuleMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, kQuantPorts,
                               std::size(kQuantPorts), kKestParams, std::size(kKestParams), true);
}

// Takes the first two of every three notes from 12 up and places them on even numbers: 12 gives 0,
// 13 gives 2, 14 has no counterpart, 15 gives 4. The upper limit 106 gives 4 * 31 + 2 = 126, so
// results stay within MIDI's range.
float KestScale::encodeUpper(float note)
{
    // The range test comes before the cast to int, which would be undefined for NaN or a huge
    // value.
    if (!kestWholeIn(note, 12.0f, 106.0f))
        return kNoNote;
    const int32_t d = int32_t(note) - 12;
    if (d % 3 == 2)
        return kNoNote;
    return float(4 * (d / 3) + 2 * (d % 3));
}

// The same pattern as encodeUpper moved up by one note and onto odd numbers: 13 gives 1, 14 gives
// 3, 15 is dropped, 16 gives 5, and 107 gives 127. Since one uses even and the other odd results,
// the two never collide.
float KestScale::encodeLower(float note)
{
    if (!kestWholeIn(note, 13.0f, 107.0f))
        return kNoNote;
    const int32_t d = int32_t(note) - 13;
    if (d % 3 == 2)
        return kNoNote;
    return float(4 * (d / 3) + 2 * (d % 3) + 1);
}

// Inverse of encodeUpper: note 6 gives k = 3, then 12 + 3 * 1 + 1 = 16, which encodeUpper turns
// back into 6. Odd notes belong to decodeLower and are refused.
float KestScale::decodeUpper(float note)
{
    if (!kestWholeIn(note, 0.0f, 126.0f) || int32_t(note) % 2 != 0)
        return kNoNote;
    const int32_t k = int32_t(note) / 2;
    return float(12 + 3 * (k / 2) + k % 2);
}

// Inverse of encodeLower for odd notes: 5 gives k = 2, then 13 + 3 * 1 + 0 = 16. The range starts
// at 1 because 0 is even.
float KestScale::decodeLower(float note)
{
    if (!kestWholeIn(note, 1.0f, 127.0f) || int32_t(note) % 2 != 1)
        return kNoNote;
    const int32_t k = (int32_t(note) - 1) / 2;
    return float(13 + 3 * (k / 2) + k % 2);
}

// Gives the same results as the switch in noteOn but without logging. A mode outside the four
// yields kNoNote.
float KestScale::map(int32_t mode, float note)
{
    switch (mode) {
    case kEncodeUpper:
        return encodeUpper(note);
    case kEncodeLower:
        return encodeLower(note);
    case kDecodeUpper:
        return decodeUpper(note);
    case kDecodeLower:
        return decodeLower(note);
    default:
        return kNoNote;
    }
}

float KestScale::quantEncodeUpper(float note)
{
    logAt(ostrel_base::kLogPlain, "KestScale.quantEncodeUpper: %f\n", double(note));
    return encodeUpper(note);
}

float KestScale::quantEncodeLower(float note)
{
    logAt(ostrel_base::kLogPlain, "KestScale.quantEncodeLower: %f\n", double(note));
    return encodeLower(note);
}

float KestScale::quantDecodeUpper(float note)
{
    logAt(ostrel_base::kLogPlain, "KestScale.quantDecodeUpper: %f\n", double(note));
    return decodeUpper(note);
}

float KestScale::quantDecodeLower(float note)
{
    logAt(ostrel_base::kLogPlain, "KestScale.quantDecodeLower: %f\n", double(note));
    return decodeLower(note);
}

void KestScale::traceEvent(MidiEvent* event, uint32_t frame)
{
    // The pitch is a float, so it is saturated to an int for the %d format; a plain cast of an
    // out-of-range value would be undefined.
    logAt(ostrel_base::kLogPlain, "KestScale.MidiEv index: %d event: %p, type: %d d1: %d\n", int(frame),
          static_cast<void*>(event), int(event->getType()), int(ostrel_base::saturatingInt(event->getData1())));
}

void KestScale::noteOn(MidiEvent* event, MediaBuffer* out, uint32_t frame)
{
    traceEvent(event, frame);
    const float in = event->getData1();
    float mapped = kNoNote;
    // The mode is read for each note, so a change takes effect at the next note-on. A note already
    // sounding is unaffected, because its note-off is not mapped again but left to the base class.
    switch (getIntParam(kModeParam)) {
    case kEncodeUpper:
        mapped = quantEncodeUpper(in);
        break;
    case kEncodeLower:
        mapped = quantEncodeLower(in);
        break;
    case kDecodeUpper:
        mapped = quantDecodeUpper(in);
        break;
    case kDecodeLower:
        mapped = quantDecodeLower(in);
        break;
    default:
        break;
    }
    logAt(ostrel_base::kLogPlain, "KestScale QUANT nn in: %f out: %f\n", double(in), double(mapped));
    // Note 0 is a valid result, as encodeUpper gives it for 12, so this test relies on kNoNote
    // lying below 0. Notes without a counterpart are dropped, not passed through.
    if (mapped > kNoNote)
        sendMapped(event, mapped, event->getVelocity(), out, frame);
}

void KestScale::noteOff(MidiEvent* event, MediaBuffer* out, uint32_t frame)
{
    traceEvent(event, frame);
    NoteMapModule::noteOff(event, out, frame);
}

void KestScale::otherEvent(MidiEvent* event, MediaBuffer* out, uint32_t frame)
{
    traceEvent(event, frame);
    NoteMapModule::otherEvent(event, out, frame);
}

// --- NoteQuantizer ---

ostrel_model::ModuleMeta* NoteQuantizer::createModuleMeta(ostrel_base::MemoryManager* mm)
{
    return buildProcModuleMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, kQuantPorts,
                               std::size(kQuantPorts), kNoteQuantParams, std::size(kNoteQuantParams), true);
}

void NoteQuantizer::beginCycle()
{
    mode = getIntParam(kQuantizeModeParam);
    baseNote = getIntParam(kBaseNoteParam);
}

void NoteQuantizer::noteOn(MidiEvent* event, MediaBuffer* out, uint32_t frame)
{
    const float in = event->getData1();
    // Chromatic mode skips the scale lookup and keeps the input exactly, including a fractional
    // pitch such as 60.5.
    const float note =
        mode == ostrel_model::ScaleHelpers::kChromatic ? in
                                                        : ostrel_model::ScaleHelpers::quantizeNoteToScale(mode, baseNote, in);
    sendMapped(event, note, event->getVelocity(), out, frame);
}

// --- ProgQuantizer ---

ostrel_model::ModuleMeta* ProgQuantizer::createModuleMeta(ostrel_base::MemoryManager* mm)
{
    return buildProcModuleMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, kQuantPorts,
                               std::size(kQuantPorts), kProgQuantParams, std::size(kProgQuantParams), true);
}

void ProgQuantizer::resetState()
{
    NoteMapModule::resetState();
    // With the last input at 0, the first note above 0 after a reset counts as ascending.
    lastNoteIn = 0.0f;
}

void ProgQuantizer::beginCycle() { baseNote = getIntParam(kBaseNoteParam); }

float ProgQuantizer::quantizeNoteByMap(int32_t base, float note)
{
    const int32_t pitch = ostrel_base::saturatingInt(note);
    // Widened: a pitch near the int range and a base below 0 must not overflow.
    const int64_t diff = int64_t(pitch) - int64_t(base);
    // Division truncates toward zero, so noteNum takes the sign of diff. Pitch 67 with base 2
    // gives diff 65, octave 5 and noteNum 5; pitch 3 with base 5 gives diff -2, octave 0 and
    // noteNum -2, which is no map entry.
    const int64_t octave = diff / 12;
    const int32_t noteNum = int32_t(diff - 12 * octave);
    logAt(ostrel_base::kLogTrace, "NoteOutQuantize, pitch: %d oct: %d noteNum: %d\n", int(pitch), int(octave),
          int(noteNum));
    // The sign is checked before the cast, since a negative noteNum would become a huge index.
    if (noteNum >= 0 && getIndexedIntParam(kNoteMuteParam, uint32_t(noteNum)) == 1)
        return kNoNote;
    int32_t offset = 0;
    // A negative noteNum is logged and keeps offset 0, so the note goes out at its own whole
    // pitch.
    if (noteNum < 0) {
        logAt(ostrel_base::kLogError, "ProgQuantizer.QP2, invalid noteNum: %d\n", int(noteNum));
    } else {
        // The descending map is used only in mode 1 and only when the note is not higher than the
        // last one. After 60, a 64 takes the ascending map, while a repeated 60 takes the
        // descending one.
        const bool ascending = note > lastNoteIn || getIntParam(kNoteMapModeParam) != 1;
        offset = getIndexedIntParam(ascending ? kAscendingMapParam : kDescendingMapParam, uint32_t(noteNum));
    }
    // Built from the integer pitch, so a fractional part of the input does not survive. Pitch 67
    // with offset 1 gives 68.
    float result = float(pitch) + float(offset);
    // A map entry beyond what the map allows comes from a damaged file: the note it gives is
    // kept to MIDI's range rather than sent thousands of octaves away.
    if (offset < kMapOffsetMin || offset > kMapOffsetMax)
        result = float(std::clamp(double(pitch) + double(offset), 0.0, 127.0));
    logAt(ostrel_base::kLogPlain, "ProgQuantizer.QP2, pitch: %f noteNum: %d offset: %d result: %f\n", double(pitch),
          int(noteNum), int(offset), double(result));
    return result;
}

void ProgQuantizer::noteOn(MidiEvent* event, MediaBuffer* out, uint32_t frame)
{
    // Only a muted pitch class sends nothing: a note pushed far out by a damaged map is sent at
    // the edge of the range.
    const float mapped = quantizeNoteByMap(baseNote, event->getData1());
    if (mapped != kNoNote)
        sendMapped(event, mapped, event->getVelocity(), out, frame);
    // Must come after the mapping, or the note would be compared with itself and never count as
    // rising. It stores the input rather than the mapped pitch, and does so for muted notes too,
    // so direction follows what was played.
    lastNoteIn = event->getData1();
}

} // namespace ostrel_module
