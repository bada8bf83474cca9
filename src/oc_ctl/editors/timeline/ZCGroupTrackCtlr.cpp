/*
 * Runs one stack's row on the tracks page: its header controls, its timeline of clips and the
 * traffic between both and the stack. Edits go out through sendEdit; an inserted clip appears when
 * the stack's answer reaches handleTrackEdited, which is also where a user's add becomes an undo
 * step. Gestures that may span rows go up to the page when there is one; the plain methods of
 * similar name act on this row's timeline. During recording, blocks of the current preset are
 * inserted and lengthened as the beat advances, overwriting what lies there and leaving no undo
 * step.
 */
#include "oc_ctl/editors/timeline/ZCGroupTrackCtlr.h"

#include "base/ArrayList.h"
#include "base/Integer.h"
#include "base/ParamValue.h"
#include "base/String.h"
#include "event/PropertyChangedMessage.h"
#include "event/TrackEditCommand.h"
#include "event/TrackEditedMessage.h"
#include "model/session/PresetDetail.h"
#include "oc_ctl/editors/timeline/ZCClipEditHistory.h"
#include "oc_ctl/editors/timeline/ZCPresetClipDetailCtlr.h"
#include "oc_ctl/editors/timeline/ZCTracksCtlr.h"
#include "oc_ctl/editors/timeline/ZVTimelineClip.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "views/ZVMenu.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVSlider.h"
#include "views/decor/ZVLabel.h"
#include "views/displays/ZVMeter.h"

#include <algorithm>
#include <cmath>

