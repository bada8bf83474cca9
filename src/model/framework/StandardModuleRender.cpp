// PLACEHOLDER: neutral answers until this concern is built; the owner replaces this file.

#include "model/framework/StandardModule.h"

namespace ostrel_model {

void StandardModule::olh_getRtaReport(ostrel_base::Domain*, ostrel_base::ArrayList*) {}

MediaBuffer* StandardModule::getPortBuffer(RenderContext*, uint32_t, uint32_t, uint32_t) { return nullptr; }

void StandardModule::setPortBufferWindows(RenderContext*) {}

void StandardModule::afterPortBufferWindows(RenderContext*) {}

void StandardModule::addFrameEvent(ostrel_base::Event*, uint32_t) {}

int32_t StandardModule::dispatchFrameEvents(uint32_t) { return 0; }

int32_t StandardModule::handleFrameEvent(ostrel_base::Event*) { return 0; }

void StandardModule::preRender(RenderContext*) {}

void StandardModule::render(RenderContext*) {}

void StandardModule::postRender(RenderContext*) {}

} // namespace ostrel_model
