// The placeholder module: its type's definition and registration, the kind through property
// 1020 (directly and as a property command), both stream forms, cloning and rendering.

#include "model/framework/TestModuleType.h"

#include "base/Integer.h"
#include "event/PropertyCommand.h"
#include "model/device/RenderContext.h"
#include "model/framework/Preset.h"
#include "module/ModuleTypes.h"
#include "module/Placeholder.h"
#include "plat/UserDefaults.h"
#include "support/AllocCounter.h"

#include <string>

namespace ostrel_model_test {
namespace {

using ostrel_base::Integer;
using ostrel_base::String;
using ostrel_module::Placeholder;

// Building a std::string from a null pointer is undefined, so a missing String becomes the text
// "<null>" and shows up as an ordinary mismatch.
std::string textOf(String* s) { return s ? s->getChars() : "<null>"; }

// Both domains know the module layer's types, as the dispatcher's catalogue leaves them.
class PlaceholderTest : public StandardModuleTest {
protected:
    void SetUp() override
    {
        // The base class has to run first, since the loop works on the engine and disp domains it
        // prepares.
        StandardModuleTest::SetUp();
        // Each domain is bound before its types are registered and its pool drained. The order of
        // the list matters: disp comes last and so stays bound, and the tests create their
        // placeholders in that domain.
        for (AppDomain* d : {&engine, &disp}) {
            d->bind();
            ostrel_module::registerModuleMetas(d->domain);
            d->domain->drainAutoreleasePool();
        }
        // Drops the messages from registration, so that a test's search of the log finds its own
        // lines.
        logs.take();
    }

    ModuleMeta* placeholderMeta() { return lookup(disp, Placeholder::kRefStr); }

    // A retained placeholder of `kind` set up as a catalogue prototype: definition, presets,
    // preset 0 current.
    Placeholder* makePlaceholder(uint32_t kind)
    {
        Placeholder* p = Placeholder::create(mm());
        // This reference belongs to the test, which gives it back with p->release().
        p->retain();
        p->setModuleMeta(placeholderMeta());
        p->setRefStr(placeholderMeta()->getRefStr());
        // The definition is set before the presets are made, and the presets before preset 0 is
        // chosen, because each step builds on the one before.
        p->createAuxPresets();
        p->setCurrPresetInOwnPool(0, 0);
        p->setPlaceholderKind(kind);
        return p;
    }

