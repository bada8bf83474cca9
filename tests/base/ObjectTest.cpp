/*
 * Exercises the life of reference-counted objects: how they are made in a memory manager, held by
 * the autorelease pool, released, destroyed, cast, and what is logged on misuse. Small runtime
 * classes with differing type codes serve as subjects, and one of them counts its deInit calls in
 * a static. The fixture tests run in one domain, where create leaves the only reference with the
 * pool and a drain gives it back. The ObjectForeignDomain tests build their own domains and bind
 * them in turn, because the outcome depends on which domain is bound at the moment of the call.
 */
#include "BaseFixture.h"

#include "base/MemoryPool2.h"
#include "base/AtomicMemQueue.h"

#include <regex>

using namespace ostrel_base;
using ostrel_test::BaseTest;
using ostrel_test::LogCapture;
using ostrel_test::TestDomain;

namespace {

// A minimal runtime class for exercising the object life cycle.
class Probe : public Object {
public:
    static constexpr uint32_t kTypeCode = fourCC("prob");
    static constexpr const char* kClassName = "Probe";
    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override
    {
        ++deInits;
        Object::deInit();
    }
    // A static outlives the test that changed it, and SubProbe shares it, so a test must zero it
    // before counting.
    static inline int deInits = 0;
    uint64_t payload[40] = {}; // a size class of its own in these tests
};

// Inherits kClassName and the deInit counter but answers with its own type code, so a cast that
// accepts a single code does not take it for a Probe.
class SubProbe : public Probe {
public:
    static constexpr uint32_t kTypeCode = fourCC("sprb");
    uint32_t getTypeCode() const override { return kTypeCode; }
};

class Other : public Object {
public:
    static constexpr uint32_t kTypeCode = fourCC("othr");
    static constexpr const char* kClassName = "Other";
    uint32_t getTypeCode() const override { return kTypeCode; }
};

// The pool is chosen by size alone, so its free count would move for any object of the same size
// class; the 320-byte payload of Probe keeps small objects out of it.
MemoryPool2* poolOf(MemoryManager* mm) { return mm->poolForSize(sizeof(Probe)); }

} // namespace

class ObjectTest : public BaseTest {};

TEST_F(ObjectTest, TypeCodeIsBigEndianFourCharacters)
{
    // The first character lands in the top byte: 'o' 6F, 'b' 62, 'j' 6A, space 20.
    EXPECT_EQ(fourCC("obj "), 0x6F626A20u);
    Probe* p = create<Probe>(mm());
    EXPECT_EQ(p->getTypeCode(), fourCC("prob"));
    EXPECT_EQ(p->getBlockSize(), roundUp16(sizeof(Probe)));
    EXPECT_EQ(p->homeManager(), mm());
}

TEST_F(ObjectTest, AutoreleasedObjectDiesAtDrainUnlessRetained)
{
    Probe::deInits = 0;
    // Pool sizes and free counts are compared with a starting value, so whatever the fixture
    // already made does not matter.
    const uint32_t pooled = dom.domain->getAutoreleasePoolSize();
    Probe* dies = create<Probe>(mm());
    Probe* lives = create<Probe>(mm());
    lives->retain();
    EXPECT_EQ(dies->getRefCount(), 1u);
    EXPECT_EQ(dom.domain->getAutoreleasePoolSize(), pooled + 2);
    const uint32_t freedBefore = poolOf(mm())->getNumFree();

    // The drain takes one reference from both objects: dies goes from 1 to 0 and its block is
    // freed, lives goes from 2 to 1.
    dom.drain();
    EXPECT_EQ(Probe::deInits, 1);
    EXPECT_EQ(poolOf(mm())->getNumFree(), freedBefore + 1);
    EXPECT_EQ(lives->getRefCount(), 1u);

    lives->release();
    EXPECT_EQ(Probe::deInits, 2);
    EXPECT_EQ(poolOf(mm())->getNumFree(), freedBefore + 2);
}

TEST_F(ObjectTest, ReleaseAtZeroLogsOnceAndChangesNothing)
{
    Probe* p = Object::construct<Probe>(mm());
    // An argument of 0 keeps the object out of the pool, so the one reference it starts with
    // belongs to the test.
    p->init(0);
    p->retain(); // keep the block alive while we misuse it
    p->release();
    EXPECT_EQ(p->getRefCount(), 1u);
    logs.take();
    // A second object at count 0: constructed but never initialised.
    Probe* raw = Object::construct<Probe>(mm());
    raw->release();
    std::string out = logs.take();
    EXPECT_NE(out.find("Object.release, refCount is zero! this: "), std::string::npos);
    EXPECT_NE(out.find("tc: prob"), std::string::npos);
    EXPECT_EQ(raw->getRefCount(), 0u);
    // Gives the object its first reference, so that the next release ends it in the regular way.
    raw->init(0);
    raw->release();
    p->release();
}

TEST_F(ObjectTest, HeapObjectAndManagerInitWithoutPool)
{
    const uint32_t before = dom.domain->getAutoreleasePoolSize();
    Probe* heap = Object::construct<Probe>(nullptr);
    heap->initAutoreleased();
    EXPECT_EQ(heap->getRefCount(), 1u);
    EXPECT_EQ(heap->getBlockSize(), sizeof(Probe)); // not rounded on the general heap
    EXPECT_EQ(dom.domain->getAutoreleasePoolSize(), before);
    // With no manager and no pool entry, nothing else would end this object.
    heap->destroy();

    MemoryManager* own = MemoryManager::create(4096, false);
    EXPECT_EQ(own->getRefCount(), 1u);
    EXPECT_EQ(own->homeManager(), own);
    EXPECT_EQ(dom.domain->getAutoreleasePoolSize(), before);
    own->destroy();
}

