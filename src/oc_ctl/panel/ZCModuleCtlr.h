// ZCModuleCtlr: the base of every module panel. Beside the binding controller's bindings it
// carries the header strip (minimise, detail, bypass, name, title, comment, move handle, preset
// well, module menu), the body and the optional detail view whose visibility it manages and its
// stack lays out, the module menu's commands, the parameter menu, and the panel's files: export,
// the preset well's drag, module files and MIDI files dropped on it, and the settings window.
//
// The stack owns its panels; windows and dialogs that outlive a call hold a panel through its
// ZCPanelRef, since the interface keeps running (and may remove the panel) inside a modal run.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/ZCBindingCtlr.h"
#include "oc_ctl/panel/ZCPanelRef.h"
#include "oc_ctl/panel/ZMParamMapInfo.h"

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace ostrel_views {
class ZVBevel;
class ZVBox;
class ZVButton;
class ZVDragWell;
class ZVGradient;
class ZVLabel;
class ZVMenu;
class ZVMenuButton;
} // namespace ostrel_views

namespace ostrel_model {
class ParamDetail;
}

namespace ostrel_oc_ctl {

class ZCAddModulationCtlr;
class ZCEvolveEditCtlr;
class ZCGroupCtlr;
class ZCMappingCtlr;
class ZCModRunModeCtlr;
class ZCLayout;
class ZCModulePresetCtlr;
class ZCRackCtlr;
class ZCStackCtlr;

class ZCModuleCtlr : public ZCBindingCtlr {
public:
    // Header tags.
    static constexpr int32_t kTagMinimize = -1;
    static constexpr int32_t kTagModuleMenu = -2;
    static constexpr int32_t kTagName = -3;
    static constexpr int32_t kTagComment = -4;
    static constexpr int32_t kTagDetail = -5;
    static constexpr int32_t kTagMove = -6;
    static constexpr int32_t kTagModuleOn = -7;
    static constexpr int32_t kTagPresetWell = -9;
    // Module properties and commands.
    static constexpr uint32_t kPropMinimized = 1031;
    static constexpr uint32_t kPropEvoTrans = 1045;
    static constexpr uint32_t kPropSettingsList = 1059;
    static constexpr uint32_t kPropImportMidi = 1098;
    static constexpr uint32_t kPropParamDetailMap = 1102;
    static constexpr uint32_t kPropParamDetail = 1108;
    static constexpr uint32_t kPropComment = 4002;
    static constexpr uint32_t kCmdExportModule = 1505;
    static constexpr uint32_t kCmdLoadSettings = 1715;
    // The largest module file a drop check reads.
    static constexpr qint64 kMaxModuleFileSize = 16 * 1024 * 1024;
    // The directory scope a drop check reads a module file into (and empties again).
    static constexpr uint32_t kCheckScope = 999;

    ZCModuleCtlr(const QString& name, const QString& title, const QString& refStr, const ostrel_base::EntityId& eid,
                 const QString& bodyNib, const QString& detailNib, ZCController* parent);
    ~ZCModuleCtlr() override;

    ZCPanelRef panelRef() const { return ZCPanelRef(self_); }

    // ---- set-up ----
    // Loads and sets up the header (once; nothing for a panel without one). It asks the
    // subclass's hooks, so the stack calls it right after making the panel; setupBindings
    // calls it when nobody did.
    void loadHeader();
    virtual void setupBindings();
    virtual void createBindings() {}

    // ---- queries ----
    ostrel_views::ZVBox* headerView() const { return headerView_; }
    ostrel_views::ZVBox* detailView() const { return detailView_; }
    const QString& modTitle() const { return modTitle_; }
    std::optional<ostrel_views::OZR_Z3A_ZMEntityId> modelEid() override;
    QString name() const override { return moduleName(); }
    QString desc() const override { return QStringLiteral("Module : %1").arg(moduleName()); }
    bool isModuleCtlr() const override { return true; }
    bool isFixedModule() const { return isFixedModule_; }
    ZCStackCtlr* stackCtlr() const;
    ZCGroupCtlr* groupCtlr() const;
    ZCRackCtlr* rackCtlr() const;
    QString groupName() const;
    int32_t currPresetNum() const override;
    QString moduleComment() const;
    bool canInsertModuleBefore() const;
    bool canInsertModuleAfter() const;
    bool bodyVisible() const { return bodyVisible_; }
    bool detailVisible() const { return detailView_ && detailVisible_; }
    QList<QWidget*> visibleSubViews() const override;
    // Every view of the panel, shown or not.
    QList<QWidget*> allViews() const;
    float totalVisibleHeight() const override;
    QRectF dragTargetRectFull() const;
    std::vector<int32_t> styleEditorAreaKeys() const override { return {1, 2}; }
    // Built on the first request that finds the module's definitions, then kept.
    ostrel_views::ZVMenu* getParamMenu();
    // The same menu, for a menu button of another panel that shows it as its own.
    std::shared_ptr<ostrel_views::ZVMenu> getParamMenuShared()
    {
        getParamMenu();
        return paramMenu_;
    }
    // The menu of a definition list by the three rules (groups, flat, blocks of fifty).
    static std::shared_ptr<ostrel_views::ZVMenu> buildParamMenu(ostrel_base::ArrayList* paramMetaList);

