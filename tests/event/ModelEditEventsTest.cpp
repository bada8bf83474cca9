// Model-edit, preset and file events: the factory table and the named factories, ownership of
// carried objects, undo, subscription keys, clones, casts, print texts and walks.

#include "base/BaseFixture.h"
#include "support/TestEnv.h"

#include "base/ArrayList.h"
#include "base/Entity.h"
#include "base/Integer.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "event/FileMessage.h"
#include "event/ModelEditCommand.h"
#include "event/ModelEditedMessage.h"
#include "event/PresetCommand.h"
#include "event/PresetMessage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace ostrel_base;
using namespace ostrel_event;

namespace {

// The three ids differ from one another, so a factory that swaps source and target, or puts one of
// them in the model id, fails a comparison.
constexpr EntityId kSource{9, 0, 1, 1};
constexpr EntityId kDispatcher{1, 0, 1, 1};
constexpr EntityId kModel{2, 3, 4, 5};

using ostrel_test::contains;

// Stands in for the session's project-file object: a path, and a count of the copies made.
class StandInFile : public Object {
public:
    static constexpr uint32_t kTypeCode = fourCC("tsfl");
    static constexpr const char* kClassName = "StandInFile";
    // The count is static and is not reset between tests, so a test has to compare it with a value
    // read beforehand.
    static inline int clones = 0;

    // The path is copied into the object's fixed buffer, so the caller's text need not outlive the
    // call. snprintf cuts it to 63 characters plus the terminator.
    static StandInFile* make(MemoryManager* mm, const char* path)
    {
        StandInFile* f = create<StandInFile>(mm);
        snprintf(f->path, sizeof f->path, "%s", path);
        return f;
    }
    uint32_t getTypeCode() const override { return kTypeCode; }
    // Builds a separate object with the same path from the same memory manager. The counter goes
    // up first, which lets a test tell that a message's clone really copied its file instead of
    // sharing it.
    Object* clone() override
    {
        ++clones;
        return make(MM(), path);
    }
    // A file carries no other objects, so a walk that reaches it applies the visitor to the file
    // itself and goes no deeper.
    void traverse(Visitor* visitor, void* arg) override { visitor->apply(this, arg); }

