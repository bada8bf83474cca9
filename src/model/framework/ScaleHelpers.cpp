/*
 * Answers scale questions by table look-up. Two text tables and one table of numbers, each with a
 * row per scale type, are the source; the text is parsed into arrays while compiling, so a call
 * only checks its arguments and indexes. The scale type is the row number in every table, so the
 * rows of all of them must keep the same order. Quantizing measures a note from the root it is
 * given, whereas the degree functions take no root and count from pitch class 0 of the truncated
 * note plus 60.
 */
#include "model/framework/ScaleHelpers.h"

#include <cmath>

namespace ostrel_model {

namespace {

constexpr int32_t kTypes = ScaleHelpers::kNumScaleTypes;

// One scale: its name, its notes and the pitch classes it snaps, each as "from>to". Pitch
// classes not listed are kept.
struct ScaleRow {
    const char* name;
    const char* notes;
    const char* snaps;
};

// A target may lie outside 0..11: Pentatonic sends 11 to 12, the root one octave up. No row may
// end in a space, because the parser would then look for one more entry.
constexpr ScaleRow kScales[kTypes] = {
    {"Chromatic", "0 1 2 3 4 5 6 7 8 9 10 11", ""},
    {"Major", "0 2 4 5 7 9 11", "1>2 3>4 6>7 8>9 10>11"},
    {"Minor", "0 2 3 5 7 8 10", "1>2 4>3 6>7 9>8 11>10"},
    {"Dorian", "0 2 3 5 7 9 10", "1>2 4>3 6>7 8>9 11>10"},
    {"Phrygian", "0 1 3 5 7 8 10", "2>1 4>3 6>7 9>8 11>10"},
    {"Lydian", "0 2 4 6 7 9 11", "1>2 3>4 5>6 8>9 10>11"},
    {"Mixolydian", "0 2 4 5 7 9 10", "1>2 3>4 6>7 8>9 11>10"},
    {"Locrian", "0 1 3 5 6 8 10", "2>1 4>3 7>6 9>8 11>10"},
    {"Harm. Minor", "0 2 3 5 7 8 11", "1>2 4>3 6>7 9>8 10>11"},
    {"Mel. Minor", "0 2 3 5 7 9 11", "1>2 4>3 6>7 8>9 10>11"},
    {"Whole Tone", "0 2 4 6 8 10", "1>2 3>4 5>6 7>8 9>10 11>10"},
    {"Octatonic1,2", "0 1 3 4 6 7 9 10", "2>3 5>6 8>9 11>10"},
    {"Octatonic2,1", "0 2 3 5 6 8 9 11", "1>2 4>5 7>8 10>11"},
    {"Pentatonic", "0 2 4 7 9", "1>2 3>4 5>4 6>7 8>9 10>9 11>12"},
    {"Pent. Minor", "0 3 5 7 10", "1>0 2>3 4>3 6>5 8>7 9>10 11>10"},
};

// The degree of each pitch class 0..11 per type; a trailing b marks accidental 1 (the note lies
// a semitone below the degree), a trailing # accidental -1.
constexpr const char* kDegreeRows[kTypes] = {
    "1 2b 2 3b 3 4 5b 5 6b 6 7b 7",   // 0
    "1 2b 2 3b 3 4 5b 5 6b 6 7b 7",   // 1
    "1 2b 2 3 3# 4 5b 5 6 6# 7b 7",   // 2
    "1 2b 2 3 3# 4 5b 5 6b 6 7 7#",   // 3
    "1 2 2# 3 3# 4 5b 5 6 6# 7 7#",   // 4
    "1 2b 2 3b 3 4b 4 5 6b 6 7b 7",   // 5
    "1 2b 2 3b 3 4 5b 5 6b 6 7 7#",   // 6
    "1 2 2# 3 3# 4 5 5# 6 6# 7 7#",   // 7
    "1 2b 2 3 3# 4 5b 5 6 6# 7b 7",   // 8
    "1 2b 2 3 3# 4 5b 5 6b 6 7b 7",   // 9
    "1 2b 2 3b 3 4b 4 5b 5 6b 6 6#",  // 10
    "1 2 3b 3 4 5b 5 6 7b 7 8 8b",    // 11
    "1 2b 2 3 4b 4 5 6b 6 7 8b 8",    // 12
    "1 2b 2 3b 3 3# 4b 4 5b 5 5# 6b", // 13
    "1 1# 2b 2 3b 3 3# 4 4# 5b 5 5#", // 14
};

// Semitones above the root of degrees 2 to 7 per type.
constexpr int8_t kDegreeSemitones[kTypes][6] = {
    {2, 4, 5, 7, 9, 11},  // 0
    {2, 4, 5, 7, 9, 11},  // 1
    {2, 3, 5, 7, 8, 10},  // 2
    {2, 3, 5, 7, 9, 10},  // 3
    {1, 3, 5, 7, 8, 10},  // 4
    {2, 4, 6, 7, 9, 11},  // 5
    {2, 4, 5, 7, 9, 10},  // 6
    {1, 3, 5, 6, 8, 10},  // 7
    {2, 3, 5, 7, 8, 11},  // 8
    {2, 3, 5, 7, 9, 11},  // 9
    {2, 4, 6, 8, 10, 12}, // 10
    {1, 3, 4, 6, 7, 9},   // 11
    {2, 3, 5, 6, 8, 9},   // 12
    {2, 4, 7, 9, 12, 14}, // 13
    {3, 5, 7, 10, 12, 15}, // 14
};

// --- the text rows above, read once at compile time into lookup tables ---

struct Degree {
    int8_t degree = 0;
    int8_t accidental = 0;
};

// Indexed by type first, then by pitch class above the root. An int8_t is enough for the targets,
// 12 included.
struct Tables {
    int8_t snapTarget[kTypes][12] = {};
    bool inScale[kTypes][12] = {};
    Degree degrees[kTypes][12] = {};
};

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Leaves `at` on the first character that is not a digit: for "10>11" read from 0 it returns 10
// and stops at the '>'. Without a digit at `at` it returns 0 and does not move.
constexpr int32_t readNumber(const char* text, int32_t& at)
{
    int32_t value = 0;
    while (isDigit(text[at]))
        value = value * 10 + (text[at++] - '0');
    return value;
}

constexpr void skipSpaces(const char* text, int32_t& at)
{
    while (text[at] == ' ')
        ++at;
}

constexpr Tables buildTables()
{
    Tables t;
    for (int32_t type = 0; type < kTypes; ++type) {
        // Starts from the identity, so a pitch class that the snap text does not mention maps to
        // itself.
        for (int32_t pc = 0; pc < 12; ++pc)
            t.snapTarget[type][pc] = int8_t(pc);
        int32_t at = 0;
        // The body moves `at` on with every entry; the terminating zero ends the loop, and an
        // empty text never enters it.
        for (const char* notes = kScales[type].notes; notes[at];) {
            skipSpaces(notes, at);
            t.inScale[type][readNumber(notes, at)] = true;
        }
        at = 0;
        for (const char* snaps = kScales[type].snaps; snaps[at];) {
            skipSpaces(snaps, at);
            const int32_t from = readNumber(snaps, at);
            ++at; // '>'
            t.snapTarget[type][from] = int8_t(readNumber(snaps, at));
        }
        at = 0;
        const char* row = kDegreeRows[type];
        // Reads exactly twelve entries, so a degree row needs one for each pitch class. In row 2
        // the fifth entry, "3#", gives class 4 degree 3 with accidental -1.
        for (int32_t pc = 0; pc < 12; ++pc) {
            skipSpaces(row, at);
            Degree& d = t.degrees[type][pc];
            d.degree = int8_t(readNumber(row, at));
            if (row[at] == 'b')
                d.accidental = 1, ++at;
            else if (row[at] == '#')
                d.accidental = -1, ++at;
        }
    }
    return t;
}

// Being constexpr, the parse must succeed while compiling: a row that made it read past its text
// or index outside an array would stop the build.
constexpr Tables kTables = buildTables();

// Samples the cases that a slip in the parser or a shifted row would upset first: a target of 12,
// a target of 0, both accidentals and a note of two digits.
static_assert(kTables.snapTarget[13][11] == 12 && kTables.snapTarget[14][1] == 0);
static_assert(kTables.degrees[2][4].degree == 3 && kTables.degrees[2][4].accidental == -1);
static_assert(kTables.degrees[11][11].degree == 8 && kTables.degrees[11][11].accidental == 1);
static_assert(kTables.inScale[12][11] && !kTables.inScale[12][10]);

constexpr int32_t kMajor = 1;

bool isScaleType(int32_t scaleType) { return scaleType >= 0 && scaleType < kTypes; }

// trunc(note) as an integer; a value that is not a number gives 0 and anything beyond about a
// billion is held there, so no conversion is undefined and adding an octave cannot overflow.
int32_t wholeNote(float note)
{
    constexpr double kLimit = 1.0e9;
    const double whole = std::trunc(double(note));
    if (!(whole == whole))
        return 0;
    if (whole > kLimit)
        return int32_t(kLimit);
    if (whole < -kLimit)
        return -int32_t(kLimit);
    return int32_t(whole);
}

// The pitch class of trunc(note) + 60 as C's remainder gives it: negative for notes below -60.
int32_t pitchClassOf(float note) { return (wholeNote(note) + 60) % 12; }

void setAccidental(int32_t* accidental, int32_t value)
{
    if (accidental)
        *accidental = value;
}

} // namespace

const char* ScaleHelpers::getScaleTypeName(int32_t scaleType)
{
    return isScaleType(scaleType) ? kScales[scaleType].name : nullptr;
}

bool ScaleHelpers::isPitchClassInScale(int32_t scaleType, int32_t pitchClass)
{
    if (!isScaleType(scaleType) || pitchClass < 0 || pitchClass > 11)
        return false;
    return kTables.inScale[scaleType][pitchClass];
}

float ScaleHelpers::quantizeNoteToScale(int32_t scaleType, int32_t root, float note)
{
    // Must come before the truncation, since the chromatic type keeps fractions.
    if (scaleType == kChromatic)
        return note;
    const int32_t n = wholeNote(note);
    if (!isScaleType(scaleType))
        return float(n);
    // Done in 64 bits because the root can be any int32_t, and the difference could overflow 32.
    const int64_t r = int64_t(n) - root;
    // Below the root the division would round toward zero and leave a negative pc, which must not
    // index the table.
    if (r < 0)
        return float(n);
    const int64_t octave = r / 12;
    const int32_t pc = int32_t(r - 12 * octave);
    // For Major, root 60 and note 66.4: r is 6, octave 0, and 6 snaps to 7, giving 67. For
    // Pentatonic and note 71, r is 11 and the target 12 gives 72.
    return float(int64_t(root) + 12 * octave + kTables.snapTarget[scaleType][pc]);
}

int32_t ScaleHelpers::noteToDegree(float note, int32_t* accidental)
{
    // Note 61 gives 121 % 12 = 1, whose major entry "2b" is degree 2 with accidental 1. Note -61
    // gives -1 and is turned away below, while -72 gives 0 and still counts as the root.
    const int32_t pc = pitchClassOf(note);
    if (pc < 0) {
        // A negative class must not reach anything that indexes by degree.
        setAccidental(accidental, 0);
        return 0;
    }
    const Degree& d = kTables.degrees[kMajor][pc];
    setAccidental(accidental, d.accidental);
    return d.degree;
}

int32_t ScaleHelpers::noteToDegreeInScale(int32_t scaleType, float note, int32_t* accidental)
{
    const int32_t pc = pitchClassOf(note);
    setAccidental(accidental, 0);
    // Tested before the type, so the root is degree 1 even for a type out of range.
    if (pc == 0)
        return 1;
    if (pc < 0 || !isScaleType(scaleType))
        return 0;
    const Degree& d = kTables.degrees[scaleType][pc];
    setAccidental(accidental, d.accidental);
    return d.degree;
}

int32_t ScaleHelpers::getDegreeSemitones(int32_t degree, int32_t scaleType)
{
    if (degree == 1)
        return 0;
    if (degree == 8)
        return 12;
    if (degree < 2 || degree > 7 || !isScaleType(scaleType))
        return 0;
    // The row begins at degree 2, hence the offset: degree 5 of type 11 reads entry 3, which is 6.
    return kDegreeSemitones[scaleType][degree - 2];
}

} // namespace ostrel_model
