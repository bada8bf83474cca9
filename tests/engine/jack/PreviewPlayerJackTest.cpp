// The sample synth as the booted application's preview player, its samples asked of the real
// dispatcher thread: the interface loads a file into the preview (8018), the player in the
// rendering engine asks the dispatcher for it (1726), the dispatcher's thread reads it and
// answers, and the engine installs the buffer between its cycles; the interface sees the new
// sample in the file information it asks for (8024). A file that cannot be read brings no
// answer, and the old sample stays. Files are made with sox.
#include "base/BaseFixture.h"
#include "base/Float.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/String.h"
#include "engine/audio/Engine.h"
#include "event/PropertyChangedMessage.h"
#include "base/StandardEvents.h"
#include "model/device/RenderContext.h"
#include "BootedAppJackTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using ostrel_base::Domain;
using ostrel_base::Event;
using ostrel_base::MemoryManager;
using ostrel_base::String;
using ostrel_model::Engine;

// The file information (1509) answers that reached the interface, in order.
struct PreviewInbox {
    struct Info {
        float rate = 0.0f;
        float seconds = 0.0f;
        int32_t bits = -1;
        int32_t channels = -1;
    };
    std::vector<Info> infos;

    static float floatAt(ostrel_base::HashMap* map, int32_t key)
    {
        ostrel_base::Integer* k = ostrel_base::Integer::create(map->MM(), key);
        auto* f = dynamic_cast<ostrel_base::Float*>(map->get(k));
        return f ? f->getValue() : -1.0f;
    }
    static int32_t intAt(ostrel_base::HashMap* map, int32_t key)
    {
        ostrel_base::Integer* k = ostrel_base::Integer::create(map->MM(), key);
        auto* i = dynamic_cast<ostrel_base::Integer*>(map->get(k));
        return i ? i->getValue() : -1;
    }
    static void record(Domain*, Event* event, uint64_t*, uint64_t*, void* context)
    {
        auto* changed = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event);
        if (!changed || changed->getPropertyId() != 1509)
            return;
        auto* map = dynamic_cast<ostrel_base::HashMap*>(changed->getValueObject());
        if (!map)
            return;
        static_cast<PreviewInbox*>(context)->infos.push_back(
            {floatAt(map, 1510), floatAt(map, 1511), intAt(map, 1512), intAt(map, 1514)});
    }
};

class PreviewPlayerJackTest : public ostrel_test::BootedAppJackTest<PreviewInbox> {
protected:
    void SetUp() override
    {
        if (std::system("command -v sox >/dev/null 2>&1") != 0)
            OSTREL_JACK_UNAVAILABLE("sox is not installed (Debian package sox)");
        BootedAppJackTest::SetUp();
    }

    // A sine file made with sox in the test's home.
    std::string sine(const std::string& name, int rate, int channels, int bits, const char* seconds)
    {
        const std::string path = home.path() + "/" + name;
        const std::string command = "sox -q -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) +
                                    " -b " + std::to_string(bits) + " '" + path + "' synth " + seconds + " sine 440";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return path;
    }
    // An event from the interface to the engine, sent at once.
    void toEngine(uint32_t type, const std::string* path = nullptr)
    {
        Domain* ui = boot->getInterface();
        Domain::setCurrentDomain(ui);
        MemoryManager* mm = ui->getMemoryManager();
        Event* e = ostrel_base::StandardMessage::create(mm, type, ui->getEntityId(), engine->getEntityId(), nullptr,
                                                         path ? String::create(mm, path->c_str()) : nullptr);
        ui->sendEventToTarget(e);
        ui->drainAutoreleasePool();
        ui->sendAllOutbound();
    }
    // The preview's file information as the interface hears it now.
    PreviewInbox::Info askInfo()
    {
        const size_t before = inbox.infos.size();
        toEngine(Engine::kEvPreviewProp1509);
        EXPECT_TRUE(pumpUntil([&] { return inbox.infos.size() > before; })) << logs.take();
        return inbox.infos.empty() ? PreviewInbox::Info{} : inbox.infos.back();
    }
    // Asks until the answer has `channels` channels (the sample arrived) or time is up.
    PreviewInbox::Info infoOnceChannels(int32_t channels)
    {
        PreviewInbox::Info info;
        pumpUntil([&] {
            info = askInfo();
            return info.channels == channels;
        });
        return info;
    }
    void renderFor(uint64_t cycles)
    {
        const uint64_t from = engine->getRenderContext()->getCycleCount();
        ASSERT_TRUE(pumpUntil([&] { return engine->getRenderContext()->getCycleCount() >= from + cycles; }));
    }
};

TEST_F(PreviewPlayerJackTest, ALoadedFileComesFromTheDispatcherThreadAndAMissingOneLeavesTheOldSample)
{
    ASSERT_NE(engine->getPreviewModule(), nullptr) << "the sample synth is the preview player";
    // Without a sample: the player's own defaults.
    const PreviewInbox::Info none = askInfo();
    EXPECT_FLOAT_EQ(none.rate, 44100.0f);
    EXPECT_FLOAT_EQ(none.seconds, 1.0f);
    EXPECT_EQ(none.channels, 2);

    const std::string first = sine("first.wav", 44100, 1, 16, "0.5");
    toEngine(Engine::kEvPreviewLoad, &first);
    const PreviewInbox::Info a = infoOnceChannels(1);
    EXPECT_EQ(a.channels, 1) << logs.take();
    EXPECT_FLOAT_EQ(a.rate, 44100.0f);
    EXPECT_NEAR(a.seconds, 0.5f, 1e-4f);
    EXPECT_EQ(a.bits, 16);

    // A file that is not there: no answer comes, the engine renders on with the old sample.
    const std::string missing = home.path() + "/gone.wav";
    toEngine(Engine::kEvPreviewLoad, &missing);
    renderFor(200);
    const PreviewInbox::Info kept = askInfo();
    EXPECT_EQ(kept.channels, 1);
    EXPECT_NEAR(kept.seconds, 0.5f, 1e-4f);

    // Another file replaces it: stereo, 24 bits at 48 kHz.
    const std::string second = sine("second.wav", 48000, 2, 24, "0.25");
    toEngine(Engine::kEvPreviewLoad, &second);
    const PreviewInbox::Info b = infoOnceChannels(2);
    EXPECT_EQ(b.channels, 2) << logs.take();
    EXPECT_FLOAT_EQ(b.rate, 48000.0f);
    EXPECT_NEAR(b.seconds, 0.25f, 1e-4f);
    EXPECT_EQ(b.bits, 24);
}

} // namespace
