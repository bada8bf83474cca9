/*
 * Builds the mix strip of one sampler zone and ties its controls to the module's parameters at the
 * zone's index. construct loads the layout, looks up and binds the views, subscribes, then fills
 * the views with current values. User changes come in through the viewChanged methods, where
 * buffer and type choices are checked before the base class handles them; the module's reports
 * come back through updateParamId. Type, buffer, name and colour have no fields of their own: they
 * are read from the views that show them. The parent supplies what concerns several zones, such as
 * selection and buffer colours.
 */
#include "oc_ctl/modpanels/sampler/ZCZoneCtlr.h"

#include "base/ArrayList.h"
#include "base/Color.h"
#include "base/Integer.h"
#include "base/String.h"
#include "model/viewspec/Binding.h"
#include "model/viewspec/ParamBinding.h"
#include "oc_ctl/layouts/ZCLayouts.h"
#include "oc_ctl/layouts/ZCPanelLayouts.h"
#include "oc_ctl/modpanels/sampler/ZCZoneParent.h"
#include "oc_ctl/modpanels/sampler/ZVZoneListItem.h"
#include "oc_ctl/windows/dialogs/ZCItemDetailCtlr.h"
#include "views/ZVMenu.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVMSampBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVKnob.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/controls/ZVSlider.h"
#include "views/decor/ZVBlock.h"
#include "views/decor/ZVLabel.h"
#include "views/displays/ZVMeter.h"

#include <QPainter>

#include <cstring>

