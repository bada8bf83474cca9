/*
 * Runs one ALSA PCM as an audio unit whose own thread drives one render cycle per period. The
 * factory opens and configures playback, adds capture only if it settles on the same period and
 * rate, and hands both to the constructor, which lays out planar float buffers. Each cycle reads
 * and de-interleaves a period when there is input, calls render(), then interleaves and writes the
 * result. Stream errors go through one recovery path that either restarts both directions together
 * or marks the device lost, which ends the thread. The thread must be joined before the streams
 * are dropped or closed from outside it.
 */
#include "plat/audio/AlsaPcmAudioUnit.h"

#include "plat/HostTime.h"
#include "plat/audio/AlsaPcmDeviceLister.h"
#include "plat/audio/NullAudioUnit.h"
#include "plat/PlatLog.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace ostrel_plat {

namespace {

void setReason(std::string* why, const std::string& text)
{
    if (why)
        *why = text;
}

// Tried in this order: float needs no conversion, 32 bits lose nothing of it, 16 bits is what
// every card takes.
constexpr snd_pcm_format_t kFormats[] = {SND_PCM_FORMAT_FLOAT, SND_PCM_FORMAT_S32, SND_PCM_FORMAT_S16};

// What a configured stream got.
struct Settled {
    snd_pcm_format_t format = SND_PCM_FORMAT_UNKNOWN;
    uint32_t channels = 0;
    uint32_t frames = 0;
    uint32_t rate = 0;
};

// Works on the parameter space as narrowed so far, so the format has to be set before this is
// asked. A result of 0 is refused by configure().
uint32_t channelsFor(snd_pcm_hw_params_t* hw)
{
    unsigned minimum = 0, maximum = 0;
    snd_pcm_hw_params_get_channels_min(hw, &minimum);
    snd_pcm_hw_params_get_channels_max(hw, &maximum);
    // A plug-in that converts any count is run as stereo, as the device lister counts it.
    if (maximum > AlsaPcmDevice::kAnyChannelCountAbove)
        return std::max<uint32_t>(minimum, AlsaPcmDevice::kStereo);
    return maximum;
}

// Sets the hardware and software parameters; `frames` and `rate` are what is asked for.
bool configure(snd_pcm_t* pcm, uint32_t frames, uint32_t rate, Settled& got, std::string& error)
{
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    // Begins with everything the device can do; each later call narrows that space, so the order
    // of the calls decides which wish wins when two conflict.
    if (snd_pcm_hw_params_any(pcm, hw) < 0 ||
        snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0) {
        error = "no interleaved access";
        return false;
    }
    for (snd_pcm_format_t format : kFormats) {
        if (snd_pcm_hw_params_test_format(pcm, hw, format) == 0) {
            got.format = format;
            break;
        }
    }
    if (got.format == SND_PCM_FORMAT_UNKNOWN || snd_pcm_hw_params_set_format(pcm, hw, got.format) < 0) {
        error = "takes none of float, S32, S16";
        return false;
    }
    unsigned channels = channelsFor(hw);
    unsigned rateNear = rate;
    snd_pcm_uframes_t period = frames;
    snd_pcm_uframes_t buffer = snd_pcm_uframes_t(frames) * AlsaPcmAudioUnit::kPeriods;
    int dir = 0;
    // The near calls write back what they chose, so these variables may differ from the request.
    // Turning resampling off keeps ALSA from converting the rate, so the unit reports and runs at
    // one the device itself takes.
    if (channels == 0 || snd_pcm_hw_params_set_channels_near(pcm, hw, &channels) < 0 ||
        snd_pcm_hw_params_set_rate_resample(pcm, hw, 0) < 0 || snd_pcm_hw_params_set_rate_near(pcm, hw, &rateNear, &dir) < 0 ||
        snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, &dir) < 0 ||
        snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &buffer) < 0 || snd_pcm_hw_params(pcm, hw) < 0) {
        error = "refuses the channel count, rate or period size";
        return false;
    }
    // Read back only after the parameters are installed, since buffer sizes and cycle timing are
    // all built on these final values.
    snd_pcm_hw_params_get_period_size(hw, &period, &dir);
    snd_pcm_hw_params_get_rate(hw, &rateNear, &dir);
    snd_pcm_hw_params_get_channels(hw, &channels);
    got.channels = channels;
    got.frames = uint32_t(period);
    got.rate = rateNear;

    // Started by hand (after the silence is queued), woken per period.
    snd_pcm_sw_params_t* sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    snd_pcm_uframes_t boundary = 0;
    // The boundary is far larger than the buffer, so the queued frames can never reach the start
    // threshold and a write never starts the stream by itself; restartStreams() does that.
    if (snd_pcm_sw_params_current(pcm, sw) < 0 || snd_pcm_sw_params_get_boundary(sw, &boundary) < 0 ||
        snd_pcm_sw_params_set_start_threshold(pcm, sw, boundary) < 0 ||
        snd_pcm_sw_params_set_avail_min(pcm, sw, period) < 0 || snd_pcm_sw_params(pcm, sw) < 0) {
        error = "refuses the software parameters";
        return false;
    }
    return true;
}

