#pragma once
// A player of the audio preview's kind for the engine tests, registered as the preview's
// module type: plays a constant into its stereo output while its play parameter is on,
// remembers the file it was told to load and answers property 1509 with a file name.

#include "base/String.h"
#include "engine/audio/Engine.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/Port.h"
#include "model/framework/PortMeta.h"
#include "model/framework/StandardModule.h"
#include "module/ModuleTypes.h"

#include <algorithm>

namespace ostrel_engine_test {

using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::String;
using ostrel_model::ModuleMeta;
using ostrel_model::Port;
using ostrel_model::RenderContext;
using ostrel_model::StandardModule;

// A player of the preview's kind: plays a constant into its stereo output while its play
// parameter is on, remembers the file it was told to load and answers 1509 with its name.
class PreviewPlayer : public StandardModule {
public:
    static constexpr float kLevel = 0.25f;
    uint32_t getTypeCode() const override { return ostrel_base::fourCC("tprv"); }

    static StandardModule* create(MemoryManager* mm)
    {
        auto* m = Object::construct<PreviewPlayer>(mm);
        m->initInScope(-1);
        return m;
    }
    static ModuleMeta* createMeta(MemoryManager* mm)
    {
        ModuleMeta* meta = ModuleMeta::create(mm);
        meta->setNames(mm, {"Preview", "Prv", ostrel_model::Engine::kPreviewPlayerRef, "PreviewProto", "PreviewCtlr"});
        uint32_t n = 0;
        StandardModule::addCommonParams(meta);
        StandardModule::defineIntParam(meta, &n, ostrel_model::Engine::kPreviewPlayParam, "Play", 0, 0, 0, 1, 0);
        StandardModule::defineFloatParam(meta, &n, ostrel_model::Engine::kPreviewLevelParam, "Level", 0, 0, -96.0f, 12.0f, 0.0f);
        StandardModule::defineIntParam(meta, &n, ostrel_model::Engine::kPreviewOutputParam, "Output", 0, 0, 0, 8, 3);
        meta->initPortMetaList(1);
        auto* port = ostrel_model::PortMeta::create(mm);
        port->setName(String::create(mm, "Out"));
        port->setType(Port::kTypeAudio);
        port->setDirection(Port::kDirOutput);
        port->setIndex(0);
        port->setPortId(300);
        port->setNumChannels(2);
        meta->addPortMeta(port);
        meta->finalize();
        return meta;
    }

    // With `tellsIdle`, idle while its play parameter is off (a player of the real kind says
    // so when nothing sounds).
    bool isIdle(RenderContext*) override
    {
        return tellsIdle && getIntParam(ostrel_model::Engine::kPreviewPlayParam) == 0;
    }
    void render(RenderContext* context) override
    {
        ++renders;
        Port* out = getPort(Port::kTypeAudio, Port::kDirOutput, 0);
        auto* buffer = out ? dynamic_cast<ostrel_model::MediaBufferAudio*>(out->getBuffer(context)) : nullptr;
        if (!buffer)
            return;
        const float value = getIntParam(ostrel_model::Engine::kPreviewPlayParam) ? kLevel : 0.0f;
        for (uint32_t c = 0; c < 2; ++c)
            if (float* samples = buffer->getChannelBase(c))
                std::fill(samples, samples + context->getNumFrames(), value);
    }
    void setProperty(uint32_t propertyId, Object* value, Object* args) override
    {
        if (propertyId == 1501)
            ostrel_base::assignRetained(loaded, value);
        else
            StandardModule::setProperty(propertyId, value, args);
    }
    Object* getProperty(uint32_t propertyId, Object* args) override
    {
        if (propertyId == 1509)
            return String::create(MM(), "take.wav");
        return StandardModule::getProperty(propertyId, args);
    }
    void deInit() override
    {
        ostrel_base::releaseAndClear(loaded);
        StandardModule::deInit();
    }

    Object* loaded = nullptr;
    bool tellsIdle = false;
    uint32_t renders = 0;
};

inline const ostrel_module::ModuleType kPreviewPlayerType = {ostrel_model::Engine::kPreviewPlayerRef, PreviewPlayer::create,
                                                PreviewPlayer::createMeta};

} // namespace ostrel_engine_test
