// The generator library (library 1 of the dispatcher's domain, built once at start-up) and
// the chord library (built on its first request and kept). Other domains only ever get deep
// copies of either, through the property requests.

#include "engine/dispatcher/Dispatcher.h"

#include "base/ArrayList.h"
#include "base/String.h"
#include "engine/dispatcher/ChordLibraryData.h"
#include "engine/dispatcher/GeneratorPresets.h"
#include "model/framework/Chord.h"
#include "model/framework/ChordFamily.h"
#include "model/framework/EvoTrans.h"
#include "model/framework/GeneratorAlg.h"
#include "model/framework/GeneratorLib.h"

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_base::MemoryManager;
using ostrel_base::String;

namespace {

constexpr uint32_t kAlgListCapacity = 16;
constexpr uint32_t kChordLibraryCapacity = 8;

// Arguments are added in the order of spec.args, each as a float or an integer according to its
// own isFloat flag. A failed create returns null before any argument is read.
EvoTrans* makeStep(MemoryManager* mm, const GeneratorStepSpec& spec)
{
    EvoTrans* step = EvoTrans::create(mm, spec.code, spec.count, spec.probability);
    if (!step)
        return nullptr;
    for (const GeneratorArgSpec& arg : spec.args) {
        if (arg.isFloat)
            step->addFloatArg(arg.floatValue);
        else
            step->addIntArg(arg.intValue);
    }
    return step;
}

// A new algorithm with its own steps; presets never share objects.
GeneratorAlg* makeAlg(MemoryManager* mm, const GeneratorPresetSpec& spec)
{
    GeneratorAlg* alg = GeneratorAlg::create(mm, spec.name, "");
    if (!alg)
        return nullptr;
    for (const GeneratorStepSpec& step : spec.steps)
        alg->addStep(makeStep(mm, step));
    return alg;
}

// Gives one algorithm per preset, in the order of the table. The list is tested before makeAlg
// runs, so when it could not be created no algorithm is built that nothing would hold, and the
// result is null.
ArrayList* makeAlgList(MemoryManager* mm, const GeneratorKindSpec& kind)
{
    ArrayList* list = ArrayList::create(mm, kAlgListCapacity);
    for (const GeneratorPresetSpec& preset : kind.presets)
        if (list)
            list->add(makeAlg(mm, preset));
    return list;
}

Chord* makeChord(MemoryManager* mm, const ChordSpec& spec)
{
    Chord* chord = Chord::create(mm, String::create(mm, spec.name));
    if (!chord)
        return nullptr;
    for (int32_t semitones : spec.intervals)
        chord->addInterval(semitones);
    return chord;
}

// The family is filled through makeChord in table order, and each chord takes its intervals in the
// order of its spec.
ChordFamily* makeFamily(MemoryManager* mm, const ChordFamilySpec& spec)
{
    ChordFamily* family = ChordFamily::create(mm);
    if (!family)
        return nullptr;
    family->setNameFromText(spec.name);
    for (const ChordSpec& chord : spec.chords)
        family->addChord(makeChord(mm, chord));
    return family;
}

} // namespace

// Nothing here looks for an earlier library: a second call would build another one and set it
// under the same key.
void Dispatcher::setupGeneratorLibrary()
{
    GeneratorLib* library = GeneratorLib::create(MM());
    if (!library) {
        logError("Dispatcher.setupGeneratorLibrary, no memory for the library\n");
        return;
    }
    // Registered while still empty; the loop below fills the same object through the local
    // pointer.
    setLibraryByKey(GeneratorLib::kLibraryKey, library);
    log("Dispatcher.setupGeneratorLibrary: %p\n", static_cast<void*>(library));
    for (const GeneratorKindSpec& kind : generatorPresetTable())
        library->setAlgsForKey(String::create(MM(), kind.kind), makeAlgList(MM(), kind));
}

// Returns the dispatcher's own list, not a copy, so a caller that passes it to another domain has
// to clone it first. If the list cannot be created the member stays null, the caller gets null,
// and the next call tries again.
ArrayList* Dispatcher::getChordLibrary()
{
    if (!chordLibrary) {
        ArrayList* library = ArrayList::create(MM(), 0, kChordLibraryCapacity);
        for (const ChordFamilySpec& family : chordLibraryTable())
            if (library)
                library->add(makeFamily(MM(), family));
        // Set after the loop, so a non-null chordLibrary means the whole table has been gone
        // through.
        chordLibrary = library;
    }
    return dynamic_cast<ArrayList*>(chordLibrary);
}

} // namespace ostrel_model
