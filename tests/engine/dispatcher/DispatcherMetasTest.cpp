// Module metas for the engine and the interface: whole to the engine every time; to an
// interface domain once unless forced, and a meta of more than 200 parameters split into
// blocks of 200.

#include "engine/dispatcher/DispatcherCoreFixture.h"

#include "base/ArrayList.h"
#include "base/BaseFixture.h"
#include "base/String.h"
#include "event/PropertyChangedMessage.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrel_engine_test {
namespace {

using namespace ostrel_base;
using ostrel_event::PropertyChangedMessage;
using ostrel_model::Dispatcher;
using ostrel_model::ModuleMeta;
using ostrel_model::ParamMeta;

// What one 6002 or 6017 message carried.
struct MetaMessage {
    uint32_t property = 0;
    std::string refStr;
    uint32_t params = 0; // the meta's parameter count (6002) or the block's size (6017)
};

// A peer domain that records the metas reaching its entity.
class MetaPeer : public ostrel_model::CadmoDomain {
public:
    static MetaPeer* make(MemoryManager* mm, uint32_t id)
    {
        auto* d = Object::construct<MetaPeer>(nullptr);
        d->memoryManager = mm;
        d->initDomain(id, 0);
        return d;
    }
    void handleEvent(Event* event, uint64_t*, uint64_t*) override
    {
        // Other kinds of event are skipped, so the sizes of got count property messages alone.
        auto* msg = dynamic_cast<PropertyChangedMessage*>(event);
        if (!msg)
            return;
        MetaMessage m;
        m.property = msg->getPropertyId();
        if (String* ref = dynamic_cast<String*>(msg->getArgObject()))
            m.refStr = ref->getChars();
        // The value is reduced to a number while the event is at hand. A meta without a parameter
        // list counts as 0, and so does a value that is neither a meta nor a list.
        if (auto* meta = dynamic_cast<ModuleMeta*>(msg->getValueObject()))
            m.params = meta->getParamMetaList() ? meta->getParamMetaList()->size() : 0;
        else if (auto* block = dynamic_cast<ArrayList*>(msg->getValueObject()))
            m.params = block->size();
        got.push_back(m);
    }
    std::vector<MetaMessage> got;
};

struct MetaPeerDomain {
    MetaPeerDomain(uint32_t id, Dispatcher* hub)
    {
        mm = MemoryManager::create(1u << 16, false);
        domain = MetaPeer::make(mm, id);
        // Leaves this peer as the current domain, so a fixture that builds one has to bind the
        // dispatcher again before using it.
        Domain::setCurrentDomain(domain);
        domain->connectAsPrimaryToDomain(hub, 0, 0);
        this->hub = hub;
    }
    ~MetaPeerDomain()
    {
        // The peer must be current and the hub still alive while it disconnects. The memory
        // manager goes last, since the domain was set up on it.
        Domain::setCurrentDomain(domain);
        domain->disconnectAsPrimaryToDomain(hub);
        domain->drainAutoreleasePool();
        domain->destroy();
        Domain::setCurrentDomain(nullptr);
        mm->destroy();
    }
    std::vector<MetaMessage> cycle()
    {
        // Makes the peer current and leaves it so; registerMeta and deliver therefore start by
        // binding the dispatcher again.
        Domain::setCurrentDomain(domain);
        domain->processInboundEvents();
        domain->drainAutoreleasePool();
        std::vector<MetaMessage> out;
        // The swap empties got, so each call returns what arrived since the call before it.
        out.swap(domain->got);
        return out;
    }
    MemoryManager* mm = nullptr;
    MetaPeer* domain = nullptr;
    Dispatcher* hub = nullptr;
};

class DispatcherMetasTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dut.d->setAppEngine(engine.domain);
        dut.bind();
    }
    void TearDown() override
    {
        dut.bind();
        // Members are destroyed in reverse order, the engine peer before dut, so the dispatcher
        // must drop its pointer to the engine here.
        dut.d->setAppEngine(nullptr);
    }

    void registerMeta(const char* refStr, uint32_t paramCount)
    {
        // Builds a type with paramCount parameters that share the name "p" and are numbered from
        // 100: a count of 201 gives 100 to 300.
        dut.bind();
        ModuleMeta* meta = ModuleMeta::create(dut.mm);
        meta->setRefStr(String::create(dut.mm, refStr));
        for (uint32_t i = 0; i < paramCount; ++i)
            meta->addParamMeta(ParamMeta::createWithName(dut.mm, "p", 100 + i));
        dut.d->registerModuleMeta(meta);
    }
    void deliver(const char* refStr, uint32_t force = 0)
    {
        dut.bind();
        // The first number of the EntityId is 9, the id of the ui peer, so the request comes from
        // the interface's domain. The flush sends the result on, and the peers see it at their
        // next cycle().
        dut.d->deliverModuleMeta(String::create(dut.mm, refStr), EntityId{9, 0, 1, 1}, force);
        dut.flush();
    }

    ostrel_test::LogCapture logs;
    DispatcherUnderTest dut;
    // Declared after dut because both peers connect to dut.d while they are constructed, and
    // disconnect from it when they are destroyed, which happens before dut goes.
    MetaPeerDomain engine{2, dut.d};
    MetaPeerDomain ui{9, dut.d};
};

