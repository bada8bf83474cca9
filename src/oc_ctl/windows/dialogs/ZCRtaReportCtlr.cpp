/*
 * Registers and builds the report panel, then keeps it in step with the recording engine. Reports
 * come in through updateRtaReportData, which turns them into tracks_; the list view reads its rows
 * from there through the delegate methods. Clicks in a row go out as events to the row's module,
 * followed by a request for a new report, so the rows change only when an answer arrives. The two
 * settings are stored as preferences and sent on as they change. The status label is worked out
 * again from rtaState_, beatCount_, the record length and the number of tracks whenever the state,
 * the tracks or the length change.
 */
#include "oc_ctl/windows/dialogs/ZCRtaReportCtlr.h"

#include "base/ArrayList.h"
#include "base/EntityRef.h"
#include "base/Float.h"
#include "base/Integer.h"
#include "base/String.h"
#include "oc_ctl/layouts/ZCPanelLayouts.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"
#include "oc_ctl/windows/dialogs/ZVRtaReportItem.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/decor/ZVLabel.h"
#include "views/lists/ZVListView.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include <cmath>

namespace ostrel_oc_ctl {

using ostrel_views::ZVViewManager;

namespace {

constexpr float kRtaWidth = 560;
constexpr float kRtaHeight = 380;
// The part of the panel's height the list leaves free: 380 - 96 = 284, so the list runs from y 10
// to 294 and ends 16 short of the row of controls at 310.
constexpr float kRtaTop = 96;

void buildRtaReportProto(ZCLayout& layout)
{
    ZCLayoutPanel* panel =
        layout.addPanel(QStringLiteral("reportPanel"), QSize(int(kRtaWidth), int(kRtaHeight)), QStringLiteral("RTA Report"));
    panel->setObjectName(QStringLiteral("rtaReportPanel"));
    addKitView<ostrel_views::ZVBox>(layout, QStringLiteral("contentBox"), panel, QRectF(0, 0, kRtaWidth, kRtaHeight));
    auto* status = layout.add<QLabel>(QStringLiteral("statusLabel"), panel, QRectF(10, kRtaHeight - 40, kRtaWidth - 20, 32),
                                      kZCWidthSizable | kZCMinYMargin);
    status->setAlignment(Qt::AlignCenter);
    auto* quantizeLabel = addKitView<ostrel_views::ZVLabel>(layout, QStringLiteral("quantizeLabel"), panel,
                                                            QRectF(10, kRtaHeight - 70, 60, 18));
    quantizeLabel->setLabel(QStringLiteral("Quantize:"));
    addKitView<ostrel_views::ZVMenuButton>(layout, QStringLiteral("quantMenuBtn"), panel, QRectF(74, kRtaHeight - 70, 80, 18));
    // Takes the same place at x 170 as the record length label below. The two do not show
    // together, because updateUiFromPrefs hides this button and the constructor calls it.
    addKitView<ostrel_views::ZVMenuButton>(layout, QStringLiteral("autoStopMenuBtn"), panel,
                                           QRectF(170, kRtaHeight - 70, 80, 18));
    auto* lengthLabel = addKitView<ostrel_views::ZVLabel>(layout, QStringLiteral("recordLengthLabel"), panel,
                                                          QRectF(170, kRtaHeight - 70, 90, 18));
    lengthLabel->setLabel(QStringLiteral("Record length:"));
    addKitView<ostrel_views::ZVNumberBox>(layout, QStringLiteral("recLengthNumBox"), panel, QRectF(264, kRtaHeight - 70, 40, 18));
    auto* beats = addKitView<ostrel_views::ZVLabel>(layout, QStringLiteral("beatsField"), panel,
                                                    QRectF(308, kRtaHeight - 70, 40, 18));
    beats->setLabel(QStringLiteral("beats"));
    auto* warning = layout.add<QLabel>(QStringLiteral("maxTracksWarning"), panel, QRectF(356, kRtaHeight - 72, 194, 22),
                                       kZCMinXMargin | kZCMinYMargin);
    warning->setText(QStringLiteral("The most RTA tracks there can be are recorded."));
    warning->setWordWrap(true);
    auto* list = layout.add<ostrel_views::ZVListView>(QStringLiteral("reportList"), panel,
                                                      QRectF(10, 10, kRtaWidth - 20, kRtaHeight - kRtaTop),
                                                      kZCWidthSizable | kZCHeightSizable);
    list->setFrame(QRectF(10, 10, kRtaWidth - 20, kRtaHeight - kRtaTop));
}

// Runs during static initialisation, so the builder is already known by name when a controller
// created later loads the layout.
const bool kRtaReportLayoutRegistered = [] {
    ZCLayouts::registerLayout(QString::fromLatin1(ZCRtaReportCtlr::kLayoutName), buildRtaReportProto);
    return true;
}();

// A colour the view manager does not know comes back invalid; the fallback keeps the panel
// readable then.
QColor rtaColor(const char* key, const QColor& fallback)
{
    const QColor c = ZVViewManager::instance().getColor(QString::fromLatin1(key));
    return c.isValid() ? c : fallback;
}

// Null or an object of another class gives an empty text, so callers that must tell the two apart
// check the class themselves.
QString rtaText(ostrel_base::Object* object)
{
    auto* s = dynamic_cast<ostrel_base::String*>(object);
    return s ? QString::fromUtf8(s->getChars()) : QString();
}

// A record is a list of ten values of the classes a track has; anything else is no track.
bool rtaTrackFrom(ostrel_base::Object* object, ZCRtaReportCtlr::Track& track)
{
    auto* record = dynamic_cast<ostrel_base::ArrayList*>(object);
    // The size is checked before any get, since the indices 0 to 9 below rely on it.
    if (!record || record->size() != 10) return false;
    auto* module = dynamic_cast<ostrel_base::EntityRef*>(record->get(3));
    auto* paramId = dynamic_cast<ostrel_base::Integer*>(record->get(4));
    auto* paramIndex = dynamic_cast<ostrel_base::Integer*>(record->get(5));
    auto* length = dynamic_cast<ostrel_base::Float*>(record->get(7));
    auto* events = dynamic_cast<ostrel_base::Integer*>(record->get(8));
    auto* state = dynamic_cast<ostrel_base::Integer*>(record->get(9));
    // The four texts are checked here because rtaText would turn a value of the wrong class into
    // an empty name and let the record through.
    for (uint32_t i : {0u, 1u, 2u, 6u})
        if (!dynamic_cast<ostrel_base::String*>(record->get(i))) return false;
    // Nothing is written to track before this last check, so a rejected record leaves it as it
    // was.
    if (!module || !paramId || !paramIndex || !length || !events || !state) return false;
    track.stackName = rtaText(record->get(0));
    track.moduleName = rtaText(record->get(1));
    track.presetName = rtaText(record->get(2));
    track.module = module->getEntityId();
    track.paramId = paramId->getValue();
    track.paramIndex = paramIndex->getValue();
    track.paramName = rtaText(record->get(6));
    track.recordedBeats = length->getValue();
    track.numEvents = events->getValue();
    track.playbackState = state->getValue();
    return true;
}

} // namespace

ZCRtaReportCtlr::ZCRtaReportCtlr(ZCMainCtlr* mainCtlr, ZCRackCtlr* parentRack) : ZCController(mainCtlr), rack_(parentRack)
{
    (void)kRtaReportLayoutRegistered;
    layout_ = ZCLayouts::load(QString::fromLatin1(kLayoutName));
    statusLabel_ = layout_->outletAs<QLabel>(QStringLiteral("statusLabel"));
    warning_ = layout_->outletAs<QLabel>(QStringLiteral("maxTracksWarning"));
    quantize_ = layout_->outletAs<ostrel_views::ZVMenuButton>(QStringLiteral("quantMenuBtn"));
    recordLength_ = layout_->outletAs<ostrel_views::ZVNumberBox>(QStringLiteral("recLengthNumBox"));
    list_ = layout_->outletAs<ostrel_views::ZVListView>(QStringLiteral("reportList"));
    const QColor bg = rtaColor("z4NavBg2", QColor(52, 56, 64));
    if (auto* box = layout_->outletAs<ostrel_views::ZVBox>(QStringLiteral("contentBox"))) {
        box->setBackgroundColor(bg);
        box->setDrawBackground(true);
        box->lower();
    }
    if (auto* panel = layout_->outletAs<ZCLayoutPanel>(QStringLiteral("reportPanel"))) {
        // Changing window flags hides a widget in Qt, so this belongs here, before the first show.
        panel->setWindowFlag(Qt::Tool);
        panel->setModal(false);
        // The close box does not go through hideWindow. Without clearing the flag here, the next
        // toggleWindow would hide a closed window instead of showing it.
        panel->setCloseHandler([this] {
            visible_ = false;
            return true;
        });
    }
    for (const char* role : {"quantizeLabel", "recordLengthLabel", "beatsField"})
        if (auto* label = layout_->outletAs<ostrel_views::ZVLabel>(QString::fromLatin1(role))) {
            label->setFontAttrKey(QStringLiteral("ZStandardWhiteFont"));
            label->setJustification(ostrel_views::ZVLabel::kRight);
        }
    if (quantize_) {
        quantize_->setDelegate(this);
        quantize_->setTag(kTagQuantize);
        quantize_->setZVMenu(ZVViewManager::instance().getMenuShared(QStringLiteral("RtaQuant")));
        quantize_->setBackgroundColor(bg);
    }
    if (statusLabel_) {
        QFont font = statusLabel_->font();
        font.setPixelSize(22);
        statusLabel_->setFont(font);
        statusLabel_->clear();
    }
    if (warning_) {
        QPalette palette = warning_->palette();
        palette.setColor(QPalette::WindowText, QColor(255, 190, 60));
        warning_->setPalette(palette);
        warning_->hide();
    }
    if (recordLength_) {
        recordLength_->setTag(kTagRecordLength);
        recordLength_->setMode(1);
        // The length is counted in beats, from 1 to 64.
        recordLength_->setMinValue(1);
        recordLength_->setMaxValue(64);
        recordLength_->setDelegate(this);
        recordLength_->setBackgroundColor(bg);
    }
    updateUiFromPrefs();
    if (mainCtlr) mainCtlr->setupController(this, 0);
    // The row callbacks read only tracks_, which is still empty here, so a list that asks at once
    // gets 0 rows.
    if (list_) list_->setDelegate(this);
    updateRtaStateLabel();
}

ZCRtaReportCtlr::~ZCRtaReportCtlr()
{
    // layout_ is destroyed after this body has run, so the list is cut loose first and cannot call
    // back into a controller that is going away.
    if (list_) list_->setDelegate(nullptr);
}

QWidget* ZCRtaReportCtlr::window() const { return layout_ ? layout_->outlet(QStringLiteral("reportPanel")) : nullptr; }

// Loads both settings from the preferences, with quantize mode 2 and a length of 4 beats when none
// is stored, and shows the record length controls in place of the auto-stop button.
void ZCRtaReportCtlr::updateUiFromPrefs()
{
    if (quantize_) quantize_->selectItemWithTag(ZCMainCtlr::getIntegerPref(QStringLiteral("RtaQuantizeMode"), 2));
    if (auto* autoStop = layout_->outletAs<QWidget>(QStringLiteral("autoStopMenuBtn"))) autoStop->hide();
    if (recordLength_) {
        recordLength_->setIntValue(ZCMainCtlr::getIntegerPref(QStringLiteral("RtaAutoRecordLength"), 4));
        recordLength_->show();
    }
    if (auto* beats = layout_->outletAs<QWidget>(QStringLiteral("beatsField"))) beats->show();
}

void ZCRtaReportCtlr::showWindow()
{
    QWidget* panel = window();
    if (!panel) return;
    if (!everShown_) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            // Moves the top left corner half the panel's size away from the middle of the usable
            // screen area: 280 left and 190 up for a panel of 560 by 380.
            panel->move(area.center() - QPoint(panel->width() / 2, panel->height() / 2));
        }
        // From now on the window reopens where the user left it.
        everShown_ = true;
    }
    panel->show();
    panel->raise();
    // The rows still show the last report at this point; the rack asks for a new one, which
    // updateRtaReportData takes in.
    if (rack_) rack_->updateRtaReport();
    visible_ = true;
}

