// The MIDI and CV input and output modules and the CV-to-audio module, one render cycle at a
// time on a master patchbay of the test's own: MIDI passes unchanged at its frame, muting or
// bypassing ends the notes that went out at frame 0 of the next cycle and drops the rest, the
// activity parameters follow the input, the CV channels pass and mute one by one, and each CV
// value becomes a block of ControlRate equal audio samples. Also: the stream form and clone
// of each type, and render cycles that take nothing from the general heap.

#include "model/framework/TestModuleType.h"

#include "event/MidiEvent.h"
#include "model/device/AudioBufferList.h"
#include "model/device/RenderContext.h"
#include "model/framework/BusPort.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/NoteTracker.h"
#include "model/framework/Patchbay.h"
#include "model/framework/PortMeta.h"
#include "model/session/Group.h"
#include "base/ParamValueArray.h"
#include "base/String.h"
#include "module/ModuleTypes.h"
#include "module/midi/CvIn.h"
#include "module/midi/CvOut.h"
#include "module/midi/CvToAudio.h"
#include "module/midi/MidiIn.h"
#include "module/midi/MidiOut.h"
#include "node/CvToAudioNode.h"
#include "plat/UserDefaults.h"
#include "support/AllocCounter.h"

#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace ostrel_model_test {
namespace {

using ostrel_event::MidiEvent;
using ostrel_model::BusPort;
using ostrel_model::MediaBuffer;
using ostrel_model::Patchbay;
using ostrel_model::Port;
using ostrel_model::PortKey;
using ostrel_model::PortMeta;
using ostrel_model::RenderContext;
using ostrel_module::CvIn;
using ostrel_module::CvOut;
using ostrel_module::CvThruModule;
using ostrel_module::CvToAudio;
using ostrel_module::MidiIn;
using ostrel_module::MidiOut;
using ostrel_module::MidiThruModule;

constexpr uint32_t kIoFrames = 512;
constexpr uint32_t kControlRate = 8;
constexpr uint32_t kIoCtlFrames = kIoFrames / kControlRate;

class IoModulesTest : public StandardModuleTest {
protected:
    void SetUp() override
    {
        StandardModuleTest::SetUp();
        for (AppDomain* d : {&engine, &disp}) {
            d->bind();
            ostrel_module::registerModuleMetas(d->domain);
            d->domain->drainAutoreleasePool();
        }
        disp.bind();
        ctx = RenderContext::create(mm(), nullptr, prefs);
        ctx->retain();
        ASSERT_TRUE(ctx->setupRates(48000.0, kControlRate, kIoFrames, kIoCtlFrames));
        ctx->setCycleFrames(kIoFrames);
        master = Patchbay::create(mm(), Patchbay::kModuleBuckets, ctx, nullptr, Patchbay::kLevelMaster);
        master->retain();
        master->setupZeroedPortsAndBuffers();
        midiSource = source(Port::kTypeMidi, 100);
        midiSink = sink(Port::kTypeMidi, 100);
        for (uint32_t k = 0; k < 2; ++k) {
            cvSource[k] = source(Port::kTypeCv, 100 + int32_t(k));
            cvSink[k] = sink(Port::kTypeCv, 100 + int32_t(k));
        }
        logs.take();
    }
    void TearDown() override
    {
        for (Port* p : links)
            while (p->getNumConnections()) {
                Port* other = p->getConnection(0);
                other->removeConnection(p);
                p->removeConnection(other);
            }
        for (ostrel_model::StandardModule* m : modules)
            m->release();
        master->release();
        ctx->release();
        StandardModuleTest::TearDown();
    }

