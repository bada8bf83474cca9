// The ReWire device module, which only a stored project can hold: its class row (and its
// absence from the module types), reading it in both stream forms (the device is forgotten),
// cloning into another domain's manager, printing, and rendering silence (a bypassed module
// zeroes its first audio output for the cycle, otherwise its ports are left alone) without
// heap calls or log lines on the render path.

#include "model/framework/TestModuleType.h"

#include "model/device/RenderContext.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/Port.h"
#include "module/ModuleTypes.h"
#include "module/ReWireModule.h"
#include "plat/UserDefaults.h"
#include "support/AllocCounter.h"

#include <string>

namespace ostrel_model_test {
namespace {

using ostrel_base::String;
using ostrel_model::MediaBufferAudio;
using ostrel_model::Port;
using ostrel_model::RenderContext;
using ostrel_module::ReWireModule;

constexpr uint32_t kFrames = 64;
constexpr uint32_t kCtlFrames = 8;

std::string rewireText(String* s) { return s ? s->getChars() : "<null>"; }

class ReWireModuleTest : public StandardModuleTest {
protected:
    // A retained module of the test type's definition (it has Bypass and an audio output),
    // naming a device, in the current domain.
    ReWireModule* makeModule(AppDomain& d, ModuleMeta* meta)
    {
        ReWireModule* m = ReWireModule::create(d.mm);
        m->retain();
        m->setUpAsNewModule(meta, "Rewire Device");
        m->setDeviceName(String::create(d.mm, "Reason"));
        m->setDeviceIndex(3);
        return m;
    }
};

TEST_F(ReWireModuleTest, StreamsCanReadItButNoModuleTypeMakesIt)
{
    ostrel_base::ObjectMeta* record = disp.domain->getObjectMeta(ostrel_base::fourCC("rwmm"));
    ASSERT_NE(nullptr, record);
    EXPECT_STREQ("ReWireModule", record->getClassName());
    EXPECT_STREQ("ReWireModule", record->getShortName());
    const ostrel_module::ModuleTypeList types = ostrel_module::moduleTypes();
    for (size_t i = 0; i < types.count; ++i) {
        SCOPED_TRACE(types.types[i].refStr);
        ostrel_model::StandardModule* made = types.types[i].create(mm());
        ASSERT_NE(nullptr, made);
        EXPECT_NE(ReWireModule::kTypeCode, made->getTypeCode());
    }
}

TEST_F(ReWireModuleTest, ReadingForgetsTheDeviceInBothStreamForms)
{
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        ReWireModule* m = makeModule(disp, dispMeta());
        ostrel_model::StandardModule* read = binary ? readBinary(writeBinary(m)) : textRoundTrip(m);
        ReWireModule* r = ReWireModule::cast(read);
        ASSERT_NE(nullptr, r);
        EXPECT_NE(m, r);
        EXPECT_EQ(nullptr, r->getDeviceName());
        EXPECT_EQ(0u, r->getDeviceIndex());
        // The standard module's part is read as usual.
        EXPECT_EQ("Rewire Device", rewireText(r->getName()));
        EXPECT_EQ(dispMeta(), r->getModuleMeta());
        EXPECT_NE(nullptr, r->getCurrPreset());
        EXPECT_NE(std::string::npos, logs.take().find("ReWireModule.initFromStream\n"));
        // The writer's module keeps its device.
        EXPECT_EQ("Reason", rewireText(m->getDeviceName()));
        m->release();
    }
}

TEST_F(ReWireModuleTest, CloneIsANewModuleInTheGivenManagerWithTheDevice)
{
    ReWireModule* m = makeModule(disp, dispMeta());
    ReWireModule* here = ReWireModule::cast(m->clone());
    ASSERT_NE(nullptr, here);
    EXPECT_NE(m, here);
    EXPECT_EQ(disp.mm, here->ownerManager());
    EXPECT_EQ("Reason", rewireText(here->getDeviceName()));
    EXPECT_EQ(3u, here->getDeviceIndex());
    EXPECT_EQ("Rewire Device", rewireText(here->getName()));

    ReWireModule* elsewhere = ReWireModule::cast(m->cloneWithMemoryManager(engine.mm));
    ASSERT_NE(nullptr, elsewhere);
    EXPECT_EQ(engine.mm, elsewhere->ownerManager());
    ASSERT_NE(nullptr, elsewhere->getDeviceName());
    EXPECT_NE(m->getDeviceName(), elsewhere->getDeviceName()) << "a clone of the name, not the name";
    EXPECT_EQ(engine.mm, elsewhere->getDeviceName()->ownerManager());
    EXPECT_EQ("Reason", rewireText(elsewhere->getDeviceName()));
    EXPECT_EQ(3u, elsewhere->getDeviceIndex());
    elsewhere->retain(); // freed with the engine's manager, on its thread
    m->release();
    disp.domain->drainAutoreleasePool();
    engine.bind();
    elsewhere->release();
    engine.domain->drainAutoreleasePool();
    disp.bind();
}

TEST_F(ReWireModuleTest, PrintShowsAnEmptyRecord)
{
    ReWireModule* m = makeModule(disp, dispMeta());
    m->print();
    EXPECT_NE(std::string::npos, logs.take().find("ReWireModule[]"));
    m->release();
}

class ReWireModuleRenderTest : public ReWireModuleTest {
protected:
    void SetUp() override
    {
        ReWireModuleTest::SetUp();
        engine.bind();
        ctx = RenderContext::create(engine.mm, nullptr, prefs);
        ctx->retain();
        ASSERT_TRUE(ctx->setupRates(48000.0, kFrames / kCtlFrames, kFrames, kCtlFrames));
        ctx->setCycleFrames(kFrames);
        engine.domain->drainAutoreleasePool();
    }
    void TearDown() override
    {
        engine.bind();
        ctx->release();
        engine.domain->drainAutoreleasePool();
        ReWireModuleTest::TearDown();
    }
    ReWireModule* makeRendering(ModuleMeta* meta)
    {
        ReWireModule* m = makeModule(engine, meta);
        m->setEngineContext(ctx);
        m->preProdSetup(ctx); // ports from the definition
        engine.domain->drainAutoreleasePool();
        return m;
    }
    // Every sample of the module's first audio output set to `value`.
    static void fill(MediaBufferAudio* out, float value)
    {
        for (uint32_t c = 0; c < out->getNumChannels(); ++c)
            for (uint32_t i = 0; i < kFrames; ++i)
                out->getChannelBase(c)[i] = value;
    }
    static bool allAre(MediaBufferAudio* out, float value)
    {
        for (uint32_t c = 0; c < out->getNumChannels(); ++c)
            for (uint32_t i = 0; i < kFrames; ++i)
                if (out->getChannelBase(c)[i] != value)
                    return false;
        return true;
    }

