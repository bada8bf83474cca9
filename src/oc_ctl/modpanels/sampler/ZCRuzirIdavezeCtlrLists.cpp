// The sampler panel's picture of the module's zones and buffers: one zone panel a zone in the
// horizontal zone list and one buffer panel a buffer in the vertical buffer list, each at the
// position of its index; the current zone and buffer; and the operations that add, move and
// delete them. The module owns the zones and buffers: every change is asked of it by an event and
// the lists mirror the result (a delete or a move is mirrored at once, since the module does not
// announce those back; an add is mirrored when the module announces the new zone or buffer).
#include "oc_ctl/modpanels/sampler/ZCRuzirIdavezeCtlr.h"

#include "base/ArrayList.h"
#include "base/Float.h"
#include "base/Integer.h"
#include "base/ParamValueContainers.h"
#include "model/viewspec/Binding.h"
#include "model/viewspec/ParamBinding.h"
#include "oc_ctl/editors/audio/ZCBufferCtlr.h"
#include "oc_ctl/editors/audio/ZVAudioWaveView.h"
#include "oc_ctl/editors/audio/ZVBufferListItem.h"
#include "oc_ctl/modpanels/sampler/ZCKeymapView.h"
#include "oc_ctl/modpanels/sampler/ZCZoneCtlr.h"
#include "oc_ctl/modpanels/sampler/ZCZoneLoopCtlr.h"
#include "oc_ctl/modpanels/sampler/ZVZoneListItem.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/dialogs/ZCConfirmationCtlr.h"
#include "oc_ctl/windows/dialogs/ZCItemDetailCtlr.h"
#include "views/ZVMenu.h"
#include "views/controls/ZVMenuButton.h"
#include "views/decor/ZVLabel.h"
#include "views/lists/ZVListView.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ostrel_oc_ctl {

namespace {

// The place a moved item takes after it left the list of `count` items: before the item that was
// at `to`, or last when `to` is at or past the end.
int32_t rzMovedPlace(int32_t from, int32_t to, int32_t count)
{
    if (from >= to) return to;
    return to >= count ? count - 1 : to - 1;
}

template <class T> void rzMoveInList(std::vector<std::unique_ptr<T>>& list, int32_t from, int32_t to)
{
    const int32_t count = int32_t(list.size());
    std::unique_ptr<T> moved = std::move(list[size_t(from)]);
    list.erase(list.begin() + from);
    const int32_t place = rzMovedPlace(from, to, count);
    list.insert(list.begin() + std::clamp(place, 0, int32_t(list.size())), std::move(moved));
}

// Whether a zone's panel is of the class its type shows: loop zones the loop panel, every other
// type the synth panel.
bool rzPanelFitsType(const ZCZoneCtlr* panel, int32_t type)
{
    return (dynamic_cast<const ZCZoneLoopCtlr*>(panel) != nullptr) == (type == ZCZoneCtlr::kTypeLoop);
}

// A zone panel of the type's class at the zone's index, set up as the sampler's zone panels are.
std::unique_ptr<ZCZoneCtlr> rzNewZonePanel(ZCRuzirIdavezeCtlr& owner, int32_t zone, int32_t type)
{
    std::unique_ptr<ZCZoneCtlr> panel =
        makeZonePanel(type, uint32_t(zone), owner.moduleName(), owner.moduleEid(), &owner, owner.refString());
    if (!panel) return nullptr;
    owner.debug("ZCRuzirIdaveze zone %d: panel for type %d\n", int(zone), int(type));
    panel->setBufferNameMenu(owner.bufferNameMenu());
    // The type menu shows the announced type until the module sends the zone's parameters.
    if (ostrel_views::ZVMenuButton* menu = panel->zoneTypeMenu(); menu && type >= 0) menu->selectItemWithTag(type);
    panel->setupAccordingToMajorMode();
    return panel;
}

} // namespace

// ---- the module's announcements ----

void ZCRuzirIdavezeCtlr::zonesAnnounced(int32_t count) { zonesAnnounced(std::vector<int32_t>(size_t(std::max(0, count)), 0)); }

void ZCRuzirIdavezeCtlr::zonesAnnounced(const std::vector<int32_t>& types)
{
    const int32_t count = int32_t(std::min<size_t>(types.size(), 1024));
    bool changed = false;
    // Panels past the module's zones address nothing: they go from the end, sending nothing.
    while (int32_t(zones_.size()) > count) {
        std::unique_ptr<ZCZoneCtlr> gone = std::move(zones_.back());
        zones_.pop_back();
        gone->removeFromSuperviews();
        changed = true;
    }
    ostrel_base::MemoryManager* memory = mm();
    for (int32_t z = int32_t(zones_.size()); z < count; ++z) {
        if (!createCtlrForZone(z, types[size_t(z)])) break;
        getProperty(kPropZoneName, ostrel_base::Integer::create(memory, z));
        getProperty(kPropZoneColor, ostrel_base::Integer::create(memory, z));
        if (haveSubscribedToChangedParams_)
            sendEvent(kEvSendZoneParams, nullptr, ostrel_base::Integer::create(memory, z),
                      ostrel_views::OZR_Z3A_ZMEntityId(moduleEid()));
        changed = true;
    }
    if (currZoneIndex_ >= int32_t(zones_.size())) currZoneIndex_ = 0;
    if (changed || !zoneListView_ || zoneListView_->numberOfListItems() != numZones()) {
        layoutZoneListView();
        if (zoneListView_ && !zones_.empty()) zoneListView_->selectItemAtIndex(0);
    }
    // From now on the module sends every changed zone and buffer parameter.
    if (!haveSubscribedToChangedParams_) {
        subscribeToChangedParamsProp();
        haveSubscribedToChangedParams_ = true;
    }
}

