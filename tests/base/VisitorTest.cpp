// Visitors: which objects a walk reaches and how often, the marks it leaves and clears, the
// objects a function visitor holds, and moving a graph between two domains' managers.

#include "BaseFixture.h"

#include "base/ArrayList.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/List.h"
#include "base/SoloStack.h"
#include "base/Stack.h"
#include "base/Visitor.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace ostrel_base;

namespace {

// Counts how often countProc ran for each object, keyed by address. It is global because the
// visitor takes a plain function pointer, which can capture nothing. Tests check for an object
// that was not reached with `count`, since `gApplied[o]` would add a zero entry.
std::map<Object*, int> gApplied;
Object* gLastArgument = nullptr;

// The third parameter is the object the visitor holds, not the pointer handed to `traverse`.
void countProc(Visitor*, Object* obj, Object* argument)
{
    ++gApplied[obj];
    gLastArgument = argument;
}

void setDomainProc(Visitor*, Object* obj, Object* domain) { obj->setDomain(domain); }

class VisitorTest : public ::testing::Test {
protected:
    VisitorTest()
    {
        // The globals outlive each fixture, and a later test may get objects at the same
        // addresses, so old counts must go first.
        gApplied.clear();
        gLastArgument = nullptr;
    }

    // Declared before `dom`, so it is built first and destroyed last and is still there while the
    // domain is torn down.
    ostrel_test::LogCapture logs;
    ostrel_test::TestDomain dom{9, 1 << 20, false, Domain::kFlagHeapPool};
    MemoryManager* mm() { return dom.mm; }

    // The visitor belongs to the domain's pool: callers do not release it, and one that must
    // outlast a drain has to be retained.
    FunctionVisitor* counter(Object* argument = nullptr)
    {
        return FunctionVisitor::create(mm(), countProc, argument);
    }
};

// A graph that reaches objects both ways: directly through array lists and through `visit`
// (stacks, hash maps).
//   root = [a, inner, a, stack, map, null]    inner = [b, c]
//   stack holds list = [d, d]                 map = {k1: v, k2: v}
struct Graph {
    explicit Graph(MemoryManager* mm)
    {
        int32_t value = 0;
        // Values run from 0 for `a` to 6 for `v`. The keys get 4 and 5, so they differ by value as
        // well as by address and the map keeps both entries.
        for (Integer** slot : {&a, &b, &c, &d, &k1, &k2, &v})
            *slot = Integer::create(mm, value++);
        inner = ArrayList::create(mm, 4);
        inner->add(b);
        inner->add(c);
        stack = Stack::create(mm, 4);
        stack->push(d);
        stack->push(d);
        map = HashMap::create(mm, 0);
        map->set(k1, v);
        map->set(k2, v);
        root = ArrayList::create(mm, 0, 8); // owned by the graph
        root->add(a);
        root->add(inner);
        root->add(a);
        root->add(stack);
        root->add(map);
        root->add(nullptr);
    }
    // Only `root` was created with a reference for the graph to give back. The other pointers are
    // borrowed and must not be released here.
    ~Graph() { root->release(); }

    std::vector<Object*> all() const
    {
        // Twelve distinct objects, each listed once however often the graph refers to it. The
        // stack's inner list is an object of its own and has to be included.
        return {root, a, inner, b, c, stack, stack->getList(), d, map, k1, k2, v};
    }

