#pragma once
// The stack-output module of a group that runs inside a plug-in host. The host reads its
// "MIDI Out" and "Audio Out" buffers directly, so it has no clock, CV, aux sends, solo or
// delay: MIDI goes through (with note-offs when the channel falls silent) and is captured as
// by GroupOut, the audio gets the fader and pan. Property 1062 is the host output the group
// feeds.
//
// Writes the same stream record as GroupOut, with the exported-from-plug-in flag set: the
// application, reading the group, wires it to its buses once.
//
// Threads: engine domain. render and what it calls run on the render thread: no general-heap
// allocation (MIDI copies come from the engine's pools), no lock, no printing except the log
// of a missing output buffer.

#include "model/session/GroupOut.h"

namespace ostrel_model {
struct AudioBufferList;
}

namespace ostrel_module {

class ZAuGroupOut : public GroupOut {
public:
    static constexpr const char* kClassName = "ZAuGroupOut";
    static constexpr const char* kProtoName = "GroupOutPluginProto";
    static constexpr const char* kRoutingProtoName = "GroupOutPluginRoutingProto";
    static constexpr const char* kRoutingCtlrClassName = "ZCGroupOutPluginRoutingCtlr";
    // The host output index (an Integer).
    static constexpr uint32_t kPropPluginOutputIndex = 1062;

    // A new module registered in the current domain's current scope, autoreleased.
    static ZAuGroupOut* create(ostrel_base::MemoryManager* mm);
    // The plug-in definition (no clock, CV, aux, solo or delay), finalized, autoreleased.
    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);
    // Anything else, the application's GroupOut included (it shares the type code), prints
    // "ZAuGroupOut: illegal cast!".
    static ZAuGroupOut* cast(Object* o);

    // GroupOut's, then the solo mute cleared.
    void initSelf() override;
    Object* clone() override;
    Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    void print() override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    // Always stored as exported from the plug-in.
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;

    using GroupOut::setProperty;
    Object* getProperty(uint32_t propertyId, Object* args) override;
    void setProperty(uint32_t propertyId, Object* value, Object* args) override;

    // The host reads the outputs: nothing is wired to buses.
    void autoConnect() override {}
    void reinitializeBuffers(ostrel_model::EngineContext* context) override;
    // Output gain = fader gain, or 0 while muted or rebuilding; no solo.
    void updateGains() override;
    void render(ostrel_model::RenderContext* context) override;

private:
    // 0 while "Mute" or the rebuild mute is set, else 1.
    float muteFactor();
    void renderPluginMidi(ostrel_model::RenderContext* context, float g);
    void renderPluginAudio(ostrel_model::RenderContext* context);
    void applyFader(const ostrel_model::AudioBufferList* src, ostrel_model::AudioBufferList* dst, uint32_t frames);
};

} // namespace ostrel_module
