// Module protocol operations of concerns that are not built yet: port-reference parameters and
// connections, MIDI and OSC learn, frame events and rendering, remote pages, and the
// production data and set-up for rendering. Until those land each answers a neutral value
// and changes nothing, so module types and tests can be built on the rest of the class.
// Each moves to its concern's file when that concern is built; nothing here is finished.

#include "model/framework/StandardModule.h"

namespace ostrel_model {

void StandardModule::copyPortRefParamToAllPresets(uint32_t) {}

void StandardModule::initProdData() {}

void StandardModule::olh_setupForRendering(ostrel_base::Domain*, ostrel_base::ArrayList*, const ostrel_base::EntityId&, EngineContext*, int32_t, int32_t, int32_t, uint32_t, uint32_t, ostrel_base::ArrayList*) {}

void StandardModule::olh_buildAllUiUpdateMessages(ostrel_base::MemoryManager*, ostrel_base::ArrayList*, const ostrel_base::EntityId&) {}

void StandardModule::getPageAndSection(RemoteManager*, int32_t*, int32_t*) {}

ostrel_base::String* StandardModule::getKnobPageInfo(RemoteManager*, uint32_t*, int32_t*) { return nullptr; }

ostrel_base::String* StandardModule::getParamInfoForRemoteKnob(RemoteManager*, uint32_t, uint32_t*, uint32_t*, uint32_t*) { return nullptr; }

ostrel_base::String* StandardModule::getParamInfoForRemoteButton(RemoteManager*, uint32_t, uint32_t*, uint32_t*, uint32_t*) { return nullptr; }

void StandardModule::addPortRefParam(uint32_t, const ParamValue&) {}

void StandardModule::disconnectPortRef(uint32_t, const ParamValue&) {}

void StandardModule::disconnectAllPortRefs(uint32_t) {}

void StandardModule::clearPortRefsForAllPresets() {}

void StandardModule::portWasConnected(Port*, Port*) {}

void StandardModule::olh_getRtaReport(ostrel_base::Domain*, ostrel_base::ArrayList*) {}

void StandardModule::handleOscAssn(uint32_t, uint32_t, float) {}

MediaBuffer* StandardModule::getPortBuffer(RenderContext*, uint32_t, uint32_t, uint32_t) { return nullptr; }

void StandardModule::setPortBufferWindows(RenderContext*) {}

void StandardModule::afterPortBufferWindows(RenderContext*) {}

void StandardModule::learnMidiAssignForParam(ostrel_event::MidiEvent*, uint32_t, uint32_t) {}

void StandardModule::learnOscAssignForParam(ostrel_event::OscEvent*, uint32_t, uint32_t) {}

void StandardModule::copyPortRefsToAllPresets() {}

void StandardModule::refreshPortRefParams() {}

void StandardModule::connectPortRefParam(uint32_t) {}

void StandardModule::removeAllConnections() {}

void StandardModule::addFrameEvent(ostrel_base::Event*, uint32_t) {}

int32_t StandardModule::dispatchFrameEvents(uint32_t) { return 0; }

int32_t StandardModule::handleFrameEvent(ostrel_base::Event*) { return 0; }

void StandardModule::setRemoteManagerActive(RemoteManager*, uint32_t) {}

ModuleRemoteInfo* StandardModule::getModuleRemoteInfo(RemoteManager*) { return nullptr; }

void StandardModule::selectPage(RemoteManager*, uint32_t, float) {}

void StandardModule::selectPrevPage(RemoteManager*) {}

void StandardModule::selectNextPage(RemoteManager*) {}

void StandardModule::selectSection(RemoteManager*, uint32_t, float) {}

void StandardModule::selectPrevSection(RemoteManager*) {}

void StandardModule::selectNextSection(RemoteManager*) {}

void StandardModule::setParamForRemote(RemoteManager*, uint32_t, uint32_t, float) {}

void StandardModule::setButtonParamForRemote(RemoteManager*, uint32_t, int32_t) {}

float StandardModule::getRemoteValue(uint32_t, uint32_t, const ParamValue&) { return 0.0f; }

void StandardModule::preRender(RenderContext*) {}

void StandardModule::render(RenderContext*) {}

void StandardModule::postRender(RenderContext*) {}

} // namespace ostrel_model
