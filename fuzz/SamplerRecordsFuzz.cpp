// Feeds arbitrary bytes, read as a stream of the sampler's zone and buffer records (as a
// project file holds them), to their readers: every read stays inside the buffer, every
// record that comes out holds a store, and it writes back with the size it reports. The
// input's first byte picks how the bytes are used: as they are, or spliced into the segment
// of a well-formed buffer record (so short and damaged segments are reached at once).

#include "FuzzSupport.h"

#include "base/ArrayList.h"
#include "base/BinaryObjectInputStream.h"
#include "base/BinaryObjectOutputStream.h"
#include "base/String.h"
#include "module/sampler/BufferInfo.h"
#include "module/sampler/ZoneInfo.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace ostrel_base;
using ostrel_model::BufferInfo;
using ostrel_model::ZoneInfo;

namespace {

std::vector<uint8_t> wellFormed(MemoryManager* mm)
{
    BufferInfo* buffer = BufferInfo::create(mm);
    buffer->setDefaultValuesForAllParams();
    buffer->setNameChars("B1");
    buffer->setFile(String::create(mm, "/x.wav"));
    ZoneInfo* zone = ZoneInfo::createWithDefaults(mm);
    BinaryObjectOutputStream* out = BinaryObjectOutputStream::create(mm, 1 << 14);
    out->writeObject(buffer);
    out->writeObject(zone);
    const uint8_t* bytes = out->getBuffer();
    return std::vector<uint8_t>(bytes, bytes + out->getIndex());
}

void check(Object* obj)
{
    if (auto* zone = dynamic_cast<ZoneInfo*>(obj))
        if (!zone->getStore())
            abort();
    if (auto* buffer = dynamic_cast<BufferInfo*>(obj)) {
        if (!buffer->getStore())
            abort();
        // Reads of any id stay inside the store.
        for (uint32_t id = 6001; id <= 6041; ++id)
            (void)buffer->getBufferParam(id);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ostrel_fuzz::FuzzEnv& fuzz = ostrel_fuzz::env();
    if (size < 1 || size > (1u << 20))
        return 0;
    MemoryManager* mm = fuzz.mm;
    std::vector<uint8_t> bytes;
    if (data[0] & 1) {
        bytes = wellFormed(mm);
        // Overwrite from an offset the second byte picks, keeping the length.
        const size_t at = size > 1 ? data[1] % bytes.size() : 0;
        for (size_t i = 2; i < size && at + i - 2 < bytes.size(); ++i)
            bytes[at + i - 2] = data[i];
    } else {
        bytes.assign(data + 1, data + size);
    }
    BinaryObjectInputStream* in = BinaryObjectInputStream::create(mm, bytes.data(), uint32_t(bytes.size()), 0);
    std::vector<Object*> objects;
    while (Object* obj = in->readObject()) {
        check(obj);
        objects.push_back(obj);
    }
    BinaryObjectOutputStream* out = BinaryObjectOutputStream::create(mm, 1 << 16);
    for (Object* obj : objects)
        out->writeObject(obj);
    if (out->getError() == ObjectOutputStream::kErrorSizeMismatch)
        abort();
    fuzz.drain();
    return 0;
}