    char path[64] = {};
};

class ModelEditEventsTest : public ostrel_test::BaseTest {
protected:
    String* str(const char* text) { return String::create(mm(), text); }
    Integer* integer(int32_t v) { return Integer::create(mm(), v); }
    // Adds the items in the order given, so get(0) is the first one. Empty braces give an empty
    // list, which is different from passing no list at all.
    ArrayList* listOf(std::initializer_list<Object*> items)
    {
        ArrayList* list = ArrayList::create(mm(), 0);
        for (Object* item : items)
            list->add(item);
        return list;
    }
};

// --- ModelEditCommand factories ---

using F = ModelEditCommand;
// One-letter names keep the rows of the table below readable. They are bits that combine with |,
// so A | I | V means that the argument object, the model id and the value are filled and the other
// maskable fields stay clear.
constexpr uint32_t A = F::kFieldArgObject;
constexpr uint32_t M = F::kFieldModelObject;
constexpr uint32_t I = F::kFieldModelId;
constexpr uint32_t X = F::kFieldIndexes;
constexpr uint32_t C = F::kFieldCreateArg;
constexpr uint32_t V = F::kFieldValue;

// What a named factory is handed in the test: each field a distinct value, so a field copied
// into the wrong place shows.
struct Given {
    Object* arg;
    Object* model;
    Object* createArg;
    Entity* group;
    EntityId id;
    int32_t index, index2;
    uint64_t value;
};

// One named factory and its in-place twin, with the fields it must fill (written down here
// independently of the class's own table).
struct NamedFactory {
    const char* name;
    uint32_t type;
    // Mask of the fields that both functions of the row must fill. A bit that is missing here
    // means the field must be clear, not that it goes unchecked.
    uint32_t fields;
    // Makes a new command from the memory manager, passing on just those members of Given that the
    // factory takes.
    std::function<F*(MemoryManager*, const Given&)> create;
    // Fills an already constructed command with the same arguments, so both paths can be held
    // against one mask.
    std::function<void(F*, const Given&)> setup;
};

// Short forms for the lambdas below. Each row sends from kSource to kDispatcher, and expectFields
// compares against those same two ids.
const EntityId& src() { return kSource; }
const EntityId& dst() { return kDispatcher; }

// Builds the expected table afresh on each call. A row names the type, the mask and the two ways
// to make the command. A type that the class's own table has and this one lacks, or the reverse,
// makes TheClassTableMatchesTheNamedFactories fail, so the two must be changed together.
std::vector<NamedFactory> namedFactories()
{
    using G = const Given&;
    return {
        {"1001", 1001, A | V, [](MemoryManager* mm, G g) { return F::create1001(mm, src(), dst(), g.arg, g.value); },
         [](F* c, G g) { c->setup1001(src(), dst(), g.arg, g.value); }},
        {"1002", 1002, M | V, [](MemoryManager* mm, G g) { return F::create1002(mm, src(), dst(), g.model, g.value); },
         [](F* c, G g) { c->setup1002(src(), dst(), g.model, g.value); }},
        {"1006", 1006, A | I | V,
         [](MemoryManager* mm, G g) { return F::create1006(mm, src(), dst(), g.arg, g.id, g.value); },
         [](F* c, G g) { c->setup1006(src(), dst(), g.arg, g.id, g.value); }},
        {"1007", 1007, M | I | V,
         [](MemoryManager* mm, G g) { return F::create1007(mm, src(), dst(), g.model, g.id, g.value); },
         [](F* c, G g) { c->setup1007(src(), dst(), g.model, g.id, g.value); }},
        {"1008", 1008, A | V, [](MemoryManager* mm, G g) { return F::create1008(mm, src(), dst(), g.arg, g.value); },
         [](F* c, G g) { c->setup1008(src(), dst(), g.arg, g.value); }},
        {"1009", 1009, I | V, [](MemoryManager* mm, G g) { return F::create1009(mm, src(), dst(), g.id, g.value); },
         [](F* c, G g) { c->setup1009(src(), dst(), g.id, g.value); }},
        {"1011", 1011, A | V, [](MemoryManager* mm, G g) { return F::create1011(mm, src(), dst(), g.arg, g.value); },
         [](F* c, G g) { c->setup1011(src(), dst(), g.arg, g.value); }},
        {"1012", 1012, A | C, [](MemoryManager* mm, G g) { return F::create1012(mm, src(), dst(), g.arg, g.createArg); },
         [](F* c, G g) { c->setup1012(src(), dst(), g.arg, g.createArg); }},
        {"1013", 1013, A | C | I | V,
         [](MemoryManager* mm, G g) { return F::create1013(mm, src(), dst(), g.arg, g.createArg, g.id, g.value); },
         [](F* c, G g) { c->setup1013(src(), dst(), g.arg, g.createArg, g.id, g.value); }},
        {"1022", 1022, M | I | V,
         [](MemoryManager* mm, G g) { return F::create1022(mm, src(), dst(), g.model, g.id, g.value); },
         [](F* c, G g) { c->setup1022(src(), dst(), g.model, g.id, g.value); }},
        {"1032", 1032, A, [](MemoryManager* mm, G g) { return F::create1032(mm, src(), dst(), g.arg); },
         [](F* c, G g) { c->setup1032(src(), dst(), g.arg); }},
        {"1033", 1033, A | I | V,
         [](MemoryManager* mm, G g) { return F::create1033(mm, src(), dst(), g.arg, g.id, g.value); },
         [](F* c, G g) { c->setup1033(src(), dst(), g.arg, g.id, g.value); }},
        {"1034", 1034, I, [](MemoryManager* mm, G g) { return F::create1034(mm, src(), dst(), g.id); },
         [](F* c, G g) { c->setup1034(src(), dst(), g.id); }},
        {"1040", 1040, I, [](MemoryManager* mm, G g) { return F::create1040(mm, src(), dst(), g.id); },
         [](F* c, G g) { c->setup1040(src(), dst(), g.id); }},
        {"1101", 1101, A | I | X | V,
         [](MemoryManager* mm, G g) { return F::create1101(mm, src(), dst(), g.arg, g.id, g.index, g.index2, g.value); },
         [](F* c, G g) { c->setup1101(src(), dst(), g.arg, g.id, g.index, g.index2, g.value); }},
        {"1104", 1104, I | V, [](MemoryManager* mm, G g) { return F::create1104(mm, src(), dst(), g.id, g.value); },
         [](F* c, G g) { c->setup1104(src(), dst(), g.id, g.value); }},
        {"1113", 1113, X | V,
         [](MemoryManager* mm, G g) { return F::create1113(mm, src(), dst(), g.index, g.index2, g.value); },
         [](F* c, G g) { c->setup1113(src(), dst(), g.index, g.index2, g.value); }},
        {"1116", 1116, X | V,
         [](MemoryManager* mm, G g) { return F::create1116(mm, src(), dst(), g.index, g.index2, g.value); },
         [](F* c, G g) { c->setup1116(src(), dst(), g.index, g.index2, g.value); }},
        {"1117", 1117, I | V, [](MemoryManager* mm, G g) { return F::create1117(mm, src(), dst(), g.id, g.value); },
         [](F* c, G g) { c->setup1117(src(), dst(), g.id, g.value); }},
        {"1119", 1119, M, [](MemoryManager* mm, G g) { return F::create1119(mm, src(), dst(), g.model); },
         [](F* c, G g) { c->setup1119(src(), dst(), g.model); }},
        {"1201", 1201, A | I | V,
         [](MemoryManager* mm, G g) { return F::create1201(mm, src(), dst(), g.arg, g.id, g.value); },
         [](F* c, G g) { c->setup1201(src(), dst(), g.arg, g.id, g.value); }},
        {"1204", 1204, I | V, [](MemoryManager* mm, G g) { return F::create1204(mm, src(), dst(), g.id, g.value); },
         [](F* c, G g) { c->setup1204(src(), dst(), g.id, g.value); }},
        {"1205", 1205, I | V, [](MemoryManager* mm, G g) { return F::create1205(mm, src(), dst(), g.id, g.value); },
         [](F* c, G g) { c->setup1205(src(), dst(), g.id, g.value); }},
        {"1206", 1206, A, [](MemoryManager* mm, G g) { return F::create1206(mm, src(), dst(), g.arg); },
         [](F* c, G g) { c->setup1206(src(), dst(), g.arg); }},
        {"1207", 1207, A | I | V,
         [](MemoryManager* mm, G g) { return F::create1207(mm, src(), dst(), g.arg, g.id, g.value); },
         [](F* c, G g) { c->setup1207(src(), dst(), g.arg, g.id, g.value); }},
        {"1209", 1209, A | I | V,
         [](MemoryManager* mm, G g) { return F::create1209(mm, src(), dst(), g.arg, g.id, g.value); },
         [](F* c, G g) { c->setup1209(src(), dst(), g.arg, g.id, g.value); }},
        {"1715", 1715, A | I, [](MemoryManager* mm, G g) { return F::create1715(mm, src(), dst(), g.arg, g.id); },
         [](F* c, G g) { c->setup1715(src(), dst(), g.arg, g.id); }},
        {"9003", 9003, C | I | V,
         [](MemoryManager* mm, G g) { return F::create9003(mm, src(), dst(), g.createArg, g.id, g.value); },
         [](F* c, G g) { c->setup9003(src(), dst(), g.createArg, g.id, g.value); }},
    };
}

// Every field is what the row's mask says: the given value, or clear.
void expectFields(F* c, uint32_t type, uint32_t fields, const Given& g)
{
    // A failed ASSERT leaves just this helper, not the test that called it. It guards the
    // dereferences below, while the caller goes on with its own next statement.
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getTypeCode(), F::kTypeCode);
    EXPECT_EQ(c->getType(), type);
    EXPECT_EQ(c->getSource(), kSource);
    EXPECT_EQ(c->getTarget(), kDispatcher);
    // The same pattern serves each maskable field. For type 1001 with A | V the value must be
    // g.value and the argument g.arg, while the model object must be null, the model id EntityId{}
    // and both indexes 0.
    EXPECT_EQ(c->getValue(), (fields & V) ? g.value : 0u);
    EXPECT_EQ(c->getUndoRefNum(), 0);
    // Objects are compared by pointer, so a command that carried an equal copy in place of the
    // given object would fail here.
    EXPECT_EQ(c->getArgObject(), (fields & A) ? g.arg : nullptr);
    EXPECT_EQ(c->getModelObject(), (fields & M) ? g.model : nullptr);
    EXPECT_EQ(c->getModelId(), (fields & I) ? g.id : EntityId{});
    EXPECT_EQ(c->getIndex(), (fields & X) ? g.index : 0);
    EXPECT_EQ(c->getIndex2(), (fields & X) ? g.index2 : 0);
    EXPECT_EQ(c->getCreateArg(), (fields & C) ? g.createArg : nullptr);
    // Fields only senders fill are always clear on a new command.
    EXPECT_EQ(c->getFlags(), 0u);
    EXPECT_EQ(c->getExtraEvents(), nullptr);
    EXPECT_EQ(c->getArg2List(), nullptr);
    EXPECT_EQ(c->getIoConfig(), nullptr);
    EXPECT_EQ(c->getUiDomainId(), EntityId{});
    EXPECT_EQ(c->getEngineId(), EntityId{});
    // A command fresh from a factory or from setup has one reference, its creation one. Callers of
    // this helper must therefore check a command before they retain it.
    EXPECT_EQ(c->getRefCount(), 1u);
}

