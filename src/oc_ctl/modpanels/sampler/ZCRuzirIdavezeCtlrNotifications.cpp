// What the sampler panel does with its module's and the engine's announcements: the properties
// it subscribes to and asks for first, the property messages and events it handles before the
// binding layer sees them, and the parameter values it treats itself.
#include "oc_ctl/modpanels/sampler/ZCRuzirIdavezeCtlr.h"

#include "base/ArrayList.h"
#include "base/Color.h"
#include "base/Event.h"
#include "base/Float.h"
#include "base/Integer.h"
#include "base/ParamValue.h"
#include "base/ParamValueArray.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "event/PropertyChangedMessage.h"
#include "oc_ctl/editors/audio/ZCBufferCtlr.h"
#include "oc_ctl/editors/audio/ZVAudioWaveView.h"
#include "oc_ctl/modpanels/sampler/ZCKeymapView.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "views/controls/ZVNumberBox.h"
#include "views/lists/ZVListView.h"
#include "views/steps/ZVSliderRow2.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace ostrel_oc_ctl {

namespace {

// An Integer's value, or none.
bool rzInt(ostrel_base::Object* o, int32_t* out)
{
    // A dynamic_cast of null gives null, so a missing object and one of another type both return
    // false, and the out value is then left untouched.
    auto* i = dynamic_cast<ostrel_base::Integer*>(o);
    if (!i) return false;
    *out = i->getValue();
    return true;
}

// Used where a missing number has a meaning of its own: with a fallback of -1, a null object gives
// -1 and an Integer of 3 gives 3.
int32_t rzIntOr(ostrel_base::Object* o, int32_t fallback)
{
    int32_t v = fallback;
    return rzInt(o, &v) ? v : fallback;
}

// A value not stored as a float is read as an integer and converted, so 3 becomes 3.0.
float rzFloatOf(const ostrel_base::ParamValue& v) { return v.isFloat() ? v.getFloat() : float(v.asInt()); }

// A colour component as the interface takes it: 0 to 1, not-a-number as 0.
float rzComponent(float c) { return std::isfinite(c) ? std::clamp(c, 0.0f, 1.0f) : (std::isnan(c) ? 0.0f : (c > 0 ? 1.0f : 0.0f)); }

// Each component is brought into 0 to 1 before it reaches Qt: 1.2 becomes 1.0, and -0.1 becomes 0.
QColor rzColorOf(const ostrel_base::Color& c)
{
    return QColor::fromRgbF(rzComponent(c.getRed()), rzComponent(c.getGreen()), rzComponent(c.getBlue()),
                            rzComponent(c.getAlpha()));
}

// All four components at zero is the mark for "no colour set". Opaque black has an alpha of 1 and
// so counts as a real colour.
bool rzAllZero(const ostrel_base::Color& c)
{
    return c.getRed() == 0 && c.getGreen() == 0 && c.getBlue() == 0 && c.getAlpha() == 0;
}

} // namespace

// ---- subscriptions and first requests ----

void ZCRuzirIdavezeCtlr::subscribeAndAskFirst()
{
    for (uint32_t id : {1503u, 1507u, 6041u, 1094u, 1070u, 1071u, 1110u, 1090u, 1091u, 1092u, 1093u, 1072u, 1073u,
                        1075u, 1079u, 1080u, 1084u, 1085u, 1086u, 1087u, 1089u, 1109u, 1088u, 7005u, 1064u, 1065u,
                        7007u, 7008u, 1095u, 1097u, 1099u})
        subscribeToPropertyChange(id);
    // The sample RAM figures belong to the engine, not to this module, so they are asked for with
    // the engine's entity id. Without a main controller they are skipped and the rest still runs.
    ZCMainCtlr* main = mainCtlr();
    if (main) {
        // The available amount is subscribed to as well as asked for, while the total is only
        // asked for here.
        subscribeToPropertyChange(kPropAvailableSampleRamMB, main->engineEid());
        getPropertyForEntity(kPropTotalSampleRamMB, main->engineEid());
        getPropertyForEntity(kPropAvailableSampleRamMB, main->engineEid());
    }
    // The answers to these requests are handled in handlePanelProperty, which sets the hue and
    // builds the two modulation menus.
    getProperty(kPropNextBufferHue);
    getProperty(kPropModSources);
    getProperty(kPropModDestinations);
}

