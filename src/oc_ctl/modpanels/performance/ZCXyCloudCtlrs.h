// ZCTripleXYCtlr and ZCNoteCloudCtlr: the panels of the triple XY pad and the note cloud.
//
// Triple XY: three pads, each with a renameable name (kept in the module, property 1021), an XY
// pad on the current (169, 170) and target (171, 172) positions of its index, the current values
// as text, the target as two boxes (-1 to 1, the parameters' own range) and the glide rate (173).
//
// Note cloud: mute buttons, channel, seed and polyphony, the cloud's density and length, then the
// timing, pitch and velocity sections of knobs and boxes on the generator's parameters, with the
// pitch and velocity mode menus.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/modpanels/performance/ZCItemNameLabels.h"
#include "oc_ctl/panel/ZCModuleCtlr.h"

#include <array>
#include <cstdint>
#include <memory>

namespace ostrel_views {
class ZVButton;
class ZVKnob;
class ZVLabel;
class ZVMenuButton;
class ZVMenu;
class ZVNumberBox;
class ZVSlider;
class ZVXyPad;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCTripleXYCtlr : public ZCModuleCtlr {
public:
    static constexpr int32_t kPads = 3;
    static constexpr uint32_t kParamCurrX = 169;
    static constexpr uint32_t kParamCurrY = 170;
    static constexpr uint32_t kParamTargX = 171;
    static constexpr uint32_t kParamTargY = 172;
    static constexpr uint32_t kParamGlide = 173;

    ZCTripleXYCtlr(const QString& name, const QString& title, const QString& refStr,
                   const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent);
    ~ZCTripleXYCtlr() override;

    void createBindings() override;
    void setupBindings() override;
    bool supportsModuleSettings() override { return true; }
    QString moduleSettingsDirName() override { return QStringLiteral("TripleXY"); }
    void handleEvent(ostrel_base::Event* event) override;
    void editViewItem(ostrel_views::ZVView* view) override;
    void labelHasNewName(ostrel_views::ZVView* view) override;

    const ZCItemNameLabels& names() const { return names_; }
    struct Pad {
        ostrel_views::ZVXyPad* pad = nullptr;
        ostrel_views::ZVLabel *currX = nullptr, *currY = nullptr;
        ostrel_views::ZVNumberBox *targX = nullptr, *targY = nullptr, *glide = nullptr;
    };
    const Pad& pad(int32_t i) const { return pads_[size_t(i >= 0 && i < kPads ? i : 0)]; }

private:
    ZCItemNameLabels names_;
    std::array<Pad, kPads> pads_{};
};

class ZCNoteCloudCtlr : public ZCModuleCtlr {
public:
    static constexpr uint32_t kParamMute = 58;
    static constexpr uint32_t kParamMuteInput = 279;
    static constexpr uint32_t kParamMidiChannel = 35;
    static constexpr uint32_t kParamSeed = 280;
    static constexpr uint32_t kParamDensity = 281;
    static constexpr uint32_t kParamPolyphony = 282;
    static constexpr uint32_t kParamCloudLengthMin = 283;
    static constexpr uint32_t kParamCloudLengthMax = 284;
    static constexpr uint32_t kParamPitchSpread = 285;
    static constexpr uint32_t kParamPitchMode = 286;
    static constexpr uint32_t kParamPitchDefault = 287;
    static constexpr uint32_t kParamPitchAttack = 288;
    static constexpr uint32_t kParamPitchDecay = 289;
    static constexpr uint32_t kParamVelocitySpread = 290;
    static constexpr uint32_t kParamVelocityMode = 291;
    static constexpr uint32_t kParamVelocityDefault = 292;
    static constexpr uint32_t kParamVelocityAttack = 293;
    static constexpr uint32_t kParamVelocityDecay = 294;
    static constexpr uint32_t kParamTimeSpread = 296;
    static constexpr uint32_t kParamNoteLength = 297;

    ZCNoteCloudCtlr(const QString& name, const QString& title, const QString& refStr,
                    const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent);
    ~ZCNoteCloudCtlr() override;

    void createBindings() override;

    // The pitch and velocity mode menus' items: a cloud centred on the default value set on the
    // panel (0) or on the note arriving at the input (1).
    static constexpr int32_t kModeDefault = 0, kModeInput = 1;
    static std::shared_ptr<ostrel_views::ZVMenu> cloudModeMenu();

    // The widgets by their outlet names ("noteSpreadKnob", "midiChannelMenu", ...), null for
    // none.
    template <class T> T* widget(const char* role) const;
};

} // namespace ostrel_oc_ctl
