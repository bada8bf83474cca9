// The stack templates built from the catalogue's prototypes: their modules, names and
// placeholder kinds; groups made from them share no object with the template; a type and
// name without a template gives the standard layout of the type asked for.

#include "engine/dispatcher/DispatcherMidiFixture.h"

#include "base/Visitor.h"
#include "model/framework/Module.h"
#include "model/framework/ModuleMeta.h"
#include "model/session/Group.h"
#include "module/Placeholder.h"

#include <set>

namespace ostrel_engine_test {

using ostrel_base::Object;
using ostrel_base::String;
using ostrel_model::Group;
using ostrel_model::Module;
using ostrel_model_test::occurrences;
using ostrel_module::Placeholder;

namespace {

// One row of an expected stack, in module order. The kind counts only for Ostl_Placeholder rows:
// both describe() and expected() print -1 for other modules, so the 0 in kIn and kOut is never
// compared.
struct Expected {
    const char* refStr;
    const char* name;
    uint32_t kind;
};

const Expected kIn = {"Ostl_GroupIn", "Stack Input", 0};
const Expected kOut = {"Ostl_GroupOut", "Stack Output", 0};
const Expected kSeq = {"Ostl_Placeholder", "Drag a Note Sequencer Here", 1};
const Expected kSound = {"Ostl_Placeholder", "Drag a Sound, ZarizaZez or AU Synth Here", 2};
const Expected kEffect = {"Ostl_Placeholder", "Drag an Effect Here", 3};
const std::vector<Expected> kStandardSeq = {kIn, kSeq, kSound, kEffect, kOut};
const std::vector<Expected> kEmpty = {kIn, kOut};

// "refStr|name|kind" per module (kind -1 for anything but a placeholder).
std::vector<std::string> describe(Group* group)
{
    // Rows keep the group's module order, so comparing two descriptions checks order and count as
    // well as content.
    std::vector<std::string> out;
    for (uint32_t i = 0; i < group->getNumModules(); ++i) {
        Module* m = group->getModuleAt(i);
        // The kind comes from the object's real class, not from its reference string. A module
        // that calls itself Ostl_Placeholder but is of another class yields -1 and fails against
        // an expected kind of 1, 2 or 3.
        auto* p = dynamic_cast<Placeholder*>(m);
        out.push_back(std::string(m->getRefStr()->getChars()) + "|" + m->getName()->getChars() + "|" +
                      (p ? std::to_string(p->getPlaceholderKind()) : "-1"));
    }
    return out;
}

// The visitor takes a plain function, which cannot capture a local container, so the results pass
// through this global. It holds one walk at a time: reachable() clears it on entry.
std::vector<Object*> gReached;
void collect(ostrel_base::Visitor*, Object* obj, Object*) { gReached.push_back(obj); }

// Every object reachable from `root` through traverse.
std::set<Object*> reachable(ostrel_base::MemoryManager* mm, Object* root)
{
    gReached.clear();
    root->traverse(ostrel_base::FunctionVisitor::create(mm, collect, nullptr), nullptr);
    root->traverse(ostrel_base::Visitor::create(mm), nullptr);
    // The set is a copy without duplicates, so a later call that clears gReached leaves earlier
    // results intact. The pointers are for comparison only and carry no ownership.
    return std::set<Object*>(gReached.begin(), gReached.end());
}

} // namespace

class DispatcherTemplatesTest : public DispatcherMidiTest {
protected:
    void SetUp() override
    {
        // The order matters: the base fixture comes first, then the library is read, and only then
        // are the templates built, since they are made from its prototypes. The log lines of this
        // build stay in logs for the tests to read.
        DispatcherMidiTest::SetUp();
        dispatcher->readLibrary();
        dispatcher->setupStackTemplates();
    }

    String* str(const char* s) { return String::create(mm, s); }
    bool haveProto(const char* refStr) { return dispatcher->getProtoModule(str(refStr)) != nullptr; }

