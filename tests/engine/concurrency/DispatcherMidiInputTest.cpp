// The dispatcher's MIDI input under load from other threads: a back-end thread feeding the
// dispatcher's receiver and another reporting set-up changes, while the dispatcher's thread
// rebuilds the environment and drains the ring. Every message arrives at the control surface
// or is counted as dropped by a full ring; nothing is read through a freed endpoint.

#include "engine/dispatcher/DispatcherMidiFixture.h"

#include <atomic>
#include <thread>

namespace ostrel_engine_test {

using Fake = FakeMidiClient;
using DispatcherMidiConcurrencyTest = DispatcherMidiTest;

TEST_F(DispatcherMidiConcurrencyTest, InputAndSetupChangesFromOtherThreadsWhileTheDispatcherRebuilds)
{
    fake->sourceList = {Fake::endpoint("sys:keys", "Keys")};
    dispatcher->setupMidi();
    dispatcher->setMasterPatchbaySpec(masterWithInputs({"Keys"}));
    dispatcher->addControllerSpec(ostrel_model_test::FakeSpec::make(mm, &journal, "Pad", "u1"));
    dispatcher->CadmoDomain::setupRemoteControllers(0, dispatcher->getMidiSources(),
                                                    dispatcher->getMidiDestinations(), nullptr, nullptr);
    auto* surface = static_cast<ostrel_model_test::FakeDispatch*>(dispatcher->getRemoteDispatches()->get(0));
    surface->accepts = 1;
    // The back-end thread calls the receiver directly: the fake's own tables stay with the
    // dispatcher's thread.
    ostrel_plat::MidiInputReceiver* receiver = fake->inputs.at(dispatcher->getMidiInputPort()).receiver;
    const int32_t keys = Fake::idOf("sys:keys");

    constexpr uint32_t kMessages = 20000;
    std::atomic<bool> producing{true};
    std::atomic<uint32_t> rebuilds{0};
    std::thread backend([&] {
        const uint8_t note[] = {0x90, 0x3c, 0x40};
        for (uint32_t i = 0; i < kMessages; ++i) {
            const ostrel_plat::MidiInMessage m{i, note, 3};
            receiver->receive(0, keys, &m, 1);
            if (i % 64 == 0)
                std::this_thread::yield();
        }
        // A fast machine can send everything before the first rebuild: keep the input open
        // until at least one rebuild overlapped it.
        while (rebuilds.load() == 0)
            std::this_thread::yield();
        producing = false;
    });
    std::thread notifier([&] {
        while (producing) {
            Dispatcher::midiSetupChangedFlag().store(1, std::memory_order_release);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });

    for (;;) {
        const bool last = !producing;
        if (Dispatcher::midiSetupChangedFlag().load())
            ++rebuilds;
        dispatcher->handleMidiEnvironmentChanged();
        dispatcher->processMidiInput();
        dispatcher->drainAutoreleasePool();
        if (last)
            break;
    }
    backend.join();
    notifier.join();
    dispatcher->processMidiInput();

    const auto drops = Dispatcher::dispatcherMidiRing().getDropCounts();
    EXPECT_EQ(surface->midiCount + drops.overflowLists, kMessages);
    EXPECT_EQ(drops.missingSourceSlots, 0u) << "the source stayed: every rebuild finds it again";
    EXPECT_GT(rebuilds.load(), 0u);
    dispatcher->shutdownRemoteDispatchers();
    dispatcher->clearControllerSpecs();
}

} // namespace ostrel_engine_test