namespace ostrel_oc_ctl {

using ostrel_event::TrackEditCommand;
using ostrel_event::TrackEditedMessage;

namespace {
QColor trackColor(const char* key) { return ostrel_views::ZVViewManager::instance().getColor(QString::fromLatin1(key)); }
QString presetTitle(const ostrel_model::PresetDetail* preset)
{
    return preset && preset->getName() ? QString::fromUtf8(preset->getName()->getChars()) : QString();
}
} // namespace

ZCGroupTrackCtlr::ZCGroupTrackCtlr(ZCGroupCtlr* group)
    : ZCBindingCtlr(group ? group->mainCtlr() : nullptr, QStringLiteral("GrpTracks"), QStringLiteral("Ostl_GroupOut")),
      group_(group)
{
    if (group_) setParent(group_);
    // 4000 beats at 12 pixels each, 48000 wide, matching the length set below; setParentTracksCtlr
    // then applies the page's zoom.
    timeline_ = new ZVTimeline(QRectF(0, 0, 4000 * 12.0, kTrackHeight), nullptr);
    timeline_->setObjectName(QStringLiteral("trackTimeline"));
    timeline_->setTimelineDelegate(this);
    timeline_->setDelegate(this);
    timeline_->setBackgroundColor(trackColor("MedDarkBgColor"));
    timeline_->setBackground2Color(trackColor("Gray0Clr"));
    timeline_->setBorderColor(trackColor("Gray3Clr"));
    timeline_->setAltColor(trackColor("Gray1Clr"));
    timeline_->setDetail1Color(trackColor("Gray4Clr"));
    timeline_->setDetail2Color(trackColor("Gray6Clr"));
    timeline_->clearDrawingFlag(ostrel_views::kZVDrawTopEdge);
    timeline_->setDisabledColor(trackColor("Gray5Clr"));
    timeline_->setGroupColor(group_ && group_->groupColor().isValid() ? group_->groupColor() : QColor(90, 120, 170));
    // Stays disabled until arrangeModeChanged hears the track mode.
    timeline_->setTrackEnabled(false);
    timeline_->setLengthInBeats(4000);
}

ZCGroupTrackCtlr::~ZCGroupTrackCtlr()
{
    if (tracks_) tracks_->trackGone(this);
    if (timeline_) {
        // Both delegates are this object: cleared before the delete, so the timeline's teardown
        // cannot call into a controller being destroyed.
        timeline_->setTimelineDelegate(nullptr);
        timeline_->setDelegate(nullptr);
        delete timeline_.data();
    }
    delete header_.data();
}

void ZCGroupTrackCtlr::setParentTracksCtlr(ZCTracksCtlr* tracks)
{
    tracks_ = tracks;
    if (tracks_) setPixelsPerBeat(tracks_->pixelsPerBeat());
}

int32_t ZCGroupTrackCtlr::groupId() const { return group_ ? group_->groupNum() : -1; }

QString ZCGroupTrackCtlr::groupName() const { return group_ ? group_->groupName() : QString(); }

ZCPresetClipDetailCtlr* ZCGroupTrackCtlr::presetClipDetailCtlr()
{
    if (!chooser_) chooser_ = std::make_unique<ZCPresetClipDetailCtlr>(this);
    return chooser_.get();
}

// ---------------- header ----------------

ostrel_views::ZVBox* ZCGroupTrackCtlr::headerView()
{
    // Building the header also tries the bindings, and with them the first request for the stack's
    // clips. Until they are made, requestAllClips does nothing.
    if (!header_) buildHeader();
    return header_;
}

void ZCGroupTrackCtlr::buildHeader()
{
    using namespace ostrel_views;
    header_ = new ZVBox(QRectF(0, 0, kHeaderWidth, kTrackHeight), nullptr);
    header_->setObjectName(QStringLiteral("GroupTrackProto"));
    header_->setBackgroundColor(trackColor("MedDarkBgColor"));
    header_->setBorderColor(trackColor("Gray0Clr"));
    header_->setAltColor(trackColor("Gray3Clr"));
    setBodyView(header_);

    nameLabel_ = new ZVLabel(QRectF(4, 21, 116, 16), header_);
    nameLabel_->setObjectName(QStringLiteral("trackName"));
    nameLabel_->setJustification(ZVLabel::kCenter);
    nameLabel_->setLabel(groupName());
    nameLabel_->setBackgroundColor(group_ && group_->groupColor().isValid() ? group_->groupColor() : QColor(90, 120, 170));
    nameLabel_->setBorderColor(trackColor("Gray0Clr"));
    nameLabel_->setDrawBackground(true);
    nameLabel_->setFontAttrKey(QStringLiteral("GroupName"));
    nameLabel_->setDelegate(this);
    nameLabel_->setToolTip(QStringLiteral("Double-click to edit properties for this stack"));

    auto roundButton = [&](QRectF frame, const QColor& main, const QString& tip, const char* name) {
        auto* b = new ZVButton(frame, header_);
        b->setObjectName(QString::fromLatin1(name));
        b->setMainColor(main);
        b->setBackgroundColor(trackColor("MedBgColor"));
        b->setToolTip(tip);
        return b;
    };
    muteBtn_ = roundButton(QRectF(124, 21, 18, 16), trackColor("CadmoBrightBlueClr"),
                           QStringLiteral("Mutes all output for the stack"), "trackMute");
    soloBtn_ = roundButton(QRectF(146, 21, 18, 16), QColor(255, 140, 0),
                           QStringLiteral("Solos this stack (mutes all other non-soloed stacks)"), "trackSolo");
    onOffBtn_ = roundButton(QRectF(168, 21, 16, 16), trackColor("MedDarkBgColor"),
                            QStringLiteral("On/Off switch for the whole stack"), "trackOnOff");

    volumeSlider_ = new ZVSlider(QRectF(4, 5, 76, 12), header_);
    volumeSlider_->setObjectName(QStringLiteral("trackVolume"));
    volumeSlider_->setBackgroundColor(trackColor("MedBgColor"));
    volumeSlider_->setBorderColor(trackColor("MedDarkBgColor"));
    volumeSlider_->setToolTip(QStringLiteral("Volume for this stack"));

    arrangeLabel_ = new ZVLabel(QRectF(82, 4, 46, 14), header_);
    arrangeLabel_->setJustification(ZVLabel::kRight);
    arrangeLabel_->setLabel(QStringLiteral("Arrange:"));
    arrangeLabel_->setTextColor(trackColor("Gray7Clr"));
    arrangeMenu_ = new ZVMenuButton(QRectF(130, 3, 46, 15), header_);
    arrangeMenu_->setObjectName(QStringLiteral("trackArrangeMode"));
    arrangeMenu_->setBackgroundColor(trackColor("MedDarkBgColor"));
    arrangeMenu_->setTextColor(trackColor("Gray7Clr"));
    arrangeMenu_->setToolTip(QStringLiteral("The arrangement mode for this stack: Off, Track, Playlist"));

    meter_ = new ZVMeter(QRectF(188, 2, 8, 36), header_);
    meter_->setObjectName(QStringLiteral("trackMeter"));
    meter_->setNumChannels(2);
    meter_->setMinValue(-50);
    meter_->setMaxValue(6);
    meter_->setMainColor(QColor(Qt::green));
    meter_->setBackgroundColor(trackColor("MedDarkBgColor"));
    meter_->setToolTip(QStringLiteral("Audio level meter for this stack"));
    // Both channels start at the meter's lower end, -50, and so show nothing until a level
    // arrives.
    meter_->setFloatValueIndexForTag(-50, 0, 0);
    meter_->setFloatValueIndexForTag(-50, 1, 0);

    // The clock-track answer may have come before there were views to hide; the flag repeats the
    // setup now. It has to precede createBindings, which skips the mute and solo buttons set to
    // null here.
    if (clockTrack_) setupAsClockTrack();
    createBindings();
}

void ZCGroupTrackCtlr::createBindings()
{
    // May be called again until it succeeds: it gives up while the header, the group or the
    // group's output entity (domain 0) is missing, and after one success bound_ turns further
    // calls away.
    if (!header_ || bound_ || !group_ || group_->groupOutEid().domain == 0) return;
    // The row's own entity, in the stack's scope, takes the replies to its requests.
    if (mainCtlr() && !pointerRef()) mainCtlr()->setupController(this, int32_t(group_->groupEid().scope));
    // Still without an entity no reply could reach the row, so bound_ stays false and a later call
    // can try again.
    if (!domain()) return;
    bound_ = true;
    // Mute, solo and volume speak to the stack's output entity; the arrange mode and the four
    // requests below go to the stack's own entity.
    setTargetEid(group_->groupOutEid());
    const ostrel_views::OZR_Z3A_ZMEntityId groupEid(group_->groupEid());
    if (muteBtn_) setupButton(muteBtn_, kParamMute, 0, QStringLiteral("M"), 0);
    if (soloBtn_) setupButton(soloBtn_, kParamSolo, 0, QStringLiteral("S"), 0);
    if (volumeSlider_) setupSlider(volumeSlider_, kParamVolume, 0, 0, 120, 2);
    setupMenuProperty(arrangeMenu_, group_->groupEid(), kPropArrangeMode, 0, QStringLiteral("ArrangeMode"));
    // The menu shows the mode known so far; the reply to the last request corrects it through
    // handleGroupProperty.
    if (arrangeMenu_) arrangeMenu_->selectItemWithTag(arrangeMode_);
    updateViewsFromBindings();
    getPropertyForEntity(kPropClockTrack, groupEid);
    getPropertyForEntity(kPropAllClips, groupEid);
    getPropertyForEntity(kPropOnOff, groupEid);
    getPropertyForEntity(kPropArrangeMode, groupEid);
}

void ZCGroupTrackCtlr::requestAllClips()
{
    if (bound_ && group_) getPropertyForEntity(kPropAllClips, ostrel_views::OZR_Z3A_ZMEntityId(group_->groupEid()));
}

void ZCGroupTrackCtlr::setupAsClockTrack()
{
    clockTrack_ = true;
    for (ostrel_views::ZVView* v : std::initializer_list<ostrel_views::ZVView*>{
             muteBtn_, soloBtn_, onOffBtn_, volumeSlider_, meter_})
        if (v) v->hide();
    // With the pointers null, createBindings, setGroupColor and viewChangedIntValue pass over
    // these buttons. The slider and the meter are only hidden.
    muteBtn_ = soloBtn_ = onOffBtn_ = nullptr;
}

void ZCGroupTrackCtlr::setAudioLevel(float level, int32_t channel)
{
    if (meter_) meter_->setFloatValueIndexForTag(level, channel, 0);
}

void ZCGroupTrackCtlr::setGroupColor(const QColor& color)
{
    if (!color.isValid()) return;
    if (nameLabel_) nameLabel_->setBackgroundColor(color);
    // Mute and solo keep their own blue and orange under a coloured stack and follow a grey one:
    // (90, 120, 170) has saturation, (120, 120, 120) has none, so its buttons turn grey.
    if (muteBtn_) muteBtn_->setMainColor(color.hsvSaturationF() > 0 ? trackColor("CadmoBrightBlueClr") : color);
    if (soloBtn_) soloBtn_->setMainColor(color.hsvSaturationF() > 0 ? QColor(255, 140, 0) : color);
    if (onOffBtn_) onOffBtn_->setMainColor(color);
    if (volumeSlider_) volumeSlider_->setMainColor(color);
    if (timeline_) timeline_->setGroupColor(color);
}

void ZCGroupTrackCtlr::setGroupName(const QString& name)
{
    if (nameLabel_) nameLabel_->setLabel(name);
}

void ZCGroupTrackCtlr::setPixelsPerBeat(float pixelsPerBeat)
{
    if (timeline_) timeline_->setPixelsPerBeat(pixelsPerBeat);
}

void ZCGroupTrackCtlr::enableTrack()
{
    if (group_) group_->setIntPropertyOfGroup(kPropTrackEnabled, 1);
}

void ZCGroupTrackCtlr::disableTrack()
{
    if (group_) group_->setIntPropertyOfGroup(kPropTrackEnabled, 0);
}

// ---------------- arrangement mode and properties ----------------

void ZCGroupTrackCtlr::arrangeModeChanged(int32_t mode)
{
    // Changes the row only and sends nothing, as it also runs on the stack's reports. Callers that
    // start a change call setArrangeModeOfGroup themselves.
    arrangeMode_ = mode;
    if (arrangeMenu_) arrangeMenu_->selectItemWithTag(mode);
    if (timeline_) timeline_->setTrackEnabled(mode == kArrangeTrack);
}

bool ZCGroupTrackCtlr::handleGroupProperty(uint32_t propertyId, ostrel_base::Object* value)
{
    // The result says whether the event ends here; false lets handleEvent pass it on to the
    // binding controller. A number property whose value is no Integer changes nothing.
    auto* number = dynamic_cast<ostrel_base::Integer*>(value);
    switch (propertyId) {
    case kPropAllClips: handleAllPresetClips(value); return true;
    case kPropClockTrack:
        if (number && number->getValue() != 0) setupAsClockTrack();
        return true;
    case kPropOnOff:
        if (number && onOffBtn_) onOffBtn_->setIntValue(number->getValue());
        return true;
    case kPropArrangeMode:
        if (number) arrangeModeChanged(number->getValue());
        return false; // the group's panels show it too
    default: return false;
    }
}

void ZCGroupTrackCtlr::handleEvent(ostrel_base::Event* event)
{
    if (auto* change = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event))
        if (handleGroupProperty(change->getPropertyId(), change->getValueObject())) return;
    ZCBindingCtlr::handleEvent(event);
}

