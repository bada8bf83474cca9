#include "model/remote/grid/Lpad2RemoteManager.h"

#include "base/Log.h"
#include "model/remote/grid/GridRemoteDispatch.h"
#include "model/remote/grid/Lpad2ControllerSpec.h"

namespace ostrel_model {

using namespace ostrel_base;

namespace {

template <class M>
Lpad2RemoteManager* makeManagerOf(MemoryManager* mm)
{
    return Object::construct<M>(mm);
}

Lpad2RemoteManager* constructManagerFor(MemoryManager* mm, const LpadModel& model)
{
    if (&model == &LpadModel::kX)
        return makeManagerOf<LpadModelManager<LpadXTraits>>(mm);
    if (&model == &LpadModel::kPro)
        return makeManagerOf<LpadModelManager<LpadProTraits>>(mm);
    if (&model == &LpadModel::kPro3)
        return makeManagerOf<LpadModelManager<LpadPro3Traits>>(mm);
    if (&model == &LpadModel::kMini3)
        return makeManagerOf<LpadModelManager<LpadMini3Traits>>(mm);
    return makeManagerOf<Lpad2RemoteManager>(mm);
}

} // namespace

Lpad2RemoteManager* Lpad2RemoteManager::makeFor(MemoryManager* mm, Lpad2ControllerSpec* spec, uint32_t index,
                                                uint32_t columns, uint32_t rows)
{
    if (!spec)
        return nullptr;
    Lpad2RemoteManager* manager = constructManagerFor(mm, spec->model());
    if (manager)
        manager->initSelf(spec, index, columns, rows);
    return manager;
}

void Lpad2RemoteManager::setGridLed(uint32_t row, uint32_t col, uint32_t colour)
{
    if (row < 8 && col < 8)
        sendMessageToGridDispatch(GridRemoteDispatch::kOnePad, row * 8 + col, colour, 0);
}

void Lpad2RemoteManager::print() { outPrintf("%s[]\n", managerName()); }

} // namespace ostrel_model
