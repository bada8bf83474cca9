// Module settings and sample files of the standard module: loading the settings of another
// module (refusal of other types, which values are taken, comment, the detail map and its live
// assignments), the audio-file read request answered by a stand-in for the dispatcher, and
// preparing sample files for a save with a real project layout on disk.

#include "model/framework/TestModuleType.h"

#include "base/Entity.h"
#include "base/HashMap.h"
#include "base/NotificationManager.h"
#include "base/ParamValueArray.h"
#include "base/StandardEvents.h"
#include "event/FileMessage.h"
#include "event/MidiEvent.h"
#include "event/ModelEditCommand.h"
#include "event/PropertyChangedMessage.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/MediaBufferAudioNg.h"
#include "model/framework/ParamDetail.h"

#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace ostrel_model_test {
namespace {

using ostrel_base::ArrayList;
using ostrel_base::EntityId;
using ostrel_base::ParamValueArray;
using ostrel_base::StandardMessage;
using ostrel_base::String;
using ostrel_event::MidiEvent;
using ostrel_model::MediaBufferAudio;
using ostrel_model::MediaBufferAudioNg;
using ostrel_model::ParamDetail;

// The settings module type's parameters.
namespace sp {
constexpr uint32_t kPlain = 300;     // integer 0..100, default 10
constexpr uint32_t kGain = 301;      // float 0..1, default 0.2
constexpr uint32_t kSteps = 302;     // 8 integers 0..15, default 0
constexpr uint32_t kStatus = 303;    // flag 0x1
constexpr uint32_t kDisplay = 304;   // flag 0x10
constexpr uint32_t kAction = 305;    // flag 0x20000
constexpr uint32_t kTransport = 306; // flag 0x80000
constexpr uint32_t kInput = 307;     // port reference (port id 307)
constexpr uint32_t kTrigger = 308;   // not stored, after-set hook
// Length given to the kSteps definition. Loops over the steps run to this bound, so changing it
// also changes the values that loadedSource() writes, which must stay within 0..15.
constexpr uint32_t kStepCount = 8;
} // namespace sp

// Reference string the type definition is registered and looked up under. Tests append ":unitA" or
// ":unitB" to it to get modules that differ only after the colon.
constexpr const char* kSettingsRef = "Ostl_SettingsModule";
constexpr uint32_t kPropComment = ostrel_model::CadmoModelObject::kPropComment;
// Searched for in the captured log to tell a refused load from an accepted one, so it has to match
// the logged text character for character.
const char* const kRefusal = "That module settings file cannot be loaded into this module!";

// Builds the type definition the tests register: common parameters first, then the type's own,
// then one MIDI input port. The counter n is handed by pointer through all the define calls. The
// four flagged parameters default to 1, so a value of 55 wrongly copied from a source stands out.
ModuleMeta* makeSettingsMeta(MemoryManager* mm, const char* ref)
{
    ModuleMeta* meta = ModuleMeta::create(mm);
    meta->setName(String::create(mm, "Settings Module"));
    meta->setShortName(String::create(mm, "Settings"));
    meta->setRefStr(String::create(mm, ref));
    meta->setProtoName(String::create(mm, "SettingsModuleProto"));
    meta->setCtlrClassName(String::create(mm, "ZCSettingsModuleCtlr"));
    uint32_t n = 0;
    StandardModule::addCommonParams(meta);
    StandardModule::defineIntParam(meta, &n, sp::kPlain, "Plain", 0, 0, 0, 100, 10);
    StandardModule::defineFloatParam(meta, &n, sp::kGain, "Gain", 0, 0, 0.0f, 1.0f, 0.2f);
    StandardModule::defineIntParam(meta, &n, sp::kSteps, "Steps", 0, sp::kStepCount, 0, 15, 0);
    StandardModule::defineIntParam(meta, &n, sp::kStatus, "Status", 0x1, 0, 0, 100, 1);
    StandardModule::defineIntParam(meta, &n, sp::kDisplay, "Display", 0x10, 0, 0, 100, 1);
    StandardModule::defineIntParam(meta, &n, sp::kAction, "Action", 0x20000, 0, 0, 100, 1);
    StandardModule::defineIntParam(meta, &n, sp::kTransport, "Transport", 0x80000, 0, 0, 100, 1);
    // Defined through the integer helper and then switched to the port reference value type,
    // because the value it holds names another module's port instead of a number.
    ParamMeta* input =
        StandardModule::defineIntParam(meta, &n, sp::kInput, "Input", ParamMeta::kFlagsPortRef, 1, 0, 0, 0);
    input->setValueType(ParamMeta::kValuePortRef);
    StandardModule::defineIntParam(meta, &n, sp::kTrigger, "Trigger",
                                   ParamMeta::kFlagNotStored | ParamMeta::kFlagNotifyAfterSet, 0, 0, 1, 0);
    // The port list is sized for the single port added below. That port's id is the same number as
    // the kInput parameter, which ties the port to the parameter holding its connection.
    meta->initPortMetaList(1);
    ostrel_model::PortMeta* port = ostrel_model::PortMeta::create(mm);
    port->setName(String::create(mm, "Input"));
    port->setType(ostrel_model::Port::kTypeMidi);
    port->setDirection(ostrel_model::Port::kDirInput);
    port->setPortId(sp::kInput);
    port->setNumChannels(1);
    meta->addPortMeta(port);
    // Comes last, once the parameters and the port are all in place.
    meta->finalize();
    return meta;
}

// A class of its own sharing the settings type's definition: its settings are another type's.
class OtherClassModule : public TestModule {
public:
    // Instances still use the settings type's definition and reference string, so this code is the
    // one thing that tells them apart from TestModule. A load must therefore be refused on the
    // type code alone.
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("osmd");
    uint32_t getTypeCode() const override { return kTypeCode; }
};

// A sample module's side of the read: it keeps what the dispatcher's answer carries.
class SampleModule : public TestModule {
public:
    // Takes only the read answer and leaves other events to StandardModule. The counter goes up
    // before the message is parsed, so an answer that cannot be read still counts but leaves the
    // stored fields as they were.
    void handleEvent(ostrel_base::Event* event, uint64_t* r1, uint64_t* r2) override
    {
        AudioFileRead answer;
        if (event->getType() != kReadAudioFile) {
            StandardModule::handleEvent(event, r1, r2);
            return;
        }
        ++answers;
        if (!readAudioFileMessage(event, &answer))
            return;
        bufferIndex = answer.bufferIndex;
        sampleRate = answer.sampleRate;
        buffer = answer.buffer;
        // The path is copied into a std::string, so it can be compared without depending on the
        // message's list. An empty list gives an empty string.
        firstPath = answer.paths->size() ? static_cast<String*>(answer.paths->get(0))->getChars() : "";
    }
    int answers = 0;
    int32_t bufferIndex = -1;
    float sampleRate = 0.0f;
    MediaBufferAudio* buffer = nullptr; // the responder keeps it alive
    std::string firstPath;
};

// Stands in for the dispatcher's handler of its own entity, the hub: reads the request in its
// layout, makes a buffer of the kind asked for and answers the sender with the same list and
// the new buffer.
class ReadResponder {
public:
    static constexpr float kFileRate = 44100.0f;