void ZCGroupTrackCtlr::updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                                     int32_t ignoreTag)
{
    ZCBindingCtlr::updateParamId(paramId, index, value, ignoreTag);
    if (paramId != uint32_t(kParamMute) || index != 0 || !value || !group_) return;
    const bool muted = (value->isFloat() ? value->getFloat() != 0 : value->getInt() != 0);
    // A change the row itself made has been told already.
    if (muted != group_->stackIsMuted()) group_->stackMuteValueChanged(muted ? 1 : 0);
}

void ZCGroupTrackCtlr::viewChangedIntValue(int32_t tag, int32_t value)
{
    if (arrangeMenu_ && tag == arrangeMenu_->tag()) {
        arrangeModeChanged(value);
        if (group_) group_->setArrangeModeOfGroup(value);
        return;
    }
    if (onOffBtn_ && tag == onOffBtn_->tag() && group_) {
        group_->setIntPropertyOfGroup(kPropOnOff, value);
        return;
    }
    // No return here: the group is told of the mute, and the binding controller still has to see
    // the change.
    if (muteBtn_ && tag == muteBtn_->tag() && group_) group_->stackMuteValueChanged(value);
    ZCBindingCtlr::viewChangedIntValue(tag, value);
}

void ZCGroupTrackCtlr::editViewItem(ostrel_views::ZVView* /*view*/)
{
    if (group_) group_->editGroupDetail();
}

