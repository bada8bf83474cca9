#pragma once
// The sampler in an engine domain of its own, next to the real dispatcher: the module lives
// in a peer domain (id 2) whose cycles the test runs, its requests reach the dispatcher and
// the answers come back to the module's entity; an interface peer (9) collects user errors.
// Sample files are made with sox (and ffmpeg) in the test's own folder.

#include "engine/dispatcher/DispatcherSampleFixture.h"

#include "base/ArrayList.h"
#include "base/Float.h"
#include "base/HashMap.h"
#include "base/ParamValueArray.h"
#include "model/device/CadmoObjectRegistrar.h"
#include "model/device/RenderContext.h"
#include "module/sampler/RuzirIdaveze.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace ostrel_sampler_test {

using ostrel_engine_test::KeepingPeer;
using ostrel_module::RuzirIdaveze;

class SamplerTest : public ostrel_engine_test::DispatcherSampleTest {
protected:
    void SetUp() override
    {
        DispatcherSampleTest::SetUp();
        ui = std::make_unique<KeepingPeer>(9, d);
        engine = std::make_unique<KeepingPeer>(2, d);
        engine->bind();
        // The engine reads records from streams: it knows every class.
        registrar = ostrel_model::CadmoObjectRegistrar::create(engine->mm);
        registrar->retain();
        registrar->registerAll(0);
        engine->domain->addObjectMetas(registrar->getMetas());
        context = ostrel_model::RenderContext::create(engine->mm, nullptr);
        context->setupRates(44100.0, 4, 256, 64);
        context->setSampleRamLimitMB(2048.0f);
        context->retain();
    }
    void TearDown() override
    {
        engine->bind();
        for (RuzirIdaveze* m : made) {
            if (!m->isTornDown())
                m->deInitProductionData();
        }
        settle();
        engine->bind();
        for (RuzirIdaveze* m : made)
            m->release();
        made.clear();
        context->release();
        registrar->release();
        engine->domain->drainAutoreleasePool();
        engine.reset();
        ui.reset();
    }
    // A module as the catalogue makes one, in the engine domain, rendering with `context`.
    template <class T = RuzirIdaveze>
    T* make()
    {
        engine->bind();
        T* m = ostrel_base::Object::construct<T>(engine->mm);
        m->initInScope(-1);
        m->setUpAsNewModule(RuzirIdaveze::createModuleMeta(engine->mm), RuzirIdaveze::kName);
        m->setEngineContext(context);
        m->retain();
        made.push_back(m);
        return m;
    }
    // Engine out, dispatcher, engine in; twice, so that answers to answers arrive too.
    void settle()
    {
        for (int i = 0; i < 2; ++i)
            round(*engine);
        ui->cycle();
    }
    std::string sox(const std::string& name, const std::string& args)
    {
        const std::string path = home.path() + "/" + name;
        const std::string command = "sox -q " + args.substr(0, args.find("%OUT%")) + "'" + path + "'" +
                                    args.substr(args.find("%OUT%") + 5) + " 2>/dev/null";
        EXPECT_EQ(0, std::system(command.c_str())) << command;
        return path;
    }
    // 5 s of stereo noise at 44.1 kHz, 16-bit WAV.
    std::string stereoWav(const std::string& name = "five.wav")
    {
        return sox(name, "-n -r 44100 -c 2 -b 16 %OUT% synth 5 sine 440 sine 660");
    }
    ostrel_base::ArrayList* pathsOf(std::initializer_list<std::string> files)
    {
        engine->bind();
        ostrel_base::ArrayList* list = ostrel_base::ArrayList::create(engine->mm, 4);
        for (const std::string& f : files)
            list->add(ostrel_base::String::create(engine->mm, f.c_str()));
        return list;
    }
    // What the dispatcher told the engine last (1748), or -1.
    float lastAvailable()
    {
        auto kept = engine->keptOfType(1748);
        auto* m = kept.empty() ? nullptr : dynamic_cast<ostrel_base::StandardMessage*>(kept.back());
        auto* f = m ? dynamic_cast<ostrel_base::Float*>(m->getValueObject()) : nullptr;
        return f ? f->getValue() : -1.0f;
    }
    // The engine takes the dispatcher's figure into its context, as the engine's handler does.
    void applyAvailable()
    {
        const float mb = lastAvailable();
        if (mb >= 0.0f)
            context->setReportedAvailableSampleRamMB(mb);
    }

    std::unique_ptr<KeepingPeer> ui;
    std::unique_ptr<KeepingPeer> engine;
    ostrel_model::RenderContext* context = nullptr;
    ostrel_model::CadmoObjectRegistrar* registrar = nullptr;
    std::vector<RuzirIdaveze*> made;
};

} // namespace ostrel_sampler_test