class ModelEditCommandTest : public ModelEditEventsTest {
protected:
    // The values are non-zero so that a field left clear cannot pass for a copied one. The
    // argument and the create argument are both strings but different objects, so swapping them
    // shows. The second index is negative to test the sign, and the value uses both 32-bit halves,
    // so a truncated copy would differ.
    Given given()
    {
        return Given{str("/tmp/Song.cdm"), integer(77), str("-3"), nullptr, kModel, 3, -7, 0x1122334455667788ull};
    }
};

TEST_F(ModelEditCommandTest, EachNamedFactoryAndItsTwinFillExactlyTheirFields)
{
    const Given g = given();
    for (const NamedFactory& nf : namedFactories()) {
        SCOPED_TRACE(nf.name);
        // Read again for each row, because commands made for earlier rows may still hold the same
        // argument and the count need not start at 1.
        const uint32_t argCount = g.arg->getRefCount();
        F* made = nf.create(mm(), g);
        expectFields(made, nf.type, nf.fields, g);
        // A carried object is retained by the command.
        EXPECT_EQ(g.arg->getRefCount(), argCount + ((nf.fields & A) ? 1 : 0));

        // The twin starts as a bare constructed object, so the type, source, target and fields
        // that expectFields finds must all come from setup.
        F* twin = Object::construct<F>(mm());
        nf.setup(twin, g);
        expectFields(twin, nf.type, nf.fields, g);
    }
}

TEST_F(ModelEditCommandTest, TheClassTableMatchesTheNamedFactories)
{
    // Comparing two whole maps from type to mask catches a type missing on either side as well as
    // a differing mask.
    std::map<uint32_t, uint32_t> expected;
    for (const NamedFactory& nf : namedFactories())
        expected[nf.type] = nf.fields;
    std::map<uint32_t, uint32_t> actual;
    // Starts at 0, so the first row's type must be above 0. The strict comparison in the loop also
    // rules out two rows with the same type, which the map alone would hide by overwriting the
    // first with the second.
    uint32_t previous = 0;
    for (const F::FactoryRow& row : F::factoryRows()) {
        EXPECT_GT(row.type, previous) << "rows in ascending type order";
        previous = row.type;
        actual[row.type] = row.fields;
        // The lookup must return the address of the table's own row, not of a copy. That is why
        // the loop takes the row by reference.
        EXPECT_EQ(F::factoryRow(row.type), &row);
    }
    EXPECT_EQ(actual, expected);
}

TEST_F(ModelEditCommandTest, TheGenericFactoryIgnoresWhatTheRowDoesNotName)
{
    // Everything handed over; each row takes only its own fields.
    const Given g = given();
    // The members are given by position, and their order is not that of Given: the create argument
    // comes after the two indexes here, but straight after the model object there.
    const ModelEditArgs all{g.arg, g.model, g.id, g.index, g.index2, g.createArg, g.value};
    for (const F::FactoryRow& row : F::factoryRows()) {
        SCOPED_TRACE(row.type);
        // The expected mask comes from the class's own row, so this checks that the generic
        // factory obeys the table. Whether the table itself is right is settled by comparing it
        // with namedFactories().
        expectFields(F::create(mm(), row.type, kSource, kDispatcher, all), row.type, row.fields, g);
    }
}

TEST_F(ModelEditCommandTest, ATypeWithoutAFactoryIsReportedAndCarriesNothing)
{
    const Given g = given();
    // The four types miss the ascending table in different places: 0 lies below its first type
    // 1001, 1003 between 1002 and 1006, 1202 between 1201 and 1204, and 9999 above its last type
    // 9003.
    for (uint32_t type : {0u, 1003u, 1202u, 9999u}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(F::factoryRow(type), nullptr);
        // Taking the log also empties it, so the message looked for below must come from this pass
        // and not from an earlier type.
        logs.take();
        F* c = F::create(mm(), type, kSource, kDispatcher,
                         ModelEditArgs{g.arg, g.model, g.id, g.index, g.index2, g.createArg, g.value});
        // With a mask of 0 the command still exists and has its type, source and target. An
        // unknown type therefore yields an empty command, not null, and a caller cannot detect the
        // failure from the pointer.
        expectFields(c, type, 0, g);
        EXPECT_TRUE(contains(logs.take(), "ModelEditCommand: no factory for type")) << type;
    }
}

TEST_F(ModelEditCommandTest, DuplicateWithGroupCarriesTheGroupAndItsId)
{
    Entity* group = Entity::create(mm(), 0, 3);
    ASSERT_NE(group, nullptr);
    // The group's count is taken as a starting point instead of assuming 1, since the test needs
    // to know only that the command adds one reference.
    const uint32_t held = group->getRefCount();
    F* c = F::create1117WithGroup(mm(), kSource, kDispatcher, group, 12);
    EXPECT_EQ(c->getType(), 1117u);
    EXPECT_EQ(c->getModelObject(), group);
    // The id is not passed in; the factory reads it from the group. The next check makes sure it
    // is not the empty id, as otherwise two empty ids would match and prove nothing.
    EXPECT_EQ(c->getModelId(), group->getEntityId());
    EXPECT_NE(c->getModelId(), EntityId{});
    EXPECT_EQ(c->getValue(), 12u);
    EXPECT_EQ(group->getRefCount(), held + 1);

    // Without a group there is nothing to carry and no id.
    F* none = F::create1117WithGroup(mm(), kSource, kDispatcher, nullptr, 12);
    EXPECT_EQ(none->getModelObject(), nullptr);
    EXPECT_EQ(none->getModelId(), EntityId{});
    group->removeFromDomain();
}

