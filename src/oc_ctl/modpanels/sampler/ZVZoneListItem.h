// ZVZoneListItem: the column of one zone in the sampler panel's zone list. It builds no controls of
// its own: it hosts its zone panel's strips side by side -- the mix strip, then the sample, synth
// and mod strips, each shown by its own flag and preceded by a thin divider -- and draws a
// background block made once behind everything, lit in the zone's colour while the column is
// selected. The hosted strips belong to the zone panel: a column let go hands them back.
// Main thread only.
#pragma once

#include "views/boxes/ZVBox.h"
#include "views/lists/ZVListItem.h"

#include <QColor>
#include <QPointer>

namespace ostrel_views {
class ZVBevel;
class ZVBox;
class ZVNeonBlock;
class ZVView;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZVZoneListItem : public ostrel_views::ZVListItem {
    Q_OBJECT

public:
    static constexpr float kDefaultWidth = 80.0f;
    static constexpr float kDefaultHeight = 320.0f;

    explicit ZVZoneListItem(QWidget* parent = nullptr);
    ZVZoneListItem(const QRectF& frame, QWidget* parent);
    ~ZVZoneListItem() override;
    void initialize() override;

    // Keeps the four strips (any may be absent), each taken out of where it stood.
    void setMixView(ostrel_views::ZVBox* mixView, ostrel_views::ZVBox* sampleView, ostrel_views::ZVBox* synthView,
                    ostrel_views::ZVBox* modView);
    ostrel_views::ZVBox* mixView() const { return mixView_; }
    ostrel_views::ZVBox* sampleView() const { return sampleView_; }
    ostrel_views::ZVBox* synthView() const { return synthView_; }
    ostrel_views::ZVBox* modView() const { return modView_; }

    bool sampleChVisible() const { return sampleChVisible_; }
    bool synthChVisible() const { return synthChVisible_; }
    bool modChVisible() const { return modChVisible_; }
    void setSampleChVisible(bool visible);
    void setSynthChVisible(bool visible);
    void setModChVisible(bool visible);

    // The mix strip's width plus that of every shown strip; the column is laid out to it.
    float columnWidth() const;
    float columnHeight() const;

    void setSelected(bool selected) override;
    void setNeonColor(const QColor& color);
    QColor neonColor() const { return neonColor_; }
    ostrel_views::ZVNeonBlock* bgBlock() const { return bgBlock_; }
    // An optional keyboard in the column (recoloured on selection); kept, not owned.
    void setKeyboardView(ostrel_views::ZVView* keyboard) { keyboardView_ = keyboard; }
    ostrel_views::ZVView* keyboardView() const { return keyboardView_; }

    void layoutView() override;
    // A control inside the column (the background block) reports: the list selects the column.
    void rowControlChanged(int32_t tag, int32_t value) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Puts one optional strip at x, with its divider; answers its width (0 when hidden).
    float placeStrip(ostrel_views::ZVBox* strip, bool shown, ostrel_views::ZVBevel*& bevel, float x, float height);

    QPointer<ostrel_views::ZVBox> mixView_;
    QPointer<ostrel_views::ZVBox> sampleView_;
    QPointer<ostrel_views::ZVBox> synthView_;
    QPointer<ostrel_views::ZVBox> modView_;
    QPointer<ostrel_views::ZVView> keyboardView_;
    ostrel_views::ZVNeonBlock* bgBlock_ = nullptr;
    ostrel_views::ZVBevel* bevel1_ = nullptr;
    ostrel_views::ZVBevel* bevel2_ = nullptr;
    ostrel_views::ZVBevel* bevel3_ = nullptr;
    QColor neonColor_;
    bool sampleChVisible_ = false;
    bool synthChVisible_ = false;
    bool modChVisible_ = false;
    bool inLayout_ = false;
};

} // namespace ostrel_oc_ctl
