#pragma once
// The MIDI processors and generators one render cycle at a time on a master patchbay of the
// test's own: MIDI sources and CV and clock sources the test fills, a MIDI sink, the module
// types registered in both application domains, a render context at 48 kHz, control rate 8
// and 512 frames a cycle (64 control frames of 1/6 ms).

#include "model/framework/TestModuleType.h"

#include "event/MidiEvent.h"
#include "model/device/RenderContext.h"
#include "model/framework/BusPort.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/Patchbay.h"
#include "model/framework/PortMeta.h"
#include "module/ModuleTypes.h"
#include "plat/UserDefaults.h"

#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace ostrel_proc_test {

using namespace ostrel_model_test;
using ostrel_event::MidiEvent;
using ostrel_model::MediaBuffer;
using ostrel_model::Patchbay;
using ostrel_model::Port;
using ostrel_model::PortKey;
using ostrel_model::PortMeta;
using ostrel_model::RenderContext;

constexpr uint32_t kProcFrames = 512;
constexpr uint32_t kProcControlRate = 8;
constexpr uint32_t kProcCtlFrames = kProcFrames / kProcControlRate;

class ProcTest : public StandardModuleTest {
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
        ASSERT_TRUE(ctx->setupRates(48000.0, kProcControlRate, kProcFrames, kProcCtlFrames));
        ctx->setCycleFrames(kProcFrames);
        master = Patchbay::create(mm(), Patchbay::kModuleBuckets, ctx, nullptr, Patchbay::kLevelMaster);
        master->retain();
        master->setupZeroedPortsAndBuffers();
        for (uint32_t k = 0; k < 4; ++k)
            midiSrc[k] = source(Port::kTypeMidi, 100 + int32_t(k));
        midiSink = sink(Port::kTypeMidi, 100);
        for (uint32_t k = 0; k < 5; ++k)
            cvSrc[k] = source(Port::kTypeCv, 100 + int32_t(k));
        clockSrc = source(Port::kTypeClock, 100);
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
        p->setNumChannels(1);
        return p;
    }
    // A patchbay output without partner: it hands out its own buffer, which the test fills.
    Port* source(uint32_t type, int32_t index)
    {
        Port* p = ostrel_model::BusPort::create(mm(), PortKey::make(type, Port::kDirOutput, index, Patchbay::kLevelMaster),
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
    // A retained module of the type as a new one is made, with its ports.
    template <class T>
    T* make()
    {
        T* m = T::create(mm());
        m->retain();
        ostrel_model::ModuleMeta* meta = lookup(disp, T::kRefStr);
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
    void unlink(Port* a, Port* b)
    {
        a->removeConnection(b);
        b->removeConnection(a);
    }
    // MIDI In (port 191 unless named) from source 0, MIDI Out (188) to the sink.
    void wireMidi(ostrel_model::StandardModule* m, uint32_t inPort = 191, uint32_t outPort = 188)
    {
        if (inPort)
            link(m->getPortById(inPort), midiSrc[0]);
        link(m->getPortById(outPort), midiSink);
    }
    // One cycle of the modules in order; the sources keep what the test put in them. The
    // pool is emptied afterwards, as the engine does after each cycle.
    void cycle(std::initializer_list<ostrel_model::StandardModule*> order)
    {
        for (auto* m : order)
            m->preRender(ctx);
        for (auto* m : order) {
            m->render(ctx);
            m->postRender(ctx);
        }
    }
    void clearMidi()
    {
        for (Port* p : midiSrc)
            p->getMediaBuffer()->releaseMidiEvents();
    }
    void addMidi(uint32_t frame, MidiEvent* event, uint32_t src = 0)
    {
        ASSERT_TRUE(midiSrc[src]->getMediaBuffer()->addMidiEvent(frame, event));
    }
    MidiEvent* on(uint32_t ch, float note, float vel = 0.5f) { return MidiEvent::createNoteOn(mm(), ch, note, vel); }
    MidiEvent* off(uint32_t ch, float note, float vel = 0.0f) { return MidiEvent::createNoteOff(mm(), ch, note, vel); }
    MidiEvent* cc(uint32_t ch, uint32_t num, float value) { return MidiEvent::createControlChange(mm(), ch, num, value); }
    float* cv(uint32_t k) { return cvSrc[k]->getMediaBuffer()->getSamples(); }
    void fillCv(uint32_t k, float value)
    {
        for (uint32_t i = 0; i < kProcCtlFrames; ++i)
            cv(k)[i] = value;
    }
    double* clock() { return static_cast<double*>(clockSrc->getMediaBuffer()->getView()); }

    static std::string describe(uint32_t frame, const MidiEvent* e)
    {
        std::ostringstream s;
        s << frame << ":";
        switch (e->getType()) {
        case MidiEvent::kNoteOn:
            s << "on";
            break;
        case MidiEvent::kNoteOff:
            s << "off";
            break;
        case MidiEvent::kControlChange:
            s << "cc";
            break;
        default:
            s << e->getType();
        }
        s << "/" << e->getChannelWord() << "/" << e->getData1() << "/" << e->getData2();
        return s.str();
    }
    // Every event of a MIDI buffer as "frame:kind/channel/data1/data2", in frame and chain order.
    static std::vector<std::string> events(MediaBuffer* buffer)
    {
        std::vector<std::string> out;
        for (uint32_t f = 0; buffer && f < kProcCtlFrames; ++f)
            for (MidiEvent* e = buffer->getFirstEvent(f); e; e = e->getNext())
                out.push_back(describe(f, e));
        return out;
    }
    std::vector<std::string> sent() { return events(midiSink->getBuffer(ctx)); }
    // The events of the sink's buffer themselves, with their frames.
    std::vector<std::pair<uint32_t, MidiEvent*>> sentEvents()
    {
        std::vector<std::pair<uint32_t, MidiEvent*>> out;
        MediaBuffer* b = midiSink->getBuffer(ctx);
        for (uint32_t f = 0; b && f < kProcCtlFrames; ++f)
            for (MidiEvent* e = b->getFirstEvent(f); e; e = e->getNext())
                out.emplace_back(f, e);
        return out;
    }

    ostrel_plat::UserDefaults prefs{"com.ostrel.test", dir.path()};
    RenderContext* ctx = nullptr;
    Patchbay* master = nullptr;
    Port* midiSrc[4] = {};
    Port* midiSink = nullptr;
    Port* cvSrc[5] = {};
    Port* clockSrc = nullptr;
    std::vector<ostrel_model::StandardModule*> modules;
    std::vector<Port*> links;
};

} // namespace ostrel_proc_test