// ---- events ----

void ZCRuzirIdavezeCtlr::handleEvent(ostrel_base::Event* event)
{
    if (!event) return;
    const uint32_t type = event->getType();
    // Waveform answers end here and are not passed to the base class, unlike the property messages
    // below.
    if (type == kAudioWaveSegmentDone || type == kDisplayWaveformDone) {
        handleWaveAnswer(event);
        return;
    }
    // A property message is handled here first and then still goes on to the base class, so a case
    // in handlePanelProperty does not stop the binding layer from seeing it.
    if (type == ostrel_event::PropertyChangedMessage::kPropertyChanged)
        if (auto* message = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event))
            handlePanelProperty(message->getPropertyId(), message->getIndex(), message->getArgObject(),
                                message->getValueObject());
    ZCModuleCtlr::handleEvent(event);
}

// Unpacks a waveform answer: the numbers are the first entry of the argument list and the points
// are the message's value object. The event type decides how many numbers are needed and which
// handler gets them.
void ZCRuzirIdavezeCtlr::handleWaveAnswer(ostrel_base::Event* event)
{
    auto* message = dynamic_cast<ostrel_base::StandardMessage*>(event);
    if (!message) return;
    auto* list = dynamic_cast<ostrel_base::ArrayList*>(message->getArgObject());
    // The size is tested before get(0), so an empty list ends up as null and is reported below
    // like a list that is too short.
    auto* numbers = list && list->size() ? dynamic_cast<ostrel_base::ParamValueArray*>(list->get(0)) : nullptr;
    const bool segment = event->getType() == kAudioWaveSegmentDone;
    // The dispatcher answers a segment request with the request's own four numbers (buffer,
    // segment, zoom, size); a fifth, when present, is the new-data flag.
    const uint32_t need = segment ? 4 : 6;
    if (!numbers || numbers->getCount() < need) {
        error("ZCRuzirIdavezeCtlr, waveform answer %u without its %u numbers: dropped\n", unsigned(event->getType()),
              unsigned(need));
        return;
    }
    // Negative numbers become 0 before the cast; without this, -1 would turn into 4294967295. It
    // may only be called with positions that the count check above has covered.
    auto at = [numbers](uint32_t i) { return uint32_t(std::max(0, numbers->getValue(i).asInt())); };
    // The buffer number is read without that clamp, so a negative one is not mistaken for buffer 0
    // and shows up unchanged in the error log.
    const int32_t buffer = numbers->getValue(0).asInt();
    // The answer's data belongs to the message: a buffer that is gone leaves it to be freed
    // with the message.
    if (segment)
        updateAudioWaveSegment(message->getValueObject(), buffer, at(1), at(2),
                               numbers->getCount() < 5 || numbers->getValue(4).asInt() != 0);
    else
        handleAudioWaveUpdateFrom(at(1), at(2), at(3), at(4), message->getValueObject(), at(5), buffer);
}

