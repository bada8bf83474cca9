#pragma once
// A test bed for node graphs: an engine domain bound to the test thread, a render context set
// up for a given sample rate (control rate 8, 512 frames per buffer), real media buffers, and
// a helper that renders a graph for many cycles and collects what one output channel got.

#include "base/BaseFixture.h"

#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/device/RenderContext.h"
#include "node/NodeGraph.h"
#include "plat/UserDefaults.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <vector>

namespace ostrel_test {

class NodeTest : public ::testing::Test {
protected:
    static constexpr uint32_t kControlRate = 8;
    static constexpr uint32_t kBufferFrames = 512;

    NodeTest() : prefs("com.ostrel.Cadmora4", tmp.path())
    {
        engine.domain->setLogLevel(ostrel_base::kLogPlain);
        ctx = ostrel_model::RenderContext::create(engine.mm, engine.domain, prefs);
        ctx->retain();
        setupRates(44100.0);
    }
    ~NodeTest() override
    {
        engine.bind();
        for (ostrel_base::Object* o : held)
            o->release();
        ctx->release();
        engine.drain();
    }

    void setupRates(double sampleRate, uint32_t frames = kBufferFrames)
    {
        ASSERT_TRUE(ctx->updateRates(sampleRate, frames, frames / kControlRate, kControlRate));
        ctx->setCycleFrames(frames);
    }

    ostrel_base::MemoryManager* mm() { return engine.mm; }

    // Keeps an object alive until the fixture ends.
    template <class T>
    T* keep(T* o)
    {
        o->retain();
        held.push_back(o);
        return o;
    }

    ostrel_node::NodeGraph* makeGraph() { return keep(ostrel_node::NodeGraph::create(mm())); }

    ostrel_model::MediaBufferAudio* audioBuffer(uint32_t channels, uint32_t frames = kBufferFrames)
    {
        return keep(ostrel_model::MediaBufferAudio::create(mm(), ostrel_model::MediaBuffer::kMediaAudio, 4, frames,
                                                           channels));
    }
    static float* channel(ostrel_model::MediaBufferAudio* b, uint32_t c)
    {
        return b->getAudioBufferList()->channelData(c);
    }

    // Renders `cycles` cycles of the graph the way a module does (begin, hand in the output
    // buffer, render) and returns channel `c` of `out` over all of them.
    std::vector<float> renderCycles(ostrel_node::NodeGraph* graph, uint32_t outputId,
                                    ostrel_model::MediaBufferAudio* out, uint32_t cycles, uint32_t c = 0)
    {
        std::vector<float> samples;
        for (uint32_t i = 0; i < cycles; ++i) {
            out->clearBuffer();
            graph->beginCycle(ctx);
            graph->setBufferForOutputNode(outputId, out);
            graph->render(ctx);
            const float* data = channel(out, c);
            samples.insert(samples.end(), data, data + ctx->getNumFrames());
        }
        return samples;
    }

    LogCapture logs;
    TempDir tmp;
    ostrel_plat::UserDefaults prefs;
    TestDomain engine{2};
    ostrel_model::RenderContext* ctx = nullptr;
    std::vector<ostrel_base::Object*> held;
};

} // namespace ostrel_test
