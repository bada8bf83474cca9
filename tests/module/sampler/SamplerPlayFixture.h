#pragma once
// The sampler playing in manual render cycles next to the real dispatcher: zones with graphs,
// audio read by the dispatcher from files made with sox, MIDI put straight into the module's
// MIDI input (the port keeps its own buffer), the eight outputs read back after each cycle.

#include "module/sampler/SamplerFixture.h"

#include "base/ParamValueArray.h"
#include "event/MidiEvent.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/Port.h"
#include "module/sampler/ZoneInfo.h"
#include "node/PolyNode.h"

#include <cmath>
#include <string>
#include <vector>

namespace ostrel_sampler_test {

using ostrel_base::ParamValue;
using ostrel_event::MidiEvent;
using ostrel_model::MediaBufferAudio;
using ostrel_model::Port;

class SamplerPlayTest : public SamplerTest {
protected:
    static constexpr uint32_t kFrames = 256;

    // A module with `zones` zones on buffer 0 (graphs built, mute groups set up), its MIDI
    // input keeping its own buffer.
    RuzirIdaveze* player(uint32_t zones, uint32_t buffers = 1)
    {
        context->setCycleFrames(kFrames);
        RuzirIdaveze* m = make();
        engine->bind();
        for (uint32_t b = 1; b < buffers; ++b)
            m->addNewBuffer();
        m->setNumZones(zones);
        for (uint32_t z = 0; z < zones; ++z)
            m->setupNewZone(z, 0, 0, 1, 0, 0.0f, 100.0f);
        m->preProdSetup(context);
        m->initProdData();
        settle();
        engine->bind();
        Port* in = m->getPortById(191);
        in->setKeepOwnBuffer(1);
        return m;
    }
    void load(RuzirIdaveze* m, uint32_t buffer, const std::string& file)
    {
        engine->bind();
        ostrel_base::ParamValueArray* where = ostrel_base::ParamValueArray::create(engine->mm, 2);
        where->addInt(int32_t(buffer));
        where->addInt(0);
        m->setIndexedProperty(RuzirIdaveze::kPropAudioFiles, 0, pathsOf({file}), where);
        settle();
        engine->bind();
    }
    void midi(RuzirIdaveze* m, uint32_t frame, MidiEvent* e)
    {
        engine->bind();
        ASSERT_TRUE(m->getPortById(191)->getMediaBuffer()->addMidiEvent(frame, e));
    }
    MidiEvent* on(uint32_t ch, float note, float vel = 1.0f)
    {
        return MidiEvent::createNoteOn(engine->mm, ch, note, vel);
    }
    MidiEvent* off(uint32_t ch, float note) { return MidiEvent::createNoteOff(engine->mm, ch, note, 0.0f); }
    // One cycle; the MIDI input emptied afterwards.
    void cycle(RuzirIdaveze* m)
    {
        engine->bind();
        m->preRender(context);
        m->render(context);
        m->postRender(context);
        m->getPortById(191)->getMediaBuffer()->releaseMidiEvents();
        engine->domain->drainAutoreleasePool();
    }
    static float* channel(RuzirIdaveze* m, uint32_t out, uint32_t c)
    {
        auto* b = dynamic_cast<MediaBufferAudio*>(m->getPortById(1064 + out)->getMediaBuffer());
        return b ? b->getAudioBufferList()->channelData(c) : nullptr;
    }
    // `cycles` cycles, channel c of output `out` appended.
    std::vector<float> play(RuzirIdaveze* m, uint32_t cycles, uint32_t out = 0, uint32_t c = 0)
    {
        std::vector<float> v;
        for (uint32_t i = 0; i < cycles; ++i) {
            cycle(m);
            const float* d = channel(m, out, c);
            if (d)
                v.insert(v.end(), d, d + kFrames);
        }
        return v;
    }
    static double rms(const std::vector<float>& v, size_t from = 0)
    {
        double sum = 0.0;
        for (size_t i = from; i < v.size(); ++i)
            sum += double(v[i]) * v[i];
        return v.size() > from ? std::sqrt(sum / double(v.size() - from)) : 0.0;
    }
    static uint32_t active(RuzirIdaveze* m, uint32_t z)
    {
        ostrel_model::ZoneInfo* zone = m->getZoneInfo(z);
        return zone && zone->getPolyNode() ? zone->getPolyNode()->getNumActiveVoices() : 0;
    }
    void set(RuzirIdaveze* m, uint32_t id, uint32_t index, const ParamValue& v)
    {
        engine->bind();
        m->setParamById(id, index, v, 1, 0, 0);
    }
    void setInt(RuzirIdaveze* m, uint32_t id, uint32_t index, int32_t v) { set(m, id, index, ParamValue::fromInt(v)); }
    void setFloat(RuzirIdaveze* m, uint32_t id, uint32_t index, float v)
    {
        set(m, id, index, ParamValue::fromFloat(v));
    }
};

} // namespace ostrel_sampler_test
