/*
 * Runs render cycles inside the process callback of the shared JACK client. Opening registers one
 * port per physical port of the server, connects the pairs, joins the client as a participant and
 * last starts a watcher thread. In a cycle prepareOutputs has to fetch the port buffers before
 * processHook renders into them, and the hook is in place only between start and stop. Destruction
 * undoes this in reverse: hook, watcher, participant, ports.
 */
#include "plat/audio/JackAudioUnit.h"

#include "plat/audio/JackAudioDeviceLister.h"
#include "plat/PlatLog.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace ostrel_plat {

namespace {

void jackAudioUnitSetReason(std::string* why, const std::string& text)
{
    if (why)
        *why = text;
}

} // namespace

std::unique_ptr<JackAudioUnit> JackAudioUnit::open(const Request& request, std::string* why)
{
    std::shared_ptr<JackClient> client = JackClient::open(request.jackClientName.c_str());
    if (!client || !client->isRunning()) {
        jackAudioUnitSetReason(why, "no JACK server running");
        return nullptr;
    }
    const std::vector<std::string> capture =
        request.input ? JackAudioDevice::physicalPorts(client->handle(), AudioDeviceSide::kInput)
                      : std::vector<std::string>{};
    const std::vector<std::string> playback =
        request.output ? JackAudioDevice::physicalPorts(client->handle(), AudioDeviceSide::kOutput)
                       : std::vector<std::string>{};
    std::unique_ptr<JackAudioUnit> unit(new JackAudioUnit(client, uint32_t(capture.size()), uint32_t(playback.size())));
    if (!unit->registerPorts(why))
        return nullptr;
    unit->connectPorts(capture, playback);
    // Joins only once the port lists are complete, since prepareOutputs walks them without a lock.
    // On a refusal the unit's destructor takes the ports back.
    if (!client->addParticipant(unit.get())) {
        jackAudioUnitSetReason(why, "the JACK client takes no more participants");
        return nullptr;
    }
    // Started last, past the failing returns. The thread uses a bare pointer, which holds because
    // the destructor joins it before the unit goes.
    unit->watcher = std::thread([u = unit.get()] { u->watch(); });
    return unit;
}

JackAudioUnit::JackAudioUnit(std::shared_ptr<JackClient> client, uint32_t numInputs, uint32_t numOutputs)
    : AudioIOUnit(JackAudioDevice::kDeviceId, numInputs, numOutputs, client->bufferSize(), client->sampleRate()),
      jack(std::move(client)),
      inputBuffers(numInputs, nullptr),
      outputBuffers(numOutputs, nullptr)
{
    pendingFrames.store(bufferFrames());
    setRealtime(true);
}

JackAudioUnit::~JackAudioUnit()
{
    // Has to happen here: stopDevice is virtual, and the base destructor could no longer reach
    // this class's version.
    stop();
    if (watcher.joinable()) {
        {
            // Set under the mutex, so the watcher cannot miss it between testing closing and going
            // to sleep, which would delay the join by up to a watch interval.
            std::lock_guard<std::mutex> lock(watchMutex);
            closing = true;
        }
        watchWake.notify_all();
        watcher.join();
    }
    // After this no callback of ours runs, so the ports can go.
    jack->removeParticipant(this);
    if (JackClient::closesWith(jack)) {
        // They go with the client, which closes as this unit lets go of it.
        inputPorts.clear();
        outputPorts.clear();
        return;
    }
    unregisterPorts();
}

