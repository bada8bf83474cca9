/*
 * Holds one constant row per set-up kind and answers lookups by kind number, the list of kinds
 * offered for adding, and the name and identity of a new set-up. The rows are found by position,
 * so their order is part of the lookup. The menu list is kept by hand apart from the table, and a
 * new kind has to be entered in both to be offered.
 */
#include "model/remote/ControllerSetupType.h"

#include "plat/UserDefaults.h"

#include <algorithm>
#include <cstdio>
#include <random>

namespace ostrel_model {

namespace {

// Navigation and edit I/O and the I/O mode are what the spec base answers by type; the
// subclasses that override them say so themselves.
constexpr ControllerSetupType kSetupTypes[] = {
    {1, "Launchpad", "Launchpad", "GridControllerSpec", 1, 0, 0, false},
    {2, "Livid Ohm RGB", "Ohm_RGB", "OhmControllerSpec", 1, 1, 0, false},
    {3, "Monome 64 + OSC Navigation", "Monome_64_OSC_Nav", nullptr, 2, 2, 2, false},
    {4, "Monome 64 + MIDI Navigation", "Monome_64_MIDI_Nav", nullptr, 1, 2, 2, false},
    {5, "MIDI: 8 Faders/Knobs, 8 Buttons", "MIDI_8Knobs&Btns", "KnobControllerSpec", 1, 0, 0, false},
    {6, "OSC: 8 Faders/Knobs, 8 Buttons", "OSC_8Knobs&Btns", "KnobControllerSpec", 2, 0, 0, false},
    {7, "MIDI Faders,Knobs,Buttons + OSC Navigation", "MIDI_8Knobs&Btns_OSC_Nav", nullptr, 2, 2, 2, false},
    {8, "Brevane Footcontroller", "Brevane_FC", "BrevaneFootCtlrSpec", 1, 0, 0, false},
    {9, "MIDI Transport", "Transport_MIDI", "TransportCtlrSpec", 0, 0, 0, false},
    {10, "Ableton Push", "Ableton_Push", "PushControllerSpec", 1, 1, 0, false},
    {11, "Generic OSC Controller", "Generic_OSC", "OscCtlrSpec", 0, 0, 0, true},
    {12, "", "", nullptr, 0, 0, 0, false},
    {13, "OSC Transport", "Transport_OSC", "TransportCtlrSpec", 0, 0, 0, true},
    {14, "MIDI Mix (4 CH per Bank)", "Mix_4_MIDI", "MixerCtlrSpec", 0, 0, 0, false},
    {15, "OSC Mix (4 CH Per Bank) ", "Mix_4_OSC", "MixerCtlrSpec", 0, 0, 0, true},
    {16, "MIDI Mix (8 CH per Bank)", "Mix_8_MIDI", "MixerCtlrSpec", 0, 0, 0, false},
    {17, "OSC Mix (8 CH Per Bank) ", "Mix_8_OSC", "MixerCtlrSpec", 0, 0, 0, true},
    {18, "Launchpad MK2", "Launchpad_MK2", "Lpad2ControllerSpec", 1, 0, 0, false},
    {19, "Launchpad PRO", "Launchpad_PRO", "LpadProControllerSpec", 1, 0, 0, false},
    {20, "Performance Controller", "Performance_Ctlr", "PerfCtlrSpec", 0, 0, 0, false},
    {21, "Generic MIDI", "Generic_MIDI", "GenericCtlrSpec", 0, 0, 0, false},
    {22, "Launchpad PRO 3", "Launchpad_PRO3", "LpadPro3ControllerSpec", 1, 0, 0, false},
    {23, "Launchpad Mini 3", "Launchpad_Mini3", "LpadMini3ControllerSpec", 1, 0, 0, false},
    {24, "Launchpad X", "Launchpad_X", "LpadXControllerSpec", 1, 0, 0, false},
};

} // namespace

const ControllerSetupType* ControllerSetupType::find(uint32_t type)
{
    // The row is reached by arithmetic, type 8 at index 7, so the table must run from kFirst to
    // kLast in order without gaps; the blank row 12 keeps the later ones in place. The range test
    // comes first because type 0 would wrap around in the unsigned subtraction.
    if (type < kFirst || type > kLast)
        return nullptr;
    return &kSetupTypes[type - kFirst];
}

std::vector<uint32_t> ControllerSetupType::addMenuTypes(bool brevaneEnabled)
{
    // Having a spec class is not enough to be listed: kinds 5 and 14 have one and are still left
    // out, so canBeAdded does not stand in for this list.
    std::vector<uint32_t> types{20, 21, 1, 18, 19, 22, 23, 24, 16, 9, 10, 2};
    if (brevaneEnabled)
        types.push_back(8);
    return types;
}

std::vector<uint32_t> ControllerSetupType::addMenuTypes()
{
    return addMenuTypes(ostrel_plat::UserDefaults::standard().getBool(kEnableBrevaneKey, false));
}

std::string firstFreeSetupName(const char* stem, const std::vector<std::string>& taken)
{
    // Gaps are filled: with "Mix_1" and "Mix_3" taken, the answer is "Mix_2". The comparison is
    // exact, so names that differ in case count as different, and a null stem gives "_1".
    for (uint32_t n = 1;; ++n) {
        std::string name = std::string(stem ? stem : "") + "_" + std::to_string(n);
        if (std::find(taken.begin(), taken.end(), name) == taken.end())
            return name;
    }
}

std::string makeSetupUuid()
{
    std::random_device device;
    std::uniform_int_distribution<uint32_t> nibble(0, 15);
    // 32 digits, four dashes and the terminating zero.
    char text[37];
    const char* hex = "0123456789ABCDEF";
    for (int i = 0; i < 36; ++i)
        text[i] = (i == 8 || i == 13 || i == 18 || i == 23) ? '-' : hex[nibble(device)];
    text[14] = '4'; // a random (version 4) identity
    // The two low bits of a random digit are added to 8, so this place holds 8, 9, A or B, as the
    // variant field of a version 4 identity requires. Both fixed places are written after the
    // loop, which would otherwise overwrite them.
    text[19] = hex[8 + (nibble(device) & 3)];
    text[36] = 0;
    return text;
}

} // namespace ostrel_model
