// The application domain base: its values after init, the module-meta registry
// and property 6002, libraries, preferences, the remote-controller lists against fake
// control surfaces, the order of its shut-down, and the forwarding to the MIDI input ring.

#include "model/device/CadmoDomainFixture.h"

#include "base/ArrayList.h"
#include "base/Directory.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/StandardEvents.h"
#include "event/MidiEvent.h"
#include "model/device/MidiInputQueue.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/files/UserPrefs.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ostrel_base;
using namespace ostrel_model_test;
using ostrel_event::MidiEvent;
using ostrel_model::CadmoDomain;
using ostrel_model::MidiEndpointLookup;
using ostrel_model::MidiInputHandler;
using ostrel_model::MidiInputQueue;
using ostrel_model::MidiInputSlot;
using ostrel_model::MidiPacket;
using ostrel_model::MidiPacketList;
using ostrel_model::MidiPacketReader;
using ostrel_model::ModuleMeta;
using ostrel_model::ParamMeta;
using ostrel_model::UserPrefs;

// Builds a meta with an identifier, two names and two parameters, and finalizes it after the
// parameters are in. The result is autoreleased: a test that drains before registering it must
// retain it first.
ModuleMeta* makeMeta(MemoryManager* mm, const char* ref, const char* name)
{
    ModuleMeta* meta = ModuleMeta::create(mm);
    meta->setRefStr(String::create(mm, ref));
    meta->setName(String::create(mm, name));
    meta->setShortName(String::create(mm, "Sh"));
    meta->addParamMeta(ParamMeta::createWithName(mm, "Freq", 101));
    meta->addParamMeta(ParamMeta::createWithName(mm, "Level", 102));
    meta->finalize();
    return meta;
}

// --- init ---

TEST_F(CadmoDomainTest, InitFillsTheFieldsOfThePart)
{
    // The values below are those of a fresh domain, before any test adds to it.
    EXPECT_EQ(fourCC("zdom"), domain->getTypeCode());
    EXPECT_EQ(1u, domain->getDomainId());
    EXPECT_EQ(40000u, domain->getFileFormatVersion());
    EXPECT_EQ(207.0f, domain->getBuildVersion());
    EXPECT_EQ(fourCC("zpb2"), CadmoDomain::getBinaryStreamMagicV2());
    EXPECT_EQ(fourCC("zpt1"), CadmoDomain::getTextStreamMagic());
    EXPECT_EQ(2u, domain->getLogLevel());

    EntityId hub;
    CadmoDomain::getHubEid(&hub);
    EXPECT_EQ((EntityId{1, 0, 1, 1}), hub);

    ASSERT_NE(nullptr, domain->getModuleMetaMap());
    EXPECT_EQ(133u, domain->getModuleMetaMap()->getBucketCount());
    EXPECT_EQ(0u, domain->getModuleMetaMap()->size());
    ASSERT_NE(nullptr, domain->getLibraryMap());
    EXPECT_EQ(17u, domain->getLibraryMap()->getBucketCount());
    EXPECT_EQ(0u, domain->getLibraryMap()->size());
    ASSERT_NE(nullptr, domain->getControllerSpecs());
    EXPECT_EQ(16u, domain->getControllerSpecs()->getCapacity());
    EXPECT_EQ(0u, domain->getControllerSpecs()->size());
    ASSERT_NE(nullptr, domain->getRemoteDispatches());
    EXPECT_EQ(16u, domain->getRemoteDispatches()->getCapacity());
    EXPECT_EQ(0u, domain->getRemoteDispatches()->size());
    // Unlike the spec and dispatch lists, the manager list does not exist until
    // `setupRemoteManagers` runs, so null here means "no managers yet" and not an error.
    EXPECT_EQ(nullptr, domain->getRemoteManagers());
    EXPECT_EQ(0u, domain->getRemoteControllersSetUp());
    EXPECT_EQ(nullptr, domain->getUserPrefs());
    EXPECT_EQ(0u, domain->hasObjCPool());
    EXPECT_EQ(0.0f, domain->getTotalSampleMemMB());
    EXPECT_EQ(0.0f, domain->getAvailableSampleMemMB());

    EXPECT_EQ(domain, CadmoDomain::of(domain));
    EXPECT_EQ(nullptr, CadmoDomain::of(nullptr));
    // The build version is a float and the log line prints it with six decimals, hence 207.000000.
    EXPECT_TRUE(contains(logs.take(), "CadmoDomain.init, build version: 207.000000"));
}

TEST_F(CadmoDomainTest, TheEngineOnlyOperationsLogAndDoNothing)
{
    // `take` also empties the capture, which removes the lines written during init. Later checks
    // against an empty string depend on that.
    logs.take();
    domain->notifyModelUpdateDone(domain->getEntityId());
    EXPECT_TRUE(contains(logs.take(), "CadmoDomain.notifyModelUpdateDone, Should Be Called From Engine"));
    auto* event = StandardMessage::create(mm, 4500, EntityId{1, 0, 1, 1}, EntityId{1, 0, 1, 1}, nullptr, nullptr);
    domain->sendMessageToAllEngines(event);
    domain->publishLocalEvent(event);
    // Neither of the two sends writes anything, in contrast to notifyModelUpdateDone above, which
    // leaves a line.
    EXPECT_EQ("", logs.take());
}

