#pragma once
// Note sequencers on the real master clock. NoteSequencer is abstract: TestNoteSeq supplies
// what a concrete note sequencer adds, in the simplest form that shows the base's timing: one
// note per gate (Base Note Number + StepValue, the step's velocity, channel 0), a new note at
// every fired step while the gate is on, probability, Mute Step and Main Mute silencing the
// step, the requested step (event 5200) played at frame 0 after the requested notes ended,
// into notesToEnd. Every note it
// sends is kept as (absolute control frame, kind, channel, data 1, data 2).

#include "module/sequencer/SeqFixture.h"

#include "base/ArrayList.h"
#include "event/MidiEvent.h"
#include "model/framework/ChordTracker.h"
#include "model/framework/MediaBuffer.h"
#include "module/sequencer/NoteSequencer.h"

#include <tuple>
#include <vector>

namespace ostrel_nseq_test {

using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::ParamValue;
using ostrel_event::MidiEvent;
using ostrel_model::MediaBuffer;
using ostrel_model::ModuleMeta;
using ostrel_model::Port;
using ostrel_model::RenderContext;
using ostrel_module::NoteSequencer;

// (absolute control frame, event type, channel, data 1, data 2)
using NoteOut = std::tuple<uint64_t, uint32_t, uint32_t, float, float>;

struct NoteFired {
    uint64_t frame;
    int32_t step;
};

class TestNoteSeq : public NoteSequencer {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("tnsq");
    static constexpr const char* kClassName = "TestNoteSeq";
    static constexpr const char* kRefStr = "Test_NoteSeq";
    static constexpr uint32_t kMidiOutPortId = 77;

    static ModuleMeta* createModuleMeta(MemoryManager* mm)
    {
        ModuleMeta* meta = ModuleMeta::create(mm);
        meta->setNames(mm, {"Test Note Seq", "TNoteSeq", kRefStr, "TNoteSeqProto", "ZCTNoteSeqCtlr"});
        meta->initPortMetaList(3);
        struct Row {
            const char* name;
            uint32_t type, direction, portId;
        } rows[] = {{"Clock In", Port::kTypeClock, Port::kDirInput, 28},
                    {"Trigger In", Port::kTypeCv, Port::kDirInput, 142},
                    {"MIDI Out", Port::kTypeMidi, Port::kDirOutput, kMidiOutPortId}};
        uint32_t index = 0;
        for (const Row& r : rows) {
            ostrel_model::PortMeta* p = ostrel_model::PortMeta::create(mm);
            p->setName(ostrel_base::String::create(mm, r.name));
            p->setType(r.type);
            p->setDirection(r.direction);
            p->setIndex(index++);
            p->setPortId(r.portId);
            p->setNumChannels(1);
            meta->addPortMeta(p);
        }
        ostrel_module::Sequencer::addCommonParams(meta);
        NoteSequencer::addNoteSeqParams(meta);
        meta->finalize();
        return meta;
    }

    uint32_t getTypeCode() const override { return kTypeCode; }
    Object* clone() override { return cloneAs<TestNoteSeq>(MM()); }
    Object* cloneWithMemoryManager(MemoryManager* mm) override { return cloneAs<TestNoteSeq>(mm); }

    MediaBuffer* out(RenderContext* context)
    {
        Port* p = getPortById(kMidiOutPortId);
        return p ? p->getBuffer(context) : nullptr;
    }

    void releaseSoundingNotes(RenderContext* context, ostrel_base::ArrayList* list, uint32_t frame) override
    {
        ++releases;
        sendNoteOffsForList(context, list, out(context), frame);
        list->removeAll();
    }
    void writeStepNoteOn(ostrel_model::MidiClip*, int32_t, double) override {}
    void writeStepNoteOff(ostrel_model::MidiClip*, int32_t, double) override {}
    void mf2_startStep(float, float, float, float) override {}
    void seqSizeChanged(int32_t oldSize, int32_t newSize) override
    {
        NoteSequencer::seqSizeChanged(oldSize, newSize);
        sizeChanges.push_back({oldSize, newSize});
    }

    void startNote(RenderContext* context, int32_t step, uint32_t frame, ostrel_base::ArrayList* list)
    {
        MidiEvent* on = MidiEvent::createNoteOn(MM(), 0, float(getBaseNoteNumber()) + stepValue(step) + float(transpose),
                                                velocity(step));
        addMidiOutputEv(out(context), frame, on);
        list->add(on);
    }