    ostrel_plat::UserDefaults prefs{"com.ostrel.test", dir.path()};
    RenderContext* ctx = nullptr;
};

TEST_F(ReWireModuleRenderTest, BypassedItZeroesItsFirstAudioOutputOtherwiseItWritesNothing)
{
    ReWireModule* m = makeRendering(engineMeta());
    auto* out = dynamic_cast<MediaBufferAudio*>(m->getPortBuffer(ctx, Port::kTypeAudio, Port::kDirOutput, 0));
    ASSERT_NE(nullptr, out);
    ASSERT_EQ(2u, out->getNumChannels());
    struct Case {
        int32_t bypass;
        float after;
    };
    for (const Case& c : {Case{0, 0.5f}, Case{1, 0.0f}, Case{0, 0.5f}}) {
        SCOPED_TRACE(c.bypass);
        m->setIntParam(StandardModule::kBypassParamId, c.bypass);
        fill(out, 0.5f);
        logs.take();
        {
            ostrel_test::AllocCounter counter;
            m->render(ctx);
            EXPECT_TRUE(counter.clean()) << counter.counts().describe();
        }
        EXPECT_TRUE(allAre(out, c.after));
        EXPECT_EQ("", logs.take());
    }
    m->release();
}

// A definition with Bypass and no port at all.
ModuleMeta* bypassOnlyMeta(MemoryManager* mm)
{
    ModuleMeta* meta = ModuleMeta::create(mm);
    meta->setRefStr(String::create(mm, "Ostl_BypassOnly"));
    StandardModule::addCommonParams(meta);
    meta->initPortMetaList(4);
    meta->finalize();
    return meta;
}

TEST_F(ReWireModuleRenderTest, WithoutAnAudioOutputItRendersQuietly)
{
    struct Case {
        const char* why;
        ModuleMeta* (*meta)(MemoryManager*);
    };
    // The blank definition is what a stored module reads as where no domain knows its type:
    // no ports, and no Bypass either (which then reads as 0).
    const Case cases[] = {
        {"the blank definition", &StandardModule::createBlankModuleMeta},
        {"Bypass but no port", &bypassOnlyMeta},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ReWireModule* m = makeRendering(c.meta(engine.mm));
        m->setIntParam(StandardModule::kBypassParamId, 1);
        logs.take();
        {
            ostrel_test::AllocCounter counter;
            m->render(ctx);
            m->render(nullptr);
            EXPECT_TRUE(counter.clean()) << counter.counts().describe();
        }
        EXPECT_EQ("", logs.take());
        m->release();
        engine.domain->drainAutoreleasePool();
    }
}

} // namespace
} // namespace ostrel_model_test
