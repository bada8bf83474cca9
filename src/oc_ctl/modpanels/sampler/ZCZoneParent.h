// ZCZoneParent: what a zone panel (ZCZoneCtlr and its subclasses) asks of the sampler panel that
// holds it, as a narrow face: the zone panels never include their parent. The sampler panel
// implements it (and the drum-kit panel will); tests implement it to record the calls.
//
// Threads: main thread only.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>

namespace ostrel_views {
class ZVMenu;
}

namespace ostrel_oc_ctl {

class ZCItemDetailCtlr;

class ZCZoneParent {
public:
    virtual ~ZCZoneParent() = default;

    // 0 None, 1 Sampler, 2 Slicer, 3 Looper, 4 Custom.
    virtual int32_t majorMode() const = 0;
    // The drum-kit variant of the module.
    virtual bool isZarizaZez() const = 0;
    // The buffer names for the zones' buffer menus (tags = buffer indexes).
    virtual std::shared_ptr<ostrel_views::ZVMenu> bufferNameMenu() = 0;
    virtual void setCurrentZone(int32_t zone, bool alsoSetBuffer, bool force) = 0;
    virtual int32_t currentZoneIndex() const = 0;
    virtual void setCurrentBuffer(int32_t buffer, bool alsoSetZone, bool force) = 0;
    virtual void updateBufferBindingsForCurrZone(int32_t zone) = 0;
    // Whether the buffer records in loop mode.
    virtual bool bufferIsInLoopMode(int32_t buffer) const = 0;
    // Whether a zone other than `excludingZone` plays the buffer as a loop zone.
    virtual bool bufferHasALoopZone(int32_t buffer, int32_t excludingZone) const = 0;
    virtual QColor colorForBuffer(int32_t buffer) const = 0;
    // The zoom range (percent) of the buffer's waveform.
    virtual void focusBufferZoomStart(float start, float end, int32_t buffer) = 0;
    // Reloads the zone list (the columns' widths follow their items).
    virtual void layoutZoneListView() = 0;
    // The zone list's selected column (-1 for none) and its picture.
    virtual int32_t selectedZoneColumn() const = 0;
    virtual QImage selectedZoneColumnImage() const = 0;
    // The name-and-colour dialog the panel lends its zone and buffer panels.
    virtual ZCItemDetailCtlr* itemDetailCtlr() = 0;
    virtual uint32_t parentModuleId() const = 0;
    // The prefix of the module's parameter descriptions ("Stack : Module").
    virtual QString zoneDescriptionPrefix() const = 0;
    virtual void runAddModulationDialogForParam(uint32_t paramId, uint32_t index) = 0;
    // An error message to the user (the main window's information dialog).
    virtual void showZoneMessage(const QString& text, const QString& title) = 0;
    // The module reported the zone's type (5001): a parent whose panels differ by type swaps the
    // zone's panel for the one of its new type.
    virtual void zoneTypeReported(int32_t /*zone*/, int32_t /*type*/) {}
};

} // namespace ostrel_oc_ctl
