// The two scroll views that route the wheel: ZVSequencerScrollView scrolls itself only by
// sideways motion and hands wheel events without any to the view it sits in (a sequencer panel
// scrolls its steps sideways inside a rack that scrolls up and down); ZVGeneralScrollView hands
// every wheel event to its delegate with its tag, and scrolls as usual without one.
#pragma once

#include "views/ZVViewDelegate.h"

#include <QScrollArea>

#include <cstdint>

namespace ostrel_views {

class ZVSequencerScrollView : public QScrollArea {
    Q_OBJECT

public:
    explicit ZVSequencerScrollView(QWidget* parent = nullptr) : QScrollArea(parent) {}

protected:
    void wheelEvent(QWheelEvent* event) override;
};

class ZVGeneralScrollView : public QScrollArea {
    Q_OBJECT

public:
    explicit ZVGeneralScrollView(QWidget* parent = nullptr) : QScrollArea(parent) {}

    ZVViewDelegate* delegate() const { return delegate_; }
    void setDelegate(ZVViewDelegate* delegate) { delegate_ = delegate; }
    // The tag the wheel events carry; always 0 (there is no setter).
    int32_t tag() const { return tag_; }

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    ZVViewDelegate* delegate_ = nullptr;
    int32_t tag_ = 0;
};

} // namespace ostrel_views
