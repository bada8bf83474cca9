// A small routing area for the cable tests and benchmark: port references, socket widgets that
// sit in boxes inside a document view, and the delegate that lists them and finds a port's socket.
// The sockets follow the attachment rules the routing view's sockets will.
#pragma once

#include "views/ZVView.h"
#include "views/ZVViewDelegate.h"
#include "views/boxes/ZVBox.h"
#include "views/routing/ZVPortSocket.h"

#include <QPainter>

#include <memory>
#include <vector>

namespace ostrel_views_test {

// Identity is the pair of module and port number. Mode and type describe the port but do not count
// when two references are compared.
class TestPortRef : public ostrel_views::ZMPortRef {
public:
    TestPortRef(uint32_t mode, uint32_t type, int32_t portId, int32_t moduleId)
        : mode_(mode), type_(type), portId_(portId), moduleId_(moduleId)
    {
    }
    uint32_t portType() const override { return type_; }
    uint32_t portMode() const override { return mode_; }
    int32_t moduleId() const override { return moduleId_; }
    int32_t portId() const { return portId_; }
    bool samePort(const ostrel_views::ZMPortRef& other) const
    {
        // The interface has no port number, so the other reference must be of this class to be
        // compared. One of another class gives a null pointer here and the answer is false.
        auto* o = dynamic_cast<const TestPortRef*>(&other);
        return o && o->moduleId_ == moduleId_ && o->portId_ == portId_;
    }

private:
    uint32_t mode_, type_;
    int32_t portId_, moduleId_;
};

// A module box with a header; its sockets' owner.
class TestModuleBox : public ostrel_views::ZVBox, public ostrel_views::ZVPortSocketOwner {
public:
    TestModuleBox(const QRectF& frame, QWidget* parent) : ZVBox(frame, parent)
    {
        setBackgroundColor(QColor(70, 72, 80));
    }
    // The middle of a 16-point header at the box's top, in the document's coordinates.
    float headerCenterY() const override { return float(frame().y() + frame().height() - 8); }
};

// The widget and the port interface in one object. It shares its reference with whoever created
// it, and holds the owner box as a plain pointer that it neither deletes nor checks.
class TestSocket : public ostrel_views::ZVView, public ostrel_views::ZVPortSocket {
public:
    TestSocket(const QRectF& frame, QWidget* parent, std::shared_ptr<TestPortRef> ref, TestModuleBox* owner)
        : ZVView(frame, parent), ref_(std::move(ref)), owner_(owner), connections_(4)
    {
        setBackgroundColor(QColor(90, 90, 90));
    }
    ostrel_views::ZVView* socketView() override { return this; }
    const ostrel_views::ZMPortRef* portRef() const override { return ref_.get(); }
    const ostrel_views::ZMArrayList* portRefArray() const override { return &connections_; }
    bool selected() const override { return selected_; }
    QPointF cablePoint() const override
    {
        // Reads the mode from the reference, so a socket must be built with a non-null one. The
        // point is worked out from the current size and orientation at each call, so it follows a
        // resize.
        return ostrel_views::zvSocketCablePoint(bounds().size(), orientation(), ref_->portMode());
    }
    float cableFrameOffsetX() const override
    {
        return ostrel_views::zvSocketCableFrameOffsetX(float(frame().x()), bounds().size(), orientation(),
                                                       ref_->portMode());
    }
    ostrel_views::ZVPortSocketOwner* socketOwner() const override { return owner_; }

    const std::shared_ptr<TestPortRef>& ref() const { return ref_; }
    ostrel_views::ZMArrayList& connections() { return connections_; }
    // One-sided: only this socket's list gains an entry. For a connection seen from both ends,
    // call it on each socket.
    void connectTo(const TestSocket& other) { connectTo(other.ref_); }
    void connectTo(std::shared_ptr<const ostrel_views::ZMPortRef> other)
    {
        // The new entry goes to the first open index. Nothing here looks for the same port already
        // being in the list.
        connections_.setObject(ostrel_views::zvPortRefEntry(std::move(other)), connections_.firstOpenIndex());
    }
    // Sets the flag without asking for a repaint; the drawing below does not depend on it.
    void setSelected(bool on) { selected_ = on; }
    int presses = 0;

protected:
    // Counts the press and does not pass it to the base class.
    void mouseDown(const ostrel_views::ZVMouseEvent&) override { ++presses; }
    void drawRect(QPainter& p, const QRectF&) override { p.fillRect(bounds(), backgroundColor()); }

private:
    std::shared_ptr<TestPortRef> ref_;
    TestModuleBox* owner_;
    ostrel_views::ZMArrayList connections_;
    bool selected_ = false;
};

// Holds plain pointers that the test fills in; the sockets must outlive their place in the list.
class RoutingDelegate : public ostrel_views::ZVViewDelegate {
public:
    std::vector<TestSocket*> sockets;
    std::vector<ostrel_views::ZVPortSocket*> allPortViews() override
    {
        // Each pointer is converted on its own, since the port interface is a second base of the
        // socket and may lie at another address than the widget.
        return std::vector<ostrel_views::ZVPortSocket*>(sockets.begin(), sockets.end());
    }
    ostrel_views::ZVPortSocket* portViewForPortRef(const ostrel_views::ZMPortRef* ref) override
    {
        // The first match in list order wins. A null reference matches nothing and gives a null
        // answer.
        for (TestSocket* s : sockets)
            if (ref && s->ref()->samePort(*ref)) return s;
        return nullptr;
    }
};

} // namespace ostrel_views_test