// ---------------- confirmed clips ----------------

void ZCGroupTrackCtlr::handleTrackEdited(TrackEditedMessage* message)
{
    // An insert carries the preset id in getOtherId, an id change the old clip id. An insert may
    // answer a replayed restore, found by its clip id, or a user's add, found by preset and place;
    // one that matches neither, such as a recorded block's, is placed and no more.
    if (!message) return;
    if (message->getType() == TrackEditedMessage::kInserted) {
        const int32_t clipId = message->getClipId();
        if (auto restore = std::find(pendingRestores_.begin(), pendingRestores_.end(), clipId);
            restore != pendingRestores_.end()) {
            // One answer settles one request, so only the first match is removed. Returning below
            // keeps the restore out of the undo history, where its step already stands.
            pendingRestores_.erase(restore);
            // An answer to a restore whose clip is already shown places nothing twice.
            if (timeline_ && timeline_->clipWithId(clipId)) return;
            insertPresetClipFrom(message->getStart(), message->getEnd(), message->getOtherId(), clipId);
            return;
        }
        insertPresetClipFrom(message->getStart(), message->getEnd(), message->getOtherId(), clipId);
        // The place is compared exactly, so the answer has to repeat the very doubles that were
        // sent.
        const auto added = std::find_if(pendingAdds_.begin(), pendingAdds_.end(), [&](const PendingAdd& a) {
            return a.presetId == message->getOtherId() && a.start == message->getStart() && a.end == message->getEnd();
        });
        // Recorded blocks put nothing in pendingAdds_, so they end here without an undo step.
        if (added == pendingAdds_.end()) return;
        pendingAdds_.erase(added);
        if (ZCClipEditHistory* history = clipHistory()) {
            // The step is written now and not at the click, because only the answer brings the
            // clip's id.
            history->beginStep(QString());
            history->recordAdd(groupId(), clipId, message->getOtherId(), message->getStart(), message->getEnd());
            history->endStep();
        }
    } else if (message->getType() == TrackEditedMessage::kIdChanged && timeline_) {
        // With old id -3 and new id 57, the clip on the timeline and the undo steps that named -3
        // now name 57.
        timeline_->updateClipId(message->getOtherId(), message->getClipId());
        if (ZCClipEditHistory* history = clipHistory())
            history->clipIdChanged(groupId(), message->getOtherId(), message->getClipId());
    }
}

void ZCGroupTrackCtlr::handleAllPresetClips(ostrel_base::Object* object)
{
    auto* list = dynamic_cast<ostrel_base::ArrayList*>(object);
    // A reply that is no list leaves the row as it is; an empty list clears it. The loop below
    // walks a copy, since deleting changes the timeline's own list.
    if (!list) return;
    // Opening the page again asks again: the stack's list replaces the row's.
    if (timeline_)
        for (ZVTimelineClip* clip : std::vector<ZVTimelineClip*>(timeline_->allClips())) timeline_->deleteClip(clip);
    for (uint32_t i = 0; i < list->size(); ++i)
        if (auto* entry = dynamic_cast<TrackEditedMessage*>(list->get(i)))
            insertPresetClipFrom(entry->getStart(), entry->getEnd(), entry->getOtherId(), entry->getClipId());
}

