// The generator presets. Parameter ids in the arguments: 14 StartStep, 15 EndStep, 19
// ClockDiv, 21 StepValue, 237 Velocity, 238 GateLen, 239 StepLen, 517 Pitch Glide Mode, 359
// to 366 the eight drum tracks' values. The small first arguments of 12018, 12019 and 12020
// are counts, not ids. Codes 12001 to 12009 are every module's own; the others are the
// sequencers'.

#include "engine/dispatcher/GeneratorPresets.h"

#include <initializer_list>

namespace ostrel_model {

namespace {

using Steps = std::vector<GeneratorStepSpec>;

GeneratorArgSpec I(int32_t value)
{
    GeneratorArgSpec a;
    a.intValue = value;
    return a;
}

// Sets only the float side and leaves intValue at 0, so a parameter id must go through I: F(21.0f)
// would carry id 0 in its integer field.
GeneratorArgSpec F(float value)
{
    GeneratorArgSpec a;
    a.isFloat = true;
    a.floatValue = value;
    return a;
}

// The arguments stand before the probability, so a step with a probability but no arguments needs
// an explicit empty list, which chance supplies. The limit of three arguments is kept by the
// callers; the longest lists here, those of 12022, hold exactly three.
GeneratorStepSpec step(uint32_t code, uint32_t count, std::initializer_list<GeneratorArgSpec> args = {},
                       float probability = 1.0f)
{
    GeneratorStepSpec s;
    s.code = code;
    s.count = count;
    s.probability = probability;
    s.args = args;
    return s;
}

// A step with a probability and no arguments.
GeneratorStepSpec chance(uint32_t code, uint32_t count, float probability)
{
    return step(code, count, {}, probability);
}

// Flattens the parts in the order given, so a setup block listed first also runs first in the
// preset's step list.
Steps join(std::initializer_list<Steps> parts)
{
    Steps all;
    // The elements of an initializer_list are const, so the steps are copied out of the parts, not
    // moved.
    for (const Steps& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// --- MonoNote ---

// Clock division 6, steps 0 to 15, half gate and velocity, step value 0, glide mode 2.
Steps acidSetup()
{
    // In the steps of 12003 and 12002 the id comes first and the value second. 12003 carries an
    // integer value and 12002 a float one, which is why id 14 gets I(0) but id 21 gets F(0.0f).
    return {step(12003, 1, {I(19), I(6)}),    step(12003, 1, {I(14), I(0)}),    step(12003, 1, {I(15), I(15)}),
            step(12002, 1, {I(238), F(0.5f)}), step(12002, 1, {I(237), F(0.5f)}), step(12002, 1, {I(21), F(0.0f)}),
            step(12003, 1, {I(517), I(2)})};
}

Steps acid01()
{
    // Seven setup steps at probability 1.0, then eight more, 15 in all. The first of the eight,
    // 1009 with count 3, is also certain; the rest depend on chance.
    return join({acidSetup(),
                 {step(1009, 3), chance(1008, 2, 0.5f), chance(1006, 1, 0.5f), chance(1007, 1, 0.5f),
                  chance(1003, 3, 0.25f), chance(1002, 3, 0.25f), chance(2201, 7, 0.8f), chance(3004, 4, 0.8f)}});
}

Steps acid02()
{
    // The same seven setup steps, then seven 1010 steps that differ in count, argument and
    // probability. The first reads as count 11, argument 3, probability 0.9; the number after the
    // code is not an argument.
    return join({acidSetup(),
                 {step(1010, 11, {I(3)}, 0.9f), step(1010, 1, {I(3)}, 0.7f), step(1010, 2, {I(2)}, 0.7f),
                  step(1010, 6, {I(2)}, 0.9f), step(1010, 8, {I(2)}, 0.7f), step(1010, 9, {I(2)}, 0.7f),
                  step(1010, 12, {I(2)}, 0.7f), chance(2201, 7, 0.8f), chance(3004, 4, 0.8f)}});
}

Steps berlin01()
{
    // Not built on acidSetup: the clock division is 9, the range ends at step 7 (0 to 7, eight
    // steps), and there is no step for id 517, so this preset says nothing about the glide mode.
    return {step(12003, 1, {I(19), I(9)}),    step(12003, 1, {I(14), I(0)}),    step(12003, 1, {I(15), I(7)}),
            step(12002, 1, {I(238), F(0.5f)}), step(12002, 1, {I(237), F(0.5f)}), step(12002, 1, {I(21), F(0.0f)}),
            step(1009, 3),                     chance(1008, 2, 0.5f),            chance(1006, 1, 0.5f),
            chance(1005, 2, 0.5f),             chance(1003, 1, 0.25f)};
}

Steps p357()
{
    // A cell step, then one 12017 step per parameter, then one 12021 step for each of the same
    // parameters. No clock division is given here, unlike in cell, minmal and obliq.
    return {step(12002, 1, {I(238), F(0.5f)}), step(12019, 1, {I(3), I(7)}), step(12017, 1, {I(21), F(1.0f)}),
            step(12017, 1, {I(237), F(1.0f)}), step(12021, 1, {I(21)}),      step(12021, 1, {I(237)})};
}

Steps cell()
{
    // Follows p357 with the same counts 3 and 7, but uses 12018 in place of 12019 and sets clock
    // division 6 first.
    return {step(12003, 1, {I(19), I(6)}),    step(12002, 1, {I(238), F(0.5f)}), step(12018, 1, {I(3), I(7)}),
            step(12017, 1, {I(21), F(1.0f)}), step(12017, 1, {I(237), F(1.0f)}), step(12021, 1, {I(21)}),
            step(12021, 1, {I(237)})};
}

Steps minmal()
{
    // One 12022 step closes the list with three ids at once, where cell spends a 12021 step on
    // each id.
    return {step(12003, 1, {I(19), I(6)}),     step(12002, 1, {I(238), F(0.8f)}), step(12018, 1, {I(2), I(8)}),
            step(12017, 1, {I(21), F(1.0f)}),  step(12017, 1, {I(237), F(1.0f)}),
            step(12022, 1, {I(21), I(237), I(239)})};
}

Steps obliq()
{
    return {step(12003, 1, {I(19), I(12)}),    step(12002, 1, {I(238), F(0.5f)}), step(12018, 1, {I(3), I(7)}),
            step(12017, 1, {I(21), F(1.0f)}),  step(12017, 1, {I(237), F(1.0f)}), step(12017, 1, {I(239), F(1.0f)}),
            step(12022, 1, {I(21), I(237), I(239)})};
}

// The four random presets every kind ends with; each call makes a new set.
std::vector<GeneratorPresetSpec> randomPresets()
{
    // These steps have no arguments and keep count 1 and probability 1.0. Their codes belong to
    // every module, so the same four fit all five kinds.
    return {{"RndFew", {step(12006, 1)}},
            {"RndSome", {step(12007, 1)}},
            {"RndMost", {step(12008, 1)}},
            {"RndAll", {step(12009, 1)}}};
}

// Takes the list by value and extends that copy, so the random presets come last in menu order.
std::vector<GeneratorPresetSpec> withRandom(std::vector<GeneratorPresetSpec> presets)
{
    // The range-for keeps the temporary vector alive for the whole loop, so p may refer into it.
    for (GeneratorPresetSpec& p : randomPresets())
        presets.push_back(p);
    return presets;
}

// --- DrumSeq ---

// A cell of `cellCode` (12018, or 12020 for the other cell kind) over the tracks a and b.
Steps cellBlock(uint32_t cellCode, int32_t a, int32_t b)
{
    return {step(cellCode, 1, {I(2), I(8)}), step(12017, 1, {I(a), F(0.25f)}), step(12017, 1, {I(b), F(0.25f)}),
            step(12021, 1, {I(a)}), step(12021, 1, {I(b)})};
}

// One cell block per track pair (first, first + 1), in order.
Steps cells(uint32_t cellCode, std::initializer_list<int32_t> firstTracks)
{
    // With firstTracks 361, 363, 365 the pairs are 361/362, 363/364 and 365/366, five steps each,
    // 15 in all. A first track above 365 would make first + 1 leave the drum range 359 to 366.
    Steps s;
    for (int32_t first : firstTracks) {
        Steps block = cellBlock(cellCode, first, first + 1);
        s.insert(s.end(), block.begin(), block.end());
    }
    return s;
}

// One cell over four tracks.
Steps wideCell(std::initializer_list<int32_t> tracks)
{
    // Two separate loops put every track's 12017 step before the first 12021 step. Four tracks
    // give 1 + 4 + 4 = 9 steps.
    Steps s{step(12018, 1, {I(2), I(8)})};
    for (int32_t t : tracks)
        s.push_back(step(12017, 1, {I(t), F(0.25f)}));
    for (int32_t t : tracks)
        s.push_back(step(12021, 1, {I(t)}));
    return s;
}

Steps mal3x2()
{
    // Three blocks of four steps; the amount falls from pair to pair, 0.45, 0.25, 0.15. Each block
    // closes with a single 12022 step that names StepValue along with its two tracks.
    return {step(12020, 1, {I(2), I(8)}),      step(12017, 1, {I(361), F(0.45f)}), step(12017, 1, {I(362), F(0.45f)}),
            step(12022, 1, {I(21), I(361), I(362)}),
            step(12020, 1, {I(2), I(8)}),      step(12017, 1, {I(363), F(0.25f)}), step(12017, 1, {I(364), F(0.25f)}),
            step(12022, 1, {I(21), I(363), I(364)}),
            step(12020, 1, {I(2), I(8)}),      step(12017, 1, {I(365), F(0.15f)}), step(12017, 1, {I(366), F(0.15f)}),
            step(12022, 1, {I(21), I(365), I(366)})};
}

Steps mal4x2()
{
    // Adds the pair 359/360 in front of mal3x2's twelve steps, 17 in all. This pair has unequal
    // amounts and closes with one 12021 step per track, without StepValue.
    return join({{step(12020, 1, {I(2), I(8)}), step(12017, 1, {I(359), F(0.35f)}), step(12017, 1, {I(360), F(0.25f)}),
                  step(12021, 1, {I(359)}), step(12021, 1, {I(360)})},
                 mal3x2()});
}

// A sparse cell: `cellCount` and `cellLength` for 12018, then the two tracks' amounts, and
// `endCode` (12021 or 12022) on each track.
Steps sparseBlock(int32_t cellCount, int32_t cellLength, int32_t a, float amountA, int32_t b, float amountB,
                  uint32_t endCode)
{
    // endCode gets a single id per step even when it is 12022, which the other presets give three.
    return {step(12018, 1, {I(cellCount), I(cellLength)}), step(12017, 1, {I(a), F(amountA)}),
            step(12017, 1, {I(b), F(amountB)}), step(endCode, 1, {I(a)}), step(endCode, 1, {I(b)})};
}

Steps sprse()
{
    // Four blocks cover the eight drum tracks once each; the last two pairs close with 12022
    // instead of 12021.
    return join({sparseBlock(8, 20, 359, 0.15f, 360, 0.15f, 12021), sparseBlock(9, 18, 361, 0.1f, 362, 0.15f, 12021),
                 sparseBlock(7, 24, 363, 0.15f, 364, 0.15f, 12022),
                 sparseBlock(10, 26, 365, 0.05f, 366, 0.05f, 12022)});
}

std::vector<GeneratorKindSpec> buildTable()
{
    // The push order is the kind order promised in the header. Names are string literals, so the
    // const char* fields stay valid for the whole run.
    std::vector<GeneratorKindSpec> kinds;
    kinds.push_back({"MonoNote", withRandom({{"Acid01", acid01()},
                                             {"Acid02", acid02()},
                                             {"Berlin01", berlin01()},
                                             {"357", p357()},
                                             {"Cell", cell()},
                                             {"Minmal", minmal()},
                                             {"Obliq", obliq()}})});
    kinds.push_back({"PolyNote", randomPresets()});
    // Cell3x2 and Cell3x2E differ only in the cell code, 12018 against 12020; Cell4x2 adds the
    // pair starting at 359.
    kinds.push_back({"DrumSeq", withRandom({{"Cell3x2", cells(12018, {361, 363, 365})},
                                            {"Cell3x2E", cells(12020, {361, 363, 365})},
                                            {"Cell4x2", cells(12018, {359, 361, 363, 365})},
                                            {"Cell2x4", join({wideCell({359, 360, 361, 362}),
                                                              wideCell({363, 364, 365, 366})})},
                                            {"Mal3x2", mal3x2()},
                                            {"Mal4x2", mal4x2()},
                                            {"Sprse", sprse()}})});
    kinds.push_back({"ChordSeq", randomPresets()});
    kinds.push_back({"MatrixSeq", randomPresets()});
    return kinds;
}

} // namespace

const std::vector<GeneratorKindSpec>& generatorPresetTable()
{
    // Built on the first call; C++ runs this initializer once, and later calls return the same
    // table, so references to it stay valid until static destruction at exit.
    static const std::vector<GeneratorKindSpec> table = buildTable();
    return table;
}

} // namespace ostrel_model