// Handles what concerns the panel as a whole, its zones, and the list of buffers. For zone and
// buffer properties, args usually carries the number and value the content. A value of the wrong
// type changes nothing, and ids without a case go on to handleBufferProperty.
void ZCRuzirIdavezeCtlr::handlePanelProperty(uint32_t propertyId, int32_t index, ostrel_base::Object* args,
                                             ostrel_base::Object* value)
{
    int32_t n = 0;
    switch (propertyId) {
    case kPropModSources:
        if (auto* ids = dynamic_cast<ostrel_base::ParamValueArray*>(value)) buildModSourceMenu(ids);
        return;
    case kPropModDestinations:
        if (auto* ids = dynamic_cast<ostrel_base::ParamValueArray*>(value)) buildModDestMenu(ids);
        return;
    // A negative count is refused along with a wrong type, so buffersAnnounced gets 0 or more.
    case kPropNumBuffers:
        if (rzInt(value, &n) && n >= 0) buffersAnnounced(n);
        else error("ZCRuzirIdavezeCtlr, buffer count not an Integer of 0 or more: ignored\n");
        return;
    case kPropZoneTypes:
        // A module without zones may give no list at all: that is an empty one.
        if (!value) {
            // The empty list takes the same path as a real one, so the zone panels, the selection
            // and the globals row are brought up to date for it too.
            ostrel_base::ParamValueArray* none = ostrel_base::ParamValueArray::create(mm(), 1);
            zoneTypesAnnounced(none);
        } else if (auto* types = dynamic_cast<ostrel_base::ParamValueArray*>(value)) {
            zoneTypesAnnounced(types);
        } else {
            error("ZCRuzirIdavezeCtlr, zone-type list not a value array: ignored\n");
        }
        return;
    case kPropZoneName:
        if (auto* text = dynamic_cast<ostrel_base::String*>(value); text && rzInt(args, &n))
            setNameForZone(QString::fromUtf8(text->getChars()), n);
        return;
    // An all-zero colour is ignored, so the zone's colour is not changed by it. A buffer in the
    // same state is given a new colour instead, in bufferColorAnnounced.
    case kPropZoneColor:
        if (auto* c = dynamic_cast<ostrel_base::Color*>(value); c && rzInt(args, &n) && !rzAllZero(*c))
            setColorForZone(rzColorOf(*c), n);
        return;
    case kPropBufferColor:
        if (rzInt(args, &n)) bufferColorAnnounced(n, value);
        return;
    case kPropCurrentBufferChanged:
        if (rzInt(value, &n)) setCurrentBuffer(n, true);
        return;
    case kPropCurrentZoneChanged:
        if (rzInt(value, &n)) setCurrentZone(n, true, true);
        return;
    case kPropZoneDeleted:
        if (rzInt(value, &n) && n >= 0) zoneRemoved(n);
        return;
    case kPropZoneAdded:
        // The slice edits announce their zones without a type; the zone still gets a panel.
        if (rzInt(value, &n) && n >= 0) {
            if (!dynamic_cast<ostrel_base::Integer*>(args))
                debug("ZCRuzirIdavezeCtlr, zone %d announced without its type\n", int(n));
            // A missing type is passed on as -1, which zoneAnnounced must accept as "type
            // unknown".
            zoneAnnounced(n, rzIntOr(args, -1));
        }
        return;
    case kPropBufferRemoved:
        if (rzInt(value, &n) && n >= 0) bufferRemovedByModule(n);
        return;
    case kPropNewBuffer:
        if (rzInt(value, &n) && n >= 0) bufferAnnounced(n);
        return;
    // A hue that is infinite or not a number is dropped, and the next-colour hue is not set from
    // it.
    case kPropNextBufferHue:
        if (auto* hue = dynamic_cast<ostrel_base::Float*>(value); hue && std::isfinite(hue->getValue()))
            setNextBufferColorHue(hue->getValue());
        return;
    case kPropFileDescription: {
        auto* text = dynamic_cast<ostrel_base::String*>(value);
        // The buffer number comes from args when that is an Integer, otherwise from the message's
        // index: args of 2 with index 0 means buffer 2, null args with index 1 means buffer 1.
        const int32_t buffer = rzIntOr(args, index);
        if (text) samplePathAnnounced(buffer, QString::fromUtf8(text->getChars()));
        return;
    }
    case kPropTotalSampleRamMB:
        if (auto* mb = dynamic_cast<ostrel_base::Float*>(value)) setTotalRamMB(mb->getValue());
        return;
    case kPropAvailableSampleRamMB:
        if (auto* mb = dynamic_cast<ostrel_base::Float*>(value)) setAvailableRamMB(mb->getValue());
        return;
    case kPropMajorMode:
        if (rzInt(value, &n)) setupMajorModeUI(n);
        return;
    // The flags are a bit set, so the signed value is reinterpreted as unsigned and not clamped.
    // Both the zone number and the flags must be Integers.
    case kPropZoneButtonEnable:
        if (rzInt(args, &n))
            if (auto* flags = dynamic_cast<ostrel_base::Integer*>(value))
                setButtonEnableFlagsForZone(uint32_t(flags->getValue()), n);
        return;
    default:
        break;
    }
    // Reached only by ids without a case above, since each case returns. A new case that should
    // also reach the buffer panels has to break instead.
    handleBufferProperty(propertyId, args, value);
}

