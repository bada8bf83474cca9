/*
 * Test doubles and a gtest fixture let a test watch how a CadmoDomain treats its control surfaces.
 * The fixture makes specs; the domain clones a spec and asks the clone for a dispatch or a
 * manager, which then retains that clone. The fakes share one Journal through a raw pointer, so
 * the order of calls across objects can be compared as plain text. Fakes are born autoreleased, so
 * something must retain them before the pool is drained. The domain has to be destroyed before its
 * memory manager, which TearDown sees to.
 */
#pragma once
// An application domain (CadmoDomain, id 1) bound to the test thread, and fakes of the
// control-surface classes it drives (controller spec, remote dispatch, remote manager) that
// write every call they get into a journal. Later tests of the dispatcher and the engine use
// the same fakes until the control-surface subsystem brings the real classes.

#include "base/BaseFixture.h"
#include "support/TestEnv.h"

#include "base/ArrayList.h"
#include "base/Event.h"
#include "base/Log.h"
#include "base/MemoryManager.h"
#include "base/String.h"
#include "model/device/CadmoDomain.h"
#include "model/device/RemoteInterfaces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrel_model_test {

// What the fakes were asked to do, in order. Each line also goes to the log sink, so that a
// test can read the fakes' lines and the domain's log lines in one sequence.
struct Journal {
    std::vector<std::string> lines;

    // Keeps the bare line for exact comparison and prints it with a "journal: " prefix and a
    // newline. The shut-down test searches for both, so changing the format breaks it.
    void add(const std::string& line)
    {
        lines.push_back(line);
        ostrel_base::outPrintf("journal: %s\n", line.c_str());
    }
    // Every line that starts with `prefix`, in order.
    std::vector<std::string> starting(const std::string& prefix) const
    {
        std::vector<std::string> out;
        // A line shorter than the prefix does not match, and an empty prefix matches every line.
        for (const std::string& l : lines)
            if (l.compare(0, prefix.size(), prefix) == 0)
                out.push_back(l);
        return out;
    }
    // Empties only the kept lines. What was already printed stays in the log sink until the test
    // takes it from there.
    void clear() { lines.clear(); }
};

// Tolerates null so that a label can still be written for a spec whose name is missing or already
// released.
inline std::string textOf(ostrel_base::String* s) { return s ? s->getChars() : "(null)"; }

// The two factory methods of FakeSpec are defined below these classes, because their bodies call
// `make` and need the complete types.
class FakeDispatch;
class FakeManager;

// A controller spec: a name, a uuid and an OSC port. Its clones carry "(clone)" in the journal.
class FakeSpec : public ostrel_model::ControllerSpecInterface {
public:
    static FakeSpec* make(ostrel_base::MemoryManager* mm, Journal* journal, const char* name, const char* uuid,
                          uint32_t oscPort = 0)
    {
        auto* spec = ostrel_base::Object::construct<FakeSpec>(mm);
        // The caller gets no reference of its own: the spec dies at the next drain unless a list,
        // a dispatch or the test has retained it.
        spec->initAutoreleased();
        spec->journal = journal;
        // The spec holds one reference to each string and gives it up in deInit.
        spec->name = ostrel_base::String::create(mm, 0, name);
        spec->uuid = ostrel_base::String::create(mm, 0, uuid);
        spec->oscPort = oscPort;
        return spec;
    }

    FakeSpec* clone() override
    {
        FakeSpec* copy = make(MM(), journal, name->getChars(), uuid->getChars(), oscPort);
        copy->isClone = 1;
        // The domain builds dispatches and managers from clones, so a flag set on a stored spec
        // has effect only because it is copied here. `setupCount` is not copied; a clone starts at
        // 0, which lets a test tell its set-up from the original's.
        copy->makesManager = makesManager;
        copy->makesDispatch = makesDispatch;
        // The label is that of the source, so cloning A writes "clone A", while later calls on the
        // copy write "A(clone)".
        journal->add("clone " + label());
        return copy;
    }
    ostrel_base::String* getName() override { return name; }
    ostrel_base::String* getUuid() override { return uuid; }
    uint32_t getOscPort() override { return oscPort; }
    void setupForRemoteControl() override
    {
        ++setupCount;
        journal->add("setup " + label());
    }
    ostrel_model::RemoteDispatchInterface* createRemoteDispatch(uint32_t mode, ostrel_base::HashMap* sources,
                                                                ostrel_base::HashMap* destinations,
                                                                ostrel_base::Object* ref1,
                                                                ostrel_base::Object* ref2) override;
    ostrel_model::RemoteManagerInterface* createRemoteManager(ostrel_base::MemoryManager* mm, uint32_t mode,
                                                              ostrel_base::Object* ref1,
                                                              ostrel_base::Object* ref2) override;
    void deInit() override
    {
        // Must come before the releases, since the label is read from `name`.
        journal->add("deInit spec " + label());
        ostrel_base::releaseAndClear(name);
        ostrel_base::releaseAndClear(uuid);
        ControllerSpecInterface::deInit();
    }