void ZCRuzirIdavezeCtlr::buffersAnnounced(int32_t count)
{
    count = std::clamp(count, 0, int32_t(kMaxBuffers));
    ostrel_base::MemoryManager* memory = mm();
    for (int32_t b = 0; b < count; ++b) {
        allowModuleResize_ = false;
        if (!bufferCtlr(b) && addBufferPanel(uint32_t(b))) {
            getAudioWaveformForBuffer(b);
            getProperty(kPropBufferSlot, uint32_t(b), nullptr);
            for (uint32_t id : {kPropBufferDesc, kPropBufferName, kPropBufferColor, kPropSliceTempo, kPropMidiClipPath,
                                kPropUndoEnabled, kPropRedoEnabled})
                getProperty(id, ostrel_base::Integer::create(memory, b));
            if (haveSubscribedToChangedParams_)
                sendEvent(kEvSendBufferParams, nullptr, ostrel_base::Integer::create(memory, b),
                          ostrel_views::OZR_Z3A_ZMEntityId(moduleEid()));
        }
        allowModuleResize_ = true;
    }
    // Panels past the module's buffers address nothing: they go from the end, sending nothing
    // (the module always keeps one).
    while (numBuffers() > count && numBuffers() > 1) {
        // Kept alive until the list has let go of its row.
        std::unique_ptr<ZCBufferCtlr> gone = std::move(buffers_.back());
        buffers_.pop_back();
        reloadBufferList();
    }
    if (currBufferIndex_ >= numBuffers()) currBufferIndex_ = 0;
    reloadBufferList();
    if (bufferListView_ && numBuffers() > 0) bufferListView_->selectItemAtIndex(0);
    updateBufferNameMenus();
}

void ZCRuzirIdavezeCtlr::zoneAnnounced(int32_t index, int32_t type)
{
    if (index < 0) {
        error("ZCRuzirIdavezeCtlr, zone %d announced: no such index\n", int(index));
        return;
    }
    // Zones are announced in index order; a panel for each missing one below keeps every panel
    // at the position of its zone.
    while (numZones() < index) {
        const int32_t before = numZones();
        updateUIForAddedZone(numZones(), 0);
        if (numZones() == before) return;
    }
    if (index < numZones()) {
        debug("ZCRuzirIdavezeCtlr, zone %d announced again: its panel stays\n", int(index));
        return;
    }
    updateUIForAddedZone(index, type);
}

void ZCRuzirIdavezeCtlr::zoneRemoved(int32_t index) { updateUIForDeletedZone(index); }

void ZCRuzirIdavezeCtlr::bufferAnnounced(int32_t index)
{
    if (index < 0 || index >= int32_t(kMaxBuffers)) {
        error("ZCRuzirIdavezeCtlr, buffer %d announced: no such index\n", int(index));
        return;
    }
    while (numBuffers() < index) updateUIForAddedBuffer(numBuffers());
    updateUIForAddedBuffer(index);
}

void ZCRuzirIdavezeCtlr::bufferRemovedByModule(int32_t index) { updateUIForDeletedBuffer(index); }

void ZCRuzirIdavezeCtlr::removeBufferPanel(uint32_t index) { updateUIForDeletedBuffer(int32_t(index)); }

// ---- panels ----

ZCZoneCtlr* ZCRuzirIdavezeCtlr::ctlrForZoneNum(int32_t index) const
{
    return index >= 0 && index < int32_t(zones_.size()) ? zones_[size_t(index)].get() : nullptr;
}

ZCZoneCtlr* ZCRuzirIdavezeCtlr::createCtlrForZone(int32_t zone, int32_t type)
{
    // The sample kit's parts come with its rows; it makes their panels itself.
    if (isZarizaZez()) return nullptr;
    if (type != ZCZoneCtlr::kTypeFree && type != ZCZoneCtlr::kTypeLoop)
        error("ZCRuzirIdaveze unknown zone type: %d\n", int(type));
    // Zones are made in index order: the new panel's position is its zone's index.
    if (zone != numZones()) {
        error("ZCRuzirIdavezeCtlr, zone panel %d made out of order (%d panels)\n", int(zone), numZones());
        zone = numZones();
    }
    std::unique_ptr<ZCZoneCtlr> panel = rzNewZonePanel(*this, zone, type);
    if (!panel) return nullptr;
    zones_.push_back(std::move(panel));
    return zones_.back().get();
}

void ZCRuzirIdavezeCtlr::zoneTypeReported(int32_t zone, int32_t type)
{
    // A zone switched between playing notes and looping needs the other panel (the looper's
    // transport or the synth pages), not the same one with some controls hidden. The report
    // runs inside the panel to be replaced, so the swap waits for the event loop.
    if (isZarizaZez()) return;
    ZCZoneCtlr* panel = ctlrForZoneNum(zone);
    if (!panel || rzPanelFitsType(panel, type)) return;
    QObject* body = bodyView();
    if (!body) return;
    QTimer::singleShot(0, body, [this, zone] { replaceZonePanelForItsType(zone); });
}