    // Installs itself as the domain's event handler with a raw pointer to this object, so it must
    // stay at one address and be destroyed while the domain still exists.
    explicit ReadResponder(ostrel_base::Domain* domain) : domain(domain) { domain->setEventHandler(&handle, this); }
    ~ReadResponder()
    {
        // The handler is removed before the buffer is dropped, so no event can reach a responder
        // that is being torn down.
        domain->setEventHandler(nullptr, nullptr);
        dropMade();
    }

    int requests = 0;
    StandardModule::AudioFileRead request;
    uint32_t listSize = 0;
    std::string projectPathText;
    // The latest buffer handed out, owned here. heapMade says which of two ways it has to be given
    // back: destroy() for the Ng kind, release() for the plain kind.
    MediaBufferAudio* made = nullptr;

private:
    // The domain takes a plain function and a context pointer, so this static function turns the
    // context back into the object and forwards the event.
    static void handle(ostrel_base::Domain*, ostrel_base::Event* event, uint64_t*, uint64_t*, void* self)
    {
        static_cast<ReadResponder*>(self)->answer(event);
    }
    void answer(ostrel_base::Event* event)
    {
        ++requests;
        // Cleared first, so a request that cannot be read does not leave the previous one's fields
        // behind to satisfy a check.
        request = {};
        if (!StandardModule::readAudioFileMessage(event, &request))
            return;
        auto* message = static_cast<StandardMessage*>(event);
        // Number of objects in the request's list: the value array and the path list, plus the
        // project path when there is one. That makes 2 or 3.
        listSize = static_cast<ArrayList*>(message->getArgObject())->size();
        projectPathText = request.projectPath ? request.projectPath->getChars() : "";
        // Only one buffer is kept at a time. Pointers to the buffer from an earlier answer must
        // not be used after this point.
        dropMade();
        // A request without a minimum still needs a buffer with some length: 0 gives 256 frames,
        // while 8192 stays 8192.
        const uint32_t frames = request.minFrames > 0 ? uint32_t(request.minFrames) : 256;
        // The Ng buffer is created without a memory manager and is later destroyed explicitly. The
        // plain one comes from the domain's manager and is retained, so that it outlives a drain
        // of the autorelease pool.
        if (request.bufferKind != 0) {
            made = MediaBufferAudioNg::create(nullptr, ostrel_model::MediaBuffer::kMediaAudio, 4, frames, 2, 64);
            heapMade = true;
        } else {
            made = MediaBufferAudio::create(domain->MM(), ostrel_model::MediaBuffer::kMediaAudio, 4, frames, 2);
            made->retain();
        }
        // Writes the rate into the array that came with the request, which travels back in the
        // same list. The request fields were parsed earlier, so the test still sees 48000 in
        // request.sampleRate while the module receives 44100.
        request.values->setValue(StandardModule::kReadAudioSampleRate, ParamValue::fromFloat(kFileRate));
        // The answer has the same type as the request, with the request's source as its target.
        // That is how it finds the module that asked, and why the module can parse it with the
        // same reader.
        domain->postEvent(StandardMessage::create(domain->MM(), StandardModule::kReadAudioFile,
                                                  domain->getEntityId(), message->getSource(),
                                                  message->getArgObject(), made));
    }
    // Gives the buffer back in the way it was made and does nothing when there is none. Both
    // fields are reset, so a repeated call, such as the destructor's, cannot free it twice.
    void dropMade()
    {
        if (made && heapMade)
            made->destroy();
        else if (made)
            made->release();
        made = nullptr;
        heapMade = false;
    }
    ostrel_base::Domain* domain;
    bool heapMade = false;
};

// A panel stand-in: the comments published for a module.
class CommentListener : public ostrel_base::Entity {
public:
    static CommentListener* make(MemoryManager* mm)
    {
        auto* l = Object::construct<CommentListener>(mm);
        l->initWithScope(0, 9);
        return l;
    }
    void handleEvent(ostrel_base::Event* event, uint64_t*, uint64_t*) override
    {
        // Other events and other properties are ignored. A comment change whose value is null or
        // not a string is recorded as "(none)", so it still counts as a publication.
        auto* msg = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event);
        if (!msg || msg->getPropertyId() != kPropComment)
            return;
        auto* text = dynamic_cast<String*>(msg->getValueObject());
        texts.push_back(text ? text->getChars() : "(none)");
    }
    // One entry for each publication, in order of arrival, so a comment published twice shows up
    // as two entries.
    std::vector<std::string> texts;
};

