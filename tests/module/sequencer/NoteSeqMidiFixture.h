#pragma once
// Note sequencers of class S on the real master clock, rendered offline (120 bpm, 48 kHz,
// control rate 8: 3000 control frames a beat, 750 a sixteenth step). Every MIDI event a
// sequencer sends is kept with its absolute control frame; a MIDI source port of the test's own
// feeds its MIDI In, CV source ports its CV inputs.

#include "module/sequencer/SeqFixture.h"

#include "base/ArrayList.h"
#include "event/MidiEvent.h"
#include "model/framework/MediaBuffer.h"

#include <map>
#include <tuple>
#include <vector>

namespace ostrel_seq_test {

// (absolute control frame, event type, channel, data 1, data 2)
using SeqMidiOut = std::tuple<uint64_t, uint32_t, uint32_t, float, float>;

constexpr uint64_t kSixteenthFrames = 750;

template <class S>
class NoteSeqMidiTest : public SeqTest {
protected:
    using Port = ostrel_model::Port;
    using MediaBuffer = ostrel_model::MediaBuffer;
    using MidiEvent = ostrel_event::MidiEvent;

    void TearDown() override
    {
        ostrel_base::Domain::setCurrentDomain(engine);
        for (Port* p : midiSources) {
            p->getMediaBuffer()->releaseMidiEvents();
            p->release();
        }
        midiSources.clear();
        SeqTest::TearDown();
    }

    ostrel_model::ModuleMeta* typeMeta() { return engine->lookupModuleMetaByRef(ostrel_base::String::create(mm, S::kRefStr)); }

    // A sequencer of sixteenth steps (StepLen 1 in Step Length Mode 1), GateLen `gate` on every
    // step, its MIDI output recorded.
    S* makeSixteenths(float gate, const char* name)
    {
        S* s = setUp(S::create(mm), typeMeta(), name);
        s->setIntParam(S::kStepLengthMode, 1);
        for (uint32_t i = 0; i < 16; ++i) {
            s->setIndexedFloatParam(S::kStepLen, i, 1.0f);
            s->setIndexedFloatParam(S::kGateLen, i, gate);
        }
        sent[s];
        return s;
    }

    // A MIDI output of the test's own connected to MIDI In of `s`.
    MediaBuffer* midiSource(S* s)
    {
        ostrel_model::PortMeta* pm = ostrel_model::PortMeta::create(mm);
        pm->setType(Port::kTypeMidi);
        pm->setDirection(Port::kDirOutput);
        pm->setNumChannels(1);
        Port* p = Port::create(mm, ostrel_model::PortKey::make(Port::kTypeMidi, Port::kDirOutput, 0, 0), pm, nullptr,
                               ctx, nullptr);
        p->retain();
        midiSources.push_back(p);
        s->getPortById(S::kMidiInPortId)->addConnection(p);
        return p->getMediaBuffer();
    }

    // One cycle of every module; then what each recorded sequencer sent is kept and its MIDI Out
    // and the test's sources emptied.
    void cycle()
    {
        cycleAll();
        for (auto& [s, list] : sent) {
            MediaBuffer* out = s->getPortById(S::kMidiOutPortId)->getBuffer(ctx);
            const uint32_t frames = ctx->getNumCtlFrames();
            for (uint32_t f = 0; f < frames; ++f)
                for (MidiEvent* e = out->getFirstEvent(f); e; e = e->getNext())
                    list.emplace_back(base + f, e->getType(), e->getChannel(), e->getData1(), e->getData2());
            out->releaseMidiEvents();
        }
        for (Port* p : midiSources)
            p->getMediaBuffer()->releaseMidiEvents();
        base += ctx->getNumCtlFrames();
    }
    void cyclesN(uint32_t n)
    {
        for (uint32_t i = 0; i < n; ++i)
            cycle();
    }
    // Cycles until control frame `frame` has been rendered.
    void runTo(uint64_t frame)
    {
        while (base <= frame)
            cycle();
    }
    void start()
    {
        cycle();
        clock->start();
    }

    std::vector<SeqMidiOut> ofType(S* s, uint32_t type) const
    {
        std::vector<SeqMidiOut> v;
        for (const SeqMidiOut& e : sent.at(s))
            if (std::get<1>(e) == type)
                v.push_back(e);
        return v;
    }
    // The samples of output `portId` of `s` in the last cycle.
    const float* outCv(S* s, uint32_t portId)
    {
        return static_cast<const float*>(s->getPortById(portId)->getBuffer(ctx)->getView());
    }

    std::map<S*, std::vector<SeqMidiOut>> sent;
    std::vector<Port*> midiSources;
    uint64_t base = 0;
};

} // namespace ostrel_seq_test
