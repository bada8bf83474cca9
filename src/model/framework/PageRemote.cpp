/*
 * Resolves knob numbers to parameter values and back for two kinds of page. The sectioned page
 * computes both directions from its current section and knob count, so changing the section moves
 * the whole window without storing anything per knob. The standard page looks them up in one flat
 * array where parameter id and index alternate, and takes its knob count from the array's length.
 * A lookup that misses still writes its outputs, so the caller never reads an unset value.
 */
#include "model/framework/PageRemote.h"

#include "base/Log.h"
#include "base/ParamValueArray.h"
#include "base/String.h"
#include "base/Visitor.h"

namespace ostrel_model {

using ostrel_base::ParamValue;
using ostrel_base::ParamValueArray;
using ostrel_base::String;

// --- PageRemote ---

void PageRemote::deInit()
{
    ostrel_base::releaseAndClear(name);
    Object::deInit();
}

void PageRemote::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(name, arg);
}

void PageRemote::print() { ostrel_base::outPrintf("PageRemote[]"); }

void PageRemote::setName(String* newName) { ostrel_base::assignRetained(name, newName); }

// --- SectionedPageRemote ---

SectionedPageRemote* SectionedPageRemote::create(ostrel_base::MemoryManager* mm, String* name, uint32_t knobsPerPage,
                                                 uint32_t paramId, uint32_t valueCount)
{
    SectionedPageRemote* page = ostrel_base::create<SectionedPageRemote>(mm);
    if (!page)
        return nullptr;
    page->setName(name);
    // Sections are counted by dividing by the knob count: a page of no knobs would divide by
    // zero, so it shows one value at a time instead.
    page->knobsPerPage = knobsPerPage ? knobsPerPage : 1;
    page->paramId = paramId;
    page->valueCount = valueCount;
    page->currentSection = 0;
    return page;
}

void SectionedPageRemote::print() { ostrel_base::outPrintf("SectionedPageRemote[]"); }

void SectionedPageRemote::getParamForKnob(uint32_t knob, int32_t* outParamId, int32_t* outIndex)
{
    // 64-bit so a large section number cannot wrap back into the array.
    const uint64_t valueIndex = uint64_t(currentSection) * knobsPerPage + knob;
    // With 8 knobs and 20 values, section 2 starts at value 16: knob 3 shows value 19, while knob
    // 4 would be value 20 and is reported as unused.
    if (valueIndex < valueCount) {
        *outParamId = int32_t(paramId);
        *outIndex = int32_t(valueIndex);
    } else {
        *outParamId = kNoParam;
        *outIndex = 0;
    }
}

uint32_t SectionedPageRemote::getNumSections()
{
    // Only create replaces a knob count of 0; a page made another way still has the 0 of the base
    // field.
    if (!knobsPerPage)
        return 0;
    // Rounds up so a partly filled last page counts: 20 values on 8 knobs give 27 / 8 = 3
    // sections. No values give 0.
    return (valueCount + knobsPerPage - 1) / knobsPerPage;
}

uint32_t SectionedPageRemote::getKnobForParam(int32_t wantedId, int32_t index, uint32_t* knob)
{
    // Signed and 64 bits wide, so a negative index compares as below the section instead of
    // turning into a huge number. In section 2 of 8 knobs, index 19 lies in 16..23 and gives knob
    // 3.
    const int64_t first = int64_t(currentSection) * knobsPerPage;
    if (uint32_t(wantedId) == paramId && index >= first && index < first + knobsPerPage) {
        *knob = uint32_t(index - first);
        return 1;
    }
    *knob = 0;
    return 0;
}

// --- StandardPageRemote ---

StandardPageRemote* StandardPageRemote::create(ostrel_base::MemoryManager* mm, uint32_t knobs)
{
    StandardPageRemote* page = ostrel_base::create<StandardPageRemote>(mm);
    if (!page)
        return nullptr;
    // Two array values per knob: 8 knobs ask for room for 16.
    page->pairs = ParamValueArray::create(mm, 0, knobs * 2);
    return page;
}

StandardPageRemote* StandardPageRemote::createWithParams(ostrel_base::MemoryManager* mm, String* name,
                                                         const uint32_t (&paramIds)[kNamedPageKnobs])
{
    StandardPageRemote* page = create(mm, kNamedPageKnobs);
    if (!page)
        return nullptr;
    page->setName(name);
    for (uint32_t id : paramIds)
        page->addParam(int32_t(id), 0);
    return page;
}

void StandardPageRemote::deInit()
{
    ostrel_base::releaseAndClear(pairs);
    PageRemote::deInit();
}

void StandardPageRemote::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    // The base call already applies the visitor to this page and visits the name; applying it here
    // again would handle the page twice.
    PageRemote::traverse(visitor, arg);
    visitor->visit(pairs, arg);
}

void StandardPageRemote::print() { ostrel_base::outPrintf("StandardPageRemote[]"); }

// A page without an array counts as having no knobs, which also keeps both lookups below from
// touching a null array.
uint32_t StandardPageRemote::getKnobCount() const { return pairs ? pairs->getCount() / 2 : 0; }

void StandardPageRemote::getParamForKnob(uint32_t knob, int32_t* outParamId, int32_t* outIndex)
{
    if (knob < getKnobCount()) {
        *outParamId = pairs->getValue(knob * 2).getInt();
        *outIndex = pairs->getValue(knob * 2 + 1).getInt();
    } else {
        *outParamId = kNoParam;
        *outIndex = 0;
    }
}

uint32_t StandardPageRemote::getKnobForParam(int32_t wantedId, int32_t index, uint32_t* knob)
{
    const uint32_t knobs = getKnobCount();
    // The first match wins when the same pair sits on several knobs.
    for (uint32_t k = 0; k < knobs; ++k) {
        if (pairs->getValue(k * 2).getInt() == wantedId && pairs->getValue(k * 2 + 1).getInt() == index) {
            *knob = k;
            return 1;
        }
    }
    *knob = 0;
    return 0;
}

void StandardPageRemote::addParam(int32_t paramId, int32_t index)
{
    if (!pairs)
        return;
    // Id first, then index: the lookups read positions 2k and 2k + 1, so the two values must be
    // added together and in this order.
    pairs->addValue(ParamValue::fromInt(paramId));
    pairs->addValue(ParamValue::fromInt(index));
}

void StandardPageRemote::padToKnobs(uint32_t knobs)
{
    // The array test belongs in the loop condition: without an array addParam adds nothing and the
    // count stays 0, so the loop would never end. A page that is already long enough is left as it
    // is.
    while (pairs && getKnobCount() < knobs)
        addParam(kNoParam, kNoParam);
}

} // namespace ostrel_model
