// Feeds arbitrary bytes, read as a stream holding a sampler module (as a project file holds
// one), to the module's reader: a sampler that comes out of an undamaged stream stays within
// its bounds (zones, buffers, major mode, records of their kind), its records are reached by
// index without harm, and it writes back with the size it reports. The input's first byte
// picks how the bytes are used: as they are, or spliced into a well-formed sampler of three
// zones and two buffers (so its own segment and its lists are reached at once).

#include "FuzzSupport.h"

#include "base/ArrayList.h"
#include "base/BinaryObjectInputStream.h"
#include "base/BinaryObjectOutputStream.h"
#include "base/String.h"
#include "module/sampler/BufferInfo.h"
#include "module/sampler/RuzirIdaveze.h"
#include "module/sampler/ZoneInfo.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace ostrel_base;
using ostrel_model::BufferInfo;
using ostrel_model::ZoneInfo;
using ostrel_module::RuzirIdaveze;

namespace {

std::vector<uint8_t> wellFormedSampler(MemoryManager* mm)
{
    RuzirIdaveze* m = RuzirIdaveze::create(mm);
    m->setUpAsNewModule(RuzirIdaveze::createModuleMeta(mm), RuzirIdaveze::kName);
    m->setNumBuffers(2);
    BufferInfo* file = m->getBufferInfo(0);
    file->setBufferType(BufferInfo::kTypeFromFiles);
    file->setFile(String::create(mm, "/x.wav"));
    ArrayList* paths = ArrayList::create(mm, 1);
    paths->add(String::create(mm, "/x.wav"));
    file->setPathList(paths);
    m->getBufferInfo(1)->setLengthInSeconds(2.0);
    m->setNumZones(3);
    for (uint32_t z = 0; z < 3; ++z)
        m->setupNewZone(z, int32_t(z % 2), z % 2, 0, 0, 0.0f, 100.0f);
    BinaryObjectOutputStream* out = BinaryObjectOutputStream::create(mm, 1 << 16);
    out->writeObject(m);
    const uint8_t* bytes = out->getBuffer();
    std::vector<uint8_t> result(bytes, bytes + out->getIndex());
    m->removeFromDomain();
    return result;
}

void checkSampler(RuzirIdaveze* m)
{
    if (m->getNumZones() > RuzirIdaveze::kMaxZones || m->getNumBuffers() > RuzirIdaveze::kMaxBuffers ||
        m->getMajorMode() > RuzirIdaveze::kMaxMajorMode)
        abort();
    ArrayList* zones = m->getZoneInfoList();
    ArrayList* buffers = m->getBufferInfoList();
    for (uint32_t i = 0; zones && i < zones->size(); ++i)
        if (zones->get(i) && !dynamic_cast<ZoneInfo*>(zones->get(i)))
            abort();
    for (uint32_t i = 0; buffers && i < buffers->size(); ++i)
        if (buffers->get(i) && !dynamic_cast<BufferInfo*>(buffers->get(i)))
            abort();
    // Reads by index reach the records, or nothing, and never past a store.
    for (uint32_t z = 0; z < m->getNumZones(); ++z) {
        (void)m->getIndexedParamById(RuzirIdaveze::kZoneBuffer, z);
        (void)m->getIndexedParamById(RuzirIdaveze::kNumVoices, z);
        if (m->getZoneInfo(z) && m->getZoneParmInt(RuzirIdaveze::kNumVoices, z) > 16)
            abort();
    }
    for (uint32_t b = 0; b < m->getNumBuffers(); ++b) {
        (void)m->getIndexedParamById(RuzirIdaveze::kFeedback, b);
        if (m->getBufferAudio(b))
            abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ostrel_fuzz::FuzzEnv& fuzz = ostrel_fuzz::env();
    if (size < 1 || size > (1u << 20))
        return 0;
    MemoryManager* mm = fuzz.mm;
    static const std::vector<uint8_t> base = [&] {
        std::vector<uint8_t> b = wellFormedSampler(mm);
        fuzz.drain();
        return b;
    }();
    std::vector<uint8_t> bytes;
    if (data[0] & 1) {
        bytes = base;
        // Overwrite from an offset the next two bytes pick (the records come first, the
        // sampler's own segment last), keeping the length; the first byte's second bit cuts
        // the stream there instead.
        const size_t at = size > 2 ? (size_t(data[1]) << 8 | data[2]) % bytes.size() : 0;
        if (data[0] & 2)
            bytes.resize(at);
        for (size_t i = 3; i < size && at + i - 3 < bytes.size(); ++i)
            bytes[at + i - 3] = data[i];
    } else {
        bytes.assign(data + 1, data + size);
    }
    BinaryObjectInputStream* in = BinaryObjectInputStream::create(mm, bytes.data(), uint32_t(bytes.size()), 0);
    std::vector<Object*> objects;
    while (Object* obj = in->readObject())
        objects.push_back(obj);
    const bool damaged = in->getError() != 0;
    BinaryObjectOutputStream* out = BinaryObjectOutputStream::create(mm, 1 << 16);
    for (Object* obj : objects) {
        auto* m = dynamic_cast<RuzirIdaveze*>(obj);
        if (m && !damaged) {
            checkSampler(m);
            out->writeObject(m);
            if (out->getError() == ObjectOutputStream::kErrorSizeMismatch)
                abort();
        }
    }
    for (Object* obj : objects)
        if (auto* module = dynamic_cast<ostrel_model::StandardModule*>(obj))
            module->removeFromDomain();
    fuzz.drain();
    return 0;
}
