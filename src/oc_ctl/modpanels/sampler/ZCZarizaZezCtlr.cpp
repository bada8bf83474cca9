/*
 * Runs a sample kit as one list of parts, where row i, buffer i and zone panel i share one index.
 * reloadBufferList does the main work: it creates zone panels that don't exist yet, sizes rows,
 * list and body, and lets prepForLayout place the master output. Collapsing and expanding end in
 * that reload, while removal goes through removeZonePanel, which renumbers the parts above. Module
 * reports arrive in handleEvent, which removes, renames or recolours zone panels before the base
 * class gets the event. zones_ has to stay in step with the base's buffers, because lookups go by
 * position.
 */
#include "oc_ctl/modpanels/sampler/ZCZarizaZezCtlr.h"

#include "base/Event.h"
#include "base/Color.h"
#include "base/Integer.h"
#include "base/String.h"
#include "event/PropertyChangedMessage.h"
#include "oc_ctl/editors/audio/ZVAudioWaveView.h"
#include "oc_ctl/modpanels/sampler/ZCSkBufferCtlr.h"
#include "oc_ctl/modpanels/sampler/ZCZonePanelLayouts.h"
#include "oc_ctl/modpanels/sampler/ZCZonePanelTables.h"
#include "oc_ctl/windows/dialogs/ZCConfirmationCtlr.h"
#include "views/ZVMenu.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/decor/ZVLabel.h"
#include "views/lists/ZVListView.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace ostrel_oc_ctl {

namespace {

// Holds a shown widget's repaints for a scope (one whose repaints someone else already holds is
// left alone), then repaints it once.
class KitRepaintHold {
public:
    // A null, hidden or already held widget is stored as null, so the destructor won't switch on
    // updates that an outer scope still holds off.
    explicit KitRepaintHold(QWidget* widget)
        : widget_(widget && widget->isVisible() && widget->updatesEnabled() ? widget : nullptr)
    {
        if (widget_) widget_->setUpdatesEnabled(false);
    }
    ~KitRepaintHold()
    {
        if (widget_) widget_->setUpdatesEnabled(true);
    }
    KitRepaintHold(const KitRepaintHold&) = delete;
    KitRepaintHold& operator=(const KitRepaintHold&) = delete;

private:
    // A QPointer turns null if the widget is destroyed within the scope, and the destructor then
    // does nothing.
    QPointer<QWidget> widget_;
};

// Registers the kit's layouts before the base looks its body up.
QString kitBodyLayoutName()
{
    // Runs while the constructor's arguments for the base class are evaluated, so the layouts are
    // known before any base constructor code asks for one by name.
    registerZonePanelLayouts();
    return QString::fromLatin1(zonepanels::kKitBodyLayout);
}

// Gives -1 for null or for an object that isn't an Integer. Callers take a negative index as "no
// such part", so a malformed report falls out at their range check.
int32_t kitIntOf(ostrel_base::Object* o)
{
    auto* i = dynamic_cast<ostrel_base::Integer*>(o);
    return i ? i->getValue() : -1;
}

} // namespace

// The nib file argument is ignored: the body comes from the kit layout whatever the caller passes.
ZCZarizaZezCtlr::ZCZarizaZezCtlr(const QString& name, const QString& title, const QString& refStr,
                                 const ostrel_base::EntityId& eid, const QString& /*nibFile*/, ZCController* parent)
    : ZCRuzirIdavezeCtlr(name, title, refStr, eid, kitBodyLayoutName(), parent)
{
}

ZCZarizaZezCtlr::~ZCZarizaZezCtlr()
{
    // The zone panels leave the rows' host boxes before either goes.
    for (auto& z : zones_)
        if (z) z->removeFromSuperviews();
    zones_.clear();
}

