// What the engine reports and relays besides audio: the real-time automation state and track
// count, the control surfaces' sign-in and learned-value reflection, a wrapped OSC event kept
// as an attachment, and the audio preview player with its events.

#include "engine/audio/EngineSessionFixture.h"
#include "engine/audio/PreviewPlayer.h"
#include "model/device/CadmoDomainFixture.h"

#include "base/EntityRef.h"
#include "base/Integer.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "event/OscEvent.h"
#include "event/PropertyChangedMessage.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/StandardModule.h"
#include "module/ModuleTypes.h"
#include "module/audio/AudioPlayer.h"
#include "base/HashMap.h"

#include <gtest/gtest.h>

#include <string>

namespace ostrel_engine_sess_test {
namespace {

using ostrel_base::Integer;
using ostrel_base::StandardMessage;
using ostrel_base::String;
using ostrel_model::Engine;
using ostrel_model::ModuleMeta;
using ostrel_model::StandardModule;
using ostrel_model_test::FakeManager;
using ostrel_model_test::FakeSpec;
using ostrel_model_test::Journal;

// Gives -999 for null or for an object that is not an Integer. No test here expects that number,
// so a missing or wrongly typed payload fails its comparison instead of crashing, and it stays
// distinct from the -1 that Seen uses for "not published".
int32_t intOf(Object* o)
{
    auto* i = dynamic_cast<Integer*>(o);
    return i ? i->getValue() : -999;
}

// --- real-time automation ---

class EngineRtaTest : public EngineSessionTest {
protected:
    // The base fixture subscribes the listener only to 6105 to 6113 and 6045. The three RTA
    // properties have to be added here, or report() would read every publication as missing.
    void SetUp() override
    {
        EngineSessionTest::SetUp();
        for (uint32_t id : {Engine::kPropRtaState, Engine::kPropRtaReport, Engine::kPropRtaTracksExceeded})
            engine->subscribeToProperty(listener->getEntityId(), engine->getEntityId(), id);
        // With bar quantizing a start or stop request only takes effect on a report whose
        // bar-start flag is set, which is what lets the tests hold a take in the queued state.
        context->setRtaQuantizeMode(RenderContext::kRtaQuantizeBar);
        context->setRtaAutoStop(0); // takes run until they are stopped
        context->setBeatStartFrame(0);
        context->setBarStart(0);
    }
    // One master-clock report: the hub's RTA messages and the engine's publications after it.
    struct Seen {
        uint32_t message = 0; // 7023, 7024, 7025, or 0 for none
        int32_t shown = -1;   // the 3304 value, -1 when not published
        int32_t count = -1;   // the 3304 argument, -1 when none
        // Filled by renderRta() through its out parameter: 1 when the report changed the state, 0
        // when it had nothing new.
        uint32_t changed = 0;
    };
    // Both logs are emptied first, so whatever is found afterwards belongs to this report alone.
    // Beat and bar start must be set before renderRta() reads them, and the hub sees its message
    // only once flushEngine() has carried it across. The bar-start flag is written on each call,
    // so a 1 lasts for one report.
    Seen report(double beat, uint32_t barStart)
    {
        hub->forget();
        listener->forget();
        context->setRtaBeat(beat);
        context->setBarStart(barStart);
        Seen seen;
        engine->renderRta(&seen.changed);
        flushEngine();
        // Should more than one type arrive, the later in this list wins: idle over recording over
        // queued.
        for (uint32_t type : {Engine::kMsgRtaQueued, Engine::kMsgRtaRecording, Engine::kMsgRtaIdle})
            if (!hub->ofType(type).empty())
                seen.message = type;
        if (listener->count(Engine::kPropRtaState) > 0) {
            // A published value that is not an Integer shows up as -999, so it cannot be mistaken
            // for the -1 of no publication.
            seen.shown = intOf(listener->last(Engine::kPropRtaState));
            Object* arg = listener->lastArg(Engine::kPropRtaState);
            seen.count = arg ? intOf(arg) : -1;
        }
        return seen;
    }
};

TEST_F(EngineRtaTest, ATakeIsReportedQueuedRecordingAndIdle)
{
    // Asked for on beat 2 of a four-beat bar: queued, one beat to go.
    context->setRtaRequest(RenderContext::kRtaRequestStart);
    Seen s = report(2.0, 0);
    EXPECT_EQ(s.changed, 1u);
    EXPECT_EQ(s.message, Engine::kMsgRtaQueued);
    EXPECT_EQ(s.shown, 1);
    EXPECT_EQ(s.count, 1);

    // The bar starts: the take records.
    s = report(5.0, 1);
    // No new request was made: the one set before the first report is still pending, and the
    // bar-start flag alone turns it into a recording.
    EXPECT_EQ(s.message, Engine::kMsgRtaRecording);
    EXPECT_EQ(s.shown, 2);
    EXPECT_EQ(context->getRtaRecState(), RenderContext::kRtaRecording);

    // Nothing changed: nothing said.
    s = report(5.5, 0);
    // The beat moved from 5.0 to 5.5 but the state did not, so neither the hub nor the listener
    // may hear anything.
    EXPECT_EQ(s.changed, 0u);
    EXPECT_EQ(s.message, 0u);
    EXPECT_EQ(s.shown, -1);

    // Stopped on the next bar, then idle: both are the idle report, without a count.
    context->setRtaRequest(RenderContext::kRtaRequestStop);
    s = report(9.0, 1);
    EXPECT_EQ(s.message, Engine::kMsgRtaIdle);
    EXPECT_EQ(s.shown, 0);
    EXPECT_EQ(s.count, -1);
    // The stop gives two idle messages, one on the bar at 9.0 and one at 9.5 without a bar start.
    // The context's own state is checked only after the second.
    s = report(9.5, 0);
    EXPECT_EQ(s.message, Engine::kMsgRtaIdle);
    EXPECT_EQ(context->getRtaRecState(), RenderContext::kRtaIdle);
}

// The rows run in order against one engine, which remembers the side it last published, so their
// sequence matters. 7 passes the limit and publishes 1, 9 is still above it and stays quiet, 6 is
// back within it and publishes 0, 2 stays quiet, and 7 publishes 1 again. The opening 6 says
// nothing because a new engine already counts as within the limit.
TEST_F(EngineRtaTest, TrackCountCrossingSixIsPublishedOnceEachWay)
{
    struct Row {
        uint32_t tracks;
        int32_t published; // the 3308 value, -1 for none
    };
    const Row rows[] = {{6, -1}, {7, 1}, {9, -1}, {6, 0}, {2, -1}, {7, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tracks);
        listener->forget();
        context->setRtaTrackCount(row.tracks);
        engine->checkRtaTracks();
        flushEngine();
        if (row.published < 0) {
            EXPECT_EQ(listener->count(Engine::kPropRtaTracksExceeded), 0u);
        } else {
            ASSERT_EQ(listener->count(Engine::kPropRtaTracksExceeded), 1u);
            EXPECT_EQ(intOf(listener->last(Engine::kPropRtaTracksExceeded)), row.published);
        }
    }
}

TEST_F(EngineRtaTest, AChangedAutomationReportIsPublishedOnceAndCleared)
{
    // Through the clock's report and through the engine's own check, each clears the flag.
    for (int path = 0; path < 2; ++path) {
        SCOPED_TRACE(path);
        listener->forget();
        context->setRtaReportDirty(1);
        if (path == 0)
            engine->renderRta(nullptr);
        else
            engine->checkRtaTracks();
        // The second check is what proves the clearing: if the first call left the flag set, this
        // one would publish again and the count would be 2.
        engine->checkRtaTracks();
        flushEngine();
        EXPECT_EQ(listener->count(Engine::kPropRtaReport), 1u);
        EXPECT_EQ(context->getRtaReportDirty(), 0u);
    }
}

// --- control surfaces ---

class EngineSurfaceTest : public EngineSessionTest {
protected:
    void SetUp() override
    {
        EngineSessionTest::SetUp();
        // The order of the names fixes the indices the tests use: 0 is Knobs, 1 is Pads, 2 is
        // Faders.
        for (const char* name : {"Knobs", "Pads", "Faders"})
            engine->addControllerSpec(FakeSpec::make(engMm, &journal, name, name));
        // As pluginSetupRemoteControllers does after reading the set-up files (there are none
        // here: the specs are the fakes just added).
        engine->setupRemoteManagers(0, nullptr, nullptr);
        engine->drainAutoreleasePool();
        ASSERT_EQ(engine->getRemoteManagers()->size(), 3u);
    }
    // The cast is unchecked and relies on the set-up adding nothing but FakeSpecs. The index must
    // be below 3, the size asserted in SetUp().
    FakeManager* manager(uint32_t i) { return static_cast<FakeManager*>(engine->getRemoteManagers()->get(i)); }

