// Feeds a note sequencer's import arbitrary lists of timed MIDI events, the way a subclass
// hands it what a MIDI file or a recording held: note-ons, note-offs and other events in any
// order, at times that may run backwards, jump far ahead, or not be numbers at all. The
// import must stay inside 128 steps, leave every value it writes a number in its range, and
// end. Each input is a list of at most kMaxEvents records of four bytes:
//   byte 0: the kind (low two bits: 0 note-on, 1 note-off, 2 a controller, 3 a time jump)
//   byte 1: the note (or controller) number, byte 2: the velocity (a note-on of 0 is an off)
//   byte 3: the time step after the previous event, in 64ths of a beat.
// A time jump takes the next four bytes as a raw float time instead (NaN, infinities,
// negative and huge values included). The same list is then imported into a PolyNote, whose
// steps take every note of a chord into their note sets, and into a DrumSeq through its import
// property, whose tracks take the notes they play and whose free tracks take the others.

#include "FuzzSupport.h"

#include "base/ArrayList.h"
#include "base/String.h"
#include "event/MidiEvent.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/PortMeta.h"
#include "model/session/Clip.h"
#include "base/HashMap.h"
#include "module/sequencer/DrumSeq.h"
#include "module/sequencer/NoteSequencer.h"
#include "module/sequencer/PolyNote.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace ostrel_base;
using ostrel_event::MidiEvent;
using ostrel_model::ModuleMeta;
using ostrel_module::NoteSequencer;
using ostrel_module::Sequencer;

namespace {

constexpr size_t kMaxEvents = 400;

void noteSeqFuzzCheck(bool condition)
{
    if (!condition)
        abort();
}

// The plainest note sequencer: an imported note becomes StepValue and Velocity of its step.
class FuzzNoteSeq : public NoteSequencer {
public:
    static constexpr uint32_t kTypeCode = fourCC("fzns");