TEST_F(ModelEditCommandTest, SettersReleaseWhatWasHeldAndRetainTheNew)
{
    using Get = Object* (F::*)() const;
    using Set = void (F::*)(Object*);
    // Pairs of member function pointers let one loop run the same steps on all six object fields.
    // A further object field with its own setter needs a pair here, and the total of 7 below then
    // grows with it.
    const std::pair<Get, Set> slots[] = {
        {&F::getArgObject, &F::setArgObject},   {&F::getModelObject, &F::setModelObject},
        {&F::getExtraEvents, &F::setExtraEvents}, {&F::getCreateArg, &F::setCreateArg},
        {&F::getArg2List, &F::setArg2List},     {&F::getIoConfig, &F::setIoConfig},
    };
    // Type 1201 is made with a null argument and fills no other object field, so all six slots
    // start empty and the counts below come from the setters alone.
    F* c = F::create1201(mm(), kSource, kDispatcher, nullptr, kModel, 0);
    c->retain();
    Integer* first = integer(1);
    Integer* second = integer(2);
    first->retain();
    second->retain();
    // The drain drops the creation references. The explicit retains before it keep the command and
    // both integers alive, and each integer goes from 2 to 1, the test's own reference.
    dom.drain();
    for (auto [get, set] : slots) {
        // Grows by one per slot, as the slots already handled keep holding the second object: 1 on
        // the first pass, 6 on the last.
        const uint32_t secondHeld = second->getRefCount();
        (c->*set)(first);
        EXPECT_EQ((c->*get)(), first);
        // One reference belongs to the test and one to the slot.
        EXPECT_EQ(first->getRefCount(), 2u);
        (c->*set)(first); // the same object again stays held once
        EXPECT_EQ(first->getRefCount(), 2u);
        (c->*set)(second);
        EXPECT_EQ((c->*get)(), second);
        // Replacing the object must drop the slot's reference to the old one, which leaves the
        // test's own.
        EXPECT_EQ(first->getRefCount(), 1u);
        EXPECT_EQ(second->getRefCount(), secondHeld + 1);
    }
    // The command holds `second` in all six places and gives every reference back when it ends.
    EXPECT_EQ(second->getRefCount(), 7u);
    // This is the command's last reference, so it ends here. It must give back one reference per
    // slot, taking the second object from 7 to 1.
    c->release();
    EXPECT_EQ(second->getRefCount(), 1u);
    first->release();
    second->release();
}

TEST_F(ModelEditCommandTest, ModuleInsertAsTheRackBuildsIt)
{
    // The third module of a kind in the group: the name suffix counts the two already there.
    const uint32_t similarInGroup = 2;
    // The factory fills just the type, the two ids, the argument, the model id and the value. The
    // suffix, list, index, flags and domain ids have to be added with setters before the command
    // is complete.
    F* c = F::create1201(mm(), kSource, kDispatcher, str("Ostl_Arpeggiator"), kModel, 4321);
    // With two similar modules present this builds "-" followed by 2 + 1, giving "-3", the text
    // checked below.
    c->setCreateArg(str(("-" + std::to_string(similarInGroup + 1)).c_str()));
    c->setArg2List(listOf({integer(8), integer(2)}));
    c->setIndex(5);
    c->setFlags(1);
    c->setUiDomainId(EntityId{9, 0, 0, 0});
    c->setEngineId(EntityId{2, 0, 1, 1});
    EXPECT_EQ(c->getType(), F::kCreateModule);
    EXPECT_TRUE(String::cast(c->getCreateArg())->equalsCString("-3"));
    EXPECT_TRUE(String::cast(c->getArgObject())->equalsCString("Ostl_Arpeggiator"));
    EXPECT_EQ(c->getValue(), 4321u);
    EXPECT_EQ(ArrayList::cast(c->getArg2List())->size(), 2u);
}

TEST_F(ModelEditCommandTest, ResetForgetsLaterFieldsWithoutReleasing)
{
    Integer* held = integer(5);
    F* c = F::create1101(mm(), kSource, kDispatcher, str("Stack"), kModel, 2, 3, 9);
    c->setFlags(1);
    c->setExtraEvents(held);
    c->setCreateArg(held);
    c->setArg2List(held);
    c->setIoConfig(held);
    c->setUiDomainId(kSource);
    // One creation reference plus one for each of the four slots makes 5. Without this check the
    // unchanged count after the reset would prove little.
    ASSERT_EQ(held->getRefCount(), 5u);
    // The reset sets the four pointers to null but leaves their references counted. From here on
    // the command can no longer give them back, so whoever resets a filled command has to account
    // for them separately.
    c->reset();
    EXPECT_EQ(c->getIndex(), 0);
    EXPECT_EQ(c->getIndex2(), 0);
    EXPECT_EQ(c->getFlags(), 0u);
    EXPECT_EQ(c->getValue(), 0u);
    for (Object* obj : {c->getExtraEvents(), c->getCreateArg(), c->getArg2List(), c->getIoConfig()})
        EXPECT_EQ(obj, nullptr);
    // The argument, the model id and the domain ids stay; nothing was released.
    EXPECT_NE(c->getArgObject(), nullptr);
    EXPECT_EQ(c->getModelId(), kModel);
    EXPECT_EQ(c->getUiDomainId(), kSource);
    EXPECT_EQ(held->getRefCount(), 5u);
    // Gives back by hand the four references that the reset left behind, taking the count from 5
    // to 1. Without this the integer could not reach 0.
    for (int i = 0; i < 4; ++i)
        held->release();
}

// --- PresetCommand ---

