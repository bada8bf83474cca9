// The standard module's generate-and-evolve concern: selecting a generator algorithm from the
// library of the module's domain, running it, the transformations every module understands,
// the evolve lists and the beat- and bar-driven auto-evolve triggers.

#include "model/framework/StandardModule.h"

#include "base/ArrayList.h"
#include "base/ParamValueArray.h"
#include "base/ParamValueContainers.h"
#include "base/RandomNumber.h"
#include "base/String.h"
#include "model/device/CadmoDomain.h"
#include "model/device/EngineContext.h"
#include "model/device/RenderContext.h"
#include "model/framework/EvoTrans.h"
#include "model/framework/GeneratorAlg.h"
#include "model/framework/GeneratorLib.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"

#include <algorithm>
#include <cmath>

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_base::ParamValue;
using ostrel_base::ParamValueArray;
using ostrel_base::ParamValuePair;
using ostrel_base::String;

namespace {

// Randomize amounts of 12006 to 12009.
constexpr float kRandomizeAmounts[] = {0.15f, 0.3f, 0.6f, 1.0f};

// With no argument list this gives a default-constructed value, which is what lets evolve call
// performTransformation with null.
ParamValue argAt(ParamValueArray* args, uint32_t i) { return args ? args->getValue(i) : ParamValue(); }

// The evolve list slot of a dimension: 1 is Y, 2 and above Z, anything else X.
uint32_t dimensionSlot(int32_t dimension) { return dimension == 1 ? 1u : (dimension >= 2 ? 2u : 0u); }

} // namespace

// --- generator algorithms ---

String* StandardModule::getGeneratorKey() { return nullptr; }

// Null covers every reason there is nothing to choose from: no key (what getGeneratorKey gives
// here), no domain, no library or no list under the key. The lookups then leave the current
// selection alone.
ArrayList* StandardModule::generatorAlgList()
{
    String* key = getGeneratorKey();
    CadmoDomain* domain = CadmoDomain::of(getDomain());
    if (!key || !domain)
        return nullptr;
    auto* library = dynamic_cast<GeneratorLib*>(domain->getLibrary(GeneratorLib::kLibraryKey));
    return library ? library->getAlg(key) : nullptr;
}

// Takes the key from its caller and builds a new list from the module's own memory manager, with
// copies of the names, so the library's strings are not shared with whoever receives the answer.
ArrayList* StandardModule::getSupportedAlgNames(String* key)
{
    CadmoDomain* domain = CadmoDomain::of(getDomain());
    auto* library = domain ? dynamic_cast<GeneratorLib*>(domain->getLibrary(GeneratorLib::kLibraryKey)) : nullptr;
    ArrayList* algs = library ? library->getAlg(key) : nullptr;
    if (!algs)
        return nullptr;
    ArrayList* names = ArrayList::create(MM(), algs->size());
    for (uint32_t i = 0; names && i < algs->size(); ++i) {
        auto* alg = dynamic_cast<GeneratorAlg*>(algs->get(i));
        String* name = alg ? alg->getName() : nullptr;
        // A nameless entry keeps its place, so menu positions still match the indexes.
        names->add(name ? name->cloneWithMemoryManager(MM()) : String::create(MM(), ""));
    }
    return names;
}

// Algorithm, name and index change together here, and generateNow runs what is stored. The entry
// is cloned, so the module runs its own copy and not the library's object. alg must not be null;
// both lookups check that before calling.
void StandardModule::selectGeneratorAlg(GeneratorAlg* alg, uint32_t index)
{
    setCurrentGeneratorAlg(static_cast<GeneratorAlg*>(alg->cloneWithMemoryManager(MM())));
    String* name = alg->getName();
    ostrel_base::assignRetained(generatorAlgName, name ? static_cast<String*>(name->cloneWithMemoryManager(MM()))
                                                       : static_cast<String*>(nullptr));
    generatorAlgIndex = index;
    log("StdMod.lookupGeneratorAlgByIndex: %d name: %s\n", int(index), name ? name->getChars() : "");
}