void ZCGroupTrackCtlr::insertPresetClipFrom(double start, double end, int32_t presetId, int32_t clipId)
{
    ostrel_model::PresetDetail* preset = group_ ? group_->presetDetailForId(presetId) : nullptr;
    if (!preset) {
        error("ZCGroupTrackCtlr, no preset detail for presetId: %d\n", presetId);
        return;
    }
    if (!timeline_) return;
    auto* clip = new ZVPresetClip(presetTitle(preset), clipId, presetId, start, end, timeline_);
    clip->setBorderColor(trackColor("Gray0Clr"));
    timeline_->addClip(clip);
    timeline_->clearSelection();
    // While recording, the confirmed clip of the block just sent becomes the one
    // updateTrackWhileRecording lengthens. It could not be set earlier, as its id comes with this
    // answer.
    if (recording_ && presetId == lastInsertedPresetId_) lastInsertedClip_ = clip;
}

// ---------------- commands ----------------

void ZCGroupTrackCtlr::sendEdit(uint32_t type, int32_t clipId, int32_t presetId, double start, double end)
{
    // Inserts, moves, deletes and restores leave through here, replayed and recorded ones
    // included, so each of them marks the project edited.
    if (!group_) return;
    group_->setDocEdited(true);
    group_->sendTrackEdit(type, clipId, presetId, start, end);
}

void ZCGroupTrackCtlr::insertPresetClipFrom(double start, double end)
{
    if (group_) group_->setDocEdited(true);
    ZCPresetClipDetailCtlr* chooser = presetClipDetailCtlr();
    const int32_t result = chooser->editClipDetailForPreset();
    ostrel_model::PresetDetail* preset =
        result == 1 && group_ ? group_->presetDetailAtIndex(chooser->currPresetIndex()) : nullptr;
    if (!preset) {
        if (timeline_) timeline_->clearSelection();
        return;
    }
    ctlrInsertPresetClipFrom(start, end, preset->getPresetId());
    if (timeline_) timeline_->clearSelection();
}

void ZCGroupTrackCtlr::ctlrInsertPresetClipFrom(double start, double end, int32_t presetId)
{
    // Counted before sending, as the new clip is not on the timeline until the stack answers.
    const bool firstClip = timeline_ && timeline_->numClips() == 0;
    // Noted before sending, so the answer finds it. The insert itself names clip id 0, and the
    // real id comes back in the answer.
    pendingAdds_.push_back({presetId, start, end});
    sendEdit(TrackEditCommand::kInsert, 0, presetId, start, end);
    // A row's first clip makes the stack follow its timeline.
    if (firstClip && arrangeMode_ == kArrangeOff) {
        arrangeModeChanged(kArrangeTrack);
        if (group_) group_->setArrangeModeOfGroup(kArrangeTrack);
    }
}

void ZCGroupTrackCtlr::ctlrDeleteClip(ZVTimelineClip* clip)
{
    if (!clip) return;
    // Before the returns below: the recording must not go on lengthening a deleted clip.
    if (clip == lastInsertedClip_) lastInsertedClip_ = nullptr;
    // A clone that never reached the stack has nothing there to delete.
    if (clip->clipId() < 0) return;
    sendEdit(TrackEditCommand::kDelete, clip->clipId(), 0, 0, 0);
    auto* preset = dynamic_cast<ZVPresetClip*>(clip);
    // The delete has gone to the stack in any case; unrecordedEdits_ keeps only the undo step
    // away. The step holds the preset and the place, which a restore needs.
    if (ZCClipEditHistory* history = clipHistory(); history && preset && !unrecordedEdits_)
        history->recordRemove(groupId(), clip->clipId(), preset->presetId(), clip->startTime(), clip->endTime());
}

void ZCGroupTrackCtlr::ctlrClipMovedStart(double start, double end, int32_t clipId)
{
    // Sends without recording; ctlrClipMovedFrom records without sending.
    sendEdit(TrackEditCommand::kMove, clipId, 0, start, end);
}

void ZCGroupTrackCtlr::ctlrClipMovedFrom(ZVTimelineClip* clip, double fromStart, double fromEnd)
{
    // The clip has to stand at its new place already, as that is read from the clip itself. Clones
    // with negative ids are left out: insertClonedClips records them with the place they have at
    // that time.
    if (ZCClipEditHistory* history = clipHistory(); history && clip && clip->clipId() >= 0)
        history->recordMove(groupId(), clip->clipId(), fromStart, fromEnd, clip->startTime(), clip->endTime());
}

void ZCGroupTrackCtlr::ctlrEndClipDrag()
{
    if (tracks_) tracks_->ctlrEndClipDrag();
}

// Without a page there is no history: edits still reach the stack but make no undo step.
ZCClipEditHistory* ZCGroupTrackCtlr::clipHistory() const { return tracks_ ? tracks_->clipHistory() : nullptr; }