TEST_F(CadmoDomainTest, ThePlatformPoolIsOnlyRecorded)
{
    domain->createObjCPool(0);
    EXPECT_EQ(0u, domain->hasObjCPool());
    domain->createObjCPool(1);
    EXPECT_EQ(1u, domain->hasObjCPool());
    // The domain's own pool does the work: a cycle's begin and end leave it alone.
    String::create(mm, "in the pool");
    // Taken with a fresh string in the pool, so that a drain inside beginCycle or endCycle would
    // show as a smaller number.
    const uint32_t pooled = domain->getAutoreleasePoolSize();
    domain->beginCycle();
    domain->endCycle();
    EXPECT_EQ(pooled, domain->getAutoreleasePoolSize());
}

TEST_F(CadmoDomainTest, UserPrefsAreRetainedAndReplaced)
{
    UserPrefs* first = UserPrefs::create(mm);
    UserPrefs* second = UserPrefs::create(mm);
    // Each object starts with one pooled reference. The retain makes it 2, the drain brings it
    // back to 1, and the domain's own retain then gives the 2 checked below.
    first->retain();
    second->retain();
    drain();
    domain->setUserPrefs(first);
    EXPECT_EQ(first, domain->getUserPrefs());
    EXPECT_EQ(2u, first->getRefCount());
    domain->setUserPrefs(second);
    EXPECT_EQ(second, domain->getUserPrefs());
    // Back to the test's reference alone: replacing the preferences released the first object,
    // while the second went from 1 to 2.
    EXPECT_EQ(1u, first->getRefCount());
    EXPECT_EQ(2u, second->getRefCount());
    // Gives back the test's references. The first object ends here; the second lives on in the
    // domain until shut-down.
    first->release();
    second->release();
}

// --- module-meta registry ---

TEST_F(CadmoDomainTest, AMetaIsRegisteredUnderACopyOfItsIdentifier)
{
    ModuleMeta* meta = makeMeta(mm, "Osc1", "Oscillator");
    meta->retain();
    drain();
    String* ref = meta->getRefStr();
    // Read after the drain, when the pooled reference to the string is gone, so the later
    // comparison shows only what registering changed.
    const uint32_t refCount = ref->getRefCount();
    domain->registerModuleMeta(meta);
    // Clears temporaries of the registration, so that the counts below contain lasting holders
    // only.
    drain();

    EXPECT_EQ(meta, domain->lookupModuleMetaByRef(String::create(mm, "Osc1")));
    EXPECT_EQ(nullptr, domain->lookupModuleMetaByRef(String::create(mm, "Osc2")));
    EXPECT_EQ(refCount, ref->getRefCount()); // the map does not hold the meta's own string
    ArrayList* keys = domain->getModuleMetaMap()->keys();
    ASSERT_EQ(1u, keys->size());
    // A different address with equal text shows that the key is a separate string. The meta's own
    // string can then be released or replaced without disturbing the map.
    EXPECT_NE(ref, keys->get(0));
    EXPECT_TRUE(ref->equals(keys->get(0)));
    EXPECT_EQ(2u, meta->getRefCount()); // the test's and the registry's
    meta->release();
}

TEST_F(CadmoDomainTest, ASecondRegistrationReplacesTheFirstWithOneWarning)
{
    // Both metas share the identifier and differ in name, so the second registration collides with
    // the first on the key.
    ModuleMeta* first = makeMeta(mm, "Osc1", "First");
    ModuleMeta* second = makeMeta(mm, "Osc1", "Second");
    first->retain();
    second->retain();
    drain();
    domain->registerModuleMeta(first);
    // A first registration must not warn. Taking the log here also leaves only the second
    // registration's text for the count below.
    EXPECT_FALSE(contains(logs.take(), "existing modMeta"));
    EXPECT_EQ(2u, first->getRefCount());

    domain->registerModuleMeta(second);
    const std::string text = logs.take();
    EXPECT_EQ(1u, occurrences(text, "CadmoDomain: existing modMeta for refString: Osc1, dom: 1"));
    EXPECT_EQ(second, domain->lookupModuleMetaByRef(String::create(mm, "Osc1")));
    // The entry was replaced under its key and not added beside the old one.
    EXPECT_EQ(1u, domain->getModuleMetaMap()->size());
    EXPECT_EQ(1u, first->getRefCount()); // the registry let go of it
    EXPECT_EQ(2u, second->getRefCount());
    first->release();
    second->release();
}

TEST_F(CadmoDomainTest, ANullIdentifierAnswersNull)
{
    // One valid entry is registered first, so the size check at the end can tell "nothing added"
    // (1) from an empty or wrongly grown map.
    domain->registerModuleMeta(makeMeta(mm, "Osc1", "Oscillator"));
    logs.take();
    EXPECT_EQ(nullptr, domain->lookupModuleMetaByRef(nullptr));
    EXPECT_FALSE(contains(logs.take(), "lookupModuleMetaByRef")); // the map was not touched
    EXPECT_EQ(nullptr, domain->getProperty(CadmoDomain::kPropModuleMeta, nullptr));

    // Nothing registers without an identifier.
    domain->registerModuleMeta(nullptr);
    // The first call passes no meta at all, the second a meta whose identifier was never set.
    // Neither may reach the map.
    domain->registerModuleMeta(ModuleMeta::create(mm));
    EXPECT_EQ(1u, domain->getModuleMetaMap()->size());
}

