// The routing boxes of a stack's input and output modules. Beside the module's sockets they hold
// the stack's connections to the outside world: a menu of patchbay ports for every kind of
// signal entering (input box) or leaving (output box) the stack, and on the input side the
// stack's clock offset. Neither box grows with its sockets or collapses; the sockets sit below
// the input box's controls and above the output box's.
//
// The MIDI and audio mute buttons keep their tags but are hidden and bound to nothing: neither
// stack module has the parameters they would change, and the module refuses such a change.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/modpanels/stack/ZCPortMenuSet.h"
#include "oc_ctl/windows/routing/ZCModRoutingCtlr.h"
#include "views/boxes/ZVBox.h"

#include <QColor>
#include <QString>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <utility>

namespace ostrel_views {
class ZVButton;
class ZVLabel;
class ZVMenuButton;
class ZVNumberBox;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

// What both stack boxes share: the port menus and their refreshes, the hidden mute buttons.
class ZCStackRoutingBox : public ZCModRoutingCtlr {
public:
    static constexpr int32_t kParamMidiMute = 334;
    static constexpr int32_t kParamAudioMute = 335;

    ZCStackRoutingBox(const QString& name, const QString& title, const QString& refStr,
                      const ostrel_base::EntityId& eid, const QString& bodyNib, ZCController* parent);

    int32_t isResizeable() const override { return 0; }
    bool isCollapseable() const override { return false; }
    bool isStackTopOrMix() const override { return true; }
    void fixupPortMenus() override {}
    void handleEvent(ostrel_base::Event* event) override;
    void updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                       int32_t ignoreTag) override;
    // Installs the current menu of the key in every menu of that key (never the clock keys).
    bool refreshPortMenus(int32_t key);
    int32_t portMenuRefreshes() const { return portMenus_.refreshes(); }

protected:
    template <class T> T* bodyOutlet(const QString& role) const
    {
        return bodyView() ? bodyView()->findChild<T*>(role) : nullptr;
    }
    // Right-aligned in the white font of the stack boxes.
    void setupBoxLabel(ostrel_views::ZVLabel* label, const QString& text, bool white = true);
    // Binds the menus to their parameters with one shared model of the key.
    void bindPortMenus(std::initializer_list<std::pair<ostrel_views::ZVMenuButton*, int32_t>> menus, int32_t type,
                       int32_t mode);
    // A mute button on a parameter the module lacks: tag taken, bound to nothing, hidden.
    void keepMuteUnbound(ostrel_views::ZVButton* button);
    void paintBody();
    // The box's colours: its body, its port menus and its mute buttons (all "z3StackRouteMod").
    virtual QColor bodyColor() const;
    virtual QColor menuColor() const { return bodyColor(); }
    virtual QColor muteColor() const { return bodyColor(); }

    ZCPortMenuSet portMenus_{this};
};

class ZCGroupOutRoutingCtlr : public ZCStackRoutingBox {
public:
    static constexpr const char* kClassName = "ZCGroupOutRoutingCtlr";
    static constexpr const char* kBodyNib = "GroupOutRoutingProto";
    static constexpr int32_t kAuxSends = 8;
    static constexpr int32_t kParamClockDest = 336;
    static constexpr int32_t kParamMidiDest = 188;
    static constexpr int32_t kParamAudioDest = 193;
    static constexpr int32_t kParamCv1Dest = 351;
    static constexpr int32_t kParamAux1Dest = 8500;

    ZCGroupOutRoutingCtlr(const QString& name, const QString& title, const QString& refStr,
                          const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent);
    float topMarginForPortViews() const override { return 20.0f; }
    void createBindings() override;

    ostrel_views::ZVMenuButton* midiOutMenu() const { return midiOutMenu_; }
    ostrel_views::ZVMenuButton* audioOutMenu() const { return audioOutMenu_; }
    ostrel_views::ZVMenuButton* clockOutMenu() const { return clockOutMenu_; }
    ostrel_views::ZVMenuButton* cvOutMenu(int32_t i) const { return i >= 0 && i < 3 ? cvOutMenus_[size_t(i)] : nullptr; }
    ostrel_views::ZVMenuButton* auxMenu(int32_t i) const
    {
        return i >= 0 && i < kAuxSends ? auxMenus_[size_t(i)] : nullptr;
    }
    ostrel_views::ZVButton* midiOutMuteBtn() const { return midiOutMuteBtn_; }
    ostrel_views::ZVButton* audioOutMuteBtn() const { return audioOutMuteBtn_; }

private:
    ostrel_views::ZVLabel* groupTitleLbl_ = nullptr;
    ostrel_views::ZVLabel* midiOutLbl_ = nullptr;
    ostrel_views::ZVMenuButton* midiOutMenu_ = nullptr;
    ostrel_views::ZVButton* midiOutMuteBtn_ = nullptr;
    ostrel_views::ZVLabel* audioOutLbl_ = nullptr;
    ostrel_views::ZVMenuButton* audioOutMenu_ = nullptr;
    ostrel_views::ZVButton* audioOutMuteBtn_ = nullptr;
    ostrel_views::ZVLabel* clockOutLbl_ = nullptr;
    ostrel_views::ZVMenuButton* clockOutMenu_ = nullptr;
    std::array<ostrel_views::ZVLabel*, 3> cvOutLbls_ = {};
    std::array<ostrel_views::ZVMenuButton*, 3> cvOutMenus_ = {};
    std::array<ostrel_views::ZVLabel*, kAuxSends> auxLbls_ = {};
    std::array<ostrel_views::ZVMenuButton*, kAuxSends> auxMenus_ = {};
};

