#pragma once
// A pad-grid controller's remote manager as the modules it shows see it. Every pad-grid hook
// of a module takes the calling manager; the module's defaults ask it only for the value that
// shows an unlit pad, since that value depends on the controller's colour set. The pad-grid
// remote manager implements this.
//
// Threads: the thread of the domain that renders the module; no lock, no allocation.

#include <cstdint>

namespace ostrel_model {

class GridRemote {
public:
    // The pad value of an unlit pad on this manager's controller (12 for the classic colour
    // set).
    virtual uint32_t getOffColor() = 0;

protected:
    ~GridRemote() = default;
};

} // namespace ostrel_model
