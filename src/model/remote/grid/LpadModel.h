#pragma once
// The numbers by which the Launchpad MK2 family differ: the MK2 itself (session layout, top
// buttons are controllers 104 to 111) and the X, PRO, PRO 3 and Mini 3 (programmer layout,
// top and right-hand buttons are controllers, top LEDs are notes, the MIDI channel comes from
// the set-up). Every model keeps the MK2 pads (note 10 x (7 - row) + col + 11) and palette.
//
// Threads: constant data, read from any thread.

#include "base/Object.h"

#include <cstdint>

namespace ostrel_model {

struct LpadModel {
    const char* name;               // for log lines: "LpadX", ...
    const char* dispatchName;       // "LpadXRemoteDispatch", ...
    const uint8_t* setupMessage;    // the programmer-mode switch, or null
    uint32_t setupMessageLength;
    const char* setupLog;           // logged when the switch is sent
    uint8_t topControllers[8];      // controllers read as top buttons 0..7 (0: none)
    uint8_t topLedNotes[8];         // notes that light top buttons 0..7
    uint8_t makerControllers[8];    // controllers of the spec's top-button maker for 0..7
    uint8_t topHighNote;            // the note (or controller) for index 8 or more; 0: 91 + index
    bool usesChannel;               // the set-up's MIDI channel filters input and sets output
    bool topLedsAreNotes;

    // The top-button LED note for `index`.
    uint32_t topLedNote(uint32_t index) const
    {
        if (index < 8)
            return topLedNotes[index];
        return topHighNote ? topHighNote : 91 + index;
    }
    uint32_t makerController(uint32_t index) const
    {
        if (index < 8)
            return makerControllers[index];
        return topHighNote ? topHighNote : 91 + index;
    }
    // The top button a controller stands for, or -1.
    int32_t topButtonFor(uint32_t controller) const
    {
        for (uint32_t i = 0; i < 8; ++i)
            if (topControllers[i] == controller)
                return int32_t(i);
        return -1;
    }

    static const LpadModel kMk2;
    static const LpadModel kX;
    static const LpadModel kPro;
    static const LpadModel kPro3;
    static const LpadModel kMini3;
};

// The MK2 palette index of a classic colour code; 0 for 12 (off) and any unknown code.
constexpr uint32_t lpad2PaletteIndex(uint32_t colour)
{
    switch (colour) {
    case 13: return 120;
    case 15: return 5;
    case 28: return 68;
    case 29: return 62;
    case 60: return 76;
    case 62: return 13;
    case 63: return 126;
    default: return 0;
    }
}

// The MK2 pad note of (row, col), rows counted from the top; col 8 is the right-hand column.
constexpr uint32_t lpad2PadNote(uint32_t row, uint32_t col) { return 10 * (7 - row) + col + 11; }

// The right-hand button 0..7 (top to bottom) of a programmer-layout controller, or -1.
constexpr int32_t lpadSideButtonFor(uint32_t controller)
{
    return controller >= 19 && controller <= 89 && controller % 10 == 9 ? int32_t((89 - controller) / 10) : -1;
}

// The class records of each later model's three classes.
struct LpadXTraits {
    static constexpr uint32_t kSpecCode = ostrel_base::fourCC("lpXs");
    static constexpr uint32_t kDispatchCode = ostrel_base::fourCC("lpXd");
    static constexpr uint32_t kManagerCode = ostrel_base::fourCC("lpXm");
    static constexpr const char* kSpecName = "LpadXControllerSpec";
    static constexpr const char* kManagerName = "LpadXRemoteManager";
    static const LpadModel& model() { return LpadModel::kX; }
};
struct LpadProTraits {
    static constexpr uint32_t kSpecCode = ostrel_base::fourCC("lp3c");
    static constexpr uint32_t kDispatchCode = ostrel_base::fourCC("lprd");
    static constexpr uint32_t kManagerCode = ostrel_base::fourCC("lp3m");
    static constexpr const char* kSpecName = "LpadProControllerSpec";
    static constexpr const char* kManagerName = "LpadProRemoteManager";
    static const LpadModel& model() { return LpadModel::kPro; }
};
struct LpadPro3Traits {
    static constexpr uint32_t kSpecCode = ostrel_base::fourCC("lpcs");
    static constexpr uint32_t kDispatchCode = ostrel_base::fourCC("lp3d");
    static constexpr uint32_t kManagerCode = ostrel_base::fourCC("lprm");
    static constexpr const char* kSpecName = "LpadPro3ControllerSpec";
    static constexpr const char* kManagerName = "LpadPro3RemoteManager";
    static const LpadModel& model() { return LpadModel::kPro3; }
};
struct LpadMini3Traits {
    static constexpr uint32_t kSpecCode = ostrel_base::fourCC("lm3c");
    static constexpr uint32_t kDispatchCode = ostrel_base::fourCC("lm3d");
    static constexpr uint32_t kManagerCode = ostrel_base::fourCC("lm3m");
    static constexpr const char* kSpecName = "LpadMini3ControllerSpec";
    static constexpr const char* kManagerName = "LpadMini3RemoteManager";
    static const LpadModel& model() { return LpadModel::kMini3; }
};

} // namespace ostrel_model
