// The module panel's parameter details (the MIDI and OSC assignment of each parameter value, as
// the module reports them) and the rows of its mapping window.
#include "oc_ctl/panel/ZCModuleCtlr.h"

#include "base/ArrayList.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamDetail.h"
#include "model/framework/ParamMeta.h"
#include "oc_ctl/windows/remote/ZCMappingCtlr.h"
#include "oc_ctl/windows/ZCMainCtlr.h"

#include <algorithm>

namespace ostrel_oc_ctl {

using ostrel_base::ArrayList;
using ostrel_base::HashMap;
using ostrel_model::ParamDetail;
using ostrel_model::ParamMeta;

void ZCModuleCtlr::setParamDetailMap(ostrel_base::Object* map)
{
    // A message without a map keeps the one the panel has.
    auto* hashMap = dynamic_cast<HashMap*>(map);
    if (!hashMap) return;
    // The new map is retained before the old one is released. If the same map is handed in again,
    // releasing first could drop its last reference and leave a dead pointer behind.
    hashMap->retain();
    if (paramDetailMap_) paramDetailMap_->release();
    paramDetailMap_ = hashMap;
    // A mapping panel not opened yet builds its rows from this map when it opens.
    if (mappingCtlr_) mappingCtlr_->reload();
}

void ZCModuleCtlr::updateParamDetail(ostrel_base::Object* value)
{
    auto* detail = dynamic_cast<ParamDetail*>(value);
    if (!detail) return;
    // The detail is stored first, and the mapping window hears only of one the map accepted. For a
    // parameter without an array the index is not looked at.
    if (!setParamDetail(detail, detail->getParamId(), int32_t(detail->getIndex()))) return;
    if (mappingCtlr_) mappingCtlr_->updateParamDetail(detail);
}

// The map holds one of two shapes for each parameter id: a single ParamDetail for a plain
// parameter, or a list with one place per index for an array parameter. With create set, a missing
// detail is made and stored; without a map the answer is null even then.
ParamDetail* ZCModuleCtlr::paramDetailForParamId(uint32_t paramId, uint32_t index, bool create)
{
    if (!paramDetailMap_) return nullptr;
    ostrel_base::Object* entry = paramDetailMap_->get(ostrel_base::Integer::create(mm(), int32_t(paramId)));
    if (auto* single = dynamic_cast<ParamDetail*>(entry)) {
        // A plain parameter has index 0 only; any other index is reported and gives null.
        if (index == 0) return single;
        error("ZCModuleCtlr, illegal index: %d for fetching param detail, paramId: %d\n", int(index), int(paramId));
        return nullptr;
    }
    if (auto* list = dynamic_cast<ArrayList*>(entry)) {
        auto* detail = dynamic_cast<ParamDetail*>(list->get(index));
        // A list may have empty places, left when a higher index was stored first. They are filled
        // here on request.
        if (!detail && create) return createAndSetParamDetailForParam(paramId, int32_t(index));
        return detail;
    }
    return create ? createAndSetParamDetailForParam(paramId, int32_t(index)) : nullptr;
}

ParamDetail* ZCModuleCtlr::createAndSetParamDetailForParam(uint32_t paramId, int32_t index)
{
    if (!paramDetailMap_) {
        error("ZCModuleCtlr createAndSetParamDetailForParam, NO PARAM DETAIL MAP!\n");
        return nullptr;
    }
    ParamMeta* meta = paramMetaForParamId(paramId);
    if (!meta) {
        error("ZCModuleCtlr no param meta for Id: %d\n", int(paramId));
        return nullptr;
    }
    // A plain parameter's detail always carries index 0, whatever was asked for. The -1 passed on
    // below does no harm, since setParamDetail ignores the index when the array size is 0.
    const bool indexed = meta->getArraySize() > 0;
    auto* detail = ParamDetail::create(mm(), paramId, indexed ? uint32_t(index) : 0, uint32_t(meta->getOffset()));
    // A detail the map refused is not returned, so a caller never edits one that the map does not
    // hold.
    if (!setParamDetail(detail, paramId, indexed ? index : -1)) return nullptr;
    return detail;
}

// The one place that writes entries into the map. It returns false with the map unchanged if the
// map, the detail or the parameter's definition is missing, or the index does not fit.
bool ZCModuleCtlr::setParamDetail(ParamDetail* detail, uint32_t paramId, int32_t index)
{
    if (!paramDetailMap_ || !detail) return false;
    ParamMeta* meta = paramMetaForParamId(paramId);
    if (!meta) {
        error("ZCModuleCtlr no param meta for Id: %d\n", int(paramId));
        return false;
    }
    auto* key = ostrel_base::Integer::create(mm(), int32_t(paramId));
    const uint32_t arraySize = meta->getArraySize();
    if (arraySize == 0) {
        paramDetailMap_->set(key, detail);
        return true;
    }
    ostrel_base::Object* entry = paramDetailMap_->get(key);
    // A single detail under an array parameter contradicts the definition; it is reported and left
    // as it is, not replaced.
    if (dynamic_cast<ParamDetail*>(entry)) {
        error("StdMod.addParamDetailForParam, invalid object for indexed param!\n");
        return false;
    }
    // A damaged map or a faulty caller must not grow the list without bound.
    const uint32_t limit = isSequencedParam(paramId) ? std::min(arraySize, kMaxStepIndex + 1) : arraySize;
    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // one. With a limit of 16, indexes 0 to 15 pass and 16 is refused.
    if (index < 0 || uint32_t(index) >= limit) {
        error("ZCModuleCtlr, index: %d out of range for param detail, paramId: %d\n", int(index), int(paramId));
        return false;
    }
    auto* list = dynamic_cast<ArrayList*>(entry);
    if (!list) {
        list = ArrayList::create(mm(), arraySize);
        paramDetailMap_->set(key, list);
    }
    while (list->size() < uint32_t(index)) list->add(nullptr);
    // The loop above has padded the list with nulls up to the index. With two entries and index 5,
    // places 2, 3 and 4 become null and the detail is appended as the sixth; with six entries and
    // index 3, the existing place is overwritten.
    if (list->size() == uint32_t(index))
        list->add(detail);
    else
        list->set(uint32_t(index), detail);
    return true;
}

uint32_t ZCModuleCtlr::numIndexedItemsToDisplayForParamMeta(ParamMeta* meta)
{
    return meta ? meta->getArraySize() : 0;
}

// Returns the panel's own list by reference, built once and then reused. forceReloadMappingData
// empties that same list, so a caller should not hold on to its elements across a reload.
const std::vector<ZMParamMapInfo>& ZCModuleCtlr::paramMapInfoList()
{
    if (mapRowsBuilt_) return paramMapInfoList_;
    getProperty(kPropParamDetailMap);
    ZCMainCtlr* main = mainCtlr();
    auto* moduleMeta = main ? dynamic_cast<ostrel_model::ModuleMeta*>(main->getModuleMeta(refString())) : nullptr;
    ArrayList* metas = moduleMeta ? moduleMeta->getParamMetaList() : nullptr;
    // Rows built before the definitions arrived would stay empty: build them when they are here.
    if (!metas) return paramMapInfoList_;
    paramMapInfoList_.clear();
    for (uint32_t i = 0; i < metas->size(); ++i) {
        auto* meta = dynamic_cast<ParamMeta*>(metas->get(i));
        // Only parameters flagged as mappable get rows; entries of another type are passed over.
        if (!meta || (meta->getFlags() & ParamMeta::kFlagMappable) == 0) continue;
        if (meta->getArraySize() == 0) {
            paramMapInfoList_.emplace_back(meta->getParamId(), this);
            continue;
        }
        // An array parameter gets one row per index, a plain one a single row without an index.
        // One plain parameter and one of size 4 make five rows.
        const uint32_t rows = numIndexedItemsToDisplayForParamMeta(meta);
        for (uint32_t index = 0; index < rows; ++index)
            paramMapInfoList_.emplace_back(meta->getParamId(), int32_t(index), this);
    }
    // The order comes from the comparison of ZMParamMapInfo, not from the order of the
    // definitions.
    std::sort(paramMapInfoList_.begin(), paramMapInfoList_.end());
    mapRowsBuilt_ = true;
    return paramMapInfoList_;
}

void ZCModuleCtlr::forceReloadMappingData()
{
    // The old rows and the built flag go first, so that a window reloading below has them built
    // anew instead of being given the old list.
    paramMapInfoList_.clear();
    mapRowsBuilt_ = false;
    getProperty(kPropParamDetailMap);
    if (mappingCtlr_) mappingCtlr_->reload();
}

ZCMappingCtlr* ZCModuleCtlr::mappingCtlr()
{
    if (mappingCtlr_) return mappingCtlr_.get();
    mappingCtlr_ = std::make_unique<ZCMappingCtlr>(mainCtlr());
    // The three texts are filled in together, so a "%1" inside a group or module name is shown as
    // it is and not replaced.
    mappingCtlr_->setTitle(QStringLiteral("%1 %2 %3").arg(QStringLiteral("MIDI Mappings for"), groupName(), moduleName()));
    mappingCtlr_->setDelegate(this);
    return mappingCtlr_.get();
}

void ZCModuleCtlr::editMidiOscMappings()
{
    ZCMappingCtlr* window = mappingCtlr();
    // The panel reference is handed over at each opening, before the window is shown.
    window->setModuleCtlr(panelRef());
    window->show();
}

} // namespace ostrel_oc_ctl
