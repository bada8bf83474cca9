/*
 * Turns a step's length, gate length and repeat count into alternating on and off segments timed
 * in beats. start stores the step's values, calcSegmentLength scales them by a share read from the
 * pattern, and the timer measures that length as update feeds it beats. When the timer is due,
 * update moves segmentIndex on and restarts the timer with the next length. quietCount and
 * takeQuiet split the same work in two for frames that enter no segment: the first only asks, the
 * second moves the timer.
 */
#include "module/sequencer/GateGenerator.h"

#include "base/ArrayList.h"
#include "base/Float.h"
#include "base/Log.h"
#include "base/Visitor.h"
#include "model/framework/ClockWatcher.h"
#include "module/sequencer/SeqTimerDue.h"

#include <cmath>
#include <limits>

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_base::MemoryManager;
using ostrel_base::Object;

// ===== GatePattern =====

namespace {

ArrayList* gatePatternListOf(MemoryManager* mm, uint32_t values, float value)
{
    ArrayList* list = ArrayList::create(mm, values);
    if (!list)
        return nullptr;
    for (uint32_t i = 0; i < values; ++i)
        if (ostrel_base::Float* f = ostrel_base::Float::create(mm, value))
            list->add(f);
    return list;
}

} // namespace

GatePattern* GatePattern::create(MemoryManager* mm)
{
    GatePattern* p = ostrel_base::create<GatePattern>(mm);
    if (!p)
        return nullptr;
    p->lists = ArrayList::create(mm, kListCapacity);
    if (!p->lists)
        return p;
    p->lists->retain();
    // An empty list holds position 0, so that the list for count k sits at position k and the
    // count can serve as position.
    p->lists->add(ArrayList::create(mm, 1));
    for (uint32_t k = 1; k <= kMaxCount; ++k)
        p->lists->add(gatePatternListOf(mm, 2 * k, 1.0f / float(k)));
    return p;
}

GatePattern* GatePattern::createArp(MemoryManager* mm, uint32_t mode, uint32_t count, float spread)
{
    if (count == 0)
        return nullptr;
    GatePattern* p = ostrel_base::create<GatePattern>(mm);
    if (!p)
        return nullptr;
    p->mode = mode;
    p->lists = ArrayList::create(mm, kListCapacity);
    if (!p->lists)
        return p;
    p->lists->retain();
    // The sign of spread is dropped here. For count 4 and spread 0.8, d is 0.1 and the remainder
    // below is 1.1 - 0.8 = 0.3: seven values of 0.1 and one of 0.3 make 1.
    const float d = std::fabs(spread / float(2 * count));
    ArrayList* list = gatePatternListOf(mm, 2 * count, d);
    if (!list)
        return p;
    // One value takes what the others leave of the step, so that the values sum to 1: the
    // last note's own segment in strum and broken chord, the gap after it otherwise.
    const float remainder = (d + 1.0f) + float(-2 * int64_t(count)) * d;
    // Position 2 * count - 2 is the last on segment, 2 * count - 1 the gap after it. Modes above
    // kModeBrokenChord are treated like it, as in calcSegmentLength's default case.
    const bool onLastNote = mode == kModeStrum || mode >= kModeBrokenChord;
    const uint32_t at = onLastNote ? 2 * count - 2 : 2 * count - 1;
    list->set(at, ostrel_base::Float::create(mm, remainder));
    p->lists->add(list);
    return p;
}

void GatePattern::deInit()
{
    ostrel_base::releaseAndClear(lists);
    Object::deInit();
}

void GatePattern::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(lists, arg);
}

void GatePattern::print() { ostrel_base::outPrintf("GatePattern[mode: %u]", unsigned(mode)); }

ArrayList* GatePattern::listAt(uint32_t position) const
{
    return lists ? dynamic_cast<ArrayList*>(lists->get(position)) : nullptr;
}

double GatePattern::getSegmentValue(uint32_t index, uint32_t count) const
{
    const uint32_t held = lists ? lists->size() : 0;
    // With the default pattern's 17 lists, counts 1 to 16 pick their own list and a larger count
    // falls back to the empty list 0, giving 0.0. An arpeggio pattern has one list, which answers
    // for every count.
    ArrayList* list = listAt(held > count ? count : 0);
    auto* value = list ? dynamic_cast<ostrel_base::Float*>(list->get(index)) : nullptr;
    return value ? double(value->getValue()) : 0.0;
}

uint32_t GatePattern::getNumSegments() const
{
    ArrayList* list = listAt(0);
    return list ? list->size() : 0;
}

float GatePattern::getFirstValue() const
{
    ArrayList* list = listAt(0);
    auto* value = list ? dynamic_cast<ostrel_base::Float*>(list->get(0)) : nullptr;
    return value ? value->getValue() : 0.0f;
}

// ===== GateGenerator =====

GateGenerator* GateGenerator::create(MemoryManager* mm)
{
    GateGenerator* g = ostrel_base::create<GateGenerator>(mm);
    if (g)
        g->initGenerator();
    return g;
}

void GateGenerator::initGenerator()
{
    ostrel_base::assignRetained(timer, ClockWatcher::create(MM()));
    if (timer)
        timer->setAutoReset(0);
    ostrel_base::assignRetained(pattern, GatePattern::create(MM()));
    segmentIndex = 0;
    count = 1;
    gateLength = 0.0;
    stepLength = 0.0;
    tempo = kDefaultTempo;
    gateFraction = 0.0;
    prevGateFraction = 0.0;
}

