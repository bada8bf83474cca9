// ZVBufferListItem: the row of one sample buffer in the sampler panel's buffer list. It builds
// no controls of its own: it hosts its buffer panel's three views (main, buffer settings, slice
// settings), decides which of them shows and where, and draws a background block made once behind
// everything, lit in the buffer's colour while the row is selected. A click on the block selects
// the row. Main thread only.
#pragma once

#include "views/boxes/ZVBox.h"
#include "views/lists/ZVListItem.h"

#include <QColor>
#include <QPointer>

namespace ostrel_views {
class ZVNeonBlock;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZVBufferListItem : public ostrel_views::ZVListItem {
    Q_OBJECT

public:
    static constexpr float kPreferredHeight = 135.0f;
    static constexpr float kInset = 10.0f;

    explicit ZVBufferListItem(QWidget* parent = nullptr);
    ZVBufferListItem(const QRectF& frame, QWidget* parent);
    // The hosted views belong to the buffer panel: a row let go by its list hands them back
    // (detached) rather than taking them along.
    ~ZVBufferListItem() override;
    void initialize() override;

    // Takes the panel's three views, each detached from where it stood.
    void setMainView(ostrel_views::ZVBox* mainView, ostrel_views::ZVBox* prefsView, ostrel_views::ZVBox* slicePrefsView);
    ostrel_views::ZVBox* mainView() const { return mainView_; }
    ostrel_views::ZVBox* prefsView() const { return prefsView_; }
    ostrel_views::ZVBox* slicePrefsView() const { return slicePrefsView_; }

    void setPrefsVisible(bool visible);
    void setSlicePrefsVisible(bool visible);
    bool prefsVisible() const { return prefsVisible_; }
    bool slicePrefsVisible() const { return slicePrefsVisible_; }
    static float preferredHeight() { return kPreferredHeight; }

    void setSelected(bool selected) override;
    void setNeonColor(const QColor& color);
    void setEnableNeon(bool enable);
    ostrel_views::ZVNeonBlock* bgBlock() const { return bgBlock_; }
    // How many background blocks were made (one, at the first layout).
    int bgBlocksMade() const { return bgBlocksMade_; }

    void layoutView() override;
    // The block's click (reported through the row's control delegate): the list selects this
    // row and its keys go to the list.
    void rowControlChanged(int32_t tag, int32_t value) override;

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<ostrel_views::ZVBox> mainView_;
    QPointer<ostrel_views::ZVBox> prefsView_;
    QPointer<ostrel_views::ZVBox> slicePrefsView_;
    ostrel_views::ZVNeonBlock* bgBlock_ = nullptr;
    QColor neonColor_;
    bool enableNeon_ = false;
    bool prefsVisible_ = false;
    bool slicePrefsVisible_ = false;
    int bgBlocksMade_ = 0;
};

} // namespace ostrel_oc_ctl