TEST_F(ModelEditEventsTest, PresetCommandFactories)
{
    struct Row {
        const char* name;
        PresetCommand* command;
        // The number a factory is given must land in one field and leave the other at 0: selecting
        // 4 fills selectNum, deleting 4 fills presetNum.
        uint32_t type, presetNum, selectNum;
    };
    const Row rows[] = {
        {"snapshot", PresetCommand::createSnapshot(mm(), kSource, kModel), 1106, 0, 0},
        {"duplicate", PresetCommand::createDuplicate(mm(), kSource, kModel), 1115, 0, 0},
        {"select 4", PresetCommand::createSelect(mm(), kSource, kModel, 4), 1107, 0, 4},
        {"delete 4", PresetCommand::createDelete(mm(), kSource, kModel, 4), 1114, 4, 0},
        {"any", PresetCommand::create(mm(), 1200, kSource, kModel, 6, 7), 1200, 6, 7},
        {"in place", [this] {
             // The lambda is called on the spot, so the table gets a finished command. In setup
             // the preset number comes before the select number: 9 is the preset and 1 the
             // selection.
             PresetCommand* c = Object::construct<PresetCommand>(mm());
             c->setup(1114, kSource, kModel, 9, 1);
             return c;
         }(),
         1114, 9, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NE(row.command, nullptr);
        EXPECT_EQ(row.command->getType(), row.type);
        EXPECT_EQ(row.command->getPresetNum(), row.presetNum);
        EXPECT_EQ(row.command->getSelectNum(), row.selectNum);
        // The preset numbers have fields of their own, and the event's general value stays 0.
        EXPECT_EQ(row.command->getValue(), 0u);
        EXPECT_EQ(row.command->getSource(), kSource);
        EXPECT_EQ(row.command->getTarget(), kModel);
        EXPECT_EQ(row.command->getRefCount(), 1u);
    }
}

// --- messages ---

TEST_F(ModelEditEventsTest, ModelEditedMessageHoldsWhatItIsGiven)
{
    String* name = str("Stack 1");
    ArrayList* list = listOf({integer(1)});
    // A negative value shows that the message keeps it as a signed number.
    ModelEditedMessage* m = ModelEditedMessage::create(mm(), 1102, -5, kSource, kDispatcher, kModel, name, list);
    EXPECT_EQ(m->getType(), 1102u);
    EXPECT_EQ(m->getValue(), -5);
    EXPECT_EQ(m->getModelId(), kModel);
    EXPECT_EQ(m->getName(), name);
    EXPECT_EQ(m->getList(), list);
    // The second text is not among the arguments of create, so it stays null until its setter is
    // called.
    EXPECT_EQ(m->getText2(), nullptr);
    // One reference from creation and one held by the message.
    EXPECT_EQ(name->getRefCount(), 2u);
    m->setText2(str("Ostl_Arpeggiator"));
    m->setModelId(kSource);
    EXPECT_EQ(m->getModelId(), kSource);

    // Ending the message gives back what it held.
    m->retain();
    // The list stands at 3 now: creation, message and test. The drain takes away the creation
    // reference, and the message's end takes away its own, which gives the 2 and then the 1
    // checked below.
    list->retain();
    dom.drain();
    EXPECT_EQ(list->getRefCount(), 2u);
    m->release();
    EXPECT_EQ(list->getRefCount(), 1u);
    list->release();
}

TEST_F(ModelEditEventsTest, AddSessionIsLoggedWhereverItIsMade)
{
    struct Row {
        const char* name;
        // The rows store actions, not finished messages. The line is logged while a message is
        // made or changed, so that has to happen inside the loop, after the log has been emptied.
        std::function<void()> act;
        bool said;
    };
    const Row rows[] = {
        {"create 1002", [this] { ModelEditedMessage::create(mm(), 1002, 0, kSource, kDispatcher, kModel, nullptr, nullptr); },
         true},
        {"create 1010", [this] { ModelEditedMessage::create(mm(), 1010, 0, kSource, kDispatcher, kModel, nullptr, nullptr); },
         false},
        {"in place 1002",
         [this] {
             ModelEditedMessage* m = Object::construct<ModelEditedMessage>(mm());
             m->setup(1002, 0, kSource, kDispatcher, kModel, nullptr, nullptr);
         },
         true},
        {"setList on 1002",
         [this] {
             ModelEditedMessage* m = Object::construct<ModelEditedMessage>(mm());
             m->setup(1002, 0, kSource, kDispatcher, kModel, nullptr, nullptr);
             // Setting up type 1002 already logs the line. It is thrown away here, so that what
             // the loop finds can come only from setList.
             logs.take();
             m->setList(listOf({}));
         },
         true},
        {"setList on 1202",
         [this] {
             // The same setter on another type must stay silent, which shows that the line depends
             // on the type and not on the list.
             ModelEditedMessage::create(mm(), 1202, 0, kSource, kDispatcher, kModel, nullptr, nullptr)->setList(listOf({}));
         },
         false},
    };
    dom.domain->setLogLevel(kLogPlain);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        logs.take();
        row.act();
        // Compares both ways, so a row with false fails if the line does appear.
        EXPECT_EQ(contains(logs.take(), ".. add session"), row.said);
    }
}

TEST_F(ModelEditEventsTest, PresetMessageFactories)
{
    String* name = str("Verse");
    struct Row {
        const char* name;
        PresetMessage* message;
        uint32_t type, deletedNum, presetNum, word2, word3;
        // The carried name that is expected, kept apart from the row's label above. Null means
        // that the message must carry none.
        Object* name_;
        int32_t presetId;
    };
    // After the two ids the arguments run: preset number, name, preset id, second word, third
    // word. The first row therefore expects preset 3 and id 44. The 1114 form takes the deleted
    // number first and then the preset number, and leaves the preset id at -1.
    const Row rows[] = {
        {"create", PresetMessage::create(mm(), 1108, kModel, kDispatcher, 3, name, 44, 0, 0), 1108, 0, 3, 0, 0, name, 44},
        {"create1108", PresetMessage::create1108(mm(), kModel, kDispatcher, 5, name, 45, 1, 0), 1108, 0, 5, 1, 0, name,
         45},
        {"create1114", PresetMessage::create1114(mm(), kModel, kDispatcher, 4, 2), 1114, 4, 2, 0, 0, nullptr, -1},
        {"in place", [&] {
             // Distinct numbers in a row, 7, 8, 9 and 10, show any mix-up between the preset
             // number, the id and the two words.
             PresetMessage* m = Object::construct<PresetMessage>(mm());
             m->setup(1108, kModel, kDispatcher, 7, nullptr, 8, 9, 10);
             return m;
         }(),
         1108, 0, 7, 9, 10, nullptr, 8},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NE(row.message, nullptr);
        EXPECT_EQ(row.message->getType(), row.type);
        EXPECT_EQ(row.message->getDeletedNum(), row.deletedNum);
        EXPECT_EQ(row.message->getPresetNum(), row.presetNum);
        EXPECT_EQ(row.message->getWord2(), row.word2);
        EXPECT_EQ(row.message->getWord3(), row.word3);
        EXPECT_EQ(row.message->getName(), row.name_);
        EXPECT_EQ(row.message->getPresetId(), row.presetId);
        EXPECT_EQ(row.message->getDetail(), nullptr);
        EXPECT_EQ(row.message->getValue(), 0);
        EXPECT_EQ(row.message->getSource(), kModel);
        EXPECT_EQ(row.message->getTarget(), kDispatcher);
    }
    // The creation reference plus one for each of the two messages that carry the name.
    EXPECT_EQ(name->getRefCount(), 3u);
}