// An index past the end, or an entry that is not a GeneratorAlg, leaves the stored algorithm and
// name as they were.
void StandardModule::lookupGeneratorAlgByIndex(uint32_t index)
{
    ArrayList* algs = generatorAlgList();
    if (!algs || index >= algs->size())
        return;
    if (auto* alg = dynamic_cast<GeneratorAlg*>(algs->get(index)))
        selectGeneratorAlg(alg, index);
}

// The first entry with an equal name wins, and the index is taken from its place in the list. With
// two entries of the same name, the second can be selected by index only.
void StandardModule::lookupGeneratorAlgByName(String* name)
{
    ArrayList* algs = generatorAlgList();
    if (!algs || !name)
        return;
    for (uint32_t i = 0; i < algs->size(); ++i) {
        auto* alg = dynamic_cast<GeneratorAlg*>(algs->get(i));
        if (alg && alg->getName() && alg->getName()->equals(name)) {
            selectGeneratorAlg(alg, i);
            return;
        }
    }
}

void StandardModule::setCurrentGeneratorAlg(GeneratorAlg* alg)
{
    ostrel_base::assignRetained(generatorAlg, static_cast<Object*>(alg));
}

// The member is held as a plain Object, so the cast is checked; nothing selected gives null, and
// generateNow then stops.
GeneratorAlg* StandardModule::getCurrentGeneratorAlg() const { return dynamic_cast<GeneratorAlg*>(generatorAlg); }

void StandardModule::setGenCellLength(uint32_t length)
{
    genCellLength = length;
    log("StdMod.setGenCellLength: %d\n", int(length));
}

void StandardModule::addSupportedEvoTrans(ParamValueArray*) {}

// Status 0 is the only success. handleEvent passes -1 when the message carries no Integer, so an
// answer without a status is logged as not written.
void StandardModule::exportFileDone(String* path, int32_t status)
{
    if (status == 0)
        log("StdMod.exportFileDone, written: %s\n", path ? path->getChars() : "");
    else
        logError("StdMod.exportFileDone, not written, status: %d path: %s\n", int(status), path ? path->getChars() : "");
}

void StandardModule::generateNow()
{
    log("StdMod.generateNow, alg: %p\n", static_cast<void*>(generatorAlg));
    GeneratorAlg* alg = getCurrentGeneratorAlg();
    if (!alg)
        return;
    if (!randomGenerator) {
        logError("StdMod: no rand number generator!\n");
        return;
    }
    // Steps run in list order, and each repeat makes its own draw: a step with repeat count 3 and
    // probability 0.5 that draws 0.2, 0.7 and 0.4 runs twice. This differs from evolve, where one
    // draw decides the whole call.
    for (uint32_t i = 0; i < alg->getNumSteps(); ++i) {
        EvoTrans* step = alg->getStep(i);
        if (!step)
            continue;
        for (uint32_t n = 0; n < step->getRepeatCount(); ++n)
            if (randomGenerator->nextFloat() <= step->getProbability())
                performTransformation(step->getNumber(), step->getArgs());
    }
}

void StandardModule::performTransformation(uint32_t number, ParamValueArray* args)
{
    log("StdMod::performTransformation: %d args: %p\n", int(number), static_cast<void*>(args));
    // Argument 0 is the parameter id and argument 1 the value for the set transformations. The
    // randomize ones use neither, so the id read here does not matter to them.
    const uint32_t paramId = uint32_t(argAt(args, 0).asInt());
    switch (number) {
    case kTransSetParam:
    case kTransSetParamToo:
        setParamValue(paramId, argAt(args, 1));
        return;
    case kTransSetAllIndexes:
    case kTransSetAllIndexesToo:
        setParamForAllIndexes(paramId, argAt(args, 1));
        return;
    default:
        // The range check also keeps the table index within its four entries: 12008 gives index 2,
        // amount 0.6. Numbers not handled here are ignored.
        if (number >= kTransRandomizeFew && number <= kTransRandomizeAll)
            randomize(kRandomizeAmounts[number - kTransRandomizeFew]);
        return;
    }
}

// --- evolve lists ---

void StandardModule::initEvolveLists()
{
    // Stays true only if all three lists were absent. One list already present, even an empty one,
    // means the module has evolve settings, and default steps must not be added to them.
    bool none = true;
    for (ArrayList*& list : evolveParams) {
        if (list) {
            none = false;
            continue;
        }
        // The loop variable is a reference to the pointer, so this fills the member itself.
        list = ArrayList::create(MM(), 0, kEvolveListCapacity);
    }
    if (none)
        initDefaultEvolveSteps();
}

