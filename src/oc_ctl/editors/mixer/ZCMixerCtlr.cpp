/*
 * Runs the mixer page: a fixed master column for the Main and Alternate buses beside a scrolling
 * row of channel strips, one per group. The master controls are bound to engine properties, so
 * user changes go out through the ZCBindingCtlr base while engine values come back through
 * handleEvent and handleProperty. The strips stand in strips_ in screen order, and byGroup_ and
 * indexOf_ are lookups that have to change together with it. A drag only sends a command to the
 * session; the row is reordered when the session reports the move. Group events and drags need a
 * session id from setSessionEid first, and close() ends the subscriptions before the strips are
 * deleted.
 */
#include "oc_ctl/editors/mixer/ZCMixerCtlr.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/Float.h"
#include "base/Integer.h"
#include "base/ParamValueArray.h"
#include "event/ModelEditCommand.h"
#include "event/ModelEditedMessage.h"
#include "event/PropertyChangedMessage.h"
#include "model/framework/PortRefObject.h"
#include "oc_ctl/editors/mixer/ZCGroupMixChannelCtlr.h"
#include "oc_ctl/editors/mixer/ZVMixerChannelsBgView.h"
#include "oc_ctl/modpanels/stack/ZCPortMenuSet.h"
#include "oc_ctl/panel/ZMPortRefValue.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"
#include "views/ZVMenu.h"
#include "views/ZVMenuItem.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVSlider.h"
#include "views/decor/ZVBlock.h"
#include "views/decor/ZVLabel.h"
#include "views/displays/ZVMeter.h"
#include "views/routing/ZVPortSocket.h"

#include <QHBoxLayout>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace ostrel_oc_ctl {

using namespace ostrel_views;

namespace {

QColor mixerColor(const char* key) { return ZVViewManager::instance().getColor(QString::fromLatin1(key)); }

// Meter records carry integers for ids and channels; a float is read as its integer.
int32_t mixerMeterInt(const ostrel_base::ParamValue& value)
{
    // The cast drops the fraction, so 2.9 is read as 2.
    return value.isInt() ? value.getInt() : int32_t(value.asFloat());
}

} // namespace

// A null session is passed on as a null main controller instead of being dereferenced.
ZCMixerCtlr::ZCMixerCtlr(ZCSessionCtlr* session) : ZCMixerCtlr(session ? session->mainCtlr() : nullptr, session) {}

ZCMixerCtlr::ZCMixerCtlr(ZCMainCtlr* main, ZCSessionCtlr* session)
    : ZCBindingCtlr(main, QStringLiteral("Mixer"), QString()), session_(session)
{
    // The session is the preferred Qt parent and the main controller the fallback; with neither,
    // whoever created the controller has to delete it.
    if (session_)
        setParent(session_);
    else if (main)
        setParent(main);
    strips_.reserve(16);
    buildPage();
    // There are no strips yet, so this shrinks the strip background from its starting width of 819
    // to 0; it grows again as strips are added.
    layoutMixChannels();
    if (mainCtlr()) {
        mainCtlr()->setupController(this, 0);
        // The master section's binding target is the audio engine, not the session.
        setTargetEid(ZCMainCtlr::kEngineEid);
        // Needs the page from buildPage and the target set just above. If no domain is available
        // it returns without setting bound_, so a later call can still do the work.
        createBindings();
    }
}

ZCMixerCtlr::~ZCMixerCtlr()
{
    close();
    // The controllers in strips_ are owned here, and close() still calls into them, so they are
    // deleted only after it has run.
    for (ZCGroupMixChannelCtlr* strip : strips_) delete strip;
    strips_.clear();
    // The scroll view was given this object as its delegate in buildPage and must not call it once
    // it is gone.
    if (scroll_) scroll_->setDelegate(nullptr);
}

// ---------------- the page ----------------

