#pragma once
// The button box: eight on/off buttons set from the panel (or a learnt controller), each
// driving a CV output (0 or 1) and, when its state changes, sending a control change, a note
// or a program change at the start of the next cycle. Buttons in one radio group switch each
// other off. Eight labels and two stored lists of MIDI strings per button for the panel.
//
// Threads: engine domain only; render allocates only the MIDI events it sends, from the
// domain's pools.

#include "model/framework/StandardModule.h"
#include "module/midi/ItemListModule.h"

#include <cstdint>

namespace ostrel_base {
class ArrayList;
}

namespace ostrel_module {

class ButtonBox : public ItemListModule<ButtonBox, 3> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("bbox");
    static constexpr const char* kClassName = "ButtonBox";

    static constexpr const char* kRefStr = "Ostl_ButtonBox";
    static constexpr const char* kName = "Button Box";
    static constexpr const char* kShortName = "ButtonBox";
    static constexpr const char* kProtoName = "ButtonBoxProto";
    static constexpr const char* kCtlrClassName = "ZCButtonBoxCtlr";

    static constexpr uint32_t kMidiOutPort = 188;

    static constexpr uint32_t kCurrValue = 202;
    static constexpr uint32_t kMidiChannel = 35;
    static constexpr uint32_t kButtonMode = 518;
    static constexpr uint32_t kMsgType = 519;
    static constexpr uint32_t kMsgNumber = 61;
    static constexpr uint32_t kPropItemName = 1021;
    static constexpr uint32_t kPropOnString = 1029;
    static constexpr uint32_t kPropOffString = 1030;

    // Button modes 2 to 5 are the radio groups A to D.
    static constexpr int32_t kFirstRadioMode = 2;
    static constexpr int32_t kLastRadioMode = 5;
    static constexpr int32_t kMsgCc = 1;
    static constexpr int32_t kMsgNote = 2;
    static constexpr int32_t kMsgProgram = 3;

    static constexpr uint32_t kButtons = 8;
    static constexpr uint32_t kItemEntries = kButtons; // each list
    static constexpr uint32_t kLists = 3;

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);

    // --- Object and lifecycle ---
    void initSelf() override;

    // --- properties: 1021 labels, 1029 and 1030 the MIDI strings of a button on and off ---
    using StandardModule::setProperty;
    Object* getProperty(uint32_t propertyId, Object* args) override;
    Object* getIndexedProperty(uint32_t propertyId, int32_t index, Object* args) override;
    void setProperty(uint32_t propertyId, Object* value, Object* args) override;
    void setIndexedProperty(uint32_t propertyId, int32_t index, Object* value, Object* args) override;

    // --- production ---
    void paramWasSet(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue& oldValue,
                     const ostrel_base::ParamValue& newValue) override;
    void autoConnect() override {}
    void render(ostrel_model::RenderContext* context) override;

    uint32_t getLastState(uint32_t button) const { return button < kButtons ? lastState[button] : 0; }
    ostrel_base::ArrayList* getList(uint32_t which) const { return which < kLists ? lists[which] : nullptr; }

private:
    void initButtons();
    // The list of a property (0 labels, 1 on strings, 2 off strings), or -1.
    static int32_t listOf(uint32_t propertyId);

    uint32_t lastState[kButtons] = {};
};

} // namespace ostrel_module