// Handles what concerns one buffer, whose number is in args. Apart from the buffer length, a
// property is passed to a panel that must already exist.
void ZCRuzirIdavezeCtlr::handleBufferProperty(uint32_t propertyId, ostrel_base::Object* args,
                                              ostrel_base::Object* value)
{
    // This comes before the panel lookup because it is what adds the panel; after the lookup, a
    // buffer without one would be turned away. The length itself is not used, only the fact that
    // there is a value.
    if (propertyId == kPropBufferLength) {
        // Only a buffer the module holds answers a length.
        if (const int32_t b = rzIntOr(args, -1); b >= 0 && value) addBufferPanel(uint32_t(b));
        return;
    }
    // Without an Integer in args the lookup is made with -1, which stands for no buffer. A
    // property that finds no panel is dropped without a log line.
    ZCBufferCtlr* buffer = bufferCtlr(rzIntOr(args, -1));
    if (!buffer) return;
    switch (propertyId) {
    // At least three numbers are needed, and negative ones become 0 before the cast to unsigned,
    // so -5 is passed on as 0.
    case kPropWaveChanged:
        if (auto* range = dynamic_cast<ostrel_base::ParamValueArray*>(value); range && range->getCount() >= 3)
            buffer->updateWaveCacheFromStart(uint32_t(std::max(0, range->getValue(0).asInt())),
                                             uint32_t(std::max(0, range->getValue(1).asInt())),
                                             uint32_t(std::max(0, range->getValue(2).asInt())));
        return;
    case kPropBufferName:
        if (auto* text = dynamic_cast<ostrel_base::String*>(value)) {
            buffer->setName(QString::fromUtf8(text->getChars()));
            // The menus are refreshed after the panel has its new name, so that they can pick it
            // up.
            updateBufferNameMenus();
        }
        return;
    case kPropBufferDesc:
        if (auto* text = dynamic_cast<ostrel_base::String*>(value))
            buffer->updateBufferDesc(QString::fromUtf8(text->getChars()));
        return;
    case kPropPlayPositions:
        // The value is handed over unchecked here, so the buffer panel has to deal with a null or
        // unexpected object itself.
        buffer->updateDisplayForPlaybackTaps(value);
        return;
    case kPropButtonEnable:
        if (auto* flags = dynamic_cast<ostrel_base::Integer*>(value)) buffer->setButtonEnableFlags(uint32_t(flags->getValue()));
        return;
    case kPropMultiplyCount:
        if (auto* count = dynamic_cast<ostrel_base::Integer*>(value)) buffer->setMultiplyCount(count->getValue());
        return;
    case kPropMultiplyEnabled:
    case kPropRecEnabled:
    case kPropUndoEnabled:
    case kPropOverdubEnabled:
    // Five on/off properties share one body: any Integer other than 0 means on. The last else
    // stands for redo only because the case labels admit no other id, so a new label needs its own
    // branch.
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
        // The size is tested before either entry is read. Both must be Integers, or the undo
        // display is left as it is.
        auto* position = counts && counts->size() >= 2 ? dynamic_cast<ostrel_base::Integer*>(counts->get(0)) : nullptr;
        auto* length = counts && counts->size() >= 2 ? dynamic_cast<ostrel_base::Integer*>(counts->get(1)) : nullptr;
        if (position && length) buffer->updateUndoCount(position->getValue(), length->getValue());
        else error("ZCRuzirIdavezeCtlr, undo counts not two Integers: ignored\n");
        return;
    }
    // Only the low byte of the Integer counts: 1 gives true, while 256 has a low byte of 0 and
    // gives false.
    case kPropSliceEditsSyncd:
        // The flag travels as a byte.
        if (auto* flag = dynamic_cast<ostrel_base::Integer*>(value))
            buffer->setSliceEditsSyncd(int8_t(flag->getValue()) != 0);
        return;
    case kPropMidiClipPath:
        if (auto* path = dynamic_cast<ostrel_base::String*>(value)) buffer->setMidiClipPath(QString::fromUtf8(path->getChars()));
        return;
    // A tempo that is infinite or not a number does not reach the panel.
    case kPropSliceTempo:
        if (auto* tempo = dynamic_cast<ostrel_base::Float*>(value); tempo && std::isfinite(tempo->getValue()))
            buffer->setSliceTempo(tempo->getValue());
        return;
    default:
        return;
    }
}

// ---- buffer count, zone types, colours, sample paths ----

