/*
 * Runs the channel strip at the foot of a stack. The constructor finds the controls,
 * createBindings ties them to module parameters or group properties, and handleEvent and
 * updateParamId bring model changes back, while viewChangedIndexIntValue sees each user change
 * before the base panel does. That last step is where recording is refused, the detail menu is
 * answered and a clip export begins. The export and the drag share the clip well:
 * setupMidiFileExport leaves a path there, and getDraggingPropertyListForView later reads it and
 * waits briefly for the file.
 */
#include "oc_ctl/modpanels/stack/ZCGroupOutCtlr.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/EntityRef.h"
#include "base/Integer.h"
#include "base/ParamValue.h"
#include "base/String.h"
#include "event/PropertyChangedMessage.h"
#include "model/files/FileUtils.h"
#include "oc_ctl/modpanels/stack/ZCGroupOutDetailCtlr.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"
#include "views/ZVMenu.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVKnob.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/controls/ZVSlider.h"
#include "views/decor/ZVBevel.h"
#include "views/decor/ZVLabel.h"
#include "views/displays/ZVMeter.h"
#include "views/displays/ZVMidiMeter.h"
#include "views/wells/ZVDragWells.h"

#include <QFileInfo>

#include <chrono>
#include <thread>

namespace ostrel_oc_ctl {

using namespace ostrel_views;

namespace {

// The common tail of both record tooltips; createBindings puts "Audio " or "MIDI " in front.
constexpr const char* kGrOutRecTip =
    "Rec Enable for this stack.  Recordings will be in .media/Recordings folder for this project. Be sure to set the "
    "Master Rec Enable on the Transport!";
// How long a drag of a clip just asked for waits for the module to write it.
constexpr int kGrOutDragWaitSteps = 50;

} // namespace

ZCGroupOutCtlr::ZCGroupOutCtlr(const QString& name, const QString& title, const QString& refStr,
                               const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent)
    : ZCStackIoPanel(name, title, refStr, eid, nibFile.isEmpty() ? QString::fromLatin1(kBodyNib) : nibFile, parent)
{
    muteBtn_ = bodyOutlet<ZVButton>("muteBtn");
    soloBtn_ = bodyOutlet<ZVButton>("soloBtn");
    audioRecBtn_ = bodyOutlet<ZVButton>("audioRecBtn");
    midiRecBtn_ = bodyOutlet<ZVButton>("midiRecBtn");
    volumeLbl_ = bodyOutlet<ZVLabel>("volumeLbl");
    volumeSlider_ = bodyOutlet<ZVSlider>("volumeSlider");
    recLbl_ = bodyOutlet<ZVLabel>("recLbl");
    panLbl_ = bodyOutlet<ZVLabel>("panLbl");
    panSlider_ = bodyOutlet<ZVSlider>("panSlider");
    detailMenu_ = bodyOutlet<ZVMenuButton>("detailMenu");
    // Outlet names count from 1 while the array counts from 0: i = 0 looks up aux1Knob and i = 7
    // looks up aux8Knob. The temporary byte array lives until the call returns, so the pointer
    // into it stays valid for the lookup.
    for (int32_t i = 0; i < kAuxSends; ++i)
        auxKnobs_[size_t(i)] = bodyOutlet<ZVKnob>(QStringLiteral("aux%1Knob").arg(i + 1).toLatin1().constData());
    trackDelayLbl_ = bodyOutlet<ZVLabel>("trackDelayLbl");
    trackDelayNumBox_ = bodyOutlet<ZVNumberBox>("trackDelayNumBox");
    trackDelayTypeMenu_ = bodyOutlet<ZVMenuButton>("trackDelayTypeMenu");
    groupTitleLbl_ = bodyOutlet<ZVLabel>("groupTitleLbl");
    midiOutLbl_ = bodyOutlet<ZVLabel>("midiOutLbl");
    midiOutMenu_ = bodyOutlet<ZVMenuButton>("midiOutMenu");
    midiOutMuteBtn_ = bodyOutlet<ZVButton>("midiOutMuteBtn");
    audioOutLbl_ = bodyOutlet<ZVLabel>("audioOutLbl");
    audioOutMenu_ = bodyOutlet<ZVMenuButton>("audioOutMenu");
    audioOutMuteBtn_ = bodyOutlet<ZVButton>("audioOutMuteBtn");
    midiClipWell_ = bodyOutlet<ZVMidiClipWell>("midiClipWell");
    setActivityMeter(bodyOutlet<ZVMidiMeter>("midiMeter"));
    ZVViewManager& vm = ZVViewManager::instance();
    const QColor mod = vm.getColor(QStringLiteral("z3StackMod"));
    if (bodyView()) {
        bodyView()->setBackgroundColor(mod);
        bodyView()->setDrawBottomBorder(false);
        bodyView()->setDrawLeftBorder(false);
    }
    if (showDetailBtn()) showDetailBtn()->setBackgroundColor(mod);
    if (detailMenu_) {
        // The menu is bound to no parameter. Its choices reach viewChangedIndexIntValue through
        // the delegate and are recognised there by this tag, so the tag must stay distinct from
        // those of the other controls.
        detailMenu_->setTag(kTagDetailMenu);
        detailMenu_->setDelegate(this);
        detailMenu_->setMenuMode(1);
        detailMenu_->setDrawBackground(true);
        detailMenu_->setBackgroundColor(mod);
        detailMenu_->setMainColor(vm.getColor(QStringLiteral("Gray6Clr")));
        detailMenu_->setAltColor(vm.getColor(QStringLiteral("Gray6Clr")));
        detailMenu_->setZVMenu(vm.getMenuShared(QStringLiteral("GrOutDetailMenu")));
        detailMenu_->setViewStyle(0);
    }
}

ZCGroupOutCtlr::~ZCGroupOutCtlr()
{
    // The detail controller was given a plain pointer to this panel and is held by shared pointer,
    // so another holder could keep it alive longer than the panel. Detaching comes first, while
    // the panel still exists.
    if (groupOutDetailCtlr_) groupOutDetailCtlr_->detachFromPanel();
}

void ZCGroupOutCtlr::createBindings()
{
    ZVViewManager& vm = ZVViewManager::instance();
    const QColor gray9 = vm.getColor(QStringLiteral("Gray9Clr"));
    if (muteBtn_) setupButton(muteBtn_, kParamMute, 0, QStringLiteral("M"), 0);
    if (soloBtn_) setupButton(soloBtn_, kParamSolo, 0, QStringLiteral("S"), 0);
    // Record enables are properties, not parameters, so they use the property form of the setup
    // call, and their changes come back through handleEvent.
    if (audioRecBtn_) {
        setupButtonProperty(audioRecBtn_, int32_t(kPropAudioRecEnable), 0, QString(), 0);
        audioRecBtn_->setToolTip(QStringLiteral("Audio ") + QString::fromLatin1(kGrOutRecTip));
    }
    if (midiRecBtn_) {
        setupButtonProperty(midiRecBtn_, int32_t(kPropMidiRecEnable), 0, QString(), 0);
        midiRecBtn_->setToolTip(QStringLiteral("MIDI ") + QString::fromLatin1(kGrOutRecTip));
    }
    if (volumeLbl_) setupLabel(volumeLbl_, QStringLiteral("Vol"), ZVLabel::kRight);
    if (panLbl_) setupLabel(panLbl_, QStringLiteral("Pan"), ZVLabel::kRight);
    if (volumeSlider_) setupSlider(volumeSlider_, kParamVolume, 0, 0.0f, 110.0f, 2);
    if (panSlider_) setupSlider(panSlider_, kParamPan, 0, -1.0f, 1.0f, 2);
    // All the sends share one parameter and differ only in its index. The knob for index 2 is
    // labelled 3.
    for (int32_t i = 0; i < kAuxSends; ++i) {
        ZVKnob* knob = auxKnobs_[size_t(i)];
        if (!knob) continue;
        setupKnob(knob, kParamAuxLevel, i, 0.0f, 1.0f, 2);
        knob->setLabel(QString::number(i + 1));
    }
    if (trackDelayLbl_) setupLabel(trackDelayLbl_, QStringLiteral("Delay"), ZVLabel::kRight);
    if (trackDelayNumBox_) {
        // The output module has no track delay of its own: the box keeps its tag (style tables
        // are keyed by tag) but binds nothing and is not shown, so it can never send a change the
        // module would refuse.
        trackDelayNumBox_->setMode(2);
        trackDelayNumBox_->setMinValue(-500.0f);
        trackDelayNumBox_->setMaxValue(500.0f);
        keepUnbound(trackDelayNumBox_);
        if (trackDelayLbl_) trackDelayLbl_->hide();
    }
    // The item tags 0 and 1 are the values the menu stands for. The menu is bound even while
    // hidden; it shows only if the preference is on, and a missing preference counts as off.
    if (trackDelayTypeMenu_) {
        auto menu = std::make_shared<ZVMenu>(0, QSizeF(150, 15));
        menu->addItemWithTitle(QStringLiteral("A"), 0);
        menu->addItemWithTitle(QStringLiteral("M"), 1);
        setupMenu(trackDelayTypeMenu_, kParamTrackDelayType, 0, menu);
        trackDelayTypeMenu_->setVisible(ZCMainCtlr::getBooleanPref(QStringLiteral("EnableTrackDelayType"), false));
    }
    if (groupTitleLbl_) {
        setupLabel(groupTitleLbl_, modTitle(), ZVLabel::kRight);
        groupTitleLbl_->setFontAttrKey(QStringLiteral("SuperWhite"));
    }
    // Both literals decay to const char*, which gives the two pairs one type, as a braced list
    // needs, although the texts differ in length.
    for (auto [label, text] : {std::pair{midiOutLbl_, "MIDI Out"}, std::pair{audioOutLbl_, "Audio Out"}}) {
        if (!label) continue;
        setupLabel(label, QString::fromLatin1(text), ZVLabel::kRight);
        label->setFontAttrKey(QStringLiteral("SuperWhite"));
    }
    for (auto [menu, type, paramId] : {std::tuple{midiOutMenu_, kPortTypeMidi, kParamMidiDestPort},
                                       std::tuple{audioOutMenu_, kPortTypeAudio, kParamAudioDestPort}}) {
        if (!menu) continue;
        setupPatchbayPortMenu(menu, paramId, type, kPortModeOutput);
        menu->setFontAttrs(vm.getFontAttrs(QStringLiteral("NarrowFont2")));
        menu->setTextColor(gray9);
    }
    // The module defines neither port mute: the buttons keep their tags, hidden and unbound.
    for (ZVButton* button : {midiOutMuteBtn_, audioOutMuteBtn_}) {
        if (!button) continue;
        button->setLabel(QStringLiteral("Mute"));
        button->setMode(0);
        keepUnbound(button);
    }
    // The well is a source only: files can be dragged out of it but not dropped in, which agrees
    // with the empty viewChangedDraggedFiles override. Its tag and delegate are what lead a press
    // on it to setupMidiFileExport.
    if (midiClipWell_) {
        midiClipWell_->setPasteboardDataType(QStringLiteral("NSFilenamesPboardType"));
        midiClipWell_->setAllowsDragging(true);
        midiClipWell_->setWritable(false);
        midiClipWell_->setTag(kTagMidiClipWell);
        midiClipWell_->setDelegate(this);
    }
    if (ZVMidiMeter* meter = activityMeter()) meter->setFontAttrs(vm.getFontAttrs(QStringLiteral("NarrowFont2")));
    updateViewsFromBindings();
    subscribeToPortMenuChanges();
    // The same three properties that handleEvent switches on; the two lists have to be kept
    // together.
    for (uint32_t property : {kPropAudioRecEnable, kPropMidiRecEnable, kPropClipState})
        subscribeToGroupProperty(property);
    // The subscription covers later changes, so the present clip state is asked for as well.
    // Without a group or a domain there is nothing to ask.
    const ostrel_base::EntityId group = groupEntity();
    if (group != ostrel_base::EntityId{} && domain())
        getPropertyForEntity(kPropClipState, ostrel_views::OZR_Z3A_ZMEntityId(group));
    if (bodyView()) {
        // Two units high and flush with the bottom edge: in a body 200 high it covers 198 to 200.
        borderBevel_ = new ZVBevel(QRectF(0, bodyView()->height() - 2, bodyView()->width(), 2), bodyView());
        borderBevel_->show();
    }
    // Runs after the controls are set up, so that its colours and borders are applied over theirs.
    applyStyles();
    setupLevelMeter(bodyOutlet<ZVAudioMeter>("audioMeter"), kMeterMinDb, kMeterMaxDb,
                    vm.getColor(QStringLiteral("z3StackBg")));
}

// The delegate is cleared after setupBlock, so none set by that call can remain, and with no
// delegate the view has no one to report a change to. The view must not be null; callers test it
// first.
void ZCGroupOutCtlr::keepUnbound(ZVView* view)
{
    setupBlock(view);
    view->setDelegate(nullptr);
    view->hide();
}

// Sets the fixed part of the look. The main colours of the sliders, knobs, mute and solo are left
// to setGroupColor, since they follow the stack's colour.
void ZCGroupOutCtlr::applyStyles()
{
    ZVViewManager& vm = ZVViewManager::instance();
    const QColor mod = vm.getColor(QStringLiteral("z3StackMod"));
    const QColor gray9 = vm.getColor(QStringLiteral("Gray9Clr"));
    // The vector holds plain views so that controls of different classes can share one loop.
    // Outlets that were not found go in as null and are skipped there.
    std::vector<ZVView*> inMod = {trackDelayNumBox_, trackDelayTypeMenu_, midiOutMenu_, audioOutMenu_,
                                  midiClipWell_,     panSlider_,          volumeSlider_};
    for (ZVKnob* knob : auxKnobs_) inMod.push_back(knob);
    for (ZVView* view : inMod)
        if (view) view->setBackgroundColor(mod);
    for (ZVKnob* knob : auxKnobs_)
        if (knob) knob->setTextColor(mod);
    for (ZVButton* button : {midiOutMuteBtn_, audioOutMuteBtn_})
        if (button) button->setBackgroundColor(vm.getColor(QStringLiteral("Gray3Clr")));
    if (ZVMidiMeter* meter = activityMeter()) meter->setBackgroundColor(vm.getColor(QStringLiteral("z3StackBg")));
    for (ZVButton* button : {muteBtn_, soloBtn_}) {
        if (!button) continue;
        button->setTextColor(gray9);
        button->setBackgroundColor(mod);
        button->setDrawBorder(false);
        button->setCornerRadius(8);
        button->setAllCornerStyles(1);
    }
    for (ZVLabel* label : {recLbl_, panLbl_, volumeLbl_})
        if (label) label->setTextColor(gray9);
    // Each tuple is a button with its image ids for on and off, so the audio button shows 87 when
    // enabled and 88 when not.
    for (auto [button, on, off] : {std::tuple{audioRecBtn_, 87u, 88u}, std::tuple{midiRecBtn_, 89u, 90u}}) {
        if (!button) continue;
        button->setViewStyle(0);
        button->setBackgroundColor(mod);
        button->setMainColor(mod);
        button->setDrawBorder(false);
        button->setOnImageId(on);
        button->setOffImageId(off);
    }
    // Knobs and sliders draw no background of their own, which lets the panel colour behind them
    // show through.
    std::vector<ZVView*> bare = {panSlider_, volumeSlider_};
    for (ZVKnob* knob : auxKnobs_) bare.push_back(knob);
    for (ZVView* view : bare)
        if (view) view->setDrawBackground(false);
}

// ---------------- model to panel ----------------

void ZCGroupOutCtlr::handleEvent(ostrel_base::Event* event)
{
    auto* change = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event);
    // Notices about other entities pass straight to the base, as do values that are not integers.
    // The switch never returns early, so the base sees the handled ones too.
    if (change && change->getSource() == groupEntity()) {
        if (auto* value = dynamic_cast<ostrel_base::Integer*>(change->getValueObject())) {
            switch (change->getPropertyId()) {
            case kPropAudioRecEnable:
                if (audioRecBtn_) audioRecBtn_->setIntValue(value->getValue());
                break;
            case kPropMidiRecEnable:
                if (midiRecBtn_) midiRecBtn_->setIntValue(value->getValue());
                break;
            case kPropClipState:
                // More than display: viewChangedIndexIntValue reads this state back to decide
                // whether a press on the well starts an export.
                if (midiClipWell_) midiClipWell_->setState(uint32_t(value->getValue()));
                break;
            default: break;
            }
        }
    }
    ZCStackIoPanel::handleEvent(event);
}

