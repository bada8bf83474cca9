/*
 * Sets up a routing column by reusing the stack controller and naming its box.
 */
#include "oc_ctl/windows/ZCRoutingCtlr.h"

#include <QWidget>

namespace ostrel_oc_ctl {

ZCRoutingCtlr::ZCRoutingCtlr(ZCMainCtlr* mainCtlr, ZCGroupCtlr* group) : ZCStackCtlr(mainCtlr, group, true)
{
    stackBox()->setObjectName(QStringLiteral("routingBox"));
}

ZCRoutingCtlr::~ZCRoutingCtlr() = default;

} // namespace ostrel_oc_ctl
