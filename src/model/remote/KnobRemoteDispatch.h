#pragma once
// The device side of a knob box. A navigation button pressed (value exactly 1.0: an OSC
// button's press, a MIDI button's controller at 127) steps the stack, module, page or
// section of the current manager; a knob sets the parameter of its place on the page
// (7547: knob, value, kind) and a button its button parameter (7548: button, value). The
// "Stack Select" knob chooses among the managers of several engines. The first sender of a
// navigation or an edit message becomes the address the managers send their feedback to
// (7549, 7550).
//
// Stack steps: with several managers the stack buttons move between them, telling the old
// one (7530) and the new one (7532) with the new index as payload; with one manager, the
// case of an application with one engine, they ask it to step its stack (7530 back, 7532
// forward, no payload).
//
// Threads: the dispatcher's thread.

#include "model/remote/RemoteDispatch.h"

namespace ostrel_model {

class KnobControllerSpec;

class KnobRemoteDispatch : public RemoteDispatch {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("knrd");

    // Events to the managers.
    static constexpr uint32_t kRmStackBack = 7530;
    static constexpr uint32_t kRmStackForward = 7532;
    static constexpr uint32_t kRmPrevModule = 7536;
    static constexpr uint32_t kRmNextModule = 7537;
    static constexpr uint32_t kRmPrevPage = 7538;
    static constexpr uint32_t kRmNextPage = 7539;
    static constexpr uint32_t kRmPrevSection = 7540;
    static constexpr uint32_t kRmNextSection = 7541;
    static constexpr uint32_t kRmSetParam = 7547;
    static constexpr uint32_t kRmSetButtonParam = 7548;
    static constexpr uint32_t kRmNavOscAddr = 7549;
    static constexpr uint32_t kRmEditOscAddr = 7550;

    static KnobRemoteDispatch* make(ostrel_base::MemoryManager* mm, KnobControllerSpec* spec, uint32_t broadcast,
                                    ostrel_base::HashMap* sources, ostrel_base::HashMap* destinations);

    void handleMidiEvent(ostrel_base::Object* source, ostrel_event::MidiEvent* event) override;
    // `argument` is the sender's IpPortAddr. Messages for another port are not this box's.
    void handleOscEvent(ostrel_base::Event* event, ostrel_base::Object* argument) override;
    void update(RenderContext*) override {}

    // A 0..1 control spread over the managers (controlKind not 0), or the index itself.
    void selectManagerFromValue(uint32_t controlKind, float value);
    void setParam(uint32_t index, uint32_t controlKind, float value);
    void setButtonParam(uint32_t index, int32_t value);

    uint32_t getControlCount() const { return controlCount; }
    uint32_t getTypeCode() const override { return kTypeCode; }

private:
    KnobControllerSpec* knobSpec() const;
    // The controls of keys 5..12 and the knobs and buttons: navigation only when `pressed`;
    // `value` is the button's value; `sourceAddr` may be null (MIDI).
    void handleControl(ostrel_base::Event* event, bool pressed, float value, ostrel_base::Object* sourceAddr);
    // The navigation key (5..12) whose control matches, or 0.
    uint32_t navigationKey(ostrel_base::Event* event);
    void navigate(uint32_t key);
    void stepManager(int32_t step);
    void switchManager(uint32_t index);
    // The first sender becomes the managers' feedback address (`slot` navOscAddr or editOscAddr).
    void noteSender(IpPortAddr*& slot, uint32_t code, ostrel_base::Object* sourceAddr);

    uint32_t controlCount = 8;
};

} // namespace ostrel_model
