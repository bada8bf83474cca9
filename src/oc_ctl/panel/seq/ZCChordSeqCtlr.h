// ZCChordSeqCtlr: the panel of the chord sequencer. The note sequencer panel with a chord row in
// place of its pitch row: one chord step box a step, each with its degree, family, chord,
// inversion, spacing and octave menus bound to the module's step arrays (457, 473, 458, 459,
// 485, 486 at the step's index) and six labels naming the notes the step plays (477 to 482).
// The family and chord menus are built from the chord library the dispatcher answers (6020):
// one family menu, and one chord menu a family that each step's chord menu follows.
//
// The 128 step boxes and their 768 bindings are made once, at set-up; a sequence size changes
// only how many of them the chord row shows (128 at most).
//
// ZCChordStepCtlr holds the widgets of one chord step, made from the layout "ChordStepProto".
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/seq/ZCMonoNoteCtlr.h"

#include <memory>
#include <vector>

namespace ostrel_base {
class Object;
}

namespace ostrel_views {
class ZVBox;
class ZVChordRow;
class ZVMenu;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCChordStepCtlr {
public:
    ZCChordStepCtlr();
    ~ZCChordStepCtlr();
    ZCChordStepCtlr(const ZCChordStepCtlr&) = delete;
    ZCChordStepCtlr& operator=(const ZCChordStepCtlr&) = delete;

    ostrel_views::ZVBox* chordBox() const { return chordBox_; }
    ostrel_views::ZVMenuButton* chordBaseMenu() const { return menus_[0]; }
    ostrel_views::ZVMenuButton* chordFamilyMenu() const { return menus_[1]; }
    ostrel_views::ZVMenuButton* chordNameMenu() const { return menus_[2]; }
    ostrel_views::ZVMenuButton* inversionMenu() const { return menus_[3]; }
    ostrel_views::ZVMenuButton* spacingMenu() const { return menus_[4]; }
    ostrel_views::ZVMenuButton* octaveMenu() const { return menus_[5]; }
    // Menus in binding order: degree, family... as above.
    ostrel_views::ZVMenuButton* menu(int32_t i) const { return i >= 0 && i < 6 ? menus_[i] : nullptr; }
    ostrel_views::ZVLabel* voiceLabel(int32_t v) const { return v >= 0 && v < 6 ? voices_[v] : nullptr; }

private:
    ostrel_views::ZVBox* chordBox_ = nullptr;
    ostrel_views::ZVMenuButton* menus_[6] = {};
    ostrel_views::ZVLabel* voices_[6] = {};
};

class ZCChordSeqCtlr : public ZCMonoNoteCtlr {
public:
    static constexpr int32_t kMaxChordSteps = 128;
    static constexpr float kCellWidth = 48.0f;
    static constexpr uint32_t kPropChordLibrary = 6020;
    static constexpr uint32_t kPropModuleSize = 1019;
    static constexpr uint32_t kChordDegree = 457, kChordType = 458, kChordInversion = 459, kChordFamily = 473;
    static constexpr uint32_t kChordSpacing = 485, kOctaveOffset = 486, kArpStepValue = 487, kArpMode = 488;
    static constexpr uint32_t kChordAdjNote1 = 477, kAutoFit = 710;

    ZCChordSeqCtlr(const QString& name, const QString& title, const QString& refStr, const ostrel_base::EntityId& eid,
                   ZCController* parent, const QString& bodyNib = QStringLiteral("ChordSeqProto"));
    ~ZCChordSeqCtlr() override;

    // ---- set-up ----
    void setupBindings() override;
    void createBindings() override;
    void setupBevels() override;
    bool supportsPitchGlide() override { return false; }
    bool supportsModuleSettings() override { return true; }
    QString moduleSettingsDirName() override { return QStringLiteral("ChordSeq"); }
    void tweakRunModeCtlr() override;

    // ---- the chord row and the library ----
    void layoutChordRow();
    void setupChordMenus(ostrel_base::Object* library);
    void assignChordFamilyMenus();
    void updateChordFamily(int32_t family, int32_t step);
    void updateChordLabelForVoice(int32_t voice, int32_t step, float value);
    void updateArpMode(int32_t mode);
    void setModuleSize(int32_t) {}

    // ---- model and widgets ----
    using ZCMonoNoteCtlr::updateParamId;
    void updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                       int32_t ignoreTag) override;
    void handleEvent(ostrel_base::Event* event) override;
    void setTimingEditMode(int32_t mode) override;
    void resizeSeqScrollViewNumCols(int32_t size) override;
    uint32_t numIndexedItemsToDisplayForParamMeta(ostrel_model::ParamMeta* meta) override;
    void scrollWheel(QWheelEvent*, int32_t) override {}

    // ---- state ----
    ostrel_views::ZVChordRow* chordRow() const { return chordRow_; }
    int32_t numChordSteps() const { return int32_t(steps_.size()); }
    ZCChordStepCtlr* chordStep(int32_t i) const
    {
        return i >= 0 && i < int32_t(steps_.size()) ? steps_[size_t(i)].get() : nullptr;
    }
    const std::shared_ptr<ostrel_views::ZVMenu>& chordFamilyMenu() const { return familyMenu_; }
    const std::vector<std::shared_ptr<ostrel_views::ZVMenu>>& chordMenus() const { return chordMenus_; }
    ostrel_views::ZVMenuButton* arpModeMenu() const { return arpModeMenu_; }
    ostrel_views::ZVMenuButton* modSizeMenu() const { return modSizeMenu_; }
    ostrel_views::ZVMenuButton* bestFitMenu() const { return bestFitMenu_; }
    ostrel_views::ZVBevel* chordBevel(int32_t i) const { return i >= 0 && i < 9 ? bevels_[i] : nullptr; }
    // How many chord-type requests (458) the family changes have made.
    int32_t chordTypeRequests() const { return chordTypeRequests_; }

private:
    void colourPanel();

    ostrel_views::ZVChordRow* chordRow_ = nullptr;
    ostrel_views::ZVLabel *modSizeLbl_ = nullptr, *arpModeLbl_ = nullptr, *scaleLbl_ = nullptr,
                          *bestFitLabel_ = nullptr;
    ostrel_views::ZVMenuButton *modSizeMenu_ = nullptr, *arpModeMenu_ = nullptr, *bestFitMenu_ = nullptr;
    ostrel_views::ZVLabel* rowTitles_[7] = {};
    ostrel_views::ZVBevel* bevels_[9] = {};
    std::vector<std::unique_ptr<ZCChordStepCtlr>> steps_;
    std::shared_ptr<ostrel_views::ZVMenu> familyMenu_;
    std::vector<std::shared_ptr<ostrel_views::ZVMenu>> chordMenus_;
    ostrel_base::Object* library_ = nullptr; // retained
    // The arp mode the module last reported: the fifth timing tab follows it.
    int32_t arpMode_ = 2;
    int32_t chordTypeRequests_ = 0;
};

} // namespace ostrel_oc_ctl
