#pragma once
// A module of a composite type: a standard module that, at production set-up, makes its
// sub-modules by cloning the dispatcher's prototype modules named by its definition
// (CompModMeta), and then carries them through preparation and teardown after itself. The
// sub-modules are not members of the group's module list: only their composite module
// reaches them. The module has no stream fields of its own.
//
// Threads: like every module, touched only by the thread of its domain. The sub-modules are
// made in the dispatcher (preProdSetup); initProdData and deInitProductionData run in the
// engine's offline handler. render does nothing and allocates nothing.

#include "model/framework/StandardModule.h"

#include <cstdint>

namespace ostrel_model {
class CompModMeta;
}

namespace ostrel_module {

class CompositeMod : public ostrel_model::StandardModule {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("comp");
    static constexpr const char* kClassName = "CompositeMod";
    // An empty segment of its own after the standard module's.
    static constexpr uint32_t kSegmentSize = 8;

    // --- the module type a composite definition makes ---
    static constexpr const char* kTypeName = "999 Composite Module";
    static constexpr const char* kDefaultCtlrClassName = "ZCCompositeModCtlr";
    static constexpr uint32_t kPortListCapacity = 4;
    static constexpr uint32_t kReservedValue = 12;
    // Property answering a clone of the definition's extra objects.
    static constexpr uint32_t kPropExtraObjects = 1018;

    // A new composite module registered as a module of the current domain's current scope,
    // autoreleased; its definition is set by whoever makes it of a type.
    static CompositeMod* create(ostrel_base::MemoryManager* mm);
    // The module type of a composite definition: its names, the controller (the definition's
    // or "ZCCompositeModCtlr"), every exported parameter, the definition linked; finalized,
    // autoreleased. Null without a definition.
    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm, ostrel_model::CompModMeta* def);
    // Anything else prints "CompositeMod: illegal cast!".
    static CompositeMod* cast(Object* o) { return ostrel_base::objectCast<CompositeMod>(o); }
    // The stream factory: prints "CompositeMod, newFromStreamProc" and reads the module.
    static Object* newFromStreamProc(ostrel_base::MemoryManager* mm, ostrel_base::ObjectInputStream* in,
                                     uint32_t refNum);

    // --- Object and lifecycle ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    Object* clone() override;
    Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    void print() override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return StandardModule::streamSize() + CompositeMod::localStreamSize(); }

    // --- production ---
    // The standard module's set-up, then the sub-modules (createSubModules).
    void preProdSetup(ostrel_model::EngineContext* context) override;
    // The standard module's, then each sub-module in list order: the composite module's
    // group and engine context, its own initProdData, production flag 1, preset 0 selected
    // and as many presets as the composite module.
    void initProdData() override;
    // The standard module's, then each sub-module's, in list order.
    void deInitProductionData() override;

    // --- properties: 1018 is the definition's extra objects; others the standard module's ---
    using StandardModule::setProperty;
    Object* getProperty(uint32_t propertyId, Object* args) override;

    // --- presets: the sub-modules follow every preset operation of the group ---
    // A sub-module keeps one preset per group preset, like its composite module: switches,
    // snapshots, deletions, moves and renumbering are applied to each sub-module after the
    // composite module itself, so sub-module preset k stays group preset k.
    void setCurrPreset(int32_t presetNum, uint32_t copy, ostrel_base::MemoryManager* mm) override;
    void snapshotPreset(int32_t newNum) override;
    void setCurrPresetNum(int32_t presetNum) override;
    void deletePreset(int32_t presetNum) override;
    void movePreset(int32_t from, int32_t to) override;

    void render(ostrel_model::RenderContext*) override {}
    void autoConnect() override {}

private:
    template <typename Op>
    void forEachSubModule(Op op);
};

} // namespace ostrel_module