TEST_F(CadmoDomainTest, Property6002AnswersADistinctEqualMeta)
{
    ModuleMeta* meta = makeMeta(mm, "Osc1", "Oscillator");
    domain->registerModuleMeta(meta);
    logs.take();

    // The second argument carries the identifier to look up. The answer is a copy, not the
    // registered object.
    Object* answer = domain->getProperty(6002, String::create(mm, "Osc1"));
    const std::string text = logs.take();
    EXPECT_TRUE(contains(text, "CadmoDomain.getProp: dom: 1  moduleMeta, refStr: Osc1"));
    EXPECT_TRUE(contains(text, ".. CadmoDomain.getProp: modMeta: "));
    EXPECT_TRUE(contains(text, ".. our mem mgr: "));
    ModuleMeta* copy = ModuleMeta::cast(answer);
    // The property comes back as a plain Object, so the cast is asserted before the fields are
    // read.
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(meta, copy);
    EXPECT_EQ(mm, copy->MM());
    EXPECT_NE(meta->getRefStr(), copy->getRefStr());
    EXPECT_STREQ("Osc1", copy->getRefStr()->getChars());
    EXPECT_STREQ("Oscillator", copy->getName()->getChars());
    EXPECT_STREQ("Sh", copy->getShortName()->getChars());
    ASSERT_EQ(2u, copy->getParamCount());
    // The copy has to be deep. If it shared the list or the parameters with the registered meta, a
    // change made through the answer would reach the registry.
    EXPECT_NE(meta->getParamMetaList(), copy->getParamMetaList());
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_NE(meta->getParamMetaAt(i), copy->getParamMetaAt(i));
        // The parameters are separate objects but keep their order and ids: 101 at index 0 and 102
        // at index 1.
        EXPECT_EQ(meta->getParamMetaAt(i)->getParamId(), copy->getParamMetaAt(i)->getParamId());
    }
    EXPECT_EQ(meta->getNumStoredValues(), copy->getNumStoredValues());
    EXPECT_EQ(meta, domain->lookupModuleMetaByRef(String::create(mm, "Osc1"))); // still registered

    // An unknown identifier gives null, not an empty meta, so callers must check the answer.
    EXPECT_EQ(nullptr, domain->getProperty(6002, String::create(mm, "Unknown")));
}

TEST_F(CadmoDomainTest, OtherPropertiesGoToTheEntity)
{
    logs.take();
    // Sets one property through the three-argument form and another through the two-argument form;
    // both have to stay silent.
    domain->setProperty(6027, Integer::create(mm, 1), nullptr);
    domain->setProperty(6028, Integer::create(mm, 1));
    EXPECT_EQ("", logs.take());
    // An id the domain does not handle falls through to Entity, which logs it and answers null.
    EXPECT_EQ(nullptr, domain->getProperty(1234, nullptr));
    EXPECT_TRUE(contains(logs.take(), "Entity:getProperty: 1234, not implemented"));
}

// --- libraries ---

TEST_F(CadmoDomainTest, LibrariesAreKeptByIntegerKey)
{
    // Looking up a key before anything was stored is allowed and gives null.
    EXPECT_EQ(nullptr, domain->getLibrary(1));
    // Plain strings serve as libraries here, because the map takes an Object and asks for no
    // special type.
    String* chords = String::create(mm, "chords");
    String* generators = String::create(mm, "generators");
    String* other = String::create(mm, "other");
    domain->setLibraryByKey(1, generators);
    domain->setLibraryByKey(2, chords);
    EXPECT_TRUE(contains(logs.take(), "CadmoDomain.setLibraryByKey, this: "));
    EXPECT_EQ(generators, domain->getLibrary(1));
    EXPECT_EQ(chords, domain->getLibrary(2));

    domain->setLibraryByKey(1, other); // replaces
    EXPECT_EQ(other, domain->getLibrary(1));
    // Still 2: storing under key 1 again exchanged the value and added no entry.
    EXPECT_EQ(2u, domain->getLibraryMap()->size());

    domain->setLibraryByKey(2, nullptr); // removes
    EXPECT_EQ(nullptr, domain->getLibrary(2));
    EXPECT_EQ(1u, domain->getLibraryMap()->size());
}

TEST_F(CadmoDomainTest, ALookUpReusesTheOneKey)
{
    domain->setLibraryByKey(5, String::create(mm, "lib"));
    // Brings the pool to zero. The library survives because the map holds it.
    drain();
    // Keys 0 to 99 include one hit, at 5, and 99 misses, so both outcomes are covered.
    for (int i = 0; i < 100; ++i)
        domain->getLibrary(uint32_t(i));
    EXPECT_EQ(0u, domain->getAutoreleasePoolSize()); // no key made per look-up
}

// --- remote-controller lists ---

class CadmoDomainRemoteTest : public CadmoDomainTest {
protected:
    // Specs A and B with their dispatches, as the dispatcher sets them up.
    void setUpTwo()
    {
        domain->addControllerSpec(spec("A", "uuid-a"));
        domain->addControllerSpec(spec("B", "uuid-b"));
        domain->setupRemoteControllers(0, nullptr, nullptr, nullptr, nullptr);
        // After the drain the specs are held by the domain's list and the clones by their
        // dispatches. With the journal and log emptied as well, a test sees only what it causes
        // itself.
        drain();
        journal.clear();
        logs.take();
    }
    uint32_t specCount() const { return domain->getControllerSpecs()->size(); }
    uint32_t dispatchCount() const { return domain->getRemoteDispatches()->size(); }
};