// Fixture for settings loads. module() builds a target or a source, assign() stores controller
// assignments on it, load() hands the source to the target in a command, and deliver() sends MIDI
// events to whatever assignments are live. snapshot() and the captured log then show what the load
// changed.
class StandardModuleSettingsTest : public StandardModuleTest {
protected:
    void SetUp() override
    {
        StandardModuleTest::SetUp();
        // deliver() and the property subscription of the comment test both go through this
        // manager, so it has to exist before any test body runs.
        disp.domain->createNotificationManager();
        disp.domain->registerModuleMeta(makeSettingsMeta(mm(), kSettingsRef));
        // Throws away what set-up logged, so a test finds only its own messages.
        logs.take();
    }

    // Makes a module with a working current preset. The reference string given here changes only
    // the instance's identifier; the definition is looked up under kSettingsRef in every case. So
    // a module with a foreign identifier still has the same parameters, and a refusal cannot come
    // from a missing one.
    template <class T = TestModule>
    T* module(const char* ref = kSettingsRef)
    {
        T* m = Object::construct<T>(mm());
        m->initInScope(0);
        m->setModuleMeta(lookup(disp, kSettingsRef));
        m->setRefStr(String::create(mm(), ref));
        m->createAuxPresets();
        m->setCurrPresetInOwnPool(0, 0);
        return m;
    }
    // Calls the target's handler directly, so results can be checked as soon as this returns. The
    // test writes no settings file: the object set on the command carries the settings, and it may
    // be null or something other than a module, which the refusal cases use.
    void load(StandardModule* into, Object* from)
    {
        auto* command = ostrel_event::ModelEditCommand::create1715(mm(), EntityId{9, 0, 1, 1}, into->getEntityId(),
                                                                   String::create(mm(), "/x/settings.zms"), {});
        command->setModelObject(from);
        into->handleEvent(command, nullptr, nullptr);
    }
    // A source module with every parameter away from its default, a comment and a MIDI
    // controller assigned to Plain and to Steps[3], as a settings file would hold it.
    TestModule* loadedSource()
    {
        TestModule* src = module();
        src->setIntParam(sp::kPlain, 77);
        src->setFloatParam(sp::kGain, 0.9f);
        // The steps become 5 to 12: inside the 0..15 range, different from the default 0 and from
        // each other, so a copy that is shifted or stops early is noticed.
        for (uint32_t i = 0; i < sp::kStepCount; ++i)
            src->setIndexedIntParam(sp::kSteps, i, int32_t(i + 5));
        // 55 against the default of 1 shows whether one of these skipped parameters was copied
        // after all.
        for (uint32_t id : {sp::kStatus, sp::kDisplay, sp::kAction, sp::kTransport})
            src->setIntParam(id, 55);
        // The last number is the module id read back by getModuleId(): 12 here, against 3 in the
        // target of the copy test.
        src->setIndexedParamByIdForPreset(sp::kInput, 0, 0, ParamValue::fromPortRef(1, 1, 4, 12));
        src->setComment(String::create(mm(), "warm pad"));
        assign(src, sp::kPlain, 0, 20);
        assign(src, sp::kSteps, 3, 21);
        return src;
    }
    // Stores the assignment in the parameter's detail but does not make it live; that takes
    // setupParamMidiOscAssign() or a load. The ASSERT inside leaves only this helper, so the
    // calling test carries on after a failure.
    void assign(StandardModule* m, uint32_t paramId, uint32_t index, uint32_t controller)
    {
        // This event is never sent. It supplies the channel word and number in the form that real
        // events carry, so the stored assignment matches what deliver() sends later.
        MidiEvent* e = cc(controller, 0);
        ParamDetail* d = m->getParamDetail(paramId, index, 1);
        ASSERT_NE(nullptr, d);
        d->setAssignType(ParamDetail::kAssignMidiController);
        d->setChannelWord(e->getChannelWord());
        d->setMidiNumber(uint32_t(e->getNoteNumber()));
    }
    // Takes the controller value as a MIDI data byte from 0 to 127. Full scale drives a parameter
    // to its maximum: 127 gives 100 on Plain, 15 on a step and 1.0 on Gain.
    MidiEvent* cc(uint32_t number, uint32_t byte)
    {
        return MidiEvent::createControlChange(mm(), 0, number, float(byte) * MidiEvent::kDataScale);
    }
    // Notifies subscribers directly with the domain's own entity as the publisher. The parameter
    // can be checked on the next line.
    void deliver(ostrel_base::Event* event)
    {
        disp.domain->getNotificationManager()->notifyLocalSubscribers(event, disp.domain->getEntityId());
    }
    // Every value of the module, as text, so a whole module compares in one line.
    static std::string snapshot(StandardModule* m)
    {
        // Covers the skipped parameters as well as the copied ones, so a refused load that touched
        // either kind changes the text. The trigger is left out because it is not stored.
        std::string s;
        for (uint32_t id : {sp::kPlain, sp::kStatus, sp::kDisplay, sp::kAction, sp::kTransport})
            s += std::to_string(m->getIntParam(id)) + ",";
        s += std::to_string(m->getFloatParam(sp::kGain)) + ",";
        for (uint32_t i = 0; i < sp::kStepCount; ++i)
            s += std::to_string(m->getIndexedIntParam(sp::kSteps, i)) + ",";
        // A value that is not a port reference is written as -1, so losing the connection also
        // changes the text.
        const ParamValue ref = m->getIndexedParamById(sp::kInput, 0);
        s += std::to_string(ref.isPortRef() ? ref.getModuleId() : -1) + ",";
        s += m->getComment() ? m->getComment()->getChars() : "(none)";
        return s;
    }
};

