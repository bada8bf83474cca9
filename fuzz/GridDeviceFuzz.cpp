// Plays arbitrary device traffic into the grid dispatch of every model (classic, MK2, X, PRO,
// PRO 3, Mini 3) and arbitrary frames and columns into its LED side: every four input bytes
// are a model, a status, two data bytes; a status of F0 or above instead hands the dispatch a
// frame or column made of the following bytes. Nothing may read past a table or the input, and
// the dispatch's state stays in range (mode 0..3, preset page 0..3, section 0..1, mixer page
// 0..2) after every message.

#include "FuzzSupport.h"

#include "base/EntityRef.h"
#include "base/HashMap.h"
#include "base/ParamValueArray.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "event/MidiEvent.h"
#include "model/device/MidiEndpoint.h"
#include "model/remote/grid/GridControllerSpec.h"
#include "model/remote/grid/GridRemoteDispatch.h"
#include "model/remote/grid/Lpad2ControllerSpec.h"
#include "plat/MidiOutputPort.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

using namespace ostrel_model;
using ostrel_event::MidiEvent;

namespace {

// Sizes the dispatch table, bounds the set-up loop and reduces the model byte, so a new model
// needs both a higher count and its own case in the switch. Without the case it falls to the
// default and plays the classic grid twice.
constexpr int kModels = 6;

void check(bool condition)
{
    // Unlike assert, this still ends the run in a build with NDEBUG.
    if (!condition)
        abort();
}

class DropPort : public ostrel_plat::MidiOutputPort {
public:
    void send(const uint8_t*, uint32_t, uint64_t) override {}
};

class Sink : public ostrel_base::Entity {
public:
    void handleEvent(ostrel_base::Event*, uint64_t*, uint64_t*) override {}
};

// Built once and kept for the whole run. What must outlive a drain of the autorelease pool is
// retained here, since each input ends with one.
struct Devices {
    Devices()
    {
        ostrel_base::MemoryManager* mm = ostrel_fuzz::env().mm;
        auto str = [mm](const char* t) { return ostrel_base::String::create(mm, t); };
        auto* sources = ostrel_base::HashMap::create(mm, 0, 7);
        auto* destinations = ostrel_base::HashMap::create(mm, 0, 7);
        sources->retain();
        destinations->retain();
        input = MidiEndpoint::create(mm);
        input->setupForPort(str("Pads In"), "Pads In", MidiEndpoint::kDirInput);
        sources->set(str("Pads In"), input);
        auto* out = MidiOutputEndpoint::create(mm);
        out->setupForPort(str("Pads Out"), "Pads Out", MidiEndpoint::kDirOutput);
        out->initBuffers();
        // The endpoint is given the address of a member, so this object must stay where it is; the
        // function static that holds it does.
        out->setOutputPort(&port);
        destinations->set(str("Pads Out"), out);
        auto* sink = ostrel_base::Object::construct<Sink>(mm);
        sink->initWithScope(0, 6);
        sink->retain();
        for (int m = 0; m < kModels; ++m) {
            GridControllerSpec* spec = nullptr;
            switch (m) {
            case 1: spec = Lpad2ControllerSpec::create(mm); break;
            case 2: spec = LpadXControllerSpec::create(mm); break;
            case 3: spec = LpadProControllerSpec::create(mm); break;
            case 4: spec = LpadPro3ControllerSpec::create(mm); break;
            case 5: spec = LpadMini3ControllerSpec::create(mm); break;
            default: spec = GridControllerSpec::create(mm); break;
            }
            // These names repeat the keys of the two endpoint maps, so a name has to change in
            // both places.
            spec->setMidiInputName(0, str("Pads In"));
            spec->setMidiOutputName(0, str("Pads Out"));
            // Models 0, 2 and 4 get channel 0, models 1, 3 and 5 channel 1. The same number goes
            // to createRemoteDispatch below.
            spec->setMidiChannel(0, uint32_t(m % 2));
            spec->setCompatMode(m == 0 ? 1 : 0);
            spec->setupForRemoteControl();
            dispatch[m] = dynamic_cast<GridRemoteDispatch*>(
                spec->createRemoteDispatch(uint32_t(m % 2), sources, destinations, nullptr, nullptr));
            // The cast gives null for any other kind of dispatch, which stops the run at set-up
            // instead of at the first message.
            check(dispatch[m] != nullptr);
            dispatch[m]->retain();
            dispatch[m]->registerRemoteManager(ostrel_base::EntityRef::create(mm, sink->getEntityId()));
        }
        ostrel_fuzz::env().drain();
    }
    MidiEndpoint* input = nullptr;
    DropPort port;
    GridRemoteDispatch* dispatch[kModels]{};
};

Devices& devices()
{
    // Nothing resets the dispatches between inputs, so each input starts from the mode and pages
    // the one before it left.
    static Devices instance;
    return instance;
}

// A frame (F0..F7) or column (F8..FF) of the next `count` bytes, as a manager would send it.
void feedValues(GridRemoteDispatch* d, uint8_t status, const uint8_t* data, size_t count)
{
    ostrel_base::MemoryManager* mm = ostrel_fuzz::env().mm;
    auto* values = ostrel_base::ParamValueArray::create(mm, uint32_t(count));
    // Bytes 0 to 255 become -8 to 247, so negative values are tried as well as large ones.
    for (size_t i = 0; i < count; ++i)
        values->addValue(ostrel_base::ParamValue::fromInt(int32_t(data[i]) - 8));
    const uint32_t type = status < 0xF8 ? GridRemoteDispatch::kFrame : GridRemoteDispatch::kColumn;
    d->handleEvent(ostrel_base::StandardMessage::create(mm, type, ostrel_base::EntityId{}, d->getEntityId(), nullptr,
                                                        values),
                   nullptr, nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 14)
        return 0;
    Devices& dev = devices();
    ostrel_base::MemoryManager* mm = ostrel_fuzz::env().mm;
    size_t i = 0;
    // Up to three bytes left at the end are ignored.
    while (i + 4 <= size) {
        GridRemoteDispatch* d = dev.dispatch[data[i] % kModels];
        const uint8_t status = data[i + 1];
        if (status >= 0xF0) {
            // The loop condition leaves at least one byte after the three header bytes, so the
            // subtraction can't wrap. With 10 bytes of input, i at 0 and a count byte of 200,
            // count is 7 and i ends at 10.
            const size_t count = std::min<size_t>(data[i + 2], size - (i + 3));
            feedValues(d, status, data + i + 3, count);
            i += 3 + count;
        } else {
            // The status's top bit is dropped, so 0x10 and 0x90 both give index 1, a note on. The
            // last entry is reached only by 0x70 to 0x7F, as 0xF0 and above took the other branch.
            static const uint32_t kTypes[8] = {MidiEvent::kNoteOff,       MidiEvent::kNoteOn,
                                               MidiEvent::kPolyPressure,  MidiEvent::kControlChange,
                                               MidiEvent::kProgramChange, 4005,
                                               MidiEvent::kPitchWheel,    MidiEvent::kNoteOn};
            // Data bytes are not cut to seven bits: 255 arrives as 255.0 in the first value and
            // about 2.008 in the second.
            MidiEvent* e = MidiEvent::create(mm, kTypes[(status >> 4) & 7], status & 15u, float(data[i + 2]),
                                             float(data[i + 3]) / 127.0f);
            if (d->acceptsMidiEvent(dev.input, e))
                d->handleMidiEvent(dev.input, e);
            i += 4;
        }
        // Runs after refused messages too, so the checks below cover the state the cycle leaves as
        // well as the message's own effect.
        d->serviceCycle(nullptr);
        check(d->getGridMode() <= 3);
        check(d->getPresetPage() <= 3);
        check(d->getPresetSection() <= 1);
        check(d->getMixerPage() <= 2);
    }
    ostrel_fuzz::env().drain();
    return 0;
}
