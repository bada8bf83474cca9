#include "plat/audio/AlsaPcmDeviceLister.h"
#include "plat/PlatLog.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cstdio>

namespace ostrel_plat {

namespace {

// alsa-lib's global configuration is read and updated inside snd_pcm_open; one prober at a
// time keeps two threads from doing that at once.
std::mutex& alsaMutex()
{
    // The mutex is not recursive: code that holds it must not call probe, which takes it again.
    static std::mutex m;
    return m;
}

snd_pcm_stream_t streamOf(AudioDeviceSide side)
{
    return side == AudioDeviceSide::kInput ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK;
}

uint32_t countedChannels(unsigned minimum, unsigned maximum)
{
    // An open-ended maximum says nothing about real channels, so a PCM taking 1 to 10000 counts as
    // 2, while one that needs at least 4 counts as 4. A maximum of 8 is reported as 8.
    if (maximum > AlsaPcmDevice::kAnyChannelCountAbove)
        return std::max<uint32_t>(minimum, AlsaPcmDevice::kStereo);
    return maximum;
}

FrameSizeRange boundedFrames(snd_pcm_uframes_t minimum, snd_pcm_uframes_t maximum)
{
    FrameSizeRange range;
    range.minimum = uint32_t(std::clamp<snd_pcm_uframes_t>(minimum, AlsaPcmDevice::kMinFrames, AlsaPcmDevice::kMaxFrames));
    // The lower bound here is the minimum already clamped, which keeps the range from turning
    // inside out and meets std::clamp's need for low <= high. A PCM taking 4 to 1048576 frames
    // gives 16 to 8192. Clamping before the cast also keeps large values from being cut to 32
    // bits.
    range.maximum = uint32_t(std::clamp<snd_pcm_uframes_t>(maximum, range.minimum, AlsaPcmDevice::kMaxFrames));
    return range;
}

// Fills `caps` from an opened PCM's full hardware-parameter space.
bool readCapabilities(snd_pcm_t* pcm, AlsaPcmDevice::Capabilities& caps)
{
    snd_pcm_hw_params_t* hw = nullptr;
    if (snd_pcm_hw_params_malloc(&hw) < 0)
        return false;
    bool ok = snd_pcm_hw_params_any(pcm, hw) >= 0;
    unsigned chMin = 0, chMax = 0;
    snd_pcm_uframes_t fMin = 0, fMax = 0;
    int dir = 0;
    ok = ok && snd_pcm_hw_params_get_channels_min(hw, &chMin) >= 0 && snd_pcm_hw_params_get_channels_max(hw, &chMax) >= 0;
    ok = ok && snd_pcm_hw_params_get_period_size_min(hw, &fMin, &dir) >= 0 &&
         snd_pcm_hw_params_get_period_size_max(hw, &fMax, &dir) >= 0;
    if (ok) {
        caps.channels = countedChannels(chMin, chMax);
        caps.frames = boundedFrames(fMin, fMax);
        caps.rates.clear();
        // Testing a rate does not narrow the parameter space, so each rate is judged against the
        // full space. Direction 0 asks for exactly that rate. The result keeps the ascending order
        // of kCommonRates, which getNominalSampleRate uses when it falls back to the first.
        for (double rate : AlsaPcmDevice::kCommonRates)
            if (snd_pcm_hw_params_test_rate(pcm, hw, unsigned(rate), 0) == 0)
                caps.rates.push_back(rate);
    }
    snd_pcm_hw_params_free(hw);
    return ok;
}

AudioHardwareError badDevice(const std::string& name)
{
    return AudioHardwareError(AudioHardwareError::kBadDevice, "ALSA PCM " + name + " does not open");
}

} // namespace

// --- AlsaPcmDevice ---

AlsaPcmDevice::AlsaPcmDevice(uint32_t id, std::string name, std::shared_ptr<Settings> shared)
    : deviceId(id), pcmName(std::move(name)), settings(std::move(shared))
{
    // With settings always present, the getters and setters can dereference them unchecked; a
    // device built without any simply shares its choices with nobody.
    if (!settings)
        settings = std::make_shared<Settings>();
}

bool AlsaPcmDevice::probe(const std::string& name, AudioDeviceSide side, Capabilities& caps)
{
    // Held from open to close, so the parameter queries are covered as well as the open.
    std::lock_guard<std::mutex> lock(alsaMutex());
    snd_pcm_t* pcm = nullptr;
    // Non-blocking: a device another program holds answers at once instead of waiting.
    if (snd_pcm_open(&pcm, name.c_str(), streamOf(side), SND_PCM_NONBLOCK) < 0)
        return false;
    // Read into a local and moved out only on success, so callers can hand the same object to a
    // second probe for the other side.
    Capabilities read;
    const bool ok = readCapabilities(pcm, read);
    snd_pcm_close(pcm);
    if (ok)
        caps = std::move(read);
    return ok;
}

bool AlsaPcmDevice::opens(const std::string& name)
{
    Capabilities caps;
    return probe(name, AudioDeviceSide::kOutput, caps) || probe(name, AudioDeviceSide::kInput, caps);
}

AlsaPcmDevice::Capabilities AlsaPcmDevice::capabilities()
{
    Capabilities caps;
    // The input side is tried only when the output fails, so a PCM with both sides is described by
    // its output.
    if (probe(pcmName, AudioDeviceSide::kOutput, caps) || probe(pcmName, AudioDeviceSide::kInput, caps))
        return caps;
    throw badDevice(pcmName);
}

uint32_t AlsaPcmDevice::getBufferFrameSize()
{
    // 0 stands for no choice yet. A stored choice is returned without opening the PCM; otherwise
    // 512 is fitted to the range, so 1024 to 4096 gives 1024.
    const uint32_t chosen = settings->bufferFrames.load();
    if (chosen)
        return chosen;
    const FrameSizeRange range = getBufferFrameSizeRange();
    return std::clamp(kDefaultFrames, range.minimum, range.maximum);
}

void AlsaPcmDevice::setBufferFrameSize(uint32_t frames)
{
    // When neither side opens this throws kBadDevice before anything is stored, so a failed call
    // leaves the earlier choice in place.
    const FrameSizeRange range = getBufferFrameSizeRange();
    if (frames < range.minimum || frames > range.maximum)
        throw AudioHardwareError(AudioHardwareError::kIllegalOperation,
                                 pcmName + ": buffer size " + std::to_string(frames) + " out of range");
    settings->bufferFrames.store(frames);
}

FrameSizeRange AlsaPcmDevice::getBufferFrameSizeRange() { return capabilities().frames; }

bool AlsaPcmDevice::isBufferFrameSizeSettable(AudioDeviceSide side)
{
    Capabilities caps;
    return probe(pcmName, side, caps) && caps.frames.minimum < caps.frames.maximum;
}

bool AlsaPcmDevice::isNominalSampleRateSettable(AudioDeviceSide side)
{
    Capabilities caps;
    return probe(pcmName, side, caps) && caps.rates.size() > 1;
}

double AlsaPcmDevice::getNominalSampleRate()
{
    const double chosen = settings->sampleRate.load();
    if (chosen > 0.0)
        return chosen;
    const std::vector<double> rates = capabilities().rates;
    // With none of the common rates accepted the answer is still 48000; a PCM taking only 44100
    // and 88200 answers 44100.
    if (rates.empty() || std::find(rates.begin(), rates.end(), kDefaultSampleRate) != rates.end())
        return kDefaultSampleRate;
    return rates.front();
}

void AlsaPcmDevice::setNominalSampleRate(double rate)
{
    const std::vector<double> rates = capabilities().rates;
    // Exact comparison works because the list holds the whole-number constants of kCommonRates;
    // 44100.5 is refused, not rounded.
    if (std::find(rates.begin(), rates.end(), rate) == rates.end())
        throw AudioHardwareError(AudioHardwareError::kIllegalOperation,
                                 pcmName + ": sample rate " + std::to_string(rate) + " not accepted");
    settings->sampleRate.store(rate);
}

std::vector<SampleRateRange> AlsaPcmDevice::getAvailableNominalSampleRates()
{
    std::vector<SampleRateRange> ranges;
    for (double rate : capabilities().rates)
        ranges.push_back({rate, rate});
    return ranges;
}

std::vector<uint32_t> AlsaPcmDevice::getStreamConfiguration(AudioDeviceSide side)
{
    Capabilities caps;
    if (!probe(pcmName, side, caps) || caps.channels == 0)
        return {};
    return {caps.channels};
}

std::vector<AudioStreamDescription> AlsaPcmDevice::getStreams(AudioDeviceSide side)
{
    if (getStreamConfiguration(side).empty())
        return {};
    return {AudioStreamDescription{pcmName, 1, 0}};
}

// --- AlsaPcmDeviceLister ---

AlsaPcmDeviceLister::AlsaPcmDeviceLister(std::vector<std::string> standInNames) : standIns(std::move(standInNames)) {}

std::vector<std::string> AlsaPcmDeviceLister::cardPcmNames()
{
    std::lock_guard<std::mutex> lock(alsaMutex());
    std::vector<std::string> names;
    // -1 asks for the first card, and snd_card_next sets it back to -1 after the last, which ends
    // the loop. The device loop below follows the same convention.
    int card = -1;
    while (snd_card_next(&card) == 0 && card >= 0) {
        snd_ctl_t* ctl = nullptr;
        if (snd_ctl_open(&ctl, ("hw:" + std::to_string(card)).c_str(), 0) < 0)
            continue;
        snd_ctl_card_info_t* info = nullptr;
        if (snd_ctl_card_info_malloc(&info) == 0 && snd_ctl_card_info(ctl, info) == 0) {
            // The card's id ("PCH", "USB"), not its index: indexes change with plug order.
            const std::string cardId = snd_ctl_card_info_get_id(info);
            int device = -1;
            while (snd_ctl_pcm_next_device(ctl, &device) == 0 && device >= 0)
                names.push_back("hw:CARD=" + cardId + ",DEV=" + std::to_string(device));
        }
        snd_ctl_card_info_free(info);
        snd_ctl_close(ctl);
    }
    return names;
}

std::vector<std::string> AlsaPcmDeviceLister::presentNames()
{
    std::vector<std::string> names = cardPcmNames();
    if (!names.empty())
        return names;
    for (const std::string& name : standIns)
        if (AlsaPcmDevice::opens(name))
            names.push_back(name);
    return names;
}

uint32_t AlsaPcmDeviceLister::idFor(const std::string& name)
{
    std::lock_guard<std::mutex> lock(mutex);
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].name == name)
            return kFirstId + uint32_t(i);
    // The next id is kFirstId plus the current size: with 995 entries it is 997 and still fits,
    // with 996 it would be 998 and is refused. The 0 returned then lies below kFirstId, so it
    // cannot be mistaken for a device.
    if (kFirstId + entries.size() > kLastId) {
        platLog(PlatLogLevel::kWarning, "AlsaPcmDeviceLister: no device id left for %s", name.c_str());
        return 0;
    }
    entries.push_back({name, std::make_shared<AlsaPcmDevice::Settings>()});
    return kFirstId + uint32_t(entries.size() - 1);
}