    PortMeta* portMeta(uint32_t type, uint32_t direction)
    {
        PortMeta* p = PortMeta::create(mm());
        p->setType(type);
        p->setDirection(direction);
        p->setNumChannels(type == Port::kTypeAudio ? 2 : 1);
        return p;
    }
    // A patchbay output without partner: it hands out its own buffer, which the test fills.
    Port* source(uint32_t type, int32_t index)
    {
        Port* p = BusPort::create(mm(), PortKey::make(type, Port::kDirOutput, index, Patchbay::kLevelMaster),
                                  portMeta(type, Port::kDirOutput), master, ctx);
        master->addPort(p);
        return p;
    }
    Port* sink(uint32_t type, int32_t index)
    {
        Port* p = Port::create(mm(), PortKey::make(type, Port::kDirInput, index, Patchbay::kLevelMaster),
                               portMeta(type, Port::kDirInput), master, ctx, nullptr);
        master->addPort(p);
        return p;
    }
    // A retained module of the type as a new one is made (registered definition, presets,
    // preset 0 current), with its ports.
    template <class T>
    T* make()
    {
        T* m = T::create(mm());
        m->retain();
        ModuleMeta* meta = lookup(disp, T::kRefStr);
        EXPECT_NE(nullptr, meta) << T::kRefStr;
        m->setUpAsNewModule(meta, T::kName);
        m->setEngineContext(ctx);
        m->preProdSetup(ctx);
        modules.push_back(m);
        return m;
    }
    void link(Port* a, Port* b)
    {
        ASSERT_NE(nullptr, a);
        ASSERT_NE(nullptr, b);
        a->addConnection(b);
        b->addConnection(a);
        links.push_back(a);
    }
    // One cycle of the modules in stack order; the sources keep what the test put in them.
    void cycle(std::initializer_list<ostrel_model::StandardModule*> order)
    {
        for (auto* m : order)
            m->preRender(ctx);
        for (auto* m : order) {
            m->render(ctx);
            m->postRender(ctx);
        }
    }
    void clearMidiSource() { midiSource->getMediaBuffer()->releaseMidiEvents(); }
    void addMidi(uint32_t frame, MidiEvent* event) { ASSERT_TRUE(midiSource->getMediaBuffer()->addMidiEvent(frame, event)); }
    // Every event of a MIDI buffer as "frame:type/channel/data1/data2", in frame and chain order.
    static std::vector<std::string> events(MediaBuffer* buffer)
    {
        std::vector<std::string> out;
        for (uint32_t f = 0; buffer && f < kIoCtlFrames; ++f)
            for (MidiEvent* e = buffer->getFirstEvent(f); e; e = e->getNext()) {
                std::ostringstream s;
                s << f << ":" << e->getType() << "/" << e->getChannelWord() << "/" << e->getData1() << "/"
                  << e->getData2();
                out.push_back(s.str());
            }
        return out;
    }
    std::vector<std::string> reachedSink() { return events(midiSink->getBuffer(ctx)); }
    float* cvValues(Port* p) { return p->getMediaBuffer()->getSamples(); }

    ostrel_plat::UserDefaults prefs{"com.ostrel.test", dir.path()};
    RenderContext* ctx = nullptr;
    Patchbay* master = nullptr;
    Port* midiSource = nullptr;
    Port* midiSink = nullptr;
    Port* cvSource[2] = {};
    Port* cvSink[2] = {};
    std::vector<ostrel_model::StandardModule*> modules;
    std::vector<Port*> links;
};

std::string describeNote(uint32_t frame, const MidiEvent* e)
{
    std::ostringstream s;
    s << frame << ":" << e->getType() << "/" << e->getChannelWord() << "/" << e->getData1() << "/" << e->getData2();
    return s.str();
}

// --- MIDI ---

class MidiChainTest : public IoModulesTest {
protected:
    void SetUp() override
    {
        IoModulesTest::SetUp();
        in = make<MidiIn>();
        out = make<MidiOut>();
        link(in->getPortById(MidiThruModule::kMidiInPort), midiSource);
        link(in->getPortById(MidiThruModule::kMidiOutPort), out->getPortById(MidiThruModule::kMidiInPort));
        link(out->getPortById(MidiThruModule::kMidiOutPort), midiSink);
    }
    void run() { cycle({in, out}); }

