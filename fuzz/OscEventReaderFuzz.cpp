// Feeds arbitrary datagrams to the OSC reader the way the OSC service reads them: the check
// of the whole datagram first, then every event of it, bundle element after bundle element.
// Whatever arrives, nothing is read outside the datagram (each input sits in a buffer of its
// exact size), every event has an address and a known kind, and a datagram that passes the
// check never makes the reader fail.

#include "FuzzSupport.h"

#include "base/ParamValueArray.h"
#include "base/String.h"
#include "event/OscEvent.h"
#include "model/remote/OscEventReader.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace ostrel_base;
using ostrel_event::OscEvent;
using ostrel_event::OscEventReader;

namespace {

void check(bool condition)
{
    if (!condition)
        abort();
}

constexpr size_t kMaxDatagram = 65536;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxDatagram)
        return 0;
    ostrel_fuzz::FuzzEnv& fuzz = ostrel_fuzz::env();
    static OscEventReader* reader = retainedOrNull(OscEventReader::create(fuzz.mm));

    const std::vector<uint8_t> datagram(data, data + size);
    const uint8_t* bytes = datagram.empty() ? nullptr : datagram.data();
    const uint32_t length = uint32_t(size);
    const char* fault = OscEventReader::checkDatagram(bytes, length);

    reader->setData(bytes, length);
    // Every element takes at least 4 bytes, so no datagram holds more events than this.
    const uint32_t maxEvents = length / 4 + 1;
    uint32_t events = 0;
    for (;;) {
        uint32_t status = 0;
        OscEvent* e = reader->readEvent(&status);
        check(reader->getPosition() <= length);
        if (!e)
            break;
        check(++events <= maxEvents);
        check(e->getAddress() && e->getAddress()->getChars()[0] == '/');
        const uint32_t kind = e->getArgType();
        check(kind >= ostrel_event::kOscArgFloat && kind <= ostrel_event::kOscArgMidi && kind != ostrel_event::kOscArgString);
        if (kind == ostrel_event::kOscArgList)
            check(dynamic_cast<ParamValueArray*>(e->getArg(e->getArgCount() - 1)) != nullptr);
        if (!(reader->isInBundle() && reader->nextBundleElement()))
            break;
    }
    if (!fault)
        check(!reader->hasFailed());
    fuzz.drain();
    return 0;
}
