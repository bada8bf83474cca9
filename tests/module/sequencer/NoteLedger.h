#pragma once
// What a synthesizer makes of a sequencer's MIDI output: per channel and pitch, each note-on
// (velocity above 0) adds a sounding copy, each note-off (or note-on of velocity 0) ends one,
// and controller 123 ends every copy on its channel. A sequencer owes every note-on it sent
// exactly one note-off, so a run that ends with nothing sounding, never more than one copy of
// a pitch and no note-off for a silent pitch is clean.

#include "event/MidiEvent.h"
#include "module/sequencer/NoteSeqMidiFixture.h"

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace ostrel_seq_test {

struct NoteLedger {
    // (channel, pitch) -> sounding copies now
    std::map<std::pair<uint32_t, int>, int> sounding;
    int maxCopies = 0;
    int strayOffs = 0;
    int noteOns = 0;
    std::string firstFault;

    void add(const SeqMidiOut& e)
    {
        using ostrel_event::MidiEvent;
        const uint32_t type = std::get<1>(e);
        const uint32_t channel = std::get<2>(e);
        const auto key = std::make_pair(channel, int(std::get<3>(e) + 0.5f));
        if (type == MidiEvent::kControlChange && int(std::get<3>(e) + 0.5f) == MidiEvent::kAllNotesOffController) {
            for (auto& [k, n] : sounding)
                if (k.first == channel)
                    n = 0;
            return;
        }
        const bool on = type == MidiEvent::kNoteOn && std::get<4>(e) > 0.0f;
        const bool off = type == MidiEvent::kNoteOff || (type == MidiEvent::kNoteOn && std::get<4>(e) <= 0.0f);
        if (on) {
            ++noteOns;
            const int n = ++sounding[key];
            if (n > maxCopies)
                maxCopies = n;
            if (n > 1)
                note(e, "a second copy");
        } else if (off) {
            int& n = sounding[key];
            if (n == 0) {
                ++strayOffs;
                note(e, "a note-off for a silent pitch");
            } else {
                --n;
            }
        }
    }
    void addAll(const std::vector<SeqMidiOut>& events)
    {
        for (const SeqMidiOut& e : events)
            add(e);
    }
    // The pitches still sounding, as "ch:pitch x copies" words.
    std::string stillSounding() const
    {
        std::ostringstream s;
        for (const auto& [k, n] : sounding)
            if (n != 0)
                s << k.first << ":" << k.second << "x" << n << " ";
        return s.str();
    }
    int soundingCount() const
    {
        int total = 0;
        for (const auto& [k, n] : sounding)
            total += n;
        return total;
    }
    bool clean() const { return soundingCount() == 0 && maxCopies <= 1 && strayOffs == 0; }
    std::string report() const
    {
        return "sounding: [" + stillSounding() + "] max copies " + std::to_string(maxCopies) + ", stray offs " +
               std::to_string(strayOffs) + (firstFault.empty() ? "" : ", first fault " + firstFault);
    }

private:
    void note(const SeqMidiOut& e, const char* what)
    {
        if (!firstFault.empty())
            return;
        std::ostringstream s;
        s << what << " at frame " << std::get<0>(e) << " (ch " << std::get<2>(e) << " pitch " << std::get<3>(e) << ")";
        firstFault = s.str();
    }
};

inline NoteLedger ledgerOf(const std::vector<SeqMidiOut>& events)
{
    NoteLedger l;
    l.addAll(events);
    return l;
}

} // namespace ostrel_seq_test