// The output box again in greys, and collapseable like a module's box. No module type names it
// as its box today; a type that does gets it by name.
class ZCMidiOutRoutingCtlr : public ZCGroupOutRoutingCtlr {
public:
    static constexpr const char* kClassName = "ZCMidiOutRoutingCtlr";

    ZCMidiOutRoutingCtlr(const QString& name, const QString& title, const QString& refStr,
                         const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent)
        : ZCGroupOutRoutingCtlr(name, title, refStr, eid, nibFile, parent)
    {
        paintBody();
    }
    bool isCollapseable() const override { return true; }

protected:
    QColor bodyColor() const override;
    QColor menuColor() const override;
};

class ZCGroupInRoutingCtlr : public ZCStackRoutingBox {
public:
    static constexpr const char* kClassName = "ZCGroupInRoutingCtlr";
    static constexpr const char* kBodyNib = "GroupInRoutingProto";
    static constexpr int32_t kParamClockSrc = 211;
    static constexpr int32_t kParamMidiSrc = 191;
    static constexpr int32_t kParamAudioSrc = 192;
    static constexpr int32_t kParamCv1Src = 337;
    static constexpr int32_t kParamClockOffsetBuffers = 617;
    static constexpr int32_t kParamClockOffsetMs = 618;

    ZCGroupInRoutingCtlr(const QString& name, const QString& title, const QString& refStr,
                         const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent);
    float topMarginForPortViews() const override { return 114.0f; }
    void createBindings() override;

    ostrel_views::ZVMenuButton* clockInMenu() const { return clockInMenu_; }
    ostrel_views::ZVMenuButton* midiInMenu() const { return midiInMenu_; }
    ostrel_views::ZVMenuButton* audioInMenu() const { return audioInMenu_; }
    ostrel_views::ZVMenuButton* cvInMenu(int32_t i) const { return i >= 0 && i < 3 ? cvInMenus_[size_t(i)] : nullptr; }
    ostrel_views::ZVNumberBox* clkOffsetBuffersNumBox() const { return clkOffsetBuffersNumBox_; }
    ostrel_views::ZVNumberBox* clkOffsetMsNumBox() const { return clkOffsetMsNumBox_; }
    ostrel_views::ZVButton* midiInMuteBtn() const { return midiInMuteBtn_; }
    ostrel_views::ZVButton* audioInMuteBtn() const { return audioInMuteBtn_; }

private:
    ostrel_views::ZVLabel* groupTitleLbl_ = nullptr;
    ostrel_views::ZVLabel* clockInLbl_ = nullptr;
    ostrel_views::ZVMenuButton* clockInMenu_ = nullptr;
    ostrel_views::ZVLabel* midiInLbl_ = nullptr;
    ostrel_views::ZVMenuButton* midiInMenu_ = nullptr;
    ostrel_views::ZVButton* midiInMuteBtn_ = nullptr;
    ostrel_views::ZVLabel* audioInLbl_ = nullptr;
    ostrel_views::ZVMenuButton* audioInMenu_ = nullptr;
    ostrel_views::ZVButton* audioInMuteBtn_ = nullptr;
    std::array<ostrel_views::ZVLabel*, 3> cvInLbls_ = {};
    std::array<ostrel_views::ZVMenuButton*, 3> cvInMenus_ = {};
    ostrel_views::ZVLabel* clkOffsetBuffersLbl_ = nullptr;
    ostrel_views::ZVNumberBox* clkOffsetBuffersNumBox_ = nullptr;
    ostrel_views::ZVLabel* clkOffsetMsLbl_ = nullptr;
    ostrel_views::ZVNumberBox* clkOffsetMsNumBox_ = nullptr;
};

} // namespace ostrel_oc_ctl