// ---------------- undo and redo ----------------

void ZCGroupTrackCtlr::replayRemoveClip(int32_t clipId)
{
    // The timeline may not show the clip; the delete goes to the stack regardless, unless the id
    // is still a provisional one.
    ZVTimelineClip* clip = timeline_ ? timeline_->clipWithId(clipId) : nullptr;
    if (clip) {
        if (clip == lastInsertedClip_) lastInsertedClip_ = nullptr;
        timeline_->deleteClip(clip);
        timeline_->update();
    }
    if (clipId >= 0) sendEdit(TrackEditCommand::kDelete, clipId, 0, 0, 0);
}

void ZCGroupTrackCtlr::replayRestoreClip(int32_t clipId, int32_t presetId, double start, double end)
{
    // Ids of 0 and below cannot be restored: 0 is what a plain insert sends, and negative ones are
    // provisional.
    if (clipId <= 0) return;
    // Noted before sending: handleTrackEdited then takes the answer as a restore and adds no new
    // undo step. The clip is drawn when that answer comes.
    pendingRestores_.push_back(clipId);
    sendEdit(TrackEditCommand::kRestore, clipId, presetId, start, end);
}

void ZCGroupTrackCtlr::replayMoveClip(int32_t clipId, double start, double end)
{
    if (ZVTimelineClip* clip = timeline_ ? timeline_->clipWithId(clipId) : nullptr) {
        clip->setStartTime(start);
        clip->setEndTime(end);
        clip->recalcFrame();
        clip->update();
    }
    sendEdit(TrackEditCommand::kMove, clipId, 0, start, end);
}

void ZCGroupTrackCtlr::insertClonedClips()
{
    if (!timeline_) return;
    for (ZVTimelineClip* clip : timeline_->selectedClips())
        if (auto* preset = dynamic_cast<ZVPresetClip*>(clip); preset && preset->clipId() < 0) {
            // The clones already lie on the timeline under negative ids, so they skip
            // pendingAdds_. The stack gets that id, and its id-changed message later gives the
            // clip and the undo step the real one.
            sendEdit(TrackEditCommand::kInsert, preset->clipId(), preset->presetId(), preset->startTime(),
                     preset->endTime());
            if (ZCClipEditHistory* history = clipHistory())
                history->recordAdd(groupId(), preset->clipId(), preset->presetId(), preset->startTime(),
                                   preset->endTime());
        }
}

// ---------------- fan-out: up to the page, down to the row ----------------

void ZCGroupTrackCtlr::clearSelectionsExcept(ZVTimeline* timeline)
{
    if (tracks_)
        tracks_->clearSelectionsExcept(timeline);
    else if (timeline_ && timeline != timeline_)
        timeline_->clearSelection();
}

void ZCGroupTrackCtlr::ctlrBeginSelectionByDragAt(double beat, ZVTimeline* exclude)
{
    if (tracks_) tracks_->ctlrBeginSelectionByDragAt(beat, exclude);
}

void ZCGroupTrackCtlr::ctlrContinueSelectionByDragAt(double beat, QPointF startGlobal, QPointF endGlobal,
                                                     ZVTimeline* exclude)
{
    if (tracks_) tracks_->ctlrContinueSelectionByDragAt(beat, startGlobal, endGlobal, exclude);
}

void ZCGroupTrackCtlr::ctlrEndSelectionByDrag()
{
    if (tracks_)
        tracks_->ctlrEndSelectionByDrag();
    else
        endSelectionByDrag();
}

void ZCGroupTrackCtlr::ctlrDeleteSelectedClips()
{
    if (tracks_)
        tracks_->ctlrDeleteSelectedClips();
    else
        deleteSelectedClips();
}

void ZCGroupTrackCtlr::ctlrMoveSelectedClipsBy(double beats, int32_t dragMode)
{
    if (tracks_) {
        tracks_->ctlrMoveSelectedClipsBy(beats, dragMode);
        return;
    }
    // Alone, the row asks its timeline first: a verified distance of 0 means no move.
    if (verifyMoveSelectedClipsBy(beats, dragMode) != 0) moveSelectedClipsBy(beats, dragMode);
}

void ZCGroupTrackCtlr::ctlrCloneSelectedClips()
{
    if (tracks_)
        tracks_->ctlrCloneSelectedClips();
    else
        cloneSelectedClips();
}

void ZCGroupTrackCtlr::ctlrInsertClonedClips()
{
    if (tracks_)
        tracks_->ctlrInsertClonedClips();
    else
        insertClonedClips();
}

void ZCGroupTrackCtlr::deleteSelectedClips()
{
    // The timeline reports the clips back through ctlrDeleteClip, which sends the deletes and
    // records them.
    if (timeline_) timeline_->deleteSelectedClips();
}

double ZCGroupTrackCtlr::verifyMoveSelectedClipsBy(double beats, int32_t dragMode)
{
    return timeline_ ? timeline_->verifyMoveSelectedClipsBy(beats, dragMode) : beats;
}