void ZCRuzirIdavezeCtlr::replaceZonePanelForItsType(int32_t zone)
{
    ZCZoneCtlr* old = ctlrForZoneNum(zone);
    // The type as the old panel's menu holds it now: a later report may have switched it back.
    const int32_t type = old ? old->zoneType() : 0;
    if (!old || rzPanelFitsType(old, type)) return;
    std::unique_ptr<ZCZoneCtlr> panel = rzNewZonePanel(*this, zone, type);
    if (!panel) return;
    std::unique_ptr<ZCZoneCtlr> gone = std::move(zones_[size_t(zone)]);
    zones_[size_t(zone)] = std::move(panel);
    gone->shutdownSubscriptions();
    gone->shutdownForEvents();
    gone->removeFromSuperviews();
    // The new panel asks for what the old one showed: name, colour and every zone parameter.
    ostrel_base::MemoryManager* memory = mm();
    getProperty(kPropZoneName, ostrel_base::Integer::create(memory, zone));
    getProperty(kPropZoneColor, ostrel_base::Integer::create(memory, zone));
    sendEvent(kEvSendZoneParams, nullptr, ostrel_base::Integer::create(memory, zone),
              ostrel_views::OZR_Z3A_ZMEntityId(moduleEid()));
    // The list lets go of the old column before it goes.
    layoutZoneListView();
    if (currZoneIndex_ == zone) setCurrentZone(zone, true, true);
}

// ---- current zone and buffer ----

// The keymap and the zone's name live in the zone area's keymap box, shown or not.
ostrel_views::ZVKeymap* ZCRuzirIdavezeCtlr::zoneKeymap() const { return keymap_; }

ostrel_views::ZVLabel* ZCRuzirIdavezeCtlr::zoneNameLabel() const
{
    return keymapBox_ ? keymapBox_->findChild<ostrel_views::ZVLabel*>(QStringLiteral("kmZoneNameLbl")) : nullptr;
}

int32_t ZCRuzirIdavezeCtlr::zoneType(int32_t zone) const
{
    const ZCZoneCtlr* panel = ctlrForZoneNum(zone);
    return panel ? panel->zoneType() : -1;
}

void ZCRuzirIdavezeCtlr::setButtonEnableFlagsForZone(uint32_t flags, int32_t zone)
{
    if (ZCZoneCtlr* panel = ctlrForZoneNum(zone)) panel->setButtonEnableFlags(flags);
}

void ZCRuzirIdavezeCtlr::setPlayBtnModeForZone(int32_t mode, int32_t zone)
{
    if (ZCZoneCtlr* panel = ctlrForZoneNum(zone)) panel->setPlayBtnMode(mode != 0);
}

void ZCRuzirIdavezeCtlr::setCurrentZone(int32_t zone, bool alsoSetBuffer, bool force)
{
    // 1. Nothing to do for the current zone, unless forced.
    if (!force && zone == currZoneIndex_) return;
    ZCZoneCtlr* panel = ctlrForZoneNum(zone);
    if (!panel) {
        debug("ZCRuzirIdavezeCtlr.setCurrentZone, no zone %d\n", int(zone));
        return;
    }
    // 2. The zone list's selection.
    if (zoneListView_ && zoneListView_->indexOfSelectedItem() != zone) zoneListView_->selectItemAtIndex(zone);
    // 3 and 4. The keymap and its four bound boxes follow the zone (the keymap's own bindings,
    // at index -1, serve every zone and stay).
    if (ostrel_views::ZVKeymap* keymap = zoneKeymap()) {
        keymap->setCurrZone(uint32_t(zone), false);
        // Notes (5028, 5029) are whole numbers, velocities (5030, 5031) fractions of 1.
        const std::pair<uint32_t, float> bounds[] = {{kParamMinVelocity, keymap->minVelForZone(uint32_t(zone))},
                                                     {kParamMaxVelocity, keymap->maxVelForZone(uint32_t(zone))},
                                                     {kParamMinNoteNum, float(keymap->minNoteNumForZone(uint32_t(zone)))},
                                                     {kParamMaxNoteNum, float(keymap->maxNoteNumForZone(uint32_t(zone)))}};
        for (const auto& [paramId, shown] : bounds) {
            ostrel_base::ArrayList* list = bindingListForParamId(paramId);
            for (uint32_t i = 0; list && i < list->size(); ++i) {
                auto* binding = dynamic_cast<ostrel_model::ParamBinding*>(list->get(i));
                if (!binding || binding->getIndex() < 0) continue;
                binding->setIndex(zone);
                if (ostrel_views::ZVView* box = specView(binding)) {
                    if (paramId >= kParamMinVelocity)
                        box->setFloatValueForTag(shown, int32_t(binding->getTag()));
                    else
                        box->setIntValueForTag(int32_t(shown), int32_t(binding->getTag()));
                }
            }
        }
    }
    // 5. The current zone, its buffer's markers and its name.
    currZoneIndex_ = zone;
    updateBufferBindingsForCurrZone(zone);
    if (ostrel_views::ZVLabel* label = zoneNameLabel()) label->setLabel(panel->zoneName());
    // 6. The module keeps the choice.
    setProperty(kPropCurrentZone, nullptr, ostrel_base::Integer::create(mm(), zone));
    // 7. Its buffer becomes current too.
    if (alsoSetBuffer) {
        setCurrentBuffer(panel->bufferIndex(), false);
        if (ZCBufferCtlr* buffer = currentBufferCtlr()) buffer->currentZoneChanged();
    }
}

void ZCRuzirIdavezeCtlr::setCurrentBuffer(int32_t bufferIndex, bool alsoSetZone)
{
    setCurrentBuffer(bufferIndex, alsoSetZone, false);
}