void ZCRtaReportCtlr::hideWindow()
{
    visible_ = false;
    if (QWidget* panel = window()) panel->hide();
}

void ZCRtaReportCtlr::toggleWindow()
{
    // Goes by the controller's own flag and not by the widget's state, so each way of showing or
    // hiding the panel has to keep visible_ right.
    if (visible_)
        hideWindow();
    else
        showWindow();
}

void ZCRtaReportCtlr::setRtaState(uint32_t state, int32_t beatCount)
{
    rtaState_ = state;
    beatCount_ = beatCount;
    updateRtaStateLabel();
}

// Replaces all rows; nothing is merged with the report before. A null report empties the list, and
// a record that does not fit is skipped without stopping the rest.
void ZCRtaReportCtlr::updateRtaReportData(ostrel_base::ArrayList* report)
{
    tracks_.clear();
    for (uint32_t i = 0; report && i < report->size(); ++i) {
        Track track;
        if (rtaTrackFrom(report->get(i), track)) tracks_.push_back(track);
    }
    // Only after tracks_ is complete, because the reloaded list takes its row count and items from
    // it.
    if (list_) list_->reload();
    // The text for the playing state contains the number of tracks, so it has to follow each
    // report.
    updateRtaStateLabel();
}

void ZCRtaReportCtlr::updateRtaMaxTracksWarning(int32_t flag)
{
    if (warning_) warning_->setVisible(flag != 0);
}

