// ZCRoutingCtlr: the controller of a stack's "Routing" tab. It is a stack column of its own
// (layout and scrolling are the stack's), holding the modules' routing boxes; until those come
// it listens to nothing and shows the empty column.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/windows/ZCStackCtlr.h"

namespace ostrel_oc_ctl {

class ZCRoutingCtlr : public ZCStackCtlr {
public:
    ZCRoutingCtlr(ZCMainCtlr* mainCtlr, ZCGroupCtlr* group);
    ~ZCRoutingCtlr() override;
    QString name() const override { return QStringLiteral("ZCRoutingCtlr"); }
};

} // namespace ostrel_oc_ctl