TEST_F(ObjectTest, DestroyOfPooledObjectIsRefused)
{
    Probe* p = create<Probe>(mm());
    logs.take();
    // The refusal leaves the count at 1, so the pool's reference still ends the object at a later
    // drain.
    p->destroy();
    EXPECT_NE(logs.take().find("Object.delete, mem mgr not null!"), std::string::npos);
    EXPECT_EQ(p->getRefCount(), 1u);
}

TEST_F(ObjectTest, CastChecksTypeCode)
{
    Probe* p = create<Probe>(mm());
    Other* o = create<Other>(mm());
    EXPECT_EQ(objectCast<Probe>(p), p);
    logs.take();
    EXPECT_EQ(objectCast<Probe>(o), nullptr);
    EXPECT_EQ(logs.take(), "Probe: illegal cast!\n");
    // Null passes through without a message, unlike a wrong type.
    EXPECT_EQ(objectCast<Probe>(nullptr), nullptr);
    EXPECT_EQ(logs.take(), "");
    // A class may accept the codes of its subclasses.
    SubProbe* sub = create<SubProbe>(mm());
    const uint32_t family[] = {Probe::kTypeCode, SubProbe::kTypeCode};
    EXPECT_EQ(objectCastAny<Probe>(sub, family), sub);
    // The code is compared exactly, so C++ inheritance alone does not make the cast succeed.
    EXPECT_EQ(objectCast<Probe>(sub), nullptr);
}

TEST_F(ObjectTest, UnsupportedOperationsYieldNullWithTheirMessage)
{
    Probe* p = create<Probe>(mm());
    dom.domain->setLogLevel(2);
    struct Case {
        Object* (*call)(Probe*);
        const char* message;
    } cases[] = {
        {[](Probe* x) { return x->clone(); }, "Clone not supported for this object!"},
        {[](Probe* x) { return x->cloneWithMemoryManager(nullptr); }, "Clone (w/ memMgr) not supported for this object!"},
        {[](Probe* x) { return x->shallowCopy(); }, "shallowCopy not supported for this object!"},
        {[](Probe* x) { return x->deepCopy(); }, "deepCopy not supported for this object!"},
    };
    for (const Case& c : cases) {
        logs.take();
        EXPECT_EQ(c.call(p), nullptr);
        EXPECT_NE(logs.take().find(c.message), std::string::npos) << c.message;
    }
    logs.take();
    EXPECT_EQ(p->compareTo(p), 0);
    EXPECT_NE(logs.take().find(" WARN Object.compareTo, not implemented!\nprob\n"), std::string::npos);
    EXPECT_TRUE(p->equals(p));
    EXPECT_EQ(p->hash(), uint64_t(reinterpret_cast<uintptr_t>(p)));
}

TEST(ObjectForeignDomain, BlockReleasedAbroadTravelsHome)
{
    LogCapture logs;
    TestDomain a(1);
    TestDomain b(2);
    AtomicMemQueue *to, *from;
    ostrel_test::connectMemQueues(a, b, to, from);

    a.bind();
    Probe* p = Object::construct<Probe>(a.mm);
    p->init(0);
    MemoryPool2* homePool = poolOf(a.mm);
    const uint32_t freed = homePool->getNumFree();

    b.bind();
    p->release(); // on B's thread: the block is A's
    // The release abroad changes neither manager's free count; the block is counted at home only
    // once A is bound again and drains.
    EXPECT_EQ(homePool->getNumFree(), freed);
    EXPECT_EQ(b.mm->poolForSize(sizeof(Probe))->getNumFree(), 0u);
    a.bind();
    a.drain();
    EXPECT_EQ(homePool->getNumFree(), freed + 1);

    ostrel_test::disconnectMemQueues(a, b, to, from);
}

TEST(ObjectForeignDomain, ManagerOfTheRunningThreadServesAllocation)
{
    LogCapture logs;
    // The numbers matter: 62 against 63 logs a mismatch, 62 against 9 a panic. Both times the
    // manager of the bound domain is returned.
    TestDomain d62(62), d63(63), d9(9);
    d62.domain->setLogLevel(kLogPlain);
    d62.bind();
    Probe* p = Object::construct<Probe>(d62.mm);
    p->init(0);

    d63.bind();
    logs.take();
    EXPECT_EQ(p->MM(), d63.mm);
    std::string out = logs.take();
    EXPECT_NE(out.find("[ 62] "), std::string::npos);
    EXPECT_NE(out.find("Object.MM() UI DOM MISMATCH ours: 62 thread: 63"), std::string::npos);

    d9.bind();
    EXPECT_EQ(p->MM(), d9.mm);
    out = logs.take();
    EXPECT_NE(out.find(" PANIC  Object.MM() UI WRONG DOM ours: 62 thread: 9"), std::string::npos);

    // Back in its own domain the object logs nothing, and its last release happens at home.
    d62.bind();
    EXPECT_EQ(p->MM(), d62.mm);
    EXPECT_EQ(logs.take(), "");
    p->release();
}

TEST_F(ObjectTest, DumpMemoryPrintsWordsAndCharacters)
{
    const char bytes[20] = "ABCDEFGHIJKLMNOPQRS";
    logs.take();
    // 19 letters and the closing nul make 20 bytes, rounded up to 32, hence two rows of 16; in the
    // second, 13 dots follow QRS.
    Object::dumpMemory(bytes, 20);
    const std::string out = logs.take();
    EXPECT_NE(out.find("for 20 (32) bytes\n"), std::string::npos);
    EXPECT_NE(out.find("   |ABCDEFGHIJKLMNOP|\n"), std::string::npos);
    EXPECT_NE(out.find("   |QRS.............|\n"), std::string::npos);
}
