// The layouts of the sampler's zone panels and of the sample kit, made by code: "ZoneSynthProto"
// (a synth zone's mix strip, sample strip, panel box and five pages), "ZoneLoopProto" (a loop
// zone's strips with the looper's buttons), "ZarizaZezZonePanelsProto" (a kit part's tab box and
// control box with six pages), "ZarizaZezBufferPanelsProto" (a kit part's row: waveform and the
// two host boxes) and "ZarizaZezProto" (the kit panel's body: the part list and the master output).
// Outlets are named by the controllers' field names without the leading underscore.
//
// Threads: main thread only.
#pragma once

namespace ostrel_oc_ctl {

// Registers the five builders once (later calls do nothing).
void registerZonePanelLayouts();

} // namespace ostrel_oc_ctl