TEST_F(ModelEditEventsTest, FileMessageStartsEmptyAndTheSenderFillsIt)
{
    // Only the type and the two ids are given at creation. A sender has to fill the file, path,
    // third object, mode and autosave mark before others can read them.
    FileMessage* m = FileMessage::create(mm(), FileMessage::kFileWillBeSaved, kSource, kModel);
    EXPECT_EQ(m->getType(), 1016u);
    EXPECT_EQ(m->getValue(), 0);
    EXPECT_EQ(m->getFile(), nullptr);
    EXPECT_EQ(m->getPathName(), nullptr);
    EXPECT_EQ(m->getObject3(), nullptr);
    EXPECT_EQ(m->getMode(), 0u);
    EXPECT_EQ(m->getIsAutosave(), 0u);

    StandInFile* file = StandInFile::make(mm(), "/tmp/Song.cdm");
    String* path = str("/tmp/Song.cdm");
    m->setFile(file);
    m->setPathName(path);
    m->setObject3(integer(3));
    m->setMode(1);
    m->setIsAutosave(1);
    EXPECT_EQ(file->getRefCount(), 2u);
    // After writing, the sender turns the same message into the saved notice.
    m->setType(FileMessage::kFileWasSaved);
    EXPECT_EQ(m->getType(), 1017u);
    EXPECT_EQ(m->getFile(), file);

    m->retain();
    // Takes the file from 2 references to 3. The drain then removes the creation one and the
    // message's end its own, leaving the test's.
    file->retain();
    dom.drain();
    m->release();
    EXPECT_EQ(file->getRefCount(), 1u);
    file->release();
}

// --- undo and subscription keys ---

TEST_F(ModelEditEventsTest, NoCommandOfTheseClassesCanBeUndone)
{
    const std::pair<const char*, Command*> rows[] = {
        {"1201", ModelEditCommand::create1201(mm(), kSource, kDispatcher, str("x"), kModel, 1)},
        {"1104", ModelEditCommand::create1104(mm(), kSource, kDispatcher, kModel, 1)},
        {"1116", ModelEditCommand::create1116(mm(), kSource, kDispatcher, 1, 2, 3)},
        {"1113", ModelEditCommand::create1113(mm(), kSource, kDispatcher, 1, 2, 3)},
        {"snapshot", PresetCommand::createSnapshot(mm(), kSource, kModel)},
        {"select", PresetCommand::createSelect(mm(), kSource, kModel, 2)},
        {"delete", PresetCommand::createDelete(mm(), kSource, kModel, 2)},
        {"duplicate", PresetCommand::createDuplicate(mm(), kSource, kModel)},
    };
    for (const auto& [name, command] : rows) {
        SCOPED_TRACE(name);
        logs.take();
        // These classes do not supply an undo command, so the base behaviour answers with null and
        // a log line. Code that asks for one has to handle null.
        EXPECT_EQ(command->getUndoCommand(), nullptr);
        EXPECT_TRUE(contains(logs.take(), "SUBCLASS SHOULD IMPLEMENT"));
        // The label, unlike the undo command, is an object even when there is nothing to undo: an
        // empty string and not null.
        String* label = command->getUndoLabel();
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->length(), 0u);
    }
}

TEST_F(ModelEditEventsTest, SubscriptionKeysAreTheTypeAlone)
{
    // What the events carry never changes the key: subscribers listen by type.
    const std::pair<Event*, uint64_t> rows[] = {
        {ModelEditCommand::create1201(mm(), kSource, kDispatcher, str("x"), kModel, 99), 120100000u},
        {ModelEditCommand::create9003(mm(), kSource, kDispatcher, integer(1), kModel, 5), 900300000u},
        {ModelEditedMessage::create(mm(), 1202, 7, kSource, kDispatcher, kModel, str("m"), listOf({})), 120200000u},
        {PresetCommand::createSelect(mm(), kSource, kModel, 3), 110700000u},
        {PresetMessage::create1114(mm(), kModel, kDispatcher, 4, 2), 111400000u},
        {FileMessage::create(mm(), 1018, kSource, kModel), 101800000u},
    };
    for (const auto& [event, key] : rows)
        EXPECT_EQ(event->hash(), key) << event->getType();
}

// --- clones ---

// Runs `clone` with the original gone afterwards: the copy must still hold every object it
// carries by itself.
class CloneTest : public ModelEditEventsTest {};

TEST_F(CloneTest, ModelEditedMessageCloneOwnsCopiesOfNameTextAndList)
{
    String* name = str("Session 1");
    String* text2 = str("Ostl_Sampler");
    Integer* item = integer(42);
    ArrayList* list = listOf({item, str("sub")});
    ModelEditedMessage* original = ModelEditedMessage::create(mm(), 1202, 77, kSource, kDispatcher, kModel, name, list);
    original->setText2(text2);
    // The count before cloning. If it is unchanged afterwards, the clones have not retained the
    // original's name.
    const uint32_t nameCount = name->getRefCount();

    // Two clones of one original are needed to show that they share nothing with each other
    // either, not just nothing with the original.
    ModelEditedMessage* a = original->clone();
    ModelEditedMessage* b = original->clone();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(name->getRefCount(), nameCount) << "a clone must not share the original's name";
    for (ModelEditedMessage* copy : {a, b}) {
        EXPECT_EQ(copy->getType(), 1202u);
        EXPECT_EQ(copy->getValue(), 77);
        EXPECT_EQ(copy->getSource(), kSource);
        EXPECT_EQ(copy->getTarget(), kDispatcher);
        EXPECT_EQ(copy->getModelId(), kModel);
        // A different pointer here and equal content below together prove a copy: the first alone
        // would accept a wrong text, the second alone a shared one.
        EXPECT_NE(copy->getName(), name);
        EXPECT_NE(copy->getText2(), text2);
        EXPECT_NE(copy->getList(), list);
        EXPECT_TRUE(copy->getName()->equals(name));
        EXPECT_TRUE(copy->getText2()->equals(text2));
        ArrayList* copied = ArrayList::cast(copy->getList());
        ASSERT_NE(copied, nullptr);
        ASSERT_EQ(copied->size(), 2u);
        // The copy goes below the list itself: its elements are new objects with equal content,
        // not the original elements in a new list.
        EXPECT_NE(copied->get(0), item);
        EXPECT_TRUE(copied->get(0)->equals(item));
    }
    EXPECT_NE(a->getList(), b->getList());
    EXPECT_NE(ArrayList::cast(a->getList())->get(0), ArrayList::cast(b->getList())->get(0));

    // Changing one copy's list leaves the other and the original alone.
    ArrayList::cast(a->getList())->add(integer(1));
    EXPECT_EQ(ArrayList::cast(b->getList())->size(), 2u);
    EXPECT_EQ(list->size(), 2u);

    // Each clone's objects are held by the clone alone once the original is gone.
    a->retain();
    dom.drain();
    EXPECT_EQ(a->getName()->getRefCount(), 1u);
    EXPECT_EQ(a->getText2()->getRefCount(), 1u);
    EXPECT_EQ(a->getList()->getRefCount(), 1u);
    EXPECT_TRUE(String::cast(a->getName())->equalsCString("Session 1"));
    a->release();
}

