#include "oc_ctl/modpanels/sampler/ZCRuzirIdavezeCtlr.h"

#include "base/ArrayList.h"
#include "base/Color.h"
#include "base/Event.h"
#include "base/Float.h"
#include "base/Integer.h"
#include "base/ParamValue.h"
#include "base/ParamValueArray.h"
#include "base/ParamValueContainers.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "event/PropertyChangedMessage.h"
#include "model/framework/MediaBuffer.h"
#include "oc_ctl/editors/audio/ZCBufferCtlr.h"
#include "oc_ctl/editors/audio/ZVAudioWaveView.h"
#include "oc_ctl/editors/audio/ZVBufferListItem.h"
#include "oc_ctl/layouts/ZCLayouts.h"
#include "oc_ctl/layouts/ZCPanelLayouts.h"
#include "oc_ctl/windows/dialogs/ZCItemDetailCtlr.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVModuleBgView.h"
#include "views/lists/ZVListView.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ostrel_oc_ctl {

namespace {

constexpr float kRzListInset = 0;

void buildRuzirIdavezeBody(ZCLayout& layout)
{
    const float w = ZCRuzirIdavezeCtlr::kBodyWidth, h = ZVBufferListItem::kPreferredHeight;
    auto* holder = new ZCLayoutView();
    holder->resize(int(w), int(h));
    layout.addWindow(holder);
    auto* body = addKitView<ostrel_views::ZVModuleBgView>(layout, QStringLiteral("bodyView"), holder,
                                                          QRectF(0, 0, w, h));
    addKitView<ostrel_views::ZVListView>(layout, QStringLiteral("bufferListView"), body,
                                         QRectF(kRzListInset, 0, w - 2 * kRzListInset, h));
}

QString rzBodyLayout()
{
    const QString name = QString::fromLatin1(ZCRuzirIdavezeCtlr::kBodyLayout);
    if (!ZCLayouts::hasLayout(name)) ZCLayouts::registerLayout(name, buildRuzirIdavezeBody);
    return name;
}

int32_t rzIntOf(ostrel_base::Object* o, int32_t fallback)
{
    if (auto* i = dynamic_cast<ostrel_base::Integer*>(o)) return i->getValue();
    return fallback;
}

float rzFloatOf(const ostrel_base::ParamValue& v) { return v.isFloat() ? v.getFloat() : float(v.asInt()); }

} // namespace

ZCRuzirIdavezeCtlr::ZCRuzirIdavezeCtlr(const QString& name, const QString& title, const QString& refStr,
                                       const ostrel_base::EntityId& eid, const QString& nibFile,
                                       ZCController* parent)
    // A variant of the panel brings its own body layout under the name it passes.
    : ZCModuleCtlr(name, title, refStr, eid,
                   nibFile != QLatin1String(kBodyLayout) && ZCLayouts::hasLayout(nibFile) ? nibFile : rzBodyLayout(),
                   QString(), parent)
{
}

ZCRuzirIdavezeCtlr::~ZCRuzirIdavezeCtlr()
{
    // The rows leave the list before their panels go.
    if (bufferListView_) bufferListView_->setDelegate(nullptr);
    buffers_.clear();
}

void ZCRuzirIdavezeCtlr::createBindings()
{
    bufferListView_ = bodyView() ? bodyView()->findChild<ostrel_views::ZVListView*>(QStringLiteral("bufferListView"))
                                 : nullptr;
    if (bufferListView_) {
        // Every row is made and kept: the list grows with the buffers and the panel with it.
        bufferListView_->setSuperviewWillResize(true);
        bufferListView_->setSelectionDrawStyle(2);
        bufferListView_->setDelegate(this);
        bufferListView_->setBackgroundColor(ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("SamplerBg1")));
    }
    for (uint32_t id : {kPropNewBuffer, kPropBufferRemoved, kPropWaveChanged, kPropPlayPositions, kPropBufferName,
                        kPropBufferColor, kPropFileDescription, kPropMajorMode, kPropButtonEnable,
                        kPropMultiplyCount, kPropMultiplyEnabled, kPropRecEnabled, kPropUndoEnabled,
                        kPropOverdubEnabled, kPropRedoEnabled, kPropSliceEditsSyncd, kPropMidiClipPath,
                        kPropSliceTempo, kPropUndoCounts})
        subscribeToPropertyChange(id);
    getProperty(kPropMajorMode);
    // A new module holds one buffer and announces none; every buffer it holds answers its length,
    // and its panel is made from that answer.
    addBufferPanel(0);
    for (uint32_t b = 0; b < kMaxBuffers; ++b)
        getProperty(kPropBufferLength, b, ostrel_base::Integer::create(mm(), int32_t(b)));
}

