#pragma once
// The pad-grid tests' fixture: the module tests' domains and groups (GroupTest), a device
// input "Pads In" and an output "Pads Out" whose platform port keeps every byte the dispatch
// sends, grid set-ups of each model made ready as the domain makes them, a manager stand-in
// that keeps every grid request it is sent, and a counted clock for the timed gestures.
//
// Threads: the test thread, bound to the dispatcher domain (dispatch and managers share it
// here, so events between them are delivered at once).

#include "model/session/GroupFixture.h"

#include "base/EntityRef.h"
#include "base/HashMap.h"
#include "base/ParamValueArray.h"
#include "base/StandardEvents.h"
#include "event/MidiEvent.h"
#include "model/device/MidiEndpoint.h"
#include "model/remote/grid/GridControllerSpec.h"
#include "model/remote/grid/GridRemoteDispatch.h"
#include "model/remote/grid/LaunchpadMessage.h"
#include "model/remote/grid/Lpad2ControllerSpec.h"
#include "plat/MidiOutputPort.h"

#include <cstdint>
#include <vector>

namespace ostrel_grid_test {

using namespace ostrel_model;
using ostrel_base::EntityId;
using ostrel_event::MidiEvent;
using Bytes = std::vector<uint8_t>;

// The device's side of the output: every byte sent, in order.
class CapturePort : public ostrel_plat::MidiOutputPort {
public:
    void send(const uint8_t* data, uint32_t length, uint64_t) override { bytes.insert(bytes.end(), data, data + length); }
    Bytes bytes;
};

struct Request {
    uint32_t type, v1, v2, v3;
    float value;
    bool operator==(const Request& o) const
    {
        return type == o.type && v1 == o.v1 && v2 == o.v2 && v3 == o.v3;
    }
};

// A grid manager as the dispatch sees it: keeps the requests it is sent.
class RequestLog : public ostrel_base::Entity {
public:
    static RequestLog* make(ostrel_base::MemoryManager* mm)
    {
        auto* r = Object::construct<RequestLog>(mm);
        r->initWithScope(0, 6);
        return r;
    }
    void handleEvent(ostrel_base::Event* event, uint64_t*, uint64_t*) override
    {
        if (auto* m = dynamic_cast<LaunchpadMessage*>(event))
            got.push_back({m->getType(), m->getValue1(), m->getValue2(), m->getValue3(), m->getFloatValue()});
        else
            got.push_back({event->getType(), 0, 0, 0, 0});
    }
    // The requests of `type`.
    std::vector<Request> of(uint32_t type) const
    {
        std::vector<Request> out;
        for (const Request& r : got)
            if (r.type == type)
                out.push_back(r);
        return out;
    }
    std::vector<Request> got;
};

class GridDeviceTest : public ostrel_model_test::GroupTest {
protected:
    static constexpr uint64_t kMs = 1'000'000;

    void SetUp() override
    {
        GroupTest::SetUp();
        sources = ostrel_base::HashMap::create(mm(), 0, 7);
        destinations = ostrel_base::HashMap::create(mm(), 0, 7);
        sources->retain();
        destinations->retain();
        input = MidiEndpoint::create(mm());
        input->setupForPort(str("Pads In"), "Pads In", MidiEndpoint::kDirInput);
        sources->set(str("Pads In"), input);
        MidiOutputEndpoint* out = MidiOutputEndpoint::create(mm());
        out->setupForPort(str("Pads Out"), "Pads Out", MidiEndpoint::kDirOutput);
        out->initBuffers();
        out->setOutputPort(&port);
        destinations->set(str("Pads Out"), out);
    }
    void TearDown() override
    {
        for (GridRemoteDispatch* d : dispatches)
            if (d->getMidiOutput())
                d->getMidiOutput()->setOutputPort(nullptr);
        sources->releaseAll();
        destinations->releaseAll();
        sources->release();
        destinations->release();
        GroupTest::TearDown();
    }
    ostrel_base::String* str(const char* text) { return ostrel_base::String::create(mm(), text); }

    // A set-up of class T on the pads, made ready as the domain makes a running clone.
    template <class T>
    T* spec(uint32_t channel = 0, uint32_t compat = 0)
    {
        T* s = T::create(mm());
        s->setName(str("Pads"));
        s->setUuid(str("U-Pads"));
        s->setMidiInputName(0, str("Pads In"));
        s->setMidiOutputName(0, str("Pads Out"));
        s->setMidiChannel(0, channel);
        s->setCompatMode(compat);
        s->setupForRemoteControl();
        return s;
    }
    GridRemoteDispatch* dispatchOf(GridControllerSpec* s, uint32_t broadcast = 0)
    {
        auto* d = dynamic_cast<GridRemoteDispatch*>(s->createRemoteDispatch(broadcast, sources, destinations, nullptr,
                                                                            nullptr));
        if (d) {
            d->useCountedTime(&clock);
            dispatches.push_back(d);
        }
        return d;
    }
    void signIn(GridRemoteDispatch* d, ostrel_base::Entity* manager)
    {
        d->registerRemoteManager(ostrel_base::EntityRef::create(mm(), manager->getEntityId()));
        d->serviceCycle(nullptr);
    }
    // A device message through the dispatcher's filter, as the domain hands it on.
    void play(GridRemoteDispatch* d, MidiEvent* e)
    {
        if (d->acceptsMidiEvent(input, e))
            d->handleMidiEvent(input, e);
    }
    void note(GridRemoteDispatch* d, uint32_t n, uint32_t velocity = 127, uint32_t channel = 0)
    {
        play(d, MidiEvent::createNoteOn(mm(), channel, float(n), float(velocity) / 127.0f));
    }
    void cc(GridRemoteDispatch* d, uint32_t number, uint32_t value, uint32_t channel = 0)
    {
        play(d, MidiEvent::createControlChange(mm(), channel, number, float(value) / 127.0f));
    }
    // Press and release of a top-row or side controller.
    void tapCc(GridRemoteDispatch* d, uint32_t number)
    {
        cc(d, number, 127);
        cc(d, number, 0);
    }
    // A manager's message to the dispatch.
    void toDispatch(GridRemoteDispatch* d, ostrel_base::Event* e)
    {
        d->handleEvent(e, nullptr, nullptr);
        d->serviceCycle(nullptr);
    }
    static ostrel_base::ParamValueArray* ints(ostrel_base::MemoryManager* mm, const std::vector<int32_t>& values)
    {
        auto* a = ostrel_base::ParamValueArray::create(mm, uint32_t(values.size()));
        for (int32_t v : values)
            a->addValue(ostrel_base::ParamValue::fromInt(v));
        return a;
    }
    ostrel_base::StandardMessage* frameMessage(uint32_t type, const std::vector<int32_t>& values)
    {
        return ostrel_base::StandardMessage::create(mm(), type, EntityId{}, EntityId{}, nullptr, ints(mm(), values));
    }
    // The bytes sent since the last take.
    Bytes take()
    {
        Bytes b;
        b.swap(port.bytes);
        return b;
    }

    ostrel_base::HashMap* sources = nullptr;
    ostrel_base::HashMap* destinations = nullptr;
    MidiEndpoint* input = nullptr;
    CapturePort port;
    uint64_t clock = 1000 * kMs;
    std::vector<GridRemoteDispatch*> dispatches;
};

// Bytes helpers for expectations written from the device tables.
inline void append(Bytes& b, std::initializer_list<uint8_t> m) { b.insert(b.end(), m); }

} // namespace ostrel_grid_test