TEST_F(DispatcherMetasTest, BigMetasReachTheInterfaceInBlocksOfTwoHundred)
{
    struct Case {
        uint32_t params;
        uint32_t uiParams;            // parameters left in the interface's meta
        std::vector<uint32_t> blocks; // the 6017 blocks, in order
    };
    // The cases sit on both sides of the limit. 200 parameters still travel inside the meta; with
    // 201 the interface's meta arrives empty and blocks of 200 and 1 follow. 400 must not produce
    // an empty third block.
    const Case cases[] = {
        {0, 0, {}},
        {200, 200, {}},
        {201, 0, {200, 1}},
        {400, 0, {200, 200}},
        {401, 0, {200, 200, 1}},
    };
    for (const Case& c : cases) {
        // A new name for each case, because a type already delivered to domain 9 would not be sent
        // again.
        const std::string ref = "Meta" + std::to_string(c.params);
        registerMeta(ref.c_str(), c.params);
        deliver(ref.c_str());

        std::vector<MetaMessage> toEngine = engine.cycle();
        ASSERT_EQ(toEngine.size(), 1u) << c.params;
        EXPECT_EQ(toEngine[0].property, 6002u);
        EXPECT_EQ(toEngine[0].refStr, ref);
        EXPECT_EQ(toEngine[0].params, c.params) << "the engine always gets the whole meta";

        std::vector<MetaMessage> toUi = ui.cycle();
        // One 6002 message plus the blocks: 401 parameters make 1 + 3 = 4 messages, the emptied
        // meta first so that the blocks have something to follow.
        ASSERT_EQ(toUi.size(), 1 + c.blocks.size()) << c.params;
        EXPECT_EQ(toUi[0].property, 6002u);
        EXPECT_EQ(toUi[0].params, c.uiParams);
        for (size_t b = 0; b < c.blocks.size(); ++b) {
            EXPECT_EQ(toUi[1 + b].property, 6017u);
            EXPECT_EQ(toUi[1 + b].refStr, ref);
            EXPECT_EQ(toUi[1 + b].params, c.blocks[b]) << c.params << " block " << b;
        }
    }
}

TEST_F(DispatcherMetasTest, AnInterfaceGetsATypeOnceUnlessForced)
{
    registerMeta("Once", 3);
    deliver("Once");
    EXPECT_EQ(ui.cycle().size(), 1u);
    EXPECT_EQ(engine.cycle().size(), 1u);
    // The dispatcher keeps the delivery mark by type and domain; it reads 1 for "Once" and domain
    // 9 after the first delivery.
    EXPECT_EQ(dut.d->modMetaDeliveredForDomain(String::create(dut.mm, "Once"), 9), 1u);

    deliver("Once");
    EXPECT_TRUE(ui.cycle().empty()) << "already delivered to domain 9";
    EXPECT_TRUE(engine.cycle().empty()) << "the engine's delivery follows the interface's";

    // A force of 1 overrides the mark, and the engine receives the meta again along with the
    // interface.
    deliver("Once", 1);
    EXPECT_EQ(ui.cycle().size(), 1u);
    EXPECT_EQ(engine.cycle().size(), 1u);
}

TEST_F(DispatcherMetasTest, AnUnknownTypeOrDomainSendsNothingAndSaysSo)
{
    deliver("NoSuchType");
    EXPECT_TRUE(ui.cycle().empty());
    EXPECT_TRUE(engine.cycle().empty());
    EXPECT_NE(logs.take().find("Dispatch no ModuleMeta for refstr: NoSuchType"), std::string::npos);

    dut.bind();
    // No domain 61 is connected here, so the query answers 0 and logs the id instead of failing.
    EXPECT_EQ(dut.d->modMetaDeliveredForDomain(String::create(dut.mm, "x"), 61), 0u);
    EXPECT_NE(logs.take().find("Dispatcher.modMetaDeliveredForDomain: 61, no connection!"), std::string::npos);
}

} // namespace
} // namespace ostrel_engine_test
