// ZVMixerChannelsBgView: the document view of the mixer's strip row. The strips' bodies are its
// children, placed side by side by the mixer; it only fills what is left with the navigation
// background, without border or title.
//
// Threads: main thread only.
#pragma once

#include "views/boxes/ZVBox.h"

namespace ostrel_oc_ctl {

class ZVMixerChannelsBgView : public ostrel_views::ZVBox {
    Q_OBJECT

public:
    explicit ZVMixerChannelsBgView(const QRectF& frame, QWidget* parent = nullptr);

    void initialize() override;
    bool isOpaque() const override { return true; }

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;
};

} // namespace ostrel_oc_ctl