ZCBufferCtlr* ZCRuzirIdavezeCtlr::bufferCtlr(int32_t index) const
{
    return index >= 0 && index < int32_t(buffers_.size()) ? buffers_[size_t(index)].get() : nullptr;
}

ZCBufferCtlr* ZCRuzirIdavezeCtlr::addBufferPanel(uint32_t index)
{
    if (index >= kMaxBuffers) {
        error("ZCRuzirIdavezeCtlr, buffer %u refused: at most %u buffers\n", unsigned(index), unsigned(kMaxBuffers));
        return nullptr;
    }
    if (index < buffers_.size()) return buffers_[index].get();
    while (buffers_.size() <= index) {
        auto panel = createCtlrForBuffer(uint32_t(buffers_.size()));
        panel->setName(QStringLiteral("Buffer %1").arg(buffers_.size() + 1));
        buffers_.push_back(std::move(panel));
    }
    reloadBufferList();
    return buffers_[index].get();
}

std::unique_ptr<ZCBufferCtlr> ZCRuzirIdavezeCtlr::createCtlrForBuffer(uint32_t index)
{
    return std::make_unique<ZCBufferCtlr>(moduleName(), moduleEid(), this, refString(), index);
}

void ZCRuzirIdavezeCtlr::removeBufferPanel(uint32_t index)
{
    if (index >= buffers_.size()) return;
    buffers_.erase(buffers_.begin() + index);
    // The buffers above moved down one: their panels follow.
    for (size_t b = index; b < buffers_.size(); ++b) buffers_[b]->setBufferIndex(uint32_t(b));
    if (currentBuffer_ >= int32_t(buffers_.size())) currentBuffer_ = int32_t(buffers_.size()) - 1;
    reloadBufferList();
}

void ZCRuzirIdavezeCtlr::reloadBufferList()
{
    if (!bufferListView_ || !bodyView()) return;
    const float h = std::max<float>(1, float(buffers_.size())) * ZVBufferListItem::kPreferredHeight;
    const QRectF body = bodyView()->frame();
    if (std::abs(float(body.height()) - h) > 0.5f) bodyView()->setFrame(QRectF(body.x(), body.y(), body.width(), h));
    bufferListView_->setFrame(QRectF(kRzListInset, 0, float(bodyView()->frame().width()) - 2 * kRzListInset, h));
    bufferListView_->setMinHeight(h);
    bufferListView_->reload();
    if (currentBuffer_ >= 0) bufferListView_->selectItemAtIndex(currentBuffer_);
    setNeedsLayout();
}

void ZCRuzirIdavezeCtlr::setMajorMode(int32_t mode)
{
    majorMode_ = mode;
    for (auto& b : buffers_) b->setupAccordingToMajorMode();
}

// ---- events ----

void ZCRuzirIdavezeCtlr::handleEvent(ostrel_base::Event* event)
{
    if (!event) return;
    const uint32_t type = event->getType();
    if (type == kAudioWaveSegmentDone || type == kDisplayWaveformDone) {
        handleWaveAnswer(event);
        return;
    }
    if (type == ostrel_event::PropertyChangedMessage::kPropertyChanged)
        if (auto* message = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event))
            handleBufferProperty(message->getPropertyId(), message->getArgObject(), message->getValueObject());
    ZCModuleCtlr::handleEvent(event);
}

