#pragma once
// The object boilerplate every module type repeats: making one in the current scope, the
// stored default the catalogue and the stream audit use, the checked cast, the type code,
// cloning and the printed name. A type derives from ModuleKit<Type> (or ModuleKit<Type,
// SharedBase> when several types share a class) and names itself through kTypeCode,
// kClassName, kName and createModuleMeta; a type with fields of its own to copy overrides
// cloneWithMemoryManager and calls cloneAs itself.
//
// Threads: the domain that holds the module.

#include "base/Log.h"
#include "base/Object.h"
#include "model/framework/StandardModule.h"

#include <cstdint>

namespace ostrel_module {

template <class Derived, class Base = ostrel_model::StandardModule>
class ModuleKit : public Base {
public:
    // A new module registered in the current domain's current scope, autoreleased; its
    // definition and presets are set by whoever catalogues it.
    static Derived* create(ostrel_base::MemoryManager* mm)
    {
        Derived* module = ostrel_base::Object::construct<Derived>(mm);
        if (module)
            module->initInScope(-1);
        return module;
    }
    // A module as the catalogue holds one: the stream audit's default instance.
    static ostrel_base::Object* createStoredDefault(ostrel_base::MemoryManager* mm)
    {
        Derived* module = create(mm);
        if (module)
            module->setUpAsNewModule(Derived::createModuleMeta(mm), Derived::kName);
        return module;
    }
    // Anything else is refused with "<class name>: illegal cast!".
    static Derived* cast(ostrel_base::Object* o) { return ostrel_base::objectCast<Derived>(o); }

    uint32_t getTypeCode() const override { return Derived::kTypeCode; }
    using Base::init;
    ostrel_base::Object* clone() override { return this->cloneWithMemoryManager(this->MM()); }
    ostrel_base::Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override
    {
        return this->template cloneAs<Derived>(mm);
    }
    void print() override { ostrel_base::outPrintf("%s[]", Derived::kClassName); }

protected:
    ModuleKit() = default;
};

} // namespace ostrel_module
