#pragma once
// The sample-playing modules one render cycle at a time: the MIDI processors' patchbay fixture
// (48 kHz, 512 frames, control rate 8), sample files made with sox in the test's folder, the
// dispatcher's 1726 reply built as the dispatcher builds it, and helpers that read the audio
// a module wrote.

#include "module/midi/ProcFixture.h"

#include "base/ArrayList.h"
#include "base/ParamValueArray.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "model/framework/MediaBufferAudio.h"
#include "module/audio/SampleFileIo.h"
#include "support/CrossingFrequency.h"
#include "support/StreamRoundTrip.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace ostrel_sample_test {

using namespace ostrel_proc_test;
using ostrel_model::MediaBufferAudio;

class SampleTest : public ProcTest {
protected:
    // Runs sox with `args` making `name` in the test's folder; the file's path.
    std::string sox(const std::string& name, const std::string& args)
    {
        const std::string path = dir.path() + "/" + name;
        const std::string command = "sox -q " + args.substr(0, args.find("%OUT%")) + "'" + path + "'" +
                                    args.substr(args.find("%OUT%") + 5) + " 2>/dev/null";
        EXPECT_EQ(0, std::system(command.c_str())) << command;
        return path;
    }
    // A sine of `hz` Hz, `seconds` long, 44.1 kHz float WAV.
    std::string sine(const std::string& name, double hz, double seconds = 1.0, int channels = 1)
    {
        return sox(name, "-n -r 44100 -c " + std::to_string(channels) + " -e floating-point -b 32 %OUT% synth " +
                             std::to_string(seconds) + " sine " + std::to_string(hz));
    }
    // The buffer of a file read as set-up reads it.
    MediaBufferAudio* readBuffer(const std::string& path, float* rate = nullptr, uint32_t* bits = nullptr)
    {
        ostrel_module::SampleFile::Read got;
        ostrel_base::String* p = ostrel_base::String::create(mm(), path.c_str());
        EXPECT_EQ(0, ostrel_module::SampleFile::read(p, mm(), p, nullptr, &got)) << path;
        if (rate)
            *rate = got.rate;
        if (bits)
            *bits = got.bits;
        return got.buffer;
    }
    // The dispatcher's answer to a module's 1726: value 0 the buffer's rate, value 2 `index`,
    // value 7 the bit depth; the paths; the buffer as the second payload.
    ostrel_base::StandardMessage* reply(ostrel_model::StandardModule* m, const std::vector<std::string>& paths,
                                        ostrel_base::Object* buffer, float rate, int32_t index = 0, int32_t bits = 0)
    {
        ostrel_base::ParamValueArray* values = ostrel_base::ParamValueArray::create(mm(), 8);
        values->addFloat(rate);
        for (int32_t v : {0, index, 0, 0, 0, 0, bits})
            values->addInt(v);
        ostrel_base::ArrayList* list = ostrel_base::ArrayList::create(mm(), 4);
        for (const std::string& p : paths)
            list->add(ostrel_base::String::create(mm(), p.c_str()));
        ostrel_base::ArrayList* payload = ostrel_base::ArrayList::create(mm(), 2);
        payload->add(values);
        payload->add(list);
        return ostrel_base::StandardMessage::create(mm(), 1726, ostrel_base::EntityId{1, 0, 1, 1}, m->getEntityId(),
                                                    payload, buffer);
    }
    // The module written to a binary stream and read back, as a project file holds it.
    template <class T>
    T* roundTrip(T* m)
    {
        auto* back = dynamic_cast<T*>(ostrel_test::readBinaryRoot(mm(), ostrel_test::writeBinary(mm(), m)));
        if (back)
            back->fileWasLoaded(mm());
        return back;
    }
    void deliver(ostrel_model::StandardModule* m, ostrel_base::Event* e) { m->handleEvent(e, nullptr, nullptr); }

    // The audio output port's buffer of a module (channel c).
    static float* channelOf(ostrel_model::StandardModule* m, uint32_t portId, uint32_t c)
    {
        auto* b = dynamic_cast<MediaBufferAudio*>(m->getPortById(portId)->getMediaBuffer());
        return b ? b->getAudioBufferList()->channelData(c) : nullptr;
    }
    // Renders `cycles` cycles of `m`, appending channel c of port `portId` to `out`; MIDI is
    // cleared after the first cycle.
    void renderInto(ostrel_model::StandardModule* m, uint32_t portId, uint32_t cycles, std::vector<float>* out,
                    uint32_t c = 0)
    {
        for (uint32_t i = 0; i < cycles; ++i) {
            cycle({m});
            clearMidi();
            const float* data = channelOf(m, portId, c);
            out->insert(out->end(), data, data + kProcFrames);
            engine.domain->drainAutoreleasePool();
            disp.domain->drainAutoreleasePool();
        }
    }
    static double rms(const std::vector<float>& v, size_t from = 0)
    {
        double sum = 0.0;
        for (size_t i = from; i < v.size(); ++i)
            sum += double(v[i]) * v[i];
        return v.size() > from ? std::sqrt(sum / double(v.size() - from)) : 0.0;
    }
    // Frequency of a recording made through a JACK server in real time, at 48 kHz. On a loaded
    // machine a client now and then misses a cycle, so a recording can lack a period that the
    // module rendered: the crossing interval across such a gap is far off the others. Intervals
    // more than 2 % from their median are left out, the rest averaged.
    static double recordedFrequency(const std::vector<float>& v) { return ostrel_test::crossingFrequency(v, 48000.0, 0); }
    // Frequency by rising zero crossings between the first and the last one, at 48 kHz.
    static double frequency(const std::vector<float>& v, size_t from = 0)
    {
        long first = -1, last = -1, count = 0;
        for (size_t i = from + 1; i < v.size(); ++i)
            if (v[i - 1] < 0.0f && v[i] >= 0.0f) {
                // Where the line between the two samples crosses zero.
                const double at = double(i - 1) + double(-v[i - 1]) / double(v[i] - v[i - 1]);
                if (first < 0)
                    first = long(at * 1000.0);
                last = long(at * 1000.0);
                ++count;
            }
        if (count < 2)
            return 0.0;
        return double(count - 1) * 48000.0 / (double(last - first) / 1000.0);
    }
};

} // namespace ostrel_sample_test
