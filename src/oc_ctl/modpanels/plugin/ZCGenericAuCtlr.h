// ZCGenericAuCtlr: the panel of a module that hosts an installed plug-in (instrument or effect).
// The plug-in's own controls live in its editor window, which the panel opens ("edit"); the
// panel carries what surrounds the plug-in: user presets loaded from and saved to ".aupreset"
// files in the user's plug-in preset folder ("Audio/Presets/<maker>/<unit>" under the
// application-support folder), the plug-in's factory presets picked from a list, the current
// preset's name, the switch that saves the plug-in's state with the project, and the plug-in's
// processing delay. Files dropped on the panel, loaded from the browser or dragged out of the
// preset well are plug-in presets too.
//
// A module whose plug-in could not be opened (1083 = 0) shows "Plugin Not Available" and none of
// the preset controls, for good.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/ZCModuleCtlr.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

namespace ostrel_base {
class ArrayList;
}

namespace ostrel_model {
class AudioUnitMeta;
}

namespace ostrel_views {
class ZVButton;
class ZVLabel;
class ZVMenuButton;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCPickFactoryPresetCtlr;

// What a latency label says for `seconds` (negative: not known yet).
QString zcAuLatencyText(double seconds);
class ZCLayout;
// The generic panel's body, `height` tall with its controls along the top: the body view, for a
// subclass's layout to add its own below them.
QWidget* zcAuBuildGenericBody(ZCLayout& layout, float height);
// A detail layout of that name with one line ("unitInfoLbl") for what the panel says of its unit.
QString zcAuDetailLayout(const char* name);

class ZCGenericAuCtlr : public ZCModuleCtlr {
public:
    static constexpr const char* kBodyNib = "GenericAuProto";
    static constexpr const char* kDetailNib = "GenericAuDetail";
    // The panel's own buttons (outside the bindings).
    static constexpr int32_t kTagLoad = -101;
    static constexpr int32_t kTagSave = -102;
    static constexpr int32_t kTagFactory = -103;
    // Module properties and commands.
    static constexpr uint32_t kPropAuMeta = 1008;
    static constexpr uint32_t kPropFactoryPresets = 1026;
    static constexpr uint32_t kPropUserPresetFile = 1033;
    static constexpr uint32_t kPropPresetName = 1034;
    static constexpr uint32_t kPropFactoryPreset = 1035;
    static constexpr uint32_t kPropExportPreset = 1036;
    static constexpr uint32_t kPropHasUnit = 1083;
    static constexpr uint32_t kPropLatency = 1105;
    static constexpr uint32_t kPropAutoSave = 1602;
    static constexpr uint32_t kPropUnitParamsChanged = 9009;
    static constexpr uint32_t kPropUnitPresetChanged = 9010;
    static constexpr uint32_t kShowEditWindowEvent = 9001;
    static constexpr uint32_t kCmdShowEditor = 1702;
    static constexpr uint32_t kCmdCloseEditor = 1708;
    static constexpr uint32_t kPropertyChanged = 3001;

    ZCGenericAuCtlr(const QString& name, const QString& title, const QString& refStr, const ostrel_base::EntityId& eid,
                    const QString& nibFile, ZCController* parent);
    ~ZCGenericAuCtlr() override;

    void createBindings() override;
    void setupBindings() override;
    void handleEvent(ostrel_base::Event* event) override;
    void viewChangedIntValue(int32_t tag, int32_t value) override;
    void close() override;

    void disableAudioUnitUI();
    void showEditWindow();
    void closeEditWindow();
    void doLoadAuPresetDialog();
    void doSaveAuPresetDialog();
    void doPickFactoryPreset();
    // The unit's preset folder, its three levels made (0775) where missing; the base folder
    // ".../Audio/Presets" while the unit's description is not known (nothing made); empty when a
    // level is a plain file (logged).
    QString getAuPresetDir();
    // A maker's or unit's name as one folder name: no separators, never "." or "..".
    static QString presetFolderName(const QString& name);

