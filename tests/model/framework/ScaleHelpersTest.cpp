// The scale helpers: snapping notes into the fifteen scale types, scale degrees of notes and
// semitones of degrees, each against a table of cases, plus a check that ties the snapping
// rules to the notes of each scale.

#include "model/framework/ScaleHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using ostrel_model::ScaleHelpers;

namespace {

TEST(ScaleHelpersTest, TypesAreNamedInInterfaceOrder)
{
    const char* names[] = {"Chromatic", "Major",      "Minor",        "Dorian",       "Phrygian",
                           "Lydian",    "Mixolydian", "Locrian",      "Harm. Minor",  "Mel. Minor",
                           "Whole Tone", "Octatonic1,2", "Octatonic2,1", "Pentatonic", "Pent. Minor"};
    for (int32_t t = 0; t < ScaleHelpers::kNumScaleTypes; ++t)
        EXPECT_EQ(std::string(names[t]), ScaleHelpers::getScaleTypeName(t)) << t;
    EXPECT_EQ(nullptr, ScaleHelpers::getScaleTypeName(15));
    EXPECT_EQ(nullptr, ScaleHelpers::getScaleTypeName(-1));
}

TEST(ScaleHelpersTest, QuantizeNoteToScale)
{
    struct Case {
        int32_t type;
        int32_t root;
        float note;
        float want;
    };
    const Case cases[] = {
        {2, 0, 64.0f, 63.0f},   // minor: pitch class 4 snaps down to 3
        {1, 2, 63.0f, 64.0f},   // root 2: pitch class 1 snaps to 2
        {13, 0, 71.0f, 72.0f},  // pentatonic: 11 snaps up into the next octave
        {14, 0, 61.0f, 60.0f},  // minor pentatonic: 1 snaps down to the root
        {10, 0, 59.0f, 58.0f},  // whole tone: 11 goes down to 10
        {12, 5, 9.0f, 10.0f},   // octatonic 2,1 above root 5: 4 snaps to 5
        {0, 0, 60.4f, 60.4f},   // chromatic keeps fractions
        {1, 0, 61.7f, 62.0f},   // other types truncate first
        {1, 0, 60.9f, 60.0f},   // a kept pitch class comes back truncated
        {1, 7, 5.5f, 5.0f},     // below the root: truncated, not snapped
        {15, 0, 61.5f, 61.0f},  // unknown types: truncated only
        {-3, 0, 61.5f, 61.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.want, ScaleHelpers::quantizeNoteToScale(c.type, c.root, c.note))
            << c.type << " " << c.root << " " << c.note;
}

// Independent of the snapping column: every note of every octave lands on a note of its scale
// and moves by at most one semitone.
TEST(ScaleHelpersTest, QuantizingLandsOnTheScale)
{
    for (int32_t type = 1; type < ScaleHelpers::kNumScaleTypes; ++type) {
        for (int32_t root = 0; root < 12; ++root) {
            for (int32_t note = root; note < root + 36; ++note) {
                const float q = ScaleHelpers::quantizeNoteToScale(type, root, float(note));
                EXPECT_LE(std::fabs(q - float(note)), 1.0f) << type << " " << note;
                EXPECT_TRUE(ScaleHelpers::isPitchClassInScale(type, (int32_t(q) - root) % 12))
                    << ScaleHelpers::getScaleTypeName(type) << " root " << root << " note " << note;
            }
        }
    }
}

TEST(ScaleHelpersTest, NoteToDegreeFollowsTheMajorScale)
{
    const int32_t degrees[12] = {1, 2, 2, 3, 3, 4, 5, 5, 6, 6, 7, 7};
    const int32_t accidentals[12] = {0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0};
    for (int32_t note = -60; note < 72; ++note) {
        const int32_t pc = ((note % 12) + 12) % 12;
        int32_t accidental = 99;
        EXPECT_EQ(degrees[pc], ScaleHelpers::noteToDegree(float(note), &accidental)) << note;
        EXPECT_EQ(accidentals[pc], accidental) << note;
    }
    EXPECT_EQ(3, ScaleHelpers::noteToDegree(64.9f, nullptr));
}

TEST(ScaleHelpersTest, NoteToDegreeInScale)
{
    struct Case {
        int32_t type;
        float note;
        int32_t degree;
        int32_t accidental;
    };
    const Case cases[] = {
        {2, 4.0f, 3, -1},   // minor: E is a raised third
        {2, 3.0f, 3, 0},
        {1, 1.0f, 2, 1},    // major: C# lies below the second
        {0, 10.0f, 7, 1},
        {4, 2.0f, 2, -1},   // phrygian: D lies above the flat second
        {5, 5.0f, 4, 1},    // lydian
        {7, 7.0f, 5, -1},   // locrian
        {10, 11.0f, 6, -1}, // whole tone
        {11, 10.0f, 8, 0},  // octatonic scales reach degree 8
        {11, 11.0f, 8, 1},
        {12, 11.0f, 8, 0},
        {13, 5.0f, 3, -1},  // pentatonic
        {14, 1.0f, 1, -1},  // minor pentatonic
        {14, 11.0f, 5, -1},
        {9, 64.0f, 3, -1},  // the octave plays no part
        {9, -20.0f, 3, -1},
        {15, 4.0f, 0, 0},   // unknown types answer 0 ...
        {15, 12.0f, 1, 0},  // ... except on the root
        {-1, 4.0f, 0, 0},
        {3, 0.0f, 1, 0},
        {2, 10.0f, 7, 1},   // the minor row names its top like the harmonic minor
        {2, 11.0f, 7, 0},
    };
    for (const Case& c : cases) {
        int32_t accidental = 99;
        EXPECT_EQ(c.degree, ScaleHelpers::noteToDegreeInScale(c.type, c.note, &accidental))
            << c.type << " " << c.note;
        EXPECT_EQ(c.accidental, accidental) << c.type << " " << c.note;
    }
}

// Notes below -60 have a negative pitch class; it used to come back as degree 8, which then
// served as an index. Degree 0 says there is none.
TEST(ScaleHelpersTest, NegativePitchClassesHaveNoDegree)
{
    for (float note : {-61.0f, -64.0f, -70.5f, -1000.0f, -1.0e12f}) {
        int32_t accidental = 99;
        EXPECT_EQ(0, ScaleHelpers::noteToDegree(note, &accidental)) << note;
        EXPECT_EQ(0, accidental);
        for (int32_t type = 0; type < ScaleHelpers::kNumScaleTypes; ++type) {
            accidental = 99;
            EXPECT_EQ(0, ScaleHelpers::noteToDegreeInScale(type, note, &accidental)) << type << " " << note;
            EXPECT_EQ(0, accidental);
        }
    }
    // -72 is a whole number of octaves below -60: pitch class 0, the root.
    EXPECT_EQ(1, ScaleHelpers::noteToDegree(-72.0f, nullptr));
    EXPECT_EQ(1, ScaleHelpers::noteToDegree(NAN, nullptr)); // not a number reads as note 0
}

TEST(ScaleHelpersTest, DegreeSemitones)
{
    struct Case {
        int32_t degree;
        int32_t type;
        int32_t semitones;
    };
    const Case cases[] = {
        {1, 5, 0},   {8, 11, 12}, {8, 1, 12}, {8, 15, 12}, {2, 0, 2},  {3, 2, 3},  {7, 1, 11},
        {7, 13, 14}, {6, 14, 12}, {2, 4, 1},  {5, 7, 6},   {4, 10, 6}, {7, 12, 9}, {4, 15, 0},
        {0, 1, 0},   {9, 1, 0},   {-1, 1, 0}, {3, -1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.semitones, ScaleHelpers::getDegreeSemitones(c.degree, c.type)) << c.degree << " " << c.type;
}

// The degrees the degree table names and the semitones of those degrees agree: a plain degree
// sits on its semitones, a flat one a semitone above the pitch class, a sharp one below. The
// one exception: the minor row names pitch classes 10 and 11 as the harmonic minor does (flat
// seventh, seventh) although its seventh lies at 10; that row is kept as it stands.
TEST(ScaleHelpersTest, DegreesAndSemitonesAgreeForTheSevenNoteScales)
{
    for (int32_t type = 0; type <= 9; ++type) {
        for (int32_t pc = 0; pc < 12; ++pc) {
            if (type == 2 && pc >= 10)
                continue;
            int32_t accidental = 0;
            const int32_t degree = ScaleHelpers::noteToDegreeInScale(type, float(pc), &accidental);
            EXPECT_EQ(pc + accidental, ScaleHelpers::getDegreeSemitones(degree, type)) << type << " " << pc;
        }
    }
}

} // namespace
