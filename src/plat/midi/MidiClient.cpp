#include "plat/midi/MidiClient.h"

#include "plat/midi/AlsaSeqMidiClient.h"
#include "plat/midi/JackMidiClient.h"

#include <atomic>
#include <cstdio>

namespace ostrel_plat {

std::unique_ptr<MidiClient> MidiClient::open(const char* clientName, SetupChangedProc proc, void* refCon)
{
    // JACK first: when a server runs, it is where the other programs' MIDI lives too.
    if (std::unique_ptr<MidiClient> jack = JackMidiClient::open(clientName, proc, refCon))
        return jack;
    if (std::unique_ptr<MidiClient> alsa = AlsaSeqMidiClient::open(clientName, proc, refCon))
        return alsa;
    static std::atomic<bool> said{false};
    if (!said.exchange(true))
        std::fprintf(stderr, "MidiClient: neither a JACK server nor the ALSA sequencer is there; running without MIDI\n");
    return nullptr;
}

}  // namespace ostrel_plat