    MidiIn* in = nullptr;
    MidiOut* out = nullptr;
};

TEST_F(MidiChainTest, EveryEventPassesUnchangedAtItsFrame)
{
    std::vector<std::string> want;
    auto put = [&](uint32_t frame, MidiEvent* e) {
        want.push_back(describeNote(frame, e));
        addMidi(frame, e);
    };
    put(0, MidiEvent::createNoteOn(mm(), 0, 60.0f, 0.5f));
    put(0, MidiEvent::createControlChange(mm(), 3, 7, 0.25f));
    put(5, MidiEvent::createPitchWheel(mm(), 15, -0.5f));
    put(5, MidiEvent::createNoteOn(mm(), 9, 36.5f, 1.0f));
    put(33, MidiEvent::createProgramChange(mm(), 2, 17));
    put(63, MidiEvent::createNoteOff(mm(), 0, 60.0f, 0.0f));
    run();
    EXPECT_EQ(want, reachedSink());
    EXPECT_EQ(want, events(in->getPortById(MidiThruModule::kMidiOutPort)->getBuffer(ctx)));

    // The next cycle starts empty: nothing is sent twice.
    clearMidiSource();
    run();
    EXPECT_TRUE(reachedSink().empty());
}

TEST_F(MidiChainTest, MuteOrBypassEndsTheSoundingNotesAtFrameZeroOfTheNextCycleAndDropsTheRest)
{
    for (uint32_t paramId : {MidiThruModule::kMuteParam, ostrel_model::StandardModule::kBypassParamId}) {
        for (MidiThruModule* silenced : {static_cast<MidiThruModule*>(in), static_cast<MidiThruModule*>(out)}) {
            SCOPED_TRACE(std::string(silenced == in ? "MidiIn " : "MidiOut ") + std::to_string(paramId));
            // What the other module still holds from the last round is not this round's.
            in->getNoteTracker()->clear();
            out->getNoteTracker()->clear();
            clearMidiSource();
            addMidi(10, MidiEvent::createNoteOn(mm(), 1, 64.0f, 0.5f));
            addMidi(20, MidiEvent::createNoteOn(mm(), 1, 67.0f, 0.5f));
            addMidi(30, MidiEvent::createNoteOff(mm(), 1, 67.0f, 0.0f));
            run();
            ASSERT_EQ(3u, reachedSink().size());

            // Muted mid-note: the held note ends at frame 0; the notes of the muted cycles
            // never leave.
            silenced->setIntParam(paramId, 1);
            clearMidiSource();
            addMidi(0, MidiEvent::createNoteOn(mm(), 1, 72.0f, 0.5f));
            addMidi(40, MidiEvent::createNoteOff(mm(), 1, 64.0f, 0.0f));
            run();
            const std::vector<std::string> ended = {"0:" + std::to_string(MidiEvent::kNoteOff) + "/1/64/0.5"};
            EXPECT_EQ(ended, reachedSink());
            clearMidiSource();
            addMidi(3, MidiEvent::createNoteOn(mm(), 1, 74.0f, 0.5f));
            run();
            EXPECT_TRUE(reachedSink().empty()) << "a note-off goes out only in the first muted cycle";

            // Unmuted: nothing dropped is replayed, new events pass.
            silenced->setIntParam(paramId, 0);
            clearMidiSource();
            addMidi(7, MidiEvent::createNoteOff(mm(), 1, 74.0f, 0.0f));
            run();
            const std::vector<std::string> passed = {"7:" + std::to_string(MidiEvent::kNoteOff) + "/1/74/0"};
            EXPECT_EQ(passed, reachedSink());
            EXPECT_EQ(0u, silenced->getNoteTracker()->count());
        }
    }
}

TEST_F(MidiChainTest, MidiActivityWordFollowsTheInputWhileOpenEvenWithoutAnOutput)
{
    // The input module alone, its output unconnected.
    MidiIn* lone = make<MidiIn>();
    link(lone->getPortById(MidiThruModule::kMidiInPort), midiSource);
    struct Case {
        const char* what;
        std::vector<MidiEvent*> events;
        int32_t word;
    };
    const Case cases[] = {
        {"held note: velocity byte", {MidiEvent::createNoteOn(mm(), 0, 60.0f, 0.5f)}, 63},
        {"bend 0 adds byte 1", {MidiEvent::createPitchWheel(mm(), 0, 0.0f)}, 63 | (63 << 8)},
        {"controller byte 2", {MidiEvent::createControlChange(mm(), 0, 1, 0.5f)}, 63 | (63 << 16)},
        {"program bit", {MidiEvent::createProgramChange(mm(), 0, 5)}, 63 | 0x1000000},
        {"note ended: nothing held", {MidiEvent::createNoteOff(mm(), 0, 60.0f, 0.0f)}, 0},
    };
    lone->setIntParam(MidiThruModule::kMidiActivityParam, -1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearMidiSource();
        for (MidiEvent* e : c.events)
            addMidi(0, e);
        cycle({lone});
        EXPECT_EQ(c.word, lone->getIntParam(MidiThruModule::kMidiActivityParam));
    }
    // A quiet cycle leaves the word; a muted one does not report.
    clearMidiSource();
    lone->setIntParam(MidiThruModule::kMidiActivityParam, 77);
    cycle({lone});
    EXPECT_EQ(77, lone->getIntParam(MidiThruModule::kMidiActivityParam));
    lone->setIntParam(MidiThruModule::kMuteParam, 1);
    addMidi(0, MidiEvent::createNoteOn(mm(), 0, 61.0f, 1.0f));
    cycle({lone});
    EXPECT_EQ(77, lone->getIntParam(MidiThruModule::kMidiActivityParam));
}

// The modules hand the input's own events on when a copy could not be told from them, and
// copies otherwise: a tag, a data object or a second source summed into the input each make
// the whole cycle pass as copies. Whichever way, the sink and a reader of the first module's
// output see every event at its frame, in order, with tag -1 and a data object of its own.
TEST_F(MidiChainTest, EventsPassAsThemselvesOnlyWhereACopyWouldReadTheSame)
{
    Port* second = source(Port::kTypeMidi, 101);
    struct Case {
        const char* what;
        int32_t tag;          // of the event at frame 5; -1 leaves it as made
        bool dataObject;      // the event at frame 5 carries a string
        bool secondSource;    // a second source feeds MIDI In too
        bool sliced;          // the cycle renders in slices, this the first
        bool handedOn;        // the sink reads the very events the source holds
    };
    const Case cases[] = {
        {"plain events pass as themselves", -1, false, false, false, true},
        {"a tagged event makes copies", 7, false, false, false, false},
        {"a data object makes copies", -1, true, false, false, false},
        {"two sources summed make copies", -1, false, true, false, false},
        {"a slice of the cycle makes copies", -1, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        in->getNoteTracker()->clear();
        out->getNoteTracker()->clear();
        clearMidiSource();
        second->getMediaBuffer()->releaseMidiEvents();
        if (c.secondSource)
            link(in->getPortById(MidiThruModule::kMidiInPort), second);
        std::vector<std::string> want;
        std::vector<MidiEvent*> sent;
        auto put = [&](Port* to, uint32_t frame, MidiEvent* e) {
            ASSERT_TRUE(to->getMediaBuffer()->addMidiEvent(frame, e));
            sent.push_back(e);
        };
        put(midiSource, 0, MidiEvent::createNoteOn(mm(), 0, 60.0f, 0.5f));
        MidiEvent* odd = MidiEvent::createControlChange(mm(), 3, 7, 0.25f);
        odd->setTag(c.tag);
        if (c.dataObject)
            odd->setDataObject(ostrel_base::String::create(mm(), "kept"));
        put(midiSource, 5, odd);
        put(midiSource, 5, MidiEvent::createNoteOff(mm(), 0, 60.0f, 0.0f));
        if (c.secondSource)
            put(second, 5, MidiEvent::createNoteOn(mm(), 1, 62.0f, 1.0f));
        for (uint32_t k = 0; k < sent.size(); ++k)
            want.push_back(describeNote(k == 0 ? 0 : 5, sent[k]));
        if (c.sliced)
            ctx->setCtlSlice(0, kIoCtlFrames / 2);
        run();
        EXPECT_EQ(want, reachedSink());
        EXPECT_EQ(want, events(in->getPortById(MidiThruModule::kMidiOutPort)->getBuffer(ctx)));
        MediaBuffer* reached = midiSink->getBuffer(ctx);
        uint32_t k = 0;
        for (uint32_t f : {0u, 5u})
            for (MidiEvent* e = reached->getFirstEvent(f); e; e = e->getNext(), ++k) {
                ASSERT_LT(k, sent.size());
                EXPECT_EQ(c.handedOn, e == sent[k]) << k;
                EXPECT_EQ(-1, e->getTag()) << k;
                if (c.dataObject && k == 1) {
                    ASSERT_NE(nullptr, e->getDataObject());
                    EXPECT_NE(odd->getDataObject(), e->getDataObject());
                }
            }
        EXPECT_EQ(sent.size(), k);
        ctx->setCtlSlice(0, kIoCtlFrames);
        // The notes were filed either way: the first note ended, the second source's holds.
        EXPECT_EQ(c.secondSource ? 1u : 0u, out->getNoteTracker()->recordCount());
        if (c.secondSource) {
            Port* input = in->getPortById(MidiThruModule::kMidiInPort);
            input->removeConnection(second);
            second->removeConnection(input);
        }
    }
}

TEST_F(MidiChainTest, SteadyCyclesTakeNothingFromTheGeneralHeap)
{
    auto fill = [&] {
        clearMidiSource();
        addMidi(1, MidiEvent::createNoteOn(mm(), 0, 60.0f, 1.0f));
        addMidi(2, MidiEvent::createControlChange(mm(), 0, 7, 0.5f));
        addMidi(9, MidiEvent::createNoteOff(mm(), 0, 60.0f, 0.0f));
    };
    for (int i = 0; i < 3; ++i) { // pools and pending arrays made
        fill();
        run();
        disp.domain->drainAutoreleasePool();
    }
    fill();
    ostrel_test::AllocCounter counter;
    run();
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();
}

TEST_F(IoModulesTest, MidiOutWiresItselfToTheNearestMidiOutputAboveItAndMidiInToNothing)
{
    ostrel_model::Group* group = ostrel_model::Group::create(mm(), ostrel_base::String::create(mm(), "Stack"));
    group->retain();
    MidiIn* above = make<MidiIn>();
    MidiIn* in = make<MidiIn>();
    MidiOut* out = make<MidiOut>();
    for (ostrel_model::StandardModule* m : {static_cast<ostrel_model::StandardModule*>(above),
                                            static_cast<ostrel_model::StandardModule*>(in),
                                            static_cast<ostrel_model::StandardModule*>(out)})
        group->addModule(m, -1);
    // The group here has no patchbay to make the connection through: what autoConnect decides
    // is the reference it stores.
    in->autoConnect();
    out->autoConnect();
    ostrel_base::ParamValueArray* none = in->getParamValueArray(MidiThruModule::kMidiInPort);
    EXPECT_TRUE(!none || none->getCount() == 0 || none->getValue(0).getModuleId() == PortKey::kNoModule);
    ostrel_base::ParamValueArray* refs = out->getParamValueArray(MidiThruModule::kMidiInPort);
    ASSERT_NE(nullptr, refs);
    ASSERT_GE(refs->getCount(), 1u);
    const ostrel_base::ParamValue ref = refs->getValue(0);
    EXPECT_EQ(Port::kTypeMidi, uint32_t(ref.getPortType()));
    EXPECT_EQ(Port::kDirOutput, uint32_t(ref.getPortMode()));
    EXPECT_EQ(0, ref.getPortIndex());
    EXPECT_EQ(int16_t(in->getModId()), ref.getModuleId()) << "the nearest MIDI output above, not the farther one";
    for (ostrel_model::StandardModule* m : {static_cast<ostrel_model::StandardModule*>(above),
                                            static_cast<ostrel_model::StandardModule*>(in),
                                            static_cast<ostrel_model::StandardModule*>(out)})
        m->setGroup(nullptr);
    group->release();
}

// --- CV ---

TEST_F(IoModulesTest, CvChannelsPassAndMuteOneByOneAndActivityShowsTheFirstInputValue)
{
    for (bool input : {true, false}) {
        SCOPED_TRACE(input ? "CvIn" : "CvOut");
        CvThruModule* m = input ? static_cast<CvThruModule*>(make<CvIn>()) : static_cast<CvThruModule*>(make<CvOut>());
        for (uint32_t k = 0; k < 2; ++k) {
            link(m->getPortById(CvThruModule::kCvIn1Port + k), cvSource[k]);
            link(m->getPortById(CvThruModule::kCvOut1Port + k), cvSink[k]);
            for (uint32_t i = 0; i < kIoCtlFrames; ++i)
                cvValues(cvSource[k])[i] = 0.01f * float(i) + float(k + 1);
        }
        auto outValues = [&](uint32_t k) { return cvSink[k]->getBuffer(ctx)->getSamples(); };
        auto activity = [&](uint32_t k) { return m->getIndexedFloatParam(CvThruModule::kCvActivityParam, k); };

        cycle({m});
        for (uint32_t k = 0; k < 2; ++k)
            for (uint32_t i = 0; i < kIoCtlFrames; ++i)
                ASSERT_EQ(cvValues(cvSource[k])[i], outValues(k)[i]) << k << " " << i;
        EXPECT_EQ(1.0f, activity(0));
        EXPECT_EQ(2.0f, activity(1));

        m->setIntParam(CvThruModule::kMuteCv1Param, 1);
        cycle({m});
        for (uint32_t i = 0; i < kIoCtlFrames; ++i) {
            ASSERT_EQ(0.0f, outValues(0)[i]) << i;
            ASSERT_EQ(cvValues(cvSource[1])[i], outValues(1)[i]) << i;
        }
        EXPECT_EQ(0.0f, activity(0));
        EXPECT_EQ(2.0f, activity(1));

        m->setIntParam(CvThruModule::kMuteCv1Param, 0);
        m->setIntParam(ostrel_model::StandardModule::kBypassParamId, 1);
        cycle({m});
        for (uint32_t k = 0; k < 2; ++k) {
            for (uint32_t i = 0; i < kIoCtlFrames; ++i)
                ASSERT_EQ(0.0f, outValues(k)[i]) << k << " " << i;
            EXPECT_EQ(0.0f, activity(k));
        }

        // Unconnected outputs: the activity still shows each input's first value.
        m->setIntParam(ostrel_model::StandardModule::kBypassParamId, 0);
        for (uint32_t k = 0; k < 2; ++k) {
            Port* o = m->getPortById(CvThruModule::kCvOut1Port + k);
            o->removeConnection(cvSink[k]);
            cvSink[k]->removeConnection(o);
            cvValues(cvSource[k])[0] = 0.5f + float(k);
        }
        cycle({m});
        EXPECT_EQ(0.5f, activity(0));
        EXPECT_EQ(1.5f, activity(1));
        for (uint32_t k = 0; k < 2; ++k)
            for (Port* p : {m->getPortById(CvThruModule::kCvIn1Port + k)}) {
                p->removeConnection(cvSource[k]);
                cvSource[k]->removeConnection(p);
            }
    }
}

// --- CV to audio ---

TEST_F(IoModulesTest, CvToAudioHoldsEachValueForControlRateFrames)
{
    CvToAudio* m = make<CvToAudio>();
    link(m->getPortById(CvToAudio::kCvIn1Port), cvSource[0]);
    link(m->getPortById(CvToAudio::kCvIn2Port), cvSource[1]);
    for (uint32_t k = 0; k < 2; ++k)
        for (uint32_t i = 0; i < kIoCtlFrames; ++i)
            cvValues(cvSource[k])[i] = (k ? -1.0f : 1.0f) * float(i + 1);
    auto* out = dynamic_cast<ostrel_model::MediaBufferAudio*>(m->getPortById(CvToAudio::kAudioOutPort)->getMediaBuffer());
    ASSERT_NE(nullptr, out);
    ostrel_model::AudioBufferList* list = out->getAudioBufferList();
    ASSERT_EQ(2u, list->mNumberBuffers);
    ASSERT_GE(list->channelFrames(0), kIoFrames);

    cycle({m});
    // 64 blocks of 8 equal samples per channel, each the control value of its block.
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t block = 0; block < kIoCtlFrames; ++block)
            for (uint32_t s = 0; s < kControlRate; ++s)
                ASSERT_EQ(cvValues(cvSource[c])[block], list->channelData(c)[block * kControlRate + s])
                    << "channel " << c << " block " << block << " sample " << s;

    // A cycle of 500 frames has 62 control frames: the 4 audio frames past 62 x 8 are not written.
    for (uint32_t c = 0; c < 2; ++c)
        std::fill(list->channelData(c), list->channelData(c) + kIoFrames, 99.0f);
    ctx->setCycleFrames(500);
    ASSERT_EQ(62u, ctx->getNumCtlFrames());
    cycle({m});
    for (uint32_t c = 0; c < 2; ++c) {
        EXPECT_EQ(cvValues(cvSource[c])[61], list->channelData(c)[495]);
        for (uint32_t i = 496; i < 500; ++i)
            EXPECT_EQ(99.0f, list->channelData(c)[i]) << i;
    }
    ctx->setCycleFrames(kIoFrames);

    // Bypassed: both channels silent for the cycle's audio frames.
    m->setIntParam(ostrel_model::StandardModule::kBypassParamId, 1);
    cycle({m});
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < kIoFrames; ++i)
            ASSERT_EQ(0.0f, list->channelData(c)[i]) << c << " " << i;

