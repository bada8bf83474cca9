#pragma once
// Start-up wiring of the layers below the model: hands every layer's class-record rows to the
// registrar and installs the event layer's hooks. Call once before registerAll.

namespace ostrel_model {

void installLowerLayers();

} // namespace ostrel_model
