#pragma once
// The contents of the generator library as plain data: for every pattern-module kind, its
// presets in menu order, each a list of steps (transformation code, count, probability and up
// to three integer or float arguments). The dispatcher turns the table into library objects.
//
// Threads: constant after its first use; built and read on the dispatcher's thread at
// start-up.

#include <cstdint>
#include <vector>

namespace ostrel_model {

struct GeneratorArgSpec {
    bool isFloat = false;
    int32_t intValue = 0;
    float floatValue = 0.0f;
};

struct GeneratorStepSpec {
    uint32_t code = 0;
    uint32_t count = 1;
    float probability = 1.0f;
    std::vector<GeneratorArgSpec> args;
};

struct GeneratorPresetSpec {
    const char* name = "";
    std::vector<GeneratorStepSpec> steps;
};

struct GeneratorKindSpec {
    const char* kind = "";
    std::vector<GeneratorPresetSpec> presets;
};

// Every kind in the order the library files them: "MonoNote", "PolyNote", "DrumSeq",
// "ChordSeq", "MatrixSeq".
const std::vector<GeneratorKindSpec>& generatorPresetTable();

} // namespace ostrel_model