namespace ostrel_oc_ctl {

namespace {

using ostrel_views::ZVAudioMeter;
using ostrel_views::ZVBlock;
using ostrel_views::ZVButton;
using ostrel_views::ZVKnob;
using ostrel_views::ZVLabel;
using ostrel_views::ZVMenuButton;
using ostrel_views::ZVMSampBox;
using ostrel_views::ZVNumberBox;
using ostrel_views::ZVSlider;
using ostrel_views::ZVViewManager;

// The holder is 84 + 96 = 180 points wide and 300 high, with the sample strip starting at x = 84.
constexpr float kZoneMixWidth = 84;
constexpr float kZoneSampleWidth = 96;
constexpr float kZoneStripHeight = 300;

// Images of the view manager's list.
constexpr uint32_t kImgLoopFwd = 119, kImgLoopBwd = 120, kImgLoopPlay = 121, kImgOneShotPlay = 122;
constexpr uint32_t kImgZonePlayOn = 123, kImgZonePlayOff = 124, kImgZoneOpen = 143, kImgZoneClose = 144;

// The small layout of the base class: the mix strip and an empty sample strip, each a box of its
// own in one holder (the column takes them out of it). Frames are y-up.
void buildZoneStrips(ZCLayout& layout)
{
    // Rows are measured down from the top as h minus an offset, and the lowest ones by a fixed y.
    // The name block's y of h - 24 is 276, so it ends 4 points below the top. The role names must
    // match those setupUiComponents passes to outlet().
    const float w = kZoneMixWidth, h = kZoneStripHeight;
    auto* holder = new ZCLayoutView();
    holder->resize(int(w + kZoneSampleWidth), int(h));
    layout.addWindow(holder);
    auto* mix = addKitView<ZVMSampBox>(layout, QStringLiteral("mixView"), holder, QRectF(0, 0, w, h));
    addKitView<ZVBlock>(layout, QStringLiteral("nameBlock"), mix, QRectF(4, h - 24, w - 8, 20));
    addKitView<ZVLabel>(layout, QStringLiteral("nameLbl"), mix, QRectF(6, h - 22, w - 12, 16));
    addKitView<ZVLabel>(layout, QStringLiteral("buffNumLbl"), mix, QRectF(2, h - 44, 28, 14));
    // Starts at x = 32 and is w - 36 = 48 wide, so it ends at 80 and leaves 4 points to the
    // strip's edge.
    addKitView<ZVMenuButton>(layout, QStringLiteral("buffNumMenu"), mix, QRectF(32, h - 44, w - 36, 14));
    addKitView<ZVLabel>(layout, QStringLiteral("zoneTypeLbl"), mix, QRectF(2, h - 62, 28, 14));
    addKitView<ZVMenuButton>(layout, QStringLiteral("zoneTypeMenu"), mix, QRectF(32, h - 62, w - 36, 14));
    addKitView<ZVButton>(layout, QStringLiteral("playBtn"), mix, QRectF(4, h - 88, 24, 20));
    addKitView<ZVButton>(layout, QStringLiteral("muteBtn"), mix, QRectF(30, h - 88, 24, 20));
    addKitView<ZVButton>(layout, QStringLiteral("soloBtn"), mix, QRectF(56, h - 88, 24, 20));
    addKitView<ZVButton>(layout, QStringLiteral("loopModeBtn"), mix, QRectF(4, h - 112, 36, 20));
    addKitView<ZVButton>(layout, QStringLiteral("directionBtn"), mix, QRectF(44, h - 112, 36, 20));
    addKitView<ZVLabel>(layout, QStringLiteral("panLbl"), mix, QRectF(2, h - 138, 28, 14));
    addKitView<ZVKnob>(layout, QStringLiteral("panKnob"), mix, QRectF(36, h - 146, 28, 28));
    // The slider takes the height left over: 300 - 202 = 98 points from y = 48, so its top at 146
    // stays 8 points below the pan knob, which starts at 154. The level meter uses the same y and
    // height to line up with it.
    addKitView<ZVSlider>(layout, QStringLiteral("volumeSlider"), mix, QRectF(12, 48, 20, h - 202));
    addKitView<ZVNumberBox>(layout, QStringLiteral("volumeNumBox"), mix, QRectF(4, 28, 36, 14));
    addKitView<ZVAudioMeter>(layout, QStringLiteral("levelMeter"), mix, QRectF(44, 48, 14, h - 202));
    addKitView<ZVButton>(layout, QStringLiteral("showSampleChBtn"), mix, QRectF(w - 20, 28, 14, 14));
    addKitView<ZVLabel>(layout, QStringLiteral("zoneAudioOutLabel"), mix, QRectF(2, 6, 28, 14));
    addKitView<ZVMenuButton>(layout, QStringLiteral("zoneAudioOutMenu"), mix, QRectF(32, 6, w - 36, 14));
    auto* sample =
        addKitView<ZVMSampBox>(layout, QStringLiteral("sampleView"), holder, QRectF(w, 0, kZoneSampleWidth, h));
    addKitView<ZVLabel>(layout, QStringLiteral("sampleTitleLbl"), sample, QRectF(6, h - 22, kZoneSampleWidth - 12, 16));
}

// The layout is registered when static objects are initialised, so that loadPrimaryNib can find it
// by name.
const bool kZoneLayoutRegistered = [] {
    ZCLayouts::registerLayout(QString::fromLatin1(ZCZoneCtlr::kLayoutName), buildZoneStrips);
    return true;
}();

} // namespace

// Virtual calls made inside this constructor reach this class's versions, not a subclass's. A
// subclass with its own loadPrimaryNib or other setup hooks therefore passes deferSetup and calls
// construct() once its own part exists. parent_ is null when the parent isn't a ZCZoneParent, so
// uses of it are guarded.
ZCZoneCtlr::ZCZoneCtlr(const QString& moduleName, const ostrel_base::EntityId& eid, ZCController* parent,
                       const QString& refStr, uint32_t zoneIndex, bool deferSetup)
    : ZCBindingCtlr(moduleName, eid, parent, refStr), parent_(dynamic_cast<ZCZoneParent*>(parent)),
      zoneIndex_(zoneIndex)
{
    (void)kZoneLayoutRegistered;
    zoneListItem_ = nullptr;
    if (!deferSetup) construct();
}

ZCZoneCtlr::~ZCZoneCtlr()
{
    // The column goes first (it hands the strips back), then the strips, then their holder.
    delete zoneListItem_.data();
    // Strips that sit outside the layout's holder are deleted here; those still inside it are left
    // to go with the holder, which avoids deleting them twice.
    for (ZVMSampBox* v : {mixView_, sampleView_})
        if (v && layout_ && layout_->root() && v->parentWidget() != layout_->root()) delete v;
}

// The order matters: the views need their tags and bindings from setupUiComponents before values
// can be fetched for them.
void ZCZoneCtlr::construct()
{
    setupUiComponents();
    setupSubscriptionsAndModuleMeta();
    subscribeToChangedParamsProp();
    QList<QWidget*> views;
    // Collects the direct children of both strips, which are the controls that may carry bindings.
    for (ZVMSampBox* v : {mixView_, sampleView_})
        if (v) views += v->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    updateSubViewsFromBindings(views);
    updateViewsFromBindings();
    setupParamDetailMenus();
}

// A hook: a subclass can load another layout here, and the rest of the setup finds its views by
// role name.
void ZCZoneCtlr::loadPrimaryNib() { layout_ = ZCLayouts::load(QString::fromLatin1(kLayoutName)); }

QWidget* ZCZoneCtlr::outlet(const char* role) const
{
    // Null when no layout was loaded or it has no view of that role.
    return layout_ ? layout_->outlet(QString::fromLatin1(role)) : nullptr;
}

void ZCZoneCtlr::setupUiComponents()
{
    // 1. The layout.
    loadPrimaryNib();
    // Without a layout there is nothing to look up, so the zone is marked invalid and setup stops
    // here.
    if (!layout_) {
        valid_ = false;
        return;
    }
    ZVViewManager& vm = ZVViewManager::instance();
    const QColor gray0 = vm.getColor(QStringLiteral("Gray0Clr"));
    const QColor gray3 = vm.getColor(QStringLiteral("Gray3Clr"));
    const QColor samplerBg = vm.getColor(QStringLiteral("SamplerBg1"));
    // A role that is absent or has another type gives null. The steps below test each view before
    // use, so a subclass's layout may leave controls out.
    mixView_ = dynamic_cast<ZVMSampBox*>(outlet("mixView"));
    sampleView_ = dynamic_cast<ZVMSampBox*>(outlet("sampleView"));
    nameBlock_ = dynamic_cast<ZVBlock*>(outlet("nameBlock"));
    nameLbl_ = dynamic_cast<ZVLabel*>(outlet("nameLbl"));
    showSampleChBtn_ = dynamic_cast<ZVButton*>(outlet("showSampleChBtn"));
    playBtn_ = dynamic_cast<ZVButton*>(outlet("playBtn"));
    muteBtn_ = dynamic_cast<ZVButton*>(outlet("muteBtn"));
    soloBtn_ = dynamic_cast<ZVButton*>(outlet("soloBtn"));
    buffNumLbl_ = dynamic_cast<ZVLabel*>(outlet("buffNumLbl"));
    buffNumMenu_ = dynamic_cast<ZVMenuButton*>(outlet("buffNumMenu"));
    zoneTypeLbl_ = dynamic_cast<ZVLabel*>(outlet("zoneTypeLbl"));
    zoneTypeMenu_ = dynamic_cast<ZVMenuButton*>(outlet("zoneTypeMenu"));
    volumeSlider_ = dynamic_cast<ZVSlider*>(outlet("volumeSlider"));
    volumeNumBox_ = dynamic_cast<ZVNumberBox*>(outlet("volumeNumBox"));
    panLbl_ = dynamic_cast<ZVLabel*>(outlet("panLbl"));
    panKnob_ = dynamic_cast<ZVKnob*>(outlet("panKnob"));
    loopModeBtn_ = dynamic_cast<ZVButton*>(outlet("loopModeBtn"));
    directionBtn_ = dynamic_cast<ZVButton*>(outlet("directionBtn"));
    levelMeter_ = dynamic_cast<ZVAudioMeter*>(outlet("levelMeter"));
    zoneAudioOutLabel_ = dynamic_cast<ZVLabel*>(outlet("zoneAudioOutLabel"));
    zoneAudioOutMenu_ = dynamic_cast<ZVMenuButton*>(outlet("zoneAudioOutMenu"));

    // 2. The strips.
    for (ZVMSampBox* v : {mixView_, sampleView_}) {
        if (!v) continue;
        v->setDelegate(this);
        v->setDrawBackground(false);
        v->setBorderColor(gray0);
        v->setDrawTopBorder(false);
        v->setDrawLeftBorder(false);
        v->setDrawBottomBorder(false);
        v->setDrawRightBorder(false);
    }
    if (auto* title = dynamic_cast<ZVLabel*>(outlet("sampleTitleLbl"))) {
        title->setLabel(QStringLiteral("Sample"));
        title->setJustification(0);
        title->setTextColor(gray3);
    }

    // 3. The open/close button of the sample strip.
    if (showSampleChBtn_) {
        // The button has a fixed tag, which viewChangedIntValue compares directly. Its state
        // reaches the module through setSampleChVisible.
        showSampleChBtn_->setDelegate(this);
        showSampleChBtn_->setTag(kTagShowSampleCh);
        showSampleChBtn_->setIntValue(0);
        showSampleChBtn_->setViewStyle(0);
        showSampleChBtn_->setDrawBorder(false);
        showSampleChBtn_->setDrawBackground(false);
        // The on state means the sample strip is open, so it shows the image for closing.
        showSampleChBtn_->setOnImageId(kImgZoneClose);
        showSampleChBtn_->setOffImageId(kImgZoneOpen);
    }

    // 4. The name: editable, a drag source of the zone.
    if (nameLbl_) {
        setupLabel(nameLbl_, QString(), 1);
        // A report that carries this label's tag makes the zone the current one, see
        // viewChangedIntValue. The data for a drag comes from getPasteboardDataForViewWithTag.
        nameLbl_->setEditable(true);
        nameLbl_->setNotifyOnMouseDown(true);
        nameLbl_->setFontAttrKey(QStringLiteral("ZGroupTitleFont"));
        nameLbl_->setPasteboardDataType(QString::fromLatin1(kZoneDragType));
        nameLbl_->setDelegate(this);
    }

    // 5. The block behind the name, grey until the zone's colour comes.
    if (nameBlock_) {
        setupBlock(nameBlock_);
        nameBlock_->setViewStyle(7);
        nameBlock_->setDrawBackground(true);
        // color() reads this background, so a zone that has no colour yet answers with this grey.
        nameBlock_->setBackgroundColor(QColor(128, 128, 128));
        nameBlock_->setMainColor(QColor(128, 128, 128));
    }

    // 6. Captions.
    const std::pair<ZVLabel*, const char*> captions[] = {
        {buffNumLbl_, "Buff"}, {zoneTypeLbl_, "Type"}, {panLbl_, "Pan"}};
    for (const auto& [label, text] : captions)
        if (label) setupLabel(label, QString::fromLatin1(text), 2);
    // A caption that the layout already supplies is kept.
    if (zoneAudioOutLabel_ && zoneAudioOutLabel_->label().isEmpty()) setupLabel(zoneAudioOutLabel_, QStringLiteral("Out"), 2);

    // 7. Bindings, in order; the zone-type menu is bound too, so that the zone's type as the
    // module reports it is what the menu (and zoneType) shows.
    const int32_t z = int32_t(zoneIndex_);
    // Bound at the zone's index like the controls below. The buffer names come from the parent,
    // since they belong to the sampler and not to one zone.
    if (buffNumMenu_) setupMenu(buffNumMenu_, int32_t(kParamZoneBuffer), z, parent_ ? parent_->bufferNameMenu() : nullptr);
    if (panKnob_) {
        setupKnob(panKnob_, int32_t(kParamZonePan), z, -1.0f, 1.0f, 2);
        panKnob_->setIndicatorMode(1);
    }
    // The number box is optional. With it, slider and box are set up together on the one volume
    // parameter, with the same range of 0 to 110.
    if (volumeSlider_) {
        if (volumeNumBox_)
            setupSliderWithNumBox(volumeSlider_, volumeNumBox_, int32_t(kParamZoneVolume), z, 0.0f, 110.0f, 2, 0);
        else
            setupSlider(volumeSlider_, int32_t(kParamZoneVolume), z, 0.0f, 110.0f, 2);
    }
    // Each zone has two level channels, which lie side by side in one parameter: zone 3 reads
    // indexes 6 and 7.
    if (levelMeter_) {
        setupAudioMeter(levelMeter_, int32_t(kParamAudioLevels), 2, 2 * z);
        setupAudioLevelMeter(levelMeter_);
    }
    if (loopModeBtn_) {
        setupButton(loopModeBtn_, int32_t(kParamLoopMode), z, QString(), 0);
        // Off shows one-shot playing and on shows looping, so the button pictures the mode that is
        // set.
        loopModeBtn_->setOffImageId(kImgOneShotPlay);
        loopModeBtn_->setOnImageId(kImgLoopPlay);
    }
    if (playBtn_) {
        setupButton(playBtn_, int32_t(kParamPlay), z, QString(), 1);
        playBtn_->setViewStyle(0);
        playBtn_->setOffImageId(kImgZonePlayOff);
        playBtn_->setOnImageId(kImgZonePlayOn);
    }
    if (directionBtn_) {
        setupButton(directionBtn_, int32_t(kParamDirection), z, QString(), 0);
        directionBtn_->setOffImageId(kImgLoopFwd);
        directionBtn_->setOnImageId(kImgLoopBwd);
    }
    if (muteBtn_) setupButton(muteBtn_, int32_t(kParamZoneMute), z, QStringLiteral("M"), 0);
    if (soloBtn_) setupButton(soloBtn_, int32_t(kParamZoneSolo), z, QStringLiteral("S"), 0);
    if (zoneAudioOutMenu_) {
        setupMenu(zoneAudioOutMenu_, int32_t(kParamZoneAudioOut), z, QStringLiteral("ZEvovOut"));
        zoneAudioOutMenu_->setZVMenu(vm.getMenuShared(QStringLiteral("ZEvovOut")));
        zoneAudioOutMenu_->setDelegate(this);
    }
    if (zoneTypeMenu_) {
        setupMenu(zoneTypeMenu_, int32_t(kParamZoneType), z, QStringLiteral("ZoneTypeMenu"));
        // The menu comes from the view manager by name. Its selected item's tag is what zoneType()
        // returns.
        zoneTypeMenu_->setZVMenu(vm.getMenuShared(QStringLiteral("ZoneTypeMenu")));
        zoneTypeMenu_->setDelegate(this);
    }

    // 8. Colours.
    for (ZVLabel* l : {buffNumLbl_, zoneTypeLbl_, panLbl_, zoneAudioOutLabel_})
        if (l) l->setTextColor(gray3);
    for (ostrel_views::ZVView* v : std::initializer_list<ostrel_views::ZVView*>{
             playBtn_, muteBtn_, soloBtn_, directionBtn_, loopModeBtn_, volumeSlider_, volumeNumBox_, buffNumMenu_,
             zoneTypeMenu_, zoneAudioOutMenu_})
        if (v) v->setBackgroundColor(samplerBg);
    for (ZVButton* b : {loopModeBtn_, directionBtn_})
        if (b) b->setMainColor(QColor());
    if (playBtn_) {
        playBtn_->setBorderColor(samplerBg);
        playBtn_->setMainColor(samplerBg);
    }
}

// ---- identity ----

void ZCZoneCtlr::setZoneIndex(uint32_t index)
{
    // The new index must be stored first, because the update reads it from the field. An owner
    // calls this when an earlier zone is removed and this one moves down.
    zoneIndex_ = index;
    updateIndexesForAllBindings();
}

void ZCZoneCtlr::pointBindingAt(int32_t tag, int32_t index)
{
    // Does nothing when the tag has no binding or the binding isn't one to a parameter.
    if (auto* binding = dynamic_cast<ostrel_model::ParamBinding*>(bindingForTag(tag))) binding->setIndex(index);
}

void ZCZoneCtlr::updateIndexesForAllBindings()
{
    const int32_t z = int32_t(zoneIndex_);
    for (ostrel_views::ZVView* v : std::initializer_list<ostrel_views::ZVView*>{
             buffNumMenu_, zoneTypeMenu_, volumeSlider_, volumeNumBox_, panKnob_, playBtn_, loopModeBtn_,
             directionBtn_, muteBtn_, soloBtn_, zoneAudioOutMenu_}) {
        // A view without a positive tag was never bound. For the others, binding and tag index
        // move together, so both refer to the same zone afterwards.
        if (!v || v->tag() <= 0) continue;
        pointBindingAt(v->tag(), z);
        v->setTagIndex(z);
    }
    // The meter's two channels sit under one tag.
    if (levelMeter_ && levelMeter_->tag() > 0) {
        if (ostrel_base::ArrayList* list = bindingListForParamId(kParamAudioLevels)) {
            int32_t channel = 0;
            for (uint32_t i = 0; i < list->size(); ++i) {
                auto* binding = dynamic_cast<ostrel_model::ParamBinding*>(static_cast<ostrel_base::Object*>(list->get(i)));
                // Counts only the bindings under the meter's tag, as the list may hold others for
                // this parameter. For a zone moving to index 2 the first match gets 4 and the
                // second 5.
                if (binding && int32_t(binding->getTag()) == levelMeter_->tag()) binding->setIndex(2 * z + channel++);
            }
        }
        levelMeter_->setTagIndex(2 * z);
    }
}

// A loop zone isn't chosen by key, so its keymap counts as inactive.
bool ZCZoneCtlr::keymapIsActive() const { return zoneType() != kTypeLoop; }

void ZCZoneCtlr::removeFromSuperviews()
{
    // Hidden before it loses its parent, since a widget without one is a window of its own. The
    // column is kept for later use, and the destructor deletes it.
    if (zoneListItem_) {
        zoneListItem_->hide();
        zoneListItem_->setParent(nullptr);
    }
}

void ZCZoneCtlr::print()
{
    debug("ZCZoneCtlr zone %u: \"%s\" type %d buffer %d\n", unsigned(zoneIndex_), zoneName().toUtf8().constData(),
          int(zoneType()), int(bufferIndex()));
}

ZVZoneListItem* ZCZoneCtlr::zoneListItem()
{
    // The column is made on first request and takes the strips over from the layout's holder. It
    // needs the colour now, because setColor passes a colour on only to a column that exists.
    if (!zoneListItem_) {
        auto* item = new ZVZoneListItem(QRectF(0, 0, ZVZoneListItem::kDefaultWidth, ZVZoneListItem::kDefaultHeight),
                                        nullptr);
        item->setMixView(mixView_, sampleView_, nullptr, nullptr);
        item->setNeonColor(color());
        item->layoutView();
        zoneListItem_ = item;
    }
    return zoneListItem_;
}

// The menu is the only record of the type: what it shows is the answer, and 0 stands for a zone
// without the menu.
int32_t ZCZoneCtlr::zoneType() const { return zoneTypeMenu_ ? zoneTypeMenu_->selectedItemTag() : 0; }

// Read from the buffer menu in the same way; a subclass with a fixed buffer overrides it.
int32_t ZCZoneCtlr::bufferIndex() const { return buffNumMenu_ ? buffNumMenu_->selectedItemTag() : 0; }

QString ZCZoneCtlr::zoneName() const { return nameLbl_ ? nameLbl_->label() : QString(); }

// Changes what is shown and tells the module nothing. renameAndRecolor is the path that does both.
void ZCZoneCtlr::setName(const QString& name)
{
    if (!nameLbl_) return;
    nameLbl_->setLabel(name);
    nameLbl_->update();
}

QColor ZCZoneCtlr::color() const { return nameBlock_ ? nameBlock_->backgroundColor() : QColor(); }

void ZCZoneCtlr::setColor(const QColor& color)
{
    // Both colours of the block are set, the background being the one color() reads back. The
    // module isn't told here.
    if (nameBlock_) {
        nameBlock_->setBackgroundColor(color);
        nameBlock_->setMainColor(color);
        nameBlock_->update();
    }
    if (zoneListItem_) zoneListItem_->setNeonColor(color);
}

void ZCZoneCtlr::setZoneColorFromBuffer(int32_t buffer)
{
    // Without a parent the zone keeps the colour it has.
    if (parent_) setColor(parent_->colorForBuffer(buffer));
}

void ZCZoneCtlr::setZoneColorProperty(const QColor& color)
{
    // The colour travels as four floats from 0 to 1, with the zone's index as the argument that
    // says whose colour it is.
    ostrel_base::MemoryManager* memory = mm();
    setProperty(kPropZoneColor, ostrel_base::Integer::create(memory, int32_t(zoneIndex_)),
                ostrel_base::Color::create(memory, float(color.redF()), float(color.greenF()), float(color.blueF()),
                                           float(color.alphaF())));
}

void ZCZoneCtlr::setBufferNameMenu(std::shared_ptr<ostrel_views::ZVMenu> menu)
{
    if (!buffNumMenu_) return;
    // The shown tag has to be read before the menu is replaced: it is the zone's buffer index, and
    // the new menu has to select it again.
    const int32_t shown = buffNumMenu_->selectedItemTag();
    buffNumMenu_->setZVMenu(std::move(menu));
    buffNumMenu_->selectItemWithTag(shown);
}

bool ZCZoneCtlr::sampleChVisible() const { return zoneListItem_ && zoneListItem_->sampleChVisible(); }

void ZCZoneCtlr::setSampleChVisible(bool visible)
{
    ZVZoneListItem* item = zoneListItem();
    // This test ends the round trip. A click opens the strip and sends 1; when the module reports
    // 1 back, the strip is already open and nothing is sent again. It also saves a new layout of
    // the zone list.
    if (item->sampleChVisible() == visible) return;
    item->setSampleChVisible(visible);
    item->layoutView();
    if (parent_) parent_->layoutZoneListView();
    // Keeps the button in step when the change came from the module and not from a click.
    if (showSampleChBtn_) showSampleChBtn_->setIntValue(visible ? 1 : 0);
    setIntParam(visible ? 1 : 0, kParamShowZoneEditor, zoneIndex_);
}

void ZCZoneCtlr::setPlayBtnMode(bool latch)
{
    // Mode 0 is the latching one and mode 1 the other.
    if (playBtn_) playBtn_->setMode(latch ? 0 : 1);
}

void ZCZoneCtlr::setButtonEnableFlags(uint32_t flags)
{
    // Only the bit of value 2 counts here: flags 2 or 3 enable the button, 1 or 5 disable it.
    if (directionBtn_) directionBtn_->setEnabled((flags & 2u) != 0);
}

void ZCZoneCtlr::setSelfAsCurrZone()
{
    // The true asks the parent to make the zone's buffer current as well.
    if (parent_) parent_->setCurrentZone(int32_t(zoneIndex_), true, false);
}

QString ZCZoneCtlr::getParamDescriptionPrefix() const
{
    const QString prefix = parent_ ? parent_->zoneDescriptionPrefix() : QString();
    // Zones count from 0 inside and from 1 for the user: index 0 under the prefix "Kit" gives "Kit
    // : Zone 1 :".
    return QStringLiteral("%1 : Zone %2 :").arg(prefix).arg(zoneIndex_ + 1);
}

void ZCZoneCtlr::runAddModulationDialogFor(uint32_t paramId, uint32_t index)
{
    if (parent_) parent_->runAddModulationDialogForParam(paramId, index);
}

// ---- views' reports ----

bool ZCZoneCtlr::acceptBufferChoice(int32_t buffer)
{
    // Only loop zones are restricted. Returning false makes the caller drop the choice, so the
    // base class never handles it; the getParam below asks for the value that still holds.
    if (zoneType() == kTypeLoop && parent_ && !parent_->bufferIsInLoopMode(buffer)) {
        parent_->showZoneMessage(
            QStringLiteral("Oops, you can only switch a Loop Zone to a buffer that is in Loop Record mode!"),
            QStringLiteral("Zone Assignment Error"));
        // The menu shows the zone's buffer again once the module answers.
        getParam(kParamZoneBuffer, zoneIndex_, 0);
        return false;
    }
    // An accepted zone takes the new buffer's colour at once, without waiting for the module's
    // report.
    setZoneColorFromBuffer(buffer);
    if (parent_) parent_->setCurrentZone(int32_t(zoneIndex_), true, true);
    return true;
}

bool ZCZoneCtlr::acceptTypeChoice(int32_t type)
{
    // Other types carry no condition, and without a parent there is nobody to ask about the
    // buffer.
    if (type != kTypeLoop || !parent_) return true;
    const int32_t buffer = bufferIndex();
    bool refused = false;
    if (!parent_->bufferIsInLoopMode(buffer)) {
        // The menu already shows the user's pick, so a refusal has to move it back by hand; it is
        // set to the free type.
        if (zoneTypeMenu_) zoneTypeMenu_->selectItemWithTag(kTypeFree);
        parent_->showZoneMessage(
            QStringLiteral("You can only switch a Zone into Loop Mode if its target Buffer is in Loop Record mode!"),
            QStringLiteral("Zone Type Error"));
        refused = true;
    }
    // This zone is excluded from the search, or a zone already in loop mode would find itself and
    // be refused.
    if (parent_->bufferHasALoopZone(buffer, int32_t(zoneIndex_))) {
        if (zoneTypeMenu_) zoneTypeMenu_->selectItemWithTag(kTypeFree);
        parent_->showZoneMessage(QStringLiteral("The target Buffer for this Zone already has a Loop Zone.  Each "
                                                "Buffer can only have one Loop Zone..."),
                                 QStringLiteral("Zone Type Error"));
        return false;
    }
    return !refused;
}

void ZCZoneCtlr::viewChangedIndexIntValue(int32_t tag, int32_t index, int32_t value, uint32_t modFlags)
{
    // The tag > 0 test keeps an unbound menu from claiming reports that aren't its own.
    if (buffNumMenu_ && tag == buffNumMenu_->tag() && tag > 0) {
        if (!acceptBufferChoice(value)) return;
    } else if (zoneTypeMenu_ && tag == zoneTypeMenu_->tag() && tag > 0) {
        if (!acceptTypeChoice(value)) return;
    }
    // Reached by accepted choices and by controls that need no check; a refused choice has
    // returned above.
    ZCBindingCtlr::viewChangedIndexIntValue(tag, index, value, modFlags);
}

void ZCZoneCtlr::viewChangedIntValue(int32_t tag, int32_t value)
{
    ZCBindingCtlr::viewChangedIntValue(tag, value);
    // Touching any of the zone's controls makes it the current zone, so the rest of the panel
    // follows what the user works on.
    if (parent_) parent_->setCurrentZone(int32_t(zoneIndex_), true, false);
    if (tag == kTagShowSampleCh)
        setSampleChVisible(value != 0);
    else if (nameLbl_ && tag == nameLbl_->tag())
        setSelfAsCurrZone();
}

void ZCZoneCtlr::viewChangedFloatValue(int32_t tag, float value)
{
    ZCBindingCtlr::viewChangedFloatValue(tag, value);
    // Moving a knob or slider selects the zone too, after the base class has handled the value.
    if (parent_) parent_->setCurrentZone(int32_t(zoneIndex_), true, false);
}

void ZCZoneCtlr::editViewItem(ostrel_views::ZVView* /*view*/)
{
    // Without a parent or its dialog there is no editing. A result other than 1 leaves name and
    // colour alone.
    ZCItemDetailCtlr* dialog = parent_ ? parent_->itemDetailCtlr() : nullptr;
    if (!dialog) return;
    dialog->setName(zoneName());
    dialog->setColor(color());
    if (dialog->runModal() != 1) return;
    renameAndRecolor(dialog->name(), dialog->color());
}

void ZCZoneCtlr::renameAndRecolor(const QString& newName, const QColor& newColor)
{
    // The views change first and the module is told after, so the user sees the result without
    // waiting for a report. The name is sent as UTF-8.
    setName(newName);
    ostrel_base::MemoryManager* memory = mm();
    setProperty(kPropZoneName, ostrel_base::Integer::create(memory, int32_t(zoneIndex_)),
                ostrel_base::String::create(memory, newName.toUtf8().constData()));
    setColor(newColor);
    // Goes through the virtual method and not straight to setProperty, because a subclass may have
    // to send the colour to more than the zone.
    setZoneColorProperty(newColor);
    setDocEdited(true);
}

QByteArray ZCZoneCtlr::getPasteboardDataForViewWithTag(int32_t /*tag*/)
{
    // The drag record is zero filled, with the module id in bytes 0 to 3 and the column in bytes 4
    // to 7, both in the machine's own byte order. A reader has to use the same layout; -1 means no
    // column is selected.
    const uint32_t moduleIdValue = parent_ ? parent_->parentModuleId() : moduleId();
    const int32_t column = parent_ ? parent_->selectedZoneColumn() : -1;
    QByteArray data(kDragRecordSize, '\0');
    std::memcpy(data.data(), &moduleIdValue, 4);
    std::memcpy(data.data() + 4, &column, 4);
    return data;
}

QImage ZCZoneCtlr::dragImageForViewWithTag(int32_t /*tag*/)
{
    // The selected column without its lowest 16 points, at three quarters' opacity.
    const QImage column = parent_ ? parent_->selectedZoneColumnImage() : QImage();
    // Sizes are worked out in points. A column of 200 x 616 pixels at ratio 2 is 100 x 308 points;
    // less 16 that is 100 x 292, and the picture gets 200 x 584 pixels.
    const qreal ratio = column.isNull() ? 1.0 : column.devicePixelRatio();
    const int w = int(column.width() / ratio), h = int(column.height() / ratio) - 16;
    // Has to come before the painter, which can't paint on an empty image. A column 16 points high
    // or less gives no picture.
    if (column.isNull() || w <= 0 || h <= 0) return QImage();
    QImage picture(int(w * ratio), int(h * ratio), QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setOpacity(0.75);
    // The target is in points, because the picture carries the ratio, while the source is in the
    // column's pixels. Starting the source at the top is what leaves the bottom strip out.
    p.drawImage(QRectF(0, 0, w, h), column, QRectF(0, 0, w * ratio, h * ratio));
    return picture;
}

QPointF ZCZoneCtlr::dragPointForView(ostrel_views::ZVView* view)
{
    if (!view) return QPointF(0, 0);
    // The negated origin of the view: the name label at (6, 278) gives (-6, -278), and no view
    // gives (0, 0).
    const QPointF origin = view->frame().topLeft();
    return QPointF(-origin.x(), -origin.y());
}

// ---- the module's reports ----

void ZCZoneCtlr::focusZoom()
{
    if (parent_) parent_->focusBufferZoomStart(zoomStart_, zoomEnd_, bufferIndex());
}

void ZCZoneCtlr::updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                               int32_t ignoreTag)
{
    // The base class goes first, so the bound views are up to date before the code below reads
    // type or buffer back from them. It also gets reports for other indexes, such as the meter's
    // channels, which the next line stops.
    ZCBindingCtlr::updateParamId(paramId, index, value, ignoreTag);
    if (!value || index != zoneIndex_) return;
    // The module may send a number as float or integer; the zoom cases below accept both.
    const float f = value->isFloat() ? value->getFloat() : float(value->asInt());
    switch (paramId) {
    case kParamZoneType:
        // The two hooks let a subclass show or hide the controls that make no sense for a loop
        // zone.
        if (value->asInt() == kTypeLoop)
            hideCtlsForLooperMode();
        else
            showCtlsForNonLoopModes();
        if (parent_) parent_->zoneTypeReported(int32_t(zoneIndex_), value->asInt());
        break;
    case kParamZoneBuffer: {
        const int32_t b = value->asInt();
        // Only the current zone moves the sampler's current buffer; other zones just take the
        // colour. Passing false for alsoSetZone keeps the buffer change from selecting a zone in
        // turn.
        if (parent_ && parent_->currentZoneIndex() == int32_t(zoneIndex_)) {
            parent_->setCurrentBuffer(b, false, false);
            parent_->updateBufferBindingsForCurrZone(int32_t(zoneIndex_));
        }
        setZoneColorFromBuffer(b);
        break;
    }
    case kParamShowZoneEditor:
        // Ends at the early return in setSampleChVisible when the strip already has the reported
        // state.
        setSampleChVisible(value->asInt() != 0);
        break;
    case kParamZoneZoomStart:
        zoomStart_ = f;
        // Start and end arrive as separate reports, so a start that doesn't fit the old end waits.
        // Going from 0.1-0.2 to 0.5-0.8, the start 0.5 isn't below 0.2 and nothing happens; the
        // end 0.8 then focuses on 0.5 to 0.8.
        if (zoomStart_ >= 0 && zoomStart_ < zoomEnd_) focusZoom();
        break;
    case kParamZoneZoomEnd:
        zoomEnd_ = f;
        if (zoomEnd_ > 0 && zoomStart_ >= 0) focusZoom();
        break;
    default:
        break;
    }
}

} // namespace ostrel_oc_ctl