TEST_F(CadmoDomainRemoteTest, EachSpecGetsADispatchMadeFromASetUpClone)
{
    FakeSpec* a = spec("A", "uuid-a");
    FakeSpec* b = spec("B", "uuid-b");
    domain->addControllerSpec(a);
    domain->addControllerSpec(b);
    // The map and the mode 3 are recognisable values, checked below to show that both arguments
    // reach each dispatch.
    auto* sources = HashMap::create(mm, 7);
    domain->setupRemoteControllers(3, sources, nullptr, nullptr, nullptr);

    ASSERT_EQ(2u, dispatchCount());
    for (uint32_t i = 0; i < 2; ++i) {
        FakeDispatch* dispatch = dispatchAt(i);
        ASSERT_NE(nullptr, dispatch);
        EXPECT_NE(specAt(i), dispatch->spec); // a clone ...
        EXPECT_TRUE(dispatch->usesSpec(specAt(i))); // ... of the spec of the same index
        // Set-up ran exactly once on the clone, before the dispatch was made from it.
        EXPECT_EQ(1u, dispatch->spec->setupCount);
        EXPECT_EQ(3u, dispatch->mode);
        EXPECT_EQ(sources, dispatch->sources);
    }
    EXPECT_EQ(0u, a->setupCount); // the stored specs stay as read
    // One spec is cloned, set up and given its dispatch before the next one is touched.
    EXPECT_EQ((std::vector<std::string>{"clone A", "setup A(clone)", "createDispatch A(clone)", "clone B",
                                        "setup B(clone)", "createDispatch B(clone)"}),
              journal.lines);
    EXPECT_TRUE(contains(logs.take(), "CadmoDomain.setupRemoteControllers, list: "));

    // A second set-up starts the dispatch list afresh.
    domain->setupRemoteControllers(0, nullptr, nullptr, nullptr, nullptr);
    // Still 2 and not 4: the old dispatches were dropped before the new ones were added.
    EXPECT_EQ(2u, dispatchCount());
}

TEST_F(CadmoDomainRemoteTest, AKnownUuidUpdatesItsDispatchAndGrowsNoList)
{
    setUpTwo();
    FakeSpec* original = specAt(0);
    // Same uuid as A under another name, so the match can only come from the uuid.
    FakeSpec* update = spec("A2", "uuid-a");
    // Neither 0 nor 1, so the check below proves that the call wrote the flag even when it created
    // nothing.
    uint32_t created = 7;
    domain->updateRemoteDispatchWithNewCtlrSpec(update, 0, &created, nullptr, nullptr, nullptr, nullptr);

    EXPECT_EQ(0u, created);
    EXPECT_EQ(2u, specCount());
    EXPECT_EQ(2u, dispatchCount());
    // After the update, the spec list still holds A at index 0 while the dispatch there holds A2.
    // The two stay paired by uuid, not by name or address.
    EXPECT_EQ(original, specAt(0)); // the spec list is left as it was
    EXPECT_EQ(update, dispatchAt(0)->spec);
    // The dispatch lets go of its old spec (the set-up clone) when it takes the new one.
    EXPECT_EQ((std::vector<std::string>{"prepare A(clone) for A2", "setup A2", "deInit spec A(clone)", "setSpec A2",
                                        "setupIO A2"}),
              journal.lines);
    EXPECT_TRUE(contains(logs.take(), "CadmoDomain.updateRemoteDispatchWithNewCtlrSpec, spec: "));
}

TEST_F(CadmoDomainRemoteTest, ANewUuidGrowsBothListsByOne)
{
    setUpTwo();
    // No dispatch uses this uuid, so the update has to take the creating path.
    FakeSpec* fresh = spec("C", "uuid-c");
    uint32_t created = 7;
    domain->updateRemoteDispatchWithNewCtlrSpec(fresh, 2, &created, nullptr, nullptr, nullptr, nullptr);

    EXPECT_EQ(1u, created);
    ASSERT_EQ(3u, specCount());
    ASSERT_EQ(3u, dispatchCount());
    // Spec and dispatch both land at index 2, which keeps the lists parallel.
    EXPECT_EQ(fresh, specAt(2));
    EXPECT_EQ(fresh, dispatchAt(2)->spec); // the spec itself: the caller cloned it
    EXPECT_EQ(2u, dispatchAt(2)->mode);
    // There is no "clone C" line: this path sets up and uses the spec it was given.
    EXPECT_EQ((std::vector<std::string>{"setup C", "createDispatch C"}), journal.lines);
}

TEST_F(CadmoDomainRemoteTest, DeletingAControllerOnlyDisablesItsDispatch)
{
    setUpTwo();
    FakeDispatch* b = dispatchAt(1);
    // Found by the name "B", although its dispatch holds a clone. The "(clone)" suffix belongs to
    // the journal label and is no part of the name.
    domain->deleteRemoteController(String::create(mm, "B"));
    EXPECT_EQ(0u, b->isEnabled());
    EXPECT_EQ(1u, dispatchAt(0)->isEnabled());
    EXPECT_EQ(2u, dispatchCount());
    // The disabled dispatch keeps its place. Removing it would shift later entries and break the
    // pairing of spec i with dispatch i.
    EXPECT_EQ(b, dispatchAt(1));
    EXPECT_EQ((std::vector<std::string>{"disable B(clone)"}), journal.lines);

    // An unknown name is logged and leaves the dispatches as they were.
    domain->deleteRemoteController(String::create(mm, "Z"));
    EXPECT_TRUE(contains(logs.take(), "CadmoDomain.deleteRemoteController: Z, NOT FOUND!"));
    EXPECT_EQ(2u, dispatchCount());
    EXPECT_EQ(1u, dispatchAt(0)->isEnabled());
}

