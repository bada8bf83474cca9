#include "plat/midi/MidiClient.h"

#include "plat/midi/AlsaSeqMidiClient.h"
#include "plat/midi/JackClient.h"
#include "plat/midi/JackMidiClient.h"


namespace ostrel_plat {

std::unique_ptr<MidiClient> MidiClient::open(const char* clientName, SetupChangedProc proc, void* refCon)
{
    // JACK first: when a server runs, it is where the other programs' MIDI lives too.
    if (std::unique_ptr<MidiClient> jack = JackMidiClient::open(clientName, proc, refCon))
        return jack;
    // A server that renders offline for another program runs all the same, and the MIDI of
    // the other programs lives there: the caller joins it once it plays in real time again.
    if (JackClient::lastOpenFoundFreewheel())
        return nullptr;
    if (std::unique_ptr<MidiClient> alsa = AlsaSeqMidiClient::open(clientName, proc, refCon))
        return alsa;
    // The caller tells the user, once, that it runs without MIDI.
    return nullptr;
}

std::unique_ptr<MidiClient> MidiClient::openBackend(Backend backend, const char* clientName, SetupChangedProc proc,
                                                    void* refCon)
{
    if (backend == Backend::kJack)
        return JackMidiClient::open(clientName, proc, refCon);
    return AlsaSeqMidiClient::open(clientName, proc, refCon);
}

}  // namespace ostrel_plat
