// The chord sequencer: its definition, lifecycle and stream segment, the chord library and the
// chord-name tags, loading chords into steps, voicing them, fitting them to the scale, and the
// reactions to parameter changes. Playing and the step operations are in ChordSeqPlay.cpp.

#include "module/sequencer/ChordSeq.h"

#include "module/sequencer/GateGenerator.h"
#include "module/sequencer/SeqRows.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/Integer.h"
#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "event/PropertyChangedMessage.h"
#include "event/PropertyCommand.h"
#include "model/device/CadmoDomain.h"
#include "model/framework/Chord.h"
#include "model/framework/ChordFamily.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/Preset.h"
#include "model/framework/ScaleHelpers.h"
#include "model/framework/TaggedMap.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace ostrel_module {

using ostrel_base::ArrayList;
using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::ParamValue;
using ostrel_base::String;
using ostrel_model::Chord;
using ostrel_model::ChordFamily;
using ostrel_model::GatePattern;
using ostrel_model::ModuleMeta;
using ostrel_model::ParamMeta;
using ostrel_model::Preset;
using ostrel_model::ScaleHelpers;
using ostrel_model::TaggedMap;

namespace {

using Chs = ChordSeq;

// After MonoNote's rows, in this order.
constexpr SeqDefParamRow kChordSeqRows[] = {
    {Chs::kChordDegree, "Chord Degree", nullptr, 0x1014c, 16, SeqDefKind::kInt, 0, 6, 0},
    {Chs::kChordFamily, "Chord Family", nullptr, 0x14c, 16, SeqDefKind::kInt, 0, 5, 1},
    {Chs::kChordType, "Chord Type", nullptr, 0x1014c, 16, SeqDefKind::kInt, 0, 13, 0},
    {Chs::kChordTag, "Chord Tag", nullptr, 0x158, 16, SeqDefKind::kInt, -1, 9999, -1},
    {Chs::kChordInversion, "Chord Inversion", nullptr, 0x1004c, 16, SeqDefKind::kInt, -6, 6, 0},
    {Chs::kChordSpacing, "Chord Spacing", nullptr, 0x1004c, 16, SeqDefKind::kInt, 0, 16, 0},
    {Chs::kOctaveOffset, "Octave Offset", nullptr, 0x1004c, 16, SeqDefKind::kInt, -4, 4, 0},
    {Chs::kArpStepValue, "Arp Step Value", nullptr, 0x1004c, 16, SeqDefKind::kFloat, -1.0f, 1.0f, 0.0f},
    {Chs::kArpMode, "Arp Mode", nullptr, 0x8, 0, SeqDefKind::kInt, 0, 3, 2},
    {Chs::kChordSize, "Chord Size", nullptr, 0x158, 16, SeqDefKind::kInt, 0, 7, 3},
    {460, "Chord Note 1", nullptr, 0x140, 16, SeqDefKind::kFloat, -127.0f, 127.0f, 0.0f},
    {461, "Chord Note 2", nullptr, 0x140, 16, SeqDefKind::kFloat, -127.0f, 127.0f, 4.0f},
    {462, "Chord Note 3", nullptr, 0x140, 16, SeqDefKind::kFloat, -127.0f, 127.0f, 7.0f},
    {463, "Chord Note 4", nullptr, 0x140, 16, SeqDefKind::kFloat, -127.0f, 127.0f, Chs::kUnusedNote},
    {464, "Chord Note 5", nullptr, 0x140, 16, SeqDefKind::kFloat, -127.0f, 127.0f, Chs::kUnusedNote},
    {465, "Chord Note 6", nullptr, 0x140, 16, SeqDefKind::kFloat, -127.0f, 127.0f, Chs::kUnusedNote},
    {466, "Chord Note 7", nullptr, 0x140, 16, SeqDefKind::kFloat, -127.0f, 127.0f, Chs::kUnusedNote},
    {477, "Chord Adjusted Note 1", nullptr, 0x140, 16, SeqDefKind::kFloat, -127.0f, 127.0f, 0.0f},
    {478, "Chord Adjusted Note 2", nullptr, 0x140, 16, SeqDefKind::kFloat, -127.0f, 127.0f, 4.0f},
    {479, "Chord Adjusted Note 3", nullptr, 0x140, 16, SeqDefKind::kFloat, -127.0f, 127.0f, 7.0f},
    {480, "Chord Adjusted Note 4", nullptr, 0x140, 16, SeqDefKind::kFloat, -127.0f, 127.0f, Chs::kUnusedNote},
    {481, "Chord Adjusted Note 5", nullptr, 0x140, 16, SeqDefKind::kFloat, -127.0f, 127.0f, Chs::kUnusedNote},
    {482, "Chord Adjusted Note 6", nullptr, 0x140, 16, SeqDefKind::kFloat, -127.0f, 127.0f, Chs::kUnusedNote},
    {483, "Chord Adjusted Note 7", nullptr, 0x140, 16, SeqDefKind::kFloat, -127.0f, 127.0f, Chs::kUnusedNote},
    {Chs::kAutoFit, "kParamChordSeqAutoFit", nullptr, 0x0, 0, SeqDefKind::kInt, 0, 1, 1},
};
// Ten chord and arp rows, seven notes, seven adjusted notes and the automatic fitting make 25. A
// row added or dropped stops the build until the number below is changed too, a reminder to look
// at kChordSeqStepArrays as well.
constexpr size_t kChordSeqRowCount = sizeof kChordSeqRows / sizeof kChordSeqRows[0];
static_assert(kChordSeqRowCount == 25);

// One parameter and the percentage createModuleMeta hands to its setRandomizePercent. Parameters
// without a row here keep what the definition gave them.
struct ChordSeqRandomize {
    uint32_t id;
    uint32_t percent;
};
constexpr ChordSeqRandomize kChordSeqRandomize[] = {{Chs::kChordDegree, 75},    {Chs::kChordType, 50},
                                                    {Chs::kChordInversion, 30}, {Chs::kChordSpacing, 30},
                                                    {Chs::kOctaveOffset, 10},  {Chs::kArpStepValue, 15}};

// The stored index of each own parameter and of the base's parameters the class reads (ids
// below 720; -1 for the others), recorded by createModuleMeta.
constexpr uint32_t kChordSeqIdTableSize = 720;
// One table for all modules of the class, written by whichever domain makes a definition and read
// by the others, hence the atomics. The subscript does not check its id: chordParamOffset does so
// for readers, while an id listed in createModuleMeta must itself be below 720.
struct ChordSeqOffsets {
    std::atomic<int32_t> at[kChordSeqIdTableSize];
    ChordSeqOffsets()
    {
        // Zero would pass for a real parameter index, so the unset mark has to be written out.
        for (auto& o : at)
            o.store(-1, std::memory_order_relaxed);
    }
    std::atomic<int32_t>& operator[](uint32_t id) { return at[id]; }
};
ChordSeqOffsets gChordSeqOffsets;

// Every per-step array of this class (all but Arp Mode and the automatic fitting).
constexpr uint32_t kChordSeqStepArrays[] = {457, 473, 458, 474, 459, 485, 486, 487, 468, 460, 461,
                                            462, 463, 464, 465, 466, 477, 478, 479, 480, 481, 482, 483};

// The library is the dispatcher's entity.
constexpr ostrel_base::EntityId kChordSeqDispatcherEid{1, 0, 1, 1};
// Counts the ending zero: a "family/chord" text longer than 255 bytes is cut when
// loadChordByFamilyAndName builds it.
constexpr size_t kChordNameBytes = 256;

int32_t chordSeqLimit(int32_t v, int32_t lo, int32_t hi) { return std::clamp(v, lo, hi); }

} // namespace