    // ---- preset files for the panel framework ----
    QString preferredBrowserPath(bool* flag) override;
    QString preferredPresetFileExtension() override { return QStringLiteral("aupreset"); }
    bool moduleCanLoadPresetFile(const QString& path, QWidget* dragTarget) override;
    void loadPresetFile(const QString& path, QWidget* dragTarget) override;
    bool canLoadItemFromBrowser(const QString& item, QWidget* browser) override;
    void loadItemFromBrowser(const QString& item, QWidget* browser) override;
    void startExportPresetToPath(const QString& path) override;

    // ---- queries ----
    ostrel_views::ZVButton* editButton() const { return editBtn_; }
    ostrel_views::ZVButton* loadPresetButton() const { return loadPresetBtn_; }
    ostrel_views::ZVButton* factoryPresetButton() const { return loadFactoryPresetBtn_; }
    ostrel_views::ZVButton* savePresetButton() const { return savePresetBtn_; }
    ostrel_views::ZVLabel* presetNameLabel() const { return presetNameLbl_; }
    ostrel_views::ZVLabel* presetNameTitleLabel() const { return presetNameTitleLbl_; }
    ostrel_views::ZVLabel* autoSaveLabel() const { return autoSavePresetsLbl_; }
    ostrel_views::ZVMenuButton* autoSaveMenu() const { return autoSavePresetsMenu_; }
    ostrel_views::ZVLabel* latencyLabel() const { return latencyLbl_; }
    ZCPickFactoryPresetCtlr* factoryPicker() const { return pickFactoryPresetCtlr_.get(); }
    ostrel_model::AudioUnitMeta* audioUnitMeta() const { return audioUnitMeta_; }
    ostrel_base::ArrayList* factoryPresetList() const { return factoryPresetDetailListPtr_; }
    double latencySeconds() const { return latency_; }
    // The folder the next Load starts in: the one its last run showed or chose from while that
    // still exists, else the preset folder.
    QString loadDialogFolder();
    bool unitAvailable() const { return !disabled_; }

protected:
    // For a subclass with layouts of its own.
    ZCGenericAuCtlr(const QString& name, const QString& title, const QString& refStr, const ostrel_base::EntityId& eid,
                    const QString& bodyNib, const QString& detailNib, ZCController* parent);
    // Whether the path names a plug-in preset file a drop or the browser may load.
    static bool isAuPresetPath(const QString& path);

private:
    void takeAuMeta(ostrel_base::Object* value);
    void takeFactoryPresets(ostrel_base::Object* value);
    void setLoadPath(const QString& path);

    ostrel_views::ZVButton* editBtn_ = nullptr;
    ostrel_views::ZVButton* loadPresetBtn_ = nullptr;
    ostrel_views::ZVButton* loadFactoryPresetBtn_ = nullptr;
    ostrel_views::ZVButton* savePresetBtn_ = nullptr;
    ostrel_views::ZVLabel* presetNameTitleLbl_ = nullptr;
    ostrel_views::ZVLabel* presetNameLbl_ = nullptr;
    ostrel_views::ZVLabel* autoSavePresetsLbl_ = nullptr;
    ostrel_views::ZVMenuButton* autoSavePresetsMenu_ = nullptr;
    ostrel_views::ZVLabel* latencyLbl_ = nullptr;
    ostrel_views::ZVLabel* unitInfoLbl_ = nullptr;
    ostrel_model::AudioUnitMeta* audioUnitMeta_ = nullptr;     // retained
    ostrel_base::ArrayList* factoryPresetDetailListPtr_ = nullptr; // retained
    std::unique_ptr<ZCPickFactoryPresetCtlr> pickFactoryPresetCtlr_;
    // The folder the Load panel showed last (empty before the first Load): presets downloaded
    // or kept elsewhere are loaded one after another from there.
    QString lastLoadFolder_;
    double latency_ = -1.0;
    bool disabled_ = false;
};

} // namespace ostrel_oc_ctl