void ZCMixerCtlr::buildPage()
{
    // Builds the widgets without touching the engine: colours, frames and starting values only.
    // Values and bindings come later in createBindings, which relies on each master control made
    // here being present.
    box_ = new QWidget();
    box_->setObjectName(QStringLiteral("MixerProto"));
    box_->setAutoFillBackground(true);
    QPalette pal = box_->palette();
    pal.setColor(QPalette::Window, mixerColor("MedBgColor"));
    box_->setPalette(pal);
    auto* row = new QHBoxLayout(box_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    const float height = ZCGroupMixChannelCtlr::kStripHeight;
    // The master section keeps its size at the top of the page, however tall the window: its
    // holder never changes height, so the kit's views (placed from their parent's bottom) stay.
    auto* masterColumn = new QWidget(box_);
    masterColumn->setObjectName(QStringLiteral("masterColumn"));
    masterColumn->setFixedSize(int(kMasterWidth), int(height));
    masterBox_ = new ZVBox(QRectF(0, 0, kMasterWidth, height), masterColumn);
    masterBox_->setObjectName(QStringLiteral("masterChanBox"));
    const QColor navBg3 = mixerColor("z4NavBg3");
    const QColor gray9 = mixerColor("Gray9Clr");
    masterBox_->setBackgroundColor(navBg3);
    masterBox_->setBorderColor(navBg3);
    row->addWidget(masterColumn, 0, Qt::AlignTop);

    // The helper lambdas share one look per kind of control and parent everything directly to
    // masterBox_. That matters later: createBindings refreshes only the direct children of that
    // box. Frames are measured from the bottom of the box, so the sliders and meters span 40 to
    // 410, the REC buttons 426 to 444, the MUTE buttons 450 to 468, and the MASTER label sits
    // above them all at 578 to 596.
    auto label = [&](QRectF frame, const QString& text, const char* name) {
        auto* l = new ZVLabel(frame, masterBox_);
        l->setObjectName(QString::fromLatin1(name));
        l->setJustification(ZVLabel::kCenter);
        l->setLabel(text);
        l->setTextColor(gray9);
        return l;
    };
    masterMixLbl_ = label(QRectF(4, 578, kMasterWidth - 8, 18), QStringLiteral("MASTER"), "masterMixLbl");
    masterMixLbl_->setBackgroundColor(mixerColor("CadmoLightBlueClr"));
    masterMixLbl_->setBorderColor(mixerColor("Gray0Clr"));
    masterMixLbl_->setDrawBackground(true);
    masterMixLbl_->setDrawBorder(true);
    masterMixLbl_->setFontAttrKey(QStringLiteral("GroupName"));
    menuBlock_ = new ZVBlock(QRectF(2, 496, kMasterWidth - 4, 76), masterBox_);
    menuBlock_->setObjectName(QStringLiteral("menuBlock"));
    menuBlock_->setBackgroundColor(navBg3);
    menuBlock_->setDrawBorder(false);
    mainOutLbl_ = label(QRectF(4, 554, kMasterWidth - 8, 14), QStringLiteral("Main Output"), "mainOutLbl");
    const ZVFontAttrs& narrow = ZVViewManager::instance().getFontAttrs(QStringLiteral("NarrowFont2"));
    auto menu = [&](QRectF frame, const char* name, const QString& tip) {
        auto* m = new ZVMenuButton(frame, masterBox_);
        m->setObjectName(QString::fromLatin1(name));
        m->setFontAttrs(narrow);
        m->setTextColor(gray9);
        m->setBackgroundColor(navBg3);
        m->setToolTip(tip);
        return m;
    };
    mainOutMenu_ = menu(QRectF(6, 536, kMasterWidth - 12, 16), "mainOutMenu",
                        QStringLiteral("The audio output for the Main mix"));
    altOutLbl_ = label(QRectF(4, 518, kMasterWidth - 8, 14), QStringLiteral("Alternate Output"), "altOutLbl");
    altOutMenu_ = menu(QRectF(6, 500, kMasterWidth - 12, 16), "altOutMenu",
                       QStringLiteral("The audio output for the Alternate mix"));
    mainLbl_ = label(QRectF(4, 474, 58, 14), QStringLiteral("MAIN"), "mainLbl");
    altLbl_ = label(QRectF(68, 474, 58, 14), QStringLiteral("ALT"), "altLbl");

    auto button = [&](QRectF frame, const char* name, const QString& tip) {
        auto* b = new ZVButton(frame, masterBox_);
        b->setObjectName(QString::fromLatin1(name));
        b->setViewStyle(0);
        b->setBackgroundColor(navBg3);
        b->setTextColor(gray9);
        b->setCornerRadius(8);
        b->setAllCornerStyles(1);
        b->setDrawBorder(false);
        b->setToolTip(tip);
        return b;
    };
    mainMute_ = button(QRectF(8, 450, 50, 18), "mainMuteBtn", QStringLiteral("Mutes the main audio output"));
    altMute_ = button(QRectF(72, 450, 50, 18), "altMuteBtn", QStringLiteral("Mutes the alternate audio output"));
    mainRec_ = button(QRectF(8, 426, 50, 18), "mainRecBtn", QStringLiteral("Record-enable the main mix"));
    altRec_ = button(QRectF(72, 426, 50, 18), "altRecBtn", QStringLiteral("Record-enable the alternate mix"));
    for (ZVButton* b : {mainMute_, altMute_}) b->setMainColor(mixerColor("SelClr"));
    for (ZVButton* b : {mainRec_, altRec_}) b->setMainColor(QColor(220, 30, 30));

    auto slider = [&](QRectF frame, const char* name, const QString& tip) {
        auto* s = new ZVSlider(frame, masterBox_);
        s->setObjectName(QString::fromLatin1(name));
        s->setBackgroundColor(navBg3);
        s->setMainColor(mixerColor("SelClr"));
        s->setToolTip(tip);
        return s;
    };
    mainVolume_ = slider(QRectF(14, 40, 18, 370), "mainVolumeSlider", QStringLiteral("Volume control for the main mix"));
    altVolume_ = slider(QRectF(78, 40, 18, 370), "altVolumeSlider", QStringLiteral("Volume control for the alternate mix"));
    auto meter = [&](QRectF frame, const char* name, const QString& tip) {
        auto* m = new ZVAudioMeter(frame, masterBox_);
        m->setObjectName(QString::fromLatin1(name));
        m->setNumChannels(2);
        m->setMainColor(QColor(0, 255, 0));
        m->setMinValue(kMeterFloor);
        m->setMaxValue(kMeterTop);
        // The arguments are level, channel and tag. Both channels start at the floor, so the meter
        // begins empty instead of at some unset level.
        m->setFloatValueIndexForTag(kMeterFloor, 0, 0);
        m->setFloatValueIndexForTag(kMeterFloor, 1, 0);
        m->setBackgroundColor(mixerColor("Gray3Clr"));
        m->setAltColor(mixerColor("z4NavBg2"));
        m->setDrawBackground(false);
        m->setDrawBorder(false);
        m->setToolTip(tip);
        return m;
    };
    mainMeter_ = meter(QRectF(38, 40, 14, 370), "mainOutMeter", QStringLiteral("Audio meter for the main mix"));
    altMeter_ = meter(QRectF(102, 40, 14, 370), "altOutMeter", QStringLiteral("Audio meter for the alternate mix"));

    scroll_ = new ZVMixChannelScrollView(box_);
    scroll_->setObjectName(QStringLiteral("groupsChanScrollView"));
    scroll_->awakeFromNib();
    // As delegate, this controller answers the view's drag questions, such as
    // dragTargetRectForPoint.
    scroll_->setDelegate(this);
    scroll_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette sp = scroll_->palette();
    sp.setColor(QPalette::Window, mixerColor("z4NavBg2"));
    scroll_->setPalette(sp);
    scroll_->viewport()->setAutoFillBackground(true);
    scroll_->viewport()->setPalette(sp);
    channelsBg_ = new ZVMixerChannelsBgView(QRectF(0, 0, 819, height));
    channelsBg_->setObjectName(QStringLiteral("channelsBgView"));
    scroll_->setWidget(channelsBg_);
    // The stretch of 1 against the master column's 0 gives all spare width to the strips.
    row->addWidget(scroll_, 1);
}

// Ties the master controls to the engine's properties, once. The order matters: bindings and menus
// are set up first, then the current values are requested, then changes are subscribed to, so that
// an answer finds its control ready.
void ZCMixerCtlr::createBindings()
{
    // bound_ also tells close() which subscriptions exist, so it is set only when the work can
    // really be done.
    if (bound_ || !domain() || !mainCtlr()) return;
    bound_ = true;
    setupButtonProperty(mainMute_, int32_t(kPropMainMute), 0, QStringLiteral(" MUTE"), 0);
    setupButtonProperty(altMute_, int32_t(kPropAltMute), 0, QStringLiteral(" MUTE"), 0);
    setupButtonProperty(mainRec_, int32_t(kPropMainRec), 0, QStringLiteral(" REC"), 0);
    setupButtonProperty(altRec_, int32_t(kPropAltRec), 0, QStringLiteral(" REC"), 0);
    mainMute_->setLabel(QStringLiteral("MUTE"));
    altMute_->setLabel(QStringLiteral("MUTE"));
    mainRec_->setLabel(QStringLiteral("REC"));
    altRec_->setLabel(QStringLiteral("REC"));
    setupSliderProperty(mainVolume_, int32_t(kPropMainVolume), 0, 0, 100, 2);
    setupSliderProperty(altVolume_, int32_t(kPropAltVolume), 0, 0, 100, 2);
    // The slider reaches past the binding's range: the engine's fader curve goes to 110.
    for (ZVSlider* s : {mainVolume_, altVolume_}) {
        s->setMaxValue(110);
        // A starting position until the engine answers the volume request made further down.
        s->setFloatValue(100);
    }
    for (auto [button, property] : {std::pair{mainOutMenu_, kPropMainOut}, std::pair{altOutMenu_, kPropAltOut}}) {
        // The shared_ptr below takes ownership of this raw pointer. The menu is therefore asked
        // for once per button, and each call has to hand out a separate object; two owners of one
        // menu would delete it twice.
        auto* menu = static_cast<ZVMenu*>(mainCtlr()->masterOutputMenuForType(2));
        if (!menu) continue;
        setupMenuProperty(button, int32_t(property), 0, std::shared_ptr<ZVMenu>(menu));
    }
    updateSubViewsFromBindings(masterBox_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    // The device outputs may come after the page: their rebuilds (key 20) renew both menus.
    subscribeToEvent(ZCPortMenuSet::kPropPortMenuChanged, mainCtlr()->uiDomainEid());
    const ostrel_views::OZR_Z3A_ZMEntityId engine = mainCtlr()->engineEid();
    // Asks for the values as they are now; the subscriptions that follow report only later
    // changes. The output ports are matched against the buttons' menus, which is why the menus had
    // to be installed before this.
    for (uint32_t property : {kPropMainOut, kPropAltOut, kPropMainVolume, kPropAltVolume, kPropMainMute, kPropAltMute,
                              kPropMainRec, kPropAltRec})
        getPropertyForEntity(property, engine);
    for (uint32_t property : {kPropMainVolume, kPropAltVolume, kPropMainMute, kPropAltMute, kPropMainRec, kPropAltRec,
                              kPropMainOut, kPropAltOut})
        subscribeToPropertyChange(property, engine);
}

// Names the session whose group events this page follows. A domain of 0 counts as no session: the
// id is stored but nothing is subscribed. The stored id is also the address for move commands and
// what close() uses to unsubscribe.
void ZCMixerCtlr::setSessionEid(const ostrel_base::EntityId& sessionEid)
{
    sessionEid_ = sessionEid;
    if (!domain() || sessionEid.domain == 0) return;
    const ostrel_views::OZR_Z3A_ZMEntityId session(sessionEid);
    subscribeToEvent(kGroupDeleted, session);
    subscribeToEvent(kGroupMoved, session);
    subscribed_ = true;
}

// Starts or stops the master levels as the page appears or disappears. metersSubscribed_ makes
// repeated calls with the same value harmless, so there is at most one subscription to undo.
// Without a domain or main controller only shown_ is recorded.
void ZCMixerCtlr::setShown(bool shown)
{
    shown_ = shown;
    if (!domain() || !mainCtlr()) return;
    // The engine's bus meters run only while someone subscribes to their levels.
    if (shown && !metersSubscribed_) {
        subscribeToPropertyChange(kPropMasterLevels, mainCtlr()->engineEid());
        metersSubscribed_ = true;
    } else if (!shown && metersSubscribed_) {
        unsubscribeToPropertyChange(kPropMasterLevels, mainCtlr()->engineEid());
        metersSubscribed_ = false;
        // No more levels will arrive after this, so the last ones would stay frozen on the meters
        // if they were not put back to the floor.
        for (ZVAudioMeter* meter : {mainMeter_, altMeter_}) {
            meter->setFloatValueIndexForTag(kMeterFloor, 0, 0);
            meter->setFloatValueIndexForTag(kMeterFloor, 1, 0);
        }
    }
}

// Undoes createBindings, setSessionEid and setShown. The flags are cleared at the end, so a second
// call, such as the one from the destructor, does not unsubscribe again. The strips are closed but
// stay in the row.
void ZCMixerCtlr::close()
{
    for (ZCGroupMixChannelCtlr* strip : strips_) strip->close();
    if (domain() && mainCtlr()) {
        // Uses the id stored by setSessionEid, so sessionEid_ has to be the one the subscriptions
        // were made with.
        if (subscribed_) {
            const ostrel_views::OZR_Z3A_ZMEntityId session(sessionEid_);
            unsubscribeToEvent(kGroupDeleted, session);
            unsubscribeToEvent(kGroupMoved, session);
        }
        if (bound_) unsubscribeToEvent(ZCPortMenuSet::kPropPortMenuChanged, mainCtlr()->uiDomainEid());
        if (bound_)
            for (uint32_t property : {kPropMainVolume, kPropAltVolume, kPropMainMute, kPropAltMute, kPropMainRec,
                                      kPropAltRec, kPropMainOut, kPropAltOut})
                unsubscribeToPropertyChange(property, mainCtlr()->engineEid());
        // Drops the levels subscription as well, which has its own flag and exists only while the
        // page is shown.
        setShown(false);
    }
    subscribed_ = false;
    bound_ = false;
}

void ZCMixerCtlr::makeFirstResponder()
{
    if (mainVolume_) mainVolume_->setFocus(Qt::OtherFocusReason);
}

// ---------------- the strips ----------------

void ZCMixerCtlr::createMixerChannelForGroup(ZCGroupCtlr* group, int32_t index)
{
    // Adds a strip for a group at a position in the row. A null group, or one that already has a
    // strip, is ignored, which keeps one strip per group.
    if (!group) return;
    if (byGroup_.count(group->groupNum())) return;
    auto* strip = new ZCGroupMixChannelCtlr(group, this);
    // An index outside the row is pulled to the nearest end: with three strips, 9 becomes 3
    // (append) and -1 becomes 0.
    const int32_t at = std::clamp(index, 0, int32_t(strips_.size()));
    strips_.insert(strips_.begin() + at, strip);
    byGroup_[strip->groupId()] = strip;
    // The group is known now. Forgetting the earlier complaint lets handleAudioMetering report it
    // once more if the strip is later removed and levels still arrive.
    loggedUnknown_.erase(strip->groupId());
    reindex();
    layoutMixChannels();
}

// Removes and destroys the strip of a group, normally in answer to the session's kGroupDeleted
// event. An unknown id is logged and changes nothing.
void ZCMixerCtlr::deleteGroupCtlr(int32_t groupId)
{
    ZCGroupMixChannelCtlr* strip = stripForGroupQuiet(groupId);
    if (!strip) {
        error("ZCMixerCtlr, attempt to fetch invalid group, groupId: %d\n", groupId);
        return;
    }
    // The strip leaves all three containers before it is deleted, so no lookup can hand out a
    // dangling pointer in between.
    std::erase(strips_, strip);
    byGroup_.erase(groupId);
    indexOf_.erase(strip);
    strip->close();
    delete strip;
    reindex();
    layoutMixChannels();
}

// Returns null for an unknown group without logging, for callers that expect a miss or word their
// own message.
ZCGroupMixChannelCtlr* ZCMixerCtlr::stripForGroupQuiet(int32_t groupId) const
{
    const auto found = byGroup_.find(groupId);
    return found == byGroup_.end() ? nullptr : found->second;
}

// The logging twin of stripForGroupQuiet; it can still return null, so callers have to check.
ZCGroupMixChannelCtlr* ZCMixerCtlr::groupMixCtlrForGroup(int32_t groupId)
{
    ZCGroupMixChannelCtlr* strip = stripForGroupQuiet(groupId);
    if (!strip) error("ZCMixerCtlr, attempt to fetch invalid group, groupId: %d\n", groupId);
    return strip;
}

// Gives the strip's position in the row, or uint32_t(-1) after logging when it is not there. A
// null strip takes the same path and is logged as group -1.
uint32_t ZCMixerCtlr::indexOfGroupChannelCtlr(const ZCGroupMixChannelCtlr* strip)
{
    const auto found = indexOf_.find(strip);
    if (found != indexOf_.end()) return found->second;
    error("ZCMixerCtlr, attempt to fetch invalid group, groupId: %d\n", strip ? strip->groupId() : -1);
    return uint32_t(-1);
}

// Rebuilds the position lookup from scratch, because one insertion or removal shifts every strip
// after it. It has to follow each change to strips_: drags and pasteboard data take their indexes
// from here.
void ZCMixerCtlr::reindex()
{
    indexOf_.clear();
    for (uint32_t i = 0; i < strips_.size(); ++i) indexOf_[strips_[i]] = i;
}

// Packs the group id together with the index. The group id is what moveGroupChannelFrom trusts
// when the strip is dropped. An unknown strip gives an empty array.
QByteArray ZCMixerCtlr::getPasteboardDataForGroupCtlr(const ZCGroupMixChannelCtlr* strip)
{
    const uint32_t index = indexOfGroupChannelCtlr(strip);
    if (index == uint32_t(-1)) return QByteArray();
    return ZVMixChannelScrollView::stripRefData(uint32_t(strip->groupId()), index);
}

// Places the strips edge to edge in the order of strips_ and fits the background to their total
// width. Strips 90 and 60 wide land at x 0 and 90 on a background 150 wide. Call it after any
// change in order or number.
void ZCMixerCtlr::layoutMixChannels()
{
    if (!channelsBg_) return;
    const float height = float(channelsBg_->height());
    float x = 0;
    for (ZCGroupMixChannelCtlr* strip : strips_) {
        ZVBox* body = strip->boxView();
        if (!body) continue;
        if (body->parentWidget() != channelsBg_) body->setParent(channelsBg_);
        body->setFrame(QRectF(x, 0, strip->width(), height));
        // Qt hides a widget when it gets a new parent, so a freshly added strip would stay
        // invisible without this.
        body->show();
        x += strip->width();
    }
    channelsBg_->resize(int(std::lround(x)), channelsBg_->height());
}

// Finds the gap a drag points at, tells the scroll view its index and returns a 4 wide marker
// rectangle there. sum is the right edge of strip i, and the zone tested starts at that edge. With
// strips 100 wide, x = 150 falls in the zone from 100 to 200, giving insert offset 1 and a marker
// at 100.
QRectF ZCMixerCtlr::dragTargetRectForPoint(QPointF point, int32_t /*dragType*/)
{
    const float height = channelsBg_ ? float(channelsBg_->height()) : ZCGroupMixChannelCtlr::kStripHeight;
    float sum = 0;
    for (size_t i = 0; i < strips_.size(); ++i) {
        const float width = strips_[i]->width();
        sum += width;
        if (QRectF(sum, 0, width, height).contains(point)) {
            if (scroll_) scroll_->setItemInsertOffset(int32_t(i + 1));
            return QRectF(sum, 0, 4, height);
        }
    }
    // No gap was hit, for example over the first strip, which nothing may be placed in front of.
    // The insert offset is left as it was.
    return QRectF(0, 0, 1, 1);
}

// Checks a drop and asks the session to carry it out. The row is not touched here; it changes in
// moveGroupAt when kGroupMoved comes back. True therefore means that the command was sent, not
// that the strip has moved.
bool ZCMixerCtlr::moveGroupChannelFrom(int32_t from, int32_t to, uint32_t groupId)
{
    const int32_t count = int32_t(strips_.size());
    // The strip is named by its group: a strip dragged out of another project's mixer carries
    // a group this row does not hold, and its index would name a stranger here.
    ZCGroupMixChannelCtlr* strip = stripForGroupQuiet(int32_t(groupId));
    if (!strip) {
        warn("ZCMixerCtlr: illegal move group: %d to: %d (group %u is not in this mixer)\n", from, to, unsigned(groupId));
        return false;
    }
    // The caller's index is replaced by the strip's present one, since the group id is what
    // identifies it.
    from = int32_t(indexOf_[strip]);
    // The clock stack stays first: neither it nor the gap before it takes part in a move.
    if (from < 1 || from >= count || to < 1 || to > count) {
        warn("ZCMixerCtlr: illegal move group: %d to: %d\n", from, to);
        return false;
    }
    // Dropped into the gaps on either side of itself, the strip stays where it is.
    if (to == from || to == from + 1) return false;
    if (session_) session_->setDocEdited(true);
    if (!domain() || sessionEid_.domain == 0) return false;
    auto* command = ostrel_event::ModelEditCommand::create1116(memoryManager(), selfEid(), sessionEid_, from, to, 0);
    if (!command) return false;
    domain()->sendEvent(command, sessionEid_.domain);
    // One undo step in the project's history moves the stack back.
    if (ZCRackCtlr* rack = session_ ? session_->rackCtlr() : nullptr; rack && strip->groupCtlr())
        rack->registerStackMove(strip->groupCtlr()->groupEid(), from, to);
    return true;
}

// Applies a move the session has reported. Both numbers refer to the row before the move, and to
// names a gap, so it may equal the number of strips, meaning the end.
void ZCMixerCtlr::moveGroupAt(int32_t from, int32_t to)
{
    const int32_t count = int32_t(strips_.size());
    if (from < 0 || from >= count || to < 0 || to > count) {
        error("ZCMixerCtlr moveGroupAt, %d to %d is outside the %d strips\n", from, to, count);
        return;
    }
    ZCGroupMixChannelCtlr* strip = strips_[size_t(from)];
    // Moving right inserts first and erases second, so that to still counts in the old row. In A B
    // C D, 1 to 3 gives A B C B D and then A C B D. Equal numbers leave the order unchanged.
    if (to >= from) {
        if (to >= count)
            strips_.push_back(strip);
        else
            strips_.insert(strips_.begin() + to, strip);
        strips_.erase(strips_.begin() + from);
    } else {
        // Moving left erases first; the places before from do not shift, so to stays valid. In A B
        // C D, 3 to 1 gives A B C and then A D B C.
        strips_.erase(strips_.begin() + from);
        strips_.insert(strips_.begin() + to, strip);
    }
    reindex();
    layoutMixChannels();
}

// ---------------- levels ----------------

void ZCMixerCtlr::handleAudioMetering(ostrel_base::ParamValueArray* values, int32_t mode)
{
    // Hands group levels to the strips. The array is flat, in records of three: group id, channel,
    // level. mode is passed through to each strip unchanged.
    if (!values) {
        error("ZCMixerCtlr handleAudioMetering, invalid PVA: %p\n", static_cast<void*>(values));
        return;
    }
    ++meterArrays_;
    // A partial record at the end is dropped.
    const uint32_t whole = values->getCount() / 3 * 3;
    // whole is the count rounded down to a multiple of three: 8 values give 6, so two records are
    // read and i + 2 stays inside the array.
    for (uint32_t i = 0; i < whole; i += 3) {
        const int32_t groupId = mixerMeterInt(values->getValue(i));
        ZCGroupMixChannelCtlr* strip = stripForGroupQuiet(groupId);
        if (!strip) {
            // Told once per group, not once per record and tick.
            if (loggedUnknown_.insert(groupId).second)
                error("ZCMixerCtlr, attempt to fetch invalid group, groupId: %d\n", groupId);
            continue;
        }
        strip->meterAudioForMode(mode, values->getValue(i + 2).asFloat(), mixerMeterInt(values->getValue(i + 1)));
    }
}

// Same flat layout as the group levels, but the first number of each record names the bus: 0 is
// the main meter and any other number the alternate one.
void ZCMixerCtlr::handleMasterAudioLevelChanges(ostrel_base::Object* object)
{
    auto* values = dynamic_cast<ostrel_base::ParamValueArray*>(object);
    if (!values) {
        error("ZCMixerCtlr handleMasterAudioLevelChanges, not a value array\n");
        return;
    }
    const uint32_t whole = values->getCount() / 3 * 3;
    for (uint32_t i = 0; i < whole; i += 3) {
        // The meter is chosen per record, so one array can carry both buses.
        ZVAudioMeter* meter = mixerMeterInt(values->getValue(i)) == 0 ? mainMeter_ : altMeter_;
        meter->setFloatValueIndexForTag(values->getValue(i + 2).asFloat(), mixerMeterInt(values->getValue(i + 1)), 0);
    }
}

// Makes an output button show the port the engine reports, by searching the button's own menu for
// an entry with the same port type and index. A value that is not a port reference is logged and
// leaves the selection alone.
void ZCMixerCtlr::selectMasterOutput(ZVMenuButton* button, ostrel_base::Object* value)
{
    auto* ref = dynamic_cast<ostrel_base::PortRefObject*>(value);
    if (!ref) {
        error("ZCMixerCtlr, master output without a PortRefObject\n");
        return;
    }
    const ostrel_model::PortKey key = ref->getPortKey();
    // A negative index or a deleted module means no port. The search is then skipped and the entry
    // with tag 0 is selected, as it is for a port the menu does not list.
    const bool none = key.signedIndex() < 0 || key.signedModuleNumber() == ostrel_model::PortKey::kDeletedModule;
    ZVMenu* menu = button->getZVMenu();
    for (int32_t i = 0; !none && menu && i < menu->numItems(); ++i) {
        const ZVMenuItem* item = menu->itemAtIndex(i);
        auto* port = item ? dynamic_cast<const ZMPortRefValue*>(zvPortRefIn(item->objectValue())) : nullptr;
        if (port && port->portType() == key.type && port->portId() == key.signedIndex()) {
            button->selectItemWithTag(item->tag());
            return;
        }
    }
    button->selectItemWithTag(0);
}

void ZCMixerCtlr::setMasterMainOutPortRef(ostrel_base::Object* value) { selectMasterOutput(mainOutMenu_, value); }

void ZCMixerCtlr::setMasterAltOutPortRef(ostrel_base::Object* value) { selectMasterOutput(altOutMenu_, value); }

// Reads the buttons themselves, so the answer follows what they currently show.
bool ZCMixerCtlr::anyMixerBusRecEnabled() const
{
    return (mainRec_ && mainRec_->intValue() == 1) || (altRec_ && altRec_->intValue() == 1);
}

void ZCMixerCtlr::updateTransportRecStatus()
{
    if (mainCtlr()) mainCtlr()->updateTransportRecEnableStatus();
}

void ZCMixerCtlr::animate()
{
    for (ZCGroupMixChannelCtlr* strip : strips_) strip->animate();
}

// ---------------- events ----------------

void ZCMixerCtlr::refreshMasterOutputMenus()
{
    // Installs new output menus after the list of device ports has changed. A new menu does not
    // know the current choice, so the ports are requested again once both buttons have theirs. As
    // in createBindings, each button gets and owns its own menu.
    if (!mainCtlr() || !domain()) return;
    for (ZVMenuButton* button : {mainOutMenu_, altOutMenu_}) {
        auto* menu = static_cast<ZVMenu*>(mainCtlr()->masterOutputMenuForType(2));
        if (menu) button->setZVMenu(std::shared_ptr<ZVMenu>(menu));
    }
    // The engine names the ports it plays to; the new menus choose them again.
    for (uint32_t property : {kPropMainOut, kPropAltOut}) getPropertyForEntity(property, mainCtlr()->engineEid());
    ++masterMenuRefreshes_;
}

// Entry point for everything subscribed to above. Port menu notices are taken out first, then
// group events by type, and what remains is tried as a property change. Other events are ignored.
void ZCMixerCtlr::handleEvent(ostrel_base::Event* event)
{
    if (!event) return;
    int32_t key = -1;
    if (ZCPortMenuSet::isPortMenuNotice(event, &key)) {
        // Notices with other keys concern other menus; they are consumed here without any effect.
        if (key == 20) refreshMasterOutputMenus();
        return;
    }
    auto* edited = dynamic_cast<ostrel_event::ModelEditedMessage*>(event);
    switch (event->getType()) {
    case kGroupDeleted:
        if (edited) deleteGroupCtlr(int32_t(edited->getModelId().id));
        return;
    case kGroupMoved: {
        // A move carries a list whose first two entries are the old index and the target gap. The
        // size is checked before either is read, and a missing or differently typed entry ends in
        // the error below instead of a move.
        auto* list = edited ? dynamic_cast<ostrel_base::ArrayList*>(edited->getList()) : nullptr;
        auto* from = list && list->size() >= 2 ? dynamic_cast<ostrel_base::Integer*>(list->get(0)) : nullptr;
        auto* to = list && list->size() >= 2 ? dynamic_cast<ostrel_base::Integer*>(list->get(1)) : nullptr;
        if (from && to)
            moveGroupAt(from->getValue(), to->getValue());
        else
            error("ZCMixerCtlr, group move without two Integers\n");
        return;
    }
    default: break;
    }
    if (dynamic_cast<ostrel_event::PropertyChangedMessage*>(event)) handleProperty(event);
}

// Writes an engine value into its control. The cast is unchecked, so the caller must have made
// sure that the event is a PropertyChangedMessage, as handleEvent does.
void ZCMixerCtlr::handleProperty(ostrel_base::Event* event)
{
    auto* change = static_cast<ostrel_event::PropertyChangedMessage*>(event);
    ostrel_base::Object* value = change->getValueObject();
    // At most one of these two is set. A mute or record value that is not an Integer is ignored,
    // while a volume may come as either type.
    auto* number = dynamic_cast<ostrel_base::Integer*>(value);
    auto* amount = dynamic_cast<ostrel_base::Float*>(value);
    switch (change->getPropertyId()) {
    case kPropMainVolume:
    case kPropAltVolume: {
        ZVSlider* s = change->getPropertyId() == kPropMainVolume ? mainVolume_ : altVolume_;
        if (amount)
            s->setFloatValue(amount->getValue());
        else if (number)
            s->setFloatValue(float(number->getValue()));
        return;
    }
    case kPropMainMute: if (number) mainMute_->setIntValue(number->getValue()); return;
    case kPropAltMute: if (number) altMute_->setIntValue(number->getValue()); return;
    case kPropMainRec: if (number) mainRec_->setIntValue(number->getValue()); return;
    case kPropAltRec: if (number) altRec_->setIntValue(number->getValue()); return;
    case kPropMainOut: setMasterMainOutPortRef(value); return;
    case kPropAltOut: setMasterAltOutPortRef(value); return;
    case kPropMasterLevels: handleMasterAudioLevelChanges(value); return;
    default: return;
    }
}

// Receives button changes made in the view. Arming a bus for recording is refused while the
// session says it cannot record; switching off goes through.
void ZCMixerCtlr::viewChangedIntValue(int32_t tag, int32_t value)
{
    const bool rec = (mainRec_ && tag == mainRec_->tag()) || (altRec_ && tag == altRec_->tag());
    if (rec && tag > 0 && value == 1 && session_ && !session_->sessionRecordOK()) {
        (tag == mainRec_->tag() ? mainRec_ : altRec_)->setIntValue(0);
        if (mainCtlr())
            mainCtlr()->showInfoMessage(QStringLiteral("You have to save this project before you can make recordings of it!"),
                                        QStringLiteral("Warning"));
        return;
    }
    // Either record button can change whether any bus is armed, so the transport is told to look
    // again.
    if (rec) updateTransportRecStatus();
    ZCBindingCtlr::viewChangedIntValue(tag, value);
}

void ZCMixerCtlr::viewChangedObjectValue(int32_t tag, int32_t index, const QVariant& object, int32_t selectionType,
                                         uint32_t modFlags)
{
    // Only a choice in one of the two output menus is stored as a preference; every change, these
    // included, then goes on to the base class for the binding.
    const bool mainMenu = mainOutMenu_ && tag == mainOutMenu_->tag();
    const bool altMenu = altOutMenu_ && tag == altOutMenu_->tag();
    if (tag > 0 && (mainMenu || altMenu)) {
        auto* ref = dynamic_cast<const ZMPortRefValue*>(zvPortRefIn(object));
        // An entry without a port, or with a null one, is stored as kNoOutputPref, so that
        // choosing no output is remembered too.
        const int32_t portId = !ref || ref->isNullPortRef() ? kNoOutputPref : ref->portId();
        ZCMainCtlr::setIntegerPref(portId, mainMenu ? QStringLiteral("AudioMainOutId") : QStringLiteral("AudioAltOutId"));
    }
    ZCBindingCtlr::viewChangedObjectValue(tag, index, object, selectionType, modFlags);
}

} // namespace ostrel_oc_ctl
