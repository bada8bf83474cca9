#pragma once
// The logic side of a knob box, in an engine domain: it steps the selected stack, the module
// the stack holds for this box, and the module's remote page and section; a knob sets the
// parameter at its place on the page, a button the button parameter. After each move it
// publishes a RemoteStatus (property 8005, the status window's record) and, for an OSC box,
// sends the names and values of the page to the box's navigation peer ("/1/..." addresses);
// a module's changed value shows on its knob ("/1/knobValue<n>", "/1/fader<n>").
//
// Events from the knob dispatch: 7530 / 7532 step the stack back / forward, or, carrying
// the new manager index, tell this manager it stopped / started being the current one;
// 7536..7541 previous / next module, page, section; 7547 knob [index, value, kind]; 7548
// button [index, value]; 7549 the navigation peer (the base keeps it).
//
// Threads: the engine's render thread. Feedback and status objects come from the engine's
// memory manager; lines go to the domain's log ring.

#include "model/remote/RemoteManagerBase.h"

namespace ostrel_event {
class OscEvent;
}

namespace ostrel_model {

class KnobControllerSpec;
class RemoteStatus;

class KnobRemoteManager : public RemoteManagerBase {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("knrm");
    static constexpr uint32_t kPropStatus = 8005;
    static constexpr uint32_t kPropUnanswered = 8002;
    static constexpr uint32_t kButtonsPerPage = 8;
    static constexpr uint32_t kOscSetupType = 6;

    static KnobRemoteManager* make(ostrel_base::MemoryManager* mm, KnobControllerSpec* spec, uint32_t index);

    // --- Entity ---
    // 8005: a new RemoteStatus (null without a stack and module); 8002: null.
    ostrel_base::Object* getProperty(uint32_t propertyId, ostrel_base::Object* args) override;
    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;

    // --- RemoteManagerBase ---
    uint32_t isKnobSurface() override { return 1; }
    void update(RenderContext*) override {}
    // Stack 0 and the module it holds for this box.
    void resetNavigation() override;
    void refreshFeedback() override;
    void sendFeedback() override;
    void publishStatus() override;
    // The module moved its page or section for this box: the box shows the new one.
    void pageChanged(uint32_t pageIndex) override;
    void sectionChanged(uint32_t sectionIndex) override;
    void updateKnob(uint32_t knob, const ostrel_base::ParamValue& value, uint32_t valueKind, float position) override;
    // A MIDI box: knob `knob`'s controller with `position` (0 to 1) to the box's output.
    void sendKnobPosition(uint32_t knob, float position);

    // --- knob box operations ---
    virtual void sendOscFeedback();
    virtual void selectGroup(uint32_t autoScale, float value);
    virtual void selectModuleByValue(uint32_t autoScale, float value);
    virtual void selectModuleAt(int32_t index);
    virtual void selectPage(uint32_t autoScale, float value);
    virtual void selectSection(uint32_t autoScale, float value);
    virtual void setParam(uint32_t knobIndex, uint32_t valueKind, float value);
    virtual void setButtonParam(uint32_t index, float value);

    void selectPrevGroup();
    void selectNextGroup();
    void selectPrevModule();
    void selectNextModule();
    void selectPrevPage();
    void selectNextPage();
    void selectPrevSection();
    void selectNextSection();
    // What the box is on now, or null without a stack and module (autoreleased).
    RemoteStatus* getRemoteHudStatus();
    // Sends `event` through the engine to the navigation peer (nothing until one is known).
    void sendOscToNav(ostrel_event::OscEvent* event);
    bool isOscBox() const;
    uint32_t getFeedbackCount() const { return feedbackCount; }

    uint32_t getTypeCode() const override { return kTypeCode; }

private:
    void sendText(const char* address, const char* text);
    void sendFloat(const char* address, float value);
    // The module the current stack holds for this box (the first one when it holds none).
    void takeGroupsModule();
    void handleStackEvent(ostrel_base::Event* event, bool forward);

    // Messages sent to the navigation peer so far.
    uint32_t feedbackCount = 0;
};

} // namespace ostrel_model
