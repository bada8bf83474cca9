// A MIDI knob box (set-up type 5, the default controller numbers) against the whole
// application on a real JACK server: the box is a JACK client of the test's own (a
// JackMidiWriter) whose output the set-up names. The interface domain follows the manager the
// engine names in property 6021, as the status window does, and reads the status records the
// manager publishes (8005) while the box steps the module and the page and turns a knob.

#include "base/Domain.h"
#include "base/EntityRef.h"
#include "base/String.h"
#include "engine/dispatcher/Dispatcher.h"
#include "event/PropertyChangedMessage.h"
#include "model/framework/Module.h"
#include "model/remote/ControllerSpecFile.h"
#include "model/remote/KnobControllerSpec.h"
#include "model/remote/KnobRemoteManager.h"
#include "model/remote/RemoteStatus.h"
#include "model/session/Group.h"
#include "plat/UserDefaults.h"
#include "BootedAppJackTest.h"
#include "ModelEditInbox.h"
#include "support/JackMidiWriter.h"
#include "support/JackServer.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace ostrel_knob_jack_test {
namespace {

using ostrel_model::KnobControllerSpec;
using ostrel_model::KnobRemoteManager;
using ostrel_model::RemoteStatus;
using ostrel_test::ScheduledMidi;

constexpr const char* kSurface = "kb-surface";
constexpr const char* kSurfaceOut = "kb-surface:out";

struct KnobStatus {
    uint32_t groupNum, moduleNum, page;
    int32_t firstParam;
    float firstValue;
};

// The model notices, the manager the engine names and the statuses it publishes.
struct KnobInbox : ostrel_test::ModelEditInbox {
    ostrel_base::EntityId manager{};
    std::vector<KnobStatus> statuses;

    static void record(ostrel_base::Domain* domain, ostrel_base::Event* event, uint64_t* r1, uint64_t* r2,
                       void* context)
    {
        ModelEditInbox::record(domain, event, r1, r2, context);
        auto* self = static_cast<KnobInbox*>(context);
        auto* changed = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event);
        if (!changed)
            return;
        if (changed->getPropertyId() == ostrel_model::AppEngine::kPropStatusRemoteManager)
            if (auto* ref = dynamic_cast<ostrel_base::EntityRef*>(changed->getValueObject()))
                self->manager = ref->getEntityId();
        if (changed->getPropertyId() == KnobRemoteManager::kPropStatus)
            if (auto* status = dynamic_cast<RemoteStatus*>(changed->getValueObject())) {
                int32_t id = -1, index = 0;
                ostrel_base::ParamValue value;
                status->getKnob(0, &id, &index, &value);
                self->statuses.push_back(
                    {status->getGroupNum(), status->getModuleNum(), status->getPage(), id, value.asFloat()});
            }
    }
};

class KnobBoxJackTest : public ostrel_test::BootedAppJackTest<KnobInbox> {
protected:
    using Base = ostrel_test::BootedAppJackTest<KnobInbox>;

