/*
 * Turns two control-voltage inputs into the two channels of one audio output. Each channel has a
 * pair of nodes: an input node that reads the port's buffer and a converter that writes its
 * channel of the output. The pairs are made at initialization and kept until deInit, while the
 * port buffers are attached anew for each render and detached right after it. Bypass leaves the
 * nodes alone and writes silence.
 */
#include "module/midi/CvToAudio.h"

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/Visitor.h"
#include "model/device/AudioBufferList.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/Port.h"
#include "module/midi/IoModuleMeta.h"
#include "node/BufferNode.h"
#include "node/CvToAudioNode.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace ostrel_module {

using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_model::MediaBuffer;
using ostrel_model::Port;
using ostrel_model::RenderContext;

namespace {

// One audio port carries both results: CV In 1 goes to its channel 0 and CV In 2 to channel 1.
constexpr IoPortRow kPorts[] = {
    {"CV In 1", false, Port::kTypeCv, Port::kDirInput, 0, CvToAudio::kCvIn1Port, 1, 0},
    {"CV In 2", false, Port::kTypeCv, Port::kDirInput, 1, CvToAudio::kCvIn2Port, 1, 0},
    {"Audio Out", false, Port::kTypeAudio, Port::kDirOutput, 0, CvToAudio::kAudioOutPort, 2, 0},
};

constexpr IoParamRow kParams[] = {
    {CvToAudio::kCvIn1Port, "CV Input A", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0},
    {CvToAudio::kCvIn2Port, "CV Input B", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0},
    {CvToAudio::kAudioOutPort, "Audio Out", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0},
};

} // namespace

ostrel_model::ModuleMeta* CvToAudio::createModuleMeta(MemoryManager* mm)
{
    return buildIoModuleMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, kPorts, std::size(kPorts),
                             kParams, std::size(kParams));
}

void CvToAudio::initSelf()
{
    StandardModule::initSelf();
    makeNodes();
}

// Starts by releasing the old pairs, so a repeated initialization replaces them. If a node cannot
// be made, its channel is left incomplete and render skips it, while the other channel still
// works.
void CvToAudio::makeNodes()
{
    releaseNodes();
    for (uint32_t c = 0; c < kChannels; ++c) {
        cvInput[c] = ostrel_node::InputNode::create(MM(), nullptr);
        if (!cvInput[c])
            continue;
        cvInput[c]->retain();
        cvInput[c]->setRenderRate(ostrel_node::Node::kControlRate);
        // The converter is built on the input node, which is why that one has to exist first.
        toAudio[c] = ostrel_node::CvToAudioNode::create(MM(), nullptr, cvInput[c], nullptr);
        if (!toAudio[c])
            continue;
        toAudio[c]->retain();
        toAudio[c]->setOutputChannel(c);
    }
}

// Drops the converter before the input node it was built on. The pointers are cleared as well, so
// a second call finds nothing left to release.
void CvToAudio::releaseNodes()
{
    for (uint32_t c = 0; c < kChannels; ++c) {
        ostrel_base::releaseAndClear(toAudio[c]);
        ostrel_base::releaseAndClear(cvInput[c]);
    }
}

void CvToAudio::deInit()
{
    releaseNodes();
    StandardModule::deInit();
}

void CvToAudio::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    StandardModule::traverse(visitor, arg);
    for (uint32_t c = 0; c < kChannels; ++c) {
        if (toAudio[c])
            visitor->visit(toAudio[c], arg);
        if (cvInput[c])
            visitor->visit(cvInput[c], arg);
    }
}

void CvToAudio::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    StandardModule::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
}

void CvToAudio::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    StandardModule::initFromStream(in, refNum);
    logAt(ostrel_base::kLogTrace, "CvToAudio.initFromStream\n");
    // Steps into this class's own segment, as writeToStream adds one, though it holds no fields to
    // read.
    in->nextSegment();
}

void CvToAudio::render(RenderContext* context)
{
    if (!context)
        return;
    Port* outPort = getPortById(kAudioOutPort);
    MediaBuffer* out = outPort ? outPort->getBuffer(context) : nullptr;
    if (!out)
        return;
    if (getIntParamByOffset(kBypassOffset) != 0) {
        // The output is audio, so the length is counted in audio frames, not control frames. The
        // smaller count wins: 512 frames with room for 256 clear 256 samples.
        const uint32_t frames = context->getNumFrames();
        for (uint32_t c = 0; c < kChannels; ++c) {
            uint32_t room = 0;
            if (float* to = ostrel_node::channelSamples(out, c, &room))
                std::memset(to, 0, sizeof(float) * std::min(frames, room));
        }
        return;
    }
    const uint32_t inPorts[kChannels] = {kCvIn1Port, kCvIn2Port};
    for (uint32_t c = 0; c < kChannels; ++c) {
        // Both nodes are needed; a channel lacking either is passed over and its part of the
        // output is not written here.
        if (!cvInput[c] || !toAudio[c])
            continue;
        Port* in = getPortById(inPorts[c]);
        // An unconnected input reads the patchbay's silent buffer.
        cvInput[c]->setBuffer(in ? in->getBuffer(context) : nullptr);
        // Both converters share this buffer and differ only in the output channel set in
        // makeNodes, so neither needs a buffer of its own.
        toAudio[c]->setBuffer(out);
        toAudio[c]->render(context, nullptr);
        // The buffers belong to the ports: the nodes hold them only while they render, so a
        // module that moves or is traversed never takes a port's buffer along.
        toAudio[c]->setBuffer(nullptr);
        cvInput[c]->setBuffer(nullptr);
    }
}

} // namespace ostrel_module
