/*
 * Moves three XY pads towards their targets and writes their positions to six CV outputs. Changes
 * of parameter and preset reach paramWasSet and presetWasSet, which bring the positions in current
 * up to date and call updateGlide; that either jumps to the target or sets a step in glide. render
 * advances current by those steps, and storeCurrent carries moved positions to the preset and the
 * panel. initPads has to make the lookup key before handleOscEvent can match a two-float message
 * to a pad. The pad names stay apart from this, behind the property methods.
 */
#include "module/midi/TripleXY.h"

#include "base/ArrayList.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "event/OscEvent.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamDetail.h"
#include "model/framework/Port.h"
#include "model/framework/Preset.h"
#include "module/midi/GlideMath.h"
#include "module/midi/IoModuleMeta.h"
#include "module/midi/ItemLabels.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace ostrel_module {

using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::ParamValue;
using ostrel_model::MediaBuffer;
using ostrel_model::Port;
using ostrel_model::RenderContext;

namespace {

using XR = IoParamRow;

// The index is 2 x pad + axis, as render computes it: pad 1, axis 1 is index 3, "CV Out Y 2".
constexpr IoPortRow kTripleXYPorts[] = {
    {"CV Out X 1", false, Port::kTypeCv, Port::kDirOutput, 0, 219, 1, 0},
    {"CV Out Y 1", false, Port::kTypeCv, Port::kDirOutput, 1, 222, 1, 0},
    {"CV Out X 2", false, Port::kTypeCv, Port::kDirOutput, 2, 220, 1, 0},
    {"CV Out Y 2", false, Port::kTypeCv, Port::kDirOutput, 3, 223, 1, 0},
    {"CV Out X 3", false, Port::kTypeCv, Port::kDirOutput, 4, 221, 1, 0},
    {"CV Out Y 3", false, Port::kTypeCv, Port::kDirOutput, 5, 224, 1, 0},
};

// The port rows run in id order while the ports alternate X and Y, so each row carries its port's
// index: X2 (220) has 2, Y1 (222) has 1.
constexpr IoParamRow kTripleXYParams[] = {
    {TripleXY::kCurrX, "Curr X Value", XR::kFloat, 0xc, 3, -1.0f, 1.0f, 0.0f},
    {TripleXY::kCurrY, "Curr Y Value", XR::kFloat, 0xc, 3, -1.0f, 1.0f, 0.0f},
    {TripleXY::kTargX, "Targ X Value", XR::kFloat, 0xc, 3, -1.0f, 1.0f, 0.0f},
    {TripleXY::kTargY, "Targ Y Value", XR::kFloat, 0xc, 3, -1.0f, 1.0f, 0.0f},
    {TripleXY::kGlideRate, "Glide Rate", XR::kFloat, 0xc, 3, 0.0f, 100.0f, 0.0f},
    {TripleXY::kAutoCenter, "Auto Center", XR::kInt, 0x0, 3, 0, 1, 0},
    {219, "X1", XR::kPortRef, 0xc0, 1, 0, 0, 0},
    {220, "X2", XR::kPortRef, 0xc0, 1, 2, 0, 0},
    {221, "X3", XR::kPortRef, 0xc0, 1, 4, 0, 0},
    {222, "Y1", XR::kPortRef, 0xc0, 1, 1, 0, 0},
    {223, "Y2", XR::kPortRef, 0xc0, 1, 3, 0, 0},
    {224, "Y3", XR::kPortRef, 0xc0, 1, 5, 0, 0},
};

// Both arrays are indexed by axis, 0 for X and 1 for Y, the same order as the second index of
// current and glide.
constexpr uint32_t kTripleXYCurr[2] = {TripleXY::kCurrX, TripleXY::kCurrY};
constexpr uint32_t kTripleXYTarg[2] = {TripleXY::kTargX, TripleXY::kTargY};

} // namespace

ostrel_model::ModuleMeta* TripleXY::createModuleMeta(MemoryManager* mm)
{
    return buildIoModuleMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, kTripleXYPorts,
                             std::size(kTripleXYPorts), kTripleXYParams, std::size(kTripleXYParams));
}

void TripleXY::initSelf()
{
    ItemListModule::initSelf();
    initPads();
}

void TripleXY::initPads()
{
    for (uint32_t p = 0; p < kPads; ++p)
        for (uint32_t a = 0; a < 2; ++a) {
            current[p][a] = 0.0f;
            glide[p][a].start(0.0f, 0.0f);
        }
    // The key is made once and reused for each lookup, so an OSC message needs no new object. If
    // creation fails it stays null and handleOscEvent passes messages to the base.
    if (!oscLookupKey) {
        oscLookupKey = ostrel_base::Integer::create(MM(), 0);
        if (oscLookupKey)
            oscLookupKey->retain();
    }
}

