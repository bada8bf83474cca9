// ReWireLibrary: the panel calls of a ReWire library opened with dlopen, each bound by its
// entry point's name with dlsym. The C signatures below are this program's binding of the
// four entry points (handle first, then channel, size and data); the library's own record
// layouts are not used.
//
// Threads: opened and used on the interface's main thread.
#pragma once

#include "plat/rewire/ReWirePanelCom.h"

#include <memory>
#include <string>

namespace ostrel_plat {

class ReWireLibrary final : public ReWirePanelCom {
public:
    // The entry points looked up, in the order they are bound.
    static constexpr const char* kCheckConnectionSymbol = "RWPComCheckConnectionImp";
    static constexpr const char* kReadSymbol = "RWPComReadImp";
    static constexpr const char* kDoesMessageFitSymbol = "RWPComDoesMessageFitImp";
    static constexpr const char* kSendSymbol = "RWPComSendImp";

    using CheckConnectionFn = int32_t (*)(void* handle);
    // `size` holds the buffer's room on the way in and the message's size on the way out.
    using ReadFn = int32_t (*)(void* handle, uint16_t channel, uint32_t* size, void* buffer);
    using DoesMessageFitFn = int32_t (*)(void* handle, uint16_t channel, uint32_t size);
    using SendFn = int32_t (*)(void* handle, uint16_t channel, uint32_t size, const void* data);

    // Opens the library `name` (a file name the dynamic loader searches for, or a path) and
    // binds the four entry points. Null when the library cannot be opened or lacks one of
    // them; `why` then says which.
    static std::unique_ptr<ReWireLibrary> open(const std::string& name, std::string* why);
    ~ReWireLibrary() override;
    ReWireLibrary(const ReWireLibrary&) = delete;
    ReWireLibrary& operator=(const ReWireLibrary&) = delete;

    int32_t checkConnection(ReWirePanelHandle handle) override;
    int32_t read(ReWirePanelHandle handle, uint16_t channel, uint8_t* buffer, uint32_t capacity,
                 uint32_t* size) override;
    int32_t doesMessageFit(ReWirePanelHandle handle, uint16_t channel, uint32_t size) override;
    int32_t send(ReWirePanelHandle handle, uint16_t channel, const uint8_t* data, uint32_t size) override;

private:
    explicit ReWireLibrary(void* dlHandle);
    // Binds every entry point; false with the missing name in `why`.
    bool bind(std::string* why);

    void* dlHandle_ = nullptr;
    CheckConnectionFn checkConnection_ = nullptr;
    ReadFn read_ = nullptr;
    DoesMessageFitFn doesMessageFit_ = nullptr;
    SendFn send_ = nullptr;
};

}  // namespace ostrel_plat
