// The sampler panel's services to the panels inside it: the modulation source and destination
// menus the zone panels show, and the buffer panels' waveform requests to the module with the
// answers handed back to the buffer panel they name.
#include "oc_ctl/modpanels/sampler/ZCRuzirIdavezeCtlr.h"

#include "base/ArrayList.h"
#include "base/Integer.h"
#include "base/ParamValueArray.h"
#include "model/framework/MediaBuffer.h"
#include "oc_ctl/editors/audio/ZCBufferCtlr.h"
#include "views/ZVMenu.h"

#include <QSizeF>

namespace ostrel_oc_ctl {

namespace {

// One row of a title table. Rows are found by comparing ids one after the other, so their order is
// free, but an id must occur only once, because the first match wins.
struct RzModTitle {
    int32_t id;
    const char* title;
};

// A row here only gives an id its title. Whether the id appears in the menu, and at which place,
// is decided by the list handed to buildModSourceMenu.
constexpr RzModTitle kRzModSources[] = {
    {0, "None"},        {1001, "LFO 1"},    {1002, "LFO 2"},   {1003, "Amp Env"}, {1004, "Flt Env"},
    {1005, "NoteNum"},  {1006, "Velocity"}, {1007, "P.Bend"},  {1008, "ATouch"},  {1009, "Ext CV1"},
    {1010, "Ext CV2"},  {1011, "Ext CV3"},  {1012, "Ext CV4"},
};

constexpr RzModTitle kRzModDestinations[] = {
    {0, "None"},           {5001, "Cutoff"},       {5002, "Resonance"},    {5003, "Filt EnvAmt"},
    {5004, "Samp Start"},  {5005, "Loop Start"},   {5006, "Loop End"},     {5007, "Tuning"},
    {5008, "Voice Pan"},   {5009, "Voice Level"},  {5010, "Env1 Attack"},  {5011, "Env1 Hold"},
    {5012, "Env1 Decay"},  {5013, "Env1 Sustain"}, {5014, "Env1 Release"}, {5015, "Env2 Attack"},
    {5016, "Env2 Hold"},   {5017, "Env2 Decay"},   {5018, "Env2 Sustain"}, {5019, "Env2 Release"},
    {5020, "X-Fade"},      {5021, "Loop Length"},
};

// The array length is a template parameter, so the loop follows the table when rows are added. An
// id without a row gives a null QString: 1013 in the source table, for example.
template <size_t N> QString rzTitleIn(const RzModTitle (&table)[N], int32_t id)
{
    for (const RzModTitle& t : table)
        if (t.id == id) return QString::fromLatin1(t.title);
    return QString();
}

// A menu of one item per id, in the order given; an id the table does not name still gets an
// item, with an empty title.
std::shared_ptr<ostrel_views::ZVMenu> rzModMenu(ostrel_base::ParamValueArray* ids, QString (*title)(int32_t))
{
    auto menu = std::make_shared<ostrel_views::ZVMenu>(0, QSizeF(120, 18));
    // A null list gives an empty menu, not a null pointer. The ids 0, 1001, 1003 with the source
    // titles give "None", "LFO 1", "Amp Env", each item carrying its id beside the title.
    for (uint32_t i = 0; ids && i < ids->getCount(); ++i) {
        const int32_t id = ids->getValue(i).asInt();
        menu->addItemWithTitle(title(id), id);
    }
    return menu;
}

} // namespace

// ---- modulation menus ----

QString ZCRuzirIdavezeCtlr::titleForModSrcId(int32_t id) { return rzTitleIn(kRzModSources, id); }

// Both title functions are passed to rzModMenu as plain function pointers, so they must stay
// static.
QString ZCRuzirIdavezeCtlr::titleForModDestId(int32_t id) { return rzTitleIn(kRzModDestinations, id); }

// Each list from the module makes a whole new menu that replaces the member. The old one lives on
// for as long as someone still holds its shared pointer.
void ZCRuzirIdavezeCtlr::buildModSourceMenu(ostrel_base::ParamValueArray* ids)
{
    debug("ZCRuzirIdavezeCtlr.buildModSourceMenu, count: %u\n", ids ? unsigned(ids->getCount()) : 0u);
    modSrcMenu_ = rzModMenu(ids, &ZCRuzirIdavezeCtlr::titleForModSrcId);
}

void ZCRuzirIdavezeCtlr::buildModDestMenu(ostrel_base::ParamValueArray* ids)
{
    debug("ZCRuzirIdavezeCtlr.buildModDestMenu, count: %u\n", ids ? unsigned(ids->getCount()) : 0u);
    modDestMenu_ = rzModMenu(ids, &ZCRuzirIdavezeCtlr::titleForModDestId);
}

// The caller shares ownership of the menu. After a rebuild it has to ask again, since the pointer
// it holds still leads to the earlier menu.
std::shared_ptr<ostrel_views::ZVMenu> ZCRuzirIdavezeCtlr::modSourceMenu()
{
    debug("ZCRuzirIdavezeCtlr.modSourceMenu: %p\n", static_cast<void*>(modSrcMenu_.get()));
    return modSrcMenu_;
}

std::shared_ptr<ostrel_views::ZVMenu> ZCRuzirIdavezeCtlr::modDestMenu()
{
    debug("ZCRuzirIdavezeCtlr.modDestMenu: %p\n", static_cast<void*>(modDestMenu_.get()));
    return modDestMenu_;
}

// ---- waveform requests ----

void ZCRuzirIdavezeCtlr::getAudioWaveformForBuffer(int32_t buffer)
{
    getProperty(kPropWholeWaveform, uint32_t(buffer), ostrel_base::Integer::create(mm(), kWholeWaveformArg));
}

// Asks the module for one segment of a buffer's waveform. bufferFrames only sizes the memory for
// the points and is not among the numbers sent.
void ZCRuzirIdavezeCtlr::getWaveSegment(uint32_t segment, uint32_t zoom, uint32_t segmentSize,
                                        uint32_t bufferFrames, ZCBufferCtlr* buffer)
{
    if (!buffer) return;
    const uint32_t b = buffer->bufferIndex();
    debug("ZCRuzirIdavezeCtlr.getWaveSegment, buffer: %u segment: %u zoom: %u size: %u\n", unsigned(b),
          unsigned(segment), unsigned(zoom), unsigned(segmentSize));
    ostrel_base::MemoryManager* memory = mm();
    ostrel_base::ArrayList* list = ostrel_base::ArrayList::create(memory, 2);
    ostrel_base::ParamValueArray* values = ostrel_base::ParamValueArray::create(memory, 4);
    // The order is fixed: handleWaveAnswer reads the same numbers back by position as buffer,
    // segment, zoom and size.
    for (uint32_t v : {b, segment, zoom, segmentSize}) values->addInt(int32_t(v));
    list->add(values);
    // The request carries the memory the module fills; the answer brings it back, and a
    // buffer panel that keeps it retains it.
    auto* points = ostrel_model::MediaBuffer::create(memory, ostrel_model::MediaBuffer::kMediaAudio, 4, bufferFrames);
    sendEvent(kGetAudioWaveSegment, list, points, ostrel_views::OZR_Z3A_ZMEntityId(moduleEid()));
}

// Asks for a stretch of the waveform from a start position. Unlike the segment request it sends
// six numbers, and bufferFrames both sizes the memory and travels as the last of them.
void ZCRuzirIdavezeCtlr::getWaveUpdateFrom(uint32_t start, uint32_t size, uint32_t zoom, uint32_t segment,
                                           uint32_t bufferFrames, ZCBufferCtlr* buffer)
{
    if (!buffer) return;
    ostrel_base::MemoryManager* memory = mm();
    ostrel_base::ArrayList* list = ostrel_base::ArrayList::create(memory, 2);
    ostrel_base::ParamValueArray* values = ostrel_base::ParamValueArray::create(memory, 6);
    // handleWaveAnswer takes these six by position, from 0 for the buffer to 5 for bufferFrames,
    // so a change of order has to be made in both places.
    for (uint32_t v : {buffer->bufferIndex(), start, size, zoom, segment, bufferFrames}) values->addInt(int32_t(v));
    list->add(values);
    auto* points = ostrel_model::MediaBuffer::create(memory, ostrel_model::MediaBuffer::kMediaAudio, 4, bufferFrames);
    sendEvent(kGetDisplayWaveform, list, points, ostrel_views::OZR_Z3A_ZMEntityId(moduleEid()));
}

void ZCRuzirIdavezeCtlr::updateAudioWaveSegment(ostrel_base::Object* data, int32_t buffer, uint32_t segment,
                                                uint32_t zoom, bool newFlag)
{
    // The panel is looked up again by number, since it may have gone between request and answer. A
    // missing panel is logged, while data that is not a MediaBuffer is dropped silently.
    ZCBufferCtlr* panel = bufferCtlr(buffer);
    const auto* points = ostrel_model::MediaBuffer::cast(data);
    if (!panel) {
        error("ZCRuzirIdavezeCtlr updateAudioWaveform, invalid buffIndex: %d\n", buffer);
        return;
    }
    if (points) panel->updateAudioWaveSegment(points, segment, zoom, newFlag);
}

void ZCRuzirIdavezeCtlr::handleAudioWaveUpdateFrom(uint32_t start, uint32_t size, uint32_t zoom, uint32_t segment,
                                                   ostrel_base::Object* data, uint32_t bufferSize, int32_t buffer)
{
    // The same checks as for a segment. The points are lent to the panel for this call, which must
    // retain them to keep them.
    ZCBufferCtlr* panel = bufferCtlr(buffer);
    const auto* points = ostrel_model::MediaBuffer::cast(data);
    if (!panel) {
        error("ZCRuzirIdavezeCtlr udpateAudioWaveform, invalid buffIndex: %d\n", buffer);
        return;
    }
    if (points) panel->handleAudioWaveUpdateFrom(start, size, zoom, segment, points, bufferSize);
}

} // namespace ostrel_oc_ctl