    // Steady cycles allocate nothing; the nodes keep no port buffer between cycles.
    m->setIntParam(ostrel_model::StandardModule::kBypassParamId, 0);
    cycle({m});
    {
        ostrel_test::AllocCounter counter;
        cycle({m});
        EXPECT_TRUE(counter.clean()) << counter.counts().describe();
    }
    for (uint32_t c = 0; c < 2; ++c)
        EXPECT_EQ(nullptr, m->getChannelNode(c)->getBuffer());
}

// --- stream form and copies ---

TEST_F(IoModulesTest, EachTypeReadsBackWhatItWroteAndClonesIntoItsOwnClass)
{
    // A value set away from its default on each module must come back from the stream and
    // be carried by the clone.
    auto check = [&](ostrel_model::StandardModule* m, uint32_t code, const char* printed, uint32_t paramId) {
        SCOPED_TRACE(printed);
        m->setIntParam(paramId, 1);
        ostrel_model::StandardModule* back = readBinary(writeBinary(m));
        ASSERT_NE(nullptr, back);
        back->fileWasLoaded(mm()); // as a file reader does once the whole file is in
        EXPECT_EQ(code, back->getTypeCode());
        EXPECT_EQ(m->getModuleMeta(), back->getModuleMeta()) << "found by its type identifier";
        EXPECT_EQ(1, back->getIntParam(paramId));
        EXPECT_EQ(m->StandardModule::streamSize() + 8u, m->streamSize()) << "an empty segment of its own";
        auto* copy = dynamic_cast<ostrel_model::StandardModule*>(m->clone());
        ASSERT_NE(nullptr, copy);
        EXPECT_EQ(code, copy->getTypeCode());
        EXPECT_EQ(1, copy->getIntParam(paramId));
        logs.take();
        m->print();
        EXPECT_NE(std::string::npos, logs.take().find(printed));
    };
    check(make<MidiIn>(), ostrel_base::fourCC("mdin"), "MidiIn[]", MidiThruModule::kMuteParam);
    check(make<MidiOut>(), ostrel_base::fourCC("mout"), "MidiOut[]", MidiThruModule::kEffMuteParam);
    check(make<CvIn>(), ostrel_base::fourCC("cvin"), "CvIn[]", CvThruModule::kMuteCv2Param);
    check(make<CvOut>(), ostrel_base::fourCC("cvot"), "CvOut[]", CvThruModule::kMuteCv1Param);
    check(make<CvToAudio>(), ostrel_base::fourCC("cv2a"), "CvToAudio[]", ostrel_model::StandardModule::kBypassParamId);
}

} // namespace
} // namespace ostrel_model_test
