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
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/StandardModule.h"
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

#include <algorithm>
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
constexpr const char* kBoxIn = "kb-box-in";
constexpr const char* kBoxInPort = "kb-box-in:in";

struct KnobStatus {
    uint32_t groupNum, moduleNum, page;
    int32_t firstParam;
    float firstValue;
    int32_t firstIndex;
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
                    {status->getGroupNum(), status->getModuleNum(), status->getPage(), id, value.asFloat(), index});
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
    // The box's own input (what the set-up sends back to it) listens from the start.
    void beforeBoot() override { ASSERT_TRUE(boxIn.open(kBoxIn)); }
    void TearDown() override
    {
        writer.close();
        Base::TearDown();
        boxIn.close();
    }
    static void writeSetup()
    {
        ostrel_test::TestDomain dom;
        KnobControllerSpec* spec = KnobControllerSpec::create(dom.mm, 8, 1, 1, KnobControllerSpec::kMidiForm);
        spec->setName(ostrel_base::String::create(dom.mm, "Knobs"));
        spec->setUuid(ostrel_base::String::create(dom.mm, "Knobs"));
        spec->setSetupType(5);
        spec->setMidiInputName(0, ostrel_base::String::create(dom.mm, kSurfaceOut));
        spec->setMidiOutputName(0, ostrel_base::String::create(dom.mm, kBoxInPort));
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
        // Marked first: the fixture's tear-down asks the server back to real time even when this
        // request did not end in time on a loaded machine but switched the server over all the same.
        serverFreewheels = true;
        const ostrel_test::PeerResult on = ostrel_test::runJackPeer({"jack_freewheel", "y"});
        ASSERT_EQ(0, on.exitStatus) << on.output;
        const bool started = pumpUntil([&] { return writer.getOrigin() >= 0; });
        if (started)
            cyclesPass(64);
        ostrel_test::runJackPeer({"jack_freewheel", "n"});
        ASSERT_TRUE(started) << "the box never played";
    }

    // Opens the box, a project, and steps the box to the master clock's second page (next
    // module, next page); the clock module, or null after a failure.
    ostrel_model::StandardModule* onClockPage(ostrel_model::Session*& session, int32_t& knobParam, int32_t& knobIndex)
    {
        subscribe(engine->getEntityId(), ostrel_model::AppEngine::kPropStatusRemoteManager);
        const size_t before = enabledCount();
        EXPECT_TRUE(writer.open(kSurface));
        if (!pumpUntil([&] { return enabledCount() > before; })) {
            ADD_FAILURE() << "the box's port was not bound\n" << logText();
            return nullptr;
        }
        session = newRenderedProject("Song", 16);
        if (!session)
            return nullptr;
        if (!pumpUntil([&] { return !(inbox.manager == ostrel_base::EntityId{}); })) {
            ADD_FAILURE() << "the engine named no manager\n" << logText();
            return nullptr;
        }
        subscribe(inbox.manager, KnobRemoteManager::kPropStatus);
        cyclesPass(16);
        ostrel_model::Group* clockGroup = session->getGroupAt(0);
        if (!clockGroup || clockGroup->getNumModules() < 2)
            return nullptr;
        auto* clock = dynamic_cast<ostrel_model::StandardModule*>(clockGroup->getModuleAt(1));
        const uint32_t clockNum = clock->getEntityId().id;
        play({{100, {0xB0, 27, 127}}, {400, {0xB0, 27, 0}}, {700, {0xB0, 29, 127}}, {1000, {0xB0, 29, 0}}});
        const bool there = pumpUntil([&] {
            for (const KnobStatus& st : inbox.statuses)
                if (st.moduleNum == clockNum && st.page == 1)
                    return true;
            return false;
        });
        if (!there) {
            ADD_FAILURE() << "the box never reached the clock's second page\n" << logText();
            return nullptr;
        }
        // The box shows what its last status names: knob 1 is that status's first parameter.
        quietSpell([&] { return inbox.statuses.size(); }, 500);
        knobParam = inbox.statuses.back().firstParam;
        knobIndex = inbox.statuses.back().firstIndex;
        return clock;
    }

    std::string text;
    ostrel_test::JackMidiWriter writer{2};
    ostrel_test::JackMidiReader boxIn;
};

// No panel shows the clock: a value of knob 1's parameter changed elsewhere still reaches the
// knob box, as knob 1's own controller (41, channel 1) with the value's place in the range.
TEST_F(KnobBoxJackTest, AValueChangedElsewhereGoesBackToItsKnobWithoutAPanel)
{
    if (!ostrel_test::missingProgram({"jack_freewheel"}).empty())
        OSTREL_JACK_UNAVAILABLE("jack_freewheel is not installed");
    ostrel_model::Session* session = nullptr;
    int32_t paramId = -1, index = 0;
    ostrel_model::StandardModule* clock = onClockPage(session, paramId, index);
    ASSERT_NE(nullptr, clock);
    ASSERT_GT(paramId, 0) << "the clock's second page has a parameter on knob 1";
    ostrel_model::ParamMeta* meta = clock->getModuleMeta()->getParamMetaById(uint32_t(paramId));
    ASSERT_NE(nullptr, meta);
    const bool isFloat = meta->getValueType() == ostrel_model::ParamMeta::kValueFloat;
    auto valueAt = [&](bool top) {
        if (isFloat)
            return ostrel_base::ParamValue::fromFloat(top ? meta->getMaxFloat() : meta->getMinFloat());
        return ostrel_base::ParamValue::fromInt(top ? meta->getMaxInt() : meta->getMinInt());
    };
    for (const bool top : {true, false, true}) {
        const size_t from = boxIn.count();
        setParam(clock->getEntityId(), uint32_t(paramId), uint32_t(index), valueAt(top));
        const std::vector<uint8_t> expected{0xB0, 41, uint8_t(top ? 127 : 0)};
        ASSERT_TRUE(pumpUntil([&] {
            const auto all = boxIn.messages();
            return std::find(all.begin() + long(std::min(from, all.size())), all.end(), expected) != all.end();
        })) << "the box never heard knob 1 (parameter " << paramId << ") at " << (top ? "the top" : "the bottom") << "\n" << logText();
    }
    EXPECT_EQ(0u, boxIn.lost());
}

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