    Integer *a, *b, *c, *d, *k1, *k2, *v;
    ArrayList* inner;
    Stack* stack;
    HashMap* map;
    ArrayList* root;
};

TEST_F(VisitorTest, WalkReachesListItemsEachTimeAndVisitedObjectsOnce)
{
    Graph g(mm());
    FunctionVisitor* visitor = counter();
    g.root->traverse(visitor, nullptr);

    // `a` and `d` count twice because array lists hand the visitor straight to each item. `v` sits
    // under two keys but counts once: the first `visit` marks it and the second skips it. That
    // makes 14 calls over 12 objects, and comparing whole maps also catches any object reached
    // unexpectedly.
    const std::map<Object*, int> expected = {
        {g.root, 1}, {g.a, 2}, {g.inner, 1}, {g.b, 1}, {g.c, 1},  {g.stack, 1},
        {g.stack->getList(), 1}, {g.d, 2}, {g.map, 1}, {g.k1, 1}, {g.k2, 1}, {g.v, 1},
    };
    EXPECT_EQ(gApplied, expected);

    // Objects reached through `visit` carry the visitor's mark; the others do not.
    const auto mark = reinterpret_cast<uintptr_t>(visitor);
    for (Object* o : {static_cast<Object*>(g.stack->getList()), static_cast<Object*>(g.k1),
                      static_cast<Object*>(g.k2), static_cast<Object*>(g.v)})
        EXPECT_EQ(o->getUserWord(), mark);
    for (Object* o : {static_cast<Object*>(g.root), static_cast<Object*>(g.a), static_cast<Object*>(g.d)})
        EXPECT_EQ(o->getUserWord(), 0u);

    // The plain visitor zeroes the word of each object it is applied to and leaves no mark of its
    // own, so one walk resets the graph.
    Visitor* clearer = Visitor::create(mm());
    g.root->traverse(clearer, nullptr);
    for (Object* o : g.all())
        EXPECT_EQ(o->getUserWord(), 0u);
}

TEST_F(VisitorTest, MarksLeftBehindMakeTheSameVisitorSkipObjects)
{
    Graph g(mm());
    FunctionVisitor* visitor = counter();
    g.root->traverse(visitor, nullptr);
    gApplied.clear();
    // The stack's list still carries this visitor's address, so it is skipped, and `d` behind it
    // is not reached either. `a` is reached directly, where no mark is consulted.
    g.root->traverse(visitor, nullptr); // no clearing walk in between
    EXPECT_EQ(gApplied.count(g.v), 0u);
    EXPECT_EQ(gApplied.count(g.stack->getList()), 0u);
    EXPECT_EQ(gApplied[g.a], 2);

    Visitor::create(mm())->traverse(nullptr, nullptr); // a visitor is no container: logged only
    g.root->traverse(Visitor::create(mm()), nullptr);
    gApplied.clear();
    g.root->traverse(visitor, nullptr);
    EXPECT_EQ(gApplied[g.v], 1);
    EXPECT_EQ(gApplied[g.d], 2);
}

TEST_F(VisitorTest, VisitSkipsNullAndMarkedObjects)
{
    FunctionVisitor* visitor = counter();
    Integer* x = Integer::create(mm(), 1);
    visitor->visit(nullptr, nullptr);
    EXPECT_TRUE(gApplied.empty());
    EXPECT_EQ(visitor->isVisited(x), 0u);
    visitor->visit(x, nullptr);
    EXPECT_EQ(visitor->isVisited(x), 1u);
    visitor->visit(x, nullptr);
    EXPECT_EQ(gApplied[x], 1);

    Integer* y = Integer::create(mm(), 2);
    // The mark alone is enough to make `visit` skip `y`, though the function never ran for it.
    visitor->setVisited(y);
    visitor->visit(y, nullptr);
    EXPECT_EQ(gApplied.count(y), 0u);

    // The plain visitor's own action clears whatever mark it finds.
    Visitor* plain = Visitor::create(mm());
    // `y` carries the other visitor's mark. A mark counts only for the visitor whose address it
    // is.
    EXPECT_EQ(plain->isVisited(y), 0u);
    plain->apply(y, nullptr);
    EXPECT_EQ(y->getUserWord(), 0u);
    plain->visit(x, nullptr);
    EXPECT_EQ(x->getUserWord(), 0u);
}

TEST_F(VisitorTest, AllocatorLeafIsAppliedOnce)
{
    List* list = List::create(mm());
    list->traverse(counter(), nullptr);
    EXPECT_EQ(gApplied[list], 1);
}

TEST_F(VisitorTest, SoloStackShowsItsObjectsOnlyWhenCounted)
{
    Integer* a = Integer::create(mm(), 1);
    SoloStack* counted = SoloStack::create(mm(), true, 0);
    counted->push(a);
    counted->push(a);
    SoloStack* plain = SoloStack::create(mm(), false, 0);
    plain->push(a);

    // `a` was pushed twice but is applied once, so a counted stack passes its objects through
    // `visit`.
    counted->traverse(counter(), nullptr);
    EXPECT_EQ(gApplied[counted], 1);
    EXPECT_EQ(gApplied[a], 1);
    gApplied.clear();
    // `a` still carries the first visitor's mark, but this is a new visitor and would not skip it
    // for that. The missing count therefore comes from the uncounted stack.
    plain->traverse(counter(), nullptr);
    EXPECT_EQ(gApplied[plain], 1);
    EXPECT_EQ(gApplied.count(a), 0u);
}

TEST_F(VisitorTest, FunctionGetsTheHeldArgument)
{
    Integer* held = Integer::create(mm(), 5);
    Integer* x = Integer::create(mm(), 1);
    FunctionVisitor* visitor = counter(held);
    int walkArg = 0;
    // `walkArg` is there to differ from `held`: the function must receive the latter.
    x->traverse(visitor, &walkArg);
    EXPECT_EQ(gLastArgument, held);
    EXPECT_EQ(visitor->getFunction(), &countProc);
}

TEST_F(VisitorTest, FunctionVisitorHoldsItsArgumentAndObject)
{
    // These three start with one reference owned by the test, so a count of 2 means the visitor
    // holds one too.
    Integer* first = Integer::create(mm(), 0, 1);
    Integer* second = Integer::create(mm(), 0, 2);
    Integer* extra = Integer::create(mm(), 0, 3);

    FunctionVisitor* visitor = counter(first);
    visitor->retain();
    EXPECT_EQ(first->getRefCount(), 2u);
    visitor->setArgument(second);
    EXPECT_EQ(visitor->getArgument(), second);
    EXPECT_EQ(first->getRefCount(), 1u);
    EXPECT_EQ(second->getRefCount(), 2u);
    // Setting the same argument again must leave the count at 2, neither leaking a reference nor
    // dropping one.
    visitor->setArgument(second);
    EXPECT_EQ(second->getRefCount(), 2u);
    visitor->setObject(extra);
    EXPECT_EQ(visitor->getObject(), extra);
    EXPECT_EQ(extra->getRefCount(), 2u);

    visitor->release();
    dom.drain(); // the visitor's last reference goes with the pool
    EXPECT_EQ(second->getRefCount(), 1u);
    EXPECT_EQ(extra->getRefCount(), 1u);

    FunctionVisitor* bare = counter(nullptr);
    EXPECT_EQ(bare->getArgument(), nullptr);
    bare->setArgument(first);
    bare->setArgument(nullptr);
    EXPECT_EQ(first->getRefCount(), 1u);

    first->release();
    second->release();
    extra->release();
}

TEST_F(VisitorTest, TypeCodesNamesAndCasts)
{
    Visitor* plain = Visitor::create(mm());
    FunctionVisitor* fn = counter();
    EXPECT_EQ(plain->getTypeCode(), fourCC("vstr"));
    // Both classes answer the same code, so the code cannot tell a function visitor from a plain
    // one.
    EXPECT_EQ(fn->getTypeCode(), fourCC("vstr"));
    EXPECT_EQ(Visitor::cast(fn), fn);
    // Empties the log so that the next `take` returns just the two names, printed without a
    // separator.
    logs.take();
    plain->print();
    fn->print();
    EXPECT_EQ(logs.take(), "VisitorFunctionVisitor");
    EXPECT_EQ(Visitor::cast(Integer::create(mm(), 1)), nullptr);
    EXPECT_NE(logs.take().find("Visitor: illegal cast!"), std::string::npos);
}

// --- moving a graph between two domains ---

class DomainMoveTest : public ::testing::Test {
protected:
    DomainMoveTest() { a.bind(); }
    // Visitors in a's pool may hold domain b as their argument: let them go while b lives.
    ~DomainMoveTest() override
    {
        // Members are destroyed in reverse order, `b` before `a`, so leaving this to a's own
        // teardown would be too late.
        a.bind();
        a.drain();
    }