void GateGenerator::deInit()
{
    ostrel_base::releaseAndClear(timer);
    ostrel_base::releaseAndClear(pattern);
    Object::deInit();
}

void GateGenerator::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(timer, arg);
    visitor->visit(pattern, arg);
}

void GateGenerator::print()
{
    ostrel_base::outPrintf("GateGenerator[segment: %u count: %u step: %f gate: %f]", unsigned(segmentIndex),
                           unsigned(count), stepLength, gateLength);
}

void GateGenerator::setStepParams(uint32_t newCount, double newStepLength, double newGateLength,
                                  float newGateFraction)
{
    segmentIndex = 0;
    count = newCount;
    stepLength = newStepLength;
    gateLength = newGateLength;
    // Must run before gateFraction is overwritten, or the previous value is lost.
    prevGateFraction = gateFraction;
    gateFraction = double(newGateFraction);
}

void GateGenerator::start(uint32_t newCount, double newStepLength, double newGateLength, float newGateFraction)
{
    // calcSegmentLength reads the fields stored here, so this comes before the timer starts.
    setStepParams(newCount, newStepLength, newGateLength, newGateFraction);
    if (timer)
        timer->startTimer(calcSegmentLength());
}

void GateGenerator::startFromState(uint32_t newCount, uint32_t fired, double newStepLength, double newGateLength,
                                   float newGateFraction, float currBeat, float, float timerValue)
{
    setStepParams(newCount, newStepLength, newGateLength, newGateFraction);
    if (timer)
        timer->setState(fired, currBeat, float(calcSegmentLength()), timerValue);
}

void GateGenerator::update(double beat)
{
    if (!timer)
        return;
    timer->update(beat);
    // With count 2 the segments are 0 to 3, and a timer running out in segment 3 changes nothing.
    // The index moves before the restart because calcSegmentLength works from it.
    if (ostrel_module::seqTimerDue(timer) && segmentIndex < 2 * count - 1) {
        ++segmentIndex;
        timer->restartTimer(calcSegmentLength());
    }
}

bool GateGenerator::quietCount(double beat, double* timerCount) const
{
    if (!timer) {
        *timerCount = 0.0;
        return true;
    }
    double dueAt = std::numeric_limits<double>::infinity();
    if (segmentIndex < 2 * count - 1) {
        // Any count the step timer's check takes as run out enters the next segment.
        const double length = timer->getTimerLen();
        // A timer that has fired or has a negative length needs update itself; timerCount is left
        // unwritten here.
        if (timer->getFired() || length < 0.0)
            return false;
        if (length > 0.0)
            dueAt = length - length * ostrel_module::kSeqTimerSlack;
    }
    return timer->quietCount(beat, dueAt, timerCount);
}

void GateGenerator::takeQuiet(double beat, double timerCount)
{
    if (timer)
        timer->takeQuiet(beat, timerCount);
}

void GateGenerator::reset()
{
    segmentIndex = 0;
    gateFraction = 0.0;
    prevGateFraction = 0.0;
    if (timer)
        timer->resetWithFired(0);
}

void GateGenerator::setPattern(GatePattern* newPattern) { ostrel_base::assignRetained(pattern, newPattern); }

double GateGenerator::calcSegmentLength() const
{
    if (!pattern)
        return 0.0;
    const double a = stepLength;
    const double b = gateLength;
    const double g = double(float(gateFraction));
    const uint32_t i = segmentIndex;
    const bool off = (i & 1u) != 0;
    const double r = pattern->getSegmentValue(i, count);
    // A full-length gate leaves no gap in arpeggio and broken-chord patterns: 0.99 keeps one.
    const double gFull = g == 1.0 ? kFullGateFraction : g;
    // Signed, so that for an empty list n - 2 and n - 1 are negative and match no index instead of
    // wrapping round.
    const int64_t n = int64_t(pattern->getNumSegments());
    const int64_t at = int64_t(i);
    switch (pattern->getMode()) {
    case GatePattern::kModeDivide:
        // An on/off pair adds up to r * a. With count 4, a step of 1 beat and a gate of 0.5, each
        // segment lasts 0.25 * 0.5 = 0.125 beats.
        return r * (off ? a - b : b);
    case GatePattern::kModeArpeggiate:
        return r * a * (off ? 2.0 - 2.0 * gFull : 2.0 * gFull);
    case GatePattern::kModeStrum: {
        // At 120 beats per minute s is 0.3 beats; the cap brings it down to 0.25 for a step of
        // 0.25 beats.
        float s = tempo * kStrumBeatsPerBpm;
        if (double(s) > a)
            s = float(a);
        const double sd = double(s);
        if (at == n - 2)
            return (r + double(float(a - sd))) * g * sd;
        if (at == n - 1)
            return (r + (1.0 - g) * pattern->getSegmentValue(uint32_t(n - 2), count)) * sd;
        return r * sd;
    }
    default:
        // What the gate fraction cuts from the last note goes to the gap after it, so the total
        // stays one step. For values 0.2, 0.2, 0.4, 0.2 and gFull 0.5, the last two segments are
        // 0.2 and 0.4 of the step, and all four make 1.
        if (at == n - 2)
            return r * gFull * a;
        if (at == n - 1)
            return (r + (1.0 - gFull) * pattern->getSegmentValue(uint32_t(n - 2), count)) * a;
        return r * a;
    }
}

} // namespace ostrel_model
