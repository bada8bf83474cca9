/*
 * Builds the switches' definitions and runs their shared render, which chooses a selection for
 * each control frame and copies the selected signal through. The base class does this for all
 * three routings; the sized template adds a stored size, set after initialization or on loading.
 * Trigger value, beat count and clock watcher belong to the module, so edges and beats carry over
 * between cycles. The selection itself lives in Switch Value: render starts from it and writes the
 * last frame's result back.
 */
#include "module/midi/CvSwitches.h"

#include "base/Event.h"
#include "base/Integer.h"
#include "base/SaturatingCast.h"
#include "base/String.h"
#include "model/framework/ClockWatcher.h"
#include "module/midi/IoModuleMeta.h"

#include <cstring>

namespace ostrel_module {

using ostrel_model::ClockWatcher;
using ostrel_model::Port;

namespace {

// Indexed by k below kMaxRouted, so raising that limit means extending these two tables first.
constexpr const char* cvSwitchInNames[] = {"CV In 1", "CV In 2", "CV In 3", "CV In 4",
                                           "CV In 5", "CV In 6", "CV In 7", "CV In 8"};
constexpr const char* cvSwitchOutNames[] = {"CV Out 1", "CV Out 2", "CV Out 3", "CV Out 4",
                                            "CV Out 5", "CV Out 6", "CV Out 7", "CV Out 8"};
constexpr const char* cvSwitchLetterNames[] = {"CV In A", "CV In B", "CV In C", "CV In D"};
constexpr uint32_t cvSwitchSearchAbove = 1;

// The value after the last of `m` selections is the first.
inline int32_t cvSwitchAdvance(int32_t sel, uint32_t m) { return sel + 1 >= int32_t(m) || sel < 0 ? 0 : sel + 1; }

} // namespace

// The common rows come first, then those of the routing. The CV input indices set here are the
// ones render asks for: 0 is the trigger, 1 the program, and signals start at 2. Changing one side
// alone would make render read another port.
ostrel_model::ModuleMeta* CvSwitchBase::buildMeta(ostrel_base::MemoryManager* mm, Routing routing, uint32_t size,
                                                  const char* refStr, const char* shortName, const char* protoName,
                                                  const char* ctlrClassName)
{
    // The clamp keeps the rows within the arrays. With n = 8 and many inputs, the ports take 3 + 8
    // + 1 = 12 rows and the parameters 7 + 8 + 1 = 16, exactly the room there is.
    const uint32_t n = std::clamp(size, 1u, kMaxRouted);
    IoPortRow ports[4 + kMaxRouted];
    IoParamRow params[7 + kMaxRouted + 1];
    uint32_t np = 0, nq = 0;
    ports[np++] = {"Clock In", false, Port::kTypeClock, Port::kDirInput, 0, kClockInPort, 1, 0};
    ports[np++] = {"Trig In", false, Port::kTypeCv, Port::kDirInput, 0, kTrigInPort, 1, 0};
    ports[np++] = {"CV Prog In", false, Port::kTypeCv, Port::kDirInput, 1, kProgInPort, 1, 0};
    params[nq++] = {kSwitchModeParam, "Switch Mode", IoParamRow::kInt, 0x0, 0, 0, 2, 0};
    params[nq++] = {kBeatLengthParam, "Beat Length", IoParamRow::kInt, 0x0, 0, 1, 1000, 4};
    params[nq++] = {kProgRangeParam, "Prog Range", IoParamRow::kInt, 0x0, 0, 0, 2, 0};
    params[nq++] = {kSwitchValueParam, "Switch Value", IoParamRow::kInt, 0x104, 0, 0, float(n - 1), 0};
    params[nq++] = {kClockInPort, "Clock In Port", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0};
    params[nq++] = {kTrigInPort, "Trig In", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0};
    params[nq++] = {kProgInPort, "CV Prog In", IoParamRow::kPortRef, 0xC0, 1, 1, 0, 0};
    switch (routing) {
    case kFourToOne:
        for (uint32_t k = 0; k < 4; ++k) {
            ports[np++] = {cvSwitchLetterNames[k], false, Port::kTypeCv, Port::kDirInput, k + 2,
                           CvSwitch::kCvInAPort + k, 1, 0};
            params[nq++] = {CvSwitch::kCvInAPort + k, cvSwitchLetterNames[k], IoParamRow::kPortRef, 0xC0, 1,
                            float(k + 2), 0, 0};
        }
        ports[np++] = {"CV Out", false, Port::kTypeCv, Port::kDirOutput, 0, kCvOutPort, 1, 0};
        break;
    case kManyToOne:
        for (uint32_t k = 0; k < n; ++k) {
            ports[np++] = {cvSwitchInNames[k], false, Port::kTypeCv, Port::kDirInput, k + 2, kFirstInPort + k, 1, 0};
            params[nq++] = {kFirstInPort + k, cvSwitchInNames[k], IoParamRow::kPortRef, 0xC0, 1, float(k + 2), 0, 0};
        }
        ports[np++] = {"CV Out", false, Port::kTypeCv, Port::kDirOutput, 0, kCvOutPort, 1, 0};
        params[nq++] = {kCvOutPort, "CV Out", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0};
        break;
    case kOneToMany:
        ports[np++] = {"Cv In", false, Port::kTypeCv, Port::kDirInput, 2, kFirstInPort, 1, 0};
        params[nq++] = {kFirstInPort, "CV In", IoParamRow::kPortRef, 0xC0, 1, 2, 0, 0};
        for (uint32_t k = 0; k < n; ++k) {
            ports[np++] = {cvSwitchOutNames[k], false, Port::kTypeCv, Port::kDirOutput, k, kFirstOutPort + k, 1, 0};
            params[nq++] = {kFirstOutPort + k, cvSwitchOutNames[k], IoParamRow::kPortRef, 0xC0, 1, float(k), 0, 0};
        }
        break;
    }
    return buildIoModuleMeta(mm, {CvSwitch::kName, shortName, refStr, protoName, ctlrClassName}, ports, np, params,
                             nq);
}

// Range 1 maps 0..1, range 2 takes a selection number counted from 1, and other ranges map -1..1.
// With m = 4, x = 0 in range 0 gives (0 + 1) * 4 / 2 = 2, and x = 3 in range 2 also gives 2. The
// top of ranges 0 and 1 gives m, one past the last selection, and NaN in range 2 gives -1, so
// callers must clamp.
int32_t CvSwitchBase::progValue(int32_t range, float x, uint32_t m)
{
    const double v = double(x);
    const double top = double(m);
    // The comparisons keep NaN as it is, and the saturating conversion takes it as 0.
    auto clamp = [](double value, double lo, double hi) { return value < lo ? lo : (value > hi ? hi : value); };
    switch (range) {
    case 1: return ostrel_base::saturatingInt(clamp(v, 0.0, 1.0) * top);
    case 2: return ostrel_base::saturatingInt(clamp(v, 1.0, top)) - 1;
    default: return ostrel_base::saturatingInt((clamp(v, -1.0, 1.0) + 1.0) * top / 2.0);
    }
}

// Releasing an earlier watcher first lets the module be initialized again without leaking it. The
// size returns to 4, so a creator has to set its own size afterwards.
void CvSwitchBase::initSelf()
{
    StandardModule::initSelf();
    beatCount = 0;
    lastTrig = 0.0f;
    switchSize = kDefaultSize;
    ostrel_base::releaseAndClear(clockWatcher);
    clockWatcher = ClockWatcher::create(MM());
    if (clockWatcher)
        clockWatcher->retain();
}

void CvSwitchBase::deInit()
{
    ostrel_base::releaseAndClear(clockWatcher);
    StandardModule::deInit();
}

void CvSwitchBase::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    StandardModule::traverse(visitor, arg);
    if (clockWatcher)
        visitor->visit(clockWatcher, arg);
}

