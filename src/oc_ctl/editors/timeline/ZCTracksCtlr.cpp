/*
 * Keeps the timeline page of a session: one row per group track, a beat ruler, a zoom strip and
 * the link to the master clock. The order of tracks_ is the order of the rows, and adding, moving
 * or removing a track leads to layoutTracks, which places them. Widget changes arrive in
 * viewChangedIntValue and events in handleEvent, which hands properties to handleProperty.
 * setSessionEid makes the subscriptions these events depend on, and close takes them back. Clip
 * commands fan out to every track, with deletes and inserts grouped as one step in clipHistory_.
 */
#include "oc_ctl/editors/timeline/ZCTracksCtlr.h"

#include "base/ArrayList.h"
#include "base/EntityRef.h"
#include "base/Float.h"
#include "base/Integer.h"
#include "base/ParamValueArray.h"
#include "base/StandardEvents.h"
#include "event/ModelEditedMessage.h"
#include "event/PropertyChangedMessage.h"
#include "oc_ctl/editors/timeline/ZCClipEditHistory.h"
#include "oc_ctl/editors/timeline/ZCGroupTrackCtlr.h"
#include "oc_ctl/editors/timeline/ZVTimelineClip.h"
#include "oc_ctl/editors/timeline/ZVTimelineRuler.h"
#include "oc_ctl/editors/timeline/ZVTracksBgView.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"
#include "oc_ctl/windows/ZCTransportCtlr.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/decor/ZVLabel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QScrollBar>

#include <algorithm>
#include <array>