    // Every object the walk reaches, and the manager it should now answer.
    void expectOwner(const Graph& g, MemoryManager* owner)
    {
        // The owner changes with a move, while the home stays the manager the object was created
        // from. A zero word shows that the move cleared its marks.
        for (Object* o : g.all()) {
            EXPECT_EQ(o->ownerManager(), owner) << o;
            EXPECT_EQ(o->homeManager(), a.mm) << o;
            EXPECT_EQ(o->getUserWord(), 0u) << o;
        }
    }

    ostrel_test::LogCapture logs;
    ostrel_test::TestDomain a{1, 1 << 20, false, Domain::kFlagHeapPool};
    ostrel_test::TestDomain b{2, 1 << 20, false, Domain::kFlagHeapPool};
};

TEST_F(DomainMoveTest, SetDomainDeepHandsTheWholeGraphOver)
{
    Graph g(a.mm);
    g.root->setDomainDeep(b.domain);
    expectOwner(g, b.mm);
    EXPECT_EQ(g.root->getDomainId(), 2u);
    EXPECT_EQ(g.v->getHomeDomainId(), 1u);

    logs.take();
    g.root->checkDomainDeep(2);
    EXPECT_EQ(logs.take().find("ERROR! CheckDomainProc"), std::string::npos);
    // The same walk with the wrong id shows that the silence above was a real check.
    g.root->checkDomainDeep(1);
    EXPECT_NE(logs.take().find("ERROR! CheckDomainProc, dom id mismatch"), std::string::npos);

    // Back to `a` before `g` goes out of scope, so that its release of `root` runs under the
    // domain that is bound.
    g.root->setDomainDeep(a.domain);
    expectOwner(g, a.mm);
}

TEST_F(DomainMoveTest, ClearedGraphTakesTheReceiversManager)
{
    Graph g(a.mm);
    g.root->clearMemoryManagerDeep(nullptr);
    for (Object* o : g.all())
        EXPECT_EQ(o->ownerManager(), nullptr) << o;

    // The receiving side's walk, as the event queues do it: a function visitor of its own,
    // then a plain visitor to clear the marks.
    b.bind();
    FunctionVisitor* adopt = FunctionVisitor::create(b.mm, setDomainProc, b.domain);
    g.root->traverse(adopt, nullptr);
    g.root->traverse(Visitor::create(b.mm), nullptr);
    // Both visitors are in b's pool, so they are let go while `b` is still bound. Their marks had
    // to be cleared before this: a later visitor at the same address would take them for its own.
    b.drain();
    a.bind();
    expectOwner(g, b.mm);

    FunctionVisitor* back = FunctionVisitor::create(a.mm, setDomainProc, a.domain);
    g.root->traverse(back, nullptr);
    g.root->traverse(Visitor::create(a.mm), nullptr);
    expectOwner(g, a.mm);
}

} // namespace
