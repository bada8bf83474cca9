/*
 * Supplies a small concrete sequencer that records what its base class asks of it, and a fixture
 * that builds it and its input. A test obtains a sequencer from makeNoteSeq, after SetUp has
 * created the shared module description. Playing goes through render, which feeds the clock to the
 * base frame by frame and notes each fired step. An import goes from an event list through the
 * base's parser to mf2_startStep, which records the note and stores it in the step. An export
 * calls the two writeStepNote hooks, which add events to a clip.
 */
#pragma once
// A note sequencer for the export, import and evolve tests: the abstract note hooks made
// concrete in the plainest way (one note per step, its pitch 60 + StepValue, its velocity the
// step's Velocity; an imported note becomes StepValue = note - 60 and Velocity), and a render
// that plays the base's cycle on the fixture's master clock and records the step it fires in
// each frame. The sequencers fixture supplies the clock, group and session.

#include "module/sequencer/SeqFixture.h"

#include "base/ArrayList.h"
#include "base/BaseFixture.h"
#include "event/MidiEvent.h"
#include "model/session/Clip.h"
#include "model/session/MidiClipExport.h"
#include "module/sequencer/NoteSequencer.h"

#include <string>
#include <vector>

namespace ostrel_noteseq_file_test {

using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::ParamValue;
using ostrel_event::MidiEvent;
using ostrel_model::MidiClip;
using ostrel_model::ModuleMeta;
using ostrel_model::Port;
using ostrel_model::RenderContext;
using ostrel_module::NoteSequencer;
using ostrel_module::Sequencer;

// The started and fired records are never cleared here, so a test that imports or plays twice with
// one object sees the entries of both runs.
class FileNoteSeq : public NoteSequencer {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("tnsf");
    static constexpr const char* kClassName = "FileNoteSeq";
    static constexpr const char* kRefStr = "Test_FileNoteSeq";

    static ModuleMeta* createModuleMeta(MemoryManager* mm)
    {
        ModuleMeta* meta = ModuleMeta::create(mm);
        meta->setNames(mm, {"File Note Seq", "FileSeq", kRefStr, "FileSeqProto", "ZCFileSeqCtlr"});
        meta->initPortMetaList(2);
        struct Row {
            // The port id 28 is the one render uses to find the clock, so the two must change
            // together.
            const char* name;
            uint32_t type, portId;
        } rows[] = {{"Clock In", Port::kTypeClock, 28}, {"Trigger In", Port::kTypeCv, 142}};
        for (const Row& r : rows) {
            ostrel_model::PortMeta* p = ostrel_model::PortMeta::create(mm);
            p->setName(ostrel_base::String::create(mm, r.name));
            p->setType(r.type);
            p->setDirection(Port::kDirInput);
            p->setIndex(0);
            p->setPortId(r.portId);
            p->setNumChannels(1);
            meta->addPortMeta(p);
        }
        Sequencer::addCommonParams(meta);
        NoteSequencer::addNoteSeqParams(meta);
        // Aftertouch is defined here on top of the two shared parameter sets, and like them it has
        // to be in place before finalize.
        defineFloatParam(meta, nullptr, NoteSequencer::kAftertouch, "Aftertouch", 0x4c, 16, 0.0f, 1.0f, 0.0f);
        meta->finalize();
        return meta;
    }

    uint32_t getTypeCode() const override { return kTypeCode; }
    Object* clone() override { return cloneAs<FileNoteSeq>(MM()); }
    Object* cloneWithMemoryManager(MemoryManager* mm) override { return cloneAs<FileNoteSeq>(mm); }

    // There are no voices to silence, so emptying the list is enough; the list may be null.
    void releaseSoundingNotes(RenderContext*, ostrel_base::ArrayList* list, uint32_t) override
    {
        if (list)
            list->removeAll();
    }
    void writeStepNoteOn(MidiClip* notes, int32_t step, double beat) override
    {
        // A step value of 3 gives pitch 63. The note-off below must use the same formula, or the
        // pair would not match when the file is read back.
        MidiEvent* e = MidiEvent::createNoteOn(MM(), 0, 60.0f + stepValue(step), velocity(step));
        ostrel_model::MidiClipExport::addEvent(notes, e, beat);
    }
    void writeStepNoteOff(MidiClip* notes, int32_t step, double beat) override
    {
        MidiEvent* e = MidiEvent::createNoteOff(MM(), 0, 60.0f + stepValue(step), 0.0f);
        ostrel_model::MidiClipExport::addEvent(notes, e, beat);
    }
    void mf2_startStep(float note, float velocityValue, float grooveAmount, float grooveTime) override
    {
        // Recorded before the step is written, with importStep as the base has set it. A chord
        // calls this several times for one step: each note gets its own record, but the last one
        // decides the stored value and velocity.
        started.push_back({importStep, note, velocityValue, grooveAmount, grooveTime});
        setIndexedFloatParam(kStepValue, uint32_t(importStep), note - 60.0f);
        setIndexedFloatParam(kVelocity, uint32_t(importStep), velocityValue);
        stepTime = grooveTime;
    }