void CvSwitchBase::handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2)
{
    StandardModule::handleEvent(event, result1, result2);
    if (event && (event->getType() == kClockWasReset || event->getType() == kSequencerReset))
        reset();
}

void CvSwitchBase::autoConnect()
{
    setPortRefParamToGroupPort(kClockInPort, Port::kTypeClock, 0, Port::kDirOutput, cvSwitchSearchAbove);
}

void CvSwitchBase::reset()
{
    StandardModule::reset();
    // The watcher forgets its previous beat; the partly counted Beat Length stays.
    if (clockWatcher)
        clockWatcher->resetWithFired(1);
    // Sequenced takes its selection from the program input anyway, and Manual keeps the one that
    // was set.
    if (getIntParamByOffset(kSwitchModeOffset) == kClocked)
        setIntParam(kSwitchValueParam, 0);
}

// Sizes 3, 5, 6 and 7 pass too, though no type identifier names them. A stored 12 under
// Ostl_CvSwitch8 is logged and becomes 8.
void CvSwitchBase::takeStreamedSize(uint32_t n, uint32_t typeSize, const char* className)
{
    if (n >= 2 && n <= kMaxRouted) {
        switchSize = n;
        return;
    }
    logWarning("%s, stored size %u outside 2..8, the type's size %u taken\n", className, n, typeSize);
    switchSize = typeSize;
}