std::vector<uint32_t> AlsaPcmDeviceLister::getDeviceIds()
{
    std::vector<uint32_t> ids;
    for (const std::string& name : presentNames())
        if (const uint32_t id = idFor(name))
            ids.push_back(id);
    return ids;
}

std::unique_ptr<AudioHardwareDevice> AlsaPcmDeviceLister::openDevice(uint32_t deviceId)
{
    // Ruling out ids below kFirstId first keeps the unsigned subtraction further down from
    // wrapping around.
    if (deviceId < kFirstId || deviceId > kLastId)
        return nullptr;
    // Naming what is present first gives the ids a listing would, even to a caller that opens
    // a stored id before anyone listed the devices.
    const std::vector<std::string> present = presentNames();
    for (const std::string& name : present)
        idFor(name);
    Entry entry;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (deviceId - kFirstId >= entries.size())
            return nullptr;
        // Copied under the lock because another thread's idFor may grow the vector and move its
        // elements; the copied pointer still leads to the same shared settings.
        entry = entries[deviceId - kFirstId];
    }
    // An entry outlives its device, so a known id is checked against the names found just now.
    if (std::find(present.begin(), present.end(), entry.name) == present.end())
        return nullptr;
    return std::make_unique<AlsaPcmDevice>(deviceId, entry.name, entry.settings);
}

} // namespace ostrel_plat