void ZCZarizaZezCtlr::createBindings()
{
    ZCRuzirIdavezeCtlr::createBindings();
    if (ostrel_views::ZVListView* list = bufferListView()) {
        list->setMinHeight(zonepanels::kKitListMinHeight);
        list->setSuperviewWillResize(true);
        // The list is laid out again in its own unchanged frame, so that the scroller follows the
        // settings made just above.
        list->layoutScrollViewAndScrollerWithFrame(list->frame());
    }
    const std::pair<const char*, const char*> captions[] = {{"mainOutLbl1", "Main"}, {"mainOutLbl2", "Out"}};
    for (const auto& [role, text] : captions)
        if (auto* label = dynamic_cast<ostrel_views::ZVLabel*>(bodyWidget(role))) {
            setupLabel(label, QString::fromLatin1(text), 1);
            label->setTextColor(ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("Gray3Clr")));
        }
    // Builds the zone panels for the buffers that exist by now; parts that come later are picked
    // up by the next reload.
    reloadBufferList();
}

QWidget* ZCZarizaZezCtlr::bodyWidget(const char* role) const
{
    // Looks a body view up by its object name. It gives null without a body or a match, so callers
    // test the result or pass it through a dynamic_cast, which keeps null as null.
    return bodyView() ? bodyView()->findChild<QWidget*>(QString::fromLatin1(role)) : nullptr;
}

// ---- parts ----

std::unique_ptr<ZCBufferCtlr> ZCZarizaZezCtlr::createCtlrForBuffer(uint32_t index)
{
    // Makes the base class fill its list with kit rows; skBufferCtlr relies on this type when it
    // casts.
    return std::make_unique<ZCSkBufferCtlr>(moduleName(), moduleEid(), this, refString(), index);
}

ZCSkBufferCtlr* ZCZarizaZezCtlr::skBufferCtlr(int32_t part) const
{
    return dynamic_cast<ZCSkBufferCtlr*>(bufferCtlr(part));
}

ZCSkZoneCtlr* ZCZarizaZezCtlr::ctlrForZoneNum(int32_t part) const
{
    // The range test lets callers pass -1 or an outdated index and use the null result as their
    // existence check.
    return part >= 0 && part < int32_t(zones_.size()) ? zones_[size_t(part)].get() : nullptr;
}

