/*
 * Describes a module's audio layout as a name plus a list of input busses and a list of output
 * busses, where each list entry is an Integer holding that bus's channel count. Configurations are
 * built directly from counts, or derived from a plug-in's channel capabilities through a constant
 * table: the bus counts pick a layout, the channel counts pick a case in it, and the case's
 * recipes are evaluated into configurations added to the caller's list. The object retains its
 * name and lists, and can clone, traverse and stream them. Lists read from a stream are checked
 * against the bus and channel limits before they are kept.
 */
#include "model/framework/ModuleIoConfig.h"

#include "base/ArrayList.h"
#include "base/Integer.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/String.h"
#include "base/Visitor.h"

#include <cstdio>
#include <initializer_list>

namespace ostrel_model {

using namespace ostrel_base;

// --- creation ---

ArrayList* ModuleIoConfig::busList(MemoryManager* mm, uint32_t count, uint32_t channels, uint32_t capacity)
{
    // No busses is stored as a null list, not an empty one; the bus count getters and channelsAt
    // read null as 0.
    if (count == 0)
        return nullptr;
    ArrayList* list = ArrayList::create(mm, capacity);
    // The list is tested in the loop condition, so a failed creation falls through and returns
    // null. A count of 3 with 2 channels gives the entries 2, 2, 2.
    for (uint32_t i = 0; list && i < count; ++i)
        list->add(Integer::create(mm, int32_t(channels)));
    return list;
}

// The arguments go through the retaining setters. A null name or list is accepted and leaves that
// field empty.
ModuleIoConfig* ModuleIoConfig::create(MemoryManager* mm, String* name, ArrayList* inputBuses,
                                       ArrayList* outputBuses)
{
    ModuleIoConfig* config = ostrel_base::create<ModuleIoConfig>(mm);
    if (!config)
        return nullptr;
    config->setName(name);
    config->setInputBuses(inputBuses);
    config->setOutputBuses(outputBuses);
    return config;
}

// Both sides get exactly one bus, even when a channel count is 0. A "No Input" configuration made
// here therefore reports one input bus of 0 channels, whereas createforMulti with 0 input busses
// reports none.
ModuleIoConfig* ModuleIoConfig::createWithChannels(MemoryManager* mm, const char* nameText, uint32_t inputChannels,
                                                   uint32_t outputChannels)
{
    return create(mm, String::create(mm, nameText), busList(mm, 1, inputChannels, 1),
                  busList(mm, 1, outputChannels, 1));
}

// All busses of one side share the same channel count; mixed widths have to be built as lists and
// passed to create.
ModuleIoConfig* ModuleIoConfig::createforMulti(MemoryManager* mm, const char* nameText, uint32_t numInputBuses,
                                               uint32_t inputChannels, uint32_t numOutputBuses,
                                               uint32_t outputChannels)
{
    ModuleIoConfig* config =
        create(mm, String::create(mm, nameText), busList(mm, numInputBuses, inputChannels, numInputBuses),
               busList(mm, numOutputBuses, outputChannels, numOutputBuses));
    if (config)
        config->log("ModuleIoConfig createforMulti, config: %p num out busses: %d outBusses: %p\n",
                    static_cast<void*>(config), int(numOutputBuses), static_cast<void*>(config->outputBuses));
    return config;
}

// --- configurations from a plug-in's channel capabilities ---

namespace {

// What one channel-capability record is judged by: its input and output channel counts
// (negative: "up to") and the unit's bus counts with their writable flags.
struct Counts {
    // Held in 64 bits so that negating the lowest 32-bit value in negIn or negOut cannot overflow.
    int64_t in, out;
    int64_t numIn, numOut;
    bool inWritable, outWritable;
};

using Number = int64_t (*)(const Counts&);
using Test = bool (*)(const Counts&);

// One configuration to make: one bus each way (createWithChannels) or many (createforMulti);
// the name format takes up to two numbers.
struct Recipe {
    // When false, the two bus fields are null and not consulted, because the bus count is then 1
    // each way.
    bool multi;
    const char* format;
    // These are functions and not plain numbers, since most depend on the record being judged;
    // they are evaluated when the configuration is made.
    Number inBuses, inChannels, outBuses, outChannels;
    Number nameA, nameB;
};

// One line of a layout: when the channel counts fit, the configurations it makes, in order.
struct Case {
    Test when;
    const char* note; // logged when the case applies (the writable-bus layouts say which fits)
    // The array has a fixed size and recipeCount says how many entries are filled. Keep the two in
    // step: an entry beyond those filled has a null format, which must not reach snprintf.
    Recipe recipes[3];
    uint32_t recipeCount;
};

// A bus-count layout and its lines; the first layout whose bus counts fit decides, and within
// it the first line whose channel counts fit. No fitting line: `failure` is logged.
struct Layout {
    Test busses;
    // Raise this bound when a layout needs more lines, and set caseCount to match; the unused
    // entries have a null test that would crash if called.
    Case cases[5];
    uint32_t caseCount;
    const char* failure;
};

// The numbers filled in are the record's channel counts, in then out, and not the unit's bus
// counts.
constexpr const char* kUnexpected = "ModuleIoConfig, unexpected channel config: numIn: %d numOut: %d\n";
constexpr const char* kUnexpectedFixedBusses = "ModuleIoConfig, (kkk) unexpected channel config: numIn: %d numOut: %d\n";

// Constants take the same signature as the derived counts below, so that a recipe can hold either
// in the same field.
constexpr int64_t zero(const Counts&) { return 0; }
constexpr int64_t one(const Counts&) { return 1; }
constexpr int64_t two(const Counts&) { return 2; }
constexpr int64_t three(const Counts&) { return 3; }
constexpr int64_t numIn(const Counts& c) { return c.numIn; }
constexpr int64_t numOut(const Counts& c) { return c.numOut; }
constexpr int64_t negIn(const Counts& c) { return -c.in; }
constexpr int64_t negOut(const Counts& c) { return -c.out; }
constexpr int64_t halfIn(const Counts& c) { return c.in / 2; }
constexpr int64_t halfOut(const Counts& c) { return c.out / 2; }
// Turns an "up to" maximum into stereo busses: -16 becomes 16 and then 8. The cases using it test
// for a negative even count first, so the halving is exact.
constexpr int64_t negHalfIn(const Counts& c) { return -c.in / 2; }
constexpr int64_t negHalfOut(const Counts& c) { return -c.out / 2; }

// Comparing the remainder with 0 also works for negative counts, where an odd number leaves -1 and
// not 1.
constexpr bool even(int64_t n) { return n % 2 == 0; }

// The bus fields stay null as the count is fixed at 1, and so do the name numbers, since these
// formats have no placeholders.
constexpr Recipe oneBus(Number inChannels, Number outChannels, const char* format)
{
    return Recipe{false, format, nullptr, inChannels, nullptr, outChannels, nullptr, nullptr};
}

// The second name number is optional; a format with one placeholder leaves it null.
constexpr Recipe multi(Number inBuses, Number inChannels, Number outBuses, Number outChannels, const char* format,
                       Number nameA, Number nameB = nullptr)
{
    return Recipe{true, format, inBuses, inChannels, outBuses, outChannels, nameA, nameB};
}

constexpr Recipe kNoInStereoOut = oneBus(zero, two, "No Input, 1 Stereo Output");

// Order matters in both levels. The layout for one fixed bus each way stands before the general
// fixed one, which would match it too, and a chosen layout is final even if none of its lines fit.
// For example, one writable bus each way with -16 in and -16 out yields 1 stereo, 8 stereo and 16
// mono busses per side, in that order. One writable output bus, no input and -16 out yields 1
// stereo output, then 8.
constexpr Layout kLayouts[] = {
    // No input, one output bus of fixed count.
    {[](const Counts& c) { return c.numIn == 0 && c.numOut == 1 && !c.outWritable; },
     {{[](const Counts& c) { return c.out == 2; }, nullptr, {kNoInStereoOut}, 1},
      {[](const Counts& c) { return c.out == 1; }, nullptr, {oneBus(zero, one, "No Input, 1 Mono Output")}, 1},
      // An even count is split into stereo busses; 0 and "up to" counts give no bus at all
      // and are refused like any other unexpected record.
      {[](const Counts& c) { return c.out > 0 && even(c.out); },
       nullptr,
       {multi(zero, zero, halfOut, two, "No Input, %d Stereo Outputs", halfOut)},
       1}},
     3,
     kUnexpected},
    // No input, several output busses of fixed count.
    {[](const Counts& c) { return c.numIn == 0 && c.numOut >= 2 && !c.outWritable; },
     {{[](const Counts& c) { return c.out == 2; },
       nullptr,
       {multi(zero, zero, numOut, two, "No Input, %d Stereo Outputs", numOut)},
       1},
      {[](const Counts& c) { return c.out == 1; },
       nullptr,
       {multi(zero, zero, numOut, one, "No Input, %d Mono Outputs", numOut)},
       1}},
     2,
     kUnexpected},
    // No input, output bus count writable.
    {[](const Counts& c) { return c.numIn == 0 && c.numOut >= 1 && c.outWritable; },
     {{[](const Counts& c) { return c.out < 0 && even(c.out) && c.numOut == 1; },
       nullptr,
       {kNoInStereoOut, multi(zero, zero, negHalfOut, two, "No Input, %d Stereo Outputs", negHalfOut)},
       2},
      {[](const Counts& c) { return c.out < 0 && even(c.out); },
       nullptr,
       {multi(zero, zero, numOut, two, "No Input, %d Stereo Outputs", numOut),
        multi(zero, zero, negHalfOut, two, "No Input, %d Stereo Outputs", negHalfOut)},
       2},
      {[](const Counts& c) { return c.out == 2; },
       nullptr,
       {kNoInStereoOut, multi(zero, zero, numOut, two, "No Input, %d Stereo Outputs", numOut)},
       2}},
     3,
     kUnexpected},
    // One bus each way, both counts fixed.
    {[](const Counts& c) { return c.numIn == 1 && c.numOut == 1 && !c.inWritable && !c.outWritable; },
     {{[](const Counts& c) { return c.in == 1 && c.out == 1; },
       nullptr,
       {oneBus(one, one, "1 Mono Input, 1 Mono Output")},
       1},
      {[](const Counts& c) { return c.in == 2 && c.out == 2; },
       nullptr,
       {oneBus(two, two, "1 Stereo Input, 1 Stereo Output")},
       1},
      {[](const Counts& c) { return c.in == 1 && c.out == 2; },
       nullptr,
       {oneBus(one, two, "1 Mono Input, 1 Stereo Output")},
       1}},
     3,
     kUnexpected},
    // Busses both ways, counts fixed.
    {[](const Counts& c) { return c.numIn >= 1 && c.numOut >= 1 && !c.inWritable && !c.outWritable; },
     {{[](const Counts& c) { return c.in == 1 && c.out == 1; },
       nullptr,
       {multi(numIn, one, numOut, one, "%d Mono Inputs, %d Mono Outputs", numIn, numOut)},
       1},
      {[](const Counts& c) { return c.in == 2 && c.out == 2; },
       nullptr,
       {multi(numIn, two, numOut, two, "%d Stereo Inputs, %d Stereo Outputs", numIn, numOut)},
       1},
      {[](const Counts& c) { return c.numIn == 1 && c.numOut == 3; },
       nullptr,
       {multi(one, one, three, two, "%d Mono Inputs, %d Stereo Outputs", one, three)},
       1},
      {[](const Counts& c) { return c.in == -1 && c.out == 2; },
       nullptr,
       {multi(numIn, two, numOut, two, "%d Stereo Inputs, %d Stereo Outputs", numIn, numOut)},
       1},
      {[](const Counts& c) { return c.in == -1 && c.out == 1; },
       nullptr,
       {multi(numIn, one, numOut, one, "%d Mono Inputs, %d Mono Outputs", numIn, numOut)},
       1}},
     5,
     kUnexpectedFixedBusses},
    // One bus each way, both counts writable.
    {[](const Counts& c) { return c.numIn == 1 && c.numOut == 1 && c.inWritable && c.outWritable; },
     {{[](const Counts& c) { return c.in == c.out && c.in < 0 && even(c.in); },
       "same maximum in and out",
       {oneBus(two, two, "1 Stereo Input, 1 Stereo Output"),
        multi(negHalfIn, two, negHalfIn, two, "%d Stereo Inputs & Outputs", negHalfIn),
        multi(negIn, one, negIn, one, "%d Mono Inputs & Outputs", negIn)},
       3},
      // Each side gets what its own maximum allows: the output busses follow the output count.
      {[](const Counts& c) { return c.in != c.out && c.in < 0 && c.out < 0 && even(c.in) && even(c.out); },
       "different maximum in and out",
       {multi(negHalfIn, two, negHalfOut, two, "%d Stereo Inputs & %d Stereo Outputs", negHalfIn, negHalfOut),
        multi(negIn, one, negOut, one, "%d Mono Inputs & %d Mono Outputs", negIn, negOut)},
       2},
      {[](const Counts& c) { return c.in > 0 && c.out > 0 && even(c.in) && even(c.out); },
       "fixed channels in and out",
       {multi(halfIn, two, halfOut, two, "%d Stereo Inputs, %d Stereo Outputs", halfIn, halfOut)},
       1}},
     3,
     kUnexpected},
};

// Returns null when no layout matches, for instance when inputs exist and only one side's bus
// count is writable, or when there is no output bus. The result points into the constant table and
// is not owned by the caller.
const Layout* layoutFor(const Counts& counts)
{
    for (const Layout& layout : kLayouts)
        if (layout.busses(counts))
            return &layout;
    return nullptr;
}

// Stops at caseCount and not at the array's end, since the entries after it have no test to call.
const Case* caseFor(const Layout& layout, const Counts& counts)
{
    for (uint32_t i = 0; i < layout.caseCount; ++i)
        if (layout.cases[i].when(counts))
            return &layout.cases[i];
    return nullptr;
}

// A missing function counts as 0, which lets recipes leave out numbers they do not use.
int64_t valueOf(Number number, const Counts& counts) { return number ? number(counts) : 0; }

// Busses and channels a configuration may ask for; the bus count 0 leaves a side empty.
bool withinLimits(int64_t buses, int64_t channels)
{
    return buses >= 0 && buses <= ModuleIoConfig::kMaxBuses && channels >= 0 &&
           channels <= ModuleIoConfig::kMaxBusChannels;
}

} // namespace

// Appends to the list and never clears it, so the results of several capability records can be
// gathered by calling this once per record. A record that fits nothing leaves the list unchanged.
void ModuleIoConfig::addConfigsForChannelInfo(MemoryManager* mm, ArrayList* list, const ChannelInfo& channelInfo,
                                              uint32_t numInputBuses, bool inputBusCountWritable,
                                              uint32_t numOutputBuses, bool outputBusCountWritable)
{
    if (!list)
        return;
    // The initialiser is positional: channels in and out, busses in and out, then the two flags,
    // matching the field order of Counts.
    const Counts counts{channelInfo.inChannels, channelInfo.outChannels, numInputBuses,
                        numOutputBuses,        inputBusCountWritable,   outputBusCountWritable};
    const Layout* layout = layoutFor(counts);
    const Case* fit = layout ? caseFor(*layout, counts) : nullptr;
    if (!fit) {
        // Without a layout there is no failure text of its own to use, so the general message
        // stands in.
        list->logError(layout ? layout->failure : kUnexpected, int(counts.in), int(counts.out));
        return;
    }
    if (fit->note)
        list->log("ModuleIoConfig, writable busses, %s: numIn: %d numOut: %d\n", fit->note, int(counts.in),
                  int(counts.out));
    for (uint32_t i = 0; i < fit->recipeCount; ++i) {
        const Recipe& recipe = fit->recipes[i];
        // A one-bus recipe has null bus functions, which valueOf would turn into 0, so the 1 has
        // to be supplied here.
        const int64_t inBuses = recipe.multi ? valueOf(recipe.inBuses, counts) : 1;
        const int64_t outBuses = recipe.multi ? valueOf(recipe.outBuses, counts) : 1;
        const int64_t inChannels = valueOf(recipe.inChannels, counts);
        const int64_t outChannels = valueOf(recipe.outChannels, counts);
        // Checked while the numbers are still signed and wide; after the casts below a negative
        // count would look like a huge one.
        if (!withinLimits(inBuses, inChannels) || !withinLimits(outBuses, outChannels)) {
            list->logError("ModuleIoConfig, more busses than a module can hold (in: %lld out: %lld), config "
                           "skipped: numIn: %d numOut: %d\n",
                           static_cast<long long>(inBuses), static_cast<long long>(outBuses), int(counts.in),
                           int(counts.out));
            // Only this recipe is dropped. A mono recipe needs twice the busses of its stereo
            // counterpart, so it may exceed the limit while the stereo one is kept.
            continue;
        }
        char name[128];
        // Both numbers are passed whatever the format holds, as surplus arguments are ignored.
        // With -16 in and -8 out on writable busses, the first name is "8 Stereo Inputs & 4 Stereo
        // Outputs". A new format may use at most two %d.
        snprintf(name, sizeof name, recipe.format, int(valueOf(recipe.nameA, counts)),
                 int(valueOf(recipe.nameB, counts)));
        ModuleIoConfig* config =
            recipe.multi ? createforMulti(mm, name, uint32_t(inBuses), uint32_t(inChannels), uint32_t(outBuses),
                                          uint32_t(outChannels))
                         : createWithChannels(mm, name, uint32_t(inChannels), uint32_t(outChannels));
        // A configuration that could not be created is left out, so no null entry gets into the
        // list from here.
        if (config)
            list->add(config);
    }
}

// --- fields ---

void ModuleIoConfig::setName(String* value) { assignRetained(name, value); }
void ModuleIoConfig::setInputBuses(ArrayList* value) { assignRetained(inputBuses, value); }
void ModuleIoConfig::setOutputBuses(ArrayList* value) { assignRetained(outputBuses, value); }

uint32_t ModuleIoConfig::getNumInputBuses() const { return inputBuses ? inputBuses->size() : 0; }
uint32_t ModuleIoConfig::getNumOutputBuses() const { return outputBuses ? outputBuses->size() : 0; }

namespace {

// Answers 0 for a missing list, an entry that is not an Integer, and a negative count, so a result
// of 0 does not prove that the bus exists.
uint32_t channelsAt(ArrayList* list, uint32_t index)
{
    if (!list)
        return 0;
    auto* channels = dynamic_cast<Integer*>(list->get(index));
    return channels && channels->getValue() > 0 ? uint32_t(channels->getValue()) : 0;
}

} // namespace

uint32_t ModuleIoConfig::getInputBusChannels(uint32_t index) const { return channelsAt(inputBuses, index); }
uint32_t ModuleIoConfig::getOutputBusChannels(uint32_t index) const { return channelsAt(outputBuses, index); }

// --- Object operations ---

void ModuleIoConfig::deInit()
{
    // The held objects are released before the base class finishes its own part of the teardown.
    releaseAndClear(name);
    releaseAndClear(inputBuses);
    releaseAndClear(outputBuses);
    Object::deInit();
}

void ModuleIoConfig::traverse(Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(name, arg);
    visitor->visit(inputBuses, arg);
    visitor->visit(outputBuses, arg);
}

// Makes a deep copy: the name and both lists are cloned, so replacing entries in the copy's lists
// does not alter this object's. Fields that are null here stay null in the copy.
Object* ModuleIoConfig::clone()
{
    ModuleIoConfig* copy = ostrel_base::create<ModuleIoConfig>(MM());
    if (!copy)
        return nullptr;
    if (name)
        copy->setName(static_cast<String*>(name->clone()));
    if (inputBuses)
        copy->setInputBuses(static_cast<ArrayList*>(inputBuses->clone()));
    if (outputBuses)
        copy->setOutputBuses(static_cast<ArrayList*>(outputBuses->clone()));
    log("ModuleIoConfig.clone, orig: %p clone: %p, outputBusses: %p clone: %p\n", static_cast<void*>(this),
        static_cast<void*>(copy), static_cast<void*>(outputBuses), static_cast<void*>(copy->outputBuses));
    return copy;
}

// The empty text replaces a missing name because a null pointer must not be passed for %s.
void ModuleIoConfig::print() { log("ModuleIoConfig: %s\n", name ? name->getChars() : ""); }

// --- stream form ---

ArrayList* ModuleIoConfig::checkedBuses(ArrayList* list, const char* direction)
{
    // A missing list is valid and means no busses, so it passes without a message.
    if (!list)
        return nullptr;
    // The sign is tested before the cast, since a negative value would turn into a large unsigned
    // one. 0 is allowed: createWithChannels stores it for a side without channels.
    auto usable = [](Object* entry) {
        auto* channels = dynamic_cast<Integer*>(entry);
        return channels && channels->getValue() >= 0 && uint32_t(channels->getValue()) <= kMaxBusChannels;
    };
    const uint32_t n = list->size();
    // A list with nothing to correct is returned as it is, and a new one is built only when an
    // entry or the length is wrong. The scan ends at the first bad entry.
    bool clean = n <= kMaxBuses;
    for (uint32_t i = 0; clean && i < n; ++i)
        clean = usable(list->get(i));
    if (clean)
        return list;
    // The capacity is capped, so an oversized list does not lead to an equally large allocation.
    ArrayList* kept = ArrayList::create(MM(), n < kMaxBuses ? n : kMaxBuses);
    for (uint32_t i = 0; i < n; ++i) {
        // Skipping closes the gap, so later busses move down: 2, -1, 1 becomes 2, 1, and the mono
        // bus changes from index 2 to index 1.
        if (!usable(list->get(i))) {
            logError("ModuleIoConfig.initFromStream, %s bus %u is not a channel count, skipped\n", direction, i);
            continue;
        }
        // Tested after the entry is found usable, so skipped entries do not use up the limit, and
        // the message appears only when a usable bus is really left out.
        if (kept->size() == kMaxBuses) {
            logError("ModuleIoConfig.initFromStream, too many %s busses (%u), only the first %u kept\n", direction,
                     n, kMaxBuses);
            break;
        }
        kept->add(list->get(i));
    }
    return kept;
}

void ModuleIoConfig::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Object::initFromStream(in, refNum);
    // Moves on from the base class's data to the segment that writeToStream opens with its header.
    // The three reads below must keep the order in which the references are written: name, inputs,
    // outputs.
    in->nextSegment();
    Object* readName = in->readObjectRefOrDefault(nullptr);
    Object* readInputs = in->readObjectRefOrDefault(nullptr);
    Object* readOutputs = in->readObjectRefOrDefault(nullptr);
    auto* text = dynamic_cast<String*>(readName);
    auto* inputs = dynamic_cast<ArrayList*>(readInputs);
    auto* outputs = dynamic_cast<ArrayList*>(readOutputs);
    // An object that was read but failed its cast is of the wrong class, while a null reference is
    // a legitimately empty field and gives no message. Loading continues either way, with the
    // field left null.
    if ((readName && !text) || (readInputs && !inputs) || (readOutputs && !outputs))
        logError("ModuleIoConfig.initFromStream, a field of the wrong class was dropped\n");
    setName(text);
    // The lists pass through checkedBuses first, so the limits that addConfigsForChannelInfo
    // applies to new configurations also hold for loaded ones.
    setInputBuses(checkedBuses(inputs, "input"));
    setOutputBuses(checkedBuses(outputs, "output"));
}

// Writes the held objects themselves; writeToStream then stores only references to them. A new
// object field needs a line in both, and a read in initFromStream.
void ModuleIoConfig::writeReferencedObjects(ObjectOutputStream* out)
{
    Object::writeReferencedObjects(out);
    out->writeObject(name);
    out->writeObject(inputBuses);
    out->writeObject(outputBuses);
}

void ModuleIoConfig::writeToStream(ObjectOutputStream* out)
{
    Object::writeToStream(out);
    // The segment's size is the constant kSegmentSize, which has to change along with the set of
    // fields written below.
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeObjectRef(name);
    out->writeObjectRef(inputBuses);
    out->writeObjectRef(outputBuses);
}

uint32_t ModuleIoConfig::totalStreamSize()
{
    uint32_t total = streamSize();
    // The casts give the three pointers one common type, without which the braced list would not
    // compile. Null fields add nothing to the total.
    for (Object* held : {static_cast<Object*>(name), static_cast<Object*>(inputBuses),
                         static_cast<Object*>(outputBuses)})
        if (held)
            total += held->totalStreamSize();
    return total;
}

} // namespace ostrel_model
