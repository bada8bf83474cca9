/*
 * Answers device queries from the running JACK server, turning its physical ports and fixed
 * settings into the terms of AudioHardwareDevice. The lister opens the process-wide client to find
 * out whether a server runs and hands it to the device, which remembers it weakly and looks for it
 * anew at each query that needs the server. Buffer size and sample rate queries throw when there
 * is no server, while stream queries answer an empty list.
 */
#include "plat/audio/JackAudioDeviceLister.h"

#include "plat/midi/JackClient.h"

namespace ostrel_plat {

namespace {

AudioHardwareError refused(const char* what, double asked, double running)
{
    return AudioHardwareError(AudioHardwareError::kIllegalOperation,
                              std::string("JACK runs its own ") + what + " (" + std::to_string(running) +
                                  "), cannot set " + std::to_string(asked));
}

} // namespace

// --- JackAudioDevice ---

JackAudioDevice::JackAudioDevice(std::string name, std::shared_ptr<JackClient> shared)
    : clientName(std::move(name)), client(std::move(shared))
{
}

// The mutex is held across the open too, so two threads that both find the client gone do not each
// open one.
std::shared_ptr<JackClient> JackAudioDevice::runningClient()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (std::shared_ptr<JackClient> shared = client.lock(); shared && shared->isRunning())
        return shared;
    // The strong reference taken in the if above has ended by now, so this device does not itself
    // hold a stopped client while it opens the next.
    client.reset();
    std::shared_ptr<JackClient> fresh = JackClient::open(clientName.c_str());
    if (!fresh || !fresh->isRunning())
        return nullptr;
    // Only a running client is remembered, and weakly: the pointer returned to the caller keeps it
    // alive during the query.
    client = fresh;
    return fresh;
}

std::shared_ptr<JackClient> JackAudioDevice::requireClient()
{
    std::shared_ptr<JackClient> running = runningClient();
    if (!running)
        throw AudioHardwareError(AudioHardwareError::kBadDevice, "no JACK server running");
    return running;
}

// The temporary pointer lasts to the end of the full expression, so the client outlives the call
// on its handle.
uint32_t JackAudioDevice::getBufferFrameSize() { return jack_get_buffer_size(requireClient()->handle()); }

void JackAudioDevice::setBufferFrameSize(uint32_t frames)
{
    const uint32_t running = getBufferFrameSize();
    if (frames != running)
        throw refused("buffer size", frames, running);
}

FrameSizeRange JackAudioDevice::getBufferFrameSizeRange()
{
    const uint32_t frames = getBufferFrameSize();
    return {frames, frames};
}

double JackAudioDevice::getNominalSampleRate() { return double(jack_get_sample_rate(requireClient()->handle())); }

void JackAudioDevice::setNominalSampleRate(double rate)
{
    const double running = getNominalSampleRate();
    // An exact comparison works because the server's rate is a whole number: at 48000, asking for
    // 48000.0 is accepted and 44100.0 throws.
    if (rate != running)
        throw refused("sample rate", rate, running);
}

std::vector<SampleRateRange> JackAudioDevice::getAvailableNominalSampleRates()
{
    const double rate = getNominalSampleRate();
    return {{rate, rate}};
}

std::vector<std::string> JackAudioDevice::physicalPorts(jack_client_t* client, AudioDeviceSide side)
{
    // JACK names directions from the graph's side: capture ports are outputs of the server,
    // playback ports its inputs.
    const unsigned long direction = side == AudioDeviceSide::kInput ? JackPortIsOutput : JackPortIsInput;
    std::vector<std::string> names;
    const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | direction);
    if (!ports)
        return names;
    for (const char** p = ports; *p; ++p)
        names.emplace_back(*p);
    // JACK leaves the array to the caller to free; the names were copied out before.
    jack_free(ports);
    return names;
}

std::vector<uint32_t> JackAudioDevice::getStreamConfiguration(AudioDeviceSide side)
{
    std::shared_ptr<JackClient> running = runningClient();
    if (!running)
        return {};
    // Count and value, not a two-element list: two ports give {1, 1}, which sums to two channels.
    return std::vector<uint32_t>(physicalPorts(running->handle(), side).size(), 1);
}

std::vector<AudioStreamDescription> JackAudioDevice::getStreams(AudioDeviceSide side)
{
    std::shared_ptr<JackClient> running = runningClient();
    if (!running)
        return {};
    std::vector<AudioStreamDescription> streams;
    uint32_t channel = 1;
    for (std::string& port : physicalPorts(running->handle(), side))
        streams.push_back({std::move(port), channel++, 0});
    return streams;
}

// --- JackAudioDeviceLister ---

JackAudioDeviceLister::JackAudioDeviceLister(std::string name) : clientName(std::move(name)) {}

std::shared_ptr<JackClient> JackAudioDeviceLister::runningClient()
{
    std::shared_ptr<JackClient> client = JackClient::open(clientName.c_str());
    return client && client->isRunning() ? client : nullptr;
}

std::vector<uint32_t> JackAudioDeviceLister::getDeviceIds()
{
    if (runningClient())
        return {JackAudioDevice::kDeviceId};
    return {};
}

std::unique_ptr<AudioHardwareDevice> JackAudioDeviceLister::openDevice(uint32_t deviceId)
{
    if (deviceId != JackAudioDevice::kDeviceId)
        return nullptr;
    std::shared_ptr<JackClient> client = runningClient();
    if (!client)
        return nullptr;
    return std::make_unique<JackAudioDevice>(clientName, std::move(client));
}

} // namespace ostrel_plat