void ZCRuzirIdavezeCtlr::zoneTypesAnnounced(ostrel_base::ParamValueArray* types)
{
    const int32_t count = int32_t(types->getCount());
    std::vector<int32_t> list;
    list.reserve(size_t(count));
    for (int32_t z = 0; z < count; ++z) {
        list.push_back(types->getValue(uint32_t(z)).asInt());
        debug("ZCRuzirIdavezeCtlr, zone %d type %d\n", z, list.back());
    }
    // Panels are made or trimmed to the module's zones, and the module sends changed
    // parameters from now on.
    zonesAnnounced(list);
    // The first zone is selected only after zonesAnnounced has matched the panels to the list,
    // because the selection refers to those panels.
    setCurrentZone(0, true, true);
    // The answer comes back through handlePanelProperty to setupMajorModeUI, by which time the
    // zone panels are in place.
    getProperty(kPropMajorMode);
    if (globalsRow_) {
        // The row keeps at least one column: 0 zones still give 1, and 4 zones give 4.
        globalsRow_->setNumColsNumRows(std::max(count, 1), 1);
        globalsRow_->update();
    }
    if (keymap_) keymap_->update();
}

// Sets a buffer's colour from the module's announcement, or makes one and reports it back when the
// module has none. A value that is not a Color is ignored.
void ZCRuzirIdavezeCtlr::bufferColorAnnounced(int32_t buffer, ostrel_base::Object* value)
{
    auto* c = dynamic_cast<ostrel_base::Color*>(value);
    if (!c) return;
    QColor colour;
    if (rzAllZero(*c)) {
        // A buffer without a colour gets the next of the series, and the module keeps it.
        debug("ZCRuzirIdavezeCtlr, buffer %d has no colour: a new one is made\n", buffer);
        colour = genNextBufferColor();
        ostrel_base::MemoryManager* memory = mm();
        // The buffer number goes in the argument and the colour in the value, the same layout in
        // which this property is announced to the panel.
        setProperty(kPropBufferColor, ostrel_base::Integer::create(memory, buffer),
                    ostrel_base::Color::create(memory, float(colour.redF()), float(colour.greenF()),
                                               float(colour.blueF()), float(colour.alphaF())));
    } else {
        colour = rzColorOf(*c);
    }
    // Both branches meet here, so a newly made colour is shown at once without waiting for the
    // module to announce it.
    setColorForBuffer(colour, buffer);
}

// Shortens the sample's path to fit its label, restarts the slice analysis if needed, and asks for
// the new waveform. The order of the last steps matters, because the analysis check looks at the
// old name.
void ZCRuzirIdavezeCtlr::samplePathAnnounced(int32_t buffer, const QString& path)
{
    ZCBufferCtlr* panel = bufferCtlr(buffer);
    if (!panel) return;
    // The width is measured in the wave view's font, or in Qt's default font while there is no
    // such view.
    const QFontMetricsF metrics(panel->audioWaveView() ? panel->audioWaveView()->font() : QFont());
    // 100 units of the label are kept free: a label 300 wide leaves 200 for the text. A path that
    // fits within this is shown unchanged.
    const double limit = double(panel->sampleNameLabelWidth()) - 100.0;
    QString text = path;
    if (metrics.horizontalAdvance(text) > limit) {
        // Leading folders go one at a time until the rest fits (or only the name is left).
        QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        // For "/a/b/kick.wav" the first try is ".../b/kick.wav" and the second ".../kick.wav".
        // With one part left the loop ends, even if that is still too wide. The prefix is included
        // in each measurement but added to the text only once, after the loop.
        while (parts.size() >= 2) {
            parts.removeFirst();
            text = parts.join(QLatin1Char('/'));
            if (metrics.horizontalAdvance(QStringLiteral(".../") + text) <= limit) break;
        }
        text = QStringLiteral(".../") + text;
    }
    // This must run before setSampleName, as sampleName() still gives the previous sample here. A
    // first sample, with no name before it, triggers no new analysis.
    if (!panel->sampleName().isEmpty() && panel->slicePrefsVisible()) panel->triggerNewAnalysis();
    panel->setSampleName(text);
    getAudioWaveformForBuffer(buffer);
}

// ---- parameter values ----

