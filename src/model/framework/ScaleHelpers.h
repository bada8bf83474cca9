#pragma once
// The musical-scale functions that note processors, sequencers and the standard module share:
// snapping a note into one of fifteen scales, naming the scale degree of a note and the
// semitone offset of a degree. Scale types are numbered 0 to 14 in the order of
// getScaleTypeName; type 0 is chromatic.
//
// Threads: stateless; any thread, the render thread included. Nothing allocates, locks or logs.

#include <cstdint>

namespace ostrel_model {

class ScaleHelpers {
public:
    static constexpr int32_t kNumScaleTypes = 15;
    static constexpr int32_t kChromatic = 0;

    // The interface name of a type ("Chromatic", "Major" ...); null outside 0..14.
    static const char* getScaleTypeName(int32_t scaleType);
    // True when the pitch class (0..11, relative to the root) is a note of the scale. Every
    // pitch class belongs to the chromatic type; none to a type outside 0..14.
    static bool isPitchClassInScale(int32_t scaleType, int32_t pitchClass);

    // Type 0 gives the note back unchanged (fractions included). Otherwise the note is
    // truncated and, when its pitch class above the root is one the scale snaps, moved to that
    // class's target in the same octave above the root. Notes below the root and types
    // outside 0..14 come back truncated but not moved.
    static float quantizeNoteToScale(int32_t scaleType, int32_t root, float note);

    // The degree (1..7) of the major scale for the pitch class of trunc(note) + 60; a black key
    // gives the degree above it with accidental 1. A note so low that its pitch class comes out
    // negative gives degree 0 and accidental 0. `accidental` may be null.
    static int32_t noteToDegree(float note, int32_t* accidental);
    // The degree of the pitch class of trunc(note) + 60 within the scale, with the accidental
    // as the degree's semitone offset minus the pitch class (1: one semitone below the degree,
    // -1: one above, 0: on it). Pitch class 0 is degree 1 for every type; a type outside 0..14
    // gives 0 for every other pitch class, and a negative pitch class gives 0.
    static int32_t noteToDegreeInScale(int32_t scaleType, float note, int32_t* accidental);
    // Semitones above the root of a degree: degree 1 gives 0 and degree 8 gives 12 for every
    // type; degrees 2 to 7 come from the scale; anything else gives 0.
    static int32_t getDegreeSemitones(int32_t degree, int32_t scaleType);
};

} // namespace ostrel_model