    // The specs are handed its address, so it must outlive them. As a fixture member it does:
    // gtest runs TearDown(), which destroys the engine, before members are destroyed.
    Journal journal;
};

TEST_F(EngineSurfaceTest, EnabledManagersSignInWithTheirSetUpNameAndAReference)
{
    // Switching off the middle manager shows that it is skipped and that the one after it still
    // signs in, so the expected managers are 0 and 2.
    manager(1)->enabled = 0;
    hub->forget();
    deliver(StandardMessage::create(engMm, Engine::kEvReportRemoteManagers, kUi, engine->getEntityId(), nullptr,
                                    nullptr));
    flushEngine();
    const std::vector<Event*> signIns = hub->ofType(Engine::kEvRemoteManagerSignin);
    ASSERT_EQ(signIns.size(), 2u);
    const char* names[] = {"Knobs", "Faders"};
    const uint32_t managers[] = {0, 2};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        auto* message = dynamic_cast<StandardMessage*>(signIns[i]);
        ASSERT_NE(message, nullptr);
        auto* name = dynamic_cast<String*>(message->getArgObject());
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name->getChars(), names[i]);
        // This compares pointers, not text: the characters were found equal just above, yet the
        // object must be another one than the spec's.
        EXPECT_NE(name, manager(managers[i])->spec->getName()) << "the hub gets its own copy";
        auto* ref = dynamic_cast<ostrel_base::EntityRef*>(message->getValueObject());
        ASSERT_NE(ref, nullptr);
        EXPECT_EQ(ref->getEntityId(), manager(managers[i])->getEntityId());
    }
}

