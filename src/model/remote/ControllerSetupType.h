#pragma once
// The kinds of control-surface set-up: the number stored in a spec (1..24), the name the
// set-up dialog shows, the stem of a new set-up's name, the spec class a new set-up of the
// kind is made of, and the input and output sections the kind has. Kinds 3, 4, 7 and 12 have
// no spec class and cannot be added.
//
// Threads: constant data, read from any thread.

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel_model {

struct ControllerSetupType {
    uint32_t type;
    const char* displayName;
    const char* fileStem;
    const char* specClass; // null: cannot be added
    uint32_t navIoType;     // 0 none, 1 MIDI, 2 OSC
    uint32_t editIoType;
    uint32_t ioMode;        // 0 one section, 2 nav and edit, 3 controls and keys
    bool assignsOscPort;    // the dialog gives a new set-up of this kind the next free OSC port

    static constexpr uint32_t kFirst = 1;
    static constexpr uint32_t kLast = 24;
    // The user default that offers the looper pedal board (type 8) for adding.
    static constexpr const char* kEnableBrevaneKey = "EnableBrevane";

    // The row of `type`, or null outside 1..24.
    static const ControllerSetupType* find(uint32_t type);
    bool canBeAdded() const { return specClass != nullptr; }
    // The types the set-up dialog offers for adding, in its menu's order; the pedal board last,
    // and only when `brevaneEnabled` (the user default above, off unless set).
    static std::vector<uint32_t> addMenuTypes(bool brevaneEnabled);
    // The same with the user default as the user's defaults hold it now.
    static std::vector<uint32_t> addMenuTypes();
};

// The first "<stem>_<n>" (n = 1, 2, ...) that none of `taken` holds.
std::string firstFreeSetupName(const char* stem, const std::vector<std::string>& taken);
// A new random identity in the 8-4-4-4-12 hexadecimal form.
std::string makeSetupUuid();

} // namespace ostrel_model
