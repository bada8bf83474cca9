#pragma once
// PortRefBinding: a port-reference parameter edited through a port menu. A choice adds the
// chosen port to the parameter (2004), removes it (2005), or, for the "no module" entry, clears
// the parameter (2011); each with a description for the undo list.
//
// Threads: interface domain only (the main thread).

#include "model/viewspec/Binding.h"

namespace ostrel_model {

class PortRefBinding : public Binding {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("prbd");
    static constexpr const char* kClassName = "PortRefBinding";
    // The module number of "no module" (-999) in the 16 bits a port key keeps it in.
    static constexpr uint16_t kNoModule16 = 64537;
    static constexpr uint32_t kSelectAdd = 1;
    static constexpr uint32_t kSelectRemove = 2;

    static PortRefBinding* create(ostrel_base::MemoryManager* mm, const ostrel_base::EntityId& viewEid, uint32_t tag,
                                  const ostrel_base::EntityId& targetEid, uint32_t portType, uint32_t portMode,
                                  uint32_t paramId);
    using Binding::init;
    void init(const ostrel_base::EntityId& viewEid, uint32_t tag, const ostrel_base::EntityId& targetEid,
              uint32_t portType, uint32_t portMode, uint32_t paramId);

    uint32_t getParamId() const { return paramId; }
    void setParamId(uint32_t id) { paramId = id; }
    uint32_t getPortType() const { return portType; }
    uint32_t getPortMode() const { return portMode; }

    // --- Binding operations ---
    uint32_t getBindingType() const override { return kPortRef; }
    void intValueChanged(uint32_t, int32_t, uint64_t, ostrel_base::Command**) override {}
    void floatValueChanged(uint32_t, uint64_t, ostrel_base::Command**, float) override {}
    void objectValueChanged(uint32_t widgetIndex, uint32_t selectionType, const ostrel_base::ParamValue& value,
                            uint64_t commandValue, uint64_t undoRefNum, ostrel_base::String** descOut) override;
    void objectChanged(uint32_t, uint32_t, ostrel_base::Object*) override {}

    // --- Object operations ---
    void deInit() override;
    uint32_t getTypeCode() const override { return kTypeCode; }

private:
    uint32_t portType = 0;
    uint32_t portMode = 0;
    uint32_t paramId = 0;
};

} // namespace ostrel_model