TEST_F(CadmoDomainRemoteTest, ActiveOscPortsLeaveOutDisabledDispatchesAndLowPorts)
{
    // With nothing to report the answer is an empty list, not null, so callers can ask for its
    // size at once.
    EXPECT_EQ(0u, domain->buildAllActiveOscPortNumbersList()->size()); // no dispatches

    // The ports sit around the limit: 0 and 1000 are left out, 1001 is the lowest one taken. 2000
    // would qualify but its dispatch gets disabled, and 9000 shows that later entries are still
    // reached.
    domain->addControllerSpec(spec("None", "u0", 0));
    domain->addControllerSpec(spec("Low", "u1", 1000));
    domain->addControllerSpec(spec("First", "u2", 1001));
    domain->addControllerSpec(spec("Twin", "u3", 1001));
    domain->addControllerSpec(spec("Off", "u4", 2000));
    domain->addControllerSpec(spec("High", "u5", 9000));
    domain->setupRemoteControllers(0, nullptr, nullptr, nullptr, nullptr);
    // Has to follow the set-up, since disabling acts on a dispatch that must already exist.
    domain->deleteRemoteController(String::create(mm, "Off"));
    logs.take();

    ArrayList* ports = domain->buildAllActiveOscPortNumbersList();
    std::vector<int32_t> got;
    for (uint32_t i = 0; i < ports->size(); ++i)
        got.push_back(Integer::cast(ports->get(i))->getValue());
    // The result keeps list order and does not merge duplicates: First and Twin both give 1001.
    EXPECT_EQ((std::vector<int32_t>{1001, 1001, 9000}), got);
    EXPECT_EQ(16u, ports->getCapacity());
    const std::string text = logs.take();
    EXPECT_TRUE(contains(text, "CadmoDomain::buildAllActiveOscPortNumbersList\n"));
    EXPECT_TRUE(contains(text, "CadmoDomain::buildAllActiveOscPortNumbersList, size: 3"));
}

TEST_F(CadmoDomainRemoteTest, ServicingRunsTheManagersWhenThereAreAnyElseTheDispatches)
{
    setUpTwo();
    // No manager list exists yet, so the dispatches are serviced, in list order.
    domain->serviceRemoteControllers(nullptr);
    EXPECT_EQ((std::vector<std::string>{"service dispatch A(clone)", "service dispatch B(clone)"}), journal.lines);

    // Set on the stored spec; `clone` copies the flag, so the clone asked for a manager answers
    // null.
    specAt(1)->makesManager = 0; // the base spec makes no manager
    domain->setupRemoteManagers(0, nullptr, nullptr);
    ASSERT_NE(nullptr, domain->getRemoteManagers());
    EXPECT_EQ(16u, domain->getRemoteManagers()->getCapacity());
    ASSERT_EQ(2u, domain->getRemoteManagers()->size()); // a hole keeps index i for spec i
    EXPECT_EQ(nullptr, domain->getRemoteManagers()->get(1));
    journal.clear();
    domain->serviceRemoteControllers(nullptr);
    // The null at index 1 is passed over, and B's dispatch is not serviced in its place: once
    // there are managers, the dispatches are left alone.
    EXPECT_EQ((std::vector<std::string>{"service manager A(clone)"}), journal.lines);
}

TEST_F(CadmoDomainRemoteTest, ShutDownEndsEveryDispatchAndManager)
{
    setUpTwo();
    FakeDispatch* a = dispatchAt(0);
    // Keeps A's dispatch alive past the shut-down so that its state can be read. The count is then
    // 2, the list's reference and this one, and falls to 1 when the list is emptied.
    a->retain();
    domain->shutdownRemoteManagers(); // no manager list yet: only the log line
    EXPECT_TRUE(contains(logs.take(), "CadmoDomain.shutdownRemoteManagers"));
    EXPECT_EQ(nullptr, domain->getRemoteManagers());

    domain->shutdownRemoteDispatchers();
    EXPECT_TRUE(contains(logs.take(), "CadmoDomain.shutdownRemoteDispatchers"));
    EXPECT_EQ(0u, dispatchCount());
    // Shutting down the dispatches leaves the specs in place, so the managers can still be made
    // from them further down.
    EXPECT_EQ(2u, specCount());
    EXPECT_EQ(0u, a->isEnabled());
    EXPECT_EQ(1u, a->getRefCount()); // the list let go of it
    // Both shutdown lines come first, so no dispatch is released until all have been shut down.
    // Releasing B's dispatch writes further deInit lines, which is why only the first two entries
    // are compared.
    EXPECT_EQ("shutdown A(clone)", journal.lines.at(0));
    EXPECT_EQ("shutdown B(clone)", journal.lines.at(1));
    a->release();

    domain->setupRemoteManagers(0, nullptr, nullptr);
    // Drops the pooled references and then the creation lines, so the journal starts with the
    // shut-down itself.
    drain();
    journal.clear();
    domain->shutdownRemoteManagers();
    // The list is emptied but still exists, unlike before the first set-up, when it was null.
    EXPECT_EQ(0u, domain->getRemoteManagers()->size());
    EXPECT_EQ("shutdown manager A(clone)", journal.lines.at(0));
    EXPECT_EQ("shutdown manager B(clone)", journal.lines.at(1));
}

