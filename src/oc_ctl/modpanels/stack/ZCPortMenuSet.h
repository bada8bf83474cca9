// ZCPortMenuSet: the patchbay port menus of one panel or routing box (the stack's input and
// output). Each menu button is bound to a port-reference parameter and shows the main
// controller's menu of patchbay ports of one key (port type x 10 + mode). When the interface
// domain says a key's menu was rebuilt (8001), every button of that key gets the new menu while
// the port it shows stays chosen; the module's reports of the parameter choose the item.
//
// Threads: main thread only.
#pragma once

#include <QVariant>

#include <cstdint>
#include <memory>
#include <vector>

namespace ostrel_base {
class Event;
struct ParamValue;
} // namespace ostrel_base

namespace ostrel_views {
class ZVMenu;
class ZVMenuButton;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCBindingCtlr;

class ZCPortMenuSet {
public:
    static constexpr uint32_t kPropPortMenuChanged = 8001;

    explicit ZCPortMenuSet(ZCBindingCtlr* owner) : owner_(owner) {}
    ~ZCPortMenuSet();
    ZCPortMenuSet(const ZCPortMenuSet&) = delete;
    ZCPortMenuSet& operator=(const ZCPortMenuSet&) = delete;

    // A new copy of the main controller's menu of patchbay ports of that type and mode.
    std::shared_ptr<ostrel_views::ZVMenu> menuForKey(int32_t type, int32_t mode) const;
    // Binds the button to the parameter with that menu (one model may serve several buttons)
    // and keeps it for the refreshes.
    void bind(ostrel_views::ZVMenuButton* button, int32_t paramId, int32_t type, int32_t mode,
              std::shared_ptr<ostrel_views::ZVMenu> menu);
    // Subscribes the owner to the rebuild notices (once; undone when the set goes).
    void subscribe();
    // Installs the current menu of the key in every button of that key; false when none shows it.
    bool refresh(int32_t key);
    // Whether the event is a rebuild notice; the key it names, or -1 without one.
    static bool isPortMenuNotice(ostrel_base::Event* event, int32_t* key);
    // The owner's report of a parameter: the buttons of that parameter show its first port.
    void updateParam(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value, int32_t ignoreTag);
    // A choice in the button of that tag: the port the item names (an item without one: none)
    // is the one the module holds from now on, as far as the set knows.
    void noteChoice(int32_t tag, const QVariant& object);
    int32_t refreshes() const { return refreshes_; }

private:
    struct Entry {
        ostrel_views::ZVMenuButton* button;
        int32_t key;
        uint32_t paramId;
        // The port the module holds, once the set has heard it (module id 0: none). A new menu
        // shows this port, not what the old menu showed: a port that left the patchbay shows
        // "None" while the module keeps it, and is shown chosen again when it comes back.
        bool heldKnown = false;
        int32_t heldPort = 0;
        int32_t heldModule = 0;
    };
    // Selects the item of the port (type, port id, module id); "None" when the menu has none.
    static void selectPort(ostrel_views::ZVMenuButton* button, uint32_t type, int32_t portId, int32_t moduleId);

    ZCBindingCtlr* owner_;
    std::vector<Entry> entries_;
    bool subscribed_ = false;
    int32_t refreshes_ = 0;
};

} // namespace ostrel_oc_ctl