void closeStream(snd_pcm_t*& pcm)
{
    if (pcm)
        snd_pcm_close(pcm);
    pcm = nullptr;
}

size_t bytesPerSample(snd_pcm_format_t format) { return format == SND_PCM_FORMAT_S16 ? 2 : 4; }

// The deadline is absolute, so sleeping again after a signal does not lengthen the wait, and a
// time already past returns at once.
void sleepUntil(uint64_t ns)
{
    timespec when{};
    when.tv_sec = time_t(ns / HostTime::kTicksPerSecond);
    when.tv_nsec = long(ns % HostTime::kTicksPerSecond);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &when, nullptr) == EINTR) {
    }
}

// Errors after which recover() gives the device up instead of trying a restart.
bool isGoneError(int error) { return error == -ENODEV || error == -ENOTTY || error == -ENXIO || error == -EBADFD; }

} // namespace

// Playback is required, capture is not: a capture side that fails to open or to match leaves a
// unit with no input channels. Both are opened non-blocking, so reads and writes return -EAGAIN
// instead of hanging, and the thread can notice a stop request. The returned unit closes the
// handles in its destructor.
std::unique_ptr<AlsaPcmAudioUnit> AlsaPcmAudioUnit::open(uint32_t deviceId, const std::string& pcmName, uint32_t frames,
                                                         uint32_t rate, const Request& request, std::string* why)
{
    Stream out;
    Stream in;
    if (snd_pcm_open(&out.pcm, pcmName.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
        setReason(why, "ALSA PCM " + pcmName + ": playback does not open");
        return nullptr;
    }
    Settled played;
    std::string error;
    if (!configure(out.pcm, frames, rate, played, error)) {
        setReason(why, "ALSA PCM " + pcmName + ": playback " + error);
        closeStream(out.pcm);
        return nullptr;
    }
    out.format = played.format;
    out.channels = played.channels;
    // Capture is asked for what playback got, not for what the caller wanted: if 512 frames were
    // requested and playback settled on 480, capture is asked for 480.
    if (request.input && snd_pcm_open(&in.pcm, pcmName.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK) == 0) {
        Settled captured;
        // Both sides run one cycle per period: capture must take playback's period and rate.
        if (configure(in.pcm, played.frames, played.rate, captured, error) && captured.frames == played.frames &&
            captured.rate == played.rate) {
            in.format = captured.format;
            in.channels = captured.channels;
        } else {
            platLog(PlatLogLevel::kWarning, "AlsaPcmAudioUnit.open, %s: capture does not match playback, no input",
                    pcmName.c_str());
            closeStream(in.pcm);
        }
    }
    // Holds exactly one period in the device's format: 256 frames of 16-bit stereo take 256 * 2 *
    // 2 = 1024 bytes.
    out.interleaved.assign(size_t(played.frames) * out.channels * bytesPerSample(out.format), 0);
    if (in.pcm)
        in.interleaved.assign(size_t(played.frames) * in.channels * bytesPerSample(in.format), 0);
    return std::unique_ptr<AlsaPcmAudioUnit>(new AlsaPcmAudioUnit(deviceId, pcmName, std::move(out), std::move(in),
                                                                  played.frames, played.rate, request.realtimePriority));
}

// The base class is initialised before the members, so the channel counts are taken from the
// streams before these are moved from. After that the body uses only the members.
AlsaPcmAudioUnit::AlsaPcmAudioUnit(uint32_t deviceId, std::string pcmName, Stream out, Stream in, uint32_t frames,
                                   uint32_t rate, int realtimePriority)
    : AudioIOUnit(deviceId, in.channels, out.channels, frames, rate),
      name(std::move(pcmName)),
      playback(std::move(out)),
      capture(std::move(in)),
      priority(realtimePriority),
      samples(size_t(capture.channels + playback.channels) * frames, 0.0f)
{
    // The null PCM takes and gives data without waiting, so nothing would hold the loop to real
    // time; run() then paces itself by the clock.
    paced = snd_pcm_type(playback.pcm) == SND_PCM_TYPE_NULL;
    // One block holds all planar channels, capture first. With 2 in, 2 out and 256 frames, inputs
    // start at 0 and 256 and outputs at 512 and 768. The pointers stay valid only while the vector
    // is not resized.
    for (uint32_t c = 0; c < capture.channels; ++c)
        inputPointers.push_back(samples.data() + size_t(c) * frames);
    for (uint32_t c = 0; c < playback.channels; ++c)
        outputPointers.push_back(samples.data() + size_t(capture.channels + c) * frames);
}

namespace {

// Copies bytes with memcpy because the buffer is raw bytes with no float or integer objects in it.
// Full scale is a power of two, so 16-bit -32768 gives -1.0 and 32767 gives just under 1.0. The
// 32-bit case divides in double and rounds once, on the way to float.
float sampleAt(snd_pcm_format_t format, const uint8_t* data, size_t i)
{
    if (format == SND_PCM_FORMAT_FLOAT) {
        float v = 0.0f;
        std::memcpy(&v, data + i * 4, 4);
        return v;
    }
    if (format == SND_PCM_FORMAT_S32) {
        int32_t s = 0;
        std::memcpy(&s, data + i * 4, 4);
        return float(double(s) / 2147483648.0);
    }
    int16_t s = 0;
    std::memcpy(&s, data + i * 2, 2);
    return float(s) / 32768.0f;
}

// Float samples pass through unclipped. For integers, NaN becomes silence, since neither clamp nor
// lround gives it a usable value.
void putSample(snd_pcm_format_t format, float v, uint8_t* data, size_t i)
{
    if (format == SND_PCM_FORMAT_FLOAT) {
        std::memcpy(data + i * 4, &v, 4);
        return;
    }
    const double clipped = std::isnan(v) ? 0.0 : std::clamp(double(v), -1.0, 1.0);
    if (format == SND_PCM_FORMAT_S32) {
        const int32_t s = int32_t(std::clamp(std::lround(clipped * 2147483648.0), -2147483648L, 2147483647L));
        std::memcpy(data + i * 4, &s, 4);
    } else {
        // The second clamp is needed because the scale is one step too large on the positive side:
        // 1.0 gives 32768, which would not fit and becomes 32767, while -1.0 gives exactly -32768.
        const int16_t s = int16_t(std::clamp(std::lround(clipped * 32768.0), -32768L, 32767L));
        std::memcpy(data + i * 2, &s, 2);
    }
}

} // namespace

// Interleaved index is frame * channels + channel, so in stereo frame 3 of channel 1 is sample 7.
void AlsaPcmAudioUnit::toPlanar(snd_pcm_format_t format, const uint8_t* data, uint32_t channels, uint32_t frames,
                                float* const* out)
{
    for (uint32_t f = 0; f < frames; ++f)
        for (uint32_t c = 0; c < channels; ++c)
            out[c][f] = sampleAt(format, data, size_t(f) * channels + c);
}

void AlsaPcmAudioUnit::toInterleaved(snd_pcm_format_t format, const float* const* in, uint32_t channels,
                                     uint32_t frames, uint8_t* data)
{
    for (uint32_t f = 0; f < frames; ++f)
        for (uint32_t c = 0; c < channels; ++c)
            putSample(format, in[c][f], data, size_t(f) * channels + c);
}

AlsaPcmAudioUnit::~AlsaPcmAudioUnit()
{
    // Comes before the closes because run() uses both handles.
    stop();
    closeStream(capture.pcm);
    closeStream(playback.pcm);
}

// Joins a finished thread first, since assigning over a joinable std::thread terminates the
// process. True means only that the thread was launched; streams that fail to start are reported
// later, from run(), through markDeviceGone().
bool AlsaPcmAudioUnit::startDevice()
{
    if (thread.joinable())
        thread.join(); // a thread that ended on its own (device lost)
    keepRunning.store(true);
    thread = std::thread([this] { run(); });
    return true;
}

// The join comes before the drops so that no other thread is using the streams. A thread waiting
// for the device sees the flag once its wait of at most kWaitMs ends.
void AlsaPcmAudioUnit::stopDevice()
{
    keepRunning.store(false);
    if (thread.joinable())
        thread.join();
    snd_pcm_drop(playback.pcm);
    if (capture.pcm)
        snd_pcm_drop(capture.pcm);
}

// Brings both streams from any state to running: drop, prepare, queue silence, start. Used for the
// first start and after errors; a failed silence write is tolerated, a failed prepare or start is
// not.
bool AlsaPcmAudioUnit::restartStreams()
{
    snd_pcm_drop(playback.pcm);
    if (capture.pcm)
        snd_pcm_drop(capture.pcm);
    if (snd_pcm_prepare(playback.pcm) < 0 || (capture.pcm && snd_pcm_prepare(capture.pcm) < 0))
        return false;
    // Silence queued ahead: playback has a whole buffer to play while the first capture period
    // comes in.
    std::fill(playback.interleaved.begin(), playback.interleaved.end(), uint8_t(0));
    for (unsigned p = 0; p < kPeriods; ++p)
        if (snd_pcm_writei(playback.pcm, playback.interleaved.data(), bufferFrames()) < 0)
            break;
    if (snd_pcm_start(playback.pcm) < 0)
        return false;
    return !capture.pcm || snd_pcm_start(capture.pcm) == 0;
}

// A timeout also returns true: the caller tries again, gets -EAGAIN and checks keepRunning on the
// way round. False means recover() has run and the current period is abandoned.
bool AlsaPcmAudioUnit::waitReady(snd_pcm_t* pcm)
{
    const int ready = snd_pcm_wait(pcm, kWaitMs);
    if (ready < 0)
        return recover(ready);
    return true;
}

// Returns false in every case, so callers can return its result directly to abandon the period.
// Whether the loop goes on is decided by deviceLost alone.
bool AlsaPcmAudioUnit::recover(int error)
{
    if (isGoneError(error)) {
        deviceLost = true;
        return false;
    }
    if (error == -ESTRPIPE) {
        // Waits up to 100 * 10 ms, about a second, for a suspended device to wake. The outcome is
        // not checked because restartStreams() prepares the streams afresh anyway.
        for (int tries = 0; tries < 100 && snd_pcm_resume(playback.pcm) == -EAGAIN; ++tries)
            sleepUntil(HostTime::now() + HostTime::fromMilliseconds(10));
        if (capture.pcm)
            snd_pcm_resume(capture.pcm);
    }
    if (error == -EPIPE || error == -ESTRPIPE)
        countXrun();
    else
        countIoError();
    if (!restartStreams())
        deviceLost = true;
    return false;
}

bool AlsaPcmAudioUnit::readPeriod()
{
    const uint32_t frames = bufferFrames();
    const size_t frameBytes = size_t(capture.channels) * bytesPerSample(capture.format);
    uint32_t done = 0;
    while (done < frames) {
        if (!keepRunning.load(std::memory_order_acquire))
            return false;
        // A read may deliver only part of a period, so it continues where the last one ended:
        // after 100 frames of 16-bit stereo, at byte 400.
        const snd_pcm_sframes_t got = snd_pcm_readi(capture.pcm, capture.interleaved.data() + done * frameBytes, frames - done);
        if (got == -EAGAIN) {
            if (!waitReady(capture.pcm))
                return false;
            continue;
        }
        if (got < 0)
            return recover(int(got));
        done += uint32_t(got);
    }
    toPlanar(capture.format, capture.interleaved.data(), capture.channels, frames, inputPointers.data());
    return true;
}

// Converts the period once, then writes until all of it is queued. With a full buffer the wait for
// room is what paces an output-only unit.
bool AlsaPcmAudioUnit::writePeriod()
{
    const uint32_t frames = bufferFrames();
    const size_t frameBytes = size_t(playback.channels) * bytesPerSample(playback.format);
    toInterleaved(playback.format, outputPointers.data(), playback.channels, frames, playback.interleaved.data());
    uint32_t done = 0;
    while (done < frames) {
        if (!keepRunning.load(std::memory_order_acquire))
            return false;
        const snd_pcm_sframes_t put =
            snd_pcm_writei(playback.pcm, playback.interleaved.data() + done * frameBytes, frames - done);
        if (put == -EAGAIN) {
            if (!waitReady(playback.pcm))
                return false;
            continue;
        }
        if (put < 0)
            return recover(int(put));
        done += uint32_t(put);
    }
    return true;
}

void AlsaPcmAudioUnit::run()
{
    // Done here because it acts on the calling thread, which must be the one that renders.
    setRealtime(promoteCallingThread(priority));
    deviceLost = !restartStreams();
    const uint32_t frames = bufferFrames();
    const uint64_t period = NullAudioUnit::framesToNs(frames, sampleRate());
    uint64_t next = HostTime::now();
    while (!deviceLost && keepRunning.load(std::memory_order_acquire)) {
        if (paced) {
            sleepUntil(next);
            next += period;
            // The slot just begun ends at next, so a cycle counts as late only more than two
            // periods after its wake-up time. With 10 ms periods and a wake-up due at 100, next is
            // 110 and the limit 120. The schedule then restarts from now, so missed cycles are not
            // made up in a burst.
            if (HostTime::now() > next + period) {
                countLateCycle();
                next = HostTime::now() + period;
            }
        }
        // Without a full period of input there is nothing valid to render; the loop condition then
        // ends the thread or tries again on the restarted streams.
        if (capture.pcm && !readPeriod())
            continue;
        render(frames, inputPointers.data(), outputPointers.data(), HostTime::now());
        // The result can be ignored: a failure has already been handled in recover(), and the loop
        // condition sees a lost device or a stop.
        writePeriod();
    }
    // An ordinary stop leaves deviceLost false, so only a real loss is reported.
    if (deviceLost)
        markDeviceGone();
}

} // namespace ostrel_plat
