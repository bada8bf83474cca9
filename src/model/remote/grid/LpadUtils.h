#pragma once
// Grid utilities: turn "light pad (row, column) in this colour" into a device's MIDI message
// and name the device's colour codes. Colours travel through the whole grid framework as
// classic Launchpad codes (16 x green + red + 12, brightness 0 to 3); `LpadUtils` is the
// classic Launchpad's own: pad (r, c) is note 16r + c on channel index 0, the right-hand
// column is column 8, the top buttons are controllers 104 to 111.
//
// Threads: the domain that holds the controller set-up owning it.

#include "base/Object.h"

namespace ostrel_event {
class MidiEvent;
}

namespace ostrel_model {

class GridCtlrUtils : public ostrel_base::Object {
public:
    virtual ostrel_event::MidiEvent* makeGridNote(ostrel_base::MemoryManager* mm, uint32_t row, uint32_t col,
                                                  uint32_t colour) = 0;
    virtual ostrel_event::MidiEvent* makeTopButtonCC(ostrel_base::MemoryManager* mm, uint32_t index,
                                                     uint32_t colour) = 0;
    virtual ostrel_event::MidiEvent* makeSceneButtonNote(ostrel_base::MemoryManager* mm, uint32_t index,
                                                         uint32_t colour) = 0;
    virtual uint32_t offColor() = 0;
    virtual uint32_t redLowColor() = 0;
    virtual uint32_t redFullColor() = 0;
    virtual uint32_t amberLowColor() = 0;
    virtual uint32_t amberFullColor() = 0;
    virtual uint32_t greenLowColor() = 0;
    virtual uint32_t greenFullColor() = 0;
    virtual uint32_t yellowColor() = 0;
};

// The classic codes, for code that names a colour without a utilities object at hand.
struct LpadColor {
    static constexpr uint32_t kOff = 12;
    static constexpr uint32_t kRedLow = 13;
    static constexpr uint32_t kRedFull = 15;
    static constexpr uint32_t kGreenLow = 28;
    static constexpr uint32_t kAmberLow = 29;
    static constexpr uint32_t kGreenFull = 60;
    static constexpr uint32_t kYellow = 62;
    static constexpr uint32_t kAmberFull = 63;
};

class LpadUtils : public GridCtlrUtils {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("lpdu");
    static constexpr const char* kClassName = "LpadUtils";
    static constexpr uint32_t kFirstTopController = 104;
    static constexpr uint32_t kSceneColumn = 8;

    static LpadUtils* create(ostrel_base::MemoryManager* mm) { return ostrel_base::create<LpadUtils>(mm); }

    // Note-on, channel index 0, note row x 16 + col, velocity colour / 127.
    ostrel_event::MidiEvent* makeGridNote(ostrel_base::MemoryManager* mm, uint32_t row, uint32_t col,
                                          uint32_t colour) override;
    // Control change 104 + index, channel index 0, value colour / 127.
    ostrel_event::MidiEvent* makeTopButtonCC(ostrel_base::MemoryManager* mm, uint32_t index, uint32_t colour) override;
    // makeGridNote(index, 8, colour).
    ostrel_event::MidiEvent* makeSceneButtonNote(ostrel_base::MemoryManager* mm, uint32_t index,
                                                 uint32_t colour) override;
    uint32_t offColor() override { return LpadColor::kOff; }
    uint32_t redLowColor() override { return LpadColor::kRedLow; }
    uint32_t redFullColor() override { return LpadColor::kRedFull; }
    uint32_t amberLowColor() override { return LpadColor::kAmberLow; }
    uint32_t amberFullColor() override { return LpadColor::kAmberFull; }
    uint32_t greenLowColor() override { return LpadColor::kGreenLow; }
    uint32_t greenFullColor() override { return LpadColor::kGreenFull; }
    uint32_t yellowColor() override { return LpadColor::kYellow; }

    uint32_t getTypeCode() const override { return kTypeCode; }
};

} // namespace ostrel_model