    std::string label() const { return textOf(name) + (isClone ? "(clone)" : ""); }

    Journal* journal = nullptr;
    ostrel_base::String* name = nullptr;
    ostrel_base::String* uuid = nullptr;
    uint32_t oscPort = 0;
    uint32_t isClone = 0;
    uint32_t setupCount = 0;
    // Set to 0, this makes the matching create call answer null, which is how a test produces a
    // hole in the domain's list. `makesDispatch` does the same for dispatches.
    uint32_t makesManager = 1;
    uint32_t makesDispatch = 1;
};

// A dispatch bound to one spec; accepts MIDI when told to.
class FakeDispatch : public ostrel_model::RemoteDispatchInterface {
public:
    static FakeDispatch* make(ostrel_base::MemoryManager* mm, Journal* journal, FakeSpec* spec, uint32_t mode,
                              ostrel_base::HashMap* sources)
    {
        auto* dispatch = ostrel_base::Object::construct<FakeDispatch>(mm);
        dispatch->initAutoreleased();
        dispatch->journal = journal;
        // The spec is retained and released again in deInit. `sources` is a bare pointer kept for
        // comparison only, so it must not be followed once its map may be gone.
        ostrel_base::assignRetained(dispatch->spec, spec);
        dispatch->mode = mode;
        dispatch->sources = sources;
        return dispatch;
    }

    void setupInputsAndOutputs(ostrel_base::HashMap* s, ostrel_base::HashMap*, ostrel_base::Object*,
                               ostrel_base::Object*) override
    {
        sources = s;
        journal->add("setupIO " + label());
    }
    void refreshController() override { journal->add("refresh " + label()); }
    uint32_t usesSpec(ostrel_model::ControllerSpecInterface* other) override
    {
        // Compares uuids and not addresses, so a dispatch that holds a clone still answers 1 for
        // the original spec. A null argument, a missing own spec or a null uuid in `other` gives
        // 0.
        return other && spec && other->getUuid() && other->getUuid()->equals(spec->getUuid()) ? 1 : 0;
    }
    void prepareForNewControllerSpec(ostrel_model::ControllerSpecInterface* next) override
    {
        journal->add("prepare " + label() + " for " + textOf(next->getName()));
    }
    void setControllerSpec(ostrel_model::ControllerSpecInterface* next) override
    {
        // The cast is unchecked, so only a FakeSpec may be passed. The old spec is released before
        // the journal line is written; if this was its last reference, "deInit spec" comes ahead
        // of "setSpec".
        ostrel_base::assignRetained(spec, static_cast<FakeSpec*>(next));
        journal->add("setSpec " + label());
    }
    ostrel_model::ControllerSpecInterface* getControllerSpec() override { return spec; }
    ostrel_base::String* getSpecName() override { return spec ? spec->getName() : nullptr; }
    void shutdown() override
    {
        enabled = 0;
        journal->add("shutdown " + label());
    }
    void disable() override
    {
        enabled = 0;
        journal->add("disable " + label());
    }
    uint32_t isEnabled() override { return enabled; }
    void handleOscEvent(ostrel_base::Event* event, ostrel_base::Object*) override
    {
        journal->add("osc " + label() + " " + std::to_string(event->getType()));
    }
    uint32_t acceptsMidiEvent(ostrel_base::Object*, ostrel_event::MidiEvent*) override { return accepts; }
    // Counts instead of writing to the journal. The two pointers are not retained, so compare them
    // only while the test keeps the source and the event alive.
    void handleMidiEvent(ostrel_base::Object* source, ostrel_event::MidiEvent* event) override
    {
        lastSource = source;
        lastMidiEvent = event;
        ++midiCount;
    }
    void serviceCycle(ostrel_model::RenderContext*) override { journal->add("service dispatch " + label()); }
    void handleEvent(ostrel_base::Event* event, uint64_t*, uint64_t*) override
    {
        journal->add("event " + label() + " " + std::to_string(event->getType()));
    }
    void deInit() override
    {
        // Written while `spec` is still held; after the release the label would read "(no spec)".
        journal->add("deInit dispatch " + label());
        ostrel_base::releaseAndClear(spec);
        RemoteDispatchInterface::deInit();
    }

    std::string label() const { return spec ? spec->label() : "(no spec)"; }

    Journal* journal = nullptr;
    FakeSpec* spec = nullptr;
    uint32_t mode = 0;
    ostrel_base::HashMap* sources = nullptr;
    // Starts at 1. Both `shutdown` and `disable` clear it and no method sets it again, so the
    // journal tells which of the two ran.
    uint32_t enabled = 1;
    uint32_t accepts = 0;
    uint32_t midiCount = 0;
    ostrel_base::Object* lastSource = nullptr;
    ostrel_event::MidiEvent* lastMidiEvent = nullptr;
};

