// ZCStackIoPanel: what the stack's input and output panels share. Their port menus show the
// main controller's patchbay port menus (key port type x 10 + mode): the panel subscribes to
// the interface domain's notice of a rebuilt key (8001) and installs the new menu in each of its
// menu buttons of that key, leaving the binding and the chosen port alone; a key it does not
// show changes nothing. The stack sends the stack's audio levels and MIDI activity here (the
// input panel takes the records of the stack's input, the output panel the rest); the interface
// tick lets the MIDI activity fade.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/modpanels/stack/ZCPortMenuSet.h"
#include "oc_ctl/panel/ZCModuleCtlr.h"
#include "views/boxes/ZVBox.h"

#include <vector>

namespace ostrel_views {
class ZVMeter;
class ZVMidiMeter;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCStackIoPanel : public ZCModuleCtlr {
public:
    static constexpr uint32_t kPropPortMenuChanged = ZCPortMenuSet::kPropPortMenuChanged;
    static constexpr int32_t kPortTypeMidi = 1;
    static constexpr int32_t kPortTypeAudio = 2;
    static constexpr int32_t kPortModeOutput = 0;
    static constexpr int32_t kPortModeInput = 1;

    ZCStackIoPanel(const QString& name, const QString& title, const QString& refStr, const ostrel_base::EntityId& eid,
                   const QString& bodyNib, ZCController* parent);
    ~ZCStackIoPanel() override;

    bool isStackTopOrMix() const override { return true; }
    bool isCollapseable() const override { return false; }
    void handleEvent(ostrel_base::Event* event) override;
    // A port-reference parameter of a port menu also selects the item of that port: the menu's
    // items and the module's value are different objects naming the same port.
    void updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                       int32_t ignoreTag) override;
    // A port chosen in a port menu is also the port the panel knows its module holds; "None"
    // (an item without a port) comes as a plain value.
    void viewChangedObjectValue(int32_t tag, int32_t index, const QVariant& object, int32_t selectionType,
                                uint32_t modFlags) override;
    void viewChangedIntValue(int32_t tag, int32_t value) override;

    // ---- meters ----
    void meterAudioLevel(float level, int32_t channel) override;
    void meterNoteNum(float noteNum, float velocity, int32_t channel) override;
    void meterNoteModifier(int32_t type, float value, int32_t channel) override;
    void meterProgEvent(int32_t type, int32_t channel) override;
    void meterCtlType(int32_t type, int32_t ctlNum, float value, int32_t channel) override;
    using ZCModuleCtlr::animate;
    void animate() override;

    // Installs the main controller's current menu of the key in every port menu of that key;
    // false when the panel shows no menu of it.
    bool refreshPortMenus(int32_t key) { return portMenus_.refresh(key); }
    // How many menu installs the rebuild notices caused.
    int32_t portMenuRefreshes() const { return portMenus_.refreshes(); }
    ostrel_views::ZVMeter* levelMeter() const { return levelMeter_; }
    ostrel_views::ZVMidiMeter* activityMeter() const { return activityMeter_; }

protected:
    // Binds a menu button to a port-reference parameter with the shared menu of its key and
    // keeps it for the refreshes.
    void setupPatchbayPortMenu(ostrel_views::ZVMenuButton* button, int32_t paramId, int32_t type, int32_t mode);
    // Subscribes to the port-menu notices (once; undone when the panel goes).
    void subscribeToPortMenuChanges() { portMenus_.subscribe(); }
    // A stack panel's level meter: no background or border, green, the range in decibels, both
    // channels at the floor.
    void setupLevelMeter(ostrel_views::ZVMeter* meter, float minDb, float maxDb, const QColor& secondBg);
    void setActivityMeter(ostrel_views::ZVMidiMeter* meter) { activityMeter_ = meter; }
    // Subscribes to a property of the stack's group (undone when the panel goes); false outside
    // a stack.
    bool subscribeToGroupProperty(uint32_t propertyId);
    ostrel_base::EntityId groupEntity() const;
    template <class T> T* bodyOutlet(const char* role) const
    {
        return bodyView() ? bodyView()->findChild<T*>(QString::fromLatin1(role)) : nullptr;
    }

private:
    ZCPortMenuSet portMenus_{this};
    std::vector<std::pair<ostrel_base::EntityId, uint32_t>> groupSubscriptions_;
    ostrel_views::ZVMeter* levelMeter_ = nullptr;
    ostrel_views::ZVMidiMeter* activityMeter_ = nullptr;
};

} // namespace ostrel_oc_ctl