    void render(RenderContext* context) override
    {
        const uint32_t frames = context->getNumCtlFrames();
        Port* clockPort = getPortById(28);
        Port* trigPort = getPortById(142);
        MediaBuffer* cb = clockPort ? clockPort->getBuffer(context) : nullptr;
        MediaBuffer* tb = trigPort ? trigPort->getBuffer(context) : nullptr;
        const double* beats = cb ? static_cast<const double*>(cb->getView()) : nullptr;
        const float* trig = tb ? static_cast<const float*>(tb->getView()) : nullptr;
        MediaBuffer* o = out(context);
        int32_t playMode = 0, playStop = 0;
        ++cycles;
        if (beginNoteCycle(context, o, &playMode, &playStop)) {
            for (uint32_t i = 0; i < frames; ++i) {
                MidiEvent* in = midiIn ? midiIn->getFirstEvent(i) : nullptr;
                const FrameResult r =
                    runNoteFrame(context, i, beats ? beats[i] : -1.0, in, trig ? trig[i] : 0.0f, playMode, playStop);
                transpose = r.transpose;
                if (r.fired) {
                    fired.push_back({cycleBase + i, r.step});
                    setStepMutedByProbability(nextRandom() >= probability(r.step) ? 1 : 0);
                }
                const bool silent = !r.playing || muteStep(r.step) == 1 || getStepMutedByProbability() == 1 ||
                                    mainMute() == 1;
                const float gate = silent ? 0.0f : gateLevel();
                ostrel_base::ArrayList* sounding = getSoundingNotes();
                const bool wasOn = getLastGateValue() > 0.0f;
                if (gate > 0.0f && (!wasOn || r.fired)) {
                    if (sounding->size() > 0)
                        releaseSoundingNotes(context, sounding, i);
                    startNote(context, r.step, i, sounding);
                } else if (gate <= 0.0f && wasOn && sounding->size() > 0) {
                    releaseSoundingNotes(context, sounding, i);
                }
                setLastGateValue(gate);
            }
        }
        endRequestedNotes(context, o);
        // The auditioned step sounds until the next request ends it.
        if (getRequestedStep() >= 0) {
            startNote(context, getRequestedStep(), 0, getNotesToEnd());
            setRequestedStep(-1);
        }
        // What went out this cycle, then the buffer is emptied for the next one.
        for (uint32_t f = 0; o && f < frames; ++f)
            for (MidiEvent* e = o->getFirstEvent(f); e; e = e->getNext())
                sent.emplace_back(cycleBase + f, e->getType(), e->getChannel(), e->getData1(), e->getData2());
        if (o)
            o->releaseMidiEvents();
        cycleBase += frames;
    }

    // Note-ons (frame, note) and note lengths in frames (each note-on to the next note-off of
    // the same note).
    std::vector<std::pair<uint64_t, float>> noteOns() const
    {
        std::vector<std::pair<uint64_t, float>> v;
        for (const NoteOut& n : sent)
            if (std::get<1>(n) == MidiEvent::kNoteOn)
                v.push_back({std::get<0>(n), std::get<3>(n)});
        return v;
    }
    std::vector<uint64_t> noteLengths() const
    {
        std::vector<uint64_t> v;
        for (size_t i = 0; i < sent.size(); ++i) {
            if (std::get<1>(sent[i]) != MidiEvent::kNoteOn)
                continue;
            for (size_t j = i + 1; j < sent.size(); ++j)
                if (std::get<1>(sent[j]) == MidiEvent::kNoteOff && std::get<3>(sent[j]) == std::get<3>(sent[i])) {
                    v.push_back(std::get<0>(sent[j]) - std::get<0>(sent[i]));
                    break;
                }
        }
        return v;
    }
    std::vector<int32_t> steps() const
    {
        std::vector<int32_t> v;
        for (const NoteFired& f : fired)
            v.push_back(f.step);
        return v;
    }

    uint64_t cycleBase = 0;
    uint64_t cycles = 0;
    int32_t transpose = 0;
    int releases = 0;
    MediaBuffer* midiIn = nullptr;
    std::vector<NoteOut> sent;
    std::vector<NoteFired> fired;
    std::vector<std::pair<int32_t, int32_t>> sizeChanges;
};

class NoteSeqTest : public ostrel_seq_test::SeqTest {
protected:
    void SetUp() override
    {
        SeqTest::SetUp();
        noteMeta = TestNoteSeq::createModuleMeta(mm);
        noteMeta->retain();
    }
    void TearDown() override
    {
        ostrel_base::Domain::setCurrentDomain(engine);
        for (MediaBuffer* b : inputs)
            b->release();
        inputs.clear();
        // The modules keep the definition until they go.
        noteMeta->release();
        SeqTest::TearDown();
    }

    // A note sequencer of sixteenth steps (StepLen 1 in Step Length Mode 1), GateLen `gate`
    // on every step, step values 0, 1, 2 ... so each step's note tells the step.
    TestNoteSeq* makeNoteSeq(float gate = 0.5f, const char* name = "Notes")
    {
        auto* s = Object::construct<TestNoteSeq>(mm);
        s->initInScope(-1);
        setUp(s, noteMeta, name);
        for (uint32_t i = 0; i < 16; ++i) {
            s->setIndexedFloatParam(NoteSequencer::kStepLen, i, 1.0f);
            s->setIndexedFloatParam(NoteSequencer::kGateLen, i, gate);
            s->setIndexedFloatParam(NoteSequencer::kStepValue, i, float(i));
        }
        return s;
    }

    // A MIDI buffer of the cycle's frames the test fills; `s` reads it as its MIDI input.
    MediaBuffer* midiInput(TestNoteSeq* s)
    {
        MediaBuffer* b = MediaBuffer::create(mm, MediaBuffer::kMediaMidi, 8, ctx->getNumCtlFrames());
        b->retain();
        inputs.push_back(b);
        s->midiIn = b;
        return b;
    }

    // Plays until `s` fired `count` steps (at most `limit` cycles).
    void runFired(TestNoteSeq* s, size_t count, uint32_t limit = 40000)
    {
        for (uint32_t i = 0; i < limit && s->fired.size() < count; ++i)
            cycleAll();
    }

    // Cycles until control frame `frame` of `s` has been rendered.
    void runTo(TestNoteSeq* s, uint64_t frame)
    {
        while (s->cycleBase <= frame)
            cycleAll();
    }

    ModuleMeta* noteMeta = nullptr;
    std::vector<MediaBuffer*> inputs;
};

} // namespace ostrel_nseq_test