void ZCRuzirIdavezeCtlr::keymapLimitChanged(uint32_t paramId, const ostrel_base::ParamValue& value)
{
    const float v = rzFloatOf(value);
    // A value that is infinite or not a number would spoil both a box and its partner's bound, so
    // it is dropped before either is touched.
    if (!std::isfinite(v)) return;
    switch (paramId) {
    // A minimum note of 36 shows 36 in its own box and stops the maximum box from going below 36.
    // The two may be equal, which leaves a range of one note.
    case kParamMinNoteNum:
        if (kmMinNoteNumNumBox_) kmMinNoteNumNumBox_->setIntValue(value.asInt());
        if (kmMaxNoteNumNumBox_) kmMaxNoteNumNumBox_->setMinValue(float(value.asInt()));
        break;
    case kParamMaxNoteNum:
        if (kmMaxNoteNumNumBox_) kmMaxNoteNumNumBox_->setIntValue(value.asInt());
        if (kmMinNoteNumNumBox_) kmMinNoteNumNumBox_->setMaxValue(float(value.asInt()));
        break;
    // Velocity limits are kept 0.05 apart: a minimum of 0.40 lets the maximum box go down to 0.45.
    case kParamMinVelocity:
        if (kmMinVelocityNumBox_) kmMinVelocityNumBox_->setFloatValue(v);
        if (kmMaxVelocityNumBox_) kmMaxVelocityNumBox_->setMinValue(v + 0.05f);
        break;
    // The same gap from the other side: a maximum of 0.80 lets the minimum box go up to 0.75.
    case kParamMaxVelocity:
        if (kmMaxVelocityNumBox_) kmMaxVelocityNumBox_->setFloatValue(v);
        if (kmMinVelocityNumBox_) kmMinVelocityNumBox_->setMaxValue(v - 0.05f);
        break;
    default:
        return;
    }
    // The keymap is repainted only while zone panel 2 is the current one. Ids that are not keymap
    // limits have already returned in the switch.
    if (keymap_ && currZonePanel_ == 2) keymap_->update();
}

// Treats some parameters itself and then passes every one to the base class. What index means
// depends on the parameter: a zone for the latch, a buffer for the input settings, a channel for
// the meters.
void ZCRuzirIdavezeCtlr::updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                                       int32_t ignoreTag)
{
    if (value) {
        switch (paramId) {
        case kParamLatch:
            setPlayBtnModeForZone(value->asInt(), int32_t(index));
            break;
        case kParamMinNoteNum:
        case kParamMaxNoteNum:
        case kParamMinVelocity:
        case kParamMaxVelocity:
            keymapLimitChanged(paramId, *value);
            break;
        case kParamInputLevel:
            if (ZCBufferCtlr* buffer = bufferCtlr(int32_t(index))) buffer->setAudioInputLevelMM(rzFloatOf(*value));
            break;
        // A negative input is ignored, since the cast would turn -1 into a huge index.
        case kParamBufferAudioInput:
            if (ZCBufferCtlr* buffer = bufferCtlr(int32_t(index)); buffer && value->asInt() >= 0)
                buffer->setAudioInputIndex(uint32_t(value->asInt()));
            break;
        case kParamAudioInputLevels:
        case kParamAudioOutputLevels: {
            // Every buffer's meter picks the two channels of its own input out of these: only
            // the buffers on that input are asked (each level would otherwise visit every buffer).
            const int32_t channel =
                int32_t(index) + (paramId == kParamAudioOutputLevels ? kOutputMeterChannelBase : 0);
            const float level = rzFloatOf(*value);
            // Two channels make up one input: channels 4 and 5 both give input 2. Output channels
            // are first moved up by kOutputMeterChannelBase, so inputs and outputs share one
            // numbering and a buffer can be matched to either.
            const auto input = uint32_t(channel / 2);
            for (auto& b : buffers_)
                if (b->audioInputIndex() == input) b->audioInputNewLevel(channel, level);
            break;
        }
        case kParamZonesGlobals:
            if (value->asInt() >= 0) {
                showZonePanel(value->asInt());
                // The keymap box shows the current zone's limits.
                const int32_t zone = std::max(0, currentZoneIndex());
                // All four limits are asked for again for the current zone. If there is none and
                // the index is negative, zone 0 is asked instead.
                for (uint32_t id : {kParamMinVelocity, kParamMaxVelocity, kParamMinNoteNum, kParamMaxNoteNum})
                    getParam(id, uint32_t(zone), 0);
            }
            break;
        default:
            break;
        }
    }
    // The cases above break and do not return, so the base class gets each update, including those
    // with a null value and those already treated here.
    ZCModuleCtlr::updateParamId(paramId, index, value, ignoreTag);
}

} // namespace ostrel_oc_ctl
