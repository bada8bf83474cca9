// ZVPortView: one port socket of a module's routing box: a small tab with one rounded end, the
// port's name and a type icon. It keeps the ports it is connected to (one slot per entry of the
// module's port-reference parameter, filled only by what the module reports), starts and ends
// cable drags from the 17-point band at its rounded end, moves inside its box when pressed
// elsewhere, and offers "Disconnect" items in its contextual menu. What the user does goes to its
// delegate (the box's binding controller) as selection changes: 1 adds a connection, 2 removes
// one; the box's owner interface carries the drags.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/ZMPortRefValue.h"
#include "views/ZMArrayList.h"
#include "views/ZVView.h"
#include "views/routing/ZVPortSocket.h"

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <memory>

namespace ostrel_oc_ctl {

class ZVPortView;

// What a socket needs of the box it sits in.
class ZVPortViewOwner : public ostrel_views::ZVPortSocketOwner {
public:
    // Points in the window's coordinates (Qt's, of the top-level widget).
    virtual void startCableDragAt(QPointF windowPoint, ZVPortView* portView) = 0;
    virtual void continueCableDragAt(QPointF windowPoint) = 0;
    virtual void endCableDragAt(QPointF windowPoint) = 0;
    virtual void redrawForPortDrag(ZVPortView* portView) = 0;
    virtual ZVPortView* portViewForRef(const ostrel_views::ZMPortRef* ref) = 0;
    virtual void portViewWasSelected(ZVPortView* portView, bool selected) = 0;
    // Asks the module again for the connections of the socket's parameter; `asked`, when given,
    // is the connection the socket has just sent, which the module's answer names at its end.
    virtual void refreshPortRefs(ZVPortView* portView, const ZMPortRefValue* asked) = 0;
};

class ZVPortView : public ostrel_views::ZVView, public ostrel_views::ZVPortSocket {
    Q_OBJECT

public:
    static constexpr float kCableBand = 17.0f;
    static constexpr int32_t kDisconnectAllTag = -1;

    ZVPortView(const QRectF& frame, QWidget* parent);
    ~ZVPortView() override;
    void initialize() override;
    void setFrame(const QRectF& frame) override;

    // ---- identity ----
    void setPortRef(const ZMPortRefValue& ref);
    const ZMPortRefValue& portRefValue() const { return portRef_; }
    uint32_t portType() const { return portRef_.portType(); }
    uint32_t portMode() const { return portRef_.portMode(); }
    bool isPatchbayPort() const { return portRef_.isPatchbayPort(); }
    void setPortName(const QString& name);
    const QString& portName() const { return portName_; }
    void setLongName(const QString& name) { longName_ = name; }
    const QString& longName() const { return longName_; }
    void setSelected(bool selected);
    void setPortOwner(ZVPortViewOwner* owner) { owner_ = owner; }
    ZVPortViewOwner* portOwner() const { return owner_; }
    int32_t dragging() const { return dragging_; }
    bool isOpaque() const override { return false; }

    // ---- ZVPortSocket ----
    ostrel_views::ZVView* socketView() override { return this; }
    const ostrel_views::ZMPortRef* portRef() const override { return &portRef_; }
    const ostrel_views::ZMArrayList* portRefArray() const override { return &portRefArray_; }
    bool selected() const override { return selected_; }
    QPointF cablePoint() const override;
    float cableFrameOffsetX() const override;
    ostrel_views::ZVPortSocketOwner* socketOwner() const override { return owner_; }

    // ---- what the binding reports ----
    void setObjectValueIndexForTag(const QVariant& value, int32_t index, int32_t tag) override;
    void clearObjectValuesForTag(int32_t tag) override;
    // Empties the list until the module's answer fills it again.
    void forgetConnections();

    // ---- connections ----
    bool connectedToPort(const ostrel_views::ZMPortRef* ref) const;
    // Stores the reference in the first free slot; with `notify`, an output (or the side facing
    // a patchbay port) reports it to the delegate as an addition, and the socket then shows what
    // its module holds once it answers (a module may refuse the connection).
    void connectToPort(const ZMPortRefValue& ref, bool notify);
    void removeConnectionTo(const ZVPortView* other);
    void clearConnectionsToUs();

    // ---- geometry ----
    bool pointInCableBox(QPointF point) const;
    bool cablePointConnectable(QPointF windowPoint, uint32_t type, uint32_t mode) const;
    const QPainterPath& outline() const { return outline_; }
    // Between the socket's y-up coordinates and the window's.
    QPointF toWindow(QPointF local) const;
    QPointF fromWindow(QPointF windowPoint) const;

    // ---- the contextual menu ----
    // Refills the "Disconnect" items from the connection list (also before each opening).
    void rebuildDisconnectMenu();
    void menuItem(const ostrel_views::ZVMenuChoice& item) override;

    // ---- the mouse (public for tests that press without a window system) ----
    void mouseDown(const ostrel_views::ZVMouseEvent& event) override;
    void mouseDragged(const ostrel_views::ZVMouseEvent& event) override;
    void mouseUp(const ostrel_views::ZVMouseEvent& event) override;
    void rightMouseDown(const ostrel_views::ZVMouseEvent& event) override;

protected:
    void drawRect(QPainter& painter, const QRectF& dirty) override;

private:
    void recalcViewScalars();
    void trackMouse(const ostrel_views::ZVMouseEvent& event);
    void sendRemoval(const QVariant& entry);
    void redrawCables();

    ZMPortRefValue portRef_;
    QString portName_;
    QString longName_;
    int32_t dragging_ = 0;
    bool selected_ = false;
    ostrel_views::ZMArrayList portRefArray_{4};
    ZVPortViewOwner* owner_ = nullptr;
    QPainterPath outline_;
    QPointF pressPoint_;
    QPointF pressOrigin_;
    bool menuWarned_ = false;
};

} // namespace ostrel_oc_ctl