bool JackAudioUnit::registerPorts(std::string* why)
{
    jack_client_t* handle = jack->handle();
    for (uint32_t c = 0; c < numInputs(); ++c) {
        const std::string name = "audio_in_" + std::to_string(c + 1);
        jack_port_t* port = jack_port_register(handle, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        if (!port) {
            jackAudioUnitSetReason(why, "cannot register JACK port " + name);
            unregisterPorts();
            return false;
        }
        inputPorts.push_back(port);
    }
    for (uint32_t c = 0; c < numOutputs(); ++c) {
        const std::string name = "audio_out_" + std::to_string(c + 1);
        jack_port_t* port = jack_port_register(handle, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        if (!port) {
            jackAudioUnitSetReason(why, "cannot register JACK port " + name);
            unregisterPorts();
            return false;
        }
        outputPorts.push_back(port);
    }
    return true;
}

// Pairs by index, which stays in bounds because the channel counts came from these same two lists.
// A refused connection is counted and logged, and the unit still opens with that channel
// unconnected.
void JackAudioUnit::connectPorts(const std::vector<std::string>& capture, const std::vector<std::string>& playback)
{
    jack_client_t* handle = jack->handle();
    auto connect = [&](const std::string& from, const char* to) {
        const int status = jack_connect(handle, from.c_str(), to);
        if (status != 0 && status != EEXIST) {
            ++refusedConnections;
            platLog(PlatLogLevel::kWarning, "JackAudioUnit.connectPorts, cannot connect %s to %s", from.c_str(), to);
        }
    };
    for (size_t c = 0; c < inputPorts.size(); ++c)
        connect(capture[c], jack_port_name(inputPorts[c]));
    for (size_t c = 0; c < outputPorts.size(); ++c)
        connect(jack_port_name(outputPorts[c]), playback[c].c_str());
}

void JackAudioUnit::unregisterPorts()
{
    // A server that has gone takes its ports with it; the zombie client must not be asked.
    const bool alive = jack->isRunning();
    for (jack_port_t* port : inputPorts)
        if (alive)
            jack_port_unregister(jack->handle(), port);
    for (jack_port_t* port : outputPorts)
        if (alive)
            jack_port_unregister(jack->handle(), port);
    inputPorts.clear();
    outputPorts.clear();
}

std::string JackAudioUnit::inputPortName(uint32_t channel) const
{
    return channel < inputPorts.size() ? jack_port_name(inputPorts[channel]) : std::string();
}

std::string JackAudioUnit::outputPortName(uint32_t channel) const
{
    return channel < outputPorts.size() ? jack_port_name(outputPorts[channel]) : std::string();
}

bool JackAudioUnit::startDevice()
{
    if (!jack->isRunning()) {
        markDeviceGone();
        return false;
    }
    jack->setProcessHook(&JackAudioUnit::processHook, this);
    // Raised after the hook is in and, in stopDevice, lowered before it is removed, so the flag
    // does not tell prepareOutputs to leave the silencing to a hook that is not there.
    hookInstalled.store(true);
    return true;
}

void JackAudioUnit::stopDevice()
{
    hookInstalled.store(false);
    jack->setProcessHook(nullptr, nullptr);
}

// Port buffers are only good for the current cycle, so they are fetched anew each time, inputs as
// well. Without a hook the outputs are zeroed here; with one, render does it.
void JackAudioUnit::prepareOutputs(uint32_t nframes)
{
    // The size the server announced is taken over here, at a cycle boundary, by the first
    // cycle that runs at it.
    if (nframes != bufferFrames()) {
        setBufferFrames(nframes);
        // bufferSizeChanged may have set this bit already, but the owner may have taken it before
        // the size moved; this one follows the new value.
        markChanged(kSizeChanged);
    }
    for (size_t c = 0; c < inputPorts.size(); ++c)
        inputBuffers[c] = static_cast<float*>(jack_port_get_buffer(inputPorts[c], nframes));
    const bool rendering = hookInstalled.load(std::memory_order_acquire);
    for (size_t c = 0; c < outputPorts.size(); ++c) {
        outputBuffers[c] = static_cast<float*>(jack_port_get_buffer(outputPorts[c], nframes));
        if (!rendering)
            std::memset(outputBuffers[c], 0, sizeof(float) * nframes);
    }
}

uint64_t JackAudioUnit::syncTimeNow() const { return jack ? jack->frameTime() : AudioIOUnit::syncTimeNow(); }

void JackAudioUnit::processHook(void* context, uint32_t nframes, uint64_t cycleStartNs)
{
    auto* self = static_cast<JackAudioUnit*>(context);
    // The server's frame time runs on through an xrun: the frames it moved past the end of
    // our last cycle were played without us.
    const uint64_t now = self->jack ? self->jack->frameTime() : 0;
    uint32_t missed = 0;
    // Say the last cycle had frame time 1000 and 256 frames, so 1256 was due next: a cycle at 1768
    // missed 512. The first cycle has nothing to compare with, and a gap too large for 32 bits
    // counts as 0.
    if (self->frameTimeKnown && now > self->nextFrameTime && now - self->nextFrameTime <= UINT32_MAX)
        missed = uint32_t(now - self->nextFrameTime);
    self->nextFrameTime = now + nframes;
    self->frameTimeKnown = self->jack != nullptr;
    self->render(nframes, self->inputBuffers.data(), self->outputBuffers.data(), cycleStartNs, missed);
}

void JackAudioUnit::bufferSizeChanged(uint32_t nframes)
{
    pendingFrames.store(nframes);
    if (nframes != bufferFrames())
        markChanged(kSizeChanged);
}

void JackAudioUnit::sampleRateChanged(uint32_t newRate)
{
    if (newRate == sampleRate())
        return;
    // Stored before the bit is set, so whoever takes kRateChanged reads the new rate.
    setSampleRate(newRate);
    markChanged(kRateChanged);
}

void JackAudioUnit::watch()
{
    std::unique_lock<std::mutex> lock(watchMutex);
    while (!closing) {
        if (!jack->isRunning()) {
            // Released so that the handler is not called under watchMutex. The thread then ends
            // for good: gone is never reset, and start refuses from then on.
            lock.unlock();
            markDeviceGone();
            return;
        }
        watchWake.wait_for(lock, std::chrono::milliseconds(kWatchIntervalMs));
    }
}

} // namespace ostrel_plat