    uint32_t getTypeCode() const override { return kTypeCode; }
    Object* clone() override { return nullptr; }
    Object* cloneWithMemoryManager(MemoryManager*) override { return nullptr; }
    void releaseSoundingNotes(ostrel_model::RenderContext*, ArrayList* list, uint32_t) override
    {
        if (list)
            list->removeAll();
    }
    void writeStepNoteOn(ostrel_model::MidiClip*, int32_t, double) override {}
    void writeStepNoteOff(ostrel_model::MidiClip*, int32_t, double) override {}
    void mf2_startStep(float note, float velocityValue, float, float grooveTime) override
    {
        noteSeqFuzzCheck(importStep >= 0 && importStep <= kMaxImportStep);
        ++starts;
        setIndexedFloatParam(kStepValue, uint32_t(importStep), note - 60.0f);
        setIndexedFloatParam(kVelocity, uint32_t(importStep), velocityValue);
        stepTime = grooveTime;
    }
    uint32_t starts = 0;
};

ModuleMeta* fuzzNoteSeqMeta(MemoryManager* mm)
{
    ModuleMeta* meta = ModuleMeta::create(mm);
    meta->setNames(mm, {"Fuzz Note Seq", "FuzzSeq", "Fuzz_NoteSeq", "FuzzSeqProto", "ZCFuzzSeqCtlr"});
    meta->initPortMetaList(0);
    Sequencer::addCommonParams(meta);
    NoteSequencer::addNoteSeqParams(meta);
    meta->finalize();
    meta->retain();
    return meta;
}

float fuzzFloatAt(const uint8_t* p)
{
    float f;
    memcpy(&f, p, sizeof f);
    return f;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ostrel_fuzz::FuzzEnv& fuzz = ostrel_fuzz::env();
    static ModuleMeta* meta = fuzzNoteSeqMeta(fuzz.mm);

    ArrayList* events = ArrayList::create(fuzz.mm, kMaxEvents);
    double time = 0.0;
    for (size_t at = 0; at + 4 <= size && events->size() < kMaxEvents;) {
        const uint8_t* r = data + at;
        at += 4;
        const uint32_t kind = r[0] & 3u;
        if (kind == 3) {
            if (at + 4 > size)
                break;
            time = double(fuzzFloatAt(data + at));
            at += 4;
            continue;
        }
        time += double(r[3]) / 64.0;
        const float number = float(r[1] & 0x7F);
        const float value = float(r[2] & 0x7F) / 127.0f;
        MidiEvent* e = kind == 0   ? MidiEvent::createNoteOn(fuzz.mm, 0, number, value)
                       : kind == 1 ? MidiEvent::createNoteOff(fuzz.mm, 0, number, 0.0f)
                                   : MidiEvent::createControlChange(fuzz.mm, 0, uint32_t(number), value);
        e->setTime(time);
        events->add(e);
    }

    auto* seq = Object::construct<FuzzNoteSeq>(fuzz.mm);
    seq->initInScope(-1);
    seq->setUpAsNewModule(meta, "Fuzz");
    seq->initRandomNumberGeneratorWithSeed(1);
    seq->parseMidiEvents(events);

    const int32_t size128 = seq->seqSize();
    noteSeqFuzzCheck(size128 >= 16 && size128 <= 128);
    noteSeqFuzzCheck(seq->getImportStep() <= NoteSequencer::kMaxImportStep + 1);
    noteSeqFuzzCheck(seq->starts <= uint32_t(NoteSequencer::kMaxImportStep + 1));
    const int32_t end = seq->getIntParam(Sequencer::kEndStep);
    noteSeqFuzzCheck(end >= 0 && end < size128);
    for (int32_t k = 0; k < size128; ++k) {
        const float gate = seq->getIndexedFloatParam(NoteSequencer::kGateLen, uint32_t(k));
        const float len = seq->getIndexedFloatParam(NoteSequencer::kStepLen, uint32_t(k));
        const float groove = seq->getIndexedFloatParam(NoteSequencer::kGroove, uint32_t(k));
        noteSeqFuzzCheck(gate >= 0.0f && gate <= 1.0f);
        noteSeqFuzzCheck(len >= 1.0f && len <= 16.0f);
        noteSeqFuzzCheck(std::isfinite(groove));
    }
    // Out of the directory before the pool lets it go, so the domain never holds a freed
    // entity.
    fuzz.domain->removeEntity(seq);

    static ModuleMeta* polyMeta = [] {
        ModuleMeta* m = ostrel_module::PolyNote::createModuleMeta(ostrel_fuzz::env().mm);
        m->retain();
        return m;
    }();
    ostrel_module::PolyNote* poly = ostrel_module::PolyNote::create(fuzz.mm);
    poly->setUpAsNewModule(polyMeta, "FuzzPoly");
    poly->initRandomNumberGeneratorWithSeed(1);
    poly->setIndexedIntParam(ostrel_module::PolyNote::kPitchBitMap2, 3, -1);
    poly->parseMidiEvents(events);
    const int32_t polySize = poly->seqSize();
    noteSeqFuzzCheck(polySize >= 16 && polySize <= 128);
    const int32_t polyEnd = poly->getIntParam(Sequencer::kEndStep);
    noteSeqFuzzCheck(polyEnd >= 0 && polyEnd < polySize);
    for (int32_t k = 0; k < polySize; ++k) {
        const float gate = poly->getIndexedFloatParam(NoteSequencer::kGateLen, uint32_t(k));
        const float velocity = poly->getIndexedFloatParam(NoteSequencer::kVelocity, uint32_t(k));
        noteSeqFuzzCheck(gate >= 0.0f && gate <= 1.0f);
        noteSeqFuzzCheck(velocity >= 0.0f && velocity <= 1.0f);
        noteSeqFuzzCheck(std::isfinite(poly->getIndexedFloatParam(NoteSequencer::kGroove, uint32_t(k))));
    }
    // Every set was cleared before the import: a set holds only imported notes.
    if (events->size() == 0)
        noteSeqFuzzCheck(poly->getIndexedIntParam(ostrel_module::PolyNote::kPitchBitMap2, 3) == 0);
    fuzz.domain->removeEntity(poly);

    using ostrel_module::DrumSeq;
    static ModuleMeta* drumMeta = [] {
        ModuleMeta* m = DrumSeq::createModuleMeta(ostrel_fuzz::env().mm);
        m->retain();
        return m;
    }();
    DrumSeq* drum = DrumSeq::create(fuzz.mm);
    drum->setUpAsNewModule(drumMeta, "FuzzDrum");
    drum->initRandomNumberGeneratorWithSeed(1);
    // The input's first byte picks which playing tracks already play a note of their own (36
    // and up, so some of the file's notes match), the rest keep the default note.
    const uint32_t playsOwn = size > 0 ? data[0] : 0;
    for (uint32_t t = 0; t < DrumSeq::kPlayingTracks; ++t)
        if (playsOwn & (1u << t)) {
            drum->setIndexedIntParam(NoteSequencer::kKey, t, int32_t(t));
            drum->setIndexedIntParam(NoteSequencer::kOctave, t, 3);
        }
    // A track that does not play keeps its steps.
    drum->setIndexedFloatParam(DrumSeq::trackParamId(9), 3, 0.25f);
    drum->setProperty(DrumSeq::kPropImportMidiEvents, events, nullptr);
    const int32_t drumSize = drum->seqSize();
    noteSeqFuzzCheck(drumSize >= 16 && drumSize <= 128);
    const int32_t drumEnd = drum->getIntParam(Sequencer::kEndStep);
    noteSeqFuzzCheck(drumEnd >= 0 && drumEnd < drumSize);
    ostrel_base::HashMap* map = drum->getImportMap();
    noteSeqFuzzCheck(map && map->size() <= DrumSeq::kPlayingTracks + 0u);
    for (int32_t n = 0; n < 128; ++n) {
        const int32_t t = drum->importTrackForNote(n);
        noteSeqFuzzCheck(t < int32_t(DrumSeq::kPlayingTracks));
        // A mapped note's track plays it.
        noteSeqFuzzCheck(t < 0 || drum->getTrackNote(uint32_t(t)) == n);
    }
    for (uint32_t t = 0; t < DrumSeq::kPlayingTracks; ++t)
        for (int32_t k = 0; k < drumSize; ++k) {
            const float v = drum->trackValue(t, k);
            noteSeqFuzzCheck(v >= 0.0f && v <= 1.0f);
            // Only a track that an imported note maps to has hits.
            noteSeqFuzzCheck(v == 0.0f || drum->importTrackForNote(drum->getTrackNote(t)) == int32_t(t));
        }
    noteSeqFuzzCheck(drum->trackValue(9, 3) == 0.25f);
    fuzz.domain->removeEntity(drum);
    fuzz.drain();
    return 0;
}
