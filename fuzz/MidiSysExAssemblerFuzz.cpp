// Feeds arbitrary packets from a few sources to the assembler that puts system-exclusive
// messages from outside back together. The input is a little program: each packet is a
// header byte (low two bits the source, bit 2 a drop upstream before it) and a length byte,
// then that many bytes, each packet in a buffer of exactly its size. Beside it runs a plain
// model with unbounded vectors: every message handed on is whole (F0, data bytes, F7) and no
// longer than the bound, and the messages are exactly the model's, in order; what the model
// finds too long, cut short or spoilt by a drop never comes out. The model has one slot per
// source, so inputs that keep more sources busy than the assembler has slots are not compared.

#include "model/device/MidiSysExAssembler.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <vector>

using ostrel_model::MidiSysExAssembler;

namespace {

void check(bool condition)
{
    if (!condition)
        abort();
}

struct ModelMessage {
    std::vector<uint8_t> bytes;
    uint32_t lossMark;
};

// The rules with nothing bounded but the length check.
struct Model {
    std::map<int32_t, ModelMessage> open;
    std::vector<std::vector<uint8_t>> out;

    void feed(int32_t source, const uint8_t* b, uint32_t n, uint32_t lossMark)
    {
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t x = b[i];
            if (x >= 0xF8)
                continue;
            auto it = open.find(source);
            if (x == 0xF0) {
                open[source] = ModelMessage{{0xF0}, lossMark};
                continue;
            }
            if (it == open.end())
                continue;
            if (x < 0x80) {
                it->second.bytes.push_back(x);
                continue;
            }
            if (x == 0xF7 && it->second.lossMark == lossMark &&
                it->second.bytes.size() + 1 <= MidiSysExAssembler::kLongestMessage) {
                it->second.bytes.push_back(0xF7);
                out.push_back(it->second.bytes);
            }
            open.erase(it);
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static MidiSysExAssembler assembler; // large: kept off the stack
    assembler = MidiSysExAssembler();
    Model model;
    std::vector<std::vector<uint8_t>> got;
    uint32_t lossMark = 0;
    bool comparable = true;
    size_t at = 0;
    while (at + 2 <= size) {
        const uint8_t header = data[at];
        uint32_t length = data[at + 1];
        at += 2;
        if (length > size - at)
            length = uint32_t(size - at);
        const int32_t source = header & 3;
        if (header & 4)
            ++lossMark;
        std::unique_ptr<uint8_t[]> packet(new uint8_t[length ? length : 1]);
        if (length)
            memcpy(packet.get(), data + at, length);
        at += length;
        assembler.feed(source, packet.get(), length, lossMark, [&](const uint8_t* m, uint32_t n) {
            check(n >= 2 && n <= MidiSysExAssembler::kLongestMessage);
            check(m[0] == 0xF0 && m[n - 1] == 0xF7);
            for (uint32_t i = 1; i + 1 < n; ++i)
                check(m[i] < 0x80);
            got.emplace_back(m, m + n);
        });
        model.feed(source, packet.get(), length, lossMark);
        check(assembler.activeCount() <= MidiSysExAssembler::kSlots);
        // Four sources, four slots: the model's one per source never outnumbers them.
        comparable = comparable && assembler.getDropCounts().noSlot == 0;
    }
    if (comparable)
        check(got == model.out);
    return 0;
}
