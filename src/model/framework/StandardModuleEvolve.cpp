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

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_base::ParamValue;
using ostrel_base::ParamValueArray;
using ostrel_base::ParamValuePair;
using ostrel_base::String;

namespace {

// Randomize amounts of 12006 to 12009.
constexpr float kRandomizeAmounts[] = {0.15f, 0.3f, 0.6f, 1.0f};

ParamValue argAt(ParamValueArray* args, uint32_t i) { return args ? args->getValue(i) : ParamValue(); }

// The evolve list slot of a dimension: 1 is Y, 2 and above Z, anything else X.
uint32_t dimensionSlot(int32_t dimension) { return dimension == 1 ? 1u : (dimension >= 2 ? 2u : 0u); }

} // namespace

// --- generator algorithms ---

String* StandardModule::getGeneratorKey() { return nullptr; }

ArrayList* StandardModule::generatorAlgList()
{
    String* key = getGeneratorKey();
    CadmoDomain* domain = CadmoDomain::of(getDomain());
    if (!key || !domain)
        return nullptr;
    auto* library = dynamic_cast<GeneratorLib*>(domain->getLibrary(GeneratorLib::kLibraryKey));
    return library ? library->getAlg(key) : nullptr;
}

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

void StandardModule::selectGeneratorAlg(GeneratorAlg* alg, uint32_t index)
{
    setCurrentGeneratorAlg(static_cast<GeneratorAlg*>(alg->cloneWithMemoryManager(MM())));
    String* name = alg->getName();
    ostrel_base::assignRetained(generatorAlgName, name ? static_cast<String*>(name->cloneWithMemoryManager(MM()))
                                                       : static_cast<String*>(nullptr));
    generatorAlgIndex = index;
    log("StdMod.lookupGeneratorAlgByIndex: %d name: %s\n", int(index), name ? name->getChars() : "");
}

void StandardModule::lookupGeneratorAlgByIndex(uint32_t index)
{
    ArrayList* algs = generatorAlgList();
    if (!algs || index >= algs->size())
        return;
    if (auto* alg = dynamic_cast<GeneratorAlg*>(algs->get(index)))
        selectGeneratorAlg(alg, index);
}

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

GeneratorAlg* StandardModule::getCurrentGeneratorAlg() const { return dynamic_cast<GeneratorAlg*>(generatorAlg); }

void StandardModule::setGenCellLength(uint32_t length)
{
    genCellLength = length;
    log("StdMod.setGenCellLength: %d\n", int(length));
}

void StandardModule::addSupportedEvoTrans(ParamValueArray*) {}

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
        if (number >= kTransRandomizeFew && number <= kTransRandomizeAll)
            randomize(kRandomizeAmounts[number - kTransRandomizeFew]);
        return;
    }
}

// --- evolve lists ---

void StandardModule::initEvolveLists()
{
    bool none = true;
    for (ArrayList*& list : evolveParams) {
        if (list) {
            none = false;
            continue;
        }
        list = ArrayList::create(MM(), 0, kEvolveListCapacity);
    }
    if (none)
        initDefaultEvolveSteps();
}

void StandardModule::initDefaultEvolveSteps() {}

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
    const float r = randomGenerator->nextFloat();
    ArrayList* list = evolveParams[dimensionSlot(dimension)];
    if (!list)
        return;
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

// --- auto-evolve triggers ---

void StandardModule::countEvolveUnit(bool bars)
{
    for (uint32_t d = 0; d < 3; ++d) {
        const uint32_t period = evolvePeriod[d];
        if (period == 0 || (period >= kFirstBarPeriod) != bars)
            continue;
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
    const int32_t beatFrame = context->getBeatStartFrame();
    if (beatFrame < 0 || uint32_t(beatFrame) != frame)
        return;
    for (uint32_t d = 0; d < 3; ++d) {
        const uint32_t bit = kEvolveTriggerX << d;
        if (!(evolveTriggerFlags & bit))
            continue;
        evolveTriggerFlags &= ~bit;
        evolve(int32_t(d), 1);
    }
}

} // namespace ostrel_model
