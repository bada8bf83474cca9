/*
 * Keeps the on/off state of eight buttons in the Curr Value parameter and turns it into CV levels
 * and MIDI events. The work is split in two: paramWasSet acts when a button is written and clears
 * the others of its radio group, while render reads the resulting values on each cycle, fills the
 * CV outputs and compares each button with lastState to find the changes that send an event.
 * Separately, the property methods use listOf to route three property ids to the stored text lists
 * and hand other ids to StandardModule.
 */
#include "module/midi/ButtonBox.h"

#include "base/ArrayList.h"
#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "event/MidiEvent.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/Port.h"
#include "module/midi/IoModuleMeta.h"
#include "module/midi/ItemLabels.h"

#include <algorithm>
#include <iterator>

namespace ostrel_module {

using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::ParamValue;
using ostrel_event::MidiEvent;
using ostrel_model::MediaBuffer;
using ostrel_model::Port;
using ostrel_model::RenderContext;

namespace {

using BR = IoParamRow;

// The fifth column is the index that render passes to getPortBuffer, so button i drives the CV row
// with index i: button 2 feeds "CV Out 3", port 353. The MIDI output is index 0 of its own type.
constexpr IoPortRow kButtonBoxPorts[] = {
    {"MIDI Out", false, Port::kTypeMidi, Port::kDirOutput, 0, ButtonBox::kMidiOutPort, 1, 0},
    {"CV Out 1", false, Port::kTypeCv, Port::kDirOutput, 0, 351, 1, 0},
    {"CV Out 2", false, Port::kTypeCv, Port::kDirOutput, 1, 352, 1, 0},
    {"CV Out 3", false, Port::kTypeCv, Port::kDirOutput, 2, 353, 1, 0},
    {"CV Out 4", false, Port::kTypeCv, Port::kDirOutput, 3, 354, 1, 0},
    {"CV Out 5", false, Port::kTypeCv, Port::kDirOutput, 4, 355, 1, 0},
    {"CV Out 6", false, Port::kTypeCv, Port::kDirOutput, 5, 356, 1, 0},
    {"CV Out 7", false, Port::kTypeCv, Port::kDirOutput, 6, 357, 1, 0},
    {"CV Out 8", false, Port::kTypeCv, Port::kDirOutput, 7, 358, 1, 0},
};

// The last three columns of an integer row are minimum, maximum and default. MIDI Msg Type runs
// from 1 to 3, the values render switches on, and starts as a control change.
constexpr IoParamRow kButtonBoxParams[] = {
    {ButtonBox::kCurrValue, "Curr Value", BR::kInt, 0xc, 8, 0, 1, 0},
    {ButtonBox::kMidiOutPort, "MIDI Dest Port", BR::kPortRef, 0xc0, 1, 0, 0, 0},
    {ButtonBox::kMidiChannel, "MIDI Channel", BR::kInt, 0x8000, 8, 1, 16, 1},
    {ButtonBox::kButtonMode, "Button Mode", BR::kInt, 0x8000, 8, 0, 5, 0},
    {ButtonBox::kMsgType, "MIDI Msg Type", BR::kInt, 0x8000, 8, 1, 3, 1},
    {ButtonBox::kMsgNumber, "CC/Note/Prog Num", BR::kInt, 0x8000, 8, 0, 127, 0},
    {351, "CV Out 1", BR::kPortRef, 0xc0, 1, 0, 0, 0},
    {352, "CV Out 2", BR::kPortRef, 0xc0, 1, 1, 0, 0},
    {353, "CV Out 3", BR::kPortRef, 0xc0, 1, 2, 0, 0},
    {354, "CV Out 4", BR::kPortRef, 0xc0, 1, 3, 0, 0},
    {355, "CV Out 5", BR::kPortRef, 0xc0, 1, 4, 0, 0},
    {356, "CV Out 6", BR::kPortRef, 0xc0, 1, 5, 0, 0},
    {357, "CV Out 7", BR::kPortRef, 0xc0, 1, 6, 0, 0},
    {358, "CV Out 8", BR::kPortRef, 0xc0, 1, 7, 0, 0},
};

// Indexed by the result of listOf, so the order must stay labels, on strings, off strings.
const char* const kButtonBoxListNames[ButtonBox::kLists] = {"ButtonBox.setProperty, kItemName",
                                                            "ButtonBox.setProperty, 1029",
                                                            "ButtonBox.setProperty, 1030"};

} // namespace

ostrel_model::ModuleMeta* ButtonBox::createModuleMeta(MemoryManager* mm)
{
    return buildIoModuleMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, kButtonBoxPorts,
                             std::size(kButtonBoxPorts), kButtonBoxParams, std::size(kButtonBoxParams));
}

void ButtonBox::initSelf()
{
    ItemListModule::initSelf();
    initButtons();
}

// Zero means off. A button whose parameter is already on at the first render therefore counts as
// changed and sends its on message.
void ButtonBox::initButtons()
{
    for (uint32_t& s : lastState)
        s = 0;
}

// --- properties ---

int32_t ButtonBox::listOf(uint32_t propertyId)
{
    // The result indexes both lists and kButtonBoxListNames; -1 tells the callers to fall back to
    // the base class.
    switch (propertyId) {
    case kPropItemName:
        return 0;
    case kPropOnString:
        return 1;
    case kPropOffString:
        return 2;
    default:
        return -1;
    }
}

Object* ButtonBox::getProperty(uint32_t propertyId, Object* args)
{
    // Only the buttons' labels and MIDI strings are this module's own: the rest go to the standard
    // module's plain read. Sent through the indexed read they would come back here (the base's
    // indexed read asks the virtual plain one) and recurse until the stack runs out.
    if (listOf(propertyId) < 0)
        return StandardModule::getProperty(propertyId, args);
    // The plain form carries no index, so -1 goes along with args and itemIndexOf works out the
    // entry from the two.
    return getIndexedProperty(propertyId, -1, args);
}

