/*
 * Fixed geometry and value tables of the zone panels and the kit panel, as pure functions without
 * shared state. Mode functions treat 0 as one case and every other number as the second, so an
 * unknown mode still gets a usable answer. The kit's heights build on each other: row heights are
 * summed, the sum gives the body height, and that height picks the master's placement.
 */
#include "oc_ctl/modpanels/sampler/ZCZonePanelTables.h"

#include <algorithm>

namespace ostrel_oc_ctl::zonepanels {

BoundsFrames synthBoundsFrames(int32_t mode)
{
    if (mode != 0)
        return {true, QRectF(8, 245, 40, 18), QRectF(50, 245, 48, 18), QRectF(8, 209, 40, 18), QRectF(50, 209, 48, 18),
                "End"};
    return {false, QRectF(8, 236, 40, 18), QRectF(50, 236, 48, 18), QRectF(8, 217, 40, 18), QRectF(50, 217, 48, 18),
            "Length"};
}

BoundsFrames kitBoundsFrames(int32_t mode)
{
    if (mode != 0)
        return {true,  QRectF(212, 67, 40, 18), QRectF(254, 67, 50, 18), QRectF(212, 31, 40, 18),
                QRectF(254, 31, 50, 18), "End"};
    return {false, QRectF(212, 58, 40, 18), QRectF(254, 58, 50, 18), QRectF(212, 39, 40, 18),
            QRectF(254, 39, 50, 18), "Length"};
}

uint32_t loopBoxParamForMode(int32_t mode) { return mode != 0 ? 5014u : 5015u; }

TuningRange tuningRangeFor(int32_t speedPitchTag, int32_t lockToRecTapTag)
{
    if (speedPitchTag == 0 && lockToRecTapTag == 0)
        return {-48, 48, 0.0625f, 16, -4,
                {QStringLiteral("-4"), QStringLiteral("-3"), QStringLiteral("-2"), QStringLiteral("-1"),
                 QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                 QStringLiteral("4")}};
    return {-24, 24, 0.125f, 4, -2,
            {QStringLiteral("-2"), QStringLiteral("-1"), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")}};
}

const char* speedPitchLinkedText(int32_t mode) { return mode != 0 ? "(unlinked)" : "(linked)"; }

bool voicesMenuShown(int32_t mode) { return mode == 0; }

float kitRowHeight(bool collapsed) { return collapsed ? kKitRowCollapsed : kKitRowExpanded; }

float kitRowsHeight(const std::vector<bool>& collapsed)
{
    float sum = 0;
    // One open and one collapsed row give 145 + 34 = 179.
    for (bool c : collapsed) sum += kitRowHeight(c);
    return sum;
}

float kitBodyHeight(const std::vector<bool>& collapsed)
{
    // One open row needs 145 + 5 = 150 and is raised to 152; two need 295.
    return std::max(kKitMinBody, kitRowsHeight(collapsed) + kKitBodyMargin);
}

KitMasterPlacement kitMasterPlacement(float bodyHeight)
{
    // Exactly 200 already counts as roomy.
    if (bodyHeight < kKitRoomyBody) return {false, 25, 50};
    return {true, 45, 130};
}

QRectF kitWaveformFrame(const QRectF& frame, float rowHeight, bool collapsed)
{
    if (collapsed) return QRectF(frame.x(), 3, frame.width(), std::max(0.0f, rowHeight - 6));
    // An open row of 145 gives a waveform 98 high, from y 8 to y 106. The clamp keeps a very low
    // row from giving a negative height.
    return QRectF(frame.x(), 8, frame.width(), std::max(0.0f, rowHeight - 47));
}

} // namespace ostrel_oc_ctl::zonepanels