ZCSkZoneCtlr* ZCZarizaZezCtlr::createCtlrForZone(uint32_t index)
{
    // The index must equal zones_.size() at the call. The panel has to be in zones_ before
    // setupPartUI runs, because that looks it up by position.
    auto zone = std::make_unique<ZCSkZoneCtlr>(moduleName(), moduleEid(), this, refString(), index);
    zone->setDelegate(this);
    zones_.push_back(std::move(zone));
    setupPartUI(index);
    // The raw pointer stays good when the vector grows, since the vector moves the unique_ptrs and
    // not the panels they own.
    ZCSkZoneCtlr* made = zones_.back().get();
    // ZCZoneCtlr::construct refreshes the direct children of the mix and sample strips; the
    // controls in the part's two host boxes get their values here.
    for (ostrel_views::ZVBox* host : {made->zoneTabsBox(), made->zoneCtlsBox()})
        if (host) made->updateSubViewsFromBindings(host->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    // The part's name and colour are the module's (a reopened project's among them).
    ostrel_base::MemoryManager* memory = mm();
    // The part's index goes along as the argument. Reports of these properties carry an index too,
    // and handleEvent uses it to find the zone panel to rename or recolour.
    getProperty(kPropZoneName, ostrel_base::Integer::create(memory, int32_t(index)));
    getProperty(kPropZoneColor, ostrel_base::Integer::create(memory, int32_t(index)));
    return made;
}

// Joins row and zone panel of the same index by putting the zone's two boxes into the row's. If
// either is missing nothing is moved.
void ZCZarizaZezCtlr::setupPartUI(uint32_t index)
{
    ZCSkBufferCtlr* row = skBufferCtlr(int32_t(index));
    ZCSkZoneCtlr* zone = ctlrForZoneNum(int32_t(index));
    if (!row || !zone) return;
    ZCSkBufferCtlr::setBoxContent(row->zoneTabsBox(), zone->zoneTabsBox());
    ZCSkBufferCtlr::setBoxContent(row->zoneCtlsBox(), zone->zoneCtlsBox());
}

void ZCZarizaZezCtlr::reloadBufferList()
{
    // Every buffer is a part: its zone panel comes with it.
    while (zones_.size() < size_t(numBuffers())) createCtlrForZone(uint32_t(zones_.size()));
    ostrel_views::ZVListView* list = bufferListView();
    if (!list || !bodyView()) return;
    // Every row changes at once (collapse or expand all): the rows' widgets are hidden, shown
    // and moved with the body's repaints held, so that each of them does not add its own
    // region to the window's dirty area; the body is repainted once when they are let go.
    KitRepaintHold hold(bodyView());
    // The zone panel's collapse button holds the state, and row and list item are set from it. A
    // row without a zone panel counts as expanded, as in heightForRow.
    for (int32_t b = 0; b < numBuffers(); ++b)
        if (ZCSkBufferCtlr* row = skBufferCtlr(b)) {
            const ZCSkZoneCtlr* zone = ctlrForZoneNum(b);
            const bool collapsed = zone && zone->isMinimized();
            row->setMinimized(collapsed);
            row->updateListItemLayout(zonepanels::kitRowHeight(collapsed), collapsed);
        }
    // Differences up to half a point are ignored, so rounding doesn't set the body's frame again
    // on each reload.
    const float body = totalBodyHeight();
    const QRectF frame = bodyView()->frame();
    if (std::abs(float(frame.height()) - body) > 0.5f) bodyView()->setFrame(QRectF(frame.x(), frame.y(), frame.width(), body));
    // Frames are y-up, so y = body - rows puts the list's top at the body's top. When the rows'
    // sum S is above both minimums, the body is S + kKitBodyMargin high and the list starts at y =
    // kKitBodyMargin.
    const float rows = std::max(zonepanels::kKitListMinHeight, totalHeightOfAllBuffers());
    list->setFrame(QRectF(0, body - rows, zonepanels::kKitBodyWidth, rows));
    list->setMinHeight(zonepanels::kKitListMinHeight);
    list->reload();
    // The selection is set again after the reload; a current buffer of -1 means there is none to
    // select.
    if (currentBuffer() >= 0) list->selectItemAtIndex(currentBuffer());
    prepForLayout();
    setNeedsLayout();
}

// Takes one zone panel out and closes the gap. With parts 0 to 3, removing 1 makes panels 2 and 3
// into 1 and 2, and setZoneIndex points their bindings at the new index. A current zone past the
// end becomes the last one, or -1 when none is left. The row itself is not touched here.
void ZCZarizaZezCtlr::removeZonePanel(int32_t part)
{
    if (part < 0 || part >= int32_t(zones_.size())) return;
    // The boxes have to leave the row before erase destroys the panel that owns them.
    zones_[size_t(part)]->removeFromSuperviews();
    zones_.erase(zones_.begin() + part);
    for (size_t z = size_t(part); z < zones_.size(); ++z) zones_[z]->setZoneIndex(uint32_t(z));
    if (currentZone_ >= int32_t(zones_.size())) currentZone_ = int32_t(zones_.size()) - 1;
}

void ZCZarizaZezCtlr::deletePartAtIndex(int32_t part)
{
    ZCSkZoneCtlr* zone = ctlrForZoneNum(part);
    if (!zone || !bufferCtlr(part)) return;
    if (numZones() <= 1) {
        showZoneMessage(QStringLiteral("A sample kit keeps at least one part: the last part can't be deleted."),
                        QStringLiteral("Delete Part"));
        return;
    }
    // The dialog runs its own event loop, in which this panel may be closed. The body view serves
    // as its sign of life and is tested before members are used again.
    const QPointer<QObject> alive(bodyView());
    ZCConfirmationCtlr confirm;
    const int32_t answer = confirm.runModalWithMessage(QStringLiteral("Delete Part \"%1\"?").arg(zone->zoneName()),
                                                       QStringLiteral("Delete Part"), 0, 0, nullptr);
    // Declined, or the panel went while the dialog ran: nothing changes.
    if (answer != 1 || !alive || ctlrForZoneNum(part) != zone) return;
    // The zone panel stops listening before the module is told, so that it doesn't react to
    // reports about its own deletion.
    zone->shutdownSubscriptions();
    zone->shutdownForEvents();
    sendEvent(kEvDeletePart, ostrel_base::Integer::create(mm(), part), nullptr,
              ostrel_views::OZR_Z3A_ZMEntityId(moduleEid()));
    removeZonePanel(part);
    removeBufferPanel(uint32_t(part));
    // Selects the part that moved into the gap, or the new last one. Deleting part 1 of 4 selects
    // 1; deleting part 3 gives min(3, 2) = 2.
    setCurrentBuffer(std::min(part, numBuffers() - 1), false);
    setDocEdited(true);
}

void ZCZarizaZezCtlr::addPart()
{
    // No row or zone panel is made here. reloadBufferList adds the zone panel once numBuffers()
    // has grown.
    sendEvent(kEvAddPart, nullptr, nullptr, ostrel_views::OZR_Z3A_ZMEntityId(moduleEid()));
    setDocEdited(true);
}

void ZCZarizaZezCtlr::partColorChosen(int32_t part, const QColor& color) { setColorForBuffer(color, part); }

// The reload reads the state back from the zone panel's collapse button, so that button must
// already show the new state when this is called; otherwise the row returns to the old one.
void ZCZarizaZezCtlr::setBufferAtIndexMinimized(int32_t part, bool minimized)
{
    ZCBufferCtlr* row = bufferCtlr(part);
    if (!row) return;
    row->setMinimized(minimized);
    reloadBufferList();
}

void ZCZarizaZezCtlr::expandAllBuffers()
{
    // skSetMinimized sends no report, so the loop causes no reload per part and a single one
    // follows for the whole list.
    for (auto& z : zones_) z->skSetMinimized(false);
    reloadBufferList();
}

void ZCZarizaZezCtlr::collapseAllBuffers()
{
    for (auto& z : zones_) z->skSetMinimized(true);
    reloadBufferList();
}

void ZCZarizaZezCtlr::handleEvent(ostrel_base::Event* event)
{
    // A buffer the module removed takes its zone panel along, the parts above moving down.
    if (event && event->getType() == ostrel_event::PropertyChangedMessage::kPropertyChanged)
        if (auto* message = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event)) {
            const uint32_t id = message->getPropertyId();
            if (id == kPropBufferRemoved) {
                const int32_t b = kitIntOf(message->getValueObject());
                // Tests the index against the zone panels, which also drops the -1 of an
                // unreadable value.
                if (b >= 0 && b < numZones()) {
                    // Subscriptions end before removeZonePanel destroys the panel. The removal has
                    // to happen here because reloadBufferList only adds zone panels; a leftover
                    // one would be paired with the wrong row.
                    zones_[size_t(b)]->shutdownSubscriptions();
                    zones_[size_t(b)]->shutdownForEvents();
                    removeZonePanel(b);
                }
            } else if (id == kPropZoneName || id == kPropZoneColor) {
                // The parts' zone panels are this panel's own: their names and colours land here.
                partNameOrColorAnnounced(id, kitIntOf(message->getArgObject()), message->getValueObject());
            }
        }
    // The base class gets the event in any case, also after a branch above has used it.
    ZCRuzirIdavezeCtlr::handleEvent(event);
}