void StandardModule::initDefaultEvolveSteps() {}

// The probability is a percentage, as evolve scales it by 0.01. A dimension out of range is not
// refused: -3 adds to X and 7 to Z.
void StandardModule::addEvolveParam(int32_t dimension, uint32_t number, uint32_t probability)
{
    ArrayList*& list = evolveParams[dimensionSlot(dimension)];
    // A step added before the lists were made would otherwise be lost.
    if (!list)
        list = ArrayList::create(MM(), 0, kEvolveListCapacity);
    if (list)
        list->add(ParamValuePair::create(MM(), ParamValue::fromInt(int32_t(number)),
                                         ParamValue::fromInt(int32_t(probability))));
}

void StandardModule::evolve(int32_t dimension, uint32_t count)
{
    if (!randomGenerator) {
        logError("StdMod: no rand number generator!\n");
        return;
    }
    // One draw serves every step and every pass of this call. With r at 0.4, a step of probability
    // 30 is skipped in all passes, while steps of 50 and 100 run in each of them.
    const float r = randomGenerator->nextFloat();
    ArrayList* list = evolveParams[dimensionSlot(dimension)];
    if (!list)
        return;
    // The size is taken once, so steps appended while the passes run are not reached. The step
    // limit is lifted only when an engine context reports the interface detached; without a
    // context it holds.
    uint32_t n = list->size();
    if (n > kEvolveStepLimit && !(engineContext && engineContext->getUiDetached()))
        n = kEvolveStepLimit;
    for (uint32_t pass = 0; pass < count; ++pass) {
        for (uint32_t i = 0; i < n; ++i) {
            auto* pair = dynamic_cast<ParamValuePair*>(list->get(i));
            if (!pair)
                continue;
            const float p = pair->getSecond().asFloat() * 0.01f;
            if (r <= p)
                performTransformation(uint32_t(pair->getFirst().asInt()), nullptr);
        }
    }
}

void StandardModule::DEvolve(int32_t dimension, uint32_t count)
{
    log("StdMod.DEvolve, dim: %d count: %d\n", int(dimension), int(count));
}

// --- evolve parameters ---

bool StandardModule::isEvolveArmed(int32_t dimension) const
{
    // The range is tested before the shift, since shifting by a negative count is undefined. The
    // bits are 1, 2 and 4 for X, Y and Z.
    return dimension >= 0 && dimension < 3 && (evolveTriggerFlags & (1u << dimension)) != 0;
}

// Returns true only when evolve was called. Zero arms the dimension and the next positive value
// spends that: the values 0, 3, 3, 0, 2 give three passes, nothing for the repeated 3, then two
// passes. Until a zero has set the bit, positive values do nothing. Unlike evolve, a dimension
// outside 0 to 2 is refused.
bool StandardModule::evolveFromParam(int32_t dimension, int32_t value)
{
    if (dimension < 0 || dimension > 2)
        return false;
    const uint32_t bit = 1u << dimension;
    if (value < 0) {
        // Widened before negating, because the lowest int32_t has no positive counterpart in 32
        // bits. The armed bit is left as it is.
        DEvolve(dimension, uint32_t(-int64_t(value)));
        return false;
    }
    if (value == 0) {
        evolveTriggerFlags |= bit;
        return false;
    }
    // A held controller keeps sending its value: one pass per press, not one per message.
    if (!(evolveTriggerFlags & bit))
        return false;
    evolveTriggerFlags &= ~bit;
    evolve(dimension, uint32_t(value));
    return true;
}

// --- generator cells ---

float StandardModule::cellRandom() { return randomGenerator ? randomGenerator->nextFloat() : 0.0f; }