// State 2 is recording, 1 is queued, and any other value counts as playing, where the text depends
// on the number of rows.
void ZCRtaReportCtlr::updateRtaStateLabel()
{
    if (!statusLabel_) return;
    QColor colour = Qt::white;
    QString text;
    if (rtaState_ == 2) {
        colour = Qt::red;
        // The total comes from the number box at this moment, not from the engine, which is why a
        // changed record length refreshes the label.
        text = QStringLiteral("RTA : REC (%1 / %2 beats)").arg(beatCount_).arg(recordLength_ ? recordLength_->intValue() : 0);
    } else if (rtaState_ == 1) {
        colour = Qt::yellow;
        // The count is zero-based: 3 shows as "REC in 4" and 0 as "REC in 1". A negative count
        // means none is known, and the text is just "QUEUED".
        text = beatCount_ < 0 ? QStringLiteral("RTA : QUEUED") : QStringLiteral("RTA : QUEUED, REC in %1").arg(beatCount_ + 1);
    } else {
        // A count has no meaning outside queueing and recording, so beatCount() answers -1 here
        // whatever setRtaState was given.
        beatCount_ = -1;
        const int32_t rows = int32_t(tracks_.size());
        text = rows == 0 ? QStringLiteral("RTA (no tracks playing)") : QStringLiteral("RTA : Playing %1 Tracks").arg(rows);
    }
    QPalette palette = statusLabel_->palette();
    palette.setColor(QPalette::WindowText, colour);
    statusLabel_->setPalette(palette);
    statusLabel_->setText(text);
}