// --- definition ---

ModuleMeta* ChordSeq::createModuleMeta(MemoryManager* mm)
{
    // The base's parameters come first and this class's rows follow. The rows are added before
    // finalize and the indexes are looked up after it, so the table describes the finished layout.
    ModuleMeta* meta = MonoNote::createModuleMeta(mm);
    if (!meta)
        return nullptr;
    meta->setNames(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName});
    defineSeqParams(meta, kChordSeqRows, kChordSeqRowCount);
    meta->finalize();
    for (const ChordSeqRandomize& r : kChordSeqRandomize)
        if (ParamMeta* p = meta->getParamMetaById(r.id))
            p->setRandomizePercent(r.percent);
    // Every definition of the type has the same layout, so each call stores the same indexes:
    // a domain making its definition while another reads them sees only final values.
    for (const SeqDefParamRow& row : kChordSeqRows)
        gChordSeqOffsets[row.id].store(meta->getOffsetForParamId(row.id), std::memory_order_relaxed);
    // Base parameters read through chordParamOffset. Reading a further one needs its id in this
    // list, or its offset stays -1.
    for (uint32_t id : {kBypassParamId, kStepValue, kOctave, kKey, kQuantizeMode, kMainMute, kTimingEditMode,
                        kStepLengthMode})
        gChordSeqOffsets[id].store(meta->getOffsetForParamId(id), std::memory_order_relaxed);
    return meta;
}

// Answers -1 for an id outside the table, for one that createModuleMeta does not record, and for
// every id until the first definition has been made.
int32_t ChordSeq::chordParamOffset(uint32_t paramId)
{
    return paramId < kChordSeqIdTableSize ? gChordSeqOffsets[paramId].load(std::memory_order_relaxed) : -1;
}

// --- values ---

int32_t ChordSeq::chordInt(uint32_t paramId, int32_t step) { return stepIntAtOffset(chordParamOffset(paramId), step); }

float ChordSeq::chordFloat(uint32_t paramId, int32_t step)
{
    return stepFloatAtOffset(chordParamOffset(paramId), step);
}

// The limit is applied to the value read; what is stored stays as it is. Degrees are stored from
// 0, and callers add 1 for ScaleHelpers.
int32_t ChordSeq::chordDegree(int32_t step) { return chordSeqLimit(chordInt(kChordDegree, step), 0, kMaxDegree); }

// The upper limit matters beyond music: calcAdjustedNotes fills a local array of kMaxNotes entries
// up to this count.
int32_t ChordSeq::chordSize(int32_t step) { return chordSeqLimit(chordInt(kChordSize, step), 0, int32_t(kMaxNotes)); }

int32_t ChordSeq::arpMode() { return chordSeqLimit(intAtOffset(chordParamOffset(kArpMode)), 0, 3); }

