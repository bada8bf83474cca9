#pragma once
// The stack-input module of a group that runs inside a plug-in host. The host, not the
// session's buses and devices, feeds the group: it writes the clock into "Clock In", the audio
// into "Audio In" and MIDI straight into the own buffer of the "MIDI" output; this module hands
// the MIDI to the group's MIDI handling and the activity tracker, copies the clock unchanged
// and copies the audio from the cycle's slice. It has no CV ports, no clock offset and never
// wires itself to buses.
//
// Writes the same stream record as GroupIn (same type code), so a group saved by the plug-in
// reads back as an ordinary group.
//
// Threads: engine domain. render and what it calls run on the render thread: no general-heap
// allocation (MIDI copies come from the engine's pools), no lock, no printing.

#include "model/session/GroupIn.h"

namespace ostrel_module {

class ZAuGroupIn : public GroupIn {
public:
    static constexpr const char* kClassName = "ZAuGroupIn";
    static constexpr const char* kProtoName = "GroupInPluginProto";
    static constexpr const char* kRoutingProtoName = "GroupInPluginRoutingProto";
    static constexpr const char* kRoutingCtlrClassName = "ZCGroupInPluginRoutingCtlr";

    // A new module registered in the current domain's current scope, autoreleased.
    static ZAuGroupIn* create(ostrel_base::MemoryManager* mm);
    // The plug-in definition (no CV ports, no clock offset), finalized, autoreleased.
    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);
    // Anything else, the application's GroupIn included (it shares the type code), prints
    // "ZAuGroupIn: illegal cast!".
    static ZAuGroupIn* cast(Object* o);

    using GroupIn::init;
    void init(uint32_t autorelease) override;
    Object* clone() override;
    Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    void print() override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;

    // No clock-offset pair to keep in step.
    void paramWasSet(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue& oldValue,
                     const ostrel_base::ParamValue& newValue) override;
    // The host feeds the group: nothing is wired to buses.
    void autoConnect() override {}
    uint32_t forceAutoconnect() override { return getNeedsConn(); }
    // The standard set-up, then "Clock In" and "Audio In" keep their own (host-filled)
    // buffers, "Audio In" is metered and the render lists are rebuilt.
    void preProdSetup(ostrel_model::EngineContext* context) override;
    // Nothing of its own to prepare.
    void initProdData() override {}

    void render(ostrel_model::RenderContext* context) override;

private:
    void renderConnectedMidi(ostrel_model::RenderContext* context);
    void renderHostMidi(ostrel_model::RenderContext* context);
    void renderClock(ostrel_model::RenderContext* context);
    void renderAudio(ostrel_model::RenderContext* context);
    void handToGroup(ostrel_event::MidiEvent* event);
};

} // namespace ostrel_module
