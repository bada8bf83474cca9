#pragma once
// Note names and the small number helpers that go with them: MIDI note numbers and semitone
// offsets turned into short texts ("C3", "Bb-2", "P5", "vii") and typed letters turned back into
// notes. Views draw values with them and read typed note names through them; panels and the
// wave oscillator module's value display call the same functions, which is why they live here
// and not in the widget kit.
//
// Names are spelled with flats, never sharps. Octaves are numbered so that note 0 is C-2 and note
// 60 is C3. Every text function writes a NUL-terminated text of at most `size` bytes (the
// longest name, for an int32 note far outside MIDI, is 12 characters; `kNoteTextSize` is always
// enough) and writes nothing when `size` is 0; the array overloads take the size from the array.
//
// Threads: any thread. No state, no allocation in the buffer forms, no locks, no I/O (except
// `roundToNearestTraced`, which exists to print), so the engine may name notes from its own
// thread; the std::string forms allocate and are for the interface.

#include <cstddef>
#include <cstdint>
#include <string>

namespace ostrel_base {

constexpr size_t kNoteTextSize = 16;

// Name and octave ("C-2" for 0, "C3" for 60, "G8" for 127, "B-2" for -1, "B-3" for -13): the
// pitch class wraps into 0..11 for any note, the octave is note / 12 - 2 truncated toward zero.
void noteNameWithOctave(char* buf, size_t size, int32_t note);
// The pitch-class name alone; a negative remainder names "B" (callers pass notes from 60 up).
void noteName(char* buf, size_t size, int32_t note);
// Roman scale degree of a semitone offset: "I" for 0 and positive octaves, "8va" for negative
// octaves, "VII" for -1.
void scaleDegreeName(char* buf, size_t size, int32_t semitones);
// Interval of a semitone offset: "U" only for 0, "P8" for every other multiple of 12, "M7" for -1.
void intervalName(char* buf, size_t size, int32_t semitones);

template <size_t N> void noteNameWithOctave(char (&buf)[N], int32_t note) { noteNameWithOctave(buf, N, note); }
template <size_t N> void noteName(char (&buf)[N], int32_t note) { noteName(buf, N, note); }
template <size_t N> void scaleDegreeName(char (&buf)[N], int32_t n) { scaleDegreeName(buf, N, n); }
template <size_t N> void intervalName(char (&buf)[N], int32_t n) { intervalName(buf, N, n); }

std::string noteNameWithOctave(int32_t note);
std::string noteName(int32_t note);
std::string scaleDegreeName(int32_t semitones);
std::string intervalName(int32_t semitones);

// 1 for the pitch classes 1, 3, 6, 8 and 10, else 0; every negative note gives 0.
int32_t isBlackKey(int32_t note);
// Letter of the note in flat spelling, 0 C, 1 D, 2 E, 3 F, 4 G, 5 A, 6 B (a black key takes the
// letter above it); 0 for every negative note.
int32_t letterIndexForNote(int32_t note);
// 24 + 12 * octave + semitone of the letter, one lower when `flat` is non-zero. Any letter
// outside 0..5, negative ones included, is B. A result beyond int32 saturates.
int32_t noteForLetter(int32_t letter, int32_t flat, int32_t octave);

// v limited to hi, then raised to lo: with lo above hi every value gives lo.
float clampFloat(float v, float lo, float hi);
// Half away from zero (2.5 gives 3, -2.5 gives -3). The traced form prints how it rounded, one
// line per step, to standard output; the integer form saturates beyond int32 and gives 0 for NaN.
float roundToNearestTraced(float v);
int32_t roundToNearestInt(float v);
int32_t minInt(int32_t a, int32_t b);
// The offset is sign-extended; the sum wraps modulo 2^64 like the address arithmetic it serves.
uint64_t addOffset(uint64_t value, int32_t offset);
int32_t defaultNoteNumber();
// |b - a|, written as the larger minus the smaller.
float floatDistance(float a, float b);
// Releases a block from the C library's allocator.
void freePointer(void* p);

} // namespace ostrel_base
