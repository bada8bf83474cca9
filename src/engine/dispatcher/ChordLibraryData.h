#pragma once
// The contents of the chord library as plain data: the families in menu order, each with its
// chords (name and semitone offsets above the root, in the order the notes are listed). The
// offsets are data, not derived from the names: some names do not say what the notes are.
//
// Threads: constant data.

#include <cstdint>
#include <vector>

namespace ostrel_model {

struct ChordSpec {
    const char* name;
    std::vector<int32_t> intervals;
};

struct ChordFamilySpec {
    const char* name;
    std::vector<ChordSpec> chords;
};

// The six families, in menu order.
const std::vector<ChordFamilySpec>& chordLibraryTable();

} // namespace ostrel_model
