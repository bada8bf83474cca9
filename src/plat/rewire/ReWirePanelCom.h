// ReWirePanelCom: the four calls of the ReWire library's panel side that carry the private
// message channel between the interface and the device it runs in: is the device still
// connected, read the next message, would a message of this size fit now, send one.
// The link uses channel 0 only. The library itself is loaded at run time by
// ReWireLibraryLoader; tests put an in-process stand-in behind the same calls.
//
// Threads: the interface's main thread (the pump tick), never the render thread.
#pragma once

#include <cstdint>

namespace ostrel_plat {

// The library's handle of the panel's connection to its device; opaque here.
using ReWirePanelHandle = void*;

class ReWirePanelCom {
public:
    // checkConnection answers this while the device is connected.
    static constexpr int32_t kConnected = 111;
    // read answers this when it delivered a message.
    static constexpr int32_t kMessageRead = 1;
    // doesMessageFit answers this when the channel cannot take the message now.
    static constexpr int32_t kDoesNotFit = 108;
    // send answers this on success.
    static constexpr int32_t kSent = 1;
    // The channel every message of the link goes on.
    static constexpr uint16_t kChannel = 0;

    virtual ~ReWirePanelCom() = default;

    virtual int32_t checkConnection(ReWirePanelHandle handle) = 0;
    // Reads the next waiting message of `channel` into `buffer`, which has room for `capacity`
    // bytes, and reports the message's size through `size`. The size is the library's word:
    // a caller must not trust it to be within `capacity`.
    virtual int32_t read(ReWirePanelHandle handle, uint16_t channel, uint8_t* buffer, uint32_t capacity,
                         uint32_t* size) = 0;
    virtual int32_t doesMessageFit(ReWirePanelHandle handle, uint16_t channel, uint32_t size) = 0;
    virtual int32_t send(ReWirePanelHandle handle, uint16_t channel, const uint8_t* data, uint32_t size) = 0;

protected:
    ReWirePanelCom() = default;
    ReWirePanelCom(const ReWirePanelCom&) = default;
    ReWirePanelCom& operator=(const ReWirePanelCom&) = default;
};

}  // namespace ostrel_plat