TEST_F(EngineSurfaceTest, LearnedValuesReachOnlyReflectingManagersAndOnlyWhenSwitchedOn)
{
    // Manager 1 is left as it is, so no line for Pads may appear in the journal.
    manager(0)->reflects = 1;
    manager(2)->reflects = 1;
    for (uint32_t on : {0u, 1u}) {
        SCOPED_TRACE(on);
        journal.clear();
        context->setReflectLearnedCc(on);
        context->addLearnedCc(String::create(engMm, "cc7"));
        context->addLearnedCc(String::create(engMm, "cc10"));
        engine->reflectLearnedValues();
        EXPECT_EQ(context->getLearnedCcList()->size(), 0u) << "the list is emptied either way";
        // The lines come manager by manager, each with the whole list in the order it was added:
        // two managers times two values make four lines.
        const std::vector<std::string> expected =
            on ? std::vector<std::string>{"reflect Knobs(clone) cc7", "reflect Knobs(clone) cc10",
                                          "reflect Faders(clone) cc7", "reflect Faders(clone) cc10"}
               : std::vector<std::string>{};
        EXPECT_EQ(journal.starting("reflect"), expected);
        engine->drainAutoreleasePool();
    }
}

// --- a wrapped OSC event ---

TEST_F(EngineSessionTest, AWrappedOscEventIsKeptAtItsAttachmentIndex)
{
    auto* osc = ostrel_event::OscEvent::create(engMm, "/fader", 0.5f);
    deliver(StandardMessage::create(engMm, Engine::kEvWrappedOsc, kUi, engine->getEntityId(), Integer::create(engMm, 3),
                                    osc));
    // The pointer is compared, so the entity must keep the very event it was sent, not a copy. The
    // same check after index 99 shows that slot 3 was not overwritten.
    EXPECT_EQ(engine->getAttachment(3), osc);
    // An index the entity cannot hold changes nothing.
    deliver(StandardMessage::create(engMm, Engine::kEvWrappedOsc, kUi, engine->getEntityId(),
                                    Integer::create(engMm, 99), ostrel_event::OscEvent::create(engMm, "/fader", 0.5f)));
    EXPECT_EQ(engine->getAttachment(3), osc);
    engine->drainAutoreleasePool();
}

// --- the preview player ---

class EnginePreviewTest : public EngineSessionTest {
protected:
    // The player type has to be set before the preview module is set up, since that is when the
    // player is made. A failed assertion here makes gtest skip the test body.
    void SetUp() override
    {
        EngineSessionTest::SetUp();
        engine->setupMasterChannelPrefs();
        engine->setPreviewPlayerType(&ostrel_engine_test::kPreviewPlayerType);
        engine->setupAudioPreviewModule();
        engine->drainAutoreleasePool();
        player = dynamic_cast<ostrel_engine_test::PreviewPlayer*>(engine->getPreviewModule());
        ASSERT_NE(player, nullptr);
    }
    // The preview module is shut down while the engine is bound and alive; the base TearDown()
    // then destroys the engine.
    void TearDown() override
    {
        bindEngine();
        engine->shutdownAudioPreviewModule();
        EngineSessionTest::TearDown();
    }
    // One cycle of the main bus with only the preview playing: its first sample.
    float mainBusAfterPreview()
    {
        Port* bus = patchbay->getPort(Port::kTypeAudio, Port::kDirOutput, 200);
        auto* buffer = dynamic_cast<ostrel_model::MediaBufferAudio*>(bus->getBuffer(context));
        // Cleared first because the buffer keeps its content between calls: after a block with the
        // preview on, a silent one would otherwise still read the old level.
        buffer->zeroBufferData(kFrames);
        engine->renderPreview(context);
        // Index 255 of 256 is read, so a block filled only part of the way from its start would
        // not pass.
        return buffer->getChannelBase(0)[kFrames - 1];
    }
    void send(uint32_t type, Object* first = nullptr, Object* second = nullptr)
    {
        deliver(StandardMessage::create(engMm, type, kUi, engine->getEntityId(), first, second));
    }