void ZCRuzirIdavezeCtlr::setCurrentBuffer(int32_t buffer, bool alsoSetZone, bool force)
{
    // 1. Nothing more for the current buffer, unless forced.
    if (!force && buffer == currBufferIndex_ && bufferListView_ &&
        bufferListView_->indexOfSelectedItem() == buffer)
        return;
    // 2. Only a buffer that has a panel.
    if (!bufferCtlr(buffer)) {
        error("ZCMultiSampCtlr setCurrBuffer: %d, invalid index!\n", int(buffer));
        return;
    }
    // 3. The buffer list's selection.
    if (bufferListView_ && bufferListView_->indexOfSelectedItem() != buffer) {
        bufferListView_->selectItemAtIndex(buffer);
        bufferListView_->scrollToItem(buffer);
    }
    // 4. The current buffer, kept by the module too.
    currBufferIndex_ = buffer;
    setProperty(kPropCurrentBuffer, nullptr, ostrel_base::Integer::create(mm(), buffer));
    // 5. The first zone on it becomes current, unless the current one plays it.
    if (!alsoSetZone) return;
    if (ZCZoneCtlr* zone = currentZone(); zone && zone->bufferIndex() == buffer) return;
    for (int32_t z = 0; z < numZones(); ++z)
        if (zones_[size_t(z)]->bufferIndex() == buffer) {
            setCurrentZone(z, false, false);
            return;
        }
}

void ZCRuzirIdavezeCtlr::updateBufferBindingsForCurrZone(int32_t zone)
{
    ZCZoneCtlr* panel = ctlrForZoneNum(zone);
    ZCBufferCtlr* own = panel ? bufferCtlr(panel->bufferIndex()) : nullptr;
    for (auto& b : buffers_) {
        if (b.get() == own) {
            b->setCurrZoneName(panel->zoneName());
            b->directSampleLoopMarkersToZone(uint32_t(zone));
        } else {
            b->hideSampleLoopMarkers();
        }
    }
}

// ---- adding, moving, deleting ----

void ZCRuzirIdavezeCtlr::showZoneMessage(const QString& text, const QString& title)
{
    if (ZCMainCtlr* main = mainCtlr())
        main->showInfoMessage(text, title);
    else
        error("ZCRuzirIdavezeCtlr, %s: %s\n", title.toUtf8().constData(), text.toUtf8().constData());
}

bool ZCRuzirIdavezeCtlr::confirmZoneOrBufferDelete(const QString& prompt, const QString& title)
{
    if (!confirmCtlr_) confirmCtlr_ = std::make_unique<ZCConfirmationCtlr>();
    return confirmCtlr_->runModalWithMessage(prompt, title, 0, std::nullopt, 0, nullptr, false) == 1;
}

void ZCRuzirIdavezeCtlr::sendToModule(uint32_t type, int32_t arg, const int32_t* value)
{
    ostrel_base::MemoryManager* memory = mm();
    sendEvent(type, ostrel_base::Integer::create(memory, arg), value ? ostrel_base::Integer::create(memory, *value) : nullptr,
              ostrel_views::OZR_Z3A_ZMEntityId(moduleEid()));
}

void ZCRuzirIdavezeCtlr::addNewZone(int32_t type)
{
    if (numZones() >= kMaxZonesFromButton) {
        showZoneMessage(QStringLiteral("You cannot create more than 16 Zones!"), QStringLiteral("Add Zone : Error"));
        return;
    }
    // A zone plays buffer 0: without its panel there is nothing to put the zone on.
    ZCBufferCtlr* buffer = bufferCtlr(0);
    if (!buffer) {
        error("ZCRuzirIdavezeCtlr.addNewZone, no buffer to put a zone on\n");
        return;
    }
    setDocEdited(true);
    makeNewZoneOfTypeForBuffer(type, buffer, 0.0f, 100.0f);
}

void ZCRuzirIdavezeCtlr::addNewBuffer()
{
    if (numBuffers() >= int32_t(kMaxBuffers)) {
        showZoneMessage(QStringLiteral("You cannot create more than 32 Buffers!"), QStringLiteral("Add Buffer : Error"));
        return;
    }
    setDocEdited(true);
    sendEvent(kEvAddBuffer, nullptr, nullptr, ostrel_views::OZR_Z3A_ZMEntityId(moduleEid()));
}

void ZCRuzirIdavezeCtlr::deleteZoneAtIndex(int32_t index)
{
    ZCZoneCtlr* panel = ctlrForZoneNum(index);
    if (!panel) return;
    if (numZones() <= 1) {
        showZoneMessage(QStringLiteral("You cannot delete the last Zone!"), QStringLiteral("Delete Zone : Error"));
        return;
    }
    const QString prompt = isZarizaZez() ? QStringLiteral("Delete Part \"%1\"?") : QStringLiteral("Delete Zone \"%1\"?");
    if (!confirmZoneOrBufferDelete(prompt.arg(panel->zoneName()), QStringLiteral("Delete Zone"))) return;
    removeConfirmedZone(index);
}

void ZCRuzirIdavezeCtlr::removeConfirmedZone(int32_t index)
{
    if (!ctlrForZoneNum(index) || numZones() <= 1) return;
    setDocEdited(true);
    // Kept alive until the list has let go of its column.
    std::unique_ptr<ZCZoneCtlr> gone = std::move(zones_[size_t(index)]);
    zones_.erase(zones_.begin() + index);
    gone->removeFromSuperviews();
    for (size_t z = size_t(index); z < zones_.size(); ++z) zones_[z]->setZoneIndex(uint32_t(z));
    // The module deletes the zone without announcing it back.
    sendToModule(kEvDeleteZone, index, nullptr);
    layoutZoneListView();
    setCurrentZone(index < numZones() ? index : 0, true, true);
}

