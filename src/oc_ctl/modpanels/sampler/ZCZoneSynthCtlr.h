// ZCZoneSynthCtlr: the zone panel of a synth zone (zone type 0). Beside the zone column's mix
// strip its sample strip holds a box that shows one of five pages ("Main", "Env", "Mod", "MIDI",
// "Misc"), chosen with a tab row bound to the module-wide "Synth Tabs" (681, index 0) so that
// every zone shows the same page. Every other control is bound to a zone parameter at the zone's
// index and follows the zone when it is renumbered.
//
// One number box serves both loop end (5014) and loop length (5015): it carries two hand-made
// bindings on consecutive tags, and the zone's "Sample Bounds Mode" (5011) decides which of them
// holds the box's tag and its view spec, and where the start and loop widgets stand.
//
// The sample-kit part (ZCSkZoneCtlr) derives from it with its own layout and a sixth page.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/modpanels/sampler/ZCZoneCtlr.h"

#include <memory>
#include <vector>

namespace ostrel_model {
class ParamBinding;
class ViewSpec;
} // namespace ostrel_model

namespace ostrel_views {
class ZVBevel;
class ZVBox;
class ZVKeyboard;
class ZVMultiButton;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

// What a zone panel asks its parent for the modulation menus every zone shares; a parent that
// has none leaves the menus empty.
class ZCZoneModMenus {
public:
    virtual ~ZCZoneModMenus() = default;
    virtual std::shared_ptr<ostrel_views::ZVMenu> modSourceMenu() = 0;
    virtual std::shared_ptr<ostrel_views::ZVMenu> modDestMenu() = 0;
};

class ZCZoneSynthCtlr : public ZCZoneCtlr {
public:
    static constexpr uint32_t kParamSynthTabs = 681;
    static constexpr uint32_t kParamTune = 5005;
    static constexpr uint32_t kParamIntervalOffset = 5006;
    static constexpr uint32_t kParamOctaveOffset = 5007;
    static constexpr uint32_t kParamBoundsMode = 5011;
    static constexpr uint32_t kParamLoopEnd = 5014;
    static constexpr uint32_t kParamLoopLength = 5015;
    static constexpr uint32_t kParamMinNote = 5028;
    static constexpr uint32_t kParamMaxNote = 5029;
    static constexpr uint32_t kParamMinVelocity = 5030;
    static constexpr uint32_t kParamMaxVelocity = 5031;
    static constexpr uint32_t kParamSpeed = 5055;
    static constexpr uint32_t kParamSpeedPitchMode = 5056;
    static constexpr uint32_t kParamScrub = 5068;
    static constexpr uint32_t kParamLockToRecTap = 5070;
    static constexpr int32_t kNumSynthPages = 5;

    ZCZoneSynthCtlr(const QString& moduleName, const ostrel_base::EntityId& eid, ZCController* parent,
                    const QString& refStr, uint32_t zoneIndex);
    ~ZCZoneSynthCtlr() override;

    // ---- hooks ----
    void loadPrimaryNib() override;
    void setupUiComponents() override;
    void updateIndexesForAllBindings() override;
    void removeFromSuperviews() override {}
    void scrubPlayToLoc(float loc) override;
    void setupAccordingToMajorMode() override;
    virtual void setupForMajorMode(int32_t /*mode*/) {}
    virtual void setupTabs();
    virtual void layoutBevels();
    ZVZoneListItem* zoneListItem() override;

    // ---- pages ----
    virtual void showSynthTab(int32_t tab);
    ostrel_views::ZVMultiButton* synthPanelTabs() const { return synthPanelTabs_; }
    ostrel_views::ZVBox* currentPage() const { return currSynthBox_; }
    // Page by number in this panel's order (null when the layout lacks it).
    virtual ostrel_views::ZVBox* page(int32_t tab) const;
    ostrel_views::ZVBox* synthPanelBox() const { return synthPanelBox_; }

    // ---- loop end and length ----
    void setBoundsMode(int32_t mode) override;
    virtual void updateLayoutForBoundsMode(int32_t mode);
    int32_t boundsMode() const { return boundsMode_; }
    int32_t loopEndTag() const { return loopEndTag_; }
    int32_t loopLengthTag() const { return loopLengthTag_; }
    ostrel_model::ParamBinding* loopEndBinding() const { return loopEndBinding_; }
    ostrel_model::ParamBinding* loopLengthBinding() const { return loopLengthBinding_; }

    // ---- speed and pitch ----
    void updateTuningRange();
    void updateOctaveLabels();

    // ---- reports ----
    void viewChangedIntValue(int32_t tag, int32_t value) override;
    void viewChangedFloatValue(int32_t tag, float value) override;
    void updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                       int32_t ignoreTag) override;

    // A widget of the layout by its outlet name (tests and subclasses).
    QWidget* widget(const char* role) const { return outlet(role); }
    ostrel_views::ZVBevel* bevel(int i) const { return i >= 0 && i < 3 ? bevels_[i] : nullptr; }
    // Every binding this panel made at the zone index, in order (the base's not included).
    const std::vector<int32_t>& zoneBindingTags() const { return zoneTags_; }

protected:
    // For the kit part: the caller runs construct() once its own hooks are in place.
    struct DeferSynthSetup {};
    ZCZoneSynthCtlr(const QString& moduleName, const ostrel_base::EntityId& eid, ZCController* parent,
                    const QString& refStr, uint32_t zoneIndex, DeferSynthSetup);
    // The synth panel's set-up after the base's (shared with the kit part).
    void setupSynthPanel();
    void putPage(ostrel_views::ZVBox* page);

    ostrel_views::ZVMultiButton* synthPanelTabs_ = nullptr;
    ostrel_views::ZVBox* synthPanelBox_ = nullptr;
    ostrel_views::ZVBox* synthMainBox_ = nullptr;
    ostrel_views::ZVBox* synthEnvBox_ = nullptr;
    ostrel_views::ZVBox* synthModBox_ = nullptr;
    ostrel_views::ZVBox* synthMidiBox_ = nullptr;
    ostrel_views::ZVBox* synthPrefBox_ = nullptr;
    ostrel_views::ZVBox* synthTuneBox_ = nullptr;
    ostrel_views::ZVBox* currSynthBox_ = nullptr;
    ostrel_views::ZVBevel* bevels_[3] = {nullptr, nullptr, nullptr};
    int32_t boundsMode_ = 1;

private:
    void bindSynthTable();
    void bindLoopBox();
    template <class T> T* out(const char* role) const { return dynamic_cast<T*>(outlet(role)); }

    ostrel_model::ParamBinding* loopEndBinding_ = nullptr;
    ostrel_model::ParamBinding* loopLengthBinding_ = nullptr;
    ostrel_model::ViewSpec* loopEndNumBoxViewSpec_ = nullptr;
    int32_t loopEndTag_ = 0;
    int32_t loopLengthTag_ = 0;
    std::vector<int32_t> zoneTags_;
    // The widget of each zone-indexed tag (its tag index follows the zone).
    std::vector<ostrel_views::ZVView*> zoneTagViews_;
};

} // namespace ostrel_oc_ctl