float ChordSeq::arpStepValue(int32_t step)
{
    const float v = chordFloat(kArpStepValue, step);
    // The test for NaN has to come first, because clamp compares and would hand a NaN straight
    // through.
    return std::isnan(v) ? 0.0f : std::clamp(v, -1.0f, 1.0f);
}

// Goes through the notifying setter, so dependent values follow: fitAndSetType counts on a new
// Chord Type being loaded that way. A negative step is dropped, since the cast would turn -1 into
// 4294967295.
void ChordSeq::setStepInt(uint32_t paramId, int32_t step, int32_t value)
{
    if (step >= 0)
        setParamNotify(paramId, uint32_t(step), ParamValue::fromInt(value));
}

void ChordSeq::setStepFloat(uint32_t paramId, int32_t step, float value)
{
    if (step >= 0)
        setParamNotify(paramId, uint32_t(step), ParamValue::fromFloat(value));
}

// Writes straight to the stored index, for values that loadChordByFamilyAndName derives itself.
// Nothing happens while the index is unknown or for a negative step.
void ChordSeq::storeStepInt(uint32_t paramId, int32_t step, int32_t value)
{
    const int32_t at = chordParamOffset(paramId);
    if (at >= 0 && step >= 0)
        setIndexedIntParamByOffset(at, uint32_t(step), value);
}

void ChordSeq::storeStepFloat(uint32_t paramId, int32_t step, float value)
{
    const int32_t at = chordParamOffset(paramId);
    if (at >= 0 && step >= 0)
        setIndexedFloatParamByOffset(at, uint32_t(step), value);
}

// --- lifecycle ---

ostrel_base::Object* ChordSeq::cloneWithMemoryManager(MemoryManager* mm)
{
    // The steps of the copy carry tag numbers that mean something only together with the map. The
    // map is cloned, not shared, because loading a chord removes and adds tags: with one map, an
    // edit in one module would take names from the other.
    auto* copy = static_cast<ChordSeq*>(cloneAs<ChordSeq>(mm));
    if (copy && chordTagMap) {
        TaggedMap* tags = chordTagMap->cloneInto(mm);
        if (tags)
            ostrel_base::assignRetained(copy->chordTagMap, tags);
    }
    return copy;
}

void ChordSeq::copyFrom(ostrel_model::Module* other)
{
    MonoNote::copyFrom(other);
    // The copied steps name their chords by tags of the other module's map.
    auto* source = dynamic_cast<ChordSeq*>(other);
    // Another kind of module, or one without a map, leaves this module's tags in place. Copying
    // from itself needs no new map.
    if (source && source != this && source->chordTagMap)
        if (TaggedMap* tags = source->chordTagMap->cloneInto(MM()))
            ostrel_base::assignRetained(chordTagMap, tags);
}

// May run again on a living module, as a stream read does, so the earlier objects are released
// before new ones are made. The chord library is not touched: it stays until the dispatcher sends
// another or the module ends.
void ChordSeq::initSelf()
{
    MonoNote::initSelf();
    lpadPart = kPartDegree;
    setModuleSize(0);
    releaseAndClear(chordTagMap);
    releaseAndClear(stepPatterns);
    releaseAndClear(defaultPattern);
    chordTagMap = TaggedMap::create(MM());
    // The map and the default pattern have to be retained to be kept, while the list made below is
    // not; deInit releases each of the three once.
    if (chordTagMap)
        chordTagMap->retain();
    stepPatterns = ArrayList::create(MM(), 0, kMaxStepPatterns);
    // Fills the list with empty entries up front, so that a slot exists for every step index below
    // kMaxStepPatterns before any pattern is built.
    for (uint32_t i = 0; stepPatterns && i < kMaxStepPatterns; ++i)
        stepPatterns->add(nullptr);
    defaultPattern = GatePattern::create(MM());
    if (defaultPattern)
        defaultPattern->retain();
}

void ChordSeq::deInit()
{
    releaseAndClear(chordTagMap);
    releaseAndClear(stepPatterns);
    releaseAndClear(defaultPattern);
    releaseAndClear(chordLibrary);
    MonoNote::deInit();
}

void ChordSeq::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    MonoNote::traverse(visitor, arg);
    visitor->visit(chordTagMap, arg);
    visitor->visit(chordLibrary, arg);
    visitor->visit(stepPatterns, arg);
    visitor->visit(defaultPattern, arg);
}

void ChordSeq::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    // The base's read has run initSelf already: a fresh tag map stands until the stored one.
    MonoNote::initFromStream(in, refNum);
    // Steps on to this class's own segment, which follows those of the base classes.
    in->nextSegment();
    Object* read = in->readObjectRefOrDefault(nullptr);
    // A null reference leaves the fresh map in place. So does an object of another class, which is
    // also logged; stored tags then find no name and repairTaggedChords skips their steps.
    if (auto* tags = dynamic_cast<TaggedMap*>(read))
        ostrel_base::assignRetained(chordTagMap, tags);
    else if (read)
        logError("ChordSeq.initFromStream, the chord tags are of the wrong class, left out\n");
    log("ChordSeq.initFromStream\n");
}