void ZCRuzirIdavezeCtlr::deleteBufferAtIndex(int32_t index, bool warnUser)
{
    ZCBufferCtlr* panel = bufferCtlr(index);
    if (!panel) return;
    if (numBuffers() <= 1) {
        showZoneMessage(QStringLiteral("You cannot delete the last Buffer!"), QStringLiteral("Delete Buffer : Error"));
        return;
    }
    if (warnUser) {
        bool go = false;
        if (isZarizaZez()) {
            ZCZoneCtlr* part = ctlrForZoneNum(index);
            go = confirmZoneOrBufferDelete(QStringLiteral("Delete Part \"%1\"?").arg(part ? part->zoneName() : QString()),
                                           QStringLiteral("Delete Part"));
        } else {
            go = confirmZoneOrBufferDelete(QStringLiteral("Delete Buffer \"%1\"?").arg(panel->name()),
                                           QStringLiteral("Delete Buffer"));
        }
        if (!go) return;
    }
    setDocEdited(true);
    std::unique_ptr<ZCBufferCtlr> gone = std::move(buffers_[size_t(index)]);
    buffers_.erase(buffers_.begin() + index);
    for (size_t b = size_t(index); b < buffers_.size(); ++b) buffers_[b]->setBufferIndex(uint32_t(b));
    sendToModule(kEvDeleteBuffer, index, nullptr);
    reloadBufferList();
    setCurrentBuffer(index < numBuffers() ? index : 0, true, true);
    reloadBufferList();
    updateBufferNameMenus();
    setNeedsLayout();
}

void ZCRuzirIdavezeCtlr::moveZoneAtIndex(int32_t from, int32_t to)
{
    const int32_t count = numZones();
    if (from < 0 || from >= count || to < 0 || from == to) return;
    setDocEdited(true);
    rzMoveInList(zones_, from, to);
    for (size_t z = 0; z < zones_.size(); ++z) zones_[z]->setZoneIndex(uint32_t(z));
    const int32_t value = to;
    sendToModule(kEvMoveZone, from, &value);
    layoutZoneListView();
    // The moved zone stays current, wherever it landed.
    setCurrentZone(std::clamp(rzMovedPlace(from, to, count), 0, numZones() - 1), true, true);
}

void ZCRuzirIdavezeCtlr::moveBufferAtIndex(int32_t from, int32_t to)
{
    const int32_t count = numBuffers();
    if (from < 0 || from >= count || to < 0 || from == to) return;
    setDocEdited(true);
    // Where each buffer lands, so that the zones follow their buffers.
    std::vector<int32_t> landing(static_cast<size_t>(count));
    {
        std::vector<int32_t> order(static_cast<size_t>(count));
        for (int32_t b = 0; b < count; ++b) order[size_t(b)] = b;
        const int32_t moved = order[size_t(from)];
        order.erase(order.begin() + from);
        order.insert(order.begin() + std::clamp(rzMovedPlace(from, to, count), 0, count - 1), moved);
        for (int32_t place = 0; place < count; ++place) landing[size_t(order[size_t(place)])] = place;
    }
    rzMoveInList(buffers_, from, to);
    for (size_t b = 0; b < buffers_.size(); ++b) buffers_[b]->setBufferIndex(uint32_t(b));
    const int32_t value = to;
    sendToModule(kEvMoveBuffer, from, &value);
    // The module keeps the zones' buffer numbers as they were: the zones on moved buffers are
    // pointed at their buffers' new places.
    for (int32_t z = 0; z < numZones(); ++z) {
        const int32_t old = zones_[size_t(z)]->bufferIndex();
        if (old < 0 || old >= count || landing[size_t(old)] == old) continue;
        setIntParam(landing[size_t(old)], ZCZoneCtlr::kParamZoneBuffer, uint32_t(z));
    }
    reloadBufferList();
    updateBufferNameMenus();
    setCurrentBuffer(currBufferIndex_ < numBuffers() ? currBufferIndex_ : 0, true, true);
}

void ZCRuzirIdavezeCtlr::updateUIForAddedZone(int32_t zone, int32_t type)
{
    if (!createCtlrForZone(zone, type)) return;
    ostrel_base::MemoryManager* memory = mm();
    getProperty(kPropZoneName, ostrel_base::Integer::create(memory, zone));
    getProperty(kPropZoneColor, ostrel_base::Integer::create(memory, zone));
    sendEvent(kEvSendZoneParams, nullptr, ostrel_base::Integer::create(memory, zone),
              ostrel_views::OZR_Z3A_ZMEntityId(moduleEid()));
    layoutZoneListView();
}

void ZCRuzirIdavezeCtlr::updateUIForDeletedZone(int32_t zone)
{
    if (!ctlrForZoneNum(zone)) return;
    setDocEdited(true);
    std::unique_ptr<ZCZoneCtlr> gone = std::move(zones_[size_t(zone)]);
    zones_.erase(zones_.begin() + zone);
    gone->removeFromSuperviews();
    for (size_t z = size_t(zone); z < zones_.size(); ++z) zones_[z]->setZoneIndex(uint32_t(z));
    layoutZoneListView();
    if (zones_.empty()) {
        currZoneIndex_ = 0;
        return;
    }
    if (currZoneIndex_ >= zone) currZoneIndex_ = std::max(0, currZoneIndex_ - 1);
    setCurrentZone(std::min(currZoneIndex_, numZones() - 1), true, true);
}