// Selection and copying share one loop over the frames, so a switch takes effect at the exact
// control frame of its edge or beat, not at the next cycle.
void CvSwitchBase::render(ostrel_model::RenderContext* context)
{
    if (!context)
        return;
    const Routing routing = routingKind();
    const uint32_t m = routing == kFourToOne ? 4 : std::clamp(switchSize, 1u, kMaxRouted);
    const uint32_t n = context->getNumCtlFrames();
    const ClockView clock = clockView(getPortBuffer(context, Port::kTypeClock, Port::kDirInput, 0));
    const CvView trig = cvView(getPortBuffer(context, Port::kTypeCv, Port::kDirInput, 0));
    const CvView prog = cvView(getPortBuffer(context, Port::kTypeCv, Port::kDirInput, 1));
    // The switched signals: inputs and one output, or one input and the outputs.
    CvView ins[kMaxRouted];
    CvView outs[kMaxRouted];
    uint32_t routed = 0;
    if (routing == kOneToMany) {
        ins[0] = cvView(getPortBuffer(context, Port::kTypeCv, Port::kDirInput, 2));
        routed = m;
        for (uint32_t k = 0; k < m; ++k) {
            outs[k] = cvView(getPortBuffer(context, Port::kTypeCv, Port::kDirOutput, k));
            // Every output that is not selected in a frame carries 0 in that frame.
            zeroCv(outs[k], n);
        }
    } else {
        routed = m;
        for (uint32_t k = 0; k < m; ++k)
            ins[k] = cvView(getPortBuffer(context, Port::kTypeCv, Port::kDirInput, k + 2));
        outs[0] = cvView(getPortBuffer(context, Port::kTypeCv, Port::kDirOutput, 0));
    }
    const int32_t mode = getIntParamByOffset(kSwitchModeOffset);
    const int32_t beatLength = std::max(1, getIntParamByOffset(kBeatLengthOffset));
    const int32_t progRange = getIntParamByOffset(kProgRangeOffset);
    const int32_t sv = getIntParamByOffset(kSwitchValueOffset);
    int32_t count = beatCount;
    if (n == 0)
        return;
    const bool clamped = routing != kFourToOne;
    // Copies one frame. The four-input switch treats whatever is not 0, 1 or 2 as input D, so -1
    // and 7 both give D; the sized switches copy nothing for a selection outside their size.
    // Writes stop at the output view's own length.
    auto route = [&](uint32_t i, int32_t sel) {
        if (routing == kFourToOne) {
            const uint32_t k = sel >= 0 && sel < 3 ? uint32_t(sel) : 3;
            if (i < outs[0].frames)
                outs[0].samples[i] = cvAt(ins[k], i);
        } else if (sel >= 0 && uint32_t(sel) < routed) {
            if (routing == kManyToOne) {
                if (i < outs[0].frames)
                    outs[0].samples[i] = cvAt(ins[sel], i);
            } else if (i < outs[sel].frames) {
                outs[sel].samples[i] = cvAt(ins[0], i);
            }
        }
    };
    int32_t sel = sv;
    if (mode == kSequenced) {
        for (uint32_t i = 0; i < n; ++i) {
            const float t = cvAt(trig, i);
            // An edge is a step from zero or below to above zero. As lastTrig outlives the cycle,
            // a held gate counts once: 0, 0.5, 1, 0 has one edge, at 0.5.
            const bool edge = t > 0.0f && lastTrig <= 0.0f;
            int32_t v = progValue(progRange, cvAt(prog, i), m);
            if (clamped) {
                // Only the step from the last input wraps; the top of a program range (one past
                // the last before the clamp) steps beyond it and the clamp keeps the last input.
                if (edge)
                    v = v == int32_t(m) - 1 ? 0 : v + 1;
                sel = std::clamp(v, 0, int32_t(m) - 1);
            } else {
                // Here the clamp comes before the step: a program value of 4 becomes 3, and an
                // edge then wraps it to 0, where a sized switch of four would stay on 3.
                sel = std::clamp(v, 0, 3);
                if (edge)
                    sel = cvSwitchAdvance(sel, 4);
            }
            lastTrig = t;
            route(i, sel);
        }
    } else {
        const bool clocked = mode == kClocked && clockWatcher;
        for (uint32_t i = 0; i < n; ++i) {
            if (clocked) {
                clockWatcher->update(i < clock.frames ? clock.beats[i] : 0.0);
                // The count rises only on a new beat, since && skips it otherwise. With Beat
                // Length 4 the fourth beat advances; >= also catches a length lowered below the
                // beats already counted.
                if (clockWatcher->isNewBeat() && ++count >= beatLength) {
                    count = 0;
                    sel = cvSwitchAdvance(sel, m);
                }
            }
            const float t = cvAt(trig, i);
            // Tested apart from the beat, so an edge and a due beat in one frame advance by two.
            if (t > 0.0f && lastTrig <= 0.0f)
                sel = cvSwitchAdvance(sel, m);
            lastTrig = t;
            // A stored value past the end is pulled in: with m = 8, 9 becomes 7 and is written
            // back below.
            if (clamped)
                sel = std::clamp(sel, 0, int32_t(m) - 1);
            route(i, sel);
        }
        beatCount = count;
    }
    // Writing only on a difference avoids queueing a parameter change in every cycle.
    if (sv != sel)
        setIntParam(kSwitchValueParam, sel);
}

