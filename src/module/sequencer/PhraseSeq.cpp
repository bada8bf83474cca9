// The phrase sequencer: its definition (the sequencer parameters as a list of its own), its
// empty stream segment, the events it leaves to nobody, the phrase it builds when it is set up
// for production and the copy of it that answers its panel.

#include "module/sequencer/PhraseSeq.h"

#include "base/Domain.h"
#include "base/Event.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "event/SeqEvent.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/Port.h"
#include "model/framework/SeqData.h"
#include "module/sequencer/SeqRows.h"
#include "module/sequencer/Sequencer.h"

#include <algorithm>
#include <iterator>

namespace ostrel_module {

using ostrel_base::MemoryManager;
using ostrel_model::ModuleMeta;
using ostrel_model::Port;
using ostrel_model::SeqData;

namespace {

using PQ = PhraseSeq;
using SQ = Sequencer;

constexpr SeqDefPortRow kPhraseSeqPorts[] = {
    {"Clock In", Port::kTypeClock, Port::kDirInput, 0, PQ::kClockInPortId},
    {"MIDI Out", Port::kTypeMidi, Port::kDirOutput, 0, PQ::kMidiOutPortId},
};

// The common rows this type leaves out; its two port references close its list instead.
constexpr uint32_t kPhraseSeqDropped[] = {SQ::kTriggerInPort, SQ::kClockInPort, SQ::kCtlOutPort, SQ::kDoubleSeq,
                                          SQ::kClearSeq,      SQ::kInputMode};
constexpr SeqDefParamRow kPhraseSeqPortRows[] = {
    {PQ::kClockInPortId, "Clock In Port", nullptr, 0xc0, 1, SeqDefKind::kPortRef, 0, 0, 0},
    {PQ::kMidiOutPortId, "MIDI Out Port", nullptr, 0xc0, 1, SeqDefKind::kPortRef, 0, 0, 0},
};
constexpr size_t kPhraseSeqRowCapacity = Sequencer::kCommonRowCount + std::size(kPhraseSeqPortRows);

// How this type's rows differ from the common ones they come from.
void phraseSeqEditRow(SeqDefParamRow& row)
{
    switch (row.id) {
    case SQ::kRateNmr:
    case SQ::kRateDnr:
        row.flags = 0x10c;
        row.max = 32.0f;
        break;
    case SQ::kCursor:
        row.flags = 0x104;
        break;
    case SQ::kIncrementCursor:
    case SQ::kDecrementCursor:
        row.flags = 0x8000c;
        break;
    case SQ::kStripePattern:
        row.id = PQ::kStripePatternId;
        row.flags = 0x8;
        break;
    default:
        break;
    }
}

// The step sequencers' own event codes (sequence reset, steps, edits, pages), with the clock's
// locate (7006) and reset (7008).
struct CodeRange {
    uint32_t first, last;
};
constexpr CodeRange kPhraseSeqIgnored[] = {{5001, 5005}, {5007, 5008}, {5050, 5060}, {5100, 5110},
                                           {5150, 5153}, {5156, 5159}, {5161, 5161}, {7006, 7006},
                                           {7008, 7008}};

} // namespace

ModuleMeta* PhraseSeq::createModuleMeta(MemoryManager* mm)
{
    ModuleMeta* meta = ModuleMeta::create(mm);
    if (!meta)
        return nullptr;
    meta->setNames(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName});
    defineSeqPorts(meta, mm, kPhraseSeqPorts, std::size(kPhraseSeqPorts));
    StandardModule::addCommonParams(meta);

    SeqDefParamRow rows[kPhraseSeqRowCapacity];
    const size_t common = Sequencer::commonRows(rows, Sequencer::kCommonRowCount);
    size_t n = 0;
    for (size_t i = 0; i < common; ++i) {
        if (std::find(std::begin(kPhraseSeqDropped), std::end(kPhraseSeqDropped), rows[i].id) !=
            std::end(kPhraseSeqDropped))
            continue;
        SeqDefParamRow row = rows[i];
        phraseSeqEditRow(row);
        rows[n++] = row;
    }
    for (const SeqDefParamRow& row : kPhraseSeqPortRows)
        rows[n++] = row;
    defineSeqParams(meta, rows, n);
    meta->finalize();
    return meta;
}

bool PhraseSeq::isSequencerEvent(uint32_t code)
{
    return std::any_of(std::begin(kPhraseSeqIgnored), std::end(kPhraseSeqIgnored),
                       [code](const CodeRange& r) { return code >= r.first && code <= r.last; });
}

// --- lifecycle ---

void PhraseSeq::setSeqData(SeqData* data) { ostrel_base::assignRetained(seqData, data); }

void PhraseSeq::init(uint32_t autorelease)
{
    StandardModule::init(autorelease);
    setSeqData(nullptr);
}

void PhraseSeq::initSelf()
{
    StandardModule::initSelf();
    setSeqData(nullptr);
}

void PhraseSeq::deInit()
{
    ostrel_base::releaseAndClear(seqData);
    StandardModule::deInit();
}

void PhraseSeq::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    StandardModule::initFromStream(in, refNum);
    setSeqData(nullptr);
    // Empty when this class wrote it; a later writer's longer segment is skipped to its end.
    in->nextSegment();
}

void PhraseSeq::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    StandardModule::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
}

// --- module protocol ---

void PhraseSeq::handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2)
{
    if (event && isSequencerEvent(event->getType()))
        return;
    StandardModule::handleEvent(event, result1, result2);
}

ostrel_base::Object* PhraseSeq::getProperty(uint32_t propertyId, ostrel_base::Object* args)
{
    if (propertyId == kPropSeqData)
        return seqData ? seqData->clone() : nullptr;
    return StandardModule::getProperty(propertyId, args);
}

void PhraseSeq::initProdData()
{
    StandardModule::initProdData();
    log("PhraseSeq.initProdData -- test data model...\n");
    MemoryManager* mm = MM();
    SeqData* data = SeqData::create(mm);
    if (!data)
        return;
    for (uint32_t i = 0; i < kPhraseNotes; ++i)
        data->addEvent(ostrel_event::SeqEvent::create(mm, kPhraseEventType, kPhraseFirstNote + float(i), kPhraseArg,
                                                      kPhraseArg),
                       i);
    data->print();
    setSeqData(data);
    // An open panel drew the phrase it was handed before: it gets the new one.
    ostrel_base::Domain* domain = getDomain();
    if (domain && domain->countPropertySubscribers(getEntityId(), kPropSeqData) > 0)
        domain->notifyPropertyChanged(getEntityId(), kPropSeqData, nullptr, data->cloneWithMemoryManager(mm));
}

} // namespace ostrel_module
