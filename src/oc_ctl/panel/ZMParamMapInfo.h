// ZMParamMapInfo: one row of the MIDI/OSC mapping window: a parameter, and for an indexed
// parameter one of its values. The row keeps the parameter's name (from the panel's definitions)
// so sorting thousands of rows reads no definition.
//
// Threads: main thread only.
#pragma once

#include <QString>

#include <cstdint>

namespace ostrel_model {
class ParamDetail;
}

namespace ostrel_oc_ctl {

class ZCModuleCtlr;

class ZMParamMapInfo {
public:
    static constexpr int32_t kNoIndex = -1;

    // A plain parameter.
    ZMParamMapInfo(uint32_t paramId, ZCModuleCtlr* delegate);
    // One value of an indexed parameter.
    ZMParamMapInfo(uint32_t paramId, int32_t index, ZCModuleCtlr* delegate);

    uint32_t paramId() const { return paramId_; }
    int32_t index() const { return index_; }
    bool isIndexed() const { return index_ != kNoIndex; }
    bool isIndexedParam() const { return isIndexed(); }
    // The value's index, 0 for a plain parameter.
    uint32_t paramIndex() const { return isIndexed() ? uint32_t(index_) : 0; }
    const QString& name() const { return name_; }
    const QString& paramName() const { return name_; }
    ZCModuleCtlr* delegate() const { return delegate_; }
    // The delegate's detail of this value as it stands (none is made).
    ostrel_model::ParamDetail* paramDetailPtr() const;
    // By name, then by index ascending: -1, 0 or 1.
    int compare(const ZMParamMapInfo& other) const;
    bool operator<(const ZMParamMapInfo& other) const { return compare(other) < 0; }

private:
    uint32_t paramId_;
    int32_t index_;
    ZCModuleCtlr* delegate_;
    QString name_;
};

} // namespace ostrel_oc_ctl
