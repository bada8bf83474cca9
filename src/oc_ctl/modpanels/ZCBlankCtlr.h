// ZCBlankCtlr: the panel of a module the interface has no panel class for (a blank module
// read from a file whose type is missing, or a type whose panel comes later). The usual header
// and a plain body naming the module's type, so the module keeps its place in the column and
// can be moved and deleted like any other. It binds nothing.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/ZCModuleCtlr.h"

namespace ostrel_views {
class ZVLabel;
}

namespace ostrel_oc_ctl {

class ZCBlankCtlr : public ZCModuleCtlr {
public:
    static constexpr const char* kBodyNib = "BlankProto";
    static constexpr float kBodyHeight = 44.0f;

    // The body layout is always "BlankProto", whatever the module's metadata names.
    ZCBlankCtlr(const QString& name, const QString& title, const QString& refStr, const ostrel_base::EntityId& eid,
                const QString& nibFile, ZCController* parent);
    ~ZCBlankCtlr() override;

    // It shows no meters, even at the head or the foot of a stack.
    bool ignoresMeters() const override { return true; }
    // Nor any value.
    bool showsParamValues() const override { return false; }
    ostrel_views::ZVLabel* titleLabel() const { return titleLbl_; }
    ostrel_views::ZVLabel* refLabel() const { return refLbl_; }

private:
    ostrel_views::ZVLabel* titleLbl_ = nullptr;
    ostrel_views::ZVLabel* refLbl_ = nullptr;
};

} // namespace ostrel_oc_ctl
