#pragma once
// midicsv (Debian package midicsv) as an outside reader of the MIDI files the tests write: its
// listing of a file, and the note events in it.

#include <cstdio>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace ostrel_test {

// (tick, kind, channel, note, velocity) of one note event; kind "Note_on_c" or "Note_off_c".
using MidiCsvNote = std::tuple<long long, std::string, int, int, int>;

// midicsv's listing of the file at `path`, its error messages included (empty without midicsv).
inline std::string midiCsvListing(const std::string& path)
{
    std::string out;
    if (FILE* pipe = popen(("midicsv '" + path + "' 2>&1").c_str(), "r")) {
        char line[512];
        while (fgets(line, sizeof line, pipe))
            out += line;
        pclose(pipe);
    }
    return out;
}

// The note events of a listing, in its order.
inline std::vector<MidiCsvNote> midiCsvNotes(const std::string& listing)
{
    std::vector<MidiCsvNote> notes;
    std::istringstream in(listing);
    for (std::string line; std::getline(in, line);) {
        int track = 0, channel = 0, note = 0, velocity = 0;
        long long tick = 0;
        char kind[32] = {};
        if (sscanf(line.c_str(), "%d, %lld, %31[A-Za-z_], %d, %d, %d", &track, &tick, kind, &channel, &note,
                   &velocity) == 6 &&
            std::string(kind).rfind("Note_", 0) == 0)
            notes.emplace_back(tick, kind, channel, note, velocity);
    }
    return notes;
}

} // namespace ostrel_test