    // The expected rows whose prototype the catalogue has (the others are left out).
    std::vector<std::string> expected(const std::vector<Expected>& rows)
    {
        // The expectation follows the catalogue. Without a prototype for Ostl_GroupIn, for
        // example, kStandardSeq shrinks to four rows, the first being "Ostl_Placeholder|Drag a
        // Note Sequencer Here|1".
        std::vector<std::string> out;
        for (const Expected& e : rows)
            if (haveProto(e.refStr))
                out.push_back(std::string(e.refStr) + "|" + e.name + "|" +
                              (std::string(e.refStr) == "Ostl_Placeholder" ? std::to_string(e.kind) : "-1"));
        return out;
    }
};

TEST_F(DispatcherTemplatesTest, EachTemplateHoldsItsModulesNamesAndKinds)
{
    // Without this check a missing placeholder prototype would make expected() drop those rows
    // silently, and a template with no placeholders would still match.
    ASSERT_TRUE(haveProto("Ostl_Placeholder")) << "the placeholder type is always catalogued";
    struct Row {
        int32_t type;
        const char* name;
        std::vector<Expected> modules;
        // Null means that the group must have no comment object at all, which is stricter than an
        // empty text.
        const char* comment;
    };
    const Row rows[] = {
        {2, "Standard Seq", kStandardSeq, nullptr},
        {2, "Empty Stack", kEmpty, nullptr},
        {3, "Standard Aux", {kIn, kEffect, kOut}, "Standard Aux"},
        {3, "Empty Stack", kEmpty, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name + std::string(" type ") + std::to_string(row.type));
        // Type and name together select the template: "Empty Stack" exists under both type 2 and
        // type 3, and the type check below tells them apart.
        Group* group = dispatcher->getStackTemplate(row.type, str(row.name));
        ASSERT_NE(group, nullptr);
        EXPECT_STREQ(group->getName()->getChars(), row.name);
        EXPECT_EQ(group->getGroupType(), row.type);
        EXPECT_EQ(describe(group), expected(row.modules));
        if (row.comment)
            EXPECT_STREQ(group->getComment() ? group->getComment()->getChars() : "", row.comment);
        else
            EXPECT_EQ(group->getComment(), nullptr);
        // The frame: the input module first, the output module last, when they exist.
        if (haveProto("Ostl_GroupIn")) {
            EXPECT_EQ(group->getGroupIn(), group->getModuleAt(0));
        }
        if (haveProto("Ostl_GroupOut")) {
            EXPECT_EQ(group->getGroupOut(), group->getLastModule());
        }
    }
    // Both names exist, but under the other type. The lookup must answer null here and not fall
    // back to a near match; falling back is left to createGroupFromTemplate.
    EXPECT_EQ(dispatcher->getStackTemplate(3, str("Standard Seq")), nullptr);
    EXPECT_EQ(dispatcher->getStackTemplate(2, str("Standard Aux")), nullptr);
}

TEST_F(DispatcherTemplatesTest, TemplatesAreBuiltOnceInTheirOrder)
{
    // What SetUp's build logged: the four templates, registered in this order.
    const std::string log = logs.take();
    std::vector<std::string> registered;
    const std::string mark = "Dispatcher.addStackTemplate: ";
    // Each entry runs from the end of the mark to the end of its line. The mark has 29 characters,
    // so with the mark at 0 and the newline at 49 the length is 49 - 0 - 29 = 20, which is
    // "Standard Seq type: 2". Searching again from at + 1 finds the next entry.
    for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1))
        registered.push_back(log.substr(at + mark.size(), log.find('\n', at) - at - mark.size()));
    EXPECT_EQ(registered, (std::vector<std::string>{"Standard Seq type: 2", "Empty Stack type: 2",
                                                    "Standard Aux type: 3", "Empty Stack type: 3"}));

    dispatcher->setupStackTemplates();
    EXPECT_EQ(occurrences(logs.take(), "the templates exist already"), 1);
    // Had the second call added its modules again, the description would be longer than the
    // expected rows.
    EXPECT_EQ(describe(dispatcher->getStackTemplate(2, str("Standard Seq"))), expected(kStandardSeq));
}

