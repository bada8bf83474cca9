// ZCZoneCtlr: the panel of one zone of the sampler module, shown as a column of the sampler
// panel's zone list (a ZVZoneListItem). It binds what every zone column shows -- the mix strip:
// name, buffer, type, play, mute, solo, loop mode, direction, volume, pan, level meter and audio
// output -- to the module's per-zone parameters at the zone's index, and keeps a second strip,
// the sample strip, that the user opens and closes (-401). When zones move or go, the sampler
// panel renumbers its zone panels with setZoneIndex, which re-points every binding.
//
// The synth-zone, loop-zone and drum-kit-part panels derive from it: they load their own layout
// (loadPrimaryNib), bind their own widgets after the base's (setupUiComponents), re-point them in
// updateIndexesForAllBindings and fill the hooks below. Until those panels exist the factory
// (makeZonePanel) makes this class with a small layout of its own for every zone type.
//
// Loop zones follow two rules: a loop zone plays only a buffer that records in loop mode, and a
// buffer has at most one loop zone; a choice that breaks either is refused with a message and
// the widget shows the zone's state again.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/ZCBindingCtlr.h"

#include <QColor>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>

namespace ostrel_views {
class ZVAudioMeter;
class ZVBlock;
class ZVButton;
class ZVKnob;
class ZVLabel;
class ZVMenu;
class ZVMenuButton;
class ZVMSampBox;
class ZVNumberBox;
class ZVSlider;
class ZVView;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCLayout;
class ZCZoneParent;
class ZVZoneListItem;

class ZCZoneCtlr : public ZCBindingCtlr {
public:
    // The small layout of the base class (mix and sample strips).
    static constexpr const char* kLayoutName = "ZoneCtlrProto";
    // The open/close button of the sample strip: a fixed tag, not bound.
    static constexpr int32_t kTagShowSampleCh = -401;
    // The drag type of a zone's name tag and the size of its record (module id, selected column).
    static constexpr const char* kZoneDragType = "ZevovZoneRef";
    static constexpr int32_t kDragRecordSize = 8;
    // Zone types, as parameter 5001 counts them.
    enum ZoneType : int32_t { kTypeFree = 0, kTypeLoop = 1, kTypeSlice = 2 };
    // The module's per-zone parameters (value index = the zone index).
    static constexpr uint32_t kParamZoneType = 5001;
    static constexpr uint32_t kParamZoneBuffer = 5002;
    static constexpr uint32_t kParamPlay = 5003;
    static constexpr uint32_t kParamZoneVolume = 5050;
    static constexpr uint32_t kParamZonePan = 5051;
    static constexpr uint32_t kParamZoneMute = 5052;
    static constexpr uint32_t kParamLoopMode = 5057;
    static constexpr uint32_t kParamDirection = 5058;
    static constexpr uint32_t kParamZoneAudioOut = 5061;
    static constexpr uint32_t kParamZoneSolo = 5067;
    static constexpr uint32_t kParamShowZoneEditor = 5072;
    static constexpr uint32_t kParamZoneZoomStart = 5077;
    static constexpr uint32_t kParamZoneZoomEnd = 5078;
    // Two meter channels a zone: left at 2 z, right at 2 z + 1.
    static constexpr uint32_t kParamAudioLevels = 333;
    // The zone's name and colour (argument: the zone index).
    static constexpr uint32_t kPropZoneName = 1072;
    static constexpr uint32_t kPropZoneColor = 1074;

    // `parent` is the sampler panel (it must implement ZCZoneParent). The constructor loads the
    // layout and binds the base widgets (setupUiComponents); a subclass whose layout and widgets
    // differ calls construct() from its own constructor after overriding the hooks, passing
    // deferSetup = true here.
    ZCZoneCtlr(const QString& moduleName, const ostrel_base::EntityId& eid, ZCController* parent,
               const QString& refStr, uint32_t zoneIndex, bool deferSetup = false);
    ~ZCZoneCtlr() override;