// Shows a reported name or colour in the part's zone panel. ZCZoneCtlr's setName and setColor
// change views and send nothing, so a report isn't echoed to the module.
void ZCZarizaZezCtlr::partNameOrColorAnnounced(uint32_t propertyId, int32_t part, ostrel_base::Object* value)
{
    ZCSkZoneCtlr* zone = ctlrForZoneNum(part);
    if (!zone) return;
    if (propertyId == kPropZoneName) {
        if (auto* text = dynamic_cast<ostrel_base::String*>(value)) zone->setName(QString::fromUtf8(text->getChars()));
        return;
    }
    auto* c = dynamic_cast<ostrel_base::Color*>(value);
    // A zone never given a colour has none (all zero): the part keeps what it shows.
    if (!c || (c->getRed() == 0 && c->getGreen() == 0 && c->getBlue() == 0 && c->getAlpha() == 0)) return;
    // Brings components into 0 to 1 for fromRgbF: 1.2 becomes 1, -0.1 becomes 0, and NaN or
    // infinity becomes 0.
    auto unit = [](float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; };
    zone->setColor(QColor::fromRgbF(unit(c->getRed()), unit(c->getGreen()), unit(c->getBlue()), unit(c->getAlpha())));
}

// ---- heights ----

float ZCZarizaZezCtlr::heightForRow(int32_t row, ostrel_views::ZVView* list)
{
    // Other lists keep the base class's row heights.
    if (list != bufferListView()) return ZCRuzirIdavezeCtlr::heightForRow(row, list);
    const ZCSkZoneCtlr* zone = ctlrForZoneNum(row);
    return zonepanels::kitRowHeight(zone && zone->isMinimized());
}

