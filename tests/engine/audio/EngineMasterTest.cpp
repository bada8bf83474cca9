// The engine's master channel: its properties, the choice of device outputs (the alternate
// output's "none"), the meter cadence and record enable.

#include "engine/audio/EngineSessionFixture.h"

#include "base/Float.h"
#include "base/Integer.h"
#include "base/String.h"
#include "model/framework/LevelHelpers.h"
#include "model/framework/PortRefObject.h"
#include "model/files/UserPrefs.h"
#include "support/AllocCounter.h"

#include <cmath>

namespace ostrel_engine_sess_test {
namespace {

using ostrel_base::Float;
using ostrel_base::Integer;
using ostrel_base::PortRefObject;
using ostrel_model::AudioDirectPort;

class EngineMasterTest : public EngineSessionTest {
protected:
    void setUpChannel(int32_t mainOut, int32_t altOut)
    {
        bindEngine();
        auto* prefs = ostrel_model::UserPrefs::create(engMm);
        prefs->setMainOutput(mainOut);
        prefs->setAltOutput(altOut);
        engine->setUserPrefs(prefs);
        engine->setupMasterChannelPrefs();
    }
    AudioDirectPort* directPort(int32_t index)
    {
        return dynamic_cast<AudioDirectPort*>(patchbay->getPort(2, 0, uint32_t(index)));
    }
    bool connectedToBus(int32_t index, uint32_t bus)
    {
        Port* p = directPort(index);
        return p && p->findConnection(PortKey::make(2, 1, int32_t(bus), -1)) != nullptr;
    }
    // One cycle's meter step.
    void meterCycle()
    {
        context->setCycleFrames(kFrames);
        engine->meterTick(context);
    }
};

TEST_F(EngineMasterTest, PropertiesAnswerWhatWasSetAndReachTheBusses)
{
    setUpChannel(0, 2);
    struct Row {
        uint32_t id;
        float value;
    };
    const Row rows[] = {{6105, 80.0f}, {6106, 50.0f}, {6107, 1.0f}, {6108, 1.0f}, {6112, 1.0f}, {6113, 1.0f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        Object* value = row.id <= 6106 ? static_cast<Object*>(Float::create(engMm, row.value))
                                       : static_cast<Object*>(Integer::create(engMm, int32_t(row.value)));
        engine->setProperty(row.id, value, nullptr);
        Object* answer = engine->getProperty(row.id, nullptr);
        if (row.id <= 6106) {
            auto* f = dynamic_cast<Float*>(answer);
            ASSERT_NE(f, nullptr);
            EXPECT_FLOAT_EQ(f->getValue(), row.value);
        } else {
            auto* i = dynamic_cast<Integer*>(answer);
            ASSERT_NE(i, nullptr);
            EXPECT_EQ(i->getValue(), int32_t(row.value));
        }
    }
    EXPECT_FLOAT_EQ(engine->getMainBusPort()->getGain(), ostrel_model::dbToGain(ostrel_model::faderPosToDb(80.0f)));
    EXPECT_FLOAT_EQ(engine->getAltBusPort()->getGain(), ostrel_model::dbToGain(ostrel_model::faderPosToDb(50.0f)));
    EXPECT_EQ(engine->getMainBusPort()->isMuted(), 1u);
    EXPECT_EQ(engine->getAltBusPort()->isMuted(), 1u);

    // The integer form takes the mutes and record enables directly.
    engine->setIntProperty(6107, 0);
    engine->setIntProperty(6113, 0);
    EXPECT_EQ(engine->getMainMute(), 0u);
    EXPECT_EQ(engine->getMainBusPort()->isMuted(), 0u);
    EXPECT_EQ(engine->getAltRecEnable(), 0u);

    // Volume 100 is the fader position 100, not unity by assumption.
    engine->setProperty(6105, Float::create(engMm, 100.0f), nullptr);
    EXPECT_FLOAT_EQ(engine->getMainBusPort()->getGain(), ostrel_model::dbToGain(ostrel_model::faderPosToDb(100.0f)));

    // The output references come back as port references.
    auto* mainRef = dynamic_cast<PortRefObject*>(engine->getProperty(6109, nullptr));
    ASSERT_NE(mainRef, nullptr);
    EXPECT_EQ(mainRef->getPortKey(), PortKey::make(2, 0, 0, -1));
    auto* altRef = dynamic_cast<PortRefObject*>(engine->getProperty(6110, nullptr));
    ASSERT_NE(altRef, nullptr);
    EXPECT_EQ(altRef->getPortKey(), PortKey::make(2, 0, 2, -1));
}

TEST_F(EngineMasterTest, NegativeMainOutputTakesTheFirstPortAndNegativeAltOutputIsNone)
{
    setUpChannel(-1, -999);
    EXPECT_EQ(engine->getMainOutPort(), directPort(0));
    EXPECT_TRUE(connectedToBus(0, 200));
    const uint16_t* mainRef = engine->getMainOutRef();
    EXPECT_EQ(mainRef[2], 0u);
    EXPECT_EQ(mainRef[3], 0u); // module number 0: the preference named no port
    // The alternate bus plays nowhere, in particular not on the first pair.
    EXPECT_EQ(engine->getAltOutPort(), nullptr);
    for (int32_t index : {0, 2, 4})
        EXPECT_FALSE(connectedToBus(index, 201)) << index;
    EXPECT_EQ(int16_t(engine->getAltOutRef()[3]), PortKey::kDeletedModule);
}

TEST_F(EngineMasterTest, ChoosingOutputsMovesTheConnection)
{
    setUpChannel(0, 2);
    EXPECT_TRUE(connectedToBus(2, 201));
    engine->setProperty(6110, PortRefObject::create(engMm, PortKey::make(2, 0, 4, -1)), nullptr);
    EXPECT_FALSE(connectedToBus(2, 201));
    EXPECT_TRUE(connectedToBus(4, 201));
    // The same choice again disconnects and reconnects the same port: still one connection.
    engine->setProperty(6110, PortRefObject::create(engMm, PortKey::make(2, 0, 4, -1)), nullptr);
    EXPECT_EQ(engine->getAltOutPort(), directPort(4));
    EXPECT_EQ(directPort(4)->getNumConnections(), 1u);
    // A bus port is no device output: nothing changes.
    engine->setProperty(6110, PortRefObject::create(engMm, PortKey::make(2, 1, 200, -1)), nullptr);
    EXPECT_EQ(engine->getAltOutPort(), directPort(4));
    // -999 at run time clears the output too.
    engine->setProperty(6110, PortRefObject::create(engMm, PortKey::make(2, 0, 0, -999)), nullptr);
    EXPECT_EQ(engine->getAltOutPort(), nullptr);
    EXPECT_FALSE(connectedToBus(4, 201));
    EXPECT_FALSE(connectedToBus(0, 201));
    EXPECT_TRUE(connectedToBus(0, 200));
}

TEST_F(EngineMasterTest, MetersPublishEvery33MsOfRenderedTimeAndOnlyWhenALevelMoved)
{
    setUpChannel(0, 2);
    ASSERT_EQ(madeMeters().size(), 2u);
    madeMeters()[0]->levels[0] = 0.5f;
    madeMeters()[0]->levels[1] = 0.25f;
    listener->forget();
    // 256 frames at 48 kHz in 32 control frames: 5.33 ms a cycle, so the seventh cycle
    // reaches 33 ms.
    for (int i = 0; i < 6; ++i)
        meterCycle();
    EXPECT_EQ(listener->count(6111), 0u);
    meterCycle();
    ASSERT_EQ(listener->count(6111), 1u);
    auto* levels = dynamic_cast<ostrel_base::ParamValueArray*>(listener->last(6111));
    ASSERT_NE(levels, nullptr);
    ASSERT_EQ(levels->getCount(), 6u); // main bus, both channels: base, channel, level
    EXPECT_EQ(levels->getValue(0).asInt(), 0);
    EXPECT_NEAR(levels->getValue(2).asFloat(), 10.0f * std::log10(0.5f), 1e-4f);
    EXPECT_FLOAT_EQ(engine->getMeterElapsedMs(), 0.0f);

    // Nothing moved: no message, but the timer still starts over.
    for (int i = 0; i < 7; ++i)
        meterCycle();
    EXPECT_EQ(listener->count(6111), 1u);
    EXPECT_FLOAT_EQ(engine->getMeterElapsedMs(), 0.0f);

    // Only the alternate bus moved: its values carry base 1.
    madeMeters()[1]->levels[0] = 0.125f;
    for (int i = 0; i < 7; ++i)
        meterCycle();
    ASSERT_EQ(listener->count(6111), 2u);
    levels = dynamic_cast<ostrel_base::ParamValueArray*>(listener->last(6111));
    ASSERT_NE(levels, nullptr);
    ASSERT_EQ(levels->getCount(), 3u);
    EXPECT_EQ(levels->getValue(0).asInt(), 1);
}

TEST_F(EngineMasterTest, MeterTicksTakeNothingFromTheHeap)
{
    setUpChannel(0, 2);
    auto run = [&](int cycles) {
        for (int i = 0; i < cycles; ++i) {
            madeMeters()[0]->levels[0] = (i % 2) ? 0.5f : 0.25f;
            meterCycle();
            engine->drainAutoreleasePool();
        }
    };
    run(70); // warm-up: the pools take what they need
    listener->forget();
    ostrel_test::AllocCounter counter;
    run(70);
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();
    EXPECT_EQ(listener->count(6111), 10u);
}

TEST_F(EngineMasterTest, RecordEnableActsAtOnceOnlyWhileTheTransportRuns)
{
    setUpChannel(0, 2);
    Session* session = addSession("Rec");
    session->setPathName(ostrel_base::String::create(engMm, "/tmp/esess-rec/Rec.zmp"));
    bindEngine();
    // Stopped: only the flag, given to every session.
    engine->setIntProperty(6112, 1);
    EXPECT_EQ(engine->getMainRecEnable(), 1u);
    EXPECT_EQ(session->getMainRecEnable(), 1);
    EXPECT_EQ(engine->getMainBusPort()->isRecording(), 0u);
    // The transport starts: the next start records.
    context->beginSession(1, 120.0f, 0.0, 4);
    engine->startMasterRecording();
    EXPECT_EQ(engine->getMainBusPort()->isRecording(), 1u);
    EXPECT_EQ(engine->getAltBusPort()->isRecording(), 0u);
    // Running: enabling the alternate bus records it at once; clearing main stops it at once.
    engine->setIntProperty(6113, 1);
    EXPECT_EQ(engine->getAltBusPort()->isRecording(), 1u);
    engine->setIntProperty(6112, 0);
    EXPECT_EQ(engine->getMainBusPort()->isRecording(), 0u);
    engine->stopMasterRecording();
    EXPECT_EQ(engine->getAltBusPort()->isRecording(), 0u);
}

TEST_F(EngineMasterTest, AnAddedSessionBringsItsVolumesAndRecordEnables)
{
    setUpChannel(0, 2);
    bindEngine();
    Session* session = Session::create(engMm, ostrel_base::String::create(engMm, "Vol"));
    session->setMainVolume(64.0f);
    session->setAltVolume(32.0f);
    session->setAltRecEnable(1);
    listener->forget();
    deliver(ostrel_event::ModelEditCommand::create1002(engMm, kUi, engine->getEntityId(), session, 0));
    EXPECT_FLOAT_EQ(engine->getMainVolume(), 64.0f);
    EXPECT_FLOAT_EQ(engine->getAltVolume(), 32.0f);
    EXPECT_EQ(engine->getAltRecEnable(), 1u);
    EXPECT_FLOAT_EQ(engine->getMainBusPort()->getGain(), ostrel_model::dbToGain(ostrel_model::faderPosToDb(64.0f)));
    for (uint32_t id : {6105u, 6106u, 6112u, 6113u})
        EXPECT_EQ(listener->count(id), 1u) << id;
}

} // namespace
} // namespace ostrel_engine_sess_test
