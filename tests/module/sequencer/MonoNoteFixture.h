#pragma once
// MonoNote sequencers on the real master clock, rendered offline (120 bpm, 48 kHz, control
// rate 8: 3000 control frames a beat, 750 a sixteenth step). Every MIDI event a MonoNote sends
// is kept with its absolute control frame; a MIDI source port of the test's own feeds its
// MIDI In, CV source ports its CV inputs.

#include "module/sequencer/SeqFixture.h"

#include "base/ArrayList.h"
#include "event/MidiEvent.h"
#include "model/framework/MediaBuffer.h"
#include "module/sequencer/MonoNote.h"

#include <map>
#include <tuple>
#include <vector>

namespace ostrel_mono_test {

using ostrel_base::Object;
using ostrel_base::ParamValue;
using ostrel_event::MidiEvent;
using ostrel_model::MediaBuffer;
using ostrel_model::Port;
using ostrel_module::MonoNote;
using M = ostrel_module::MonoNote;

// (absolute control frame, event type, channel, data 1, data 2)
using MonoOut = std::tuple<uint64_t, uint32_t, uint32_t, float, float>;

constexpr uint64_t kMonoStepFrames = 750;

class MonoNoteTest : public ostrel_seq_test::SeqTest {
protected:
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

    // A MonoNote of sixteenth steps (StepLen 1 in Step Length Mode 1), GateLen `gate` on every
    // step and StepValue 0.
    MonoNote* makeMono(float gate = 0.5f, const char* name = "Mono")
    {
        ostrel_model::ModuleMeta* meta = engine->lookupModuleMetaByRef(ostrel_base::String::create(mm, M::kRefStr));
        MonoNote* m = setUp(MonoNote::create(mm), meta, name);
        m->setIntParam(M::kStepLengthMode, 1);
        for (uint32_t i = 0; i < 16; ++i) {
            m->setIndexedFloatParam(M::kStepLen, i, 1.0f);
            m->setIndexedFloatParam(M::kGateLen, i, gate);
        }
        sent[m];
        return m;
    }

    // A MIDI output of the test's own connected to MIDI In of `m`.
    MediaBuffer* midiSource(MonoNote* m)
    {
        ostrel_model::PortMeta* pm = ostrel_model::PortMeta::create(mm);
        pm->setType(Port::kTypeMidi);
        pm->setDirection(Port::kDirOutput);
        pm->setNumChannels(1);
        Port* p = Port::create(mm, ostrel_model::PortKey::make(Port::kTypeMidi, Port::kDirOutput, 0, 0), pm, nullptr,
                               ctx, nullptr);
        p->retain();
        midiSources.push_back(p);
        m->getPortById(M::kMidiInPortId)->addConnection(p);
        return p->getMediaBuffer();
    }

    // One cycle of every module; then what each MonoNote sent is kept and its MIDI Out and
    // the test's sources emptied.
    void cycle()
    {
        cycleAll();
        for (auto& [m, list] : sent) {
            MediaBuffer* out = m->getPortById(M::kMidiOutPortId)->getBuffer(ctx);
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

    std::vector<MonoOut> ofType(MonoNote* m, uint32_t type) const
    {
        std::vector<MonoOut> v;
        for (const MonoOut& e : sent.at(m))
            if (std::get<1>(e) == type)
                v.push_back(e);
        return v;
    }
    // The samples of output `portId` of `m` in the last cycle.
    const float* outCv(MonoNote* m, uint32_t portId)
    {
        return static_cast<const float*>(m->getPortById(portId)->getBuffer(ctx)->getView());
    }

    std::map<MonoNote*, std::vector<MonoOut>> sent;
    std::vector<Port*> midiSources;
    uint64_t base = 0;
};

} // namespace ostrel_mono_test
