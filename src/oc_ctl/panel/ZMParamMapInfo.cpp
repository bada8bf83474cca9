/*
 * Resolves a parameter's name once at construction and orders rows by that kept copy, while the
 * detail is asked of the delegate anew on each call.
 */
#include "oc_ctl/panel/ZMParamMapInfo.h"

#include "model/framework/ParamMeta.h"
#include "oc_ctl/panel/ZCModuleCtlr.h"

namespace ostrel_oc_ctl {

namespace {
// A missing delegate, definition or name gives an empty string, which sorts before any real name.
QString mapInfoParamName(uint32_t paramId, ZCModuleCtlr* delegate)
{
    ostrel_model::ParamMeta* meta = delegate ? delegate->paramMetaForParamId(paramId) : nullptr;
    const char* name = meta ? meta->getNameCStr() : nullptr;
    return name ? QString::fromUtf8(name) : QString();
}
} // namespace

ZMParamMapInfo::ZMParamMapInfo(uint32_t paramId, ZCModuleCtlr* delegate) : ZMParamMapInfo(paramId, kNoIndex, delegate) {}

ZMParamMapInfo::ZMParamMapInfo(uint32_t paramId, int32_t index, ZCModuleCtlr* delegate)
    : paramId_(paramId), index_(index), delegate_(delegate), name_(mapInfoParamName(paramId, delegate))
{
}

ostrel_model::ParamDetail* ZMParamMapInfo::paramDetailPtr() const
{
    return delegate_ ? delegate_->paramDetailForParamId(paramId_, paramIndex(), false) : nullptr;
}

int ZMParamMapInfo::compare(const ZMParamMapInfo& other) const
{
    // QString::compare may return any negative or positive number, so it is reduced to -1 or 1. At
    // equal names a plain parameter (index -1) comes before index 0; the parameter id takes no
    // part.
    const int byName = name_.compare(other.name_);
    if (byName != 0) return byName < 0 ? -1 : 1;
    return index_ < other.index_ ? -1 : index_ > other.index_ ? 1 : 0;
}

} // namespace ostrel_oc_ctl