TEST_F(CadmoDomainRemoteTest, EventsReachEveryDispatch)
{
    setUpTwo();
    // The fakes write the event's type into their lines, so 7610 shows that this event arrived.
    auto* event = StandardMessage::create(mm, 7610, EntityId{1, 0, 1, 1}, EntityId{1, 0, 1, 1}, nullptr, nullptr);
    domain->sendEventToRemoteDispatches(event);
    domain->sendOscEventToRemoteDispatches(event, nullptr);
    EXPECT_EQ((std::vector<std::string>{"event A(clone) 7610", "event B(clone) 7610", "osc A(clone) 7610",
                                        "osc B(clone) 7610"}),
              journal.lines);

    journal.clear();
    auto* sources = HashMap::create(mm, 7);
    domain->updateRemoteControllers(0, sources, nullptr, nullptr, nullptr);
    // Each dispatch is given its new maps and refreshed before the next one is handled, so a
    // refresh already works with the new sources.
    EXPECT_EQ((std::vector<std::string>{"setupIO A(clone)", "refresh A(clone)", "setupIO B(clone)",
                                        "refresh B(clone)"}),
              journal.lines);
    // Set-up had passed null, so the pointer seen here comes from the update.
    EXPECT_EQ(sources, dispatchAt(1)->sources);
}

TEST_F(CadmoDomainRemoteTest, MidiGoesOnlyToTheDispatchesThatAcceptIt)
{
    setUpTwo();
    // Only B accepts; A keeps the default of 0 and so shows that refused events are not delivered.
    dispatchAt(1)->accepts = 1;
    String* source = String::create(mm, "Pads");
    MidiEvent* note = MidiEvent::createNoteOn(mm, 0, 60.0f, 1.0f);
    domain->routeMidiToRemoteDispatches(source, note);
    EXPECT_EQ(0u, dispatchAt(0)->midiCount);
    EXPECT_EQ(1u, dispatchAt(1)->midiCount);
    // Source and event arrive as the same objects that were passed in, not as copies.
    EXPECT_EQ(note, dispatchAt(1)->lastMidiEvent);
    EXPECT_EQ(source, dispatchAt(1)->lastSource);
}

TEST_F(CadmoDomainRemoteTest, ADispatchIsFoundByItsSpecName)
{
    setUpTwo();
    EXPECT_EQ(dispatchAt(1), domain->findRemoteDispatchForSpecName(String::create(mm, "B")));
    EXPECT_EQ(nullptr, domain->findRemoteDispatchForSpecName(String::create(mm, "Z")));
    // A null name is a valid question with the answer null.
    EXPECT_EQ(nullptr, domain->findRemoteDispatchForSpecName(nullptr));
}