// The map itself goes out here and writeToStream adds only a reference to it. The library is not
// stored: initProdData asks for it again and rebuilds the step patterns.
void ChordSeq::writeReferencedObjects(ostrel_base::ObjectOutputStream* out)
{
    MonoNote::writeReferencedObjects(out);
    if (chordTagMap)
        out->writeObject(chordTagMap);
}

void ChordSeq::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    MonoNote::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeObjectRef(chordTagMap);
}

// Has to count the same map that writeReferencedObjects writes, or the announced size and the
// stream would differ.
uint32_t ChordSeq::totalStreamSize() { return MonoNote::totalStreamSize() + ostrel_base::totalStreamSizeOf(chordTagMap); }

// --- the library ---

void ChordSeq::initProdData()
{
    ostrel_base::Domain* domain = getDomain();
    // A module not yet placed in a domain uses the one the caller is running in; with neither, no
    // library is asked for.
    if (!domain)
        domain = ostrel_base::Domain::getCurrentDomain();
    if (domain) {
        // Subscribing comes before asking, so a change made between the two is not missed. The
        // library arrives later as a property change in handleEvent; until then chords cannot be
        // loaded.
        domain->subscribeToProperty(getEntityId(), kChordSeqDispatcherEid, kPropChordLibrary);
        if (auto* request = ostrel_event::PropertyCommand::createGet(MM(), getEntityId(), kChordSeqDispatcherEid,
                                                                      kPropChordLibrary))
            domain->sendEventToTarget(request);
    }
    buildAllStepPatterns();
    MonoNote::initProdData();
}

uint32_t ChordSeq::numChordFamilies() const { return chordLibrary ? chordLibrary->size() : 0; }

// Null stands for no library, a negative index or an entry that is not a family. Callers have to
// test the result.
ChordFamily* ChordSeq::familyAt(int32_t family) const
{
    return chordLibrary && family >= 0 ? dynamic_cast<ChordFamily*>(chordLibrary->get(uint32_t(family))) : nullptr;
}

// Looks up the family the given step has stored; without a library or family the count is 0 and an
// error is logged.
uint32_t ChordSeq::numChordsInCurrFamily(int32_t step)
{
    log("ChordSeq.numChordsInCurrFamily, step: %d\n", int(step));
    if (!chordLibrary) {
        logError("ChordSeq, no chord library, could not load chord!\n");
        return 0;
    }
    ChordFamily* family = familyAt(chordFamily(step));
    if (!family) {
        logError("ChordSeq, no chord family, could not load chord!\n");
        return 0;
    }
    log("ChordSeq.numChordsInCurrFamily, num chords: %d\n", int(family->getNumChords()));
    return family->getNumChords();
}

void ChordSeq::setupChordLibrary(ArrayList* library)
{
    // The dispatcher's answer is made in the dispatcher's memory, which ends with the
    // dispatcher, while the engine keeps its modules until its own end: the module keeps a
    // copy made in its own memory, families, chords and names included.
    auto* own = library ? dynamic_cast<ArrayList*>(library->cloneWithMemoryManager(MM())) : nullptr;
    if (library && !own)
        logError("ChordSeq.setupChordLibrary, could not copy the library\n");
    // A null library or a failed copy clears the previous library too; chords then cannot be
    // loaded until another one arrives.
    ostrel_base::assignRetained(chordLibrary, own);
    if (!chordLibrary)
        return;
    if (!chordTagMap) {
        logError("ChordSeq.setupChordLibrary, no family name map!\n");
        return;
    }
    // Stored family and type are positions in the library, which may be ordered differently now.
    // The tags keep the names, so the presets are put right against the new order.
    if (ArrayList* presets = getPresets())
        for (uint32_t i = 0; i < presets->size(); ++i)
            if (auto* preset = dynamic_cast<Preset*>(presets->get(i)))
                repairTaggedChords(preset);
}

