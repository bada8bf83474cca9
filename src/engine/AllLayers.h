#pragma once
// Start-up wiring: hands every layer's class records to the registrar and installs the hooks
// through which lower layers reach higher ones (the event layer's into the base, the node
// layer's port meter into the ports). The application's start-up and every test that needs
// the whole class table call it before `registerAll`; it runs once, however often it is
// called.

namespace ostrel_model {

void installAllLayers();

} // namespace ostrel_model
