#pragma once
// Drum sequencers on the real master clock, rendered offline (120 bpm, 48 kHz, control rate 8:
// 3000 control frames a beat, 750 a sixteenth step). Every MIDI event a drum sequencer sends
// is kept with its absolute control frame; a MIDI source port of the test's own feeds its
// MIDI In, CV source ports its CV inputs.

#include "module/sequencer/SeqFixture.h"

#include "base/ArrayList.h"
#include "event/MidiEvent.h"
#include "model/framework/MediaBuffer.h"
#include "module/sequencer/DrumSeq.h"

#include <map>
#include <tuple>
#include <vector>

namespace ostrel_drum_test {

using ostrel_base::Object;
using ostrel_base::ParamValue;
using ostrel_event::MidiEvent;
using ostrel_model::MediaBuffer;
using ostrel_model::Port;
using ostrel_module::DrumSeq;
using D = ostrel_module::DrumSeq;

// (absolute control frame, event type, channel, data 1, data 2)
using DrumOut = std::tuple<uint64_t, uint32_t, uint32_t, float, float>;

constexpr uint64_t kDrumStepFrames = 750;

class DrumSeqTest : public ostrel_seq_test::SeqTest {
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

    ostrel_model::ModuleMeta* drumMeta()
    {
        return engine->lookupModuleMetaByRef(ostrel_base::String::create(mm, D::kRefStr));
    }

    // A drum sequencer of sixteenth steps (StepLen 1 in Step Length Mode 1), GateLen `gate` on
    // every step, every track empty.
    DrumSeq* makeDrum(float gate = 0.5f, const char* name = "Drums")
    {
        DrumSeq* d = setUp(DrumSeq::create(mm), drumMeta(), name);
        d->setIntParam(D::kStepLengthMode, 1);
        for (uint32_t i = 0; i < 16; ++i) {
            d->setIndexedFloatParam(D::kStepLen, i, 1.0f);
            d->setIndexedFloatParam(D::kGateLen, i, gate);
        }
        sent[d];
        return d;
    }

    // Track t plays `note` on `channel` (1 to 16).
    void setTrack(DrumSeq* d, uint32_t t, int32_t note, int32_t channel = 1)
    {
        d->setIndexedIntParam(D::kKey, t, note % 12);
        d->setIndexedIntParam(D::kOctave, t, note / 12);
        d->setIndexedIntParam(D::kMidiTrackCh, t, channel);
    }
    void hit(DrumSeq* d, uint32_t t, uint32_t step, float velocity)
    {
        d->setIndexedFloatParam(D::trackParamId(t), step, velocity);
    }
    float value(DrumSeq* d, uint32_t t, uint32_t step) { return d->getIndexedFloatParam(D::trackParamId(t), step); }

    // A MIDI output of the test's own connected to MIDI In of `d`.
    MediaBuffer* midiSource(DrumSeq* d)
    {
        ostrel_model::PortMeta* pm = ostrel_model::PortMeta::create(mm);
        pm->setType(Port::kTypeMidi);
        pm->setDirection(Port::kDirOutput);
        pm->setNumChannels(1);
        Port* p = Port::create(mm, ostrel_model::PortKey::make(Port::kTypeMidi, Port::kDirOutput, 0, 0), pm, nullptr,
                               ctx, nullptr);
        p->retain();
        midiSources.push_back(p);
        d->getPortById(D::kMidiInPortId)->addConnection(p);
        return p->getMediaBuffer();
    }

    // One cycle of every module; then what each drum sequencer sent is kept and its MIDI Out
    // and the test's sources emptied.
    void cycle()
    {
        cycleAll();
        for (auto& [d, list] : sent) {
            MediaBuffer* out = d->getPortById(D::kMidiOutPortId)->getBuffer(ctx);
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

    std::vector<DrumOut> ofType(DrumSeq* d, uint32_t type) const
    {
        std::vector<DrumOut> v;
        for (const DrumOut& e : sent.at(d))
            if (std::get<1>(e) == type)
                v.push_back(e);
        return v;
    }
    // The frame of the first note-on (-1 for none).
    int64_t firstNoteOn(DrumSeq* d) const
    {
        for (const DrumOut& e : sent.at(d))
            if (std::get<1>(e) == MidiEvent::kNoteOn)
                return int64_t(std::get<0>(e));
        return -1;
    }
    // The samples of output `portId` of `d` in the last cycle.
    const float* outCv(DrumSeq* d, uint32_t portId)
    {
        return static_cast<const float*>(d->getPortById(portId)->getBuffer(ctx)->getView());
    }

    std::map<DrumSeq*, std::vector<DrumOut>> sent;
    std::vector<Port*> midiSources;
    uint64_t base = 0;
};

} // namespace ostrel_drum_test
