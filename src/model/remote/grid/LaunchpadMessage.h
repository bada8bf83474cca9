#pragma once
// The event that carries every pad-grid request between a grid dispatch and its managers: a
// type, three integer values and a float (their meaning is the type's), and optionally a
// payload object that belongs to the message.
//
// Threads: built on the sender's domain thread, read on the receiver's; one domain at a time.

#include "base/Message.h"

namespace ostrel_model {

class LaunchpadMessage : public ostrel_base::Message {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("lpdm");
    static constexpr const char* kClassName = "LaunchpadMessage";
    static constexpr float kDefaultFloat = 0.75f;

    // Autoreleased in the domain of `mm`; floatValue 0.75.
    static LaunchpadMessage* create(ostrel_base::MemoryManager* mm, const ostrel_base::EntityId& source,
                                    const ostrel_base::EntityId& target, uint32_t type, uint32_t value1 = 0,
                                    uint32_t value2 = 0, uint32_t value3 = 0);
    // Logs "LaunchpadMessage: illegal cast!" for any other object.
    static LaunchpadMessage* cast(Object* o);

    uint32_t getValue1() const { return value1; }
    uint32_t getValue2() const { return value2; }
    uint32_t getValue3() const { return value3; }
    float getFloatValue() const { return floatValue; }
    void setValue1(uint32_t v) { value1 = v; }
    void setValue2(uint32_t v) { value2 = v; }
    void setValue3(uint32_t v) { value3 = v; }
    void setFloatValue(float v) { floatValue = v; }
    Object* getPayload() const { return payload; }
    // Retains the new payload, releases the old.
    void setPayload(Object* o) { ostrel_base::assignRetained(payload, o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    // Type, addresses, the three values, floatValue and the payload (the same object).
    LaunchpadMessage* clone() override;
    void print() override;

private:
    uint32_t value1 = 0;
    uint32_t value2 = 0;
    uint32_t value3 = 0;
    float floatValue = kDefaultFloat;
    Object* payload = nullptr;
};

} // namespace ostrel_model
