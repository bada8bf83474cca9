/*
 * Runs a JACK client whose process callback synthesises a sine on its output and accumulates
 * levels from its inputs. open() registers the ports and installs the callback before activating,
 * since from activation on the callback runs on JACK's own thread with those fields. That thread
 * alone advances the phase and writes the measurements, which rms() and medianCycleRms() turn into
 * levels on the caller's side. A reset is a handshake: the caller raises one counter, and the next
 * cycle zeroes the sums and publishes the number it took over.
 */
#include "support/JackAudioPeer.h"

#include "support/JackClientNameLock.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <numbers>
#include <vector>

namespace ostrel_test {

bool JackAudioPeer::open(const std::string& name, std::string* why)
{
    // Each failure goes through close(), so a client that was opened but not fully set up is not
    // left on the server. `why` may be null.
    auto fail = [&](const std::string& text) {
        if (why)
            *why = text;
        close();
        return false;
    };
    jack_status_t status{};
    {
        const JackClientNameLock nameLock(name);
        // JackUseExactName makes the open fail when the name is taken, where JACK would otherwise
        // pick another name.
        client = jack_client_open(name.c_str(), jack_options_t(JackNoStartServer | JackUseExactName), &status);
    }
    if (!client)
        return fail("cannot open the JACK client " + name + " (status " + std::to_string(int(status)) + ")");
    clientName = jack_get_client_name(client);
    // Must be set before activation, because process() divides by it to get the phase step.
    sampleRate = double(jack_get_sample_rate(client));
    out = jack_port_register(client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    for (uint32_t i = 0; i < kInputs; ++i)
        in[i] = jack_port_register(client, ("in_" + std::to_string(i + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                   JackPortIsInput, 0);
    if (!out || !in[0] || !in[1])
        return fail("cannot register the ports of " + clientName);
    if (jack_set_process_callback(client, &JackAudioPeer::process, this) != 0 || jack_activate(client) != 0)
        return fail("cannot activate " + clientName);
    return true;
}

void JackAudioPeer::close()
{
    if (client) {
        jack_deactivate(client);
        jack_client_close(client);
        client = nullptr;
    }
}

bool JackAudioPeer::connect(const std::string& from, const std::string& to, std::string* why)
{
    const int status = client ? jack_connect(client, from.c_str(), to.c_str()) : -1;
    // EEXIST means the two ports are already connected, which is the state asked for.
    if (status == 0 || status == EEXIST)
        return true;
    if (why)
        *why = "cannot connect " + from + " to " + to;
    return false;
}

bool JackAudioPeer::hasPort(const std::string& name) const
{
    return client && jack_port_by_name(client, name.c_str()) != nullptr;
}

double JackAudioPeer::rms(uint32_t input) const
{
    const uint64_t frames = measuredFrames.load(std::memory_order_acquire);
    // Example: 1024 frames of a constant 0.5 sum to 256, and sqrt(256 / 1024) gives 0.5.
    return frames ? std::sqrt(squares[input].load(std::memory_order_acquire) / double(frames)) : 0.0;
}

double JackAudioPeer::medianCycleRms(uint32_t input) const
{
    // The cycle count keeps growing past the kept slots, so it is capped here. Its acquire load
    // pairs with the release increment at the end of process(), which makes the relaxed slot reads
    // below see finished values.
    const uint64_t cycles = std::min<uint64_t>(measuredCycles.load(std::memory_order_acquire), kKeptCycles);
    if (cycles == 0)
        return 0.0;
    std::vector<float> levels(cycles);
    for (uint64_t i = 0; i < cycles; ++i)
        levels[i] = cycleRms[input][i].load(std::memory_order_relaxed);
    // For an even count this picks the upper middle: levels 0, 0.2, 0.3, 0.4 give index 2, so 0.3.
    std::nth_element(levels.begin(), levels.begin() + std::ptrdiff_t(cycles / 2), levels.end());
    return levels[cycles / 2];
}

int JackAudioPeer::process(jack_nframes_t nframes, void* arg)
{
    auto* self = static_cast<JackAudioPeer*>(arg);
    auto* samples = static_cast<float*>(jack_port_get_buffer(self->out, nframes));
    const double step = 2.0 * std::numbers::pi * self->frequency / self->sampleRate;
    for (jack_nframes_t i = 0; i < nframes; ++i) {
        samples[i] = self->amplitude * float(std::sin(self->phase));
        // The phase carries over between cycles, so the sine has no jump at a buffer edge, and
        // wrapping it keeps the argument small however long the client runs.
        self->phase = std::fmod(self->phase + step, 2.0 * std::numbers::pi);
    }
    const uint64_t asked = self->resetsAsked.load(std::memory_order_acquire);
    if (asked != self->resetsDone.load(std::memory_order_relaxed)) {
        for (uint32_t c = 0; c < kInputs; ++c) {
            self->peaks[c].store(0.0f, std::memory_order_relaxed);
            self->squares[c].store(0.0, std::memory_order_relaxed);
        }
        self->measuredFrames.store(0, std::memory_order_relaxed);
        // The per-cycle levels need no clearing: with the count at 0 the old slots are out of
        // reach until overwritten.
        self->measuredCycles.store(0, std::memory_order_relaxed);
        // Release: whoever sees the reset done sees the zeroed counts.
        self->resetsDone.store(asked, std::memory_order_release);
    }
    const uint64_t cycle = self->measuredCycles.load(std::memory_order_relaxed);
    for (uint32_t c = 0; c < kInputs; ++c) {
        const auto* heard = static_cast<const float*>(jack_port_get_buffer(self->in[c], nframes));
        float peak = self->peaks[c].load(std::memory_order_relaxed);
        double sum = 0.0;
        for (jack_nframes_t i = 0; i < nframes; ++i) {
            peak = std::max(peak, std::fabs(heard[i]));
            sum += double(heard[i]) * double(heard[i]);
        }
        self->peaks[c].store(peak, std::memory_order_relaxed);
        self->squares[c].store(self->squares[c].load(std::memory_order_relaxed) + sum, std::memory_order_relaxed);
        if (cycle < kKeptCycles && nframes > 0)
            self->cycleRms[c][cycle].store(float(std::sqrt(sum / double(nframes))), std::memory_order_relaxed);
    }
    self->measuredFrames.fetch_add(nframes, std::memory_order_relaxed);
    // Comes last, so that a reader who sees the new count also sees this cycle's sums and level.
    self->measuredCycles.fetch_add(1, std::memory_order_release);
    return 0;
}

} // namespace ostrel_test
