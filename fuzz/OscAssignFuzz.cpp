// Feeds OSC values from arbitrary bytes to a module whose parameters have learnt OSC
// addresses: single floats and lists of any length and content (not-a-number and infinities
// included) on plain and indexed parameters, with learning and unlearning mixed in at any
// parameter and index. Whatever arrives, every value stays a finite number inside its
// parameter's range and no parameter array changes its size.

#include "FuzzSupport.h"

#include "base/Integer.h"
#include "base/ParamValueArray.h"
#include "base/String.h"
#include "event/OscEvent.h"
#include "event/PropertyCommand.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/StandardModule.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace ostrel_base;
using ostrel_event::OscEvent;
using ostrel_model::ModuleMeta;
using ostrel_model::ParamMeta;
using ostrel_model::StandardModule;

namespace {

constexpr uint32_t kRange = 300; // integer 0..10
constexpr uint32_t kGain = 302;  // float 0..1
constexpr uint32_t kSteps = 303; // 16 floats -1..1
constexpr uint32_t kNotes = 304; // 8 integers -5..5
constexpr uint32_t kParams[] = {kRange, kGain, kSteps, kNotes};
constexpr uint32_t kMaxOpsPerInput = 64;

// The addresses the fuzzer picks from; the last ones are never learnt at first.
const char* const kAddresses[] = {"/range", "/gain", "/steps", "/steps/12", "/notes", "/notes/7", "/x", "/y/z"};
constexpr uint32_t kAddressCount = sizeof kAddresses / sizeof kAddresses[0];

void check(bool condition)
{
    if (!condition)
        abort();
}

class FuzzModule : public StandardModule {
public:
    static constexpr uint32_t kTypeCode = fourCC("fzmd");
    uint32_t getTypeCode() const override { return kTypeCode; }
    Object* clone() override { return cloneAs<FuzzModule>(MM()); }
    Object* cloneWithMemoryManager(MemoryManager* mm) override { return cloneAs<FuzzModule>(mm); }
};

ModuleMeta* moduleMeta(MemoryManager* mm)
{
    static ModuleMeta* meta = nullptr;
    if (meta)
        return meta;
    meta = ModuleMeta::create(mm);
    meta->retain();
    meta->setRefStr(String::create(mm, "Ostl_FuzzModule"));
    uint32_t n = 0;
    StandardModule::addCommonParams(meta);
    StandardModule::defineIntParam(meta, &n, kRange, "Range", 0, 0, 0, 10, 0);
    StandardModule::defineFloatParam(meta, &n, kGain, "Gain", 0, 0, 0.0f, 1.0f, 0.3f);
    StandardModule::defineFloatParam(meta, &n, kSteps, "Steps", 0, 16, -1.0f, 1.0f, 0.0f);
    StandardModule::defineIntParam(meta, &n, kNotes, "Notes", 0, 8, -5, 5, 0);
    meta->initPortMetaList(1);
    meta->finalize();
    return meta;
}

// Reads the input front to back; past its end every read answers 0.
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    bool done() const { return at >= size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    float floatValue()
    {
        uint8_t b[4] = {byte(), byte(), byte(), byte()};
        float v;
        memcpy(&v, b, 4);
        return v;
    }
    int32_t intValue()
    {
        uint8_t b[4] = {byte(), byte(), byte(), byte()};
        int32_t v;
        memcpy(&v, b, 4);
        return v;
    }
};

OscEvent* oscEvent(MemoryManager* mm, Reader& in)
{
    String* address = String::create(mm, kAddresses[in.byte() % kAddressCount]);
    switch (in.byte() % 4) {
    case 0:
        return OscEvent::createWithAddress(mm, address, in.floatValue());
    case 1: {
        // A list of any length, its values floats, integers or not numbers at all.
        const uint32_t length = in.byte();
        auto* list = ParamValueArray::create(mm, length ? length : 1);
        for (uint32_t i = 0; i < length && !in.done(); ++i) {
            const uint8_t kind = in.byte();
            if (kind % 5 == 0)
                list->addValue(ParamValue::fromInt(in.intValue()));
            else if (kind % 5 == 1)
                list->addValue(ParamValue::fromPortRef(1, 2, 3, 4));
            else
                list->addValue(ParamValue::fromFloat(in.floatValue()));
        }
        return OscEvent::createWithList(mm, address, list);
    }
    case 2:
        return OscEvent::createWithTwoFloats(mm, address, in.floatValue(), in.floatValue());
    default: {
        // A list event whose list argument is missing.
        OscEvent* e = OscEvent::createWithAddress(mm, address, 0.0f);
        e->setArgType(ostrel_event::kOscArgList);
        return e;
    }
    }
}

// Every value finite and inside its range, every array its defined size.
void checkValues(StandardModule* m)
{
    ModuleMeta* meta = m->getModuleMeta();
    for (uint32_t id : kParams) {
        ParamMeta* p = meta->getParamMetaById(id);
        const uint32_t count = p->getValueCount();
        if (p->isArray()) {
            ParamValueArray* array = m->getParamValueArray(id);
            check(array && array->getCount() == count);
        }
        for (uint32_t i = 0; i < count; ++i) {
            const ParamValue v = p->isArray() ? m->getIndexedParamById(id, i) : m->getParamById(id);
            if (p->getValueType() == ParamMeta::kValueInt) {
                check(v.isInt() && v.getInt() >= p->getMinInt() && v.getInt() <= p->getMaxInt());
            } else {
                check(v.isFloat() && std::isfinite(v.getFloat()));
                check(v.getFloat() >= p->getMinFloat() && v.getFloat() <= p->getMaxFloat());
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ostrel_fuzz::FuzzEnv& fuzz = ostrel_fuzz::env();
    MemoryManager* mm = fuzz.mm;
    Domain* domain = fuzz.domain;
    domain->createNotificationManager();

    FuzzModule* m = Object::construct<FuzzModule>(mm);
    m->initInScope(0);
    m->setModuleMeta(moduleMeta(mm));
    m->createAuxPresets();
    m->setCurrPresetInOwnPool(0, 0);
    // The starting assignments: plain parameters, the first and a late index of each array.
    const struct {
        uint32_t address, paramId, index;
    } learnt[] = {{0, kRange, 0}, {1, kGain, 0}, {2, kSteps, 0}, {3, kSteps, 12}, {4, kNotes, 0}, {5, kNotes, 7}};
    for (const auto& l : learnt)
        m->learnOscAssignForParam(OscEvent::create(mm, kAddresses[l.address], 0.0f), l.paramId, l.index);

    Reader in{data, size};
    for (uint32_t op = 0; op < kMaxOpsPerInput && !in.done(); ++op) {
        const uint8_t what = in.byte();
        if (what < 200) {
            m->handleOscEvent(oscEvent(mm, in));
        } else if (what < 230) {
            // Learning at any parameter and index, in range or not.
            OscEvent* e = OscEvent::create(mm, kAddresses[in.byte() % kAddressCount], 0.0f);
            const uint32_t paramId = kParams[in.byte() % 4] + (in.byte() % 16 == 0 ? 500 : 0);
            m->learnOscAssignForParam(e, paramId, in.byte());
        } else if (what < 245) {
            auto* c = ostrel_event::PropertyCommand::createUnlearnOsc(mm, m->getEntityId(), m->getEntityId(),
                                                                      kParams[in.byte() % 4], int32_t(in.byte() % 20));
            m->unlearnOscAssignForParam(c);
        } else {
            m->handleOscAssn(kParams[in.byte() % 4], in.byte(), in.floatValue());
        }
        checkValues(m);
    }

    // The module was made autoreleased: the drain ends it, once the domain no longer knows it.
    domain->removeAllSubscriptionsOf(m);
    domain->removeEntity(m);
    fuzz.drain();
    return 0;
}