Object* ButtonBox::getIndexedProperty(uint32_t propertyId, int32_t index, Object* args)
{
    const int32_t which = listOf(propertyId);
    if (which < 0)
        return StandardModule::getIndexedProperty(propertyId, index, args);
    uint32_t entry = 0;
    ostrel_base::ArrayList* list = lists[which];
    // A missing list or an index that itemIndexOf rejects reads as null, so entry is used only
    // after it has been set.
    if (!list || !itemIndexOf(this, "ButtonBox.getProperty", args, index, kButtons, &entry))
        return nullptr;
    Object* item = list->get(entry);
    // The labels answer a copy, the MIDI strings the entry itself.
    return which == 0 && item ? item->clone() : item;
}

void ButtonBox::setProperty(uint32_t propertyId, Object* value, Object* args)
{
    // Only the buttons' labels and MIDI strings are this module's own: the rest go to the standard
    // module's plain write. Sent through the indexed write they would come back here (the base's
    // indexed write asks the virtual plain one) and recurse until the stack runs out.
    if (listOf(propertyId) < 0) {
        StandardModule::setProperty(propertyId, value, args);
        return;
    }
    setIndexedProperty(propertyId, -1, value, args);
}

void ButtonBox::setIndexedProperty(uint32_t propertyId, int32_t index, Object* value, Object* args)
{
    const int32_t which = listOf(propertyId);
    if (which < 0) {
        StandardModule::setIndexedProperty(propertyId, index, value, args);
        return;
    }
    uint32_t entry = 0;
    if (!itemIndexOf(this, kButtonBoxListNames[which], args, index, kButtons, &entry))
        return;
    if (which == 0) {
        auto* text = dynamic_cast<ostrel_base::String*>(value);
        // A value that is null or not a String is logged as empty text, which keeps a null pointer
        // away from %s.
        log("ButtonBox.setProperty, kItemName, index: %d name: %s\n", int(entry),
            text && text->getChars() ? text->getChars() : "");
    }
    setItemText(lists[which], entry, value, MM());
}

// --- production ---

void ButtonBox::paramWasSet(uint32_t paramId, uint32_t index, const ParamValue& oldValue, const ParamValue& newValue)
{
    StandardModule::paramWasSet(paramId, index, oldValue, newValue);
    // Only a write of 1 to a button goes on. The zeros written below fail this test, so clearing
    // the group cannot start another round.
    if (paramId != kCurrValue || index >= kButtons || newValue.getInt() != 1)
        return;
    const int32_t mode = getIndexedIntParam(kButtonMode, index);
    if (mode < kFirstRadioMode || mode > kLastRadioMode)
        return;
    // With buttons 0 and 3 both in mode 2 and button 0 on, setting button 3 to 1 writes 0 to
    // button 0. Buttons that are already off are skipped, which avoids needless parameter writes.
    for (uint32_t j = 0; j < kButtons; ++j)
        if (j != index && getIndexedIntParam(kButtonMode, j) == mode && getIndexedIntParam(kCurrValue, j) == 1)
            setIndexedIntParam(kCurrValue, j, 0);
}

void ButtonBox::render(RenderContext* context)
{
    if (!context)
        return;
    const uint32_t frames = context->getNumCtlFrames();
    MediaBuffer* midi = getPortBuffer(context, Port::kTypeMidi, Port::kDirOutput, 0);
    // Channels 1 to 16 become 0 to 15 for the event factories, so a setting of 10 is passed as 9.
    const uint32_t channel = uint32_t(std::clamp(getIndexedIntParam(kMidiChannel, 0), 1, 16) - 1);
    MemoryManager* mm = MM();
    for (uint32_t i = 0; i < kButtons; ++i) {
        // Any nonzero value counts as on, so a change from one nonzero value to another sends
        // nothing.
        const uint32_t s = getIndexedIntParam(kCurrValue, i) != 0 ? 1 : 0;
        // The CV level is written before the change test because the buffer needs its value on
        // every cycle, not just when the button moves. The smaller of frames and capacity keeps
        // the fill inside the buffer.
        if (MediaBuffer* out = getPortBuffer(context, Port::kTypeCv, Port::kDirOutput, i)) {
            if (float* cv = out->getSamples())
                std::fill(cv, cv + std::min(frames, out->getCapacity()), float(s));
        }
        if (s == lastState[i])
            continue;
        // Stored before the message type is looked at, so a change that yields no event is still
        // used up and is not tried again on the next cycle.
        lastState[i] = s;
        const int32_t number = std::clamp(getIndexedIntParam(kMsgNumber, i), 0, 127);
        MidiEvent* event = nullptr;
        switch (getIndexedIntParam(kMsgType, i)) {
        case kMsgCc:
            event = MidiEvent::createControlChange(mm, channel, uint32_t(number), s ? 1.0f : 0.0f);
            break;
        case kMsgNote:
            // Pressing sends full velocity 1.0, releasing a note off with velocity 0.5.
            event = s ? MidiEvent::createNoteOn(mm, channel, float(number), 1.0f)
                      : MidiEvent::createNoteOff(mm, channel, float(number), 0.5f);
            break;
        case kMsgProgram:
            // A program change has no counterpart for release, so switching off leaves event null
            // and nothing is sent.
            if (s)
                event = MidiEvent::createProgramChange(mm, channel, uint32_t(number));
            break;
        default:
            break;
        }
        if (event && frames > 0)
            addMidiOutputEv(midi, 0, event);
    }
}

} // namespace ostrel_module
