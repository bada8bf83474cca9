#pragma once
// An object with no fields of its own, never written to a stream: its operations are the
// root object's.
//
// Threads: used by the domain that made it.

#include "base/Object.h"

namespace ostrel_model {

class Connection : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("Conn");
    static constexpr const char* kClassName = "Connection";

    // A new connection, autoreleased.
    static Connection* create(ostrel_base::MemoryManager* mm);

    uint32_t getTypeCode() const override { return kTypeCode; }
    // Visits only itself.
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
};

} // namespace ostrel_model
