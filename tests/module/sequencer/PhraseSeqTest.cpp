// The phrase sequencer in the engine domain beside the real master clock: its own variant of the
// sequencer rows, the phrase each production set-up builds and the copy that answers property
// 1701 (directly and as a property request through the domain), the events it ignores, its
// silence while the clock runs, and both stream forms.

#include "module/sequencer/SeqFixture.h"

#include "base/BaseFixture.h"
#include "base/NotificationFixture.h"
#include "base/StandardEvents.h"
#include "event/PropertyChangedMessage.h"
#include "event/PropertyCommand.h"
#include "event/SeqEvent.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/SeqData.h"
#include "module/sequencer/PhraseSeq.h"
#include "support/StreamRoundTrip.h"
#include "support/TestEnv.h"

#include <string>
#include <vector>

namespace ostrel_seq_test {
namespace {

using ostrel_model::SeqData;
using ostrel_base::String;
using ostrel_module::PhraseSeq;

// These tests build a phrase sequencer in the fixture's engine, let it prepare its phrase, and
// compare what it holds, hands out, sends and saves with one expected list of events. makePhrase
// returns the module either prepared by the fixture or merely set up; in the second case there is
// no phrase until the test calls initProdData itself. eventsOf flattens a SeqData into plain
// values, so a phrase and its copy can be compared by content with phrase() while their pointers
// are compared separately. Modules set up unprepared carry a reference of the test's own, which
// TearDown gives back before the base fixture goes.
class PhraseSeqTest : public SeqTest {
protected:
    // A phrase sequencer set up as a session sets up a new module of the catalogue's type
    // (registered under the catalogue's identifier, as the dispatcher hands it out), prepared
    // for production when `prepared`.
    PhraseSeq* makePhrase(bool prepared = true)
    {
        String* ref = String::create(mm, PhraseSeq::kCatalogueRefStr);
        // Looking the type up first means that a second call in the same test reuses the
        // registered definition instead of registering another one.
        ModuleMeta* meta = engine->lookupModuleMetaByRef(ref);
        if (!meta) {
            meta = PhraseSeq::createModuleMeta(mm);
            // The reference has to be set before registration, so that the definition is entered
            // under the same string that the lookup above and a reloaded module search for.
            meta->setRefStr(ref);
            engine->registerModuleMeta(meta);
        }
        if (prepared)
            return setUp(PhraseSeq::create(mm), meta, "Phrase");
        // This path leaves out the fixture's setUp, so nothing calls initProdData and the test
        // must hold its own reference to keep the module alive.
        PhraseSeq* p = PhraseSeq::create(mm);
        p->retain();
        p->setUpAsNewModule(meta, "Phrase");
        unprepared.push_back(p);
        return p;
    }
    void TearDown() override
    {
        // Balances the retain in makePhrase. It comes before the base TearDown because the modules
        // were created with that fixture's memory manager and engine.
        for (PhraseSeq* p : unprepared)
            p->release();
        unprepared.clear();
        SeqTest::TearDown();
    }
    // The events of a sequence as (step, type, note, arg2, arg3), in step order.
    struct Ev {
        uint32_t step, type;
        float note, arg2, arg3;
        // Exact float comparison is enough here: 60, 61, 62 and 0.5 are all represented exactly,
        // and no arithmetic is done on them.
        bool operator==(const Ev&) const = default;
    };
    static std::vector<Ev> eventsOf(SeqData* data)
    {
        std::vector<Ev> v;
        // A step without events adds nothing, so a sequence of 16 steps with notes on the first
        // three gives just three entries. Events sharing a step keep their index order.
        for (uint32_t s = 0; s < data->numSteps(); ++s)
            for (uint32_t e = 0; e < data->numEventsAtStep(s); ++e) {
                // The fields start at 0, so one that getEventInfo did not fill would show up as a
                // mismatch with phrase() and not as a random value.
                Ev ev{s, 0, 0, 0, 0};
                data->getEventInfo(s, e, &ev.type, &ev.note, &ev.arg2, &ev.arg3);
                v.push_back(ev);
            }
        return v;
    }
    static const std::vector<Ev>& phrase()
    {
        // One event of type 4001 on each of steps 0, 1 and 2, the note rising by one from 60 to
        // 62, with both further arguments at 0.5.
        static const std::vector<Ev> v{{0, 4001, 60, 0.5f, 0.5f}, {1, 4001, 61, 0.5f, 0.5f}, {2, 4001, 62, 0.5f, 0.5f}};
        return v;
    }

