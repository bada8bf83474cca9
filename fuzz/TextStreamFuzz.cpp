// Feeds arbitrary text to the text object reader, from a String and from a file: fields are
// found only inside the line, lines of any length are read, and nothing is read past them.

#include "FuzzSupport.h"

#include "base/String.h"
#include "base/TextObjectInputStream.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

using namespace ostrel_base;

namespace {

// One in-memory file reused for every input; the reader opens it by path.
struct MemFile {
    MemFile()
    {
        fd = memfd_create("text-stream-fuzz", 0);
        if (fd >= 0)
            path = "/proc/self/fd/" + std::to_string(fd);
    }
    bool fill(const uint8_t* data, size_t size)
    {
        if (fd < 0 || ftruncate(fd, 0) != 0)
            return false;
        size_t done = 0;
        while (done < size) {
            const ssize_t n = pwrite(fd, data + done, size - done, off_t(done));
            if (n <= 0)
                return false;
            done += size_t(n);
        }
        return true;
    }
    int fd = -1;
    std::string path;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ostrel_fuzz::FuzzEnv& fuzz = ostrel_fuzz::env();
    if (size > UINT32_MAX - 16)
        return 0;
    MemoryManager* mm = fuzz.mm;

    // From a String (which ends at the first zero byte).
    String* text = String::createWithLength(mm, reinterpret_cast<const char*>(data), uint32_t(size));
    TextFileObjectInputStream* in = TextFileObjectInputStream::createFromString(mm, text);
    in->readVersion();
    in->readLast(ostrel_stream_test::TList::kTypeCode);

    // From a file, zero bytes and all.
    static MemFile file;
    if (file.fill(data, size)) {
        in = TextFileObjectInputStream::create(mm, String::create(mm, file.path.c_str()));
        // Every line, including those after a line no class claims.
        uint32_t before = 0;
        do {
            before = in->getLineCount();
            in->readObject();
        } while (in->getLineCount() != before);
        in->close();
    }

    fuzz.drain();
    return 0;
}