void ZCRuzirIdavezeCtlr::handleBufferProperty(uint32_t propertyId, ostrel_base::Object* args,
                                              ostrel_base::Object* value)
{
    switch (propertyId) {
    case kPropMajorMode:
        if (auto* mode = dynamic_cast<ostrel_base::Integer*>(value)) setMajorMode(mode->getValue());
        return;
    case kPropNewBuffer:
        if (const int32_t b = rzIntOf(value, -1); b >= 0) addBufferPanel(uint32_t(b));
        return;
    case kPropBufferRemoved:
        if (const int32_t b = rzIntOf(value, -1); b >= 0) removeBufferPanel(uint32_t(b));
        return;
    case kPropBufferLength:
        // Only a buffer the module holds answers a length.
        if (const int32_t b = rzIntOf(args, -1); b >= 0 && value) addBufferPanel(uint32_t(b));
        return;
    default:
        break;
    }
    ZCBufferCtlr* buffer = bufferCtlr(rzIntOf(args, -1));
    if (!buffer) return;
    switch (propertyId) {
    case kPropWaveChanged:
        if (auto* range = dynamic_cast<ostrel_base::ParamValueArray*>(value); range && range->getCount() >= 3)
            buffer->updateWaveCacheFromStart(uint32_t(std::max(0, range->getValue(0).asInt())),
                                             uint32_t(std::max(0, range->getValue(1).asInt())),
                                             uint32_t(std::max(0, range->getValue(2).asInt())));
        return;
    case kPropBufferName:
        if (auto* text = dynamic_cast<ostrel_base::String*>(value)) buffer->setName(QString::fromUtf8(text->getChars()));
        return;
    case kPropBufferColor:
        if (auto* c = dynamic_cast<ostrel_base::Color*>(value))
            buffer->setColor(QColor::fromRgbF(c->getRed(), c->getGreen(), c->getBlue(), c->getAlpha()));
        return;
    case kPropPlayPositions:
        buffer->updateDisplayForPlaybackTaps(value);
        return;
    case kPropButtonEnable:
        if (auto* flags = dynamic_cast<ostrel_base::Integer*>(value)) buffer->setButtonEnableFlags(uint32_t(flags->getValue()));
        return;
    case kPropFileDescription:
        if (auto* text = dynamic_cast<ostrel_base::String*>(value))
            buffer->updateBufferDesc(QString::fromUtf8(text->getChars()));
        return;
    case kPropMultiplyCount:
        if (auto* count = dynamic_cast<ostrel_base::Integer*>(value)) buffer->setMultiplyCount(count->getValue());
        return;
    case kPropMultiplyEnabled:
    case kPropRecEnabled:
    case kPropUndoEnabled:
    case kPropOverdubEnabled:
    case kPropRedoEnabled: {
        auto* flag = dynamic_cast<ostrel_base::Integer*>(value);
        if (!flag) return;
        const bool on = flag->getValue() != 0;
        if (propertyId == kPropMultiplyEnabled) buffer->setMultiplyEnabled(on);
        else if (propertyId == kPropRecEnabled) buffer->setRecEnabled(on);
        else if (propertyId == kPropUndoEnabled) buffer->setUndoEnabled(on);
        else if (propertyId == kPropOverdubEnabled) buffer->setOverdubEnabled(on);
        else buffer->setRedoEnabled(on);
        return;
    }
    case kPropUndoCounts: {
        // Where the undo history stands and how long it is.
        auto* counts = dynamic_cast<ostrel_base::ArrayList*>(value);
        auto* position = counts && counts->size() >= 2 ? dynamic_cast<ostrel_base::Integer*>(counts->get(0)) : nullptr;
        auto* length = counts && counts->size() >= 2 ? dynamic_cast<ostrel_base::Integer*>(counts->get(1)) : nullptr;
        if (position && length) buffer->updateUndoCount(position->getValue(), length->getValue());
        return;
    }
    case kPropSliceEditsSyncd:
        // The flag travels as a byte.
        if (auto* flag = dynamic_cast<ostrel_base::Integer*>(value))
            buffer->setSliceEditsSyncd(int8_t(flag->getValue()) != 0);
        return;
    case kPropMidiClipPath:
        if (auto* path = dynamic_cast<ostrel_base::String*>(value)) buffer->setMidiClipPath(QString::fromUtf8(path->getChars()));
        return;
    case kPropSliceTempo:
        if (auto* tempo = dynamic_cast<ostrel_base::Float*>(value); tempo && std::isfinite(tempo->getValue()))
            buffer->setSliceTempo(tempo->getValue());
        return;
    default:
        return;
    }
}

