#pragma once
// StatusUpdate: where slow start-up work reports what it is doing. The interface installs a
// callback that puts the text on its splash window and repaints it at once; the dispatcher's
// plug-in scan calls setStatus as it goes. Without a callback the texts go nowhere.
//
// Threads: made and used on the main thread during start-up only (the dispatcher's start-up
// steps run there, before its own thread starts).

#include "base/Object.h"

#include <functional>
#include <utility>

namespace ostrel_model {

class StatusUpdate : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("stup");
    static constexpr const char* kClassName = "StatusUpdate";
    using Callback = std::function<void(const char* text)>;

    // Autoreleased.
    static StatusUpdate* create(ostrel_base::MemoryManager* mm, Callback callback);

    void setStatus(const char* text) const
    {
        if (callback && text)
            callback(text);
    }
    uint32_t getTypeCode() const override { return kTypeCode; }

private:
    Callback callback;
};

} // namespace ostrel_model
