// ZCDlsSynthCtlr: the panel of the General MIDI synth module (a sound bank, SF2 or DLS, played
// in sixteen parts). It loads a bank ("Load Bank"), shows the bank's path (or why the last one
// failed), chooses one instrument of the bank for each part from one shared menu, and binds the
// quality, polyphony limit ("Max CPU"), level and tuning. No editor window and no plug-in
// presets: the module's presets carry its parameters and the bank path.
//
// ZCReWireModuleCtlr: the panel of a ReWire device module, which only a project made elsewhere
// can hold (ReWire does not exist on this system): its header and a body saying so.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/ZCModuleCtlr.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>

namespace ostrel_base {
class ArrayList;
}

namespace ostrel_views {
class ZVButton;
class ZVLabel;
class ZVMenu;
class ZVMenuButton;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCDlsSynthCtlr : public ZCModuleCtlr {
public:
    static constexpr const char* kBodyNib = "DlsSynthProto";
    static constexpr int32_t kTagLoadBank = -100;
    static constexpr uint32_t kParamInstrument = 135;
    static constexpr uint32_t kPropInstrumentList = 1022;
    static constexpr uint32_t kPropBankPath = 1023;
    static constexpr uint32_t kPropBankError = 1024;
    static constexpr int32_t kParts = 16;

    ZCDlsSynthCtlr(const QString& name, const QString& title, const QString& refStr, const ostrel_base::EntityId& eid,
                   const QString& nibFile, ZCController* parent);
    ~ZCDlsSynthCtlr() override;

    void createBindings() override;
    void setupBindings() override;
    void handleEvent(ostrel_base::Event* event) override;
    void viewChangedIntValue(int32_t tag, int32_t value) override;
    void viewChangedIndexIntValue(int32_t tag, int32_t index, int32_t value, uint32_t modFlags) override;

    // The instrument list's (number, name) pairs as the shared menu of every part; pairs of
    // other classes are skipped. Each part then shows the first instrument until the module's
    // own values (asked for again here) arrive.
    void buildPatchMenu(ostrel_base::ArrayList* list);
    bool loadNewBank();
    bool loadNewBankWithOpenPanelTitle(const QString& title);
    bool loadBank(const QString& path);

    ostrel_views::ZVLabel* bankNameLabel() const { return bankNameLbl_; }
    ostrel_views::ZVButton* loadBankButton() const { return loadBankBtn_; }
    ostrel_views::ZVMenuButton* partMenu(int32_t part) const { return partMenus_[size_t(part)]; }
    const std::shared_ptr<ostrel_views::ZVMenu>& patchMenu() const { return patchMenu_; }
    int32_t patchMenusBuilt() const { return patchMenusBuilt_; }

private:
    std::array<ostrel_views::ZVMenuButton*, kParts> partMenus_{};
    ostrel_views::ZVLabel* bankNameLbl_ = nullptr;
    ostrel_views::ZVButton* loadBankBtn_ = nullptr;
    std::shared_ptr<ostrel_views::ZVMenu> patchMenu_;
    // The bank the module last reported and the one the panel last asked for: a failure names
    // the file that failed, whatever the label showed.
    QString shownPath_, requestedPath_;
    int32_t patchMenusBuilt_ = 0;
};

class ZCReWireModuleCtlr : public ZCModuleCtlr {
public:
    static constexpr const char* kBodyNib = "ReWireModuleProto";
    ZCReWireModuleCtlr(const QString& name, const QString& title, const QString& refStr,
                       const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent);
    void createBindings() override;
    bool supportsModuleSettings() override { return false; }
};

} // namespace ostrel_oc_ctl
