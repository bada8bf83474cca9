#pragma once
// A stand-in for a plug-in host around one plug-in group: it writes the clock into "Clock In",
// the audio into "Audio In" and MIDI into the own buffer of the "MIDI" output of the input
// module, runs one cycle of the input and output modules in the order the group's render
// gives them, and reads "MIDI Out" and "Audio Out" of the output module.
//
// Threads: the test thread, which plays both the engine and the host. cycle() renders; the
// fill and read calls take no memory of their own (events come from the caller).

#include "event/MidiEvent.h"
#include "model/device/AudioBufferList.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/Port.h"
#include "model/session/ZAuGroupIn.h"
#include "model/session/ZAuGroupOut.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel_model_test {

class PluginHostHarness {
public:

    PluginHostHarness(ostrel_module::ZAuGroupIn* in, ostrel_module::ZAuGroupOut* out,
                      ostrel_model::RenderContext* ctx)
        : in(in), out(out), ctx(ctx)
    {
    }

    // The host's clock for the cycle: `n` beat values.
    void setClock(const double* beats, uint32_t n)
    {
        ostrel_model::MediaBuffer* b = in->getPortById(ostrel_module::GroupIn::kClockInPort)->getMediaBuffer();
        auto* to = static_cast<double*>(b->getView());
        for (uint32_t i = 0; i < n && i < b->getNumFrames(); ++i)
            to[i] = beats[i];
    }
    // The host's audio: every channel of "Audio In" over its whole length.
    template <class F> void fillAudio(F value)
    {
        ostrel_model::AudioBufferList* list = audioList(in->getPortById(ostrel_module::GroupIn::kAudioInPort));
        for (uint32_t c = 0; list && c < list->mNumberBuffers; ++c)
            for (uint32_t i = 0; i < list->channelFrames(c); ++i)
                list->channelData(c)[i] = value(c, i);
    }
    // Queued until the next cycle's own events are placed.
    void queueMidi(uint32_t frame, ostrel_event::MidiEvent* event) { queued.push_back({frame, event}); }

    // One cycle: the modules clear their outputs, the host places its MIDI, the input and
    // output modules render, the ports finish.
    void cycle()
    {
        in->preRender(ctx);
        out->preRender(ctx);
        ostrel_model::MediaBuffer* midi = in->getPortById(ostrel_module::GroupIn::kMidiOutPort)->getMediaBuffer();
        for (const Queued& q : queued)
            midi->addMidiEvent(q.frame, q.event);
        queued.clear();
        in->render(ctx);
        out->render(ctx);
        in->postRender(ctx);
        out->postRender(ctx);
    }

    // "frame:type:data1" of every event of "MIDI Out", frame order.
    std::vector<std::string> midiOut() const
    {
        std::vector<std::string> text;
        ostrel_model::MediaBuffer* b = out->getPortById(ostrel_module::GroupOut::kPortMidiOut)->getMediaBuffer();
        for (uint32_t f = 0; f < ctx->getNumCtlFrames(); ++f)
            for (ostrel_event::MidiEvent* e = b->getFirstEvent(f); e; e = e->getNext())
                text.push_back(std::to_string(f) + ":" + std::to_string(e->getType()) + ":" +
                               std::to_string(int(e->getData1())));
        return text;
    }
    // The host empties "MIDI Out" once it has taken the events.
    void takeMidiOut() { out->getPortById(ostrel_module::GroupOut::kPortMidiOut)->getMediaBuffer()->releaseMidiEvents(); }
    const float* audioOut(uint32_t c) const
    {
        ostrel_model::AudioBufferList* list = audioList(out->getPortById(ostrel_module::GroupOut::kPortAudioOut));
        return list && c < list->mNumberBuffers ? list->channelData(c) : nullptr;
    }
    const double* clockOut() const
    {
        ostrel_model::MediaBuffer* b = in->getPortById(ostrel_module::GroupIn::kClockOutPort)->getMediaBuffer();
        return static_cast<const double*>(b->getView());
    }

private:
    struct Queued {
        uint32_t frame;
        ostrel_event::MidiEvent* event;
    };
    static ostrel_model::AudioBufferList* audioList(ostrel_model::Port* port)
    {
        auto* audio = port ? dynamic_cast<ostrel_model::MediaBufferAudio*>(port->getMediaBuffer()) : nullptr;
        return audio ? audio->getAudioBufferList() : nullptr;
    }

    ostrel_module::ZAuGroupIn* in;
    ostrel_module::ZAuGroupOut* out;
    ostrel_model::RenderContext* ctx;
    std::vector<Queued> queued;
};

} // namespace ostrel_model_test
