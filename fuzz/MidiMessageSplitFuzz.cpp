// Feeds arbitrary bytes to the splitter that cuts outgoing packets into whole MIDI messages:
// it never reads past the input (the input lies in a buffer of exactly its size), every byte
// ends up either in exactly one message or among the dropped ones, every message is whole
// (a status byte first, the length its status names, data bytes after it; an exclusive block
// from F0 to its F7), and splitting what came out again gives the same messages, nothing
// dropped.

#include "plat/midi/MidiMessageSplit.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using ostrel_plat::MidiMessageSplit;

namespace {

void check(bool condition)
{
    if (!condition)
        abort();
}

void checkWhole(const uint8_t* m, uint32_t n)
{
    check(n >= 1);
    const uint8_t status = m[0];
    check(status >= 0x80 && status != 0xF7);
    if (status == 0xF0) {
        check(n >= 2 && m[n - 1] == 0xF7);
        for (uint32_t i = 1; i + 1 < n; ++i)
            check(m[i] < 0x80);
        return;
    }
    check(n == MidiMessageSplit::messageLength(status));
    for (uint32_t i = 1; i < n; ++i)
        check(m[i] < 0x80);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    const uint32_t length = uint32_t(size);
    std::unique_ptr<uint8_t[]> input(new uint8_t[length ? length : 1]);
    if (length)
        memcpy(input.get(), data, length);

    std::vector<uint8_t> joined;
    uint32_t messages = 0;
    const uint32_t dropped = MidiMessageSplit::split(input.get(), length, [&](const uint8_t* m, uint32_t n) {
        checkWhole(m, n);
        joined.insert(joined.end(), m, m + n);
        ++messages;
    });
    check(dropped <= length);
    check(joined.size() + dropped == length);

    std::vector<uint8_t> again;
    uint32_t messagesAgain = 0;
    const uint32_t droppedAgain =
        MidiMessageSplit::split(joined.data(), uint32_t(joined.size()), [&](const uint8_t* m, uint32_t n) {
            again.insert(again.end(), m, m + n);
            ++messagesAgain;
        });
    check(droppedAgain == 0);
    check(messagesAgain == messages);
    check(again == joined);
    return 0;
}