    void SetUp() override
    {
        writeSetup();
        ostrel_plat::UserDefaults::standard().setInt("LogLevel", 2);
        Base::SetUp();
    }
    void TearDown() override
    {
        writer.close();
        Base::TearDown();
    }
    static void writeSetup()
    {
        ostrel_test::TestDomain dom;
        KnobControllerSpec* spec = KnobControllerSpec::create(dom.mm, 8, 1, 1, KnobControllerSpec::kMidiForm);
        spec->setName(ostrel_base::String::create(dom.mm, "Knobs"));
        spec->setUuid(ostrel_base::String::create(dom.mm, "Knobs"));
        spec->setSetupType(5);
        spec->setMidiInputName(0, ostrel_base::String::create(dom.mm, kSurfaceOut));
        ASSERT_TRUE(ostrel_model::CadmoFileUtils::saveCtlrSpec(dom.mm, spec));
    }
    const std::string& logText()
    {
        text += logs.take();
        return text;
    }
    size_t enabledCount()
    {
        size_t n = 0;
        std::istringstream lines(logText());
        std::string line;
        while (std::getline(lines, line))
            n += line.find("RemoteDispatch.setEnabled") != std::string::npos && line.find("flag: 1") != std::string::npos;
        return n;
    }
    // The interface subscribes, as a window does.
    void subscribe(const ostrel_base::EntityId& publisher, uint32_t property)
    {
        ostrel_base::Domain* ui = boot->getInterface();
        ostrel_base::Domain::setCurrentDomain(ui);
        ui->subscribeToProperty(ui->getEntityId(), publisher, property);
        ui->drainAutoreleasePool();
        ui->sendAllOutbound();
    }
    void play(std::vector<ScheduledMidi> messages)
    {
        writer.schedule(std::move(messages));
        writer.arm();
        const ostrel_test::PeerResult on = ostrel_test::runJackPeer({"jack_freewheel", "y"});
        ASSERT_EQ(0, on.exitStatus) << on.output;
        const bool started = pumpUntil([&] { return writer.getOrigin() >= 0; });
        if (started)
            cyclesPass(64);
        ostrel_test::runJackPeer({"jack_freewheel", "n"});
        ASSERT_TRUE(started) << "the box never played";
    }

    std::string text;
    ostrel_test::JackMidiWriter writer{2};
};

TEST_F(KnobBoxJackTest, TheBoxStepsModuleAndPageAndTheStatusFollows)
{
    if (!ostrel_test::missingProgram({"jack_freewheel"}).empty())
        OSTREL_JACK_UNAVAILABLE("jack_freewheel is not installed");
    subscribe(engine->getEntityId(), ostrel_model::AppEngine::kPropStatusRemoteManager);
    const size_t before = enabledCount();
    ASSERT_TRUE(writer.open(kSurface));
    ASSERT_TRUE(pumpUntil([&] { return enabledCount() > before; })) << "the box's port was not bound\n" << logText();
    ostrel_model::Session* session = newRenderedProject("Song", 16);
    ASSERT_NE(nullptr, session);
    ASSERT_TRUE(pumpUntil([&] { return !(inbox.manager == ostrel_base::EntityId{}); }))
        << "the engine named no manager\n" << logText();
    subscribe(inbox.manager, KnobRemoteManager::kPropStatus);
    ASSERT_TRUE(cyclesPass(16));

    // The box starts on the first stack's first module; the master clock is its second.
    ostrel_model::Group* clockGroup = session->getGroupAt(0);
    ASSERT_NE(nullptr, clockGroup);
    ASSERT_GE(clockGroup->getNumModules(), 2u);
    const uint32_t clockNum = clockGroup->getModuleAt(1)->getEntityId().id;

    // Next module (controller 27), next page (29), each pressed and released, then knob 1
    // (controller 41) all the way up.
    play({{100, {0xB0, 27, 127}},
          {400, {0xB0, 27, 0}},
          {700, {0xB0, 29, 127}},
          {1000, {0xB0, 29, 0}},
          {1300, {0xB0, 41, 127}}});
    // The first status on the clock's second page, and one after it that shows the knob moved.
    auto onPage = [&]() -> int {
        for (size_t i = 0; i < inbox.statuses.size(); ++i)
            if (inbox.statuses[i].moduleNum == clockNum && inbox.statuses[i].page == 1)
                return int(i);
        return -1;
    };
    ASSERT_TRUE(pumpUntil([&] {
        const int at = onPage();
        if (at < 0)
            return false;
        const KnobStatus& first = inbox.statuses[size_t(at)];
        const KnobStatus& last = inbox.statuses.back();
        return last.firstParam == first.firstParam && last.firstValue != first.firstValue;
    })) << "statuses: " << inbox.statuses.size() << " on the page at: " << onPage() << "\n" << logText();
    const KnobStatus& first = inbox.statuses[size_t(onPage())];
    EXPECT_EQ(uint32_t(clockGroup->getGroupNumFromEid()), first.groupNum);
    EXPECT_GT(first.firstParam, 0) << "the clock's second page has a parameter on knob 1";
}

} // namespace
} // namespace ostrel_knob_jack_test