void TripleXY::deInit()
{
    ostrel_base::releaseAndClear(oscLookupKey);
    ItemListModule::deInit();
}

void TripleXY::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    ItemListModule::traverse(visitor, arg);
    if (oscLookupKey)
        visitor->visit(oscLookupKey, arg);
}

// --- properties ---

Object* TripleXY::getProperty(uint32_t propertyId, Object* args)
{
    // Only the pads' names are this module's own: the rest go to the standard module's plain read.
    // Sent through the indexed read they would come back here (the base's indexed read asks the
    // virtual plain one) and recurse until the stack runs out.
    if (propertyId != kPropItemName)
        return StandardModule::getProperty(propertyId, args);
    // -1 gives no pad, which leaves itemIndexOf only args to find it from.
    return getIndexedProperty(propertyId, -1, args);
}

Object* TripleXY::getIndexedProperty(uint32_t propertyId, int32_t index, Object* args)
{
    if (propertyId != kPropItemName)
        return StandardModule::getIndexedProperty(propertyId, index, args);
    uint32_t entry = 0;
    if (!names() || !itemIndexOf(this, "TripleXY.getProp: kItemName", args, index, kPads, &entry))
        return nullptr;
    Object* name = names()->get(entry);
    log("TripleXY.getProp: kItemName index: %d value: %p\n", int(entry), static_cast<void*>(name));
    return name;
}

void TripleXY::setProperty(uint32_t propertyId, Object* value, Object* args)
{
    // Only the pads' names are this module's own: the rest go to the standard module's plain write.
    // Sent through the indexed write they would come back here (the base's indexed write asks the
    // virtual plain one) and recurse until the stack runs out.
    if (propertyId != kPropItemName) {
        StandardModule::setProperty(propertyId, value, args);
        return;
    }
    setIndexedProperty(propertyId, -1, value, args);
}

void TripleXY::setIndexedProperty(uint32_t propertyId, int32_t index, Object* value, Object* args)
{
    if (propertyId != kPropItemName) {
        StandardModule::setIndexedProperty(propertyId, index, value, args);
        return;
    }
    uint32_t entry = 0;
    // Without a valid pad the names stay as they are.
    if (!itemIndexOf(this, "TripleXY.setProperty, kItemName", args, index, kPads, &entry))
        return;
    auto* text = dynamic_cast<ostrel_base::String*>(value);
    log("TripleXY.setProperty, kItemName, index: %d name: %s\n", int(entry),
        text && text->getChars() ? text->getChars() : "");
    setItemText(names(), entry, value, MM());
}

// --- glides ---

float TripleXY::calcGlideIncrement(RenderContext* context, float from, float to, float glideBeats, float tempo)
{
    return glideIncrement(context ? context->getMsPerCtlSample() : 0.0, from, to, glideBeats, tempo);
}

// A write that ran paramWasSet would call updateGlide, which for a pad without glide calls
// storeCurrent again, without end.
void TripleXY::storeCurrent(uint32_t pad, uint32_t axis, float value)
{
    if (ostrel_model::Preset* preset = getCurrPreset())
        preset->setParamById(kTripleXYCurr[axis], pad, ParamValue::fromFloat(value));
    queueParamChange(kTripleXYCurr[axis], pad, ParamValue::fromFloat(value), 0);
}

// Works out both axes afresh from where the pad stands now, so a new X target also gives a Y glide
// under way the full time again. The tempo is read here and not in render: a tempo change reaches
// the step at the next call. As an example, one beat at 120 bpm lasts 500 ms, so at 1 ms a control
// frame a move from 0 to 1 takes steps of about 0.002.
void TripleXY::updateGlide(uint32_t pad)
{
    if (pad >= kPads)
        return;
    const float beats = getIndexedFloatParam(kGlideRate, pad);
    auto* context = dynamic_cast<RenderContext*>(getEngineContext());
    const float bpm = context ? context->getTempo() : kGlideDefaultTempo;
    for (uint32_t a = 0; a < 2; ++a) {
        const float t = getIndexedFloatParam(kTripleXYTarg[a], pad);
        if (beats >= kGlideMinBeats && std::fabs(current[pad][a] - t) > kGlideSnap) {
            glide[pad][a].start(current[pad][a], calcGlideIncrement(context, current[pad][a], t, beats, bpm));
            continue;
        }
        // A glide too short or a distance within kGlideSnap ends here: the pad lands exactly on
        // the target with no step left, and the new position is reported at once.
        glide[pad][a].start(t, 0.0f);
        current[pad][a] = t;
        storeCurrent(pad, a, t);
    }
}

