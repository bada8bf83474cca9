// Note names and their number helpers: the names of the MIDI range and beyond it, the round
// trip from typed letters, the degree and interval names of offsets, and bounded writes that
// never pass the caller's buffer whatever the note.

#include "base/NoteNames.h"

#include "support/AllocCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace nb = ostrel_base;

namespace {

struct NoteNamesCase {
    int32_t note;
    const char* withOctave;
};

TEST(NoteNames, NamesWithOctaveAcrossAndBeyondTheMidiRange)
{
    const NoteNamesCase cases[] = {
        {0, "C-2"},    {1, "Db-2"},  {11, "B-2"},  {12, "C-1"},  {24, "C0"},   {59, "B2"},
        {60, "C3"},    {61, "Db3"},  {66, "Gb3"},  {70, "Bb3"},  {127, "G8"},  {128, "Ab8"},
        // Below 0 the class wraps and the octave truncates toward zero.
        {-1, "B-2"},   {-11, "Db-2"}, {-12, "C-3"}, {-13, "B-3"}, {-120, "C-12"},
        // Below -120 a fixed octave offset would leave a negative class; it still wraps.
        {-121, "B-12"}, {-133, "B-13"},
        {std::numeric_limits<int32_t>::max(), "G178956968"},
        {std::numeric_limits<int32_t>::min(), "E-178956972"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nb::noteNameWithOctave(c.note), c.withOctave) << "note " << c.note;
}

TEST(NoteNames, EveryNameIsFlatSpelledAndEveryOctaveOfAClassSharesIt)
{
    for (int32_t n = -400; n <= 400; ++n) {
        const std::string name = nb::noteNameWithOctave(n);
        EXPECT_EQ(name.find('#'), std::string::npos) << n;
        // The name of n and of n + 12 differ only in the octave.
        const std::string up = nb::noteNameWithOctave(n + 12);
        const size_t letters = (name.size() > 1 && name[1] == 'b') ? 2 : 1;
        EXPECT_EQ(name.substr(0, letters), up.substr(0, letters)) << n;
        EXPECT_EQ(std::stoi(up.substr(letters)) - std::stoi(name.substr(letters)), n / 12 == (n + 12) / 12 ? 0 : 1)
            << n;
    }
}

TEST(NoteNames, PitchClassNamesAndBlackKeys)
{
    const char* names[12] = {"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"};
    const int32_t black[12] = {0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0};
    for (int32_t n = 0; n < 128; ++n) {
        EXPECT_EQ(nb::noteName(n), names[n % 12]) << n;
        EXPECT_EQ(nb::isBlackKey(n), black[n % 12]) << n;
    }
    for (int32_t n = -30; n < 0; ++n) {
        EXPECT_EQ(nb::isBlackKey(n), 0) << n;
        // A negative remainder names B (and never reads outside the names).
        EXPECT_EQ(nb::noteName(n), n % 12 == 0 ? "C" : "B") << n;
    }
}

TEST(NoteNames, LettersAndTypedNotes)
{
    const int32_t letterOf[12] = {0, 1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6};
    for (int32_t n = 0; n < 128; ++n)
        EXPECT_EQ(nb::letterIndexForNote(n), letterOf[n % 12]) << n;
    EXPECT_EQ(nb::letterIndexForNote(-1), 0);
    EXPECT_EQ(nb::letterIndexForNote(-11), 0);

    struct {
        int32_t letter, flat, octave, note;
    } const typed[] = {
        {0, 0, -2, 0}, {0, 0, 3, 60}, {2, 1, 3, 63}, {6, 1, 3, 70}, {0, 1, -2, -1}, {4, 0, 8, 127},
        // Letters past A, negative ones too, count as B.
        {7, 0, 3, 71}, {-1, 0, 3, 71}, {100, 1, 3, 70},
        // An octave no digit sequence should give saturates instead of overflowing.
        {0, 0, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()},
        {0, 0, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min()},
    };
    for (const auto& t : typed)
        EXPECT_EQ(nb::noteForLetter(t.letter, t.flat, t.octave), t.note)
            << t.letter << " " << t.flat << " " << t.octave;

    // Every note of the MIDI range comes back from its own letter, flat mark and octave.
    for (int32_t n = 0; n < 128; ++n) {
        const int32_t flat = nb::isBlackKey(n);
        EXPECT_EQ(nb::noteForLetter(nb::letterIndexForNote(n), flat, n / 12 - 2), n) << n;
    }
}

TEST(NoteNames, ScaleDegreesAndIntervals)
{
    struct {
        int32_t n;
        const char* degree;
        const char* interval;
    } const cases[] = {
        {0, "I", "U"},      {1, "ii", "m2"},  {6, "v", "tt"},    {7, "V", "P5"},   {11, "VII", "M7"},
        {12, "I", "P8"},    {19, "V", "P5"},  {24, "I", "P8"},   {-1, "VII", "M7"}, {-7, "IV", "P4"},
        {-12, "8va", "P8"}, {-24, "8va", "P8"}, {std::numeric_limits<int32_t>::min(), "III", "M3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nb::scaleDegreeName(c.n), c.degree) << c.n;
        EXPECT_EQ(nb::intervalName(c.n), c.interval) << c.n;
    }
    for (int32_t n = -300; n <= 300; ++n) {
        EXPECT_EQ(nb::intervalName(n) == "U", n == 0) << n;
        if (n % 12 == 0) {
            EXPECT_EQ(nb::scaleDegreeName(n), n < 0 ? "8va" : "I") << n;
        }
    }
}

TEST(NoteNames, WritesStayInsideTheCallersBuffer)
{
    // A buffer with guard bytes after the size handed over: every size from 0 up, every kind of
    // name, the longest notes included.
    const int32_t notes[] = {0, 61, -13, std::numeric_limits<int32_t>::min()};
    for (int32_t note : notes) {
        const std::string full = nb::noteNameWithOctave(note);
        for (size_t size = 0; size <= full.size() + 2; ++size) {
            char buf[32];
            std::memset(buf, '#', sizeof buf);
            nb::noteNameWithOctave(buf, size, note);
            for (size_t i = size; i < sizeof buf; ++i)
                ASSERT_EQ(buf[i], '#') << "note " << note << " size " << size;
            if (size > 0) {
                EXPECT_EQ(std::string(buf), full.substr(0, size - 1)) << "note " << note << " size " << size;
            }
        }
    }
    char small[3];
    std::memset(small, '#', sizeof small);
    nb::intervalName(small, sizeof small, 3);
    EXPECT_STREQ(small, "m3");
    nb::scaleDegreeName(small, sizeof small, 4);
    EXPECT_STREQ(small, "II");
    nb::noteName(small, 1, 1);
    EXPECT_STREQ(small, "");
    char array[nb::kNoteTextSize];
    nb::noteNameWithOctave(array, std::numeric_limits<int32_t>::min());
    EXPECT_STREQ(array, "E-178956972");
}

TEST(NoteNames, BufferFormsNeitherAllocateNorLock)
{
    // The wave oscillator names notes from the engine's thread: the buffer forms must stay
    // usable where the heap and blocking locks are not.
    char buf[nb::kNoteTextSize];
    int32_t sum = 0;
    ostrel_test::AllocCounter counter;
    for (int32_t n = -200; n <= 200; ++n) {
        nb::noteNameWithOctave(buf, n);
        nb::noteName(buf, n);
        nb::scaleDegreeName(buf, n);
        nb::intervalName(buf, n);
        sum += nb::isBlackKey(n) + nb::letterIndexForNote(n) + nb::noteForLetter(n & 7, n & 1, n / 12);
    }
    nb::noteNameWithOctave(buf, std::numeric_limits<int32_t>::min());
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();
    EXPECT_NE(sum, 0);
}

TEST(NoteNames, ClampRoundAndSmallHelpers)
{
    EXPECT_EQ(nb::clampFloat(5, 0, 1), 1);
    EXPECT_EQ(nb::clampFloat(-5, 0, 1), 0);
    EXPECT_EQ(nb::clampFloat(0.5f, 0, 1), 0.5f);
    // Low above high: the upper bound is applied first, then the lower one wins.
    EXPECT_EQ(nb::clampFloat(0.5f, 1, 0), 1);
    EXPECT_EQ(nb::clampFloat(5, 1, 0), 1);
    EXPECT_EQ(nb::clampFloat(-5, 1, 0), 1);

    struct {
        float v;
        int32_t rounded;
    } const rounds[] = {{0, 0}, {0.49f, 0}, {0.5f, 1}, {2.5f, 3}, {2.4f, 2}, {-2.5f, -3}, {-2.4f, -2}, {-0.5f, -1},
                        {1e20f, std::numeric_limits<int32_t>::max()}, {-1e20f, std::numeric_limits<int32_t>::min()},
                        {std::nanf(""), 0}};
    for (const auto& r : rounds)
        EXPECT_EQ(nb::roundToNearestInt(r.v), r.rounded) << r.v;

    testing::internal::CaptureStdout();
    EXPECT_EQ(nb::roundToNearestTraced(2.5f), 3.0f);
    EXPECT_EQ(nb::roundToNearestTraced(-2.4f), -2.0f);
    const std::string trace = testing::internal::GetCapturedStdout();
    EXPECT_EQ(trace, "round up: 2.500000, mant: 2.000000 to: 3.000000\n"
                     "num: 2.400000, num - mant: 0.400000\n"
                     "n round down: 2.400000, mant: 2.000000 to: 2.000000\n");

    EXPECT_EQ(nb::minInt(-3, 2), -3);
    EXPECT_EQ(nb::minInt(7, 7), 7);
    EXPECT_EQ(nb::addOffset(100, -1), 99u);
    EXPECT_EQ(nb::addOffset(0x100000000ull, -1), 0xffffffffull);
    EXPECT_EQ(nb::defaultNoteNumber(), 60);
    EXPECT_EQ(nb::floatDistance(1, 4), 3);
    EXPECT_EQ(nb::floatDistance(4, 1), 3);
    nb::freePointer(std::malloc(16));
    nb::freePointer(nullptr);
}

} // namespace