void ZCGroupTrackCtlr::moveSelectedClipsBy(double beats, int32_t dragMode)
{
    if (timeline_) timeline_->moveSelectedClipsBy(beats, dragMode);
}

void ZCGroupTrackCtlr::cloneSelectedClips()
{
    if (timeline_) timeline_->cloneSelectedClips();
}

void ZCGroupTrackCtlr::beginSelectionByDragAt(double beat, ZVTimeline* exclude)
{
    if (timeline_ && timeline_ != exclude) timeline_->beginSelectionByDragAt(beat);
}

void ZCGroupTrackCtlr::continueSelectionByDragAt(double beat, QPointF startGlobal, QPointF endGlobal,
                                                 ZVTimeline* exclude)
{
    if (timeline_ && timeline_ != exclude) timeline_->continueSelectionByDragAt(beat, startGlobal, endGlobal);
}

void ZCGroupTrackCtlr::endSelectionByDrag()
{
    if (timeline_) timeline_->endSelectionByDrag();
}

void ZCGroupTrackCtlr::editPresetWithId(int32_t presetId)
{
    // The sheet opens over the timeline; the rack stays where it is.
    const int32_t presetNum = group_ ? group_->presetNumForId(presetId) : -1;
    if (presetNum < 0) {
        error("ZCGroupTrackCtlr, no preset for presetId: %d\n", presetId);
        return;
    }
    group_->editPreset(presetNum);
}

bool ZCGroupTrackCtlr::enableArrangement() const { return tracks_ ? tracks_->enableArrangement() : true; }

double ZCGroupTrackCtlr::currBeat() const
{
    if (tracks_) return tracks_->currBeat();
    return group_ && group_->parentRackCtlr() ? group_->parentRackCtlr()->currBeat() : 0.0;
}

bool ZCGroupTrackCtlr::stackIsMuted() const { return group_ && group_->stackIsMuted(); }

// ---------------- the row's menu ----------------

void ZCGroupTrackCtlr::flushContextualMenu() { menu_.reset(); }

std::shared_ptr<ostrel_views::ZVMenu> ZCGroupTrackCtlr::contextualMenu()
{
    // Kept until flushContextualMenu, which has to run when a preset's title or length changes, as
    // both are written into the items.
    if (menu_) return menu_;
    menu_ = std::make_shared<ostrel_views::ZVMenu>(0, QSizeF(180, 15));
    // Each item's tag is the preset id, which viewChangedContextualMenu turns back into the
    // preset. No group gives an empty menu.
    for (int32_t i = 0; group_ && i < group_->numPresets(); ++i)
        if (ostrel_model::PresetDetail* preset = group_->presetDetailAtIndex(i))
            menu_->addItemWithTitle(QStringLiteral("Add: %1 (%2 beats)").arg(presetTitle(preset)).arg(preset->getLengthBeats()),
                                    preset->getPresetId());
    return menu_;
}

std::shared_ptr<ostrel_views::ZVMenu> ZCGroupTrackCtlr::contextualMenuFor(ZVTimeline* timeline)
{
    return timeline == timeline_ ? contextualMenu() : nullptr;
}

void ZCGroupTrackCtlr::viewChangedContextualMenu(int32_t tag, int32_t index, const QString& menuKey, int32_t itemTag)
{
    // Tags above 9999 are not looked up as preset ids; they and unknown ids go on to the binding
    // controller.
    ostrel_model::PresetDetail* preset = group_ && itemTag <= 9999 ? group_->presetDetailForId(itemTag) : nullptr;
    if (!preset || !timeline_) {
        ZCBindingCtlr::viewChangedContextualMenu(tag, index, menuKey, itemTag);
        return;
    }
    // The clip starts where the menu was opened. A preset of 8 beats at beat 16 gives 16-24; one
    // of length 0 still gets a beat, 16-17.
    const double beat = timeline_->beatLocationForContextualMenu();
    ctlrInsertPresetClipFrom(beat, beat + std::max(1, preset->getLengthBeats()), itemTag);
}

void ZCGroupTrackCtlr::presetDetailUpdatedForGroup(int32_t /*groupId*/, int32_t presetNum, int32_t presetId,
                                                   const QString& name)
{
    // A changed preset is shown in three places: on the clips, in the chooser and in the cached
    // menu, which is dropped and built again at the next request.
    if (timeline_) timeline_->updatePresetName(name, presetId);
    if (chooser_) chooser_->presetDetailUpdatedForGroup(presetNum);
    flushContextualMenu();
}

void ZCGroupTrackCtlr::deletePresetClipsForPresetID(int32_t presetId)
{
    // The preset is going, and insertPresetClipFrom places no clip without one, so a recorded
    // removal could not be brought back. The stack still gets the deletes.
    unrecordedEdits_ = true;
    if (timeline_) timeline_->deleteClipForPresetID(presetId);
    unrecordedEdits_ = false;
    // Forget the recording's block too, so that nothing goes on lengthening it.
    if (lastInsertedPresetId_ == presetId) {
        lastInsertedPresetId_ = -1;
        lastInsertedClip_ = nullptr;
    }
}