    void render(RenderContext* context) override
    {
        const uint32_t frames = context->getNumCtlFrames();
        Port* clockPort = getPortById(28);
        ostrel_model::MediaBuffer* cb = clockPort ? clockPort->getBuffer(context) : nullptr;
        // Without a clock port or buffer this stays null, and each frame is then given the beat
        // -1.0.
        const double* beats = cb ? static_cast<const double*>(cb->getView()) : nullptr;
        int32_t playMode = 0, playStop = 0;
        if (!beginNoteCycle(context, nullptr, &playMode, &playStop)) {
            // Time moves on even when the base declines the cycle, so frame numbers stay
            // comparable between two sequencers rendered over the same cycles.
            frameBase += frames;
            return;
        }
        for (uint32_t i = 0; i < frames; ++i) {
            const FrameResult r =
                runNoteFrame(context, i, beats ? beats[i] : -1.0, nullptr, 0.0f, playMode, playStop);
            // The frame is counted across cycles: after two cycles of 64 control frames, a step
            // fired at i = 10 is recorded at 138.
            if (r.fired)
                fired.push_back({frameBase + i, r.step});
        }
        frameBase += frames;
    }

    // Holds the arguments as they arrived, so tests can check the groove time, which is not stored
    // in a step parameter here.
    struct Started {
        int32_t step;
        float note, velocity, amount, grooveTime;
    };
    struct Fired {
        uint64_t frame; // control frames since the first render
        int32_t step;
    };
    std::vector<Started> started;
    std::vector<Fired> fired;
    uint64_t frameBase = 0;
};

// A timed note event for an import list.
struct ImportEvent {
    bool on;
    float note;
    double beat;
};

// Keeps one module description for all sequencers of a test, with its own reference from SetUp to
// TearDown.
class NoteSeqFileTest : public ostrel_seq_test::SeqTest {
protected:
    void SetUp() override
    {
        SeqTest::SetUp();
        fileMeta = FileNoteSeq::createModuleMeta(mm);
        fileMeta->retain();
    }
    void TearDown() override
    {
        // The description is released with the engine as current domain and before the base tears
        // down, the reverse of the order in SetUp.
        ostrel_base::Domain::setCurrentDomain(engine);
        fileMeta->release();
        SeqTest::TearDown();
    }
    // The parameter can be set only after setUp has attached the description that defines it. Give
    // different names when a test makes several sequencers.
    FileNoteSeq* makeNoteSeq(const char* name = "Notes")
    {
        FileNoteSeq* s = Object::construct<FileNoteSeq>(mm);
        s->initInScope(-1);
        setUp(s, fileMeta, name);
        // StepLen selects a multiple, 12 being one step, as in the note sequencers made.
        s->setIntParam(NoteSequencer::kStepLengthMode, 0);
        return s;
    }
    // A list of note events as a MIDI file reader makes it (velocity 100).
    ostrel_base::ArrayList* eventList(const std::vector<ImportEvent>& events)
    {
        // The extra place keeps the requested capacity above zero for an empty event list.
        ostrel_base::ArrayList* list = ostrel_base::ArrayList::create(mm, uint32_t(events.size() + 1));
        for (const ImportEvent& e : events) {
            // MIDI velocity 100 is scaled to the range 0 to 1, about 0.787.
            MidiEvent* m = e.on ? MidiEvent::createNoteOn(mm, 0, e.note, 100.0f / 127.0f)
                                : MidiEvent::createNoteOff(mm, 0, e.note, 0.0f);
            m->setTime(e.beat);
            list->add(m);
        }
        return list;
    }
    // `count` notes `spacing` apart from `first`, each `length` long.
    static std::vector<ImportEvent> evenNotes(uint32_t count, double spacing, double length, double first = 0.0)
    {
        std::vector<ImportEvent> out;
        for (uint32_t i = 0; i < count; ++i) {
            // Pitches run from 48 to 71 and then repeat, so note 24 is 48 again.
            out.push_back({true, float(48 + i % 24), first + spacing * i});
            // Each note-off directly follows its note-on and nothing is sorted, so the list is in
            // time order as long as length does not exceed spacing: 0.25 and 0.125 give 0, 0.125,
            // 0.25, 0.375.
            out.push_back({false, float(48 + i % 24), first + spacing * i + length});
        }
        return out;
    }
    // The step is cast to unsigned, so it must not be negative. It may lie past seqSize(), as the
    // tests with marker values do.
    float stepF(NoteSequencer* s, uint32_t id, int32_t step) { return s->getIndexedFloatParam(id, uint32_t(step)); }

    ostrel_test::LogCapture logs;
    ModuleMeta* fileMeta = nullptr;
};

} // namespace ostrel_noteseq_file_test