// A remote manager bound to one spec.
class FakeManager : public ostrel_model::RemoteManagerInterface {
public:
    static FakeManager* make(ostrel_base::MemoryManager* mm, Journal* journal, FakeSpec* spec)
    {
        auto* manager = ostrel_base::Object::construct<FakeManager>(mm);
        manager->initAutoreleased();
        manager->journal = journal;
        ostrel_base::assignRetained(manager->spec, spec);
        return manager;
    }
    void serviceCycle(ostrel_model::RenderContext*) override { journal->add("service manager " + label()); }
    void shutdown() override
    {
        enabled = 0;
        journal->add("shutdown manager " + label());
    }
    uint32_t isEnabled() override { return enabled; }
    ostrel_model::ControllerSpecInterface* getControllerSpec() override { return spec; }
    uint32_t reflectsLearnedValues() override { return reflects; }
    void reflectLearnedValue(ostrel_base::Object* message) override
    {
        // A message that is not a String casts to null and is written as "(null)".
        auto* text = dynamic_cast<ostrel_base::String*>(message);
        journal->add("reflect " + label() + " " + textOf(text));
    }
    void deInit() override
    {
        journal->add("deInit manager " + label());
        ostrel_base::releaseAndClear(spec);
        RemoteManagerInterface::deInit();
    }

    std::string label() const { return spec ? spec->label() : "(no spec)"; }

    Journal* journal = nullptr;
    FakeSpec* spec = nullptr;
    uint32_t enabled = 1;
    uint32_t reflects = 0;
};

inline ostrel_model::RemoteDispatchInterface* FakeSpec::createRemoteDispatch(uint32_t mode,
                                                                             ostrel_base::HashMap* sources,
                                                                             ostrel_base::HashMap*,
                                                                             ostrel_base::Object*, ostrel_base::Object*)
{
    journal->add("createDispatch " + label());
    // `this` is the spec that the dispatch will retain. When the domain calls a clone, the journal
    // therefore shows "(clone)" in the dispatch's lines.
    return makesDispatch ? FakeDispatch::make(MM(), journal, this, mode, sources) : nullptr;
}

inline ostrel_model::RemoteManagerInterface* FakeSpec::createRemoteManager(ostrel_base::MemoryManager* mm, uint32_t,
                                                                           ostrel_base::Object*, ostrel_base::Object*)
{
    journal->add("createManager " + label());
    return makesManager ? FakeManager::make(mm, journal, this) : nullptr;
}

// A CadmoDomain of id 1 (the dispatcher's) on its own memory manager, bound to the test thread.
class CadmoDomainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mm = ostrel_base::MemoryManager::create(1 << 20, false);
        domain = ostrel_model::CadmoDomain::create(mm, 1, 0);
        ostrel_base::Domain::setCurrentDomain(domain);
    }
    void TearDown() override
    {
        // A test may have ended the domain itself; `destroyDomain` nulls the pointer, so it is not
        // destroyed twice. The memory manager goes last because the domain was created from it.
        if (domain)
            destroyDomain();
        mm->destroy();
    }
    // Ends the domain as the application does: pool drained, then `destroy` (foreign objects,
    // then deInit).
    void destroyDomain()
    {
        ostrel_base::Domain::setCurrentDomain(domain);
        domain->drainAutoreleasePool();
        domain->destroy();
        // Unbinds the thread so that it does not keep a pointer to the destroyed domain.
        ostrel_base::Domain::setCurrentDomain(nullptr);
        domain = nullptr;
    }
    // Drops the pooled references. Tests call it before checking reference counts, so that only
    // real holders are counted.
    void drain() { domain->drainAutoreleasePool(); }

    FakeSpec* spec(const char* name, const char* uuid, uint32_t oscPort = 0)
    {
        return FakeSpec::make(mm, &journal, name, uuid, oscPort);
    }
    FakeDispatch* dispatchAt(uint32_t i) const
    {
        // Null for a hole, so check the result before using it where a spec made no dispatch. The
        // cast is unchecked and holds because the specs in these tests are fakes.
        return static_cast<FakeDispatch*>(domain->getRemoteDispatches()->get(i));
    }
    FakeSpec* specAt(uint32_t i) const { return static_cast<FakeSpec*>(domain->getControllerSpecs()->get(i)); }

    ostrel_test::LogCapture logs;
    // The fakes point at this member. It outlives them, since gtest runs TearDown before the
    // fixture object is destroyed.
    Journal journal;
    ostrel_base::MemoryManager* mm = nullptr;
    ostrel_model::CadmoDomain* domain = nullptr;
};

using ostrel_test::contains;

using ostrel_test::occurrences;

} // namespace ostrel_model_test
