// Feeds arbitrary bytes to the binary object reader: every read must stay inside the buffer,
// and whatever objects come out must write back with the sizes they report.

#include "FuzzSupport.h"

#include "base/BinaryObjectInputStream.h"
#include "base/BinaryObjectOutputStream.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace ostrel_base;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ostrel_fuzz::FuzzEnv& fuzz = ostrel_fuzz::env();
    if (size > UINT32_MAX)
        return 0;
    MemoryManager* mm = fuzz.mm;

    // As a file is read: the format id, then records up to the root.
    BinaryObjectInputStream* in = BinaryObjectInputStream::create(mm, data, uint32_t(size), 0);
    in->readVersion();
    FileHeader* header = nullptr;
    in->readUntilTarget(ostrel_stream_test::TList::kTypeCode, &header);

    // As exchanged bytes are read: records from the start, each written back.
    in = BinaryObjectInputStream::create(mm, data, uint32_t(size), 0);
    std::vector<Object*> objects;
    while (Object* obj = in->readObject())
        objects.push_back(obj);
    BinaryObjectOutputStream* out = BinaryObjectOutputStream::create(mm, 1 << 16);
    for (Object* obj : objects)
        out->writeObject(obj);
    // A read object that writes back more or less than it reports is a class fault.
    if (out->getError() == ObjectOutputStream::kErrorSizeMismatch)
        abort();

    fuzz.drain();
    return 0;
}