    // ---- commands ----
    void setBodyVisible(int32_t visible) { setBodyVisible(visible, true); }
    void setBodyVisible(int32_t visible, bool triggerLayout);
    virtual void setDetailVisible(int32_t visible);
    void expandViews() override;
    void collapseViews() override;
    void setNeedsLayout();
    void removeViewsFromSuperview() override;
    void updateSubViewsFromBindings();
    using ZCBindingCtlr::updateSubViewsFromBindings;
    void setModuleNameShown(const QString& name);
    void setModuleComment(const QString& comment);
    void updateModuleName(const QString& name, const QString& comment);
    void editModuleDetail();
    void editViewItem(ostrel_views::ZVView* view) override;
    void copyParamsToAllPresets() { sendEvent(2010); }
    void copyRoutingsToAllPresets() { sendEvent(2013); }
    void copyParamsAndRoutingsToAllPresets() { sendEvent(2014); }
    void resetAllParamValues() { sendEvent(2016); }
    void printConnections() { sendEvent(1707); }
    void close() override;
    void prepareForDelete() { close(); }
    void setDocEdited(bool edited) override;
    QByteArray getPasteboardDataForViewWithTag(int32_t tag) override;
    QImage dragImageForViewWithTag(int32_t tag) override;

    // ---- hooks ----
    virtual bool supportsModuleSettings() { return false; }
    virtual QString moduleSettingsDirName() { return modTitle_; }
    virtual bool isNoteSequencer() { return false; }
    virtual bool isPlaceholderFor(const QString& /*refStr*/) { return false; }
    virtual void setModuleOn(int32_t /*on*/) {}
    // Stack calls a panel may answer: its port menus after the patchbay's output ports came,
    // the stack's new module menu (its own items, then "All Modules"), the stack's colour.
    virtual void fixupPortMenus() {}
    using ZCBindingCtlr::groupModListMenuUpdated;
    virtual void groupModListMenuUpdated(const std::shared_ptr<ostrel_views::ZVMenu>& /*menu*/) {}
    virtual void setGroupColor(const QColor& /*color*/) {}
    // The stack's meters: its input and output panels show them, every other panel ignores them.
    virtual void meterAudioLevel(float /*level*/, int32_t /*channel*/) {}
    virtual void meterNoteNum(float /*noteNum*/, float /*velocity*/, int32_t /*channel*/) {}
    virtual void meterNoteModifier(int32_t /*type*/, float /*value*/, int32_t /*channel*/) {}
    virtual void meterProgEvent(int32_t /*type*/, int32_t /*channel*/) {}
    virtual void meterCtlType(int32_t /*type*/, int32_t /*ctlNum*/, float /*value*/, int32_t /*channel*/) {}
    // True for a panel that shows no meters whatever it is sent (the blank panel standing in for
    // an input or output panel not built yet): a stack not on show is then spared the MIDI
    // records meant for it. Every other panel takes them.
    virtual bool ignoresMeters() const { return false; }
    virtual void setSupportedEvoTrans(ostrel_base::Object* list);
    ostrel_base::Object* supportedEvoTrans() const { return supportedEvoTrans_; }
    ostrel_base::Object* getSupportedEvoTrans() const { return supportedEvoTrans_; }