// ---------------- recording ----------------

double ZCGroupTrackCtlr::recordLength(int32_t lengthBeats)
{
    // A preset without a length would give a clip that never grows while every report marks
    // the project edited: it records, and grows, a beat at a time.
    return lengthBeats < 1 ? 1.0 : double(lengthBeats);
}

void ZCGroupTrackCtlr::overwriteRange(double from, double to)
{
    if (!timeline_) return;
    // Clips the user had selected elsewhere would be deleted with the range, so the selection is
    // emptied first.
    timeline_->clearSelectedClips();
    timeline_->selectClipsWithin(from, to);
    // The growing clip itself ends at `from` and is not taken by the range.
    unrecordedEdits_ = true;
    timeline_->deleteSelectedClips();
    unrecordedEdits_ = false;
    timeline_->clearSelection();
}

void ZCGroupTrackCtlr::beginTrackRecording()
{
    // Set before the first block, as insertPresetClipFrom takes over a confirmed clip only while
    // recording.
    recording_ = true;
    if (timeline_) timeline_->clearSelection();
    // Starts on the nearest whole beat, 7.6 giving 8. A muted stack places nothing until
    // stackMuteValueChanged hears the unmute.
    if (!stackIsMuted() && group_) recordPresetBlock(group_->currPresetNum(), std::round(currBeat()));
    if (timeline_) timeline_->update();
}

void ZCGroupTrackCtlr::endTrackRecording()
{
    recording_ = false;
    // Otherwise the next recording would take the same preset for a double entry and place
    // nothing.
    lastInsertedPresetId_ = -1;
    lastInsertedClip_ = nullptr;
    if (timeline_) timeline_->update();
}

void ZCGroupTrackCtlr::recordPresetBlock(int32_t presetNum, double startBeat)
{
    ostrel_model::PresetDetail* preset = group_ ? group_->presetDetailAtIndex(presetNum) : nullptr;
    if (!preset) return;
    const int32_t presetId = preset->getPresetId();
    // The preset is still running: its clip is lengthened by updateTrackWhileRecording, so a
    // second one is not placed over it.
    if (presetId == lastInsertedPresetId_) {
        info("ZCGroupTrackCtlr, skip for double-entry\n");
        return;
    }
    const double end = startBeat + recordLength(preset->getLengthBeats());
    // Cleared before the insert, so the new block cannot be among the clips removed.
    overwriteRange(startBeat, end);
    sendEdit(TrackEditCommand::kInsert, 0, presetId, startBeat, end);
    lastInsertedPresetId_ = presetId;
    // There is no clip to lengthen until the stack confirms this one; insertPresetClipFrom then
    // finds it by the preset id.
    lastInsertedClip_ = nullptr;
}

void ZCGroupTrackCtlr::updateTrackWhileRecording()
{
    if (!recording_ || stackIsMuted() || lastInsertedPresetId_ <= 0 || !lastInsertedClip_) return;
    ZVTimelineClip* clip = lastInsertedClip_;
    // Grows only once playback has passed the end, by one preset length a call: 8-12 with a 4-beat
    // preset becomes 8-16 when the beat reads 12.1.
    if (currBeat() <= clip->endTime()) return;
    ostrel_model::PresetDetail* preset = group_ ? group_->presetDetailForId(lastInsertedPresetId_) : nullptr;
    if (!preset) return;
    const double oldEnd = clip->endTime();
    const double newEnd = oldEnd + recordLength(preset->getLengthBeats());
    overwriteRange(oldEnd, newEnd);
    clip->setEndTime(newEnd);
    clip->recalcFrame();
    clip->update();
    // A move with the start unchanged is how the longer clip is told to the stack; it makes no
    // undo step.
    sendEdit(TrackEditCommand::kMove, clip->clipId(), 0, clip->startTime(), newEnd);
}

void ZCGroupTrackCtlr::stackMuteValueChanged(bool muted)
{
    if (!recording_) return;
    const double beat = std::round(currBeat());
    if (muted) {
        ZVTimelineClip* clip = lastInsertedClip_;
        // Muting ends the clip at the nearest whole beat: 8-12 muted at 10.3 becomes 8-10. A clip
        // that ended by then keeps its length.
        if (lastInsertedPresetId_ >= 1 && clip && clip->endTime() > beat) {
            clip->setEndTime(beat);
            clip->recalcFrame();
            clip->update();
            sendEdit(TrackEditCommand::kMove, clip->clipId(), 0, clip->startTime(), beat);
        }
        // With the block forgotten, unmuting places a new clip even for the same preset.
        lastInsertedPresetId_ = -1;
        lastInsertedClip_ = nullptr;
    } else if (group_) {
        recordPresetBlock(group_->currPresetNum(), beat);
    }
    if (timeline_) timeline_->update();
}

} // namespace ostrel_oc_ctl
