#pragma once
// Start-up wiring of the class records: hands the model's own rows and those of every layer
// below it to the registrar and installs the event layer's hooks. Call before registerAll
// (it runs once, however often it is called).

namespace ostrel_model {

void installLowerLayers();

} // namespace ostrel_model