// --- refusal ---

TEST_F(StandardModuleSettingsTest, SettingsOfAnotherTypeAreRefusedAndChangeNothing)
{
    // The source is a function rather than an object, so each module is made in its own turn of
    // the loop, after the target.
    struct Case {
        const char* name;
        std::function<Object*()> source;
        bool refused;
    };
    const Case cases[] = {
        {"another class", [&] { return module<OtherClassModule>(); }, true},
        {"same class, another base identifier", [&] { return module("Ostl_Reverb:unit7"); }, true},
        {"same class, identifier differs only after ':'",
         [&] { return module((std::string(kSettingsRef) + ":unitB").c_str()); }, false},
        {"no module in the command", [&] { return String::create(mm(), "not a module"); }, true},
        {"nothing in the command", [&]() -> Object* { return nullptr; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestModule* target = module((std::string(kSettingsRef) + ":unitA").c_str());
        target->setComment(String::create(mm(), "mine"));
        // Made live by the setup call that follows, so the checks after a refusal can show that
        // both the detail and its entry in the MIDI map survived.
        assign(target, sp::kGain, 0, 30);
        target->setupParamMidiOscAssign();
        Object* source = c.source();
        // Gives the source values that would be visible in the target if they leaked. The cast
        // yields null for the string and for the null source, which are passed on unchanged.
        if (auto* other = dynamic_cast<TestModule*>(source)) {
            other->setIntParam(sp::kPlain, 99);
            other->setComment(String::create(mm(), "theirs"));
        }
        // Taken after the target is fully prepared. Anything that differs later was done by the
        // load.
        const std::string before = snapshot(target);
        ParamDetail* detailBefore = target->findParamDetail(sp::kGain, 0);
        logs.take();

        load(target, source);

        const std::string log = logs.take();
        // Both messages are checked in both directions: present when the load is refused and
        // absent when it is accepted.
        EXPECT_EQ(c.refused, log.find(kRefusal) != std::string::npos) << log;
        EXPECT_EQ(c.refused, log.find("StdMod.loadModuleSettings, invalid type code!") != std::string::npos);
        if (!c.refused) {
            // The accepted case proves that the rest of the loop is meaningful: 99 from the source
            // replaces the default 10 although the names after the colon differ.
            EXPECT_EQ(99, target->getIntParam(sp::kPlain));
            continue;
        }
        EXPECT_EQ(before, snapshot(target));
        // Compares pointers, so dropping the details and rebuilding equal ones would fail too.
        EXPECT_EQ(detailBefore, target->findParamDetail(sp::kGain, 0));
        EXPECT_EQ(1u, target->getMidiAssignMap()->size());
        // A refused load must not queue a parameter change either, even one that would write back
        // the same value.
        EXPECT_TRUE(pendingEntries(target).empty());
    }
}

// --- what is copied ---

TEST_F(StandardModuleSettingsTest, ValuesAreCopiedExceptMomentaryAndPortReferenceParameters)
{
    TestModule* src = loadedSource();
    TestModule* target = module();
    // Different connection on each side: the target's own must survive.
    target->setIndexedParamByIdForPreset(sp::kInput, 0, 0, ParamValue::fromPortRef(1, 1, 2, 3));
    // Makes sure the source really holds another connection. Otherwise finding 3 in the target
    // afterwards would prove nothing.
    ASSERT_EQ(12, src->getIndexedParamById(sp::kInput, 0).getModuleId());

    load(target, src);

    EXPECT_EQ(77, target->getIntParam(sp::kPlain));
    EXPECT_FLOAT_EQ(0.9f, target->getFloatParam(sp::kGain));
    for (uint32_t i = 0; i < sp::kStepCount; ++i)
        EXPECT_EQ(int32_t(i + 5), target->getIndexedIntParam(sp::kSteps, i)) << "step " << i;
    // The target keeps its own value, here the default 1, instead of the source's 55.
    for (uint32_t id : {sp::kStatus, sp::kDisplay, sp::kAction, sp::kTransport})
        EXPECT_EQ(1, target->getIntParam(id)) << "param " << id;
    EXPECT_EQ(3, target->getIndexedParamById(sp::kInput, 0).getModuleId());
    // Copies go through the notifying write path: each becomes a pending change, and no
    // skipped parameter (nor the unstored trigger, whose write would fire it) shows up.
    std::set<uint32_t> changed;
    // Entries are reduced to their parameter ids. The eight steps share one id, so a set is enough
    // to tell which parameters were written.
    for (const PendingEntry& e : pendingEntries(target))
        changed.insert(e.paramId);
    for (uint32_t id : {sp::kPlain, sp::kGain, sp::kSteps})
        EXPECT_TRUE(changed.count(id)) << "param " << id;
    for (uint32_t id : {sp::kStatus, sp::kDisplay, sp::kAction, sp::kTransport, sp::kInput, sp::kTrigger})
        EXPECT_FALSE(changed.count(id)) << "param " << id;
    for (const TestModule::Call& call : target->calls)
        EXPECT_NE(sp::kTrigger, call.paramId);
    EXPECT_NE(std::string::npos, logs.take().find("StandardModule. loadModuleSettings, DONE"));
}

TEST_F(StandardModuleSettingsTest, CommentIsCopiedAndPublishedOnlyWhenTheSourceHasOne)
{
    // Each turn builds new modules and a new listener, so what was published in the first turn
    // cannot be counted in the second.
    for (bool sourceHasComment : {true, false}) {
        SCOPED_TRACE(sourceHasComment ? "source with comment" : "source without comment");
        TestModule* src = module();
        if (sourceHasComment)
            src->setComment(String::create(mm(), "warm pad"));
        TestModule* target = module();
        target->setComment(String::create(mm(), "mine"));
        CommentListener* panel = CommentListener::make(mm());
        // Subscribed after the target received "mine", so only a publication caused by the load
        // can reach the listener.
        disp.domain->subscribeToProperty(panel->getEntityId(), target->getEntityId(), kPropComment);

        load(target, src);

        ASSERT_NE(nullptr, target->getComment());
        if (sourceHasComment) {
            EXPECT_STREQ("warm pad", target->getComment()->getChars());
            // The target must hold a string object of its own with the same text, not share the
            // source's.
            EXPECT_NE(src->getComment(), target->getComment());
            EXPECT_EQ(std::vector<std::string>{"warm pad"}, panel->texts);
        } else {
            // A source without a comment does not erase the target's, and nothing is published for
            // it.
            EXPECT_STREQ("mine", target->getComment()->getChars());
            EXPECT_TRUE(panel->texts.empty());
        }
    }
}

TEST_F(StandardModuleSettingsTest, LoadedAssignmentsReplaceTheOldOnesAndDriveThisModule)
{
    TestModule* src = loadedSource();
    TestModule* target = module();
    // The target's own assignment before the load: controller 30 on Gain.
    assign(target, sp::kGain, 0, 30);
    // Makes controller 30 live before the load. Without the proof below that it moves Gain, the
    // last check of this test would also pass for an assignment that never worked.
    target->setupParamMidiOscAssign();
    deliver(cc(30, 127));
    ASSERT_FLOAT_EQ(1.0f, target->getFloatParam(sp::kGain));

    load(target, src);

    // A clone: the target's details are its own objects.
    ParamDetail* mine = target->findParamDetail(sp::kPlain, 0);
    ASSERT_NE(nullptr, mine);
    EXPECT_NE(src->findParamDetail(sp::kPlain, 0), mine);
    // The loaded details replace the old set instead of being merged into it: Gain had an
    // assignment only in the target, so it has none now. The two left are Plain and Steps[3].
    EXPECT_EQ(nullptr, target->findParamDetail(sp::kGain, 0));
    EXPECT_EQ(2u, target->getMidiAssignMap()->size());

    // No setup call is made after the load, so this works only if the load itself makes the new
    // assignments live. Plain goes from the loaded 77 to its maximum of 100.
    deliver(cc(20, 127));
    EXPECT_EQ(100, target->getIntParam(sp::kPlain));
    // Only the assigned index may move: step 3 goes from 8 to 15, while step 2 keeps its loaded
    // value of 2 + 5 = 7.
    deliver(cc(21, 127));
    EXPECT_EQ(15, target->getIndexedIntParam(sp::kSteps, 3));
    EXPECT_EQ(7, target->getIndexedIntParam(sp::kSteps, 2));
    // The source, never set up, is not driven; the old controller no longer moves Gain.
    EXPECT_EQ(77, src->getIntParam(sp::kPlain));
    // A controller that was still live would pull Gain down to 0; it stays at the loaded 0.9.
    deliver(cc(30, 0));
    EXPECT_FLOAT_EQ(0.9f, target->getFloatParam(sp::kGain));
}

TEST_F(StandardModuleSettingsTest, AnAssignmentBothModulesHadIsLiveOnceAfterTheLoad)
{
    // Both the target and the loaded settings toggle Plain with note 60: after the load one
    // note flips it once (two live subscriptions would flip it and flip it back).
    auto noteOn = [&] { return MidiEvent::createNoteOn(mm(), 0, 60.0f, 1.0f); };
    // Same steps as assign(), but for a note, which toggles the parameter between its ends instead
    // of setting it from a data byte.
    auto assignNote = [&](StandardModule* m) {
        MidiEvent* e = noteOn();
        ParamDetail* d = m->getParamDetail(sp::kPlain, 0, 1);
        ASSERT_NE(nullptr, d);
        d->setAssignType(ParamDetail::kAssignMidiNote);
        d->setChannelWord(e->getChannelWord());
        d->setMidiNumber(uint32_t(e->getNoteNumber()));
    };
    TestModule* src = module();
    assignNote(src);
    TestModule* target = module();
    assignNote(target);
    target->setupParamMidiOscAssign();
    load(target, src);
    // Fixes the starting point after the load, which had copied the default 10. One flip gives 0
    // to 100; two would end at 0 again.
    target->setIntParam(sp::kPlain, 0);
    deliver(noteOn());
    EXPECT_EQ(100, target->getIntParam(sp::kPlain));
}

// --- reading audio files through the dispatcher ---

TEST_F(StandardModuleSettingsTest, AudioFileReadRoundTripsThroughTheHub)
{
    // The responder answers as the domain's own entity, so this pins the address that the read
    // request has to reach.
    ASSERT_EQ((EntityId{1, 0, 1, 1}), disp.domain->getEntityId());
    ReadResponder responder(disp.domain);
    ReadResponder* hub = &responder;
    SampleModule* m = module<SampleModule>();
    // The module needs a reference of its own, because the pool is drained at the end of the test
    // before the last use of the module.
    m->retain();

    struct Case {
        const char* name;
        uint32_t bufferIndex, loadAction, minFrames, spare, fraction, kind;
        const char* projectPath;
        bool existing;
    };
    // The second case uses mostly different numbers, so values swapped between slots are caught.
    // The module is shared and keeps its project path once it is set, so the case without a path
    // has to run first.
    const Case cases[] = {
        {"one file, plain read", 0, 0, 0, 0, 0, 0, nullptr, false},
        {"multi-sampler append", 3, 2, 8192, 1, 4, 1, "/songs/Live.zmp", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.projectPath)
            m->setProjectPath(String::create(mm(), c.projectPath));
        MediaBufferAudio* existing =
            c.existing ? MediaBufferAudio::create(mm(), ostrel_model::MediaBuffer::kMediaAudio, 4, 64, 2) : nullptr;
        ArrayList* paths = ArrayList::create(mm(), 1);
        paths->add(String::create(mm(), "./kick.wav"));
        const int before = m->answers;

        // Request and answer both complete within this call, so the answer count must have risen
        // by exactly one when it returns.
        m->requestAudioFileRead(c.bufferIndex, c.loadAction, paths, c.minFrames, c.spare, 48000.0f, c.fraction,
                                c.kind, existing);

        ASSERT_EQ(before + 1, m->answers);
        const StandardModule::AudioFileRead& r = hub->request;
        EXPECT_FLOAT_EQ(48000.0f, r.sampleRate);
        EXPECT_EQ(int32_t(c.kind), r.bufferKind);
        EXPECT_EQ(int32_t(c.bufferIndex), r.bufferIndex);
        EXPECT_EQ(int32_t(c.loadAction), r.loadAction);
        EXPECT_EQ(int32_t(c.minFrames), r.minFrames);
        EXPECT_EQ(int32_t(c.spare), r.spare);
        EXPECT_EQ(int32_t(c.fraction), r.bufferFraction);
        // The kind has to travel as an integer value, unlike the sample rate in the same array,
        // which is a float.
        EXPECT_TRUE(r.values->getValue(StandardModule::kReadAudioBufferKind).isInt());
        EXPECT_EQ(paths, r.paths);
        EXPECT_EQ(existing, r.buffer);
        EXPECT_EQ(c.projectPath ? 3u : 2u, hub->listSize);
        EXPECT_EQ(c.projectPath ? c.projectPath : "", hub->projectPathText);
        if (c.projectPath) {
            // The request carries a string of its own with the same text, not the module's path
            // object.
            EXPECT_NE(m->getProjectPath(), r.projectPath);
        }
        // The answer: the module's slot, the reader's rate and the buffer made for it.
        EXPECT_EQ(int32_t(c.bufferIndex), m->bufferIndex);
        EXPECT_FLOAT_EQ(ReadResponder::kFileRate, m->sampleRate);
        EXPECT_EQ("./kick.wav", m->firstPath);
        ASSERT_NE(nullptr, m->buffer);
        EXPECT_EQ(hub->made, m->buffer);
        EXPECT_EQ(c.kind != 0, dynamic_cast<MediaBufferAudioNg*>(m->buffer) != nullptr);
    }
    // The answers hold the responder's buffers: they go before it does.
    disp.domain->drainAutoreleasePool();
    m->release();
}

TEST_F(StandardModuleSettingsTest, MalformedReadMessagesAreNotRead)
{
    // Fills each slot with its own index, so the value read for a field tells which slot it came
    // from.
    auto values = [&](uint32_t n) {
        ParamValueArray* a = ParamValueArray::create(mm(), n);
        for (uint32_t i = 0; i < n; ++i)
            a->addInt(int32_t(i));
        return a;
    };
    auto list = [&](std::initializer_list<Object*> items) {
        ArrayList* l = ArrayList::create(mm(), 4);
        for (Object* o : items)
            l->add(o);
        return l;
    };
    ArrayList* paths = ArrayList::create(mm(), 1);
    struct Case {
        const char* name;
        uint32_t type;
        Object* payload;
        bool readable;
    };
    // Each unreadable case spoils one thing in the well-formed message: the type, the payload, or
    // the number or kind of its parts. Seven values and a list of paths are the least that is
    // accepted.
    const Case cases[] = {
        {"well formed", 1726, list({values(7), paths}), true},
        {"another type", 1727, list({values(7), paths}), false},
        {"payload not a list", 1726, values(7), false},
        {"no paths", 1726, list({values(7)}), false},
        {"six values", 1726, list({values(6), paths}), false},
        {"paths not a list", 1726, list({values(7), values(7)}), false},
        {"values not an array", 1726, list({paths, paths}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StandardMessage* msg = StandardMessage::create(mm(), c.type, {}, {}, c.payload, nullptr);
        StandardModule::AudioFileRead read;
        EXPECT_EQ(c.readable, StandardModule::readAudioFileMessage(msg, &read));
        if (c.readable) {
            // Slot 2 holds the buffer index and slot 6, the last of the seven, the fraction. With
            // only two objects in the list, the project path stays null.
            EXPECT_EQ(2, read.bufferIndex);
            EXPECT_EQ(6, read.bufferFraction);
            EXPECT_EQ(nullptr, read.projectPath);
        }
    }
    // The right type number on another message class is not enough. The output pointer may be null
    // here because the message is rejected before anything is written through it.
    EXPECT_FALSE(StandardModule::readAudioFileMessage(ostrel_base::Command::create(mm(), {}, {}, 1726, 0), nullptr));
}

// --- samples on save ---

class SampleSaveTest : public StandardModuleSettingsTest {
protected:
    // Creates the directories above the last slash and then the file, so the path must contain a
    // slash. It returns the path so that a call can stand inside a declaration.
    std::string write(const std::string& path, const std::string& content)
    {
        std::string cmd = "mkdir -p '" + path.substr(0, path.rfind('/')) + "'";
        EXPECT_EQ(0, system(cmd.c_str()));
        // The temporary stream is closed at the end of this statement, so the content is on disk
        // before the code under test looks for it.
        std::ofstream(path) << content;
        return path;
    }
    // A missing file reads as an empty string, so comparing with the expected content also checks
    // that the file exists.
    static std::string read(const std::string& path)
    {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Runs one save: project is the path being saved to, copy goes into the message's mode (1
    // copies samples, 0 only refers to them), and previous is the project saved before, or null. A
    // null result means that the stored sample path needs no change and comes back as "(null)".
    std::string prepare(const std::string& sample, const std::string& project, uint32_t copy, const char* previous)
    {
        auto* msg = ostrel_event::FileMessage::create(mm(), 1016, {}, {});
        msg->setPathName(String::create(mm(), project.c_str()));
        msg->setMode(copy);
        String* out = m->prepareSampleFileForSave(String::create(mm(), sample.c_str()), msg,
                                                  previous ? String::create(mm(), previous) : nullptr);
        return out ? out->getChars() : "(null)";
    }
    // Set by the test before its first prepare(), which calls through it.
    TestModule* m = nullptr;
};

TEST_F(SampleSaveTest, SamplesAreCopiedOrReferredToByTheNewProject)
{
    m = module();
    // Neither project file is written. Only their paths matter, since the sample folder is derived
    // from them: Old.zmp leads to Old.media/AudioSamples beside it.
    const std::string oldProject = dir.file("Old.zmp");
    const std::string newProject = dir.file("New.zmp");
    const std::string outside = write(dir.file("library/kick.wav"), "KICK");
    write(dir.file("Old.media/AudioSamples/snare.wav"), "SNARE");

    // Copy on save: an outside sample lands in the new project and is stored relative to it.
    EXPECT_EQ("./kick.wav", prepare(outside, newProject, 1, oldProject.c_str()));
    EXPECT_EQ("KICK", read(dir.file("New.media/AudioSamples/kick.wav")));
    // A sample of the old project is copied over; its stored path stays as it is (null).
    EXPECT_EQ("(null)", prepare("./snare.wav", newProject, 1, oldProject.c_str()));
    EXPECT_EQ("SNARE", read(dir.file("New.media/AudioSamples/snare.wav")));

    // Without copying, the new project refers to the old project's sample by its full path.
    EXPECT_EQ(dir.file("Old.media/AudioSamples/snare.wav"), prepare("./snare.wav", newProject, 0, oldProject.c_str()));
    // When the project is saved under its own path, "./snare.wav" still leads to the same file, so
    // nothing has to change.
    EXPECT_EQ("(null)", prepare("./snare.wav", oldProject, 0, oldProject.c_str()));
    // With no previous project there is no folder from which a full path could be formed, so the
    // relative path is left alone.
    EXPECT_EQ("(null)", prepare("./snare.wav", newProject, 0, nullptr));
    // Anything but a file message, or no sample, gives nothing.
    EXPECT_EQ(nullptr, m->prepareSampleFileForSave(String::create(mm(), "./a.wav"),
                                                   ostrel_base::Command::create(mm(), {}, {}, 1016, 0), nullptr));
}

} // namespace
} // namespace ostrel_model_test