TEST_F(CadmoDomainRemoteTest, ASpecWithoutDispatchLeavesAHoleSoTheListsStayParallel)
{
    FakeSpec* a = spec("A", "uuid-a");
    // Must be set before the set-up, because the clone made there takes over the flag.
    a->makesDispatch = 0;
    domain->addControllerSpec(a);
    domain->addControllerSpec(spec("B", "uuid-b"));
    domain->setupRemoteControllers(0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(2u, dispatchCount());
    EXPECT_EQ(nullptr, dispatchAt(0));
    // Without the null at index 0, B's dispatch would move to index 0 and no longer match its
    // spec.
    EXPECT_TRUE(dispatchAt(1)->usesSpec(specAt(1)));
    EXPECT_TRUE(contains(logs.take(), "CadmoDomain.setupRemoteControllers, no dispatch for spec: 0"));
    // Every walk passes over the hole.
    journal.clear();
    domain->serviceRemoteControllers(nullptr);
    domain->deleteRemoteController(String::create(mm, "B"));
    EXPECT_EQ((std::vector<std::string>{"service dispatch B(clone)", "disable B(clone)"}), journal.lines);
    EXPECT_EQ(0u, domain->buildAllActiveOscPortNumbersList()->size());
}

// --- shut-down order ---

class SpyPrefs : public UserPrefs {
public:
    // Reports before the base class tears down its part, while the domain can still be asked. A
    // missing domain is reported as "released" too.
    void deInit() override
    {
        Domain* d = getDomain();
        journal->add(std::string("deInit prefs, directory ") + (d && d->getDirectory() ? "held" : "released"));
        UserPrefs::deInit();
    }
    Journal* journal = nullptr;
};

// Writes one line when the registry lets go of the last reference, which places the meta in the
// shut-down sequence.
class SpyMeta : public ModuleMeta {
public:
    void deInit() override
    {
        journal->add("deInit meta");
        ModuleMeta::deInit();
    }
    Journal* journal = nullptr;
};

// Libraries outlast the other foreign objects. This spy shows that they go only after the domain's
// directory has been released, where the preferences still find it held.
class SpyLibrary : public Object {
public:
    void deInit() override
    {
        Domain* d = getDomain();
        journal->add(std::string("deInit library, directory ") + (d && d->getDirectory() ? "held" : "released"));
        Object::deInit();
    }
    Journal* journal = nullptr;
};

TEST_F(CadmoDomainTest, ShutDownReleasesForeignObjectsFirstThenDeInits)
{
    auto* prefs = Object::construct<SpyPrefs>(mm);
    prefs->initAutoreleased();
    // Has to be set before the object can be released, because deInit writes through this pointer
    // without a check.
    prefs->journal = &journal;
    auto* meta = Object::construct<SpyMeta>(mm);
    meta->initAutoreleased();
    meta->journal = &journal;
    // Without an identifier the meta would not be registered, and its deInit would happen at the
    // drain instead of at shut-down.
    meta->setRefStr(String::create(mm, "Osc1"));
    auto* library = Object::construct<SpyLibrary>(mm);
    library->initAutoreleased();
    library->journal = &journal;

    domain->setUserPrefs(prefs);
    domain->registerModuleMeta(meta);
    domain->setLibraryByKey(1, library);
    domain->addControllerSpec(spec("A", "uuid-a"));
    // The set-up below gives three specs named A: the stored one, a clone held by the dispatch and
    // another clone held by the manager. Each has its own line in the expected order.
    domain->setupRemoteControllers(0, nullptr, nullptr, nullptr, nullptr);
    domain->setupRemoteManagers(0, nullptr, nullptr);
    // Leaves the domain as the only holder, so the deInit lines come from its shut-down and not
    // from a drain. The log is emptied next for the same reason.
    drain();
    logs.take();

    destroyDomain();
    const std::string text = logs.take();
    // Each entry must occur after the one before it; other log lines may lie in between. The
    // newline after "spec A" keeps that entry from matching "spec A(clone)".
    const char* const order[] = {
        "CadmoDomain.releaseForeignObjects",
        "journal: deInit prefs, directory held",
        "journal: deInit meta",
        "journal: deInit spec A\n",
        "journal: deInit dispatch A(clone)",
        "journal: deInit spec A(clone)", // the dispatch's
        "journal: deInit manager A(clone)",
        "journal: deInit spec A(clone)", // the manager's
        "CadmoDomain.deInit, start, this: ",
        "journal: deInit library, directory released",
        "CadmoDomain.deInit, DONE",
        "Domain.deInit, id: 1",
    };
    size_t at = 0;
    for (const char* step : order) {
        const size_t found = text.find(step, at);
        ASSERT_NE(std::string::npos, found) << "missing or out of order: " << step << "\n" << text;
        // Moving past the start of the last hit makes the two identical "deInit spec A(clone)"
        // entries need two separate lines.
        at = found + 1;
    }
}

TEST_F(CadmoDomainTest, ReleasingForeignObjectsTwiceIsHarmless)
{
    domain->setUserPrefs(UserPrefs::create(mm));
    domain->registerModuleMeta(makeMeta(mm, "Osc1", "Oscillator"));
    domain->setLibraryByKey(1, String::create(mm, "lib"));
    drain();
    domain->releaseForeignObjects(); // as shutdownSiblingDomains does, before destroy
    EXPECT_EQ(nullptr, domain->getUserPrefs());
    EXPECT_EQ(nullptr, domain->getModuleMetaMap());
    EXPECT_EQ(nullptr, domain->getControllerSpecs());
    EXPECT_EQ(nullptr, domain->getRemoteDispatches());
    // A look-up without a registry gives null and does not fail, as for an unknown identifier.
    EXPECT_EQ(nullptr, domain->lookupModuleMetaByRef(String::create(mm, "Osc1")));
    EXPECT_NE(nullptr, domain->getLibrary(1)); // libraries go at deInit
    // What runs on a domain without its lists does nothing.
    domain->serviceRemoteControllers(nullptr);
    domain->shutdownRemoteDispatchers();
    // Even without a dispatch list the answer is an empty list and not null.
    EXPECT_EQ(0u, domain->buildAllActiveOscPortNumbersList()->size());
    destroyDomain(); // releases the foreign objects once more
}

// --- the MIDI input ring ---

struct OneSource : MidiEndpointLookup {
    // Held as a plain pointer, so the test must keep the endpoint alive while the lookup is in
    // use. Any other id gives null.
    Object* endpoint = nullptr;
    int32_t id = 0;
    Object* lookupMidiEndpoint(int32_t uniqueId) override { return uniqueId == id ? endpoint : nullptr; }
};

// Hands every drained event to the domain's control surfaces, as the dispatcher does when no
// MIDI learn is pending.
struct ToRemoteDispatches : MidiInputHandler {
    // Must be set before draining, since each event is passed on through it without a check.
    CadmoDomain* domain = nullptr;
    std::vector<uint64_t> times;
    void handleMidiInput(Object* source, MidiEvent* event, uint64_t timeNs) override
    {
        times.push_back(timeNs);
        domain->routeMidiToRemoteDispatches(source, event);
    }
};

TEST_F(CadmoDomainTest, TheRingOperationsForwardToTheQueue)
{
    auto queue = std::make_unique<MidiInputQueue>();
    CadmoDomain::initMidiInput(queue.get());
    // This is the empty state. The write index names the slot to fill next, and the read index
    // names the last slot taken, so -1 means that none has been taken.
    EXPECT_EQ(0, queue->getWriteIndex());
    EXPECT_EQ(-1, queue->getReadIndex());

    MidiPacketList<256> list;
    const uint8_t noteOn[] = {0x90, 0x3C, 0x40};
    const uint8_t reset[] = {0xFF};
    const uint8_t control[] = {0xB1, 0x07, 0x7F};
    list.add(100, noteOn, 3);
    list.add(150, reset, 1); // left out by the ring
    list.add(200, control, 3);
    // Three packets went in and the single-byte reset was dropped, so two are counted. One push
    // fills one slot however many packets it carries, which moves the write index from 0 to 1.
    EXPECT_EQ(2u, CadmoDomain::pushMidiInput(queue.get(), list.view(), 7, 42));
    EXPECT_EQ(1, queue->getWriteIndex());

    // A filled slot cannot be peeked at until a pop has taken it; the same call answers the slot a
    // few lines down.
    EXPECT_EQ(nullptr, CadmoDomain::peekMidiInput(queue.get(), 0)); // nothing taken yet
    MidiInputSlot* slot = CadmoDomain::popMidiInput(queue.get());
    ASSERT_NE(nullptr, slot);
    EXPECT_EQ(7u, slot->readRef);
    EXPECT_EQ(42, slot->sourceId);
    EXPECT_EQ(slot, CadmoDomain::peekMidiInput(queue.get(), 0));
    EXPECT_EQ(nullptr, CadmoDomain::popMidiInput(queue.get()));

    // The domain's parser makes the events from the domain's memory manager.
    ArrayList* events = ArrayList::create(mm, 0);
    // Reads the packets out of the slot itself, so the slot must not be refilled while the loop
    // runs.
    MidiPacketReader reader(slot->packets.view());
    MidiPacket packet;
    while (reader.next(&packet))
        EXPECT_EQ(0u, domain->parseMidiPacket(packet, events));
    ASSERT_EQ(2u, events->size());
    auto* first = static_cast<MidiEvent*>(events->get(0));
    auto* second = static_cast<MidiEvent*>(events->get(1));
    EXPECT_EQ(MidiEvent::kNoteOn, first->getType());
    // 0x3C is 60 in decimal. Below, the low four bits of the status byte 0xB1 give channel 1,
    // counted from 0.
    EXPECT_EQ(60, first->getNoteNumber());
    EXPECT_EQ(MidiEvent::kControlChange, second->getType());
    EXPECT_EQ(1u, second->getChannel());
    EXPECT_EQ(mm, first->MM());

    // The write-slot path of a back-end that fills slots itself.
    MidiInputSlot* write = CadmoDomain::getMidiInputWriteSlot(queue.get());
    ASSERT_NE(nullptr, write);
    write->sourceId = 5;
    // Cleared before adding, so that the slot holds this packet only.
    write->packets.clear();
    write->packets.add(300, noteOn, 3);
    // Committing answers the index of the slot just filled. Slot 0 was used by the push, so this
    // is 1, and the peek and the skip below use the same index.
    EXPECT_EQ(1, CadmoDomain::commitMidiInputWrite(queue.get()));
    EXPECT_EQ(write, CadmoDomain::peekMidiInput(queue.get(), 1));
    EXPECT_EQ(1, CadmoDomain::skipMidiInput(queue.get(), 1));
    // Skipping to index 1 counts as having taken that slot, so nothing is left to pop.
    EXPECT_EQ(nullptr, CadmoDomain::popMidiInput(queue.get()));

    // Without a queue nothing happens.
    CadmoDomain::initMidiInput(nullptr);
    // The null queue shows in the result type: counts give 0, slots give null and indexes give -1.
    EXPECT_EQ(0u, CadmoDomain::pushMidiInput(nullptr, list.view(), 0, 0));
    EXPECT_EQ(nullptr, CadmoDomain::popMidiInput(nullptr));
    EXPECT_EQ(nullptr, CadmoDomain::peekMidiInput(nullptr, 0));
    EXPECT_EQ(-1, CadmoDomain::skipMidiInput(nullptr, 1));
    EXPECT_EQ(nullptr, CadmoDomain::getMidiInputWriteSlot(nullptr));
    EXPECT_EQ(-1, CadmoDomain::commitMidiInputWrite(nullptr));
    EXPECT_EQ(0u, domain->drainMidiInput(nullptr, events, nullptr, nullptr));
}

TEST_F(CadmoDomainTest, ADrainedRingReachesTheControlSurfaces)
{
    domain->addControllerSpec(spec("Pads", "uuid-p"));
    domain->addControllerSpec(spec("Keys", "uuid-k"));
    domain->setupRemoteControllers(0, nullptr, nullptr, nullptr, nullptr);
    // Only Pads accepts, so Keys serves as the check that events are not spread to every dispatch.
    dispatchAt(0)->accepts = 1;

    auto queue = std::make_unique<MidiInputQueue>();
    CadmoDomain::initMidiInput(queue.get());
    MidiPacketList<256> list;
    // Two complete three-byte messages, a note-on and a note-off, share one packet. They must come
    // out as two events with the packet's one time, 1000.
    const uint8_t bytes[] = {0x90, 0x3C, 0x40, 0x80, 0x3C, 0x00};
    list.add(1000, bytes, 6);
    CadmoDomain::pushMidiInput(queue.get(), list.view(), 1, 77);

    OneSource lookup;
    lookup.endpoint = String::create(mm, "Pad controller");
    // Equals the source id given to the push above, which is how the drain finds the endpoint for
    // these events.
    lookup.id = 77;
    ToRemoteDispatches handler;
    handler.domain = domain;
    ArrayList* events = ArrayList::create(mm, 0);
    EXPECT_EQ(2u, domain->drainMidiInput(queue.get(), events, &lookup, &handler));
    EXPECT_EQ((std::vector<uint64_t>{1000, 1000}), handler.times);
    EXPECT_EQ(2u, dispatchAt(0)->midiCount);
    // The dispatch sees the endpoint object and not the number 77: the lookup has translated it on
    // the way.
    EXPECT_EQ(lookup.endpoint, dispatchAt(0)->lastSource);
    EXPECT_EQ(0u, dispatchAt(1)->midiCount);
    // The drain took the slot, so its events cannot be delivered a second time.
    EXPECT_EQ(nullptr, CadmoDomain::popMidiInput(queue.get()));
}

} // namespace