void ZCRtaReportCtlr::viewChangedIntValue(int32_t tag, int32_t value)
{
    // Controls with any other tag are ignored, with no preference written and no event sent.
    const char* key = tag == kTagQuantize ? "RtaQuantizeMode" : tag == kTagRecordLength ? "RtaAutoRecordLength" : nullptr;
    if (!key) return;
    ZCMainCtlr::setIntegerPref(value, QString::fromLatin1(key));
    // The event's arguments are allocated from the memory manager. Without one the preference is
    // still kept and only the event is dropped.
    if (!memoryManager()) return;
    sendEvent(kRtaSetting, ostrel_base::Integer::create(memoryManager(), tag == kTagQuantize ? kArgQuantize : kArgRecordLength),
              ostrel_base::Integer::create(memoryManager(), value), ostrel_views::OZR_Z3A_ZMEntityId(ZCMainCtlr::kDispatcherEid));
    if (tag == kTagRecordLength) updateRtaStateLabel();
}

void ZCRtaReportCtlr::viewChangedIntValueListItem(int32_t tag, int32_t value, ostrel_views::ZVView* item)
{
    // An item that is not a report row gives null here and is ignored below.
    auto* row = dynamic_cast<ZVRtaReportItem*>(item);
    // The row's buttons are momentary: a click reports the press (1) and the release (0), and
    // only the press acts (a toggle on both would play/stop the track twice, back as it was).
    if (!row || value == 0) return;
    if (tag == ZVRtaReportItem::kTagDelete)
        deleteRtaParamTrackForItem(row);
    else if (tag == ZVRtaReportItem::kTagPlayStop)
        toggleRtaPlaybackForItem(row);
}