    uint32_t kindProperty(Placeholder* p)
    {
        Integer* value = dynamic_cast<Integer*>(p->getProperty(Placeholder::kPropPlaceholderKind, nullptr));
        EXPECT_NE(nullptr, value);
        // A missing or wrongly typed value has already failed above. The odd number returned then
        // keeps the caller's comparison from passing by chance, and the null pointer is not read.
        return value ? uint32_t(value->getValue()) : 0xFFFFFFFFu;
    }
};

TEST_F(PlaceholderTest, NewPlaceholderIsARegisteredModuleOfKindNoneWithModuleWordZero)
{
    Placeholder* p = Placeholder::create(mm());
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(ostrel_base::fourCC("phld"), p->getTypeCode());
    EXPECT_EQ(Placeholder::kKindNone, p->getPlaceholderKind());
    EXPECT_EQ(0u, p->getModuleWord());
    EXPECT_EQ(ostrel_model::Module::kEntityType, p->getEntityId().type);
    // Creation also registers the module: the domain finds the same object under its id without a
    // further step.
    EXPECT_EQ(p, disp.domain->getEntity(p->getEntityId()));
    p->print();
    EXPECT_NE(std::string::npos, logs.take().find("Placeholder[]"));
}

TEST_F(PlaceholderTest, DefinitionHasItsNamesAndNoParametersOrPorts)
{
    ModuleMeta* meta = placeholderMeta();
    ASSERT_NE(nullptr, meta) << "registerModuleMetas registers the placeholder's definition";
    EXPECT_EQ("Placeholder", textOf(meta->getName()));
    EXPECT_EQ("Placeholder", textOf(meta->getShortName()));
    EXPECT_EQ("Ostl_Placeholder", textOf(meta->getRefStr()));
    EXPECT_EQ("PlaceholderProto", textOf(meta->getProtoName()));
    EXPECT_EQ("ZCPlaceholderCtlr", textOf(meta->getCtlrClassName()));
    EXPECT_EQ("PlaceholderRoutingProto", textOf(meta->getRoutingProtoName()));
    EXPECT_EQ("ZCPlaceholderRoutingCtlr", textOf(meta->getRoutingCtlrClassName()));
    EXPECT_EQ(0u, meta->getParamCount());
    EXPECT_EQ(0u, meta->getNumStoredValues());
    // The list exists even without ports, with size 0 and its capacity already set, so an empty
    // list is not the same as a null one.
    ASSERT_NE(nullptr, meta->getPortMetaList());
    EXPECT_EQ(0u, meta->getPortMetaList()->size());
    EXPECT_EQ(Placeholder::kPortListCapacity, meta->getPortMetaList()->getCapacity());
    EXPECT_NE(nullptr, lookup(engine, Placeholder::kRefStr)) << "every domain given the types has it";

    // Types are found by their reference string. An unknown name and a null one both answer null,
    // so the result needs a check before create is called on it.
    const ostrel_module::ModuleType* type = ostrel_module::findModuleType("Ostl_Placeholder");
    ASSERT_NE(nullptr, type);
    EXPECT_EQ(nullptr, ostrel_module::findModuleType("Ostl_Nothing"));
    EXPECT_EQ(nullptr, ostrel_module::findModuleType(nullptr));
    ostrel_model::StandardModule* made = type->create(mm());
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(Placeholder::kTypeCode, made->getTypeCode());
}

TEST_F(PlaceholderTest, KindTravelsThroughProperty1020)
{
    Placeholder* p = makePlaceholder(Placeholder::kKindNone);
    // The round ends with kKindNone, which shows that a kind can also be taken back. Each value is
    // checked through the getter and through the property, since the two could drift apart.
    for (uint32_t kind : {Placeholder::kKindNoteSequencer, Placeholder::kKindSound, Placeholder::kKindEffect,
                          Placeholder::kKindNone}) {
        SCOPED_TRACE(kind);
        p->setProperty(Placeholder::kPropPlaceholderKind, Integer::create(mm(), int32_t(kind)), nullptr);
        EXPECT_EQ(kind, p->getPlaceholderKind());
        EXPECT_EQ(kind, kindProperty(p));
    }
    // Each read answers an object of its own, which the asker may keep or change.
    Object* first = p->getProperty(Placeholder::kPropPlaceholderKind, nullptr);
    Object* second = p->getProperty(Placeholder::kPropPlaceholderKind, nullptr);
    EXPECT_NE(first, second);

    // Anything but an Integer leaves the kind alone.
    p->setPlaceholderKind(Placeholder::kKindEffect);
    // The text "2" is not parsed as a number, and null is not taken as a reset. Both leave
    // kKindEffect in place, and the log says that an Integer is needed.
    p->setProperty(Placeholder::kPropPlaceholderKind, String::create(mm(), "2"), nullptr);
    p->setProperty(Placeholder::kPropPlaceholderKind, nullptr, nullptr);
    EXPECT_EQ(Placeholder::kKindEffect, p->getPlaceholderKind());
    EXPECT_NE(std::string::npos, logs.take().find("needs an Integer"));

    // Other ids are the standard module's: the name is a model-object property.
    p->setProperty(ostrel_model::CadmoModelObject::kPropName, String::create(mm(), "Drag an Effect Here"), nullptr);
    EXPECT_EQ("Drag an Effect Here", textOf(p->getName()));
    EXPECT_EQ(Placeholder::kKindEffect, p->getPlaceholderKind());
    p->release();
}

TEST_F(PlaceholderTest, PropertyCommandsSetTheKind)
{
    Placeholder* p = makePlaceholder(Placeholder::kKindNone);
    // The sender is a default EntityId, as nothing here needs an answer. The Integer 3 is the
    // stored form of kKindEffect.
    auto* set = ostrel_event::PropertyCommand::createSet(mm(), ostrel_base::EntityId{}, p->getEntityId(),
                                                         Placeholder::kPropPlaceholderKind, nullptr,
                                                         Integer::create(mm(), 3));
    uint64_t r1 = 0, r2 = 0;
    // The command is handed straight to the module, without a trip through the domain, so its
    // effect can be read on the next line.
    p->handleEvent(set, &r1, &r2);
    EXPECT_EQ(Placeholder::kKindEffect, p->getPlaceholderKind());
    EXPECT_EQ(Placeholder::kKindEffect, kindProperty(p));
    p->release();
}

TEST_F(PlaceholderTest, BothStreamFormsKeepTheKindAndModuleWordZero)
{
    // Two stream forms times four kinds makes eight round trips, each starting from a new
    // placeholder and named by the trace for a failing check.
    for (bool binary : {true, false}) {
        for (uint32_t kind : {Placeholder::kKindNone, Placeholder::kKindNoteSequencer, Placeholder::kKindSound,
                              Placeholder::kKindEffect}) {
            SCOPED_TRACE(std::string(binary ? "binary" : "text") + " kind " + std::to_string(kind));
            Placeholder* p = makePlaceholder(kind);
            p->setName(String::create(mm(), "Drag a Sound, ZarizaZez or AU Synth Here"));
            StandardModule* read = binary ? readBinary(writeBinary(p)) : textRoundTrip(p);
            Placeholder* r = Placeholder::cast(read);
            ASSERT_NE(nullptr, r);
            EXPECT_EQ(kind, r->getPlaceholderKind());
            EXPECT_EQ(0u, r->getModuleWord());
            // Equal pointers mean that the module read back uses the definition registered in the
            // domain and not a copy of it.
            EXPECT_EQ(placeholderMeta(), r->getModuleMeta()) << "found by its type identifier";
            EXPECT_EQ("Drag a Sound, ZarizaZez or AU Synth Here", textOf(r->getName()));
            ASSERT_NE(nullptr, r->getCurrPreset());
            EXPECT_EQ(0, r->getCurrPresetNum());
            // The test releases p alone, because it took no reference on the module that was read.
            p->release();
        }
    }
    // Checked once after the loop, so it covers all eight round trips.
    EXPECT_EQ(std::string::npos, logs.take().find("no mod meta"));
}

TEST_F(PlaceholderTest, RecordEndsWithTheKindSegmentOfTheReportedSize)
{
    Placeholder* p = makePlaceholder(Placeholder::kKindEffect);
    const Bytes bytes = writeBinary(p); // a size that differs from the written one fails the write
    const uint32_t size = p->streamSize();
    // The sizes are unsigned, so the subtractions below would wrap to a huge offset if the output
    // were shorter than the record.
    ASSERT_GE(bytes.size(), size);
    // The record is the last thing written, so its start is found by counting back from the end.
    // It opens with the type code, and the total size follows four bytes later.
    EXPECT_EQ(Placeholder::kTypeCode, loadU32(bytes, bytes.size() - size));
    EXPECT_EQ(size, loadU32(bytes, bytes.size() - size + 4));
    // The standard module's record plus this class's segment: header and the kind.
    EXPECT_EQ(p->StandardModule::streamSize() + 12u, size);
    // The three words sit 12, 8 and 4 bytes before the end. The segment's size counts its own
    // header, so it reads 12 and not 4.
    EXPECT_EQ(StandardModule::kSegmentMarker, loadU32(bytes, bytes.size() - 12));
    EXPECT_EQ(12u, loadU32(bytes, bytes.size() - 8));
    EXPECT_EQ(Placeholder::kKindEffect, loadU32(bytes, bytes.size() - 4));
    p->release();
}

// A placeholder record as a writer without the kind's segment left it: only the standard
// module's part.
class KindlessPlaceholder : public Placeholder {
public:
    // The qualified call leaves out the segment with the kind. streamSize has to leave it out too,
    // because a reported size that differs from the written one fails the write.
    void writeToStream(ostrel_base::ObjectOutputStream* out) override { StandardModule::writeToStream(out); }
    uint32_t streamSize() override { return StandardModule::streamSize(); }
};

TEST_F(PlaceholderTest, RecordWithoutTheKindSegmentReadsAsKindNone)
{
    // This class has no factory of its own, so the object is constructed and initialised by hand
    // and then set up in the same steps as in makePlaceholder.
    auto* old = Object::construct<KindlessPlaceholder>(mm());
    old->initInScope(-1);
    old->retain();
    old->setModuleMeta(placeholderMeta());
    old->setRefStr(placeholderMeta()->getRefStr());
    old->createAuxPresets();
    old->setCurrPresetInOwnPool(0, 0);
    // The kind is deliberately not kKindNone, so that finding kKindNone after reading proves it
    // was not carried over from the writer.
    old->setPlaceholderKind(Placeholder::kKindEffect);
    // The record is read as an ordinary Placeholder. With no segment at its end the kind keeps its
    // default, and the rest of the module still loads.
    Placeholder* r = Placeholder::cast(readBinary(writeBinary(old)));
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(Placeholder::kKindNone, r->getPlaceholderKind());
    EXPECT_EQ(0u, r->getModuleWord());
    old->release();
}

TEST_F(PlaceholderTest, CloneKeepsTheKindAndTheModuleState)
{
    Placeholder* p = makePlaceholder(Placeholder::kKindSound);
    p->setName(String::create(mm(), "Drag a Sound, ZarizaZez or AU Synth Here"));
    Placeholder* copy = Placeholder::cast(p->clone());
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(p, copy);
    EXPECT_EQ(Placeholder::kKindSound, copy->getPlaceholderKind());
    EXPECT_EQ(0u, copy->getModuleWord());
    EXPECT_EQ(placeholderMeta(), copy->getModuleMeta());
    EXPECT_EQ("Drag a Sound, ZarizaZez or AU Synth Here", textOf(copy->getName()));
    EXPECT_NE(nullptr, copy->getCurrPreset());
    // The presets must differ while the definition is the same pointer: a clone shares what
    // describes the type and owns what can be edited.
    EXPECT_NE(p->getCurrPreset(), copy->getCurrPreset()) << "the presets are the copy's own";

    // The clone is made in the engine's memory manager although disp is the bound domain, so its
    // owner has to be checked separately from its kind.
    Placeholder* elsewhere = Placeholder::cast(p->cloneWithMemoryManager(engine.mm));
    ASSERT_NE(nullptr, elsewhere);
    EXPECT_EQ(engine.mm, elsewhere->ownerManager());
    EXPECT_EQ(Placeholder::kKindSound, elsewhere->getPlaceholderKind());
    elsewhere->retain(); // freed with the engine's manager, on its thread
    p->release();
    // The order matters: p is released while disp is bound, then engine is bound for the last
    // release of its own object, and disp is bound again for the teardown that follows.
    engine.bind();
    elsewhere->release();
    disp.bind();
}

TEST_F(PlaceholderTest, RenderDoesNothing)
{
    Placeholder* p = makePlaceholder(Placeholder::kKindEffect);
    ostrel_plat::UserDefaults prefs{"com.ostrel.test", dir.path()};
    auto* ctx = ostrel_model::RenderContext::create(mm(), nullptr, prefs);
    ASSERT_NE(nullptr, ctx);
    // The whole record is kept as a snapshot, so the later comparison catches a change in any
    // streamed field and not just in the kind.
    const Bytes before = writeBinary(p);
    {
        // The block limits the counter to the four render calls. Writing the module to bytes
        // allocates, so both snapshots have to stay outside it.
        ostrel_test::AllocCounter c;
        for (int cycle = 0; cycle < 4; ++cycle)
            p->render(ctx);
        EXPECT_TRUE(c.clean()) << c.counts().describe();
    }
    EXPECT_EQ(before, writeBinary(p)) << "rendering changed the module";
    // The snapshot cannot show work that was merely queued, so the pending entries are checked as
    // well.
    EXPECT_TRUE(pendingEntries(p).empty());
    p->release();
}

} // namespace
} // namespace ostrel_model_test