void ZCRuzirIdavezeCtlr::updateUIForAddedBuffer(int32_t buffer)
{
    if (buffer < 0 || buffer >= int32_t(kMaxBuffers)) return;
    if (!bufferCtlr(buffer)) {
        if (!addBufferPanel(uint32_t(buffer))) return;
        ostrel_base::MemoryManager* memory = mm();
        for (uint32_t id : {1502u, 1076u, 1077u, 1073u, 1075u, 6041u, 1087u, 1089u})
            getProperty(id, ostrel_base::Integer::create(memory, buffer));
        sendEvent(kEvSendBufferParams, nullptr, ostrel_base::Integer::create(memory, buffer),
                  ostrel_views::OZR_Z3A_ZMEntityId(moduleEid()));
    }
    reloadBufferList();
    updateBufferNameMenus();
}

void ZCRuzirIdavezeCtlr::updateUIForDeletedBuffer(int32_t buffer)
{
    if (!bufferCtlr(buffer)) return;
    setDocEdited(true);
    std::unique_ptr<ZCBufferCtlr> gone = std::move(buffers_[size_t(buffer)]);
    buffers_.erase(buffers_.begin() + buffer);
    for (size_t b = size_t(buffer); b < buffers_.size(); ++b) buffers_[b]->setBufferIndex(uint32_t(b));
    reloadBufferList();
    updateBufferNameMenus();
    if (buffers_.empty()) {
        currBufferIndex_ = 0;
        return;
    }
    if (currBufferIndex_ >= buffer) currBufferIndex_ = std::max(0, currBufferIndex_ - 1);
    setCurrentBuffer(std::min(currBufferIndex_, numBuffers() - 1), true, true);
}

void ZCRuzirIdavezeCtlr::expandAllBuffers()
{
    for (auto& b : buffers_) b->setMinimized(false);
    reloadBufferList();
    setNeedsLayout();
}

void ZCRuzirIdavezeCtlr::collapseAllBuffers()
{
    for (auto& b : buffers_) b->setMinimized(true);
    reloadBufferList();
    setNeedsLayout();
}

void ZCRuzirIdavezeCtlr::setBufferMinimized(int32_t buffer, bool minimized)
{
    if (ZCBufferCtlr* b = bufferCtlr(buffer)) b->setMinimized(minimized);
    reloadBufferList();
    setNeedsLayout();
}

void ZCRuzirIdavezeCtlr::expandAllZones()
{
    for (auto& z : zones_) z->setSampleChVisible(true);
}

void ZCRuzirIdavezeCtlr::collapseAllZones()
{
    for (auto& z : zones_) z->setSampleChVisible(false);
}

// ---- colours and names ----

QColor ZCRuzirIdavezeCtlr::genNextBufferColor()
{
    const float h = nextBufferColorHue_;
    const float satAdj = std::min(float(std::fabs(248.0 - double(h)) * -0.0025 + 0.1), 0.7f);
    const float saturation = 0.65f - satAdj;
    const QColor color = QColor::fromHsvF(std::clamp(h * 0.0027777778f, 0.0f, 1.0f), std::clamp(saturation, 0.0f, 1.0f),
                                          1.0f, 1.0f);
    const float next = h + 138.7f > 360.0f ? h - 221.3f : h + 138.7f;
    nextBufferColorHue_ = next;
    // The module keeps the hue, so that the series goes on after the project is loaded again.
    setProperty(kPropNextBufferHue, 0, nullptr, ostrel_base::Float::create(mm(), next));
    return color;
}

void ZCRuzirIdavezeCtlr::setColorForBuffer(const QColor& color, int32_t buffer)
{
    ZCBufferCtlr* panel = bufferCtlr(buffer);
    if (!panel) return;
    panel->setColor(color);
    for (auto& z : zones_)
        if (z->bufferIndex() == buffer) z->setColor(color);
}

QColor ZCRuzirIdavezeCtlr::colorForBuffer(int32_t buffer) const
{
    const ZCBufferCtlr* panel = bufferCtlr(buffer);
    return panel ? panel->color() : QColor(Qt::gray);
}

void ZCRuzirIdavezeCtlr::setColorForZone(const QColor& color, int32_t zone)
{
    ZCZoneCtlr* panel = ctlrForZoneNum(zone);
    if (!panel) return;
    panel->setColor(color);
    if (ostrel_views::ZVKeymap* keymap = zoneKeymap()) keymap->update();
}

void ZCRuzirIdavezeCtlr::setNameForZone(const QString& name, int32_t zone)
{
    ZCZoneCtlr* panel = ctlrForZoneNum(zone);
    if (!panel) return;
    panel->setName(name);
    if (zone == currZoneIndex_) {
        if (ostrel_views::ZVLabel* label = zoneNameLabel()) label->setLabel(name);
        if (ZCBufferCtlr* buffer = bufferCtlr(panel->bufferIndex())) buffer->setCurrZoneName(name);
    }
    if (ostrel_views::ZVKeymap* keymap = zoneKeymap()) keymap->update();
}

void ZCRuzirIdavezeCtlr::setNameForBuffer(const QString& name, int32_t buffer)
{
    if (ZCBufferCtlr* panel = bufferCtlr(buffer)) panel->setName(name);
}