// For each tagged step, looks up the name behind the tag and moves the stored family and type to
// where the library has that chord now. If "Major/Maj7" was stored as family 1, type 2 and now
// sits at family 3, type 0, the step gets 3 and 0. Only these two numbers change; the stored notes
// stay. The caller must have checked that there is a tag map.
void ChordSeq::repairTaggedChords(Preset* preset)
{
    const int32_t sizeAt = commonParamPosition(kSeqSize);
    const int32_t tagAt = chordParamOffset(kChordTag);
    const int32_t familyAt_ = chordParamOffset(kChordFamily);
    const int32_t typeAt = chordParamOffset(kChordType);
    if (sizeAt < 0 || tagAt < 0 || familyAt_ < 0 || typeAt < 0)
        return;
    // The limit keeps a damaged size in a preset from running the loop far beyond any sequence.
    const int32_t size = std::clamp(preset->getParamByOffset(sizeAt).getInt(), 0, 512);
    for (int32_t s = 0; s < size; ++s) {
        const int32_t tag = preset->getIndexedParamByOffset(tagAt, uint32_t(s)).getInt();
        // The default tag is -1: no chord has been named for this step, so there is nothing to
        // compare.
        if (tag < 0)
            continue;
        auto* name = dynamic_cast<String*>(chordTagMap->getItem(tag));
        const char* text = name ? name->getChars() : nullptr;
        // The first slash divides the text, so a chord name may contain one and a family name may
        // not: "Minor/m7/11" gives the family "Minor" and the chord "m7/11".
        const char* slash = text ? std::strchr(text, '/') : nullptr;
        if (!slash) {
            logWarning("ChordSeq, could not find chord: %s\n", text ? text : "");
            continue;
        }
        const std::string familyName(text, size_t(slash - text));
        const char* chordName = slash + 1;
        // True only if both positions exist and both names match exactly; a missing family, chord
        // or name counts as no match.
        auto names = [&](int32_t f, int32_t c) {
            ChordFamily* family = familyAt(f);
            Chord* chord = family && c >= 0 ? family->getChord(uint32_t(c)) : nullptr;
            return family && chord && family->getName() && chord->getName() &&
                   familyName == family->getName()->getChars() &&
                   std::strcmp(chordName, chord->getName()->getChars()) == 0;
        };
        const int32_t f0 = preset->getIndexedParamByOffset(familyAt_, uint32_t(s)).getInt();
        const int32_t c0 = preset->getIndexedParamByOffset(typeAt, uint32_t(s)).getInt();
        // Testing the stored position first saves the search and keeps the choice when the library
        // holds the same names twice.
        if (names(f0, c0))
            continue;
        bool found = false;
        for (uint32_t f = 0; f < numChordFamilies() && !found; ++f) {
            ChordFamily* family = familyAt(int32_t(f));
            // A family of the right name that lacks the chord does not end the search: a later
            // family of the same name is tried as well.
            if (!family || !family->getName() || familyName != family->getName()->getChars())
                continue;
            for (uint32_t c = 0; c < family->getNumChords(); ++c)
                if (names(int32_t(f), int32_t(c))) {
                    preset->setIndexedParamByOffset(familyAt_, uint32_t(s), ParamValue::fromInt(int32_t(f)));
                    preset->setIndexedParamByOffset(typeAt, uint32_t(s), ParamValue::fromInt(int32_t(c)));
                    found = true;
                    break;
                }
        }
        // A chord the library no longer has keeps its old numbers and its notes.
        if (!found)
            logWarning("ChordSeq, could not find chord: %s\n", text);
    }
}

// --- chords ---

void ChordSeq::loadChordByFamilyAndName(int32_t family, int32_t chordIndex, int32_t step)
{
    // Replaces the step's notes, size and tag with those of a library chord. The adjusted notes
    // are not touched, so the caller runs calcAdjustedNotes afterwards. When the library, family,
    // chord or step is missing, an error is logged and the step stays as it was.
    log("ChordSeq.loadChordByFamilyAndName, fam: %d chord %d step: %d\n", int(family), int(chordIndex), int(step));
    if (!chordLibrary) {
        logError("ChordSeq, no chord library, could not load chord!\n");
        return;
    }
    ChordFamily* fam = familyAt(family);
    if (!fam) {
        logError("ChordSeq, no chord family, could not load chord!\n");
        return;
    }
    Chord* chord = chordIndex >= 0 ? fam->getChord(uint32_t(chordIndex)) : nullptr;
    if (!chord || step < 0) {
        logError("ChordSeq, no chord, could not load chord!\n");
        return;
    }
    // A chord longer than the seven notes a step holds keeps its first seven.
    const uint32_t n = std::min(chord->getNumIntervals(), kMaxNotes);
    for (uint32_t k = 0; k < n; ++k) {
        const float offset = float(chord->getInterval(k));
        log(".. offset: %f\n", double(offset));
        storeStepFloat(kChordNote1 + k, step, offset);
    }
    storeStepInt(kChordSize, step, int32_t(n));
    // Clears what a longer chord left behind: going from five notes to three overwrites the last
    // four slots.
    for (uint32_t k = n; k < kMaxNotes; ++k)
        storeStepFloat(kChordNote1 + k, step, kUnusedNote);
    if (!chordTagMap)
        return;
    // The step's former tag is taken out before the new one goes in; otherwise each load would
    // leave its name behind in the map.
    const int32_t oldTag = chordTag(step);
    if (oldTag >= 0)
        chordTagMap->removeTag(oldTag);
    char name[kChordNameBytes];
    // The same "family/chord" form that repairTaggedChords takes apart later. A missing name
    // leaves its side of the slash empty.
    std::snprintf(name, sizeof name, "%s/%s", fam->getName() ? fam->getName()->getChars() : "",
                  chord->getName() ? chord->getName()->getChars() : "");
    const int32_t tag = chordTagMap->addItem(String::create(MM(), name));
    storeStepInt(kChordTag, step, tag);
}