// Draws a length between lo and hi, cuts it to rangeLength, then adjusts it for parity. With lo 2,
// hi 6 and a draw of 0.5, n is 2 and the length 4. Without a random generator the draw is 0, which
// gives lo.
int32_t StandardModule::drawCellLength(int32_t lo, int32_t hi, int32_t rangeLength, int32_t parity)
{
    // The subtraction is done in 64 bits so that far-apart bounds can't overflow. Rounding to
    // nearest makes both ends reachable, each with about half the chance of a value between them.
    const int32_t n = int32_t(std::lround(double(cellRandom()) * double(int64_t(hi) - lo)));
    const int32_t drawn = int32_t(std::clamp(int64_t(lo) + n, int64_t(INT32_MIN), int64_t(INT32_MAX)));
    log("StdMod.getRandIntInRange: %d %d result: %d\n", int(lo), int(hi), int(drawn));
    int32_t length = std::min(drawn, rangeLength);
    if (parity == kCellEvenLength)
        log("\n StdMod cell len EVEN, initial len: %d (mod2: %d)\n", int(length), int(length % 2));
    // The odd test compares with 0 and not with 1, because the remainder of a negative odd number
    // is -1.
    const bool wrongParity = (parity == kCellOddLength && length % 2 == 0) ||
                             (parity == kCellEvenLength && length % 2 != 0);
    // A wrong parity moves up by one, or back to lo when that would pass hi. For an odd length
    // between 3 and 8, a drawn 4 becomes 5 and a drawn 8 becomes 3. The INT32_MAX test keeps the
    // addition from overflowing.
    if (wrongParity && length < INT32_MAX)
        length = length + 1 > hi ? lo : length + 1;
    return std::max(length, 0);
}

// An unknown parameter has a limit of 0, which makes the copy functions below write nothing for
// it.
int32_t StandardModule::cellStepLimit(uint32_t paramId)
{
    ModuleMeta* meta = getModuleMeta();
    ParamMeta* param = meta ? meta->getParamMetaById(paramId) : nullptr;
    return param ? int32_t(param->getValueCount()) : 0;
}

// Source and destination are checked step by step, so a range that hangs over either end still
// copies the part that fits. The sums are 64-bit so that large offsets don't wrap into valid
// indexes.
void StandardModule::copySteps(int32_t src, int32_t length, int32_t dest, uint32_t paramId)
{
    log("StdMod.copySteps, src: %d len: %d dest: %d param: %d\n", int(src), int(length), int(dest), int(paramId));
    const int64_t limit = cellStepLimit(paramId);
    for (int64_t k = 0; k < length; ++k) {
        const int64_t from = int64_t(src) + k;
        const int64_t to = int64_t(dest) + k;
        if (from < 0 || to < 0 || from >= limit || to >= limit)
            continue;
        setIndexedParamValue(paramId, uint32_t(to), getIndexedParamById(paramId, uint32_t(from)));
    }
}

void StandardModule::copyStepsToLength(int32_t src, int32_t length, int32_t destLength, uint32_t paramId)
{
    // Nothing lands at or past the array's end, so a longer destination only costs loops.
    destLength = std::min(destLength, cellStepLimit(paramId));
    // Zero or less means there is no pattern to repeat or no room for it, which includes an
    // unknown parameter. The loop below needs at least 1 to end.
    const int32_t eff = std::min(destLength, length);
    if (eff <= 0) {
        logError("StdMod.copyStepsToLength EffLen is 0!, len: %d destLen: %d effLen: %d\n", int(length),
                 int(destLength), 0);
        return;
    }
    // The first eff steps of the destination are taken as filled already, so writing starts after
    // them. Length 4 into 10 steps copies 4 steps to 4, then the remaining 2 to 8.
    int32_t pos = eff;
    int32_t left = destLength - eff;
    // The body is entered only when eff equals length: a pattern cut to the destination leaves
    // nothing over. Advancing by length is therefore the same as advancing by eff.
    while (eff <= left) {
        copySteps(src, eff, pos, paramId);
        pos += length;
        left = destLength - pos;
    }
    if (left != 0)
        copySteps(src, left, pos, paramId);
}