std::shared_ptr<ostrel_views::ZVMenu> ZCRuzirIdavezeCtlr::createBufferNameMenu() const
{
    auto menu = std::make_shared<ostrel_views::ZVMenu>(0, QSizeF(55, 18));
    for (size_t b = 0; b < buffers_.size(); ++b) menu->addItemWithTitle(buffers_[b]->name(), int32_t(b));
    return menu;
}

std::shared_ptr<ostrel_views::ZVMenu> ZCRuzirIdavezeCtlr::bufferNameMenu()
{
    if (!bufferNameMenu_) bufferNameMenu_ = createBufferNameMenu();
    return bufferNameMenu_;
}

void ZCRuzirIdavezeCtlr::updateBufferNameMenus()
{
    bufferNameMenu_.reset();
    // Every zone panel gets a menu of its own (a menu button keeps the menu it is given).
    for (auto& z : zones_) z->setBufferNameMenu(createBufferNameMenu());
}

// ---- the keymap's delegate ----

uint32_t ZCRuzirIdavezeCtlr::numZonesForKeymap(ostrel_views::ZVKeymap* /*keymap*/) { return uint32_t(zones_.size()); }

bool ZCRuzirIdavezeCtlr::keymapIsActiveForZone(uint32_t zone, ostrel_views::ZVKeymap* /*keymap*/)
{
    const ZCZoneCtlr* panel = ctlrForZoneNum(int32_t(zone));
    return panel && panel->keymapIsActive();
}

QString ZCRuzirIdavezeCtlr::nameForZone(uint32_t zone, ostrel_views::ZVKeymap* /*keymap*/)
{
    const ZCZoneCtlr* panel = ctlrForZoneNum(int32_t(zone));
    return panel ? panel->zoneName() : QString();
}

QColor ZCRuzirIdavezeCtlr::colorForZone(uint32_t /*zone*/, ostrel_views::ZVKeymap* /*keymap*/)
{
    return QColor(255, 165, 0);
}

void ZCRuzirIdavezeCtlr::newCurrentZone(uint32_t zone, ostrel_views::ZVKeymap* /*keymap*/)
{
    setCurrentZone(int32_t(zone), true, true);
}

// ---- queries and requests of the zone and buffer panels ----

bool ZCRuzirIdavezeCtlr::bufferIsInLoopMode(int32_t buffer) const
{
    const ZCBufferCtlr* panel = bufferCtlr(buffer);
    return panel && panel->isInLoopMode();
}

bool ZCRuzirIdavezeCtlr::bufferHasALoopZone(int32_t buffer, int32_t excludingZone) const
{
    for (int32_t z = 0; z < numZones(); ++z)
        if (z != excludingZone && zones_[size_t(z)]->bufferIndex() == buffer &&
            zones_[size_t(z)]->zoneType() == ZCZoneCtlr::kTypeLoop)
            return true;
    return false;
}

int32_t ZCRuzirIdavezeCtlr::sliceIndexOfCurrentZoneForBuffer(int32_t buffer) const
{
    int32_t slices = 0;
    for (int32_t z = 0; z < numZones(); ++z) {
        const ZCZoneCtlr& zone = *zones_[size_t(z)];
        const bool isSlice = zone.bufferIndex() == buffer && zone.zoneType() == ZCZoneCtlr::kTypeSlice;
        if (z == currZoneIndex_) return isSlice ? slices : -1;
        if (isSlice) ++slices;
    }
    return -1;
}

int32_t ZCRuzirIdavezeCtlr::zoneIndexForSliceOfBuffer(int32_t slice, int32_t buffer) const
{
    if (slice < 0) return -1;
    int32_t seen = 0;
    for (int32_t z = 0; z < numZones(); ++z) {
        const ZCZoneCtlr& zone = *zones_[size_t(z)];
        if (zone.bufferIndex() != buffer || zone.zoneType() != ZCZoneCtlr::kTypeSlice) continue;
        if (seen == slice) return z;
        ++seen;
    }
    return -1;
}

void ZCRuzirIdavezeCtlr::playZone(int32_t zone)
{
    if (!ctlrForZoneNum(zone)) return;
    setIntParam(1, ZCZoneCtlr::kParamPlay, uint32_t(zone));
}

void ZCRuzirIdavezeCtlr::scrubPlayToLoc(float loc)
{
    if (ZCZoneCtlr* zone = currentZone()) zone->scrubPlayToLoc(loc);
}

void ZCRuzirIdavezeCtlr::setRangeForCurrZoneOnBuffer(ZCBufferCtlr* /*buffer*/, float start, float end)
{
    ZCZoneCtlr* zone = currentZone();
    if (!zone) return;
    const uint32_t z = uint32_t(currZoneIndex_);
    setFloatParam(start, 5012, z);
    setFloatParam(start, 5013, z);
    setFloatParam(end, 5014, z);
    setFloatParam(end - start, 5015, z);
}

void ZCRuzirIdavezeCtlr::focusBufferZoomStart(float start, float end, int32_t buffer)
{
    if (!bufferCtlr(buffer)) return;
    setFloatParam(start, ZCBufferCtlr::kZoomStart, uint32_t(buffer));
    setFloatParam(end, ZCBufferCtlr::kZoomEnd, uint32_t(buffer));
}