void ZCRuzirIdavezeCtlr::updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                                       int32_t ignoreTag)
{
    if (value) {
        switch (paramId) {
        case kParamInputLevel:
            if (ZCBufferCtlr* buffer = bufferCtlr(int32_t(index))) buffer->setAudioInputLevelMM(rzFloatOf(*value));
            break;
        case kParamBufferAudioInput:
            if (ZCBufferCtlr* buffer = bufferCtlr(int32_t(index)); buffer && value->asInt() >= 0)
                buffer->setAudioInputIndex(uint32_t(value->asInt()));
            break;
        case kParamAudioInputLevels:
        case kParamAudioOutputLevels: {
            // Every buffer's meter picks the two channels of its own input out of these.
            const int32_t channel =
                int32_t(index) + (paramId == kParamAudioOutputLevels ? kOutputMeterChannelBase : 0);
            const float level = rzFloatOf(*value);
            for (auto& b : buffers_) b->audioInputNewLevel(channel, level);
            break;
        }
        default:
            break;
        }
    }
    ZCModuleCtlr::updateParamId(paramId, index, value, ignoreTag);
}

void ZCRuzirIdavezeCtlr::handleWaveAnswer(ostrel_base::Event* event)
{
    auto* message = dynamic_cast<ostrel_base::StandardMessage*>(event);
    if (!message) return;
    auto* list = dynamic_cast<ostrel_base::ArrayList*>(message->getArgObject());
    auto* numbers = list && list->size() ? dynamic_cast<ostrel_base::ParamValueArray*>(list->get(0)) : nullptr;
    const auto* points = ostrel_model::MediaBuffer::cast(message->getValueObject());
    const uint32_t need = event->getType() == kAudioWaveSegmentDone ? 4 : 6;
    if (!numbers || !points || numbers->getCount() < need) return;
    auto at = [numbers](uint32_t i) { return uint32_t(std::max(0, numbers->getValue(i).asInt())); };
    ZCBufferCtlr* buffer = bufferCtlr(numbers->getValue(0).asInt());
    if (!buffer) return;
    if (event->getType() == kAudioWaveSegmentDone)
        buffer->updateAudioWaveSegment(points, at(1), at(2), true);
    else
        buffer->handleAudioWaveUpdateFrom(at(1), at(2), at(3), at(4), points, at(5));
}

void ZCRuzirIdavezeCtlr::getWaveSegment(uint32_t segment, uint32_t zoom, uint32_t segmentSize,
                                        uint32_t bufferFrames, ZCBufferCtlr* buffer)
{
    if (!buffer) return;
    ostrel_base::MemoryManager* memory = mm();
    ostrel_base::ArrayList* list = ostrel_base::ArrayList::create(memory, 2);
    ostrel_base::ParamValueArray* values = ostrel_base::ParamValueArray::create(memory, 4);
    for (uint32_t v : {buffer->bufferIndex(), segment, zoom, segmentSize}) values->addInt(int32_t(v));
    list->add(values);
    auto* points = ostrel_model::MediaBuffer::create(memory, ostrel_model::MediaBuffer::kMediaAudio, 4, bufferFrames);
    sendEvent(kGetAudioWaveSegment, list, points, ostrel_views::OZR_Z3A_ZMEntityId(moduleEid()));
}

void ZCRuzirIdavezeCtlr::getWaveUpdateFrom(uint32_t start, uint32_t size, uint32_t zoom, uint32_t segment,
                                           uint32_t bufferFrames, ZCBufferCtlr* buffer)
{
    if (!buffer) return;
    ostrel_base::MemoryManager* memory = mm();
    ostrel_base::ArrayList* list = ostrel_base::ArrayList::create(memory, 2);
    ostrel_base::ParamValueArray* values = ostrel_base::ParamValueArray::create(memory, 6);
    for (uint32_t v : {buffer->bufferIndex(), start, size, zoom, segment, bufferFrames}) values->addInt(int32_t(v));
    list->add(values);
    auto* points = ostrel_model::MediaBuffer::create(memory, ostrel_model::MediaBuffer::kMediaAudio, 4, bufferFrames);
    sendEvent(kGetDisplayWaveform, list, points, ostrel_views::OZR_Z3A_ZMEntityId(moduleEid()));
}

// ---- the buffer panels' parent ----

void ZCRuzirIdavezeCtlr::setCurrentBuffer(int32_t bufferIndex, bool /*alsoSetZone*/)
{
    if (!bufferCtlr(bufferIndex)) return;
    currentBuffer_ = bufferIndex;
    if (bufferListView_ && bufferListView_->indexOfSelectedItem() != bufferIndex)
        bufferListView_->selectItemAtIndex(bufferIndex);
}

