#include "base/NoteNames.h"

#include "base/SaturatingCast.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace ostrel_base {

namespace {

constexpr const char* kNoteNamesFlat[12] = {"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"};
constexpr const char* kNoteNamesDegrees[13] = {"I", "ii", "II", "iii", "III", "IV", "v", "V", "vi", "VI", "vii", "VII", "8va"};
constexpr const char* kNoteNamesIntervals[13] = {"U", "m2", "M2", "m3", "M3", "P4", "tt", "P5", "m6", "M6", "m7", "M7", "P8"};
constexpr int32_t kNoteNamesLetterOfClass[12] = {0, 1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6};
constexpr int32_t kNoteNamesSemitoneOfLetter[7] = {0, 2, 4, 5, 7, 9, 11};

// Appends text at `at` without passing the last byte of the buffer; answers the new end.
size_t noteNamesAppend(char* buf, size_t size, size_t at, const char* text)
{
    while (*text && at + 1 < size)
        buf[at++] = *text++;
    return at;
}

void noteNamesWrite(char* buf, size_t size, const char* text)
{
    if (size == 0)
        return;
    buf[noteNamesAppend(buf, size, 0, text)] = '\0';
}

// Pitch class 0..11 for any note: the same class a note and its octaves share, also below
// -120, where adding one fixed offset of octaves would still leave a negative remainder.
int32_t noteNamesPitchClass(int32_t note)
{
    const int32_t r = note % 12;
    return r < 0 ? r + 12 : r;
}

// Index into the 13-entry degree and interval tables: the remainder, one octave up for a
// negative offset, so -12 lands on the octave entry and -1 on the seventh.
int32_t noteNamesDegreeIndex(int32_t semitones)
{
    const int32_t r = semitones % 12;
    return semitones < 0 ? r + 12 : r;
}

} // namespace

void noteNameWithOctave(char* buf, size_t size, int32_t note)
{
    if (size == 0)
        return;
    // The octave is formatted by hand: the engine names notes from its own thread, and this
    // keeps that path free of the C library's formatting machinery.
    const int32_t octave = note / 12 - 2;
    size_t at = noteNamesAppend(buf, size, 0, kNoteNamesFlat[noteNamesPitchClass(note)]);
    char digits[12];
    int n = 0;
    int64_t mag = octave < 0 ? -int64_t(octave) : int64_t(octave);
    do {
        digits[n++] = char('0' + mag % 10);
        mag /= 10;
    } while (mag > 0);
    if (octave < 0)
        digits[n++] = '-';
    while (n > 0 && at + 1 < size)
        buf[at++] = digits[--n];
    buf[at] = '\0';
}

void noteName(char* buf, size_t size, int32_t note)
{
    const int32_t r = note % 12;
    noteNamesWrite(buf, size, r >= 0 ? kNoteNamesFlat[r] : "B");
}

void scaleDegreeName(char* buf, size_t size, int32_t semitones)
{
    noteNamesWrite(buf, size, kNoteNamesDegrees[noteNamesDegreeIndex(semitones)]);
}

void intervalName(char* buf, size_t size, int32_t semitones)
{
    int32_t i = noteNamesDegreeIndex(semitones);
    if (i == 0 && semitones != 0)
        i = 12;
    noteNamesWrite(buf, size, kNoteNamesIntervals[i]);
}

std::string noteNameWithOctave(int32_t note)
{
    char buf[kNoteTextSize];
    noteNameWithOctave(buf, note);
    return buf;
}

std::string noteName(int32_t note)
{
    char buf[kNoteTextSize];
    noteName(buf, note);
    return buf;
}

std::string scaleDegreeName(int32_t semitones)
{
    char buf[kNoteTextSize];
    scaleDegreeName(buf, semitones);
    return buf;
}

std::string intervalName(int32_t semitones)
{
    char buf[kNoteTextSize];
    intervalName(buf, semitones);
    return buf;
}

int32_t isBlackKey(int32_t note)
{
    switch (note % 12) {
    case 1: case 3: case 6: case 8: case 10:
        return 1;
    default:
        return 0;
    }
}

int32_t letterIndexForNote(int32_t note)
{
    const int32_t r = note % 12;
    return r > 0 ? kNoteNamesLetterOfClass[r] : 0;
}

int32_t noteForLetter(int32_t letter, int32_t flat, int32_t octave)
{
    const int32_t semitone = uint32_t(letter) > 5 ? 11 : kNoteNamesSemitoneOfLetter[letter];
    const int64_t note = 24 + 12 * int64_t(octave) + semitone - (flat != 0 ? 1 : 0);
    if (note > INT32_MAX)
        return INT32_MAX;
    if (note < INT32_MIN)
        return INT32_MIN;
    return int32_t(note);
}

float clampFloat(float v, float lo, float hi)
{
    // The upper bound is applied first and the lower one last, so a range given upside down
    // (a box whose limits were set in the wrong order) answers its low limit for every value.
    const float capped = v > hi ? hi : v;
    return capped > lo ? capped : lo;
}

float roundToNearestTraced(float v)
{
    if (v > 0) {
        const float t = std::trunc(v);
        const bool up = v - t >= 0.5f;
        const float to = up ? t + 1 : t;
        std::printf(up ? "round up: %f, mant: %f to: %f\n" : "round down: %f, mant: %f to: %f\n", double(v),
                    double(t), double(to));
        return to;
    }
    const float m = -v;
    const float t = std::trunc(m);
    std::printf("num: %f, num - mant: %f\n", double(m), double(m - t));
    const bool up = m - t >= 0.5f;
    const float to = up ? t + 1 : t;
    std::printf(up ? "n round up: %f, mant: %f to: %f\n" : "n round down: %f, mant: %f to: %f\n", double(m),
                double(t), double(to));
    return -to;
}

int32_t roundToNearestInt(float v)
{
    const float m = std::fabs(v);
    const float t = std::trunc(m);
    const float to = m - t >= 0.5f ? t + 1 : t;
    return saturatingInt(v > 0 ? double(to) : -double(to));
}

int32_t minInt(int32_t a, int32_t b)
{
    return a < b ? a : b;
}

uint64_t addOffset(uint64_t value, int32_t offset)
{
    return value + uint64_t(int64_t(offset));
}

int32_t defaultNoteNumber()
{
    return 60;
}

float floatDistance(float a, float b)
{
    return a < b ? b - a : a - b;
}

void freePointer(void* p)
{
    std::free(p);
}

} // namespace ostrel_base
