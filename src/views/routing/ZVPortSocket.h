// What the cables need of the routing view, as three small interfaces the routing view implements:
// a port reference (a port's type, mode and module), a port socket (the widget of one port, with
// the list of ports it is connected to) and the socket's owner (the module box it sits in). The
// kit draws cables between sockets without knowing the routing view's classes. Main thread only.
#pragma once

#include "views/ZMArrayList.h"

#include <QMetaType>
#include <QPointF>
#include <QSizeF>

#include <cstdint>
#include <memory>

namespace ostrel_views {

class ZVView;

// Port types as the cables colour and filter them.
enum ZVPortType : uint32_t { kZVPortControl = 0, kZVPortMidi = 1, kZVPortAudio = 2, kZVPortClock = 4 };

// A port as a connection names it: stored when the port is made, never changed.
class ZMPortRef {
public:
    virtual ~ZMPortRef() = default;
    virtual uint32_t portType() const = 0;
    virtual uint32_t portMode() const = 0;
    virtual int32_t moduleId() const = 0;
    // A reference to no port: module id 0 or -999.
    bool isNullPortRef() const
    {
        const int32_t m = moduleId();
        return m == 0 || m == -999;
    }
    // The patchbay's ports have negative module ids.
    bool isPatchbayPort() const { return moduleId() < 0; }
};

// The form a socket's connection list holds a port reference in (one shared reference a slot).
using ZMPortRefPtr = std::shared_ptr<const ZMPortRef>;

// The port reference of a connection-list entry; null for an empty slot or one holding anything
// else.
inline const ZMPortRef* zvPortRefIn(const QVariant& entry)
{
    return entry.canConvert<ZMPortRefPtr>() ? entry.value<ZMPortRefPtr>().get() : nullptr;
}
inline QVariant zvPortRefEntry(ZMPortRefPtr ref) { return QVariant::fromValue(std::move(ref)); }

// The module box a socket sits in.
class ZVPortSocketOwner {
public:
    virtual ~ZVPortSocketOwner() = default;
    // The y, in the routing area's coordinates, of the middle of the box's header (0 without one):
    // where a cable meets a box whose socket is scrolled away.
    virtual float headerCenterY() const = 0;
};

class ZVPortSocket {
public:
    virtual ~ZVPortSocket() = default;
    // The widget the socket is.
    virtual ZVView* socketView() = 0;
    virtual const ZMPortRef* portRef() const = 0;
    // The ports this socket is connected to; entries may be empty. May be null (no connections).
    virtual const ZMArrayList* portRefArray() const = 0;
    virtual bool selected() const = 0;
    // Where a cable attaches, in the socket's own (y-up) coordinates.
    virtual QPointF cablePoint() const = 0;
    // Where a cable attaches, in the superview's x, while the socket is not on screen.
    virtual float cableFrameOffsetX() const = 0;
    virtual ZVPortSocketOwner* socketOwner() const = 0;
};

// The attachment rules sockets share, from the socket's size, orientation (2: vertical) and port
// mode: vertical sockets take the middle of their width, at the top end for mode 1 and the bottom
// end otherwise; others the middle of their height, at the right end for mode 1 and the left end
// otherwise.
inline QPointF zvSocketCablePoint(QSizeF size, int32_t orientation, uint32_t portMode)
{
    const double w = size.width(), h = size.height();
    if (orientation == 2) return portMode == 1 ? QPointF(w / 2, w / 2) : QPointF(w / 2, h - w / 2);
    return portMode == 1 ? QPointF(w - h / 2, h / 2) : QPointF(h / 2, h / 2);
}
inline float zvSocketCableFrameOffsetX(float frameX, QSizeF size, int32_t orientation, uint32_t portMode)
{
    const float w = float(size.width()), h = float(size.height());
    if (orientation == 2) return frameX + w / 2;
    return portMode == 1 ? frameX + w - h / 2 : frameX + h / 2;
}

} // namespace ostrel_views

Q_DECLARE_METATYPE(ostrel_views::ZMPortRefPtr)