void ZCGroupOutCtlr::updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                                   int32_t ignoreTag)
{
    // The base goes first with every parameter. The pre/post values have no control on this panel,
    // so they are remembered here to fill the detail controller when it is first made. Indexes 0
    // to 7 are kept; the unsigned comparison drops 8 and above, and a null value leaves the old
    // entry alone.
    ZCStackIoPanel::updateParamId(paramId, index, value, ignoreTag);
    if (paramId == uint32_t(kParamAuxPrePost) && index < uint32_t(kAuxSends) && value)
        prePost_[index] = value->asInt();
}

// ---------------- panel to model ----------------

bool ZCGroupOutCtlr::sessionRecordOK() const
{
    // A missing rack or session counts as not ready to record, so the refusal is the default.
    ZCRackCtlr* rack = rackCtlr();
    ZCSessionCtlr* session = rack ? rack->parentSessionCtlr() : nullptr;
    return session && session->sessionRecordOK();
}

void ZCGroupOutCtlr::viewChangedIndexIntValue(int32_t tag, int32_t index, int32_t value, uint32_t modFlags)
{
    // Matched by tag, as the callback carries no view. Only switching on (value 1) is checked
    // below; switching off always goes through to the base.
    const bool recButton = (audioRecBtn_ && tag == audioRecBtn_->tag()) || (midiRecBtn_ && tag == midiRecBtn_->tag());
    if (recButton && value == 1 && !sessionRecordOK()) {
        // Recordings go into the project's media folder, which an unsaved project has not.
        ZVButton* button = tag == audioRecBtn_->tag() ? audioRecBtn_ : midiRecBtn_;
        // The button is put back to off, and the early return keeps the refused press from
        // reaching the base and so the model.
        button->setIntValue(0);
        if (mainCtlr())
            mainCtlr()->showInfoMessage(
                QStringLiteral("You have to save this project before you can make recordings of it!"),
                QStringLiteral("Warning"));
        return;
    }
    if (tag == kTagDetailMenu) {
        // Not the header's minimise button (this panel has no header): never to the base.
        if (modFlags == 0 && value == kDetailAdvancedSettings) editAdvancedSettings();
        return;
    }
    ZCStackIoPanel::viewChangedIndexIntValue(tag, index, value, modFlags);
    // Done after the base has handled the press. A state of 0 starts no export; with any other
    // state the path is put in the well now, ready for the drag that may follow.
    if (tag == kTagMidiClipWell && midiClipWell_ && midiClipWell_->state() != 0) setupMidiFileExport();
}