TEST_F(CloneTest, ModelEditedMessageCloneWithoutObjects)
{
    ModelEditedMessage* original = ModelEditedMessage::create(mm(), 1104, 0, kSource, kDispatcher, kModel, nullptr, nullptr);
    ModelEditedMessage* copy = original->clone();
    ASSERT_NE(copy, nullptr);
    // Cloning has to cope with empty slots and keep them null, without putting empty objects in
    // their place.
    EXPECT_EQ(copy->getName(), nullptr);
    EXPECT_EQ(copy->getText2(), nullptr);
    EXPECT_EQ(copy->getList(), nullptr);
    EXPECT_EQ(copy->getModelId(), kModel);
}

TEST_F(CloneTest, PresetMessageCloneCopiesEveryFieldAndOwnsNameAndDetail)
{
    String* name = str("Chorus");
    ArrayList* detail = listOf({integer(120), str("swing")});
    PresetMessage* original = PresetMessage::create1108(mm(), kModel, kDispatcher, 6, name, 61, 1, 0);
    original->setDetail(detail);
    // Type 1108 leaves the deleted number at 0, which a clone that forgot the field would also
    // show. Setting it to 2 makes the check below meaningful.
    original->setDeletedNum(2);
    PresetMessage* copy = original->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getType(), 1108u);
    EXPECT_EQ(copy->getSource(), kModel);
    EXPECT_EQ(copy->getTarget(), kDispatcher);
    EXPECT_EQ(copy->getPresetNum(), 6u);
    EXPECT_EQ(copy->getDeletedNum(), 2u);
    EXPECT_EQ(copy->getWord2(), 1u);
    EXPECT_EQ(copy->getWord3(), 0u);
    EXPECT_EQ(copy->getPresetId(), 61);
    EXPECT_NE(copy->getName(), name);
    EXPECT_TRUE(copy->getName()->equals(name));
    EXPECT_NE(copy->getDetail(), detail);
    ASSERT_EQ(ArrayList::cast(copy->getDetail())->size(), 2u);
    // The detail's elements are copied as well, not just the list that holds them.
    EXPECT_NE(ArrayList::cast(copy->getDetail())->get(0), detail->get(0));

    copy->retain();
    dom.drain();
    EXPECT_EQ(copy->getName()->getRefCount(), 1u);
    EXPECT_EQ(copy->getDetail()->getRefCount(), 1u);
    copy->release();

    // A deletion notice has neither name nor detail to copy.
    PresetMessage* deleted = PresetMessage::create1114(mm(), kModel, kDispatcher, 4, 2)->clone();
    EXPECT_EQ(deleted->getName(), nullptr);
    EXPECT_EQ(deleted->getDetail(), nullptr);
    EXPECT_EQ(deleted->getPresetId(), -1);
    EXPECT_EQ(deleted->getDeletedNum(), 4u);
}

TEST_F(CloneTest, FileMessageCloneCopiesTheFileOnly)
{
    StandInFile* file = StandInFile::make(mm(), "/tmp/Song.cdm");
    FileMessage* original = FileMessage::create(mm(), 1018, kSource, kModel);
    original->setFile(file);
    original->setPathName(str("/tmp/Song.cdm"));
    original->setObject3(integer(3));
    original->setMode(1);
    original->setIsAutosave(1);
    const int before = StandInFile::clones;
    FileMessage* copy = original->clone();
    ASSERT_NE(copy, nullptr);
    // Exactly one copy of the file is made for one clone of the message.
    EXPECT_EQ(StandInFile::clones, before + 1);
    EXPECT_EQ(copy->getType(), 1018u);
    EXPECT_EQ(copy->getSource(), kSource);
    EXPECT_EQ(copy->getTarget(), kModel);
    ASSERT_NE(copy->getFile(), nullptr);
    EXPECT_NE(copy->getFile(), file);
    // The cast is valid because the message was given a StandInFile, whose clone() returns another
    // StandInFile.
    EXPECT_STREQ(static_cast<StandInFile*>(copy->getFile())->path, "/tmp/Song.cdm");
    // The path, third object, mode and autosave mark were all set on the original, yet the clone
    // has them as on a new message. Whoever receives a clone can rely on the type, the ids and the
    // file, but not on these.
    EXPECT_EQ(copy->getPathName(), nullptr);
    EXPECT_EQ(copy->getObject3(), nullptr);
    EXPECT_EQ(copy->getMode(), 0u);
    EXPECT_EQ(copy->getIsAutosave(), 0u);

    copy->retain();
    dom.drain();
    EXPECT_EQ(copy->getFile()->getRefCount(), 1u);
    copy->release();

    // A file object that cannot be copied leaves the clone without one, reported.
    FileMessage* withPlainObject = FileMessage::create(mm(), 1018, kSource, kModel);
    // A plain Object has no copying of its own, so cloning it gives null. The message's clone must
    // carry on and return a message with an empty file slot, and readers must expect that slot to
    // be null.
    withPlainObject->setFile(create<Object>(mm()));
    logs.take();
    FileMessage* plainCopy = withPlainObject->clone();
    ASSERT_NE(plainCopy, nullptr);
    EXPECT_EQ(plainCopy->getFile(), nullptr);
    EXPECT_TRUE(contains(logs.take(), "Clone not supported"));
}

TEST_F(CloneTest, CommandsOfTheseClassesAreNotCloned)
{
    const std::pair<const char*, Object*> rows[] = {
        {"ModelEditCommand", ModelEditCommand::create1001(mm(), kSource, kDispatcher, str("Untitled"), 0)},
        {"PresetCommand", PresetCommand::createSnapshot(mm(), kSource, kModel)},
    };
    for (const auto& [name, command] : rows) {
        SCOPED_TRACE(name);
        logs.take();
        // The call goes through the Object base and yields null with a log line, so code that
        // clones arbitrary events has to check the result.
        EXPECT_EQ(command->clone(), nullptr);
        EXPECT_TRUE(contains(logs.take(), "Clone not supported for this object!"));
    }
}