TEST_F(DispatcherTemplatesTest, AGroupFromATemplateSharesNothingWithIt)
{
    for (auto [type, name] : {std::pair<int32_t, const char*>{2, "Standard Seq"}, {3, "Standard Aux"}}) {
        SCOPED_TRACE(name);
        Group* tmpl = dispatcher->getStackTemplate(type, str(name));
        ASSERT_NE(tmpl, nullptr);
        // As the new-stack request does: the receiving session's scope is the current one.
        const int32_t scope = dispatcher->allocateScope();
        dispatcher->pushScope(scope);
        Group* group = dispatcher->createGroupFromTemplate(str("My Stack"), uint32_t(type), str(name));
        // The scope is popped before the null assertion, which returns from the test on failure
        // and would otherwise leave the scope pushed.
        dispatcher->popScope();
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(int32_t(group->getEntityId().scope), scope);
        EXPECT_EQ(occurrences(logs.take(), std::string("Dispatcher.createGroupFromTemplate: ") + name), 1);
        EXPECT_STREQ(group->getName()->getChars(), "My Stack");
        EXPECT_STREQ(tmpl->getName()->getChars(), name) << "the template keeps its name";
        EXPECT_EQ(group->getGroupType(), type);
        EXPECT_EQ(describe(group), describe(tmpl));

        // A module type's definition is one object for every module of the type, by design;
        // everything else must be the group's own.
        std::set<Object*> definitions;
        // Whatever can be reached from a module's definition is excused too, not just the
        // definition object itself.
        for (uint32_t i = 0; i < tmpl->getNumModules(); ++i)
            for (Object* o : reachable(mm, tmpl->getModuleAt(i)->getModuleMeta()))
                definitions.insert(o);
        const std::set<Object*> ours = reachable(mm, group);
        const std::set<Object*> theirs = reachable(mm, tmpl);
        // Collects every offending type instead of stopping at the first, so one failure message
        // names them all.
        std::string shared;
        for (Object* o : ours)
            if (theirs.count(o) && !definitions.count(o)) {
                // The type code packs four characters, highest byte first: 0x41424344 prints as
                // "ABCD". Each cast to char keeps only the low byte of the shifted value.
                const uint32_t c = o->getTypeCode();
                shared += std::string{char(c >> 24), char(c >> 16), char(c >> 8), char(c)} + " ";
            }
        EXPECT_EQ(shared, "") << "objects of these types are shared";
        // Every module is an entity of its own in the caller's scope.
        for (uint32_t i = 0; i < group->getNumModules(); ++i) {
            Module* m = group->getModuleAt(i);
            EXPECT_NE(m->getEntityId().id, 0) << i;
            EXPECT_EQ(int32_t(m->getEntityId().scope), scope) << i;
            EXPECT_NE(m->getEntityId(), tmpl->getModuleAt(i)->getEntityId());
            // Looking up the new id must lead to the new module, and its group pointer must name
            // the new group; a pointer copied unchanged from the template would fail here.
            EXPECT_EQ(dispatcher->getEntity(m->getEntityId()), m);
            EXPECT_EQ(m->getGroup(), group);
        }
    }
}

TEST_F(DispatcherTemplatesTest, WithoutATemplateOfThatTypeAndNameTheStandardLayoutIsMade)
{
    struct Case {
        uint32_t type;
        const char* templateName;
        // Selects which of the two log lines must appear exactly once while the other stays
        // absent. This tells the two paths apart even where their layouts could agree.
        bool fromTemplate;
        std::vector<Expected> modules;
    };
    const Case cases[] = {
        // An aux stack has no "Standard Seq" template: the standard layout, as an aux stack.
        {3, "Standard Seq", false, kStandardSeq},
        {2, "Empty Stack", true, kEmpty},
        {3, "Empty Stack", true, kEmpty},
        // A name no template has, as a preference might hold.
        {2, "My Old Favourite", false, kStandardSeq},
        {2, "", false, kStandardSeq},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.templateName) + " type " + std::to_string(c.type));
        // Discards earlier output, such as the lines from SetUp, so the counts cover this one
        // call.
        logs.take();
        Group* group = dispatcher->createGroupFromTemplate(str("Stack 1"), c.type, str(c.templateName));
        ASSERT_NE(group, nullptr);
        const std::string log = logs.take();
        EXPECT_EQ(occurrences(log, "Dispatcher.createGroupFromTemplate: "), c.fromTemplate ? 1 : 0);
        EXPECT_EQ(occurrences(log, "Dispatcher.createStandardGroup: Stack 1"), c.fromTemplate ? 0 : 1);
        EXPECT_STREQ(group->getName()->getChars(), "Stack 1");
        // The fallback keeps the requested type: asking for type 3 with "Standard Seq" gives a
        // group of type 3 that holds the sequencer layout.
        EXPECT_EQ(group->getGroupType(), int32_t(c.type));
        EXPECT_EQ(describe(group), expected(c.modules));
    }
    // A null template name must be accepted and treated like an unknown one, giving the standard
    // layout.
    Group* group = dispatcher->createGroupFromTemplate(str("Stack 2"), 2, nullptr);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(describe(group), expected(kStandardSeq));
}

} // namespace ostrel_engine_test
