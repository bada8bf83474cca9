#pragma once
// ParamBinding: a widget tied to one element of a module parameter. A change sends a 2001
// command for the module's current preset (preset -1) carrying the sender reference as its
// value word; its undo copy names the preset that was current when the user made the change.
//
// Threads: interface domain only (the main thread).

#include "model/viewspec/Binding.h"

namespace ostrel_model {

class ParamBinding : public Binding {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("prmb");
    static constexpr const char* kClassName = "ParamBinding";

    static ParamBinding* create(ostrel_base::MemoryManager* mm, const ostrel_base::EntityId& viewEid, uint32_t tag,
                                const ostrel_base::EntityId& targetEid, uint32_t paramId, int32_t index);
    // Parameter id 0, index -1.
    static ParamBinding* createEmpty(ostrel_base::MemoryManager* mm, const ostrel_base::EntityId& viewEid);
    // Ids and tag zero.
    static ParamBinding* createForParam(ostrel_base::MemoryManager* mm, uint32_t paramId, int32_t index);
    static ParamBinding* cast(ostrel_base::Object* o) { return ostrel_base::objectCast<ParamBinding>(o); }

    using Binding::init;
    void init(const ostrel_base::EntityId& viewEid, uint32_t tag, const ostrel_base::EntityId& targetEid,
              uint32_t paramId, int32_t index);
    void initEmpty(const ostrel_base::EntityId& viewEid);

    uint32_t getParamId() const { return paramId; }
    void setParamId(uint32_t id) { paramId = id; }
    int32_t getIndex() const { return index; }
    void setIndex(int32_t value) { index = value; }
    // Sends 2015: the element back to its default.
    void setDefaultValue(uint32_t widgetIndex);

    // --- Binding operations ---
    uint32_t getBindingType() const override { return kParam; }
    void intValueChanged(uint32_t widgetIndex, int32_t value, uint64_t senderRef,
                         ostrel_base::Command** undoOut) override;
    void intValueChangedAtIndex(uint32_t widgetIndex, int32_t presetNum, int32_t value, uint64_t senderRef,
                                ostrel_base::Command** undoOut) override;
    void floatValueChanged(uint32_t widgetIndex, uint64_t senderRef, ostrel_base::Command** undoOut,
                           float value) override;
    void floatValueChangedAtIndex(uint32_t widgetIndex, int32_t presetNum, uint64_t senderRef,
                                  ostrel_base::Command** undoOut, float value) override;
    void objectValueChanged(uint32_t, uint32_t, const ostrel_base::ParamValue&, uint64_t, uint64_t,
                            ostrel_base::String**) override
    {
    }
    void objectChanged(uint32_t, uint32_t, ostrel_base::Object*) override {}

    // --- Object operations ---
    // A new parameter binding of the same memory manager and view eid, then copyFrom and the
    // parameter id and index.
    ostrel_base::Object* clone() override;
    void deInit() override;
    uint32_t getTypeCode() const override { return kTypeCode; }

private:
    void sendValue(uint32_t widgetIndex, int32_t presetNum, const ostrel_base::ParamValue& value,
                   uint64_t senderRef, ostrel_base::Command** undoOut);

    uint32_t paramId = 0;
    int32_t index = -1;
};

} // namespace ostrel_model
