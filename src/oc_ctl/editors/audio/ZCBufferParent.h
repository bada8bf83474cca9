// ZCBufferParent: what a buffer panel (ZCBufferCtlr) asks of the sampler panel that holds it,
// as a narrow face: the panel never includes its parent. The sampler panel implements it; tests
// implement it to record the calls.
//
// Threads: main thread only.
#pragma once

#include <QImage>
#include <QString>

#include <cstdint>

namespace ostrel_oc_ctl {

class ZCBufferCtlr;
class ZCItemDetailCtlr;

class ZCBufferParent {
public:
    virtual ~ZCBufferParent() = default;

    // 0 None, 1 Sampler, 2 Slicer, 3 Looper, 4 Custom.
    virtual int32_t majorMode() const = 0;
    // The drum-kit variant of the module: its buffer panels re-point only their zoom and waveform
    // bindings.
    virtual bool isZarizaZez() const { return false; }
    virtual void setCurrentBuffer(int32_t bufferIndex, bool alsoSetZone) = 0;
    virtual void scrubPlayToLoc(float loc) = 0;
    virtual void setRangeForCurrZoneOnBuffer(ZCBufferCtlr* buffer, float start, float end) = 0;
    virtual void makeNewZoneOfTypeForBuffer(int32_t type, ZCBufferCtlr* buffer, float start, float end) = 0;
    virtual void makeNewZoneOfTypeAndBufferFromBuffer(int32_t type, ZCBufferCtlr* buffer, float start, float end) = 0;
    virtual void runAddModulationDialogForParam(uint32_t paramId, uint32_t index) = 0;
    // The name-and-colour dialog the parent lends its buffer panels.
    virtual ZCItemDetailCtlr* itemDetailCtlr() = 0;
    virtual uint32_t parentModuleId() const = 0;
    // The buffer list's selected row (-1 for none) and its picture.
    virtual int32_t selectedBufferRow() const = 0;
    virtual QImage selectedBufferRowImage() const = 0;
    // The prefix of the module's parameter descriptions ("Stack : Module").
    virtual QString bufferDescriptionPrefix() const = 0;
    // Zones of slices (none until the zone list knows them).
    virtual int32_t zoneIndexForSliceOfBuffer(int32_t /*slice*/, int32_t /*buffer*/) const { return -1; }
    virtual int32_t sliceIndexOfCurrentZoneForBuffer(int32_t /*buffer*/) const { return -1; }
    virtual void setCurrentZone(int32_t /*zone*/, bool /*alsoSetBuffer*/, bool /*force*/) {}
    virtual void playZone(int32_t /*zone*/) {}
    // The waveform cache's requests, turned into events to the module.
    virtual void getWaveSegment(uint32_t segment, uint32_t zoom, uint32_t segmentSize, uint32_t bufferFrames,
                                ZCBufferCtlr* buffer) = 0;
    virtual void getWaveUpdateFrom(uint32_t start, uint32_t size, uint32_t zoom, uint32_t segment,
                                   uint32_t bufferFrames, ZCBufferCtlr* buffer) = 0;
};

} // namespace ostrel_oc_ctl
