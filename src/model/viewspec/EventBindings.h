#pragma once
// The two event bindings: EventBinding fires one event when its widget reports 1 (a momentary
// button's press); MultiEventBinding fires the event listed at the position its widget reports
// (an action menu's item). Neither keeps undo.
//
// Threads: interface domain only (the main thread).

#include "model/viewspec/Binding.h"

namespace ostrel_base {
class ArrayList;
} // namespace ostrel_base

namespace ostrel_model {

class EventBinding : public Binding {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("evtb");
    static constexpr const char* kClassName = "EventBinding";

    // `eventArg` is stored and never sent.
    static EventBinding* create(ostrel_base::MemoryManager* mm, const ostrel_base::EntityId& viewEid, uint32_t tag,
                                const ostrel_base::EntityId& targetEid, uint32_t eventId, uint32_t eventArg);
    using Binding::init;
    void init(const ostrel_base::EntityId& viewEid, uint32_t tag, const ostrel_base::EntityId& targetEid,
              uint32_t eventId, uint32_t eventArg);

    uint32_t getEventId() const { return eventId; }
    void setEventId(uint32_t id) { eventId = id; }
    uint32_t getEventArg() const { return eventArg; }
    ostrel_base::Object* getPayload() const { return payload; }
    // Releases the old payload and retains the new one.
    void setPayload(ostrel_base::Object* object) { ostrel_base::assignRetained(payload, object); }

    // --- Binding operations ---
    uint32_t getBindingType() const override { return kEvent; }
    // Only a value of 1 sends: a StandardCommand of the event id carrying the payload.
    void intValueChanged(uint32_t widgetIndex, int32_t value, uint64_t senderRef,
                         ostrel_base::Command** undoOut) override;
    // The value truncated towards zero: 1.0 up to 2.0 (not included) fires.
    void floatValueChanged(uint32_t widgetIndex, uint64_t senderRef, ostrel_base::Command** undoOut,
                           float value) override;
    void objectValueChanged(uint32_t, uint32_t, const ostrel_base::ParamValue&, uint64_t, uint64_t,
                            ostrel_base::String**) override
    {
    }
    void objectChanged(uint32_t, uint32_t, ostrel_base::Object*) override {}

    // --- Object operations ---
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    uint32_t getTypeCode() const override { return kTypeCode; }

private:
    uint32_t eventId = 0;
    uint32_t eventArg = 0;
    ostrel_base::Object* payload = nullptr;
};

class MultiEventBinding : public Binding {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("mevb");
    static constexpr const char* kClassName = "MultiEventBinding";

    // With an empty list of event ids.
    static MultiEventBinding* create(ostrel_base::MemoryManager* mm, const ostrel_base::EntityId& viewEid,
                                     uint32_t tag, const ostrel_base::EntityId& targetEid);
    using Binding::init;
    void init(const ostrel_base::EntityId& viewEid, uint32_t tag, const ostrel_base::EntityId& targetEid);

    uint32_t getNumEventIds() const;
    // 0 past the end.
    uint32_t getEventIdAt(uint32_t position) const;
    void addEventId(uint32_t eventId);

    // --- Binding operations ---
    uint32_t getBindingType() const override { return kMultiEvent; }
    // The id at the value's position, when there is one and it is not 0: a plain Command of
    // that type, value 0.
    void intValueChanged(uint32_t widgetIndex, int32_t value, uint64_t senderRef,
                         ostrel_base::Command** undoOut) override;
    void floatValueChanged(uint32_t widgetIndex, uint64_t senderRef, ostrel_base::Command** undoOut,
                           float value) override;
    void objectValueChanged(uint32_t, uint32_t, const ostrel_base::ParamValue&, uint64_t, uint64_t,
                            ostrel_base::String**) override
    {
    }
    void objectChanged(uint32_t, uint32_t, ostrel_base::Object*) override {}

    // --- Object operations ---
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    uint32_t getTypeCode() const override { return kTypeCode; }

private:
    ostrel_base::ArrayList* eventIds = nullptr;
};

} // namespace ostrel_model