int32_t ZCRuzirIdavezeCtlr::numIndexedValuesForParamId(uint32_t paramId)
{
    if (isZoneParam(paramId)) return numZones();
    if (isBufferParam(paramId)) return numBuffers();
    return getNumIndexedValuesForParamId(paramId);
}

QByteArray ZCRuzirIdavezeCtlr::getPasteboardDataForItemIndex(int32_t /*index*/, ostrel_views::ZVView* list) const
{
    const uint32_t id = moduleId();
    const int32_t selected = list && list == bufferListView_ ? (bufferListView_ ? bufferListView_->indexOfSelectedItem() : -1)
                                                             : selectedZoneColumn();
    QByteArray data(8, '\0');
    std::memcpy(data.data(), &id, 4);
    std::memcpy(data.data() + 4, &selected, 4);
    return data;
}

void ZCRuzirIdavezeCtlr::setBindingForParamToIndex(uint32_t paramId, int32_t index)
{
    ostrel_base::ArrayList* list = bindingListForParamId(paramId);
    if (!list) {
        error("ZCRuzirIdavezeCtlr, No binding list for param: %d\n", int(paramId));
        return;
    }
    for (uint32_t i = 0; i < list->size(); ++i)
        if (auto* binding = dynamic_cast<ostrel_model::ParamBinding*>(list->get(i))) binding->setIndex(index);
}

void ZCRuzirIdavezeCtlr::printBuffersAndZones()
{
    for (auto& b : buffers_) debug("ZCRuzirIdavezeCtlr buffer panel %u\n", unsigned(b->bufferIndex()));
    for (auto& z : zones_) {
        debug("ZCRuzirIdavezeCtlr zone panel %u\n", unsigned(z->zoneIndex()));
        z->print();
    }
}

// ---- the zone panels' parent ----

void ZCRuzirIdavezeCtlr::layoutZoneListView()
{
    if (!zoneListView_) return;
    layoutBody();
    setNeedsLayout();
    zoneListView_->reload();
    if (ctlrForZoneNum(currZoneIndex_)) zoneListView_->selectItemAtIndex(currZoneIndex_);
}

int32_t ZCRuzirIdavezeCtlr::selectedZoneColumn() const
{
    return zoneListView_ ? zoneListView_->indexOfSelectedItem() : -1;
}

QImage ZCRuzirIdavezeCtlr::selectedZoneColumnImage() const
{
    ostrel_views::ZVListItem* item = zoneListView_ ? zoneListView_->selectedItem() : nullptr;
    return item ? item->grab().toImage() : QImage();
}

// ---- the lists ----

float ZCRuzirIdavezeCtlr::zoneAreaHeight() const
{
    float hz = 0;
    for (auto& z : zones_) hz = std::max(hz, z->zoneListItem()->columnHeight());
    // The zone columns and the list's scroller below them under the list buttons; never less
    // than the boxes the area also shows.
    return std::max(kZoneAreaHeight, hz > 0 ? hz + 18 + (kZoneAreaHeight - kZoneAreaBoxHeight) : 0.0f);
}

void ZCRuzirIdavezeCtlr::reloadBufferList()
{
    if (!bufferListView_ || !bodyView()) return;
    layoutBody();
    bufferListView_->reload();
    if (bufferCtlr(currBufferIndex_)) bufferListView_->selectItemAtIndex(currBufferIndex_);
    setNeedsLayout();
}

int32_t ZCRuzirIdavezeCtlr::numRowsForListView(ostrel_views::ZVView* list)
{
    return list == bufferListView_ ? numBuffers() : 0;
}

float ZCRuzirIdavezeCtlr::heightForRow(int32_t row, ostrel_views::ZVView* list)
{
    if (list != bufferListView_) return 24;
    return bufferCtlr(row) ? ZVBufferListItem::kPreferredHeight : 0;
}

ostrel_views::ZVView* ZCRuzirIdavezeCtlr::listItemForRow(int32_t row, ostrel_views::ZVView* list)
{
    ZCBufferCtlr* buffer = list == bufferListView_ ? bufferCtlr(row) : nullptr;
    return buffer ? buffer->bufferListItem() : nullptr;
}

int32_t ZCRuzirIdavezeCtlr::numColumnsForListView(ostrel_views::ZVView* /*list*/) { return numZones(); }

float ZCRuzirIdavezeCtlr::widthForColumn(int32_t column, ostrel_views::ZVView* /*list*/)
{
    ZCZoneCtlr* zone = ctlrForZoneNum(column);
    return zone ? zone->zoneListItem()->columnWidth() : 0;
}

ostrel_views::ZVView* ZCRuzirIdavezeCtlr::listItemForColumn(int32_t column, ostrel_views::ZVView* /*list*/)
{
    ZCZoneCtlr* zone = ctlrForZoneNum(column);
    if (!zone) return nullptr;
    ZVZoneListItem* item = zone->zoneListItem();
    if (item->viewNeedsLayout()) item->layoutView();
    return item;
}

void ZCRuzirIdavezeCtlr::itemSelectedInListView(ostrel_views::ZVView* item, ostrel_views::ZVView* list)
{
    if (zoneListView_ && list == zoneListView_) {
        const int32_t z = zoneListView_->indexOfListItem(qobject_cast<ostrel_views::ZVListItem*>(item));
        if (z >= 0) setCurrentZone(z, true, false);
        return;
    }
    for (size_t b = 0; b < buffers_.size(); ++b)
        if (buffers_[b]->bufferListItem() == item) {
            setCurrentBuffer(int32_t(b), true);
            return;
        }
}

} // namespace ostrel_oc_ctl
