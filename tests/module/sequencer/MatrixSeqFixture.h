#pragma once
// Matrix sequencers on the real master clock, rendered offline (120 bpm, 48 kHz, control rate
// 8: 750 control frames a sixteenth step). Every MIDI event a matrix sequencer sends is kept
// with its absolute control frame; a MIDI source port of the test's own feeds its MIDI In.

#include "module/sequencer/NoteSeqMidiFixture.h"

#include "module/sequencer/MatrixSeq.h"

#include <cmath>
#include <string>
#include <vector>

namespace ostrel_matrix_test {

using ostrel_base::ParamValue;
using ostrel_event::MidiEvent;
using ostrel_model::MediaBuffer;
using ostrel_model::Port;
using ostrel_module::MatrixSeq;
using X = ostrel_module::MatrixSeq;

constexpr uint64_t kMatrixStepFrames = ostrel_seq_test::kSixteenthFrames;

class MatrixSeqTest : public ostrel_seq_test::NoteSeqMidiTest<MatrixSeq> {
protected:
    // A matrix sequencer of sixteenth steps, GateLen `gate` on every step, every mask empty,
    // rows on 60, 64, 67 and 72 upward, "Velocity Adj." 1.
    MatrixSeq* makeMatrix(float gate = 0.5f, const char* name = "Matrix")
    {
        MatrixSeq* m = makeSixteenths(gate, name);
        const int32_t notes[X::kRows] = {60, 64, 67, 72, 74, 76, 77, 79, 81, 83, 84, 86};
        for (uint32_t r = 0; r < X::kRows; ++r)
            m->setIndexedIntParam(X::kBaseNoteNumber, r, notes[r]);
        m->setIntParam(X::kOctave, 4);
        m->setFloatParam(X::kVelocityAdj, 1.0f);
        for (uint32_t s = 0; s < 16; ++s)
            m->setIndexedFloatParam(X::kVelocity, s, 1.0f);
        return m;
    }
    void mask(MatrixSeq* m, uint32_t step, uint32_t bits) { m->setIndexedIntParam(X::kPitchBitMap, step, int32_t(bits)); }
    int32_t rowNote(MatrixSeq* m, uint32_t r) { return m->getIndexedIntParam(X::kBaseNoteNumber, r); }
    int32_t rowMute(MatrixSeq* m, uint32_t r) { return m->getIndexedIntParam(X::kMute, r); }

    // The first frame anything was sent (-1 for none).
    int64_t firstEvent(MatrixSeq* m) const
    {
        const auto& list = sent.at(m);
        return list.empty() ? -1 : int64_t(std::get<0>(list.front()));
    }
    // Plays until the first event, then `steps` steps more; answers every event from the
    // first as "<half-step> on|off <note> <velocity x 100>", in the order sent.
    std::vector<std::string> play(MatrixSeq* m, uint32_t steps)
    {
        start();
        while (firstEvent(m) < 0 && base < 40 * kMatrixStepFrames)
            cycle();
        const int64_t first = firstEvent(m);
        if (first < 0)
            return {};
        runTo(uint64_t(first) + steps * kMatrixStepFrames - 10);
        std::vector<std::string> out;
        for (const auto& e : sent.at(m)) {
            const uint64_t at = std::get<0>(e);
            if (at >= uint64_t(first) + steps * kMatrixStepFrames - 10)
                break;
            const long half = std::lround(double(at - uint64_t(first)) / double(kMatrixStepFrames / 2));
            const bool on = std::get<1>(e) == MidiEvent::kNoteOn;
            out.push_back(std::to_string(half) + (on ? " on " : " off ") + std::to_string(int(std::get<3>(e))) + " " +
                          std::to_string(int(std::lround(std::get<4>(e) * 100.0f))));
        }
        return out;
    }
};

} // namespace ostrel_matrix_test