// Reshapes the first n notes in place and expects them in ascending order. Inversion comes first
// and spacing works on its result; only one of the two inversion loops runs, depending on the
// sign.
void ChordSeq::voiceChordNotes(float* notes, int32_t n, int32_t inversion, int32_t spacing)
{
    if (n <= 0)
        return;
    for (int32_t r = 0; r < inversion; ++r) {
        float f = notes[0];
        // Searches upwards for the first note that passes the top once raised an octave. With 0,
        // 4, 7 that is 0, giving 4, 7, 12. With 0, 4, 7, 14 it is 4, since 12 stays below 14,
        // giving 4, 7, 14, 16.
        for (int32_t j = 0; j < n; ++j)
            if (notes[j] + 12.0f > notes[n - 1]) {
                f = notes[j] + 12.0f;
                break;
            }
        // The lowest note is shifted out and the raised one takes the top place, so the count and
        // the ascending order are kept for the next round.
        std::copy(notes + 1, notes + n, notes);
        notes[n - 1] = f;
    }
    for (int32_t r = 0; r < -inversion; ++r) {
        float f = notes[n - 1];
        // The mirror image, from the top down: 0, 4, 7 finds 7 - 12 = -5 and becomes -5, 0, 4.
        for (int32_t j = n - 1; j >= 0; --j)
            if (notes[j] - 12.0f < notes[0]) {
                f = notes[j] - 12.0f;
                break;
            }
        // Copied from the back because the ranges overlap to the right; copying forward would
        // repeat the first note throughout.
        std::copy_backward(notes, notes + n - 1, notes + n);
        notes[0] = f;
    }
    // Each unit of spacing lifts one more note by an octave, from the top down, and the lowest
    // stays. For 0, 4, 7, spacing 1 gives 0, 4, 19 and spacing 2 gives 0, 16, 19; after that the
    // round starts again an octave higher. A single note skips the loop, so n - 1 is not zero in
    // the division.
    for (int32_t k = 1; k < n; ++k)
        notes[k] += 12.0f * float((spacing + k - 1) / (n - 1));
}

// Turns the stored chord of a step into the adjusted notes: inversion and spacing first, then the
// shift by scale degree and octave. The chord notes are only read, so it can be repeated without
// adding up.
void ChordSeq::calcAdjustedNotes(int32_t step)
{
    if (step < 0)
        return;
    const int32_t degree = chordDegree(step);
    const int32_t inversion = chordSeqLimit(chordInt(kChordInversion, step), kMinInversion, kMaxInversion);
    const int32_t n = chordSize(step);
    const int32_t spacing = chordSeqLimit(chordInt(kChordSpacing, step), 0, kMaxSpacing);
    const int32_t octave = chordSeqLimit(chordInt(kOctaveOffset, step), kMinOctaveOffset, kMaxOctaveOffset);
    // An empty chord still has to write all its slots, or the previous chord's adjusted notes
    // would remain.
    if (n == 0) {
        for (uint32_t k = 0; k < kMaxNotes; ++k)
            setStepFloat(kChordAdjNote1 + k, step, kUnusedNote);
        return;
    }
    float notes[kMaxNotes];
    for (int32_t k = 0; k < n; ++k) {
        const float v = chordNote(k, step);
        // A damaged note (not a number) counts as the root.
        notes[k] = std::isnan(v) ? 0.0f : v;
    }
    voiceChordNotes(notes, n, inversion, spacing);
    const float sd = float(ScaleHelpers::getDegreeSemitones(degree + 1, intAtOffset(chordParamOffset(kQuantizeMode))));
    const float o = 12.0f * float(octave);
    // Notes 0, 4, 7 with a degree offset of 7 and an octave of -1 become -5, -1, 2. They are
    // relative to the root; the key is not added here.
    for (int32_t k = 0; k < n; ++k)
        setStepFloat(kChordAdjNote1 + uint32_t(k), step, notes[k] + sd + o);
    for (int32_t k = n; k < int32_t(kMaxNotes); ++k)
        setStepFloat(kChordAdjNote1 + uint32_t(k), step, kUnusedNote);
}

// Counts the chord's notes that lie outside the scale when it is built on the degree, so 0 is a
// perfect fit and lower is better. The degree counts from 1 here, unlike the stored one.
int32_t ChordSeq::scaleScoreForChord(Chord* chord, int32_t degree, int32_t scale)
{
    if (!chord)
        return kNoFitScore;
    log("ChordSeq.scaleScoreForChord, num intervals: %d\n", int(chord->getNumIntervals()));
    const float so = float(ScaleHelpers::getDegreeSemitones(degree, scale));
    int32_t score = 0;
    for (uint32_t i = 0; i < chord->getNumIntervals(); ++i) {
        const float co = float(chord->getInterval(i));
        // Both the note and the scale are based on 60, so the key does not matter. On the second
        // degree of a major scale, 0, 4, 7 gives 62, 66, 69: 66 is moved and the score is 1, while
        // 0, 3, 7 scores 0.
        const float tp = co + so + 60.0f;
        const float qp = ScaleHelpers::quantizeNoteToScale(scale, 60, tp);
        log("ChordSeq.scaleScoreForChord, i: %d co: %f so: %f tp: %f qp: %f\n", int(i), double(co), double(so),
            double(tp), double(qp));
        if (qp != tp)
            ++score;
    }
    return score;
}

