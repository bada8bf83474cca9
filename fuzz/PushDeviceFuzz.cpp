// Plays arbitrary device traffic into the Push's dispatch and arbitrary display text and colour
// lists into its output side: every four input bytes are a selector, a status and two data
// bytes; a status of F0 or above instead hands the dispatch the following bytes as a display
// page's names (F0..F7: rack navigation, F8..FB: rack edit, FC..FD: named values) or as a colour
// list (FE, FF). Nothing may read past a table or the input; every system-exclusive message
// the device is sent is 77 bytes of 7-bit data; the dispatch's state stays in range.

#include "FuzzSupport.h"

#include "base/ArrayList.h"
#include "base/EntityRef.h"
#include "base/Float.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "event/MidiEvent.h"
#include "model/device/MidiEndpoint.h"
#include "model/remote/grid/PushControllerSpec.h"
#include "model/remote/grid/PushRemoteDispatch.h"
#include "plat/MidiOutputPort.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace ostrel_model;
using ostrel_event::MidiEvent;

namespace {

void pushCheck(bool condition)
{
    if (!condition)
        abort();
}

// The device: every message it is sent must be well formed.
class PushCheckPort : public ostrel_plat::MidiOutputPort {
public:
    void send(const uint8_t* data, uint32_t length, uint64_t) override
    {
        for (uint32_t at = 0; at < length;) {
            if (data[at] == 0xF0) {
                pushCheck(at + 77 <= length && data[at + 76] == 0xF7);
                for (uint32_t k = at + 1; k < at + 76; ++k)
                    pushCheck(data[k] < 0x80);
                at += 77;
            } else {
                pushCheck(data[at] >= 0x80 && at + 3 <= length);
                at += 3;
            }
        }
    }
};

class PushSink : public ostrel_base::Entity {
public:
    void handleEvent(ostrel_base::Event*, uint64_t*, uint64_t*) override {}
};

struct PushDevice {
    PushDevice()
    {
        ostrel_base::MemoryManager* mm = ostrel_fuzz::env().mm;
        auto str = [mm](const char* t) { return ostrel_base::String::create(mm, t); };
        auto* sources = ostrel_base::HashMap::create(mm, 0, 7);
        auto* destinations = ostrel_base::HashMap::create(mm, 0, 7);
        sources->retain();
        destinations->retain();
        input = MidiEndpoint::create(mm);
        input->setupForPort(str("Push In"), "Push In", MidiEndpoint::kDirInput);
        sources->set(str("Push In"), input);
        auto* out = MidiOutputEndpoint::create(mm);
        out->setupForPort(str("Push Out"), "Push Out", MidiEndpoint::kDirOutput);
        out->initBuffers();
        out->setOutputPort(&port);
        destinations->set(str("Push Out"), out);
        auto* sink = ostrel_base::Object::construct<PushSink>(mm);
        sink->initWithScope(0, 6);
        sink->retain();
        PushControllerSpec* spec = PushControllerSpec::create(mm);
        spec->setMidiInputName(0, str("Push In"));
        spec->setMidiOutputName(0, str("Push Out"));
        spec->setupForRemoteControl();
        dispatch = dynamic_cast<PushRemoteDispatch*>(spec->createRemoteDispatch(0, sources, destinations, nullptr, nullptr));
        pushCheck(dispatch != nullptr);
        dispatch->retain();
        dispatch->registerRemoteManager(ostrel_base::EntityRef::create(mm, sink->getEntityId()));
        ostrel_fuzz::env().drain();
    }
    MidiEndpoint* input = nullptr;
    PushCheckPort port;
    PushRemoteDispatch* dispatch = nullptr;
};

PushDevice& pushDevice()
{
    static PushDevice instance;
    return instance;
}

// A page or colour list of the next `count` bytes, as the manager would send it: the bytes cut
// into names at every zero byte (or into colour codes).
void pushFeedPage(PushRemoteDispatch* d, uint8_t status, const uint8_t* data, size_t count)
{
    ostrel_base::MemoryManager* mm = ostrel_fuzz::env().mm;
    auto* items = ostrel_base::ArrayList::create(mm, 16);
    if (status >= 0xFE) {
        for (size_t i = 0; i < count; ++i)
            items->add(ostrel_base::Integer::create(mm, int32_t(data[i]) - 8));
        d->handleEvent(ostrel_base::StandardMessage::create(mm, PushRemoteDispatch::kGridColours, ostrel_base::EntityId{},
                                                            d->getEntityId(), nullptr, items),
                       nullptr, nullptr);
        return;
    }
    std::string name;
    for (size_t i = 0; i <= count; ++i) {
        if (i == count || data[i] == 0) {
            if (status >= 0xFC && items->size() % 2 == 1)
                items->add(ostrel_base::Float::create(mm, float(name.size()) * 7.25f - 100.0f));
            items->add(ostrel_base::String::create(mm, name.c_str()));
            name.clear();
        } else {
            name.push_back(char(data[i]));
        }
    }
    if (status >= 0xF8 && status < 0xFC && items->size() >= 3)
        items->set(2, ostrel_base::Integer::create(mm, int32_t(count) - 3 * int32_t(data[0])));
    const uint32_t code = status < 0xF8   ? PushRemoteDispatch::kLcdRackNav
                          : status < 0xFC ? PushRemoteDispatch::kLcdRackEdit
                                          : PushRemoteDispatch::kLcdParamPage;
    d->handleEvent(ostrel_base::StandardMessage::create(mm, code, ostrel_base::EntityId{}, d->getEntityId(),
                                                        ostrel_base::String::create(mm, name.c_str()), items),
                   nullptr, nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 14)
        return 0;
    PushDevice& dev = pushDevice();
    PushRemoteDispatch* d = dev.dispatch;
    ostrel_base::MemoryManager* mm = ostrel_fuzz::env().mm;
    size_t i = 0;
    while (i + 4 <= size) {
        const uint8_t status = data[i + 1];
        if (status >= 0xF0) {
            const size_t count = std::min<size_t>(data[i + 2], size - (i + 3));
            pushFeedPage(d, status, data + i + 3, count);
            i += 3 + count;
        } else {
            static const uint32_t kTypes[8] = {MidiEvent::kNoteOff,       MidiEvent::kNoteOn,
                                               MidiEvent::kPolyPressure,  MidiEvent::kControlChange,
                                               MidiEvent::kProgramChange, 4005,
                                               MidiEvent::kPitchWheel,    MidiEvent::kNoteOn};
            MidiEvent* e = MidiEvent::create(mm, kTypes[(status >> 4) & 7], status & 15u, float(data[i + 2]),
                                             float(data[i + 3]) / 127.0f);
            if (d->acceptsMidiEvent(dev.input, e))
                d->handleMidiEvent(dev.input, e);
            i += 4;
        }
        d->serviceCycle(nullptr);
        pushCheck(d->getGridMode() <= 3);
        pushCheck(d->getPresetPage() <= 3);
        pushCheck(d->getPresetSection() <= 1);
        pushCheck(d->getMixerPage() <= 2);
    }
    ostrel_fuzz::env().drain();
    return 0;
}