void ZCRtaReportCtlr::deleteRtaParamTrackForItem(ZVRtaReportItem* item) { sendTrackCommand(kRtaDeleteTrack, item); }

void ZCRtaReportCtlr::toggleRtaPlaybackForItem(ZVRtaReportItem* item) { sendTrackCommand(kRtaTogglePlayback, item); }

// Both row commands take this path: the document is marked as edited, the event goes to the row's
// module with the parameter's id and index, and a new report is asked for.
void ZCRtaReportCtlr::sendTrackCommand(uint32_t type, ZVRtaReportItem* item)
{
    if (!item) return;
    if (ZCSessionCtlr* session = rack_ ? rack_->parentSessionCtlr() : nullptr) session->setDocEdited(true);
    // A default EntityId names no module, so there would be nobody to send the command to.
    if (memoryManager() && item->moduleId() != ostrel_base::EntityId{})
        sendEvent(type, ostrel_base::Integer::create(memoryManager(), item->paramId()),
                  ostrel_base::Integer::create(memoryManager(), item->paramIndex()),
                  ostrel_views::OZR_Z3A_ZMEntityId(item->moduleId()));
    if (rack_) rack_->updateRtaReport();
}

int32_t ZCRtaReportCtlr::numRowsForListView(ostrel_views::ZVView* /*list*/) { return int32_t(tracks_.size()); }

float ZCRtaReportCtlr::heightForRow(int32_t /*row*/, ostrel_views::ZVView* /*list*/) { return kRowHeight; }

QString ZCRtaReportCtlr::paramText(const QString& name, int32_t index)
{
    // "Cutoff" with index 3 becomes "Cutoff [3]"; with -1, the default in Track, it stays
    // "Cutoff".
    return index >= 0 ? QStringLiteral("%1 [%2]").arg(name).arg(index) : name;
}

ostrel_views::ZVView* ZCRtaReportCtlr::listItemForRow(int32_t row, ostrel_views::ZVView* list)
{
    // The sign is tested before the cast, since -1 as size_t would be a huge number.
    if (row < 0 || size_t(row) >= tracks_.size() || !list) return nullptr;
    const Track& track = tracks_[size_t(row)];
    // Created without a parent and not kept here, so the item passes to the caller.
    auto* item = new ZVRtaReportItem(QRectF(0, 0, list->bounds().width(), 24), nullptr);
    item->setBackgroundColor(rtaColor("z4NavBg3", QColor(44, 48, 56)));
    item->stackField()->setStringValue(track.stackName);
    item->moduleField()->setStringValue(track.moduleName);
    item->presetField()->setStringValue(track.presetName);
    // The item carries its own target. A click then still reaches the right parameter if tracks_
    // has been replaced since the row was made.
    item->setModuleId(track.module);
    item->setParamId(track.paramId);
    item->setParamIndex(track.paramIndex);
    item->paramField()->setStringValue(paramText(track.paramName, track.paramIndex));
    // Rounds to whole beats for display, halves away from zero: 3.5 shows as 4. The track keeps
    // the exact value.
    item->recLengthField()->setStringValue(QString::number(int(std::lround(track.recordedBeats))));
    item->numEventsField()->setStringValue(QString::number(track.numEvents));
    // A negative state leaves the item in the state it was created with; cast to unsigned it would
    // turn into a huge number.
    if (track.playbackState >= 0) item->setPlaybackState(uint32_t(track.playbackState));
    item->layoutView();
    return item;
}

} // namespace ostrel_oc_ctl
