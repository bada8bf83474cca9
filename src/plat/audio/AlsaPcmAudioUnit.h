#pragma once
// AlsaPcmAudioUnit: an ALSA PCM as the engine's audio device, driven by a thread of the
// unit's own that runs one cycle per period: read a period of capture (when the device has
// that side and input was asked for), run the callback, write a period of playback.
//
// The PCM runs interleaved in 32-bit float where it takes that, else signed 32 or 16 bits;
// conversion to and from the callback's non-interleaved floats goes through buffers made at
// open. Over- and underruns are recovered (snd_pcm_prepare, a period of silence ahead of the
// playback) and counted; a suspended device is resumed. A device that went away (unplugged,
// or any error a restart does not cure) ends the thread and is reported as gone. A PCM
// without a clock of its own (alsa-lib's "null" plug-in, which takes and gives data at once)
// is paced by CLOCK_MONOTONIC at the period, as the null device is.
//
// The PCMs are opened non-blocking and waited on with a time limit, so stop never waits on a
// stuck device for more than kWaitMs.
//
// Threads: set-up as AudioIOUnit; the callback runs on the unit's thread, which start creates
// and stop joins. Only that thread touches the PCMs while the unit runs.

#include "plat/audio/AudioIOUnit.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ostrel_plat {

class AlsaPcmAudioUnit : public AudioIOUnit {
public:
    static constexpr int kWaitMs = 100;
    static constexpr unsigned kPeriods = 2;

    // Opens `pcmName` for playback and, when asked and present, capture at `frames` and `rate`
    // (or the nearest the PCM takes: the unit reports what it got). Null, with the reason, when
    // playback does not open or takes none of the sample formats.
    static std::unique_ptr<AlsaPcmAudioUnit> open(uint32_t deviceId, const std::string& pcmName, uint32_t frames,
                                                  uint32_t rate, const Request& request, std::string* why);
    ~AlsaPcmAudioUnit() override;

    const std::string& pcmName() const { return name; }
    // The sample format each side runs at (SND_PCM_FORMAT_UNKNOWN for a side not open).
    snd_pcm_format_t playbackFormat() const { return playback.format; }
    snd_pcm_format_t captureFormat() const { return capture.format; }

    // Interleaved samples of `format` (FLOAT, S32 or S16, native order) to one float buffer
    // per channel, and back. Floats are clipped to [-1, 1] (NaN to 0) on the way to integers,
    // so a loud signal saturates instead of wrapping around.
    static void toPlanar(snd_pcm_format_t format, const uint8_t* data, uint32_t channels, uint32_t frames,
                         float* const* out);
    static void toInterleaved(snd_pcm_format_t format, const float* const* in, uint32_t channels, uint32_t frames,
                              uint8_t* data);

private:
    struct Stream {
        snd_pcm_t* pcm = nullptr;
        snd_pcm_format_t format = SND_PCM_FORMAT_UNKNOWN;
        uint32_t channels = 0;
        std::vector<uint8_t> interleaved; // one period in the PCM's format
    };

    AlsaPcmAudioUnit(uint32_t deviceId, std::string pcmName, Stream playback, Stream capture, uint32_t frames,
                     uint32_t rate, int realtimePriority);

    bool startDevice() override;
    void stopDevice() override;

    void run();
    // Drops, prepares and starts both sides with a buffer of silence queued for playback.
    bool restartStreams();
    // Moves one period; false when the cycle was lost (xrun, error, stop).
    bool readPeriod();
    bool writePeriod();
    // Handles a failed transfer: true while the device can go on.
    bool recover(int error);
    bool waitReady(snd_pcm_t* pcm);

    std::string name;
    Stream playback;
    Stream capture;
    const int priority;
    bool paced = false;
    std::vector<float> samples;
    std::vector<float*> inputPointers;
    std::vector<float*> outputPointers;
    std::atomic<bool> keepRunning{false};
    bool deviceLost = false; // I/O thread only
    std::thread thread;
};

} // namespace ostrel_plat
