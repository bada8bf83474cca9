// Feeds arbitrary text to the reader of the master patchbay's set-up file: whatever the file
// holds, the reader yields either nothing or a set-up whose maps, lists and entries
// are of the classes the rest of the system expects. Every spec read is walked the way the
// engine and the set-up dialog use it, cloned, and written again.

#include "FuzzSupport.h"

#include "base/ArrayList.h"
#include "base/BinaryObjectOutputStream.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/String.h"
#include "base/TextObjectInputStream.h"
#include "model/framework/PatchbaySpec.h"
#include "model/framework/PatchbaySpecFile.h"
#include "model/framework/PortSpec.h"

#include <cstdint>
#include <cstdlib>

using namespace ostrel_base;
using ostrel_model::PatchbaySpec;
using ostrel_model::PortSpec;

namespace {

// Every list of every map holds PortSpecs only; every type map is keyed by Integers.
void checkMap(HashMap* map, bool byType)
{
    if (!map)
        abort();
    for (HashMapEntry& e : *map) {
        if (!e.key)
            continue;
        if (byType && e.key->getTypeCode() != Integer::kTypeCode)
            abort();
        if (!e.value || e.value->getTypeCode() != ArrayList::kTypeCode)
            abort();
        auto* list = static_cast<ArrayList*>(e.value);
        for (uint32_t i = 0; i < list->size(); ++i)
            if (!PortSpec::quietCast(list->get(i)))
                abort();
    }
}

void exercise(MemoryManager* mm, PatchbaySpec* spec)
{
    for (uint32_t mode = 0; mode < 3; ++mode)
        checkMap(spec->getModeMap(mode), true);
    checkMap(spec->getAudioMap(false), false);
    checkMap(spec->getAudioMap(true), false);
    for (uint32_t mode = 0; mode < 3; ++mode)
        for (uint32_t type : {0u, 1u, 2u, 4u})
            for (uint32_t index : {0u, 1u, 100u, 200u})
                if (PortSpec* s = spec->findPortSpec(mode, type, index))
                    s->createPortRef();
    PatchbaySpec* copy = spec->clone();
    if (!copy)
        abort();
    BinaryObjectOutputStream* out = BinaryObjectOutputStream::create(mm, 1 << 20);
    out->writeObject(copy);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ostrel_fuzz::FuzzEnv& fuzz = ostrel_fuzz::env();
    if (size > (1u << 20))
        return 0;
    MemoryManager* mm = fuzz.mm;
    String* text = String::createWithLength(mm, reinterpret_cast<const char*>(data), uint32_t(size));
    TextFileObjectInputStream* in = TextFileObjectInputStream::createFromString(mm, text);
    ostrel_model::PatchbaySetupRead read = ostrel_model::readPatchbaySetup(in);
    if (read.spec) {
        if (read.damaged)
            abort();
        exercise(mm, read.spec);
    }
    fuzz.drain();
    return 0;
}