namespace ostrel_oc_ctl {

namespace {
constexpr std::array<float, ZCTracksCtlr::kNumZoomLevels> kZoomTable = {16, 12, 9, 6.75f, 5, 3.75f, 2.8f,
                                                                       2.1f, 1.575f, 1.18f, 0.88f, 0.66f, 0.5f, 0.3f};
constexpr uint32_t kTracksDeleteGroup = 1104;
constexpr uint32_t kTracksMoveGroup = 1116;
constexpr uint32_t kTracksClockStart = 7001;
constexpr uint32_t kTracksClockStop = 7002;
constexpr uint32_t kTracksClockLocated = 7006;
constexpr uint32_t kTracksPropertyChanged = 3001;
constexpr uint32_t kTracksChangedParams = 1001;
QColor tracksColor(const char* key) { return ostrel_views::ZVViewManager::instance().getColor(QString::fromLatin1(key)); }
} // namespace

float ZCTracksCtlr::pixelsPerBeatForZoomLevel(int32_t level)
{
    // A level out of range answers 12, the same scale as level 1, so it never reaches the table.
    if (level < 0 || level > kMaxZoomLevel) return 12;
    return kZoomTable[size_t(level)];
}

ZCTracksCtlr::ZCTracksCtlr(ZCSessionCtlr* session)
    : ZCBindingCtlr(session ? session->mainCtlr() : nullptr, QStringLiteral("Tracks"), QString()), session_(session),
      clipHistory_(std::make_unique<ZCClipEditHistory>(this))
{
    if (session_) setParent(session_);
    // Room for 16 tracks without moving the storage; it is not a limit.
    tracks_.reserve(16);
    buildPage();
    // Comes after buildPage, so the page's widgets exist by the time the main controller gets this
    // object.
    if (mainCtlr()) mainCtlr()->setupController(this, 0);
}

ZCTracksCtlr::~ZCTracksCtlr()
{
    // The tracks are not owned here: they are told that their parent is gone and are not deleted.
    for (ZCGroupTrackCtlr* track : tracks_) track->setParentTracksCtlr(nullptr);
    tracks_.clear();
    // The page can outlive this controller when it sits in another widget, so both views must drop
    // their pointer to it.
    if (ruler_) ruler_->setTimelineDelegate(nullptr);
    if (bodyBg_) bodyBg_->setTimelineDelegate(nullptr);
    // The session window's content owns the page once it was placed there.
    if (box_ && !box_->parentWidget()) delete box_.data();
}

// ---------------- the page ----------------

void ZCTracksCtlr::buildPage()
{
    using namespace ostrel_views;
    const QColor navBg2 = tracksColor("z4NavBg2");
    const QColor navBg3 = tracksColor("z4NavBg3");
    // Made without a parent. The destructor relies on this: a page that still has no parent was
    // never placed and is deleted there.
    box_ = new QWidget();
    box_->setObjectName(QStringLiteral("TracksProto"));
    box_->setAutoFillBackground(true);
    QPalette pal = box_->palette();
    pal.setColor(QPalette::Window, navBg3);
    box_->setPalette(pal);
    auto* grid = new QGridLayout(box_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);

    // The tool strip: zoom and the arrangement switch.
    auto* strip = new ZVBox(box_);
    strip->setObjectName(QStringLiteral("tracksStatusBox"));
    strip->setFixedHeight(26);
    strip->setBackgroundColor(navBg3);
    strip->setDrawBorder(false);
    zoomLabel_ = new ZVLabel(QRectF(4, 5, 40, 16), strip);
    zoomLabel_->setJustification(ZVLabel::kRight);
    zoomLabel_->setLabel(QStringLiteral("Zoom"));
    zoomLabel_->setTextColor(tracksColor("Gray9Clr"));
    auto stripButton = [&](QRectF frame, int32_t tag, const QString& label, const char* name) {
        auto* b = new ZVButton(frame, strip);
        b->setObjectName(QString::fromLatin1(name));
        b->setTag(tag);
        b->setLabel(label);
        b->setMode(1);
        b->setBackgroundColor(navBg3);
        b->setDelegate(this);
        return b;
    };
    zoomInBtn_ = stripButton(QRectF(48, 4, 22, 18), kTagZoomIn, QStringLiteral("+"), "zoomIn");
    zoomOutBtn_ = stripButton(QRectF(72, 4, 22, 18), kTagZoomOut, QStringLiteral("-"), "zoomOut");
    arrangeLabel_ = new ZVLabel(QRectF(110, 5, 90, 16), strip);
    arrangeLabel_->setJustification(ZVLabel::kRight);
    arrangeLabel_->setLabel(QStringLiteral("Arrangement:"));
    arrangeLabel_->setTextColor(tracksColor("Gray9Clr"));
    arrangeBtn_ = new ZVButton(QRectF(204, 4, 20, 18), strip);
    arrangeBtn_->setObjectName(QStringLiteral("arrangementButton"));
    arrangeBtn_->setTag(kTagArrangement);
    arrangeBtn_->setMode(0);
    arrangeBtn_->setOffIconType(14);
    arrangeBtn_->setOnIconType(13);
    arrangeBtn_->setDrawBorder(false);
    arrangeBtn_->setDelegate(this);
    arrangeBtn_->setIntValue(1);
    arrangeBtn_->setToolTip(QStringLiteral("Enables/Disables playback of the arrangement"));
    grid->addWidget(strip, 0, 0, 1, 2);

    // Only the body gets scroll bars. The ruler and header areas have theirs switched off, yet the
    // hidden bars still hold a position, which synchronizeScrolling sets.
    auto makeScroll = [&](const char* name, bool scrollers) {
        auto* s = new ZVTracksScrollView(box_);
        s->setObjectName(QString::fromLatin1(name));
        s->setHorizontalScrollBarPolicy(scrollers ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        s->setVerticalScrollBarPolicy(scrollers ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        QPalette p = s->palette();
        p.setColor(QPalette::Window, navBg2);
        s->setPalette(p);
        s->viewport()->setAutoFillBackground(true);
        s->viewport()->setPalette(p);
        return s;
    };
    rulerScroll_ = makeScroll("rulerScroll", false);
    rulerScroll_->setFixedHeight(int(kRulerHeight));
    headerScroll_ = makeScroll("headerScroll", false);
    headerScroll_->setFixedWidth(int(ZCGroupTrackCtlr::kHeaderWidth));
    bodyScroll_ = makeScroll("bodyScroll", true);

    headerBg_ = new ZVTracksBgView(QRectF(0, 0, ZCGroupTrackCtlr::kHeaderWidth, 400));
    headerBg_->setObjectName(QStringLiteral("headerBackground"));
    headerBg_->setBackgroundColor(navBg3);
    // setWidget makes the scroll area the owner of the view, which is why the header, body and
    // ruler views are created without a parent.
    headerScroll_->setWidget(headerBg_);

    bodyBg_ = new ZVTracksBgView(QRectF(0, 0, currTrackWidth(), 400));
    bodyBg_->setObjectName(QStringLiteral("bodyBackground"));
    bodyBg_->setBackgroundColor(navBg2);
    bodyBg_->setTimelineDelegate(this);
    bodyBg_->setPixelsPerBeat(pixelsPerBeat());
    bodyScroll_->setWidget(bodyBg_);
    bodyBg_->showWiper();

    ruler_ = new ZVTimelineRuler(QRectF(0, 0, currTrackWidth(), kRulerHeight));
    ruler_->setObjectName(QStringLiteral("timelineRuler"));
    ruler_->setBackgroundColor(navBg2);
    ruler_->setBorderColor(navBg2);
    ruler_->setTimelineDelegate(this);
    ruler_->setWiperTag(kTagWiper);
    ruler_->setBackground2Color(tracksColor("Gray1Clr"));
    ruler_->setAltColor(tracksColor("Gray2Clr"));
    ruler_->setDetail1Color(tracksColor("Gray2Clr"));
    ruler_->setDetail2Color(tracksColor("Gray6Clr"));
    ruler_->setTextColor(tracksColor("Gray5Clr"));
    ruler_->setPixelsPerBeat(pixelsPerBeat());
    rulerScroll_->setWidget(ruler_);

    // Fills the cell above the headers, so that the ruler starts at the same x as the body below
    // it.
    auto* corner = new QWidget(box_);
    corner->setFixedSize(int(ZCGroupTrackCtlr::kHeaderWidth), int(kRulerHeight));
    grid->addWidget(corner, 1, 0);
    grid->addWidget(rulerScroll_, 1, 1);
    grid->addWidget(headerScroll_, 2, 0);
    grid->addWidget(bodyScroll_, 2, 1);
    // Row 2 and column 1 take all the spare space, so a larger window enlarges the body while the
    // strip, ruler and headers keep their fixed sizes.
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(1, 1);

    // The body drives the ruler's and the header's scrolling.
    QObject::connect(bodyScroll_->horizontalScrollBar(), &QScrollBar::valueChanged, box_,
                     [this](int) { synchronizeScrolling(); });
    QObject::connect(bodyScroll_->verticalScrollBar(), &QScrollBar::valueChanged, box_,
                     [this](int) { synchronizeScrolling(); });
    // Has to come last, because layoutTracks does nothing until all the widgets tested by hasPage
    // exist.
    layoutTracks();
}

// Copies in one direction only, from the body to the ruler (x) and to the headers (y). Moving one
// of those two by itself does not move the body.
void ZCTracksCtlr::synchronizeScrolling()
{
    if (!hasPage()) return;
    rulerScroll_->horizontalScrollBar()->setValue(bodyScroll_->horizontalScrollBar()->value());
    headerScroll_->verticalScrollBar()->setValue(bodyScroll_->verticalScrollBar()->value());
}

void ZCTracksCtlr::setSessionEid(const ostrel_base::EntityId& sessionEid)
{
    sessionEid_ = sessionEid;
    setTargetEid(sessionEid);
    // Without a domain or a valid session id the id is still stored, but nothing is subscribed and
    // subscribed_ stays as it was.
    if (!domain() || sessionEid.domain == 0) return;
    const ostrel_views::OZR_Z3A_ZMEntityId session(sessionEid);
    subscribeToEvent(kTracksDeleteGroup, session);
    subscribeToEvent(kTracksMoveGroup, session);
    subscribeToPropertyChange(kPropEnableArrangement, session);
    // These ask for the current values. The answers are handled in handleProperty, where the
    // master clock's id is stored and its parameter subscription is made.
    getPropertyForEntity(kPropMasterClock, session);
    getPropertyForEntity(kPropEnableArrangement, session);
    for (uint32_t type : {kTracksClockLocated, kTracksClockStart, kTracksClockStop})
        subscribeToEvent(type, mainCtlr()->engineEid());
    // Tells close that there are subscriptions to take back.
    subscribed_ = true;
}

void ZCTracksCtlr::close()
{
    // Walks a copy, so a track that leaves tracks_ during the call cannot break the loop.
    for (ZCGroupTrackCtlr* track : std::vector<ZCGroupTrackCtlr*>(tracks_)) track->setParentTracksCtlr(nullptr);
    tracks_.clear();
    // Mirrors setSessionEid and must be kept in step with it: each subscription added there needs
    // its counterpart here. Since subscribed_ is cleared below, a second close skips this part.
    if (subscribed_ && domain()) {
        const ostrel_views::OZR_Z3A_ZMEntityId session(sessionEid_);
        unsubscribeToEvent(kTracksDeleteGroup, session);
        unsubscribeToEvent(kTracksMoveGroup, session);
        unsubscribeToPropertyChange(kPropEnableArrangement, session);
        for (uint32_t type : {kTracksClockLocated, kTracksClockStart, kTracksClockStop})
            unsubscribeToEvent(type, mainCtlr()->engineEid());
        // The clock subscription was made later, in handleProperty, and exists only if a clock id
        // has arrived.
        if (clockEid_) unsubscribeToPropertyChange(kTracksChangedParams, ostrel_views::OZR_Z3A_ZMEntityId(*clockEid_));
    }
    subscribed_ = false;
}

// ---------------- rows ----------------

void ZCTracksCtlr::createTrackForGroup(ZCGroupCtlr* group, int32_t index)
{
    if (!group) return;
    ZCGroupTrackCtlr* track = group->trackCtlr();
    // A track already in the list is left at its place, so repeated calls for one group do not
    // make a second row.
    if (std::find(tracks_.begin(), tracks_.end(), track) != tracks_.end()) return;
    track->setParentTracksCtlr(this);
    // An index out of range goes to the nearest end: with 3 tracks, 9 appends and -1 inserts at
    // the front.
    index = std::clamp(index, 0, int32_t(tracks_.size()));
    tracks_.insert(tracks_.begin() + index, track);
    // The list is updated even without a page; only the widget work is skipped.
    if (!hasPage()) return;
    track->headerView()->setParent(headerBg_);
    track->timelineView()->setParent(bodyBg_);
    // Qt hides a widget when its parent changes, so both views must be shown again.
    track->headerView()->show();
    track->timelineView()->show();
    track->createBindings();
    layoutTracks();
}

// "to" names a gap in the list as it was before the move, not the final index. In A B C D, moving
// 0 to 2 gives B A C D, and moving 3 to 1 gives A D B C. A target equal to from or from + 1
// changes nothing.
void ZCTracksCtlr::moveGroupAt(int32_t from, int32_t to)
{
    const int32_t count = int32_t(tracks_.size());
    if (from < 0 || from >= count || to < 0) {
        error("ZCTracksCtlr moveGroupAt, %d to %d is outside the %d tracks\n", from, to, count);
        return;
    }
    ZCGroupTrackCtlr* track = tracks_[size_t(from)];
    // Moving towards the end inserts first and erases second. The insertion lies at or behind the
    // old entry; if it is at the same index, the erase removes one of two equal neighbours.
    if (to >= from) {
        if (to >= count)
            tracks_.push_back(track);
        else
            tracks_.insert(tracks_.begin() + to, track);
        tracks_.erase(tracks_.begin() + from);
    } else {
        // Moving towards the front erases first. Inserting first would shift the old entry to from
        // + 1, and the erase would hit the wrong track.
        tracks_.erase(tracks_.begin() + from);
        tracks_.insert(tracks_.begin() + to, track);
    }
    layoutTracks();
}

void ZCTracksCtlr::deleteGroupCtlr(int32_t groupId)
{
    ZCGroupTrackCtlr* track = groupTrackCtlrForGroup(groupId);
    if (!track) return;
    std::erase(tracks_, track);
    track->setParentTracksCtlr(nullptr);
    // Taking the views out of the page keeps them from being deleted along with it and removes the
    // row from view.
    if (track->headerView()) track->headerView()->setParent(nullptr);
    if (track->timelineView()) track->timelineView()->setParent(nullptr);
    layoutTracks();
}

void ZCTracksCtlr::trackGone(ZCGroupTrackCtlr* track)
{
    // Lays out again only if the track was really in the list, so a call for a track already
    // removed costs nothing.
    if (std::erase(tracks_, track) > 0) layoutTracks();
}

// Logs an error when no track matches, so use it only where a missing track is unexpected. Callers
// still have to check for null.
ZCGroupTrackCtlr* ZCTracksCtlr::groupTrackCtlrForGroup(int32_t groupId) const
{
    for (ZCGroupTrackCtlr* track : tracks_)
        if (track->groupId() == groupId) return track;
    const_cast<ZCTracksCtlr*>(this)->error("ZCTracksCtlr groupTrackCtlrForGroup, no track for group: %d\n", groupId);
    return nullptr;
}

// The guard for methods that touch the page. It is false until buildPage has made the last of
// these widgets.
bool ZCTracksCtlr::hasPage() const { return box_ && bodyBg_ && headerBg_ && ruler_ && bodyScroll_ && headerScroll_ && rulerScroll_; }

void ZCTracksCtlr::layoutTracks()
{
    if (!hasPage()) return;
    const float needed = float(tracks_.size()) * kTrackHeight;
    // A document that grew for more tracks keeps its height while it is taller than the view.
    auto fit = [needed](ZVTracksBgView* doc, ZVTracksScrollView* scroll) {
        // With 500 needed and 400 visible, a height of 300 becomes 500 and a height of 600 stays.
        // With 300 needed and 400 visible, the height becomes 400, so the view is filled.
        const float visible = float(scroll->viewport()->height());
        float h = float(doc->height());
        if (h < needed)
            h = needed;
        else if (visible > needed)
            h = visible;
        doc->resize(doc->width(), int(std::lround(h)));
    };
    fit(bodyBg_, bodyScroll_);
    fit(headerBg_, headerScroll_);
    const float headerHeight = float(headerBg_->height());
    const float bodyHeight = float(bodyBg_->height());
    for (size_t i = 0; i < tracks_.size(); ++i) {
        ZCGroupTrackCtlr* track = tracks_[i];
        // Rows are counted from the bottom: if a row were 50 high in a document of 400, track 0
        // would get y 350 and track 1 y 300. Header and timeline each measure from their own
        // document's height, so both must be placed here.
        const float row = float(i + 1) * kTrackHeight;
        if (ostrel_views::ZVBox* header = track->headerView())
            header->setFrame(QRectF(0, headerHeight - row, header->frame().width(), kTrackHeight));
        if (ZVTimeline* timeline = track->timelineView())
            timeline->setFrame(QRectF(0, bodyHeight - row, currTrackWidth(), kTrackHeight));
    }
}

void ZCTracksCtlr::scrollToTop()
{
    if (!hasPage()) return;
    bodyScroll_->verticalScrollBar()->setValue(bodyScroll_->verticalScrollBar()->minimum());
    headerScroll_->verticalScrollBar()->setValue(headerScroll_->verticalScrollBar()->minimum());
}

void ZCTracksCtlr::enableAllTracks()
{
    // Starts at 1: the first track is left out here and in disableAllTracks.
    for (size_t i = 1; i < tracks_.size(); ++i) tracks_[i]->enableTrack();
}

void ZCTracksCtlr::disableAllTracks()
{
    for (size_t i = 1; i < tracks_.size(); ++i) tracks_[i]->disableTrack();
}

void ZCTracksCtlr::handleAudioLevelChanges(const std::vector<float>& triples)
{
    // Each record is group id, channel, level: 3, 0, 0.5 sets level 0.5 on channel 0 of group 3.
    // Testing i + 2 drops an incomplete last record and also holds for an empty list.
    for (size_t i = 0; i + 2 < triples.size(); i += 3)
        if (ZCGroupTrackCtlr* track = groupTrackCtlrForGroup(int32_t(triples[i])))
            track->setAudioLevel(triples[i + 2], int32_t(triples[i + 1]));
}

void ZCTracksCtlr::handleAudioLevelChanges(ostrel_base::ParamValueArray* values)
{
    if (!values) return;
    // Rounds down to whole records, so 8 values are read as 6.
    const uint32_t whole = values->getCount() / 3 * 3;
    for (uint32_t i = 0; i < whole; i += 3) {
        const ostrel_base::ParamValue id = values->getValue(i);
        // Ids and channels may come as integers or floats; a float is cut to its whole part.
        const int32_t groupId = id.isInt() ? id.getInt() : int32_t(id.asFloat());
        // A record of a stack without a track (one being made) is no fault: looked up quietly.
        for (ZCGroupTrackCtlr* track : tracks_)
            if (track->groupId() == groupId) {
                const ostrel_base::ParamValue channel = values->getValue(i + 1);
                track->setAudioLevel(values->getValue(i + 2).asFloat(),
                                     channel.isInt() ? channel.getInt() : int32_t(channel.asFloat()));
                break;
            }
    }
}

// ---------------- zoom ----------------

void ZCTracksCtlr::increaseTimelineZoom()
{
    // Zooming in lowers the level, because level 0 has the most pixels per beat. At level 0
    // nothing happens.
    if (zoomLevel_ < 1) return;
    setTimelineZoomLevel(zoomLevel_ - 1);
}

void ZCTracksCtlr::decreaseTimelineZoom()
{
    if (zoomLevel_ >= kMaxZoomLevel) return;
    setTimelineZoomLevel(zoomLevel_ + 1);
}

void ZCTracksCtlr::setTimelineZoomLevel(int32_t level)
{
    // Stored before the page test, so the level is kept even when there is nothing to redraw. The
    // level is not checked here; the two stepping methods stay within the limits themselves.
    zoomLevel_ = level;
    if (!hasPage()) return;
    const float ppb = pixelsPerBeat();
    // The body needs its new width here, since layoutTracks changes only the height of the
    // backgrounds.
    bodyBg_->resize(int(std::lround(currTrackWidth())), bodyBg_->height());
    bodyBg_->setPixelsPerBeat(ppb);
    for (ZCGroupTrackCtlr* track : tracks_) track->setPixelsPerBeat(ppb);
    ruler_->setPixelsPerBeat(ppb);
    ruler_->resize(int(std::lround(currTrackWidth())), int(kRulerHeight));
    // Gives each row's timeline the new track width, which the loop above does not do.
    layoutTracks();
}

// ---------------- clock ----------------

void ZCTracksCtlr::locateToBeat(float beat)
{
    // The clock's id arrives through handleProperty, so a locate before that is only logged.
    if (!clockEid_) {
        warn("ZCTracksCtlr locateToBeat, no clock eid!\n");
        return;
    }
    // From here on incoming beats are ignored until the clock reports the locate or the time limit
    // passes. Otherwise a beat sent before the jump would pull the position back. Each new locate
    // restarts the time.
    locateScheduled_ = true;
    locateSentAt_.start();
    if (domain() && memoryManager())
        sendEvent(kEventLocateToBeat, nullptr, ostrel_base::Float::create(memoryManager(), beat),
                  ostrel_views::OZR_Z3A_ZMEntityId(*clockEid_));
}

void ZCTracksCtlr::handleClockChangedParams(ostrel_base::Object* payload)
{
    auto* values = dynamic_cast<ostrel_base::ParamValueArray*>(payload);
    if (!values) return;
    // A clock that never confirms a locate must not stop the wiper and the recording for good.
    if (locateScheduled_ && locateSentAt_.isValid() && locateSentAt_.elapsed() >= kLocateTimeoutMs)
        locateScheduled_ = false;
    // Records have four values, of which the first (parameter id) and the third (value) are used
    // here. A partial record at the end is dropped: 10 values are read as 8.
    const uint32_t count = values->getCount() - values->getCount() % 4;
    for (uint32_t i = 0; i < count; i += 4) {
        // The test sits inside the loop, so a pending locate discards each beat record; currBeat_
        // and running recordings keep their last state meanwhile.
        if (uint32_t(values->getValue(i).getInt()) != kClockParamBeat || locateScheduled_) continue;
        const ostrel_base::ParamValue v = values->getValue(i + 2);
        currBeat_ = v.isFloat() ? double(v.getFloat()) : double(v.getInt());
        for (ZCGroupTrackCtlr* track : tracks_) track->updateTrackWhileRecording();
    }
}

bool ZCTracksCtlr::isVisible() const
{
    // Needs both: the session must have the tracks panel selected and the page widget must be on
    // screen.
    return session_ && box_ && session_->currentPanel() == ZCSessionCtlr::kTracksView && box_->isVisible();
}

bool ZCTracksCtlr::mainRecEnabled() const
{
    ZCTransportCtlr* transport = session_ ? session_->transportCtlr() : nullptr;
    return transport && transport->mainRecEnabled() != 0;
}

void ZCTracksCtlr::animate()
{
    if (!hasPage()) return;
    // Skips the work for a hidden page, as animate has no effect that a later call depends on
    // here.
    if (!isVisible()) return;
    bodyBg_->animate();
    ruler_->animate();
}

void ZCTracksCtlr::autoscrollTracks(float x)
{
    if (!hasPage()) return;
    if (!isVisible()) return;
    // x is a scroll position in pixels. Negative values become 0, and the scroll bars themselves
    // limit the upper end.
    x = std::max(x, 0.0f);
    bodyBg_->hideWiper();
    bodyScroll_->horizontalScrollBar()->setValue(int(std::lround(x)));
    rulerScroll_->horizontalScrollBar()->setValue(int(std::lround(x)));
    bodyBg_->showWiper();
}

// Both pointers must be valid, since they are written in either case. The values are pixels in the
// body document, and 0 and 0 mean that there is no page.
void ZCTracksCtlr::visibleBodyRange(float* x, float* width) const
{
    if (!hasPage()) {
        *x = 0;
        *width = 0;
        return;
    }
    *x = float(bodyScroll_->horizontalScrollBar()->value());
    *width = float(bodyScroll_->viewport()->width());
}

// Changes only the local state and the display. Sending the property and marking the document as
// edited is left to viewChangedIntValue, so a value that comes in as a property does not do either
// from here.
void ZCTracksCtlr::setEnableArrangement(bool enable)
{
    enableArrangement_ = enable;
    if (!hasPage()) return;
    if (arrangeBtn_) arrangeBtn_->setIntValue(enable ? 1 : 0);
    for (ZCGroupTrackCtlr* track : tracks_)
        if (ZVTimeline* timeline = track->timelineView()) {
            timeline->update();
            for (ZVTimelineClip* clip : timeline->allClips()) clip->update();
        }
}

void ZCTracksCtlr::makeFirstResponder()
{
    if (hasPage() && zoomInBtn_) zoomInBtn_->setFocus();
}

// ---------------- fan-out ----------------

void ZCTracksCtlr::clearSelectionsExcept(ZVTimeline* timeline)
{
    // Passing null clears the selection in every row, because no existing timeline equals null.
    for (ZCGroupTrackCtlr* track : tracks_)
        if (ZVTimeline* own = track->timelineView(); own && own != timeline) own->clearSelection();
}

void ZCTracksCtlr::ctlrDeleteSelectedClips()
{
    // The begin and end pair puts the deletions of all rows into one history step, so the loop has
    // to stay between the two calls.
    clipHistory_->beginStep(QString());
    for (ZCGroupTrackCtlr* track : tracks_) track->deleteSelectedClips();
    clipHistory_->endStep();
}

void ZCTracksCtlr::ctlrCloneSelectedClips()
{
    for (ZCGroupTrackCtlr* track : tracks_) track->cloneSelectedClips();
}

void ZCTracksCtlr::ctlrInsertClonedClips()
{
    clipHistory_->beginStep(QString());
    for (ZCGroupTrackCtlr* track : tracks_) track->insertClonedClips();
    clipHistory_->endStep();
}

// Only closes a step. Neither this method nor ctlrMoveSelectedClipsBy opens one, so it must have
// been opened before the drag.
void ZCTracksCtlr::ctlrEndClipDrag() { clipHistory_->endStep(); }

void ZCTracksCtlr::ctlrMoveSelectedClipsBy(double beats, int32_t dragMode)
{
    // All or nothing: one row that refuses keeps every row where it is.
    for (ZCGroupTrackCtlr* track : tracks_)
        if (track->verifyMoveSelectedClipsBy(beats, dragMode) == 0) return;
    // Reached only if no row answered 0. Joining the two loops would leave the first rows moved
    // when a later one refuses.
    for (ZCGroupTrackCtlr* track : tracks_) track->moveSelectedClipsBy(beats, dragMode);
}

void ZCTracksCtlr::ctlrBeginSelectionByDragAt(double beat, ZVTimeline* exclude)
{
    for (ZCGroupTrackCtlr* track : tracks_) track->beginSelectionByDragAt(beat, exclude);
}

void ZCTracksCtlr::ctlrContinueSelectionByDragAt(double beat, QPointF startGlobal, QPointF endGlobal,
                                                 ZVTimeline* exclude)
{
    for (ZCGroupTrackCtlr* track : tracks_) track->continueSelectionByDragAt(beat, startGlobal, endGlobal, exclude);
}

void ZCTracksCtlr::ctlrEndSelectionByDrag()
{
    for (ZCGroupTrackCtlr* track : tracks_) track->endSelectionByDrag();
}

void ZCTracksCtlr::rulerThumbReleased(int32_t tag, float beat, uint32_t /*modFlags*/)
{
    // Other thumbs on the ruler are ignored; only the wiper moves the clock.
    if (tag == kTagWiper) locateToBeat(beat);
}

// ---------------- widgets and events ----------------

void ZCTracksCtlr::viewChangedIntValue(int32_t tag, int32_t value)
{
    switch (tag) {
    case kTagZoomIn:
        // Only the value 1 counts, so a button going back to 0 does not zoom a second time.
        if (value == 1) increaseTimelineZoom();
        return;
    case kTagZoomOut:
        if (value == 1) decreaseTimelineZoom();
        return;
    case kTagArrangement:
        // The display changes at once, without waiting for an answer. The property is sent only
        // with a domain and a valid session, while the document is marked as edited in either
        // case.
        setEnableArrangement(value != 0);
        if (domain() && sessionEid_.domain != 0)
            setIntPropertyForEntity(kPropEnableArrangement, value, ostrel_views::OZR_Z3A_ZMEntityId(sessionEid_));
        if (session_) session_->setDocEdited(true);
        return;
    default: ZCBindingCtlr::viewChangedIntValue(tag, value);
    }
}

void ZCTracksCtlr::handleEvent(ostrel_base::Event* event)
{
    if (!event) return;
    switch (event->getType()) {
    case kTracksDeleteGroup:
        if (auto* edited = dynamic_cast<ostrel_event::ModelEditedMessage*>(event))
            deleteGroupCtlr(int32_t(edited->getModelId().id));
        return;
    case kTracksMoveGroup: {
        // The message must carry a list whose first two entries are integers, from and to. With a
        // wrong type or a shorter list both pointers end up null and the event is dropped.
        auto* edited = dynamic_cast<ostrel_event::ModelEditedMessage*>(event);
        auto* list = edited ? dynamic_cast<ostrel_base::ArrayList*>(edited->getList()) : nullptr;
        auto* from = list && list->size() >= 2 ? dynamic_cast<ostrel_base::Integer*>(list->get(0)) : nullptr;
        auto* to = list && list->size() >= 2 ? dynamic_cast<ostrel_base::Integer*>(list->get(1)) : nullptr;
        if (from && to) moveGroupAt(from->getValue(), to->getValue());
        return;
    }
    case kTracksClockLocated: locateScheduled_ = false; return;
    case kTracksClockStart:
        // A row records only if the main record switch and its own preset recording are both on
        // when the clock starts.
        if (mainRecEnabled())
            for (ZCGroupTrackCtlr* track : tracks_)
                if (track->presetRecEnabled()) track->beginTrackRecording();
        return;
    case kTracksClockStop:
        if (mainRecEnabled())
            for (ZCGroupTrackCtlr* track : tracks_)
                if (track->presetRecEnabled()) track->endTrackRecording();
        return;
    case kTracksPropertyChanged: handleProperty(event); return;
    case ostrel_base::StandardCommand::kProxyUndoCommand:
    case ostrel_base::StandardCommand::kProxyRedoCommand:
        // The command's reference number picks the history step; the flag is true for undo and
        // false for redo.
        if (auto* command = dynamic_cast<ostrel_base::Command*>(event))
            clipHistory_->replay(command->getUndoRefNum(),
                                 event->getType() == ostrel_base::StandardCommand::kProxyUndoCommand);
        return;
    default: break;
    }
    // Reached only by event types not handled above, since the handled cases return even when
    // their payload did not fit.
    ZCBindingCtlr::handleEvent(event);
}

void ZCTracksCtlr::handleProperty(ostrel_base::Event* event)
{
    auto* change = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event);
    if (!change) return;
    ostrel_base::Object* value = change->getValueObject();
    switch (change->getPropertyId()) {
    case kPropEnableArrangement:
        if (auto* number = dynamic_cast<ostrel_base::Integer*>(value)) setEnableArrangement(number->getValue() != 0);
        return;
    case kPropMasterClock:
        if (auto* ref = dynamic_cast<ostrel_base::EntityRef*>(value)) {
            // The old clock must be unsubscribed before clockEid_ is overwritten, because its id
            // is needed for the call. Otherwise beats from two clocks would arrive.
            if (clockEid_ && domain())
                unsubscribeToPropertyChange(kTracksChangedParams, ostrel_views::OZR_Z3A_ZMEntityId(*clockEid_));
            clockEid_ = ref->getEntityId();
            if (domain()) subscribeToPropertyChange(kTracksChangedParams, ostrel_views::OZR_Z3A_ZMEntityId(*clockEid_));
        }
        return;
    // Comes from the subscription made for the master clock and carries the beat records.
    case kTracksChangedParams: handleClockChangedParams(value); return;
    default: break;
    }
    // Properties not handled here go to the base class as the whole event, not just the value.
    ZCBindingCtlr::handleEvent(event);
}

} // namespace ostrel_oc_ctl