// The detail controller is made at the first opening and reused after that. Only at its creation
// is it given the eight remembered pre/post values, which may have arrived long before anyone
// opened it.
void ZCGroupOutCtlr::editAdvancedSettings()
{
    if (!groupOutDetailCtlr_) {
        groupOutDetailCtlr_ = std::make_shared<ZCGroupOutDetailCtlr>(moduleName(), moduleEid(), this, refString());
        for (int32_t i = 0; i < kAuxSends; ++i) groupOutDetailCtlr_->setPrePostValue(prePost_[size_t(i)], i);
    }
    groupOutDetailCtlr_->runModal();
}

QString ZCGroupOutCtlr::setupMidiFileExport()
{
    if (!memoryManager()) return QString();
    // Named locals keep the UTF-8 bytes alive while the path is being formed from their raw
    // pointers.
    const QByteArray group = groupName().toUtf8();
    const QByteArray name = moduleName().toUtf8();
    ostrel_base::String* path = ostrel_model::FileUtils::makeTempMidiClipPath(memoryManager(), group.constData(),
                                                                             name.constData(), int32_t(moduleEid().id));
    if (!path) {
        // Without a temporary folder there is nowhere to write the clip: the well keeps what it had.
        warn("ZCGroupOutCtlr, no temporary folder for the MIDI clip\n");
        return QString();
    }
    // The command carries two arguments in this order, the path and an integer 0, and names this
    // module as its target.
    auto* args = ostrel_base::ArrayList::create(memoryManager(), 2);
    args->add(path);
    args->add(ostrel_base::Integer::create(memoryManager(), 0));
    sendOfflineCommand(kCmdExportMidi, 0, args, ostrel_base::EntityRef::create(memoryManager(), moduleEid()), nullptr);
    // The path goes into the well as soon as the command is sent, without waiting for the file.
    // That is why the drag may find no file yet and has its own wait.
    const QString clip = QString::fromUtf8(path->getChars());
    if (midiClipWell_) midiClipWell_->setStringValue(clip);
    return clip;
}