    // Each entry stands for one reference taken in makePhrase. Prepared modules are not listed, as
    // they go through the fixture's setUp.
    std::vector<PhraseSeq*> unprepared;
};

TEST_F(PhraseSeqTest, TheDefinitionListsItsOwnVariantOfTheSequencerRows)
{
    ModuleMeta* meta = PhraseSeq::createModuleMeta(mm);
    EXPECT_STREQ("Phrase Seq", meta->getName()->getChars());
    EXPECT_STREQ("PhraseSeq", meta->getShortName()->getChars());
    EXPECT_STREQ("Ostl_PSeq", meta->getRefStr()->getChars());
    EXPECT_STREQ("PhraseSeqProto", meta->getProtoName()->getChars());
    EXPECT_STREQ("ZCPhraseSeqCtlr", meta->getCtlrClassName()->getChars());

    // The order counts as well as the content, since row i is compared with ids[i]; a row inserted
    // in the middle makes every later index fail.
    const std::vector<uint32_t> ids{109, 198, 186, 14,  15,  16,   20,   17,  150, 130, 19,  166, 167, 217,
                                    550, 168, 165, 143, 140, 141,  489,  497, 498, 0x100203, 330, 370, 410, 411,
                                    412, 501, 424, 5002, 5003, 21, 22, 203, 500, 566, 28,  188};
    // This must stop the test on a mismatch, because the loop below indexes the definition by the
    // length of this list and could run past a shorter table.
    ASSERT_EQ(ids.size(), meta->getParamCount());
    for (uint32_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(ids[i], meta->getParamMetaAt(i)->getParamId()) << i;

    // The rows that differ from the step sequencers' (flags, maxima).
    struct Row {
        uint32_t id, flags;
        int32_t max;
    };
    // The flags are compared whole, so a single changed bit fails: 166 and 167 have 0x10c, which
    // is the 0x104 of 489 with the bit 0x8 added.
    for (const Row& r : {Row{166, 0x10c, 32}, Row{167, 0x10c, 32}, Row{489, 0x104, 127}, Row{497, 0x8000c, 1},
                         Row{498, 0x8000c, 1}, Row{0x100203, 0x8, 10}, Row{198, 0x100108, 512}}) {
        ostrel_model::ParamMeta* pm = meta->getParamMetaById(r.id);
        ASSERT_NE(nullptr, pm) << r.id;
        EXPECT_EQ(r.flags, pm->getFlags()) << r.id;
        EXPECT_EQ(r.max, pm->getMaxInt()) << r.id;
    }
    EXPECT_STREQ("SeqLength", meta->getParamMetaById(16)->getKeyName()->getChars());
    EXPECT_EQ(16u, meta->getParamMetaById(21)->getArraySize());
    // 142 is checked twice in this test, here as a parameter and at the end as a port, and must be
    // missing as both.
    for (uint32_t absent : {142u, 185u, 702u, 766u, 767u, 515u})
        EXPECT_EQ(nullptr, meta->getParamMetaById(absent)) << absent;

    // Clock In and MIDI Out, nothing else.
    PhraseSeq* p = makePhrase(true);
    ASSERT_NE(nullptr, p->getPortById(PhraseSeq::kClockInPortId));
    EXPECT_EQ(Port::kTypeClock, p->getPortById(PhraseSeq::kClockInPortId)->getPortKey().type);
    ASSERT_NE(nullptr, p->getPortById(PhraseSeq::kMidiOutPortId));
    EXPECT_EQ(Port::kTypeMidi, p->getPortById(PhraseSeq::kMidiOutPortId)->getPortKey().type);
    EXPECT_EQ(nullptr, p->getPortById(142));
}

TEST_F(PhraseSeqTest, EachPreparationBuildsAFreshThreeNotePhraseAndThePropertyCopiesIt)
{
    // The capture has to exist before initProdData runs, or the log line looked for below would be
    // missed.
    ostrel_test::LogCapture logs;
    PhraseSeq* p = makePhrase(false);
    EXPECT_EQ(nullptr, p->getSeqData());
    // Before preparation the property answers null, not an empty sequence, so a caller has to
    // allow for null.
    EXPECT_EQ(nullptr, p->getProperty(PhraseSeq::kPropSeqData, nullptr));

    p->initProdData();
    EXPECT_NE(std::string::npos, logs.take().find("PhraseSeq.initProdData -- test data model..."));
    SeqData* held = p->getSeqData();
    ASSERT_NE(nullptr, held);
    auto* copy = dynamic_cast<SeqData*>(p->getProperty(PhraseSeq::kPropSeqData, nullptr));
    ASSERT_NE(nullptr, copy);
    // Different pointers together with the equal contents checked below are what prove a copy.
    EXPECT_NE(held, copy);
    EXPECT_EQ(16u, copy->numSteps());
    EXPECT_EQ(phrase(), eventsOf(copy));
    for (uint32_t s = 3; s < 16; ++s)
        EXPECT_EQ(0u, copy->numEventsAtStep(s)) << s;
    // The copy is the panel's: changing it leaves the module's phrase alone.
    copy->addEvent(ostrel_event::SeqEvent::create(mm, 4001, 70.0f, 0.5f, 0.5f), 5);
    // The copy now has a fourth event, on step 5, while the held phrase must still have its three.
    EXPECT_EQ(phrase(), eventsOf(held));

    // A second preparation replaces the phrase: still three events.
    p->initProdData();
    EXPECT_NE(held, p->getSeqData());
    // Three events and not six show that preparing again starts from an empty sequence and does
    // not append to the earlier phrase.
    EXPECT_EQ(phrase(), eventsOf(p->getSeqData()));

    // Other properties are the standard module's.
    ostrel_base::Object* size = p->getProperty(ostrel_model::StandardModule::kModuleSize, nullptr);
    // An identifier that this class does not handle itself must still reach StandardModule, which
    // answers the module size with an Integer.
    EXPECT_NE(nullptr, dynamic_cast<ostrel_base::Integer*>(size));
}

TEST_F(PhraseSeqTest, APropertyRequestIsAnsweredWithACopyOnlyOnceThereIsAPhrase)
{
    PhraseSeq* prepared = makePhrase(true);
    // 9 differs from the 15 that a prepared module has otherwise, so finding it in the clone
    // proves that the value was copied.
    prepared->setIntParam(Sequencer::kEndStep, 9);
    PhraseSeq* clone = dynamic_cast<PhraseSeq*>(prepared->clone());
    ASSERT_NE(nullptr, clone);
    // The test's own references keep the clone and the listener alive through the pool drains
    // below; the releases at the end balance them.
    clone->retain();
    ostrel_test::Listener* asker = ostrel_test::Listener::make(mm, 21);
    asker->retain();

    // The clone has the values but no phrase: its request goes unanswered.
    EXPECT_EQ(9, clone->getIntParam(Sequencer::kEndStep));
    EXPECT_EQ(nullptr, clone->getSeqData());
    engine->postEvent(ostrel_event::PropertyCommand::createGet(mm, asker->id(), clone->getEntityId(),
                                                               PhraseSeq::kPropSeqData));
    engine->drainAutoreleasePool();
    // A count of 0 means that no message came at all, which is different from a reply carrying a
    // null value.
    EXPECT_EQ(0u, asker->count());

    engine->postEvent(ostrel_event::PropertyCommand::createGet(mm, asker->id(), prepared->getEntityId(),
                                                               PhraseSeq::kPropSeqData));
    // The reply is expected as soon as postEvent returns, without a render cycle. The assertion
    // also guards the access to seen[0].
    ASSERT_EQ(1u, asker->count());
    const auto* reply = dynamic_cast<const ostrel_event::PropertyChangedMessage*>(asker->seen[0].event);
    ASSERT_NE(nullptr, reply);
    EXPECT_EQ(3001u, reply->getType());
    EXPECT_EQ(PhraseSeq::kPropSeqData, reply->getPropertyId());
    auto* data = dynamic_cast<SeqData*>(reply->getValueObject());
    ASSERT_NE(nullptr, data);
    EXPECT_NE(prepared->getSeqData(), data);
    EXPECT_EQ(phrase(), eventsOf(data));
    // The pool is drained only now, after the reply and its value have been read, since the test
    // holds no reference to either.
    engine->drainAutoreleasePool();
    asker->release();
    clone->release();
}

TEST_F(PhraseSeqTest, EachPreparationHandsItsSubscribersACopyOfTheNewPhrase)
{
    PhraseSeq* p = makePhrase(false);
    ostrel_test::Listener* panel = ostrel_test::Listener::make(mm, 22);
    panel->retain();
    // Nobody listens yet: the first preparation publishes nothing.
    p->initProdData();
    engine->drainAutoreleasePool();
    EXPECT_EQ(0u, panel->count());

    // The subscription names the listener, the module and the one property, so the single message
    // counted below comes from the second preparation alone.
    engine->subscribeToProperty(panel->id(), p->getEntityId(), PhraseSeq::kPropSeqData);
    p->initProdData();
    ASSERT_EQ(1u, panel->count());
    const auto* message = dynamic_cast<const ostrel_event::PropertyChangedMessage*>(panel->seen[0].event);
    ASSERT_NE(nullptr, message);
    EXPECT_EQ(PhraseSeq::kPropSeqData, message->getPropertyId());
    auto* data = dynamic_cast<SeqData*>(message->getValueObject());
    ASSERT_NE(nullptr, data);
    // A copy of the phrase now held, not the phrase itself.
    EXPECT_NE(p->getSeqData(), data);
    EXPECT_EQ(phrase(), eventsOf(data));
    // As in the request test, the message and the copy in it are examined before the pool is
    // drained.
    engine->drainAutoreleasePool();
    panel->release();
}

TEST_F(PhraseSeqTest, TheStepSequencersEventsAreIgnored)
{
    struct Case {
        uint32_t code;
        bool ignored;
    };
    // Codes that are not ignored sit right beside ignored ones: 5153 and 5156 are ignored while
    // 5154 and 5155 are not. Replacing the single codes with one wide range would therefore fail
    // here.
    const Case cases[] = {{5001, true},  {5005, true},  {5006, false}, {5007, true},  {5008, true},  {5009, false},
                          {5050, true},  {5060, true},  {5061, false}, {5100, true},  {5110, true},  {5111, false},
                          {5150, true},  {5153, true},  {5154, false}, {5155, false}, {5156, true},  {5159, true},
                          {5160, false}, {5161, true},  {5162, false}, {7006, true},  {7007, false}, {7008, true},
                          {3003, false}};
    for (const Case& c : cases)
        EXPECT_EQ(c.ignored, PhraseSeq::isSequencerEvent(c.code)) << c.code;

    // Handed to the module, the sequence reset, the locate and the clock reset change nothing.
    PhraseSeq* p = makePhrase(true);
    // A step other than 0 is needed, because a reset back to the start would go unnoticed if the
    // module were already there.
    p->setIntParam(Sequencer::kCurrStep, 5);
    SeqData* held = p->getSeqData();
    for (uint32_t code : {5001u, 7006u, 7008u})
        p->handleEvent(ostrel_base::StandardCommand::create(mm, p->getEntityId(), p->getEntityId(), code, nullptr,
                                                            nullptr),
                       nullptr, nullptr);
    EXPECT_EQ(5, p->getIntParam(Sequencer::kCurrStep));
    // The same pointer shows that the phrase was not rebuilt; the comparison after it shows that
    // it was not edited in place either.
    EXPECT_EQ(held, p->getSeqData());
    EXPECT_EQ(phrase(), eventsOf(held));
}

TEST_F(PhraseSeqTest, PlayingWithARunningClockSendsNothing)
{
    PhraseSeq* p = makePhrase(true);
    p->setIntParam(Sequencer::kPlayStop, 1);
    // A controller's normalised value is not taken.
    p->setParamFromNormalized(Sequencer::kEndStep, 0, 0.5f);
    EXPECT_EQ(15, p->getIntParam(Sequencer::kEndStep));
    clock->start();
    MediaBuffer* out = p->getPortById(PhraseSeq::kMidiOutPortId)->getBuffer(ctx);
    uint32_t events = 0;
    for (int c = 0; c < 200; ++c) {
        cycleAll();
        // Events hang in a linked list on each control frame, so every frame of the cycle is
        // walked. Any kind of event counts, not only notes.
        for (uint32_t f = 0; f < ctx->getNumCtlFrames(); ++f)
            for (auto* e = out->getFirstEvent(f); e; e = e->getNext())
                ++events;
    }
    // Without this check the test could pass with a stopped clock; silence means something only
    // once more than a beat has gone by.
    EXPECT_GT(clock->getCurrentBeat(), 1.0);
    EXPECT_EQ(0u, events);
    EXPECT_EQ(phrase(), eventsOf(p->getSeqData()));
}

TEST_F(PhraseSeqTest, BothStreamFormsCarryTheValuesAndNoPhrase)
{
    ostrel_test::TempDir dir;
    PhraseSeq* p = makePhrase(true);
    p->setIntParam(Sequencer::kEndStep, 11);
    p->setIndexedFloatParam(Sequencer::kStepValue, 3, 7.0f);
    // The qualified call bypasses the override and gives the parent's share, to which this class
    // adds exactly one segment.
    EXPECT_EQ(p->StandardModule::streamSize() + PhraseSeq::kSegmentSize, p->streamSize());
    EXPECT_EQ(PhraseSeq::kSegmentSize, p->localStreamSize());

    const ostrel_test::Bytes bytes = ostrel_test::writeBinary(mm, p);
    // The record ends with this class's segment: its marker and its size alone.
    EXPECT_EQ(ostrel_base::ObjectOutputStream::kSegmentMarker, ostrel_test::loadU32(bytes, bytes.size() - 8));
    // Both offsets count from the end of the record, marker at 8 bytes and size at 4, so a value
    // added to this segment would move them.
    EXPECT_EQ(PhraseSeq::kSegmentSize, ostrel_test::loadU32(bytes, bytes.size() - 4));

    const std::string path = dir.path() + "/phrase.txt";
    ostrel_test::writeTextFile(mm, path, p);
    ostrel_base::TextFileObjectInputStream* in = ostrel_test::textFileReader(mm, path);
    ostrel_base::Object* fromText = ostrel_test::readTextRoot(in, PhraseSeq::kTypeCode);
    in->close();
    // The binary and the text object run through the same checks, so a value carried by only one
    // of the forms fails.
    for (ostrel_base::Object* read : {ostrel_test::readBinaryRoot(mm, bytes), fromText}) {
        auto* back = dynamic_cast<PhraseSeq*>(read);
        ASSERT_NE(nullptr, back);
        // Loaded as a project loads it: the type's definition found by its identifier.
        back->retain();
        // The lookup succeeds because makePhrase registered the definition in this engine earlier
        // in the test; it has to happen before getModuleMeta is used below.
        back->fileWasLoaded(mm);
        EXPECT_STREQ(PhraseSeq::kCatalogueRefStr, back->getModuleMeta()->getRefStr()->getChars());
        EXPECT_EQ(ostrel_base::fourCC("pseq"), back->getTypeCode());
        EXPECT_EQ(11, back->getIntParam(Sequencer::kEndStep));
        EXPECT_EQ(7.0f, back->getIndexedFloatParam(Sequencer::kStepValue, 3));
        // Loading restores parameter values but does not prepare the module, so the phrase stays
        // null just as it does in a clone.
        EXPECT_EQ(nullptr, back->getSeqData());
        EXPECT_EQ(nullptr, back->getProperty(PhraseSeq::kPropSeqData, nullptr));
        back->release();
    }
}

} // namespace
} // namespace ostrel_seq_test