// Sums heightForRow over the list's own row count, so the total agrees with the heights the list
// is given.
float ZCZarizaZezCtlr::totalHeightOfAllBuffers()
{
    ostrel_views::ZVListView* list = bufferListView();
    const int32_t rows = numRowsForListView(list);
    float sum = 0;
    for (int32_t r = 0; r < rows; ++r) sum += heightForRow(r, list);
    return sum;
}

float ZCZarizaZezCtlr::totalBodyHeight()
{
    return std::max(zonepanels::kKitMinBody, totalHeightOfAllBuffers() + zonepanels::kKitBodyMargin);
}

float ZCZarizaZezCtlr::totalVisibleHeight() const
{
    // Header and body, whether the body shows or not: the stack keeps room for the kit's rows.
    auto* self = const_cast<ZCZarizaZezCtlr*>(this);
    // The cast is needed because totalBodyHeight isn't const. A panel without a header counts 0
    // for it.
    const float header = headerView() ? float(headerView()->height()) : 0.0f;
    return header + self->totalBodyHeight();
}

float ZCZarizaZezCtlr::columnWidthNeeded() const { return zonepanels::kKitPanelWidth; }

// Fits the body and the master output to the rows' current height. It can run repeatedly, since it
// works from the heights and not from its last result.
void ZCZarizaZezCtlr::prepForLayout()
{
    if (!bodyView()) return;
    const float body = totalBodyHeight();
    const QRectF frame = bodyView()->frame();
    if (std::abs(float(frame.height()) - body) > 0.5f) bodyView()->setFrame(QRectF(frame.x(), frame.y(), frame.width(), body));
    const zonepanels::KitMasterPlacement m = zonepanels::kitMasterPlacement(body);
    for (const char* role : {"mainOutLbl1", "mainOutLbl2", "volumeNumBox"})
        if (QWidget* w = bodyWidget(role)) w->setVisible(m.labelsShown);
    // Only y and height change; x and width stay as the layout gave them.
    for (const char* role : {"levelMeter", "volumeSlider"})
        if (auto* v = dynamic_cast<ostrel_views::ZVView*>(bodyWidget(role))) {
            const QRectF f = v->frame();
            v->setFrame(QRectF(f.x(), m.meterY, f.width(), m.meterHeight));
        }
    // Measured down from the top in y-up frames: a body 400 points high puts the labels at y = 382
    // and 370.
    if (m.labelsShown) {
        // The labels sit above the slider, at the body's top.
        const std::pair<const char*, float> labels[] = {{"mainOutLbl1", body - 18}, {"mainOutLbl2", body - 30}};
        for (const auto& [role, y] : labels)
            if (auto* v = dynamic_cast<ostrel_views::ZVView*>(bodyWidget(role))) {
                const QRectF f = v->frame();
                v->setFrame(QRectF(f.x(), y, f.width(), f.height()));
            }
    }
}

