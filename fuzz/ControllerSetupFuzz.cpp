// Feeds arbitrary text to the reader of the controller set-up files: whatever a file holds,
// the reader yields nothing or a spec within its bounds (control keys 0..255, at most 16
// channels of 0..16, at most two endpoint names a direction, none too long, metas of the meta
// classes), which is then used the way a dispatch and a manager use it, cloned and written.

#include "FuzzSupport.h"

#include "base/ArrayList.h"
#include "base/BinaryObjectOutputStream.h"
#include "base/String.h"
#include "base/TextObjectInputStream.h"
#include "event/MidiEvent.h"
#include "event/OscEvent.h"
#include "model/device/CadmoObjectRegistrar.h"
#include "model/remote/ControllerSpec.h"
#include "model/remote/ControllerSpecFile.h"
#include "model/remote/EventMeta.h"

#include <cstdint>
#include <cstdlib>

using namespace ostrel_base;
using namespace ostrel_model;

namespace {

// A surface kind a file may hold (the set-up files name their class by type code).
class FuzzSurfaceSpec : public ControllerSpec {
public:
    static constexpr uint32_t kTypeCode = fourCC("gncs");
    static constexpr const char* kClassName = "FuzzSurfaceSpec";
    uint32_t getTypeCode() const override { return kTypeCode; }
    FuzzSurfaceSpec* clone() override
    {
        auto* copy = ostrel_base::create<FuzzSurfaceSpec>(MM());
        copy->copyFrom(this);
        return copy;
    }
};

constexpr ClassRow kFuzzRows[] = {streamableRow<FuzzSurfaceSpec>(197, "GenericCtlrSpec")};

ostrel_fuzz::FuzzEnv& fuzzEnv()
{
    static const bool added = CadmoObjectRegistrar::addRows(kFuzzRows, 1);
    (void)added;
    return ostrel_fuzz::env();
}

void checkBounds(ControllerSpec* spec)
{
    if (spec->getEventMetas()->size() > ControllerSpec::kMaxEventKey + 1)
        abort();
    if (spec->getNumMidiChannels() > ControllerSpec::kMaxChannels)
        abort();
    for (uint32_t i = 0; i < spec->getNumMidiChannels(); ++i)
        if (spec->getMidiChannel(i) > 16)
            abort();
    for (uint32_t i = 0; i < 4; ++i) {
        for (String* name : {spec->getMidiInputName(i), spec->getMidiOutputName(i)}) {
            if (name && (i >= ControllerSpec::kMaxEndpointNames || name->length() > ControllerSpec::kMaxEndpointNameLength))
                abort();
        }
    }
    for (uint32_t key = 0; key < spec->getEventMetas()->size(); ++key) {
        Object* item = spec->getEventMetas()->get(key);
        if (item && !EventMeta::cast(item))
            abort();
    }
}

void exercise(MemoryManager* mm, ControllerSpec* spec)
{
    checkBounds(spec);
    uint32_t key = 0;
    spec->findEventMeta(ostrel_event::MidiEvent::createNoteOn(mm, 0, 60, 1.0f), &key);
    spec->findEventMeta(ostrel_event::MidiEvent::createControlChange(mm, 3, 7, 0.5f), &key);
    spec->findEventMeta(ostrel_event::OscEvent::create(mm, "/1/fader1", 0.5f), &key);
    spec->getEventKeys();
    spec->getEditMidiChannel();
    spec->getIoMode();
    ControllerSpec* copy = spec->clone();
    if (!copy)
        abort();
    checkBounds(copy);
    BinaryObjectOutputStream* out = BinaryObjectOutputStream::create(mm, 1 << 20);
    out->writeObject(copy);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ostrel_fuzz::FuzzEnv& fuzz = fuzzEnv();
    if (size > (1u << 20))
        return 0;
    MemoryManager* mm = fuzz.mm;
    String* text = String::createWithLength(mm, reinterpret_cast<const char*>(data), uint32_t(size));
    TextFileObjectInputStream* in = TextFileObjectInputStream::createFromString(mm, text);
    if (ControllerSpec* spec = readCtlrSpecFrom(mm, in, "fuzz"))
        exercise(mm, spec);
    fuzz.drain();
    return 0;
}