// --- casts and print texts ---

TEST_F(ModelEditEventsTest, CheckedCastsNameTheirClass)
{
    Object* mec = ModelEditCommand::create1009(mm(), kSource, kDispatcher, kModel, 0);
    Object* mem = ModelEditedMessage::create(mm(), 1104, 0, kSource, kDispatcher, kModel, nullptr, nullptr);
    Object* pc = PresetCommand::createSnapshot(mm(), kSource, kModel);
    Object* pm = PresetMessage::create1114(mm(), kModel, kDispatcher, 1, 0);
    Object* fm = FileMessage::create(mm(), 1018, kSource, kModel);
    struct Row {
        const char* className;
        // Wraps each class's static cast in one signature, so that a single loop can try them all.
        std::function<Object*(Object*)> cast;
        Object* right;
        // An object of another of these event classes: the cast must tell them apart by class,
        // although they are all events.
        Object* wrong;
    };
    const Row rows[] = {
        {"ModelEditCommand", [](Object* o) { return ModelEditCommand::cast(o); }, mec, pc},
        {"ModelEditedMessage", [](Object* o) { return ModelEditedMessage::cast(o); }, mem, pm},
        {"PresetCommand", [](Object* o) { return PresetCommand::cast(o); }, pc, mec},
        {"PresetMessage", [](Object* o) { return PresetMessage::cast(o); }, pm, fm},
        {"FileMessage", [](Object* o) { return FileMessage::cast(o); }, fm, mem},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.className);
        logs.take();
        EXPECT_EQ(row.cast(row.right), row.right);
        // A null pointer passes through as null and counts as no error. The empty log below covers
        // this call and the successful one above.
        EXPECT_EQ(row.cast(nullptr), nullptr);
        EXPECT_EQ(logs.take(), "");
        EXPECT_EQ(row.cast(row.wrong), nullptr);
        // The whole text is compared, so a failed cast must log exactly one line that names the
        // class asked for, not the class of the object.
        EXPECT_EQ(logs.take(), std::string(row.className) + ": illegal cast!\n");
    }
}

TEST_F(ModelEditEventsTest, PrintTexts)
{
    // The text holds the class name and the type and nothing else. A preset command and a preset
    // message can both have type 1114, so the name is what tells the two lines apart.
    const std::pair<Object*, const char*> rows[] = {
        {ModelEditCommand::create1201(mm(), kSource, kDispatcher, nullptr, kModel, 0), "ModelEditCommand[eventType: 1201]\n"},
        {ModelEditedMessage::create(mm(), 1205, 0, kSource, kDispatcher, kModel, nullptr, nullptr),
         "ModelEditedMessage[eventType: 1205]\n"},
        {PresetCommand::createDelete(mm(), kSource, kModel, 1), "PresetCommand[eventType: 1114]\n"},
        {PresetMessage::create1114(mm(), kModel, kDispatcher, 1, 0), "PresetMessage[eventType: 1114]\n"},
        {FileMessage::create(mm(), 1016, kSource, kModel), "FileMessage[eventType: 1016]\n"},
    };
    for (const auto& [event, text] : rows) {
        logs.take();
        event->print();
        // The log must hold exactly this line with its newline, so any further output from print()
        // would fail the test.
        EXPECT_EQ(logs.take(), text);
    }
}

// --- walks ---

std::vector<Object*> gReached;

void collectProc(Visitor*, Object* obj, Object*) { gReached.push_back(obj); }

TEST_F(ModelEditEventsTest, TraverseReachesTheEventAndWhatItCarriesInOrder)
{
    String* arg = str("path");
    Integer* model = integer(1);
    Integer* extra = integer(2);
    String* createArg = str("-1");
    Integer* list = integer(3); // any object stands for the list in a walk
    String* io = str("io");
    // The model object is set here, before the argument, yet the walk must reach the argument
    // first. The order therefore follows the event's fields and not the order in which they were
    // filled.
    ModelEditCommand* mec = ModelEditCommand::create1007(mm(), kSource, kDispatcher, model, kModel, 0);
    mec->setArgObject(arg);
    mec->setExtraEvents(extra);
    mec->setCreateArg(createArg);
    mec->setArg2List(list);
    mec->setIoConfig(io);

    ModelEditedMessage* mem = ModelEditedMessage::create(mm(), 1202, 0, kSource, kDispatcher, kModel, arg, nullptr);
    mem->setText2(io);
    mem->setList(model);

    PresetMessage* pm = PresetMessage::create1108(mm(), kModel, kDispatcher, 1, arg, 2, 1, 0);
    pm->setDetail(extra);

    StandInFile* file = StandInFile::make(mm(), "f");
    FileMessage* fm = FileMessage::create(mm(), 1016, kSource, kModel);
    fm->setFile(file);
    fm->setPathName(arg);
    fm->setObject3(model);

    // The same object in two places is reached once.
    ModelEditCommand* twice = ModelEditCommand::create1012(mm(), kSource, kDispatcher, arg, arg);

    PresetCommand* pc = PresetCommand::createSnapshot(mm(), kSource, kModel);

    struct Row {
        const char* name;
        Event* root;
        // The expected objects in exact order, starting with the event itself. The comparison
        // below also fails on an object that is reached twice.
        std::vector<Object*> reached;
    };
    const Row rows[] = {
        {"ModelEditCommand", mec, {mec, arg, model, extra, createArg, list, io}},
        {"ModelEditedMessage", mem, {mem, arg, io, model}},
        {"PresetMessage", pm, {pm, arg, extra}},
        {"FileMessage", fm, {fm, file, arg, model}},
        {"same object twice", twice, {twice, arg}},
        {"PresetCommand", pc, {pc}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        gReached.clear();
        row.root->traverse(FunctionVisitor::create(mm(), collectProc, nullptr), nullptr);
        EXPECT_EQ(gReached, row.reached);
        // A second walk, now with a plain Visitor, after which the user word of the reached
        // objects must be 0. The string in arg is carried by several rows, so a word left set
        // after one walk could affect the next.
        row.root->traverse(Visitor::create(mm()), nullptr);
        for (Object* obj : row.reached)
            EXPECT_EQ(obj->getUserWord(), 0u);
    }
}

} // namespace