// --- the sized switches ---

template <class Derived>
uint32_t SizedCvSwitch<Derived>::sizeForRefStr(ostrel_base::String* refStr)
{
    const char* text = refStr ? refStr->getChars() : nullptr;
    // Only the sizes in kSizes are compared. CvSwitch2 lists 2 and 8, so Ostl_CvSwitch4 matches
    // nothing and gets its 4 from the default.
    for (uint32_t size : Derived::kSizes)
        if (text && std::strcmp(text, Derived::refStrFor(size)) == 0)
            return size;
    return CvSwitchBase::kDefaultSize;
}

template <class Derived>
void SizedCvSwitch<Derived>::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    CvSwitchBase::initFromStream(in, refNum);
    in->nextSegment();
    // A segment that ends before the size is a switch of the default size.
    const uint32_t n = in->readUIntOrDefault(CvSwitchBase::kDefaultSize);
    this->takeStreamedSize(n, sizeForRefStr(this->getRefStr()), Derived::kClassName);
    this->logAt(ostrel_base::kLogTrace, "%s.initFromStream, size: %d\n", Derived::kClassName,
                int(this->getSwitchSize()));
}

template <class Derived>
void SizedCvSwitch<Derived>::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    CvSwitchBase::writeToStream(out);
    // The size is the only field after the header; a further one must raise kSizedSegmentSize and
    // be read in the same order by initFromStream.
    out->writeSegmentHeader(this, kSizedSegmentSize);
    out->writeUInt(this->getSwitchSize());
    this->logAt(ostrel_base::kLogTrace, "%s.writeToStream, size: %d\n", Derived::kClassName,
                int(this->getSwitchSize()));
}

template <class Derived>
ostrel_base::Object* SizedCvSwitch<Derived>::getProperty(uint32_t propertyId, ostrel_base::Object* args)
{
    if (propertyId == CvSwitchBase::kPropSwitchSize)
        return ostrel_base::Integer::create(this->MM(), int32_t(this->getSwitchSize()));
    return CvSwitchBase::getProperty(propertyId, args);
}

// The template's members are defined in this source file, so each sized switch needs its
// instantiation here to link elsewhere.
template class SizedCvSwitch<CvSwitch2>;
template class SizedCvSwitch<CvSwitchOut>;

ostrel_model::ModuleMeta* CvSwitch::createModuleMeta(ostrel_base::MemoryManager* mm)
{
    return buildMeta(mm, kFourToOne, 4, kRefStr, kShortName, kProtoName, kCtlrClassName);
}

// sizeForRefStr searches through these strings, so each size in kSizes needs its own. Other sizes
// share the identifier of the default size 4.
const char* CvSwitch2::refStrFor(uint32_t size)
{
    switch (size) {
    case 2: return "Ostl_CvSwitch2";
    case 8: return "Ostl_CvSwitch8";
    default: return "Ostl_CvSwitch4";
    }
}

const char* CvSwitchOut::refStrFor(uint32_t size)
{
    switch (size) {
    case 2: return "Ostl_CvSwitchOut2";
    case 4: return "Ostl_CvSwitchOut4";
    case 8: return "Ostl_CvSwitchOut8";
    default: return "Ostl_CvSwitchOut4";
    }
}

} // namespace ostrel_module