    // Runs setupUiComponents, then fills every widget from the module's values.
    void construct();

    // ---- hooks of the subclasses ----
    // Loads the layout; the base loads its own small one.
    virtual void loadPrimaryNib();
    // Loads the layout and binds the base widgets; subclasses call it first, then bind theirs.
    virtual void setupUiComponents();
    // Re-points every zone-indexed binding to zoneIndex(); subclasses re-point theirs too.
    virtual void updateIndexesForAllBindings();
    // Whether the zone takes part in the keymap: every zone but a loop zone plays notes.
    virtual bool keymapIsActive() const;
    virtual void removeFromSuperviews();
    virtual void hideCtlsForLooperMode() {}
    virtual void showCtlsForNonLoopModes() {}
    virtual void scrubPlayToLoc(float /*loc*/) {}
    virtual void setupAccordingToMajorMode() {}
    virtual void setBoundsMode(int32_t /*mode*/) {}
    virtual void hideLooperCtls() {}
    virtual void showLooperCtls() {}
    virtual void print();

    // ---- identity ----
    uint32_t zoneIndex() const { return zoneIndex_; }
    void setZoneIndex(uint32_t index);
    ZCZoneParent* parentRuzirIdavezeCtlr() const { return parent_; }
    bool valid() const { return valid_; }
    virtual ZVZoneListItem* zoneListItem();
    // The selected tag of the type menu (0 without one).
    int32_t zoneType() const;
    // The selected tag of the buffer menu (0 without one).
    virtual int32_t bufferIndex() const;
    QString zoneName() const;
    QString name() const override { return zoneName(); }
    void setName(const QString& name);
    QColor color() const;
    void setColor(const QColor& color);
    // What the name-and-colour dialog's OK does: shows both and sends them to the module.
    void renameAndRecolor(const QString& newName, const QColor& newColor);
    virtual void setZoneColorFromBuffer(int32_t buffer);
    // Sends the colour to the module (1074).
    virtual void setZoneColorProperty(const QColor& color);
    void setBufferNameMenu(std::shared_ptr<ostrel_views::ZVMenu> menu);
    bool sampleChVisible() const;
    void setSampleChVisible(bool visible);
    // Latch on: the play button toggles; off: it plays while held.
    void setPlayBtnMode(bool latch);
    // Bit 2 enables the direction button.
    void setButtonEnableFlags(uint32_t flags);
    void setSelfAsCurrZone();
    QString getParamDescriptionPrefix() const override;
    bool supportsModuleSettings() const { return false; }
    QString moduleSettingsDirName() const { return QString(); }
    void runAddModulationDialogFor(uint32_t paramId, uint32_t index) override;
    float zoomStart() const { return zoomStart_; }
    float zoomEnd() const { return zoomEnd_; }

    // ---- widgets (null where the layout lacks them) ----
    ostrel_views::ZVMSampBox* mixView() const { return mixView_; }
    ostrel_views::ZVMSampBox* sampleView() const { return sampleView_; }
    ostrel_views::ZVLabel* nameLabel() const { return nameLbl_; }
    ostrel_views::ZVBlock* nameBlock() const { return nameBlock_; }
    ostrel_views::ZVButton* showSampleChButton() const { return showSampleChBtn_; }
    ostrel_views::ZVButton* playButton() const { return playBtn_; }
    ostrel_views::ZVButton* muteButton() const { return muteBtn_; }
    ostrel_views::ZVButton* soloButton() const { return soloBtn_; }
    ostrel_views::ZVButton* loopModeButton() const { return loopModeBtn_; }
    ostrel_views::ZVButton* directionButton() const { return directionBtn_; }
    ostrel_views::ZVMenuButton* bufferMenu() const { return buffNumMenu_; }
    ostrel_views::ZVMenuButton* zoneTypeMenu() const { return zoneTypeMenu_; }
    ostrel_views::ZVMenuButton* audioOutMenu() const { return zoneAudioOutMenu_; }
    ostrel_views::ZVSlider* volumeSlider() const { return volumeSlider_; }
    ostrel_views::ZVNumberBox* volumeNumBox() const { return volumeNumBox_; }
    ostrel_views::ZVKnob* panKnob() const { return panKnob_; }
    ostrel_views::ZVAudioMeter* levelMeter() const { return levelMeter_; }