    ostrel_engine_test::PreviewPlayer* player = nullptr;
};

// send() has the engine handle each event at once, so the next block already shows the change
// without a flush.
TEST_F(EnginePreviewTest, ThePlayerIsSetUpQuietAndPlaysIntoTheMainBusOnlyWhileOn)
{
    EXPECT_STREQ(player->getName()->getChars(), Engine::kPreviewPlayerName);
    EXPECT_EQ(player->getIntParam(Engine::kPreviewOutputParam), 0);
    EXPECT_FLOAT_EQ(player->getFloatParam(Engine::kPreviewLevelParam), -40.0f);

    EXPECT_EQ(mainBusAfterPreview(), 0.0f);
    send(Engine::kEvPreviewPlay);
    EXPECT_FLOAT_EQ(mainBusAfterPreview(), ostrel_engine_test::PreviewPlayer::kLevel);
    send(Engine::kEvPreviewStop);
    EXPECT_EQ(mainBusAfterPreview(), 0.0f);
}

TEST_F(EnginePreviewTest, LoadGoesToThePlayerAndItsAnswersGoBackToTheAsker)
{
    String* file = String::create(engMm, "/tmp/kick.wav");
    send(Engine::kEvPreviewLoad, nullptr, file);
    EXPECT_EQ(player->loaded, file);

    hub->forget();
    deliver(StandardMessage::create(engMm, Engine::kEvPreviewProp1509, kHub, engine->getEntityId(), nullptr, nullptr));
    flushEngine();
    const std::vector<Event*> answers = hub->ofType(ostrel_event::PropertyChangedMessage::kPropertyChanged);
    ASSERT_EQ(answers.size(), 1u);
    auto* answer = dynamic_cast<ostrel_event::PropertyChangedMessage*>(answers[0]);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->getPropertyId(), 1509u);
    auto* name = dynamic_cast<String*>(answer->getValueObject());
    ASSERT_NE(name, nullptr);
    // The name is the test player's fixed answer and has nothing to do with the kick.wav loaded
    // above.
    EXPECT_STREQ(name->getChars(), "take.wav");
}

// This runs on the plain session fixture, where no player type was set, so the engine makes its
// own AudioPlayer.
TEST_F(EngineSessionTest, TheSampleSynthIsThePreviewPlayerOneShotWithAQuickAttack)
{
    engine->setupAudioPreviewModule();
    auto* player = dynamic_cast<ostrel_module::AudioPlayer*>(engine->getPreviewModule());
    ASSERT_NE(player, nullptr);
    EXPECT_STREQ(player->getName()->getChars(), Engine::kPreviewPlayerName);
    EXPECT_EQ(player->getIntParam(Engine::kPreviewOutputParam), 0);
    EXPECT_FLOAT_EQ(player->getFloatParam(Engine::kPreviewLevelParam), Engine::kPreviewLevelDb);
    ASSERT_NE(player->getVoicePool(), nullptr);
    // Without a sample the file information is the player's own default.
    hub->forget();
    deliver(StandardMessage::create(engMm, Engine::kEvPreviewProp1509, kHub, engine->getEntityId(), nullptr, nullptr));
    flushEngine();
    const std::vector<Event*> answers = hub->ofType(ostrel_event::PropertyChangedMessage::kPropertyChanged);
    ASSERT_EQ(answers.size(), 1u);
    auto* answer = dynamic_cast<ostrel_event::PropertyChangedMessage*>(answers[0]);
    ASSERT_NE(answer, nullptr);
    // With no sample loaded the value is a HashMap, where the test player answers the same request
    // with a String.
    EXPECT_NE(dynamic_cast<ostrel_base::HashMap*>(answer->getValueObject()), nullptr);
    // The plain fixture's TearDown() does not shut the preview module down, so the test does it
    // itself.
    engine->shutdownAudioPreviewModule();
}

} // namespace
} // namespace ostrel_engine_sess_test
