#pragma once
// Note-set sequencers (PolyNote, GridSeq) on the real master clock, rendered offline like the
// MonoNote tests (120 bpm, 48 kHz, control rate 8: 750 control frames a sixteenth step). A
// step's note set is given as a list of note indices; every MIDI event a sequencer sends is
// kept with its absolute control frame.

#include "module/sequencer/MonoNoteFixture.h"

#include "module/sequencer/GridSeq.h"
#include "module/sequencer/PolyNote.h"
#include "support/AllocCounter.h"

#include <initializer_list>
#include <set>
#include <vector>

namespace ostrel_poly_test {

using ostrel_event::MidiEvent;
using ostrel_model::MediaBuffer;
using ostrel_module::GridSeq;
using ostrel_module::MonoNote;
using ostrel_module::PitchSetSeq;
using ostrel_module::PolyNote;
using ostrel_mono_test::MonoOut;
using P = ostrel_module::PolyNote;

constexpr uint64_t kPolyStepFrames = 750;

class PolyNoteTest : public ostrel_mono_test::MonoNoteTest {
protected:
    // A PolyNote (or GridSeq) of sixteenth steps (StepLen 1 in Step Length Mode 1), GateLen
    // `gate` on every step, empty sets, Octave 4 (index n plays note n) and Legato Mode `legato`.
    template <class T = PolyNote>
    T* makePoly(float gate = 0.5f, int32_t legato = 0, const char* name = "Poly")
    {
        ostrel_model::ModuleMeta* meta = engine->lookupModuleMetaByRef(ostrel_base::String::create(mm, T::kRefStr));
        T* p = setUp(T::create(mm), meta, name);
        p->setIntParam(P::kStepLengthMode, 1);
        p->setIntParam(P::kOctave, 4);
        p->setIntParam(P::kLegatoMode, legato);
        for (uint32_t i = 0; i < 16; ++i) {
            p->setIndexedFloatParam(P::kStepLen, i, 1.0f);
            p->setIndexedFloatParam(P::kGateLen, i, gate);
        }
        sent[p];
        return p;
    }

    static void setNotes(PitchSetSeq* p, int32_t step, std::initializer_list<int32_t> notes)
    {
        uint32_t words[P::kBitMapWords] = {0, 0, 0, 0};
        for (int32_t n : notes)
            words[uint32_t(n) / 32] |= 1u << (uint32_t(n) % 32);
        for (uint32_t k = 0; k < P::kBitMapWords; ++k)
            p->setIndexedIntParam(P::kPitchBitMap1 + k, uint32_t(step), int32_t(words[k]));
    }
    // The step's set as note indices, ascending.
    static std::vector<int32_t> notesOf(PitchSetSeq* p, int32_t step)
    {
        std::vector<int32_t> v;
        for (uint32_t k = 0; k < P::kBitMapWords; ++k) {
            const uint32_t w = uint32_t(p->getIndexedIntParam(P::kPitchBitMap1 + k, uint32_t(step)));
            for (uint32_t b = 0; b < 32; ++b)
                if (w & (1u << b))
                    v.push_back(int32_t(32 * k + b));
        }
        return v;
    }

    // The note events (type, note, velocity) sent in control frames [from, to).
    struct NoteEv {
        uint32_t type;
        float note;
        float velocity;
        bool operator==(const NoteEv&) const = default;
    };
    std::vector<NoteEv> notesBetween(MonoNote* p, uint64_t from, uint64_t to) const
    {
        std::vector<NoteEv> v;
        for (const MonoOut& e : sent.at(p))
            if (std::get<0>(e) >= from && std::get<0>(e) < to &&
                (std::get<1>(e) == MidiEvent::kNoteOn || std::get<1>(e) == MidiEvent::kNoteOff))
                v.push_back({std::get<1>(e), std::get<3>(e), std::get<4>(e)});
        return v;
    }
    // The frames at which notes were sent, in order, without repeats.
    std::vector<uint64_t> noteFrames(MonoNote* p) const
    {
        std::vector<uint64_t> v;
        for (const MonoOut& e : sent.at(p))
            if ((std::get<1>(e) == MidiEvent::kNoteOn || std::get<1>(e) == MidiEvent::kNoteOff) &&
                (v.empty() || v.back() != std::get<0>(e)))
                v.push_back(std::get<0>(e));
        return v;
    }
    // What `cycles` render cycles of `m` alone take from the general heap and its locks, with the
    // clock rendered outside the count and the sent events given back after each cycle.
    ostrel_test::AllocCounts renderAllocs(MonoNote* m, int cycles)
    {
        host.starts.reserve(host.starts.size() + 1000); // the test host's own list of pattern starts
        ostrel_test::AllocCounts counts;
        for (int c = 0; c < cycles; ++c) {
            counts += countedRender(m);
            m->getPortById(MonoNote::kMidiOutPortId)->getBuffer(ctx)->releaseMidiEvents();
            engine->drainAutoreleasePool();
        }
        return counts;
    }
    static NoteEv on(float n, float v = 0.5f) { return {MidiEvent::kNoteOn, n, v}; }
    static NoteEv off(float n, float v = 0.5f) { return {MidiEvent::kNoteOff, n, v}; }
};

} // namespace ostrel_poly_test