// Returns an empty list for every view but the clip well, and also when no export has put a path
// there, so nothing is dragged in those cases.
QStringList ZCGroupOutCtlr::getDraggingPropertyListForView(ZVView* view)
{
    if (!midiClipWell_ || view != midiClipWell_) return {};
    const QString path = midiClipWell_->stringValue();
    if (path.isEmpty()) return {};
    // The export started at the press; give the module a moment to write the file the drag
    // carries.
    if (!QFileInfo(path).isFile()) {
        // Pending messages are pushed out before the wait, because this thread sleeps in the loop
        // and sends nothing meanwhile; an export command still queued would otherwise keep the
        // file from appearing.
        if (domain()) domain()->sendAllOutbound();
        // Ends as soon as the file exists, or after 50 steps of 10 ms, about half a second, during
        // which the main thread is blocked. A new QFileInfo is made on each pass because a single
        // object caches what it found. The path is returned in either case.
        for (int i = 0; i < kGrOutDragWaitSteps && !QFileInfo(path).isFile(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {path};
}

// Tints the sliders and aux knobs with the stack's colour; mute and solo follow it only when it is
// a grey.
void ZCGroupOutCtlr::setGroupColor(const QColor& color)
{
    std::vector<ZVView*> tinted = {volumeSlider_, panSlider_};
    for (ZVKnob* knob : auxKnobs_) tinted.push_back(knob);
    for (ZVView* view : tinted)
        if (view) view->setMainColor(color);
    // Saturation is 0 for black, white and every grey. RGB 128, 128, 128 therefore gives mute and
    // solo that same grey, while 200, 100, 100 has saturation 0.5 and leaves mute blue and solo
    // orange, so the two stay distinct on a coloured stack.
    const bool grey = color.hsvSaturationF() <= 0.0f;
    const QColor mute = grey ? color : ZVViewManager::instance().getColor(QStringLiteral("CadmoBrightBlueClr"));
    // The system orange.
    const QColor solo = grey ? color : QColor::fromRgbF(1.0f, 0.5f, 0.0f);
    if (muteBtn_) muteBtn_->setMainColor(mute);
    if (soloBtn_) soloBtn_->setMainColor(solo);
}

} // namespace ostrel_oc_ctl