// ---- the zone panels' parent ----

std::shared_ptr<ostrel_views::ZVMenu> ZCZarizaZezCtlr::bufferNameMenu()
{
    // Created on first request, which may come from a zone panel that is still building itself,
    // and the same object is handed out from then on.
    if (!bufferNames_) bufferNames_ = std::make_shared<ostrel_views::ZVMenu>();
    return bufferNames_;
}

std::shared_ptr<ostrel_views::ZVMenu> ZCZarizaZezCtlr::modSourceMenu()
{
    if (!modSources_) modSources_ = std::make_shared<ostrel_views::ZVMenu>();
    return modSources_;
}

std::shared_ptr<ostrel_views::ZVMenu> ZCZarizaZezCtlr::modDestMenu()
{
    if (!modDests_) modDests_ = std::make_shared<ostrel_views::ZVMenu>();
    return modDests_;
}

void ZCZarizaZezCtlr::setCurrentZone(int32_t zone, bool alsoSetBuffer, bool /*force*/)
{
    // An unknown zone leaves both selections as they were. The qualified base call further down
    // keeps this method and the setCurrentBuffer override from calling each other.
    if (!ctlrForZoneNum(zone)) return;
    currentZone_ = zone;
    // Part i plays buffer i.
    if (alsoSetBuffer) ZCRuzirIdavezeCtlr::setCurrentBuffer(zone, false);
}

void ZCZarizaZezCtlr::setCurrentBuffer(int32_t buffer, bool alsoSetZone, bool force)
{
    // The sampler panel's own choice of the buffer; part i is zone i, chosen here.
    ZCRuzirIdavezeCtlr::setCurrentBuffer(buffer, false, force);
    if (alsoSetZone && ctlrForZoneNum(buffer)) currentZone_ = buffer;
}

bool ZCZarizaZezCtlr::bufferIsInLoopMode(int32_t buffer) const
{
    const ZCBufferCtlr* row = bufferCtlr(buffer);
    return row && row->isInLoopMode();
}

bool ZCZarizaZezCtlr::bufferHasALoopZone(int32_t buffer, int32_t excludingZone) const
{
    // Zone i is the only one that can play buffer i, so a part asking about its own buffer gets
    // false: for part 2 both arguments are 2, and the exclusion applies.
    const ZCSkZoneCtlr* zone = ctlrForZoneNum(buffer);
    return buffer != excludingZone && zone && zone->zoneType() == ZCZoneCtlr::kTypeLoop;
}

QColor ZCZarizaZezCtlr::colorForBuffer(int32_t buffer) const
{
    const ZCBufferCtlr* row = bufferCtlr(buffer);
    // An invalid QColor stands for a buffer that has no row.
    return row ? row->color() : QColor();
}

void ZCZarizaZezCtlr::showZoneMessage(const QString& text, const QString& title)
{
    ZCConfirmationCtlr dialog;
    dialog.runModalWithMessage(text, title, 1, 0, nullptr);
}

void ZCZarizaZezCtlr::scrubPlayToLoc(float loc)
{
    // A part's waveform scrubs its own zone.
    if (ZCSkZoneCtlr* zone = ctlrForZoneNum(currentBuffer())) zone->scrubPlayToLoc(loc);
}

} // namespace ostrel_oc_ctl