    // ---- views' reports ----
    void viewChangedIntValue(int32_t tag, int32_t value) override;
    void viewChangedFloatValue(int32_t tag, float value) override;
    void viewChangedIndexIntValue(int32_t tag, int32_t index, int32_t value, uint32_t modFlags) override;
    void editViewItem(ostrel_views::ZVView* view) override;
    QByteArray getPasteboardDataForViewWithTag(int32_t tag) override;
    QImage dragImageForViewWithTag(int32_t tag) override;
    QPointF dragPointForView(ostrel_views::ZVView* view) override;
    void updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                       int32_t ignoreTag) override;

protected:
    // Points one tagged parameter binding (and its widget's index) at `index`.
    void pointBindingAt(int32_t tag, int32_t index);
    ZCLayout* layout() const { return layout_.get(); }
    QWidget* outlet(const char* role) const;

    std::unique_ptr<ZCLayout> layout_;
    ZCZoneParent* parent_ = nullptr;
    uint32_t zoneIndex_ = 0;
    bool valid_ = true;
    QPointer<ZVZoneListItem> zoneListItem_;
    ostrel_views::ZVMSampBox* mixView_ = nullptr;
    ostrel_views::ZVMSampBox* sampleView_ = nullptr;
    ostrel_views::ZVBlock* nameBlock_ = nullptr;
    ostrel_views::ZVLabel* nameLbl_ = nullptr;
    ostrel_views::ZVButton* showSampleChBtn_ = nullptr;
    ostrel_views::ZVButton* playBtn_ = nullptr;
    ostrel_views::ZVButton* muteBtn_ = nullptr;
    ostrel_views::ZVButton* soloBtn_ = nullptr;
    ostrel_views::ZVLabel* buffNumLbl_ = nullptr;
    ostrel_views::ZVMenuButton* buffNumMenu_ = nullptr;
    ostrel_views::ZVLabel* zoneTypeLbl_ = nullptr;
    ostrel_views::ZVMenuButton* zoneTypeMenu_ = nullptr;
    ostrel_views::ZVSlider* volumeSlider_ = nullptr;
    ostrel_views::ZVNumberBox* volumeNumBox_ = nullptr;
    ostrel_views::ZVLabel* panLbl_ = nullptr;
    ostrel_views::ZVKnob* panKnob_ = nullptr;
    ostrel_views::ZVButton* loopModeBtn_ = nullptr;
    ostrel_views::ZVButton* directionBtn_ = nullptr;
    ostrel_views::ZVAudioMeter* levelMeter_ = nullptr;
    ostrel_views::ZVLabel* zoneAudioOutLabel_ = nullptr;
    ostrel_views::ZVMenuButton* zoneAudioOutMenu_ = nullptr;
    float zoomStart_ = 0;
    float zoomEnd_ = 0;

private:
    // Loop-zone rules of a report; false when the change is refused (nothing is sent).
    bool acceptBufferChoice(int32_t buffer);
    bool acceptTypeChoice(int32_t type);
    void focusZoom();
};

// The zone panel for a zone of the given type, made at `zoneIndex` and bound to the module. Every
// type gets a panel (the panel's position in the list is the zone's index); the synth, loop and
// kit-part panels take their types here as they come.
std::unique_ptr<ZCZoneCtlr> makeZonePanel(int32_t type, uint32_t zoneIndex, const QString& moduleName,
                                          const ostrel_base::EntityId& eid, ZCController* parent,
                                          const QString& refStr);

} // namespace ostrel_oc_ctl
