// ZCDrumKitCtlr: the drum kit's panel. The body shows the eight parts as eight rows (sample,
// picture, play and mute switches, tuning, play range, note range, envelope and levels), each
// row's controls bound to the part's value of the module's array parameters. The detail shows the
// deeper sound controls of one part at a time, chosen with eight tabs: the same widgets are
// re-pointed to the chosen part's values.
//
// Samples reach a part by the open dialog ("Load" of its row), by files dropped on its picture
// (the following parts take the further files) or from the audio browser (into the focus part).
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/ZCModuleCtlr.h"

#include <QColor>
#include <QString>

#include <array>
#include <cstdint>

namespace ostrel_views {
class ZVButton;
class ZVLabel;
class ZVMenuButton;
class ZVTabsButton;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCPanelWaveform;

class ZCDrumKitCtlr : public ZCModuleCtlr {
public:
    static constexpr int32_t kParts = 8;
    // "Load" of part p reports tag p + kTagLoadFirst.
    static constexpr int32_t kTagLoadFirst = -200;
    static constexpr int32_t kTagPrev = -300;
    static constexpr int32_t kTagNext = -400;
    static constexpr int32_t kTagTabs = -600;
    static constexpr uint32_t kPropAudioFile = 1501;
    static constexpr uint32_t kPropWavePicture = 1502;
    static constexpr uint32_t kPropAnnounce = 1043;
    static constexpr uint32_t kPropModSrcIds = 1064;
    static constexpr uint32_t kPropModDestIds = 1065;
    // The number of picture points asked of the module for each part.
    static constexpr int32_t kPicturePoints = 126;
    // Names longer than this many characters are cut and end in "...".
    static constexpr int32_t kNameChars = 15;

    ZCDrumKitCtlr(const QString& name, const QString& title, const QString& refStr,
                  const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent);

    void createBindings() override;
    bool supportsModuleSettings() override { return true; }
    QString moduleSettingsDirName() override { return QStringLiteral("DrumKit"); }
    void handleEvent(ostrel_base::Event* event) override;
    void viewChangedIntValue(int32_t tag, int32_t value) override;
    void viewChangedDraggedFiles(int32_t tag, int32_t index, const QStringList& paths, bool fromBrowser) override;
    bool canLoadFile(const QString& path) override;
    void viewWantsBrowserFocus(ostrel_views::ZVView* view) override;
    bool canLoadItemFromBrowser(const QString& item, QWidget* browser) override;
    void loadItemFromBrowser(const QString& item, QWidget* browser) override;

    void doLoadSampleDialog(int32_t part);
    // Re-points every detail control to `part` and asks the module to announce its values.
    void showZone(int32_t part, bool updateTabs);
    // The view's value index becomes `index`, and so does that of every binding of the parameter
    // that drives this very view.
    void setBindingForView(ostrel_views::ZVView* view, uint32_t paramId, int32_t index);
    void getAudioFile(int32_t part);
    void getAudioWaveform(int32_t part);
    void setAudioWaveform(ostrel_base::Object* values, int32_t part);

    // The name a part shows for its file: no folder or extension, cut at 15 characters.
    static QString shownSampleName(const QString& path);

    int32_t focusIndex() const { return focusIndex_; }
    int32_t shownZone() const { return shownZone_; }
    ZCPanelWaveform* waveform(int32_t part) const { return part >= 0 && part < kParts ? waveforms_[size_t(part)] : nullptr; }
    ostrel_views::ZVLabel* sampleLabel(int32_t part) const
    {
        return part >= 0 && part < kParts ? sampleLbls_[size_t(part)] : nullptr;
    }
    ostrel_views::ZVTabsButton* zoneTabs() const { return zoneTabs_; }
    ostrel_views::ZVMenuButton* modSrcMenu(int32_t slot) const { return slot == 0 ? mod1Src_ : mod2Src_; }
    ostrel_views::ZVMenuButton* modDestMenu(int32_t slot) const { return slot == 0 ? mod1Dest_ : mod2Dest_; }

private:
    void setupRow(int32_t part);
    void setupDetail();
    void buildModMenu(ostrel_base::Object* ids, bool sources);
    void setPartFile(int32_t part, const QString& path);
    void focusBrowser(bool autoLoad);

    std::array<ZCPanelWaveform*, kParts> waveforms_{};
    std::array<ostrel_views::ZVLabel*, kParts> sampleLbls_{};
    ostrel_views::ZVTabsButton* zoneTabs_ = nullptr;
    ostrel_views::ZVMenuButton* mod1Src_ = nullptr;
    ostrel_views::ZVMenuButton* mod2Src_ = nullptr;
    ostrel_views::ZVMenuButton* mod1Dest_ = nullptr;
    ostrel_views::ZVMenuButton* mod2Dest_ = nullptr;
    int32_t focusIndex_ = 0;
    int32_t shownZone_ = 0;
    QColor sliderBgColor_, ltTextColor_, accentColor_, accent2Color_, bg2Color_, yellowColor_, detailColor_;
};

} // namespace ostrel_oc_ctl