void ZCRuzirIdavezeCtlr::scrubPlayToLoc(float /*loc*/)
{
    // Scrubbing plays through the current zone, which the zone list (not built yet) chooses.
}

void ZCRuzirIdavezeCtlr::setRangeForCurrZoneOnBuffer(ZCBufferCtlr* /*buffer*/, float start, float end)
{
    // The current zone comes with the zone list; until then nothing is changed.
    debug("ZCRuzirIdavezeCtlr.setRangeForCurrZone, no current zone: %f..%f\n", double(start), double(end));
}

void ZCRuzirIdavezeCtlr::makeNewZoneOfTypeForBuffer(int32_t type, ZCBufferCtlr* buffer, float start, float end)
{
    if (!buffer) return;
    ostrel_base::MemoryManager* memory = mm();
    auto* range = ostrel_base::ParamValueTriple::create(memory, ostrel_base::ParamValue::fromFloat(start),
                                                        ostrel_base::ParamValue::fromFloat(end),
                                                        ostrel_base::ParamValue::fromInt(type));
    sendEvent(1710, range, ostrel_base::Integer::create(memory, int32_t(buffer->bufferIndex())),
              ostrel_views::OZR_Z3A_ZMEntityId(moduleEid()));
    setDocEdited(true);
}

void ZCRuzirIdavezeCtlr::makeNewZoneOfTypeAndBufferFromBuffer(int32_t type, ZCBufferCtlr* buffer, float start,
                                                              float end)
{
    if (!buffer) return;
    ostrel_base::MemoryManager* memory = mm();
    auto* range = ostrel_base::ParamValueTriple::create(memory, ostrel_base::ParamValue::fromFloat(start),
                                                        ostrel_base::ParamValue::fromFloat(end),
                                                        ostrel_base::ParamValue::fromInt(type));
    sendEvent(1728, range, ostrel_base::Integer::create(memory, int32_t(buffer->bufferIndex())),
              ostrel_views::OZR_Z3A_ZMEntityId(moduleEid()));
    setDocEdited(true);
}

void ZCRuzirIdavezeCtlr::runAddModulationDialogForParam(uint32_t paramId, uint32_t index)
{
    ZCModuleCtlr::runAddModulationDialogFor(paramId, index);
}

ZCItemDetailCtlr* ZCRuzirIdavezeCtlr::itemDetailCtlr()
{
    if (!itemDetailCtlr_) itemDetailCtlr_ = std::make_unique<ZCItemDetailCtlr>();
    return itemDetailCtlr_.get();
}

int32_t ZCRuzirIdavezeCtlr::selectedBufferRow() const
{
    return bufferListView_ ? bufferListView_->indexOfSelectedItem() : -1;
}

QImage ZCRuzirIdavezeCtlr::selectedBufferRowImage() const
{
    const int32_t row = selectedBufferRow();
    ostrel_views::ZVListItem* item = bufferListView_ ? bufferListView_->listItemAtIndex(row) : nullptr;
    return item ? item->grab().toImage() : QImage();
}

QString ZCRuzirIdavezeCtlr::bufferDescriptionPrefix() const { return getParamDescriptionPrefix(); }

// ---- the buffer list ----

int32_t ZCRuzirIdavezeCtlr::numRowsForListView(ostrel_views::ZVView* /*list*/) { return int32_t(buffers_.size()); }

float ZCRuzirIdavezeCtlr::heightForRow(int32_t /*row*/, ostrel_views::ZVView* /*list*/)
{
    return ZVBufferListItem::kPreferredHeight;
}

ostrel_views::ZVView* ZCRuzirIdavezeCtlr::listItemForRow(int32_t row, ostrel_views::ZVView* /*list*/)
{
    ZCBufferCtlr* buffer = bufferCtlr(row);
    return buffer ? buffer->bufferListItem() : nullptr;
}

void ZCRuzirIdavezeCtlr::itemSelectedInListView(ostrel_views::ZVView* item, ostrel_views::ZVView* /*list*/)
{
    for (size_t b = 0; b < buffers_.size(); ++b)
        if (buffers_[b]->bufferListItem() == item) {
            currentBuffer_ = int32_t(b);
            return;
        }
}

} // namespace ostrel_oc_ctl