    // ---- parameter details and mapping rows (ZCModuleCtlrMappings.cpp) ----
    static constexpr uint32_t kMaxStepIndex = 511;
    // Keeps a map (anything else keeps the one the panel has) and reloads the mapping window.
    virtual void setParamDetailMap(ostrel_base::Object* map);
    ostrel_base::HashMap* paramDetailMap() const { return paramDetailMap_; }
    virtual void updateParamDetail(ostrel_base::Object* detail);
    ostrel_model::ParamDetail* paramDetailForParamId(uint32_t paramId, uint32_t index, bool create);
    ostrel_model::ParamDetail* createAndSetParamDetailForParam(uint32_t paramId, int32_t index);
    // False, with an error line, when nothing was stored.
    bool setParamDetail(ostrel_model::ParamDetail* detail, uint32_t paramId, int32_t index);
    const std::vector<ZMParamMapInfo>& paramMapInfoList();
    virtual uint32_t numIndexedItemsToDisplayForParamMeta(ostrel_model::ParamMeta* meta);
    void forceReloadMappingData();
    ZCMappingCtlr* mappingCtlr();
    ZCMappingCtlr* existingMappingCtlr() const { return mappingCtlr_.get(); }
    virtual void editMidiOscMappings();

    // ---- evolve editor, modulation, step preview, titles (ZCModuleCtlrLinks.cpp) ----
    ZCEvolveEditCtlr* evolveEditCtlr();
    ZCEvolveEditCtlr* existingEvolveEditCtlr() const { return evolveEditCtlr_.get(); }
    void editEvolveSettings();
    void updateEvolveEditCtlrFromModule();
    virtual void updateEvolveSettings(ostrel_base::Object* settings, int32_t dimension);
    virtual void updateEvolvePeriod(ostrel_base::Object* period, int32_t dimension);
    static std::shared_ptr<ostrel_views::ZVMenu> buildMenuFromAlgNames(const QStringList& names);
    // The rack's add-modulation sheet for one of this panel's parameters; on OK the rack
    // inserts the modulation aimed at it.
    void runAddModulationDialogFor(uint32_t paramId, uint32_t index) override;
    void playStep(int32_t step) override;
    void stopStepPlay() override;
    static QString titleForModSrcId(int32_t id);
    static QString titleForModDestId(int32_t id);
    // The sequencer run-mode dialog, made on first use and kept for the panel's life.
    std::shared_ptr<ZCModRunModeCtlr> runModeCtlr();

    // ---- model and widgets ----
    void handleEvent(ostrel_base::Event* event) override;
    void viewChangedIndexIntValue(int32_t tag, int32_t index, int32_t value, uint32_t modFlags) override;
    virtual void runModuleMenuItem(int32_t itemTag);
    // The module hosts a plug-in unit: its module menu also offers the unit's editor window
    // (the plug-in's own view where the display can show it, the generic editor otherwise).
    // Set by the stack before the header is loaded.
    static constexpr int32_t kShowEditorItem = 20;
    static constexpr uint32_t kShowEditorEvent = 1702;
    void setOpensUnitEditor(bool opens) { opensUnitEditor_ = opens; }
    void addShowEditorItem();
    bool opensUnitEditor() const { return opensUnitEditor_; }

    // ---- files ----
    QString settingsFolder();
    void exportModule();
    void exportModuleToPath(const QString& path, uint32_t zip);
    // The preset well's drag exports the panel's preset to `path` (a module file here; a panel
    // whose presets are files of another kind writes one of those).
    virtual void startExportPresetToPath(const QString& path) { exportModuleToPath(path, 0); }
    QStringList getDraggingPropertyListForView(ostrel_views::ZVView* view) override;
    bool moduleCanLoadPresetFile(const QString& path, QWidget* dragTarget) override;
    void loadPresetFile(const QString& path, QWidget* dragTarget) override;
    bool moduleCanLoadMidiFile(const QString& /*path*/, QWidget* /*dragTarget*/) override { return false; }
    void loadMidiFile(const QString& path, QWidget* dragTarget) override;
    bool canLoadItemFromBrowser(const QString& item, QWidget* browser) override;
    void loadItemFromBrowser(const QString& item, QWidget* browser) override;
    QString preferredBrowserPath(bool* flag) override;
    QString preferredExportPath() { return settingsFolder(); }
    virtual QString preferredPresetFileExtension() { return QStringLiteral("zmod"); }
    void setFocusedToBrowser(bool focused, QWidget* browser) override;
    ZCModulePresetCtlr* moduleSettingsCtlr();
    ZCModulePresetCtlr* basicModuleSettingsCtlr() const { return moduleSettingsCtlr_.get(); }
    void showModuleSettings();
    void loadModuleSettings(const QString& pathWithoutExtension);
    void updateModuleSettingsList();
    void settingsListUpdatedForModule(const QString& folderName) override;
    ostrel_views::ZVDragWell* presetWell() const { return presetWell_; }
    // The path the preset well's current press exports to (empty when none is under way).
    const QString& pendingWellExport() const { return pendingWellExport_; }
    // How many times a drop check has read a module file.
    int32_t moduleFileReads() const { return moduleFileReads_; }

