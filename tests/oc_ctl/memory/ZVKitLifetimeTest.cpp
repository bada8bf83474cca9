// The widget kit's own part in the lifetime faults the application's tests found, each shown
// on its smallest fixture.
#include "views/controls/ZVScroller.h"

#include <QApplication>
#include <QScrollArea>
#include <QWidget>

#include <gtest/gtest.h>

namespace ostrel_oc_ctl_test {
namespace {

// A stack's column: the scroller watches its scroll area and the document inside, and the area
// goes first. While the area is being destroyed it (and its document) still send events through
// the scroller's filter, when the area is no longer a QScrollArea: the scroller may not read it
// as one then (the sanitizer build reports the cast).
TEST(KitLifetime, AScrollerOutlivesTheScrollAreaItWatches)
{
    QWidget column;
    column.resize(120, 200);
    auto* scroller = new ostrel_views::ZVScroller(QRectF(100, 0, 16, 200), &column);
    auto* area = new QScrollArea(&column);
    area->setGeometry(0, 0, 100, 200);
    auto* document = new QWidget;
    document->resize(100, 800);
    area->setWidget(document);
    scroller->setupForScrollView(area);
    column.show();
    QApplication::processEvents();
    // The document taller than the area: the thumb shows a quarter.
    document->resize(100, 600);
    QApplication::processEvents();
    EXPECT_TRUE(scroller->viewEnabled()) << "the scroller follows its document";

    delete area;
    EXPECT_EQ(scroller->scrollView(), nullptr);
    QApplication::processEvents();
}

} // namespace
} // namespace ostrel_oc_ctl_test
