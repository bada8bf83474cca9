// Small styled views for the style tests: each reads the keys of a kit class in its order, with
// that class's scope (the knob's 6 and the button's 2), as the real controls will.
#pragma once

#include "views/ZVView.h"

namespace ostrel_views_test {

class KnobStyledView : public ostrel_views::ZVView {
public:
    using ZVView::ZVView;
    int32_t styleScope() const override { return 6; }
    void setupStyles() override { applyStyleKeys({1, 2, 3, 5}); }
};

class ButtonStyledView : public ostrel_views::ZVView {
public:
    using ZVView::ZVView;
    int32_t styleScope() const override { return 2; }
    void setupStyles() override { applyStyleKeys({1, 2, 3, 4, 5, 8, 9, 11, 10, 13, 12, 15, 14}); }
};

} // namespace ostrel_views_test
