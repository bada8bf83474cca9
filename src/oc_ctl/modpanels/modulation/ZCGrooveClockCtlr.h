// ZCGrooveClockCtlr: the panel of the master clock module. It shows and edits the tempo, the
// transport (play, stop, back to the start), the bar length, the running bar and beat, the
// groove (length, range and amount), a fine tempo adjustment with its latch and range, and the
// MIDI synchronisation in and out with the time-code frame format.
//
// The panel hides what does not apply to its clock: the session's master clock has no "Lock To
// Master" switch, any other clock has no synchronisation section (the module answers which it
// is, property 1028). While an external clock drives the module the transport is disabled, and
// under MIDI clock the tempo too (parameter 422). With the latch off the fine adjustment springs
// back to no adjustment.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/ZCModuleCtlr.h"

#include <cstdint>
#include <memory>

namespace ostrel_views {
class ZVBlock;
class ZVButton;
class ZVKnob;
class ZVLabel;
class ZVMenu;
class ZVMenuButton;
class ZVMultiButton;
class ZVNumberBox;
class ZVSlider;
class ZVView;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCGrooveClockCtlr : public ZCModuleCtlr {
public:
    static constexpr uint32_t kPropIsMasterClock = 1028;
    static constexpr int32_t kEventReset = 7003;
    static constexpr int32_t kParamTempo = 245;
    static constexpr int32_t kParamCurrBeat = 1;
    static constexpr int32_t kParamCurrBar = 2;
    static constexpr int32_t kParamBeatsPerBar = 8;
    static constexpr int32_t kParamTimingOffsets = 144;
    static constexpr int32_t kParamGrooveLength = 147;
    static constexpr int32_t kParamLockToMaster = 149;
    static constexpr int32_t kParamRunState = 150;
    static constexpr int32_t kParamBpmAdjust = 151;
    static constexpr int32_t kParamAdjustRange = 152;
    static constexpr int32_t kParamAdjustLatch = 153;
    static constexpr int32_t kParamExtSyncStatus = 422;
    static constexpr int32_t kParamGrooveRange = 571;
    static constexpr int32_t kParamGrooveAmount = 572;
    static constexpr int32_t kTimingSteps = 16;
    // The zero-all-steps button: a fixed tag of its own, outside the counter's, so the bound
    // widgets keep theirs.
    static constexpr int32_t kTagZeroSteps = -40;
    // The interface domain's notice of a rebuilt patchbay port menu (its key type x 10 + mode).
    static constexpr uint32_t kPortMenuChanged = 8001;

    ZCGrooveClockCtlr(const QString& name, const QString& title, const QString& refStr,
                      const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent);
    ~ZCGrooveClockCtlr() override;

    void createBindings() override;
    void handleEvent(ostrel_base::Event* event) override;
    void viewChangedIndexIntValue(int32_t tag, int32_t index, int32_t value, uint32_t modFlags) override;
    void updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                       int32_t ignoreTag) override;
    bool supportsModuleSettings() override { return true; }
    QString moduleSettingsDirName() override { return QStringLiteral("GrooveClock"); }

    void updateBpmAdjustSlider();
    // Sets all sixteen timing offsets of the groove to 0.0 (the zero-all-steps button).
    void zeroAllSteps();
    void updateGrooveRange(int32_t bipolar);

    // Installs new filtered copies of the rebuilt shared menu of the key (10 MIDI outputs, 11
    // MIDI inputs) in the sync menus of that key, each keeping its chosen port; false for a key
    // the panel shows no menu of.
    bool refreshSyncMenus(int32_t key);
    int32_t syncMenuRefreshes() const { return syncMenuRefreshes_; }

    bool isMasterClock() const { return isMasterClock_; }
    int32_t externalSyncStatus() const { return externalSyncStatus_; }

    // A copy of a shared patchbay port menu without the internal bus ports, which cannot carry
    // a clock to or from another program.
    static std::shared_ptr<ostrel_views::ZVMenu> syncPortMenuFrom(const ostrel_views::ZVMenu* shared);

private:
    void applyMasterClock(bool master);
    void applyExternalSync(int32_t status);
    std::shared_ptr<ostrel_views::ZVMenu> syncPortMenu(int32_t mode);

    bool isMasterClock_ = false;
    bool portMenuSubscribed_ = false;
    int32_t syncMenuRefreshes_ = 0;
    int32_t externalSyncStatus_ = 0;
};

} // namespace ostrel_oc_ctl
