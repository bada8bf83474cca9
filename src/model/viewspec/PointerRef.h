#pragma once
// PointerRef: the entity of the interface domain through which an interface controller sends
// and receives events. It stands for an object of the interface (a controller) that is no model
// object: the pointer is not retained, and events for the entity go to a plain handler function
// with the context its owner installed.
//
// Threads: interface domain only (the main thread); the handler runs inside the domain's
// delivery, so it must not block.

#include "base/Entity.h"

namespace ostrel_model {

class PointerRef : public ostrel_base::Entity {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("pref");
    static constexpr const char* kClassName = "PointerRef";
    // The entity type controllers' pointer entities take.
    static constexpr uint16_t kControllerEntityType = 5;

    // The handler takes the entity, the event and, last, the context given with it.
    using Handler = void (*)(PointerRef* entity, ostrel_base::Event* event, void* context);

    // A new autoreleased entity of the domain that owns `mm`, registered at once under the
    // directory's current scope with the next id of (scope, `entityType`), holding `pointer`.
    static PointerRef* create(ostrel_base::MemoryManager* mm, uint16_t entityType, void* pointer);
    static PointerRef* cast(ostrel_base::Object* o) { return ostrel_base::objectCast<PointerRef>(o); }

    // The in-place form of create, on an allocated entity.
    void initWithType(uint16_t entityType, void* pointer);

    void* getPointer() const { return pointer; }
    void setPointer(void* newPointer) { pointer = newPointer; }
    // Installs the handler, or with null removes it (events are then logged and dropped).
    void setHandler(Handler newHandler, void* newContext);
    Handler getHandler() const { return handler; }

    // --- Entity and Object operations ---
    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;
    void deInit() override;
    uint32_t getTypeCode() const override { return kTypeCode; }
    void print() override;

private:
    void* pointer = nullptr;
    Handler handler = nullptr;
    void* context = nullptr;
};

} // namespace ostrel_model