// Answers the index of the family's best chord, or -1 when the family is missing or offers none.
// With automatic fitting off, or without a library, the answer is 0, which callers take as a found
// index.
int32_t ChordSeq::findChordWithBestFit(int32_t family, int32_t degree, int32_t scale)
{
    log("ChordSeq.findChordWithBestFit, fam idx: %d deg: %d quant: %d\n", int(family), int(degree), int(scale));
    if (intAtOffset(chordParamOffset(kAutoFit)) == 0 || !chordLibrary)
        return 0;
    ChordFamily* fam = familyAt(family);
    if (!fam || !fam->getChords()) {
        logWarning("ChordSeq.findChordWithBestFit, no chordfam at: %d\n", int(family));
        return -1;
    }
    int32_t best = -1;
    int32_t bestScore = kNoFitScore;
    for (uint32_t i = 0; i < fam->getNumChords(); ++i) {
        const int32_t score = scaleScoreForChord(fam->getChord(i), degree, scale);
        // A perfect fit ends the search. As a later chord must be strictly better to win, ties go
        // to the earlier one: scores 2, 1, 1 choose index 1.
        if (score == 0)
            return int32_t(i);
        if (score < bestScore) {
            bestScore = score;
            best = int32_t(i);
        }
    }
    log("ChordSeq.findChordWithBestFit, best index: %d\n", int(best));
    return best;
}

// Chooses a type for the step's stored family and degree. Storing it sets off the load and the
// voicing through the Chord Type case of paramWasSet. When nothing fits, a changed family falls
// back to type 0, since the old number belonged to another list; a changed degree keeps its chord
// and only has to be voiced here.
void ChordSeq::fitAndSetType(int32_t step, bool zeroWhenNone)
{
    const int32_t fit = findChordWithBestFit(chordFamily(step), chordDegree(step) + 1,
                                             intAtOffset(chordParamOffset(kQuantizeMode)));
    if (fit >= 0)
        setStepInt(kChordType, step, fit);
    else if (zeroWhenNone)
        setStepInt(kChordType, step, 0);
    else
        calcAdjustedNotes(step);
}

// Runs over the current sequence length only; steps beyond it are voiced when seqSizeChanged
// brings them in.
void ChordSeq::voiceAllSteps()
{
    const int32_t size = seqSize();
    for (int32_t s = 0; s < size; ++s)
        calcAdjustedNotes(s);
}

int32_t ChordSeq::getTransposeBaseNote() { return intAtOffset(chordParamOffset(kKey)) + 60; }

int32_t ChordSeq::getMidiTranspose()
{
    const int32_t held = getMidiTransposeNote();
    // With a key of 2 the base note is 62, so holding 64 transposes by 2. A negative held note
    // means none, and nothing is transposed.
    return held >= 0 ? held - getTransposeBaseNote() : 0;
}

// The step's scale degree alone in semitones; inversion, spacing and octave offset are in the
// adjusted notes. The second argument is not used.
float ChordSeq::getOutputInterval(int32_t step, float)
{
    return float(ScaleHelpers::getDegreeSemitones(chordDegree(step) + 1, intAtOffset(chordParamOffset(kQuantizeMode))));
}

ostrel_base::String* ChordSeq::getGeneratorKey() { return String::create(MM(), kGeneratorKey); }

// --- events ---

void ChordSeq::handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2)
{
    if (!event)
        return;
    // Only the library property is taken here, even when its value is no list; other property
    // changes go on to the base.
    if (event->getType() == kPropertyChanged) {
        auto* message = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event);
        if (message && message->getPropertyId() == kPropChordLibrary) {
            auto* library = dynamic_cast<ArrayList*>(message->getValueObject());
            if (library)
                setupChordLibrary(library);
            else
                logWarning("ChordSeq, the chord library property carries no list\n");
            return;
        }
    }
    if (event->getType() == kClearIntervalsEvent) {
        // The pitch rows: degree, type, inversion, spacing and octave back to 0, the chord
        // notes kept, every step voiced again.
        ++carryDepth;
        // The raised carryDepth sends each change straight to the base in paramWasSet. Without it,
        // setting the types to 0 would load the first chord of the family over the notes that are
        // to be kept.
        for (uint32_t id : {kChordDegree, kChordType, kChordInversion, kChordSpacing, kOctaveOffset})
            setAllStepsInt(id, 0);
        --carryDepth;
        // Needed because the changes above skipped their own voicing; once at the end replaces
        // five passes.
        voiceAllSteps();
        return;
    }
    if (event->getType() == kNeutralTimingEvent) {
        const int32_t mode = intAtOffset(chordParamOffset(kTimingEditMode));
        // Only this combination resets the arp values and rebuilds the patterns. In any other mode
        // the event falls through to the base's handling.
        if (mode == 4 && arpMode() != 0) {
            setAllStepsFloat(kArpStepValue, 0.0f);
            buildAllStepPatterns();
            return;
        }
    }
    MonoNote::handleEvent(event, result1, result2);
}

// --- parameter changes ---

