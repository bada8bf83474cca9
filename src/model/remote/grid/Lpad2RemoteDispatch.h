#pragma once
// The device side of the Launchpad MK2 family: the MK2 (session layout: pad (r, c) is note
// 10 x (7 - r) + c + 11, right-hand notes 89, 79, ..., 19, top controllers 104 to 111) and,
// through `LpadModelDispatch`, the X, PRO, PRO 3 and Mini 3 (programmer layout: top and
// right-hand buttons are controllers, top LEDs notes, the channel the set-up's). Colours are
// mapped to the MK2 palette as they are written; rack-edit pads carry their velocity; there is
// no compatibility mode and no reset message.
//
// Threads: the dispatcher's thread only.

#include "model/remote/grid/GridRemoteDispatch.h"
#include "model/remote/grid/LpadModel.h"

namespace ostrel_model {

class Lpad2ControllerSpec;

class Lpad2RemoteDispatch : public GridRemoteDispatch {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("l2dp");
    static constexpr const char* kClassName = "Lpad2RemoteDispatch";
    static constexpr uint32_t kFirstPadNote = 11;
    static constexpr uint32_t kLastPadNote = 89;

    // The dispatch of the spec's model (MK2 or a later one).
    static Lpad2RemoteDispatch* makeFor(ostrel_base::MemoryManager* mm, Lpad2ControllerSpec* spec,
                                        uint32_t broadcast, uint32_t numColumns, uint32_t numRows,
                                        ostrel_base::HashMap* sources, ostrel_base::HashMap* destinations);
    void initSelf(GridControllerSpec* spec, uint32_t broadcast, uint32_t numColumns, uint32_t numRows,
                  ostrel_base::HashMap* sources, ostrel_base::HashMap* destinations) override;

    void handleMidiEvent(ostrel_base::Object* source, ostrel_event::MidiEvent* event) override;
    // Flushes without queuing: no grid path sends this way.
    void queueMidiEvent(ostrel_event::MidiEvent* event) override;
    void resetController() override {}
    uint32_t isLpad() override { return 0; }
    void sendDeviceSetup() override;
    void setGridLed(uint32_t row, uint32_t col, uint32_t colour) override;
    void updateTopBtn(uint32_t index, uint32_t colour) override;
    void updateFullGridForRackNavMode() override;
    void refreshCurrentMode() override {}
    void updateGridColors(ostrel_base::ParamValueArray* frame) override;
    void setPadByIndex(uint32_t index, uint32_t colour) override;
    virtual uint32_t mapColor(uint32_t colour) { return lpad2PaletteIndex(colour); }

    const LpadModel& getModel() const { return *model; }
    uint32_t getLedChannel() const { return ledChannel; }

    uint32_t getTypeCode() const override { return kTypeCode; }
    void print() override;

protected:
    void setModel(const LpadModel& m) { model = &m; }
    void queueNote(uint32_t note, uint32_t colour);
    // The programmer layout's controllers; true when the controller was one of its buttons.
    bool handleProgrammerController(uint32_t number, uint32_t value);

    const LpadModel* model = &LpadModel::kMk2;
    uint32_t ledChannel = 0;
};

// A later model's dispatch: the MK2's with its own class record and numbers.
template <class Traits>
class LpadModelDispatch : public Lpad2RemoteDispatch {
public:
    static constexpr uint32_t kTypeCode = Traits::kDispatchCode;
    LpadModelDispatch() { setModel(Traits::model()); }
    uint32_t getTypeCode() const override { return kTypeCode; }
};

} // namespace ostrel_model