void StandardModule::copyRandomCells(int32_t src, int32_t cellLength, int32_t destLength, uint32_t paramId,
                                     ParamValueArray* paramIds)
{
    // A cell of no steps would give pieces of no length, and the walk would never end.
    if (cellLength < 1)
        return;
    // Steps before cellLength are kept as the cell itself. Every piece after them starts again at
    // src and has a random length from 1 to cellLength; the walk ends when fewer than two steps
    // remain.
    int32_t pos = cellLength;
    while (pos < destLength - 1) {
        // With cellLength 4 and a draw of 0.5, 1.5 rounds to 2 and the piece is 3 steps long. The
        // next line but one cuts a piece that would pass destLength.
        const int32_t n = int32_t(std::lround(double(cellRandom()) * double(cellLength - 1)));
        log("StdMod.getRandIntInRange: %d %d result: %d\n", 1, int(cellLength), int(n + 1));
        const int32_t len = pos + n + 1 > destLength ? destLength - pos : n + 1;
        if (paramIds) {
            // All listed parameters get the same piece at the same place, so steps that belong
            // together stay aligned.
            for (uint32_t i = 0; i < paramIds->getCount(); ++i)
                copySteps(src, len, pos, uint32_t(paramIds->getValue(i).asInt()));
        } else {
            copySteps(src, len, pos, paramId);
        }
        pos += len;
    }
}

void StandardModule::copyRandomCellsToLength(int32_t src, int32_t cellLength, int32_t destLength, uint32_t paramId)
{
    copyRandomCells(src, cellLength, std::min(destLength, cellStepLimit(paramId)), paramId, nullptr);
}

void StandardModule::copyRandomCellsForParams(int32_t src, int32_t cellLength, int32_t destLength,
                                              ParamValueArray* paramIds)
{
    if (!paramIds)
        return;
    // The walk goes as far as the longest parameter. With 16 and 32 steps and a destLength of 64
    // it stops at 32, and copySteps drops what lies past 16 for the shorter one. An empty list
    // gives 0 and no walk.
    int32_t limit = 0;
    for (uint32_t i = 0; i < paramIds->getCount(); ++i)
        limit = std::max(limit, cellStepLimit(uint32_t(paramIds->getValue(i).asInt())));
    copyRandomCells(src, cellLength, std::min(destLength, limit), 0, paramIds);
}

// --- auto-evolve triggers ---

void StandardModule::countEvolveUnit(bool bars)
{
    // A period below kFirstBarPeriod counts beats, and one from there on counts bars, so each
    // dimension reacts to one kind of call only. Zero means the dimension does not evolve by
    // itself.
    for (uint32_t d = 0; d < 3; ++d) {
        const uint32_t period = evolvePeriod[d];
        if (period == 0 || (period >= kFirstBarPeriod) != bars)
            continue;
        // Bar periods start at one bar: kFirstBarPeriod itself gives 1 and kFirstBarPeriod + 3
        // gives 4.
        const uint32_t target = bars ? period - (kFirstBarPeriod - 1) : period;
        ++evolveCount[d];
        if (d == 1)
            logAt(ostrel_base::kLogTrace, "Evolve : set y trigger flag\n");
        if (evolveCount[d] >= target) {
            evolveTriggerFlags |= kEvolveTriggerX << d;
            evolveCount[d] = 0;
        }
    }
}

// Only counts and raises flags; evolveTriggerCheck runs the steps. It has to come before that
// check for the same context, or a flag raised by this beat waits for the next one.
void StandardModule::evolveTick(RenderContext* context)
{
    if (!context || evolveEnabled != 1)
        return;
    if (context->getBeatStartFrame() >= 0)
        countEvolveUnit(false);
    if (context->getBarStartFrame() >= 0)
        countEvolveUnit(true);
}

void StandardModule::evolveTriggerCheck(RenderContext* context, uint32_t frame)
{
    if (!context || evolveEnabled != 1)
        return;
    // A negative frame means no beat starts in this context, and must be ruled out before the
    // unsigned comparison. Flags raised by bars also wait for a beat frame.
    const int32_t beatFrame = context->getBeatStartFrame();
    if (beatFrame < 0 || uint32_t(beatFrame) != frame)
        return;
    for (uint32_t d = 0; d < 3; ++d) {
        const uint32_t bit = kEvolveTriggerX << d;
        if (!(evolveTriggerFlags & bit))
            continue;
        // Cleared before evolving, so one raised flag gives exactly one pass.
        evolveTriggerFlags &= ~bit;
        evolve(int32_t(d), 1);
    }
}

} // namespace ostrel_model
