#pragma once
// PropertyBinding: a widget tied to a property of an entity. A change sends a 3004 (set property)
// whose args are the index as an Integer; property changes keep no undo.
//
// Threads: interface domain only (the main thread).

#include "model/viewspec/Binding.h"

namespace ostrel_model {

class PropertyBinding : public Binding {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("prpb");
    static constexpr const char* kClassName = "PropertyBinding";

    static PropertyBinding* create(ostrel_base::MemoryManager* mm, const ostrel_base::EntityId& viewEid,
                                   uint32_t tag, const ostrel_base::EntityId& targetEid, uint32_t propertyId,
                                   int32_t index);
    // Property id 0, index -1.
    static PropertyBinding* createEmpty(ostrel_base::MemoryManager* mm, const ostrel_base::EntityId& viewEid);
    // Ids and tag zero.
    static PropertyBinding* createForProperty(ostrel_base::MemoryManager* mm, uint32_t propertyId, int32_t index);
    static PropertyBinding* cast(ostrel_base::Object* o) { return ostrel_base::objectCast<PropertyBinding>(o); }

    uint32_t getPropertyId() const { return propertyId; }
    void setPropertyId(uint32_t id) { propertyId = id; }
    int32_t getIndex() const { return index; }
    void setIndex(int32_t value) { index = value; }

    // --- Binding operations ---
    uint32_t getBindingType() const override { return kProperty; }
    // Args and the command's index field both hold the index.
    void intValueChanged(uint32_t widgetIndex, int32_t value, uint64_t senderRef,
                         ostrel_base::Command** undoOut) override;
    // Args hold the index; the command's index field stays 0.
    void floatValueChanged(uint32_t widgetIndex, uint64_t senderRef, ostrel_base::Command** undoOut,
                           float value) override;
    void objectValueChanged(uint32_t, uint32_t, const ostrel_base::ParamValue&, uint64_t, uint64_t,
                            ostrel_base::String**) override
    {
    }
    // The object as the value; args hold the index, the index field stays 0.
    void objectChanged(uint32_t widgetIndex, uint32_t selectionType, ostrel_base::Object* object) override;

    // --- Object operations ---
    ostrel_base::Object* clone() override;
    void deInit() override;
    uint32_t getTypeCode() const override { return kTypeCode; }

private:
    void sendSet(uint32_t widgetIndex, ostrel_base::Object* value, bool indexField);

    uint32_t propertyId = 0;
    int32_t index = -1;
};

} // namespace ostrel_model