    // Header widgets (none when the panel has no header).
    ostrel_views::ZVButton* minimizeBtn() const { return minimizeBtn_; }
    ostrel_views::ZVButton* showDetailBtn() const { return showDetailBtn_; }
    ostrel_views::ZVButton* bypassBtn() const { return bypassBtn_; }
    ostrel_views::ZVMenuButton* moduleDetailMenu() const { return moduleDetailMenu_; }
    ostrel_views::ZVLabel* modNameLbl() const { return modNameLbl_; }
    ostrel_views::ZVLabel* modTitleLbl() const { return modTitleLbl_; }
    ostrel_views::ZVLabel* commentLbl() const { return commentLbl_; }
    ostrel_views::ZVLabel* moveLbl() const { return moveLbl_; }
    ostrel_views::ZVBevel* headerBevel() const { return headerBevel_; }

    static bool isFixedModuleRef(const QString& refStr);

    // The least column width the panel's body is laid out for; 0 for a panel that fits the
    // standard column. The stack widens its column to the widest panel's need.
    virtual float columnWidthNeeded() const { return 0.0f; }

protected:
    // Whether this panel is a routing box (a fixed module's routing box keeps its header).
    virtual bool isRoutingBox() const { return false; }

private:
    // Closes and drops the mapping window, the evolve editor and the dialogs; a run-mode dialog
    // still running lets go of the panel.
    void releaseLinks();
    void setupHeader();
    void loadBody(const QString& bodyNib);
    void loadDetail(const QString& detailNib);
    void handleHeaderChange(int32_t tag, int32_t value);
    void handleModuleProperty(uint32_t propertyId, ostrel_base::Object* value);
    bool readableModuleFileOfMyType(const QString& path);
    void sendLoadCommand(const QString& path);
    QString startWellExport();
    bool waitForFile(const QString& path);

    std::shared_ptr<ZCModuleCtlr*> self_;
    std::unique_ptr<ZCLayout> bodyLayout_, detailLayout_, headerLayout_;
    ostrel_views::ZVButton* minimizeBtn_ = nullptr;
    ostrel_views::ZVButton* showDetailBtn_ = nullptr;
    ostrel_views::ZVButton* bypassBtn_ = nullptr;
    ostrel_views::ZVDragWell* presetWell_ = nullptr;
    ostrel_views::ZVMenuButton* moduleDetailMenu_ = nullptr;
    ostrel_views::ZVLabel* modNameLbl_ = nullptr;
    ostrel_views::ZVLabel* modTitleLbl_ = nullptr;
    ostrel_views::ZVLabel* commentLbl_ = nullptr;
    ostrel_views::ZVLabel* moveLbl_ = nullptr;
    ostrel_views::ZVBevel* headerBevel_ = nullptr;
    ostrel_views::ZVGradient* headerTopGradient_ = nullptr;
    ostrel_views::ZVGradient* headerBottomGradient_ = nullptr;
    ostrel_views::ZVBox* headerView_ = nullptr;
    ostrel_views::ZVBox* detailView_ = nullptr;
    QString modTitle_;
    bool isFixedModule_ = false;
    bool opensUnitEditor_ = false;
    bool headerLoaded_ = false;
    bool bodyVisible_ = true;
    bool detailVisible_ = false;
    std::shared_ptr<ostrel_views::ZVMenu> paramMenu_;
    std::unique_ptr<ZCModulePresetCtlr> moduleSettingsCtlr_;
    ostrel_base::Object* supportedEvoTrans_ = nullptr; // retained
    ostrel_base::HashMap* paramDetailMap_ = nullptr;   // retained
    std::vector<ZMParamMapInfo> paramMapInfoList_;
    bool mapRowsBuilt_ = false;
    std::unique_ptr<ZCMappingCtlr> mappingCtlr_;
    std::unique_ptr<ZCEvolveEditCtlr> evolveEditCtlr_;
    std::shared_ptr<ZCModRunModeCtlr> runModeCtlr_;
    QString pendingWellExport_;
    // The drop check's answer for the path of the drag under way: a file is read once per drag.
    QString checkedPath_;
    bool checkedAnswer_ = false;
    int32_t moduleFileReads_ = 0;
};

} // namespace ostrel_oc_ctl