void ChordSeq::paramWasSet(uint32_t paramId, uint32_t index, const ParamValue& oldValue, const ParamValue& newValue)
{
    // Brings dependent values up to date after a change: degree and family lead to a type, the
    // type loads notes, size and tag, and those lead to the adjusted notes. The base is told last,
    // whichever case ran, so a new case should leave by break and not by return.
    const int32_t step = int32_t(index);
    // Set while a caller changes whole rows and does the dependent work itself afterwards.
    if (carryDepth > 0) {
        MonoNote::paramWasSet(paramId, index, oldValue, newValue);
        return;
    }
    switch (paramId) {
    case kKey:
    case kOctave:
        voiceAllSteps();
        break;
    case kQuantizeMode: {
        const int32_t size = seqSize();
        for (int32_t s = 0; s < size; ++s) {
            // Uses the new scale from the event for every step. A step for which no chord is found
            // keeps the one it has.
            const int32_t fit = findChordWithBestFit(chordFamily(s), chordDegree(s) + 1, newValue.getInt());
            if (fit >= 0)
                setStepInt(kChordType, s, fit);
        }
        break;
    }
    case kTimingEditMode:
        if (newValue.getInt() == 4)
            setIndexedParamChanged(kArpStepValue, 0);
        break;
    case kChordDegree:
        log("ChordSeq, kParamChordDegree: %d\n", int(newValue.getInt()));
        fitAndSetType(step, false);
        break;
    case kChordType:
        // Loading has to come before voicing, which reads the notes and the size just stored.
        loadChordByFamilyAndName(chordFamily(step), newValue.getInt(), step);
        calcAdjustedNotes(step);
        break;
    case kChordFamily: {
        log("ChordSeq, set family: %d\n", int(newValue.getInt()));
        // Without a library no type can be chosen for the new family, so type and notes stay and
        // selected steps are not changed either.
        if (!chordLibrary)
            break;
        fitAndSetType(step, true);
        // A change made while another edit is spreading stops here; otherwise each selected step
        // would start the same round again.
        if (inStepEdit())
            break;
        StepEditScope scope(this);
        const int32_t selectAt = commonParamPosition(kStepSelect);
        const int32_t size = seqSize();
        for (int32_t s = 0; s < size && selectAt >= 0; ++s) {
            // The edited step has been handled already, and steps that are not selected keep their
            // family.
            if (s == step || getIndexedIntParamByOffset(selectAt, uint32_t(s)) == 0)
                continue;
            // Written quietly, so the fitting is called by hand on the next line.
            setParamQuiet(kChordFamily, uint32_t(s), newValue);
            fitAndSetType(s, true);
        }
        break;
    }
    case kChordInversion:
    case kChordSpacing:
    case kOctaveOffset: {
        calcAdjustedNotes(step);
        if (inStepEdit())
            break;
        // The three parameters share this code but not their range; the limits must match the ones
        // calcAdjustedNotes applies when it reads them.
        const int32_t lo = paramId == kChordInversion ? kMinInversion : paramId == kChordSpacing ? 0 : kMinOctaveOffset;
        const int32_t hi = paramId == kChordInversion ? kMaxInversion
                           : paramId == kChordSpacing ? kMaxSpacing
                                                      : kMaxOctaveOffset;
        // Selected steps move by the same amount and do not take over the value: a change from 1
        // to 3 reaches them as +2, held within lo and hi.
        applyDeltaToSelectedStepsInt(paramId, step, oldValue.getInt(), newValue.getInt(), lo, hi);
        break;
    }
    case kArpStepValue:
        // The step's gate pattern is built from this value, so it is renewed before the change
        // spreads to the selection.
        buildStepPattern(step);
        if (!inStepEdit())
            applyDeltaToSelectedSteps(kArpStepValue, step, oldValue.getFloat(), newValue.getFloat(), -1.0f, 1.0f);
        break;
    case kArpMode:
        // The row to refresh depends on the mode: the arp values when it is on, the divide values
        // when it is 0. All patterns follow, as the mode concerns every step.
        setIndexedParamChanged(newValue.getInt() != 0 ? kArpStepValue : kDivide, 0);
        buildAllStepPatterns();
        break;
    default:
        break;
    }
    MonoNote::paramWasSet(paramId, index, oldValue, newValue);
}

// Gives this class's per-step arrays the same length as the base's. A new per-step parameter must
// be listed in kChordSeqStepArrays, or its array is not resized here and new steps miss their
// default.
void ChordSeq::sizeStepArrays(ModuleMeta* own, uint32_t size)
{
    MonoNote::sizeStepArrays(own, size);
    for (uint32_t id : kChordSeqStepArrays)
        if (ParamMeta* p = own->getParamMetaById(id))
            p->setArraySize(size);
}

void ChordSeq::seqSizeChanged(int32_t oldSize, int32_t newSize)
{
    log("ChordSeq, setSeqSize: %d, prevMaxSteps: %d newMaxSteps: %d\n", int(newSize), int(oldSize), int(newSize));
    MonoNote::seqSizeChanged(oldSize, newSize);
    if (newSize > oldSize) {
        // While the scope is held, setting a new step's arp value does not spread to the selected
        // steps.
        StepEditScope scope(this);
        ModuleMeta* meta = getModuleMeta();
        // Going from 16 to 32 steps fills 16 to 31 and leaves the earlier ones alone. A shorter
        // sequence changes no step values here.
        for (int32_t s = oldSize; s < newSize; ++s) {
            // A new step starts as the definition's (the root, a major third and a fifth).
            for (uint32_t id : kChordSeqStepArrays)
                if (ParamMeta* p = meta ? meta->getParamMetaById(id) : nullptr)
                    setParamQuiet(id, uint32_t(s), p->getDefaultValue());
            setStepFloat(kArpStepValue, s, 0.0f);
            // Voiced last, once all the defaults it reads are in place.
            calcAdjustedNotes(s);
        }
    }
    // Runs for shorter sequences too, so the patterns match the new length either way.
    buildAllStepPatterns();
}

} // namespace ostrel_module