void TripleXY::paramWasSet(uint32_t paramId, uint32_t index, const ParamValue& oldValue, const ParamValue& newValue)
{
    if (index < kPads) {
        switch (paramId) {
        // A position set from outside is only a new starting point, as the target still rules.
        // With Glide Rate 0 and a target of 0, setting Curr X to 0.5 ends with updateGlide putting
        // it back to 0.
        case kCurrX:
            current[index][0] = newValue.getFloat();
            updateGlide(index);
            break;
        case kCurrY:
            current[index][1] = newValue.getFloat();
            updateGlide(index);
            break;
        case kTargX:
        case kTargY:
            if (getIndexedFloatParam(kGlideRate, index) == 0.0f)
                current[index][paramId == kTargX ? 0 : 1] = getIndexedFloatParam(paramId, index);
            updateGlide(index);
            break;
        case kGlideRate:
            // Leaving a rate of 0, the pad takes its start from the Curr parameters; this has to
            // come before updateGlide, which measures the distance from current.
            if (oldValue.getFloat() == 0.0f) {
                current[index][0] = getIndexedFloatParam(kCurrX, index);
                current[index][1] = getIndexedFloatParam(kCurrY, index);
            }
            updateGlide(index);
            break;
        default:
            break;
        }
    }
    // The base hears of every change, including those whose index is no pad, and after the pad's
    // own state is up to date.
    StandardModule::paramWasSet(paramId, index, oldValue, newValue);
}

void TripleXY::presetWasSet(int32_t presetNum)
{
    StandardModule::presetWasSet(presetNum);
    for (uint32_t p = 0; p < kPads; ++p) {
        // Without glide the pad takes the preset's own position before updateGlide sends it to the
        // target. With glide it keeps the place it had: a pad at 0.2 given a target of 0.8 travels
        // there from 0.2.
        if (getIndexedFloatParam(kGlideRate, p) == 0.0f) {
            current[p][0] = getIndexedFloatParam(kCurrX, p);
            current[p][1] = getIndexedFloatParam(kCurrY, p);
        }
        updateGlide(p);
    }
}

void TripleXY::render(RenderContext* context)
{
    if (!context)
        return;
    const uint32_t frames = context->getNumCtlFrames();
    // Bypass freezes the pads rather than silencing them: the outputs repeat the present position,
    // and a glide goes on from there afterwards.
    const bool bypass = getIntParam(kBypassParamId) != 0;
    for (uint32_t p = 0; p < kPads; ++p) {
        float* out[2] = {nullptr, nullptr};
        uint32_t n = frames;
        for (uint32_t a = 0; a < 2; ++a) {
            MediaBuffer* buffer = getPortBuffer(context, Port::kTypeCv, Port::kDirOutput, 2 * p + a);
            out[a] = buffer ? buffer->getSamples() : nullptr;
            // The shorter buffer limits both axes, which keeps X and Y in step. A missing buffer
            // sets no limit, so a pad with no outputs still moves and reports its position.
            if (out[a])
                n = std::min(n, buffer->getCapacity());
        }
        const float t[2] = {getIndexedFloatParam(kTargX, p), getIndexedFloatParam(kTargY, p)};
        const float start[2] = {current[p][0], current[p][1]};
        for (uint32_t f = 0; f < n; ++f) {
            for (uint32_t a = 0; a < 2; ++a) {
                if (!bypass)
                    current[p][a] = glide[p][a].advance(current[p][a], t[a]);
                if (out[a])
                    out[a][f] = current[p][a];
            }
        }
        // Each axis is reported at most once a cycle, with its last value, however many frames it
        // moved; a pad at rest queues nothing.
        for (uint32_t a = 0; a < 2; ++a)
            if (current[p][a] != start[a])
                storeCurrent(p, a, current[p][a]);
    }
}

// --- OSC ---

void TripleXY::handleOscEvent(ostrel_event::OscEvent* event)
{
    if (!event || event->getArgType() != ostrel_event::kOscArgTwoFloats || !oscLookupKey || !getOscAssignMap()) {
        StandardModule::handleOscEvent(event);
        return;
    }
    // The hash is cut to 32 bits to fit the Integer key of the assignment map.
    oscLookupKey->setValue(int32_t(uint32_t(event->hash())));
    auto* detail = dynamic_cast<ostrel_model::ParamDetail*>(getOscAssignMap()->get(oscLookupKey));
    const uint32_t paramId = detail ? detail->getParamId() : 0;
    // An address learnt for some other parameter, or for none, is left to the base's handling.
    if (!detail || (paramId != kTargX && paramId != kTargY) || detail->getIndex() >= kPads) {
        StandardModule::handleOscEvent(event);
        return;
    }
    const uint32_t pad = detail->getIndex();
    // The first float is the learnt axis, the second the other axis of the same pad, each as
    // if it had come alone.
    handleOscAssn(paramId, pad, event->getValue());
    // If the address was learnt for Targ Y of pad 1, a message of 0.3 and -0.4 gives 0.3 to Y and
    // -0.4 to X.
    handleOscAssn(paramId == kTargX ? kTargY : kTargX, pad, event->getValue2());
}

} // namespace ostrel_module
