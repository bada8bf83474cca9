// The label: its defaults and value texts, where its text goes by height, justification, border
// and view style, the press reports, renames, and the label as a drag source through the scripted
// starter (the delegate's bytes under the view's pasteboard type, picture and grab point, local
// copies only); a screenshot of the three justifications with shadow and selection frame.
#include "views/decor/ZVLabel.h"

#include "views/ZCGlobals.h"
#include "views/ZVEntityId.h"
#include "views/support/RecordingDelegate.h"
#include "views/support/ScriptedDragStarter.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QPalette>
#include <QWidget>

#include <cmath>
#include <string>
#include <vector>

namespace ostrel_views {
namespace {

using ostrel_views_test::RecordingDelegate;
using ostrel_views_test::probe;
using ostrel_views_test::ScriptedDragStarter;

// A delegate that answers the drag questions.
class LabelDragDelegate : public RecordingDelegate {
public:
    // The three answers start out as an empty array, a null picture and the origin, so a test sets
    // just the ones its drag will ask for. Each question is also logged in lines, which lets a
    // test prove that a question was not asked.
    QByteArray bytes;
    QImage image;
    QPointF point;
    QByteArray getPasteboardDataForViewWithTag(int32_t tag) override
    {
        lines.push_back("getPasteboardDataForViewWithTag " + std::to_string(tag));
        return bytes;
    }
    QImage dragImageForViewWithTag(int32_t tag) override
    {
        lines.push_back("dragImageForViewWithTag " + std::to_string(tag));
        return image;
    }
    QPointF dragPointForView(ZVView* view) override
    {
        lines.push_back("dragPointForView " + std::to_string(view ? view->tag() : -1));
        return point;
    }
};

// A label with tag 9 inside a host that owns it as its Qt parent, so the raw pointer is not
// deleted by hand. The tag is the 9 in the expected report lines.
struct LabelFixture {
    QWidget host;
    ZVLabel* label;
    LabelDragDelegate delegate;
    explicit LabelFixture(QRectF frame = QRectF(0, 0, 100, 20))
    {
        // The host reaches 10 past the label's right and bottom edges: the default frame of 100 by
        // 20 gives a host of 110 by 30.
        host.resize(int(frame.right()) + 10, int(frame.bottom()) + 10);
        label = new ZVLabel(frame, &host);
        label->setDelegate(&delegate);
        label->setTag(9);
    }
};

TEST(ZVLabel, ANewLabelIsRightJustifiedTransparentBorderlessInTheMediumFont)
{
    LabelFixture f;
    EXPECT_EQ(f.label->justification(), ZVLabel::kRight);
    EXPECT_FALSE(f.label->isOpaque());
    EXPECT_FALSE(f.label->testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_FALSE(f.label->drawBorder());
    EXPECT_EQ(f.label->fontAttrs().font, ZVViewManager::instance().getFontAttrs(QStringLiteral("ZVMedFont")).font);
    EXPECT_EQ(f.label->styleScope(), 1);
    EXPECT_EQ(ZVLabel::colorStyleKeys(), (std::vector<int32_t>{3, 5, 8}));
    EXPECT_FALSE(f.label->selected());
    EXPECT_FALSE(f.label->drawShadow());
    // Dragging is off until setAllowsDragging(true), so even a local drag gets no operation. The
    // drag test further down sees the same call return 1.
    EXPECT_EQ(f.label->draggingSourceOperationMaskForLocal(true), 0);
}

TEST(ZVLabel, ValuesAreFormattedAsText)
{
    LabelFixture f;
    f.label->setIntValue(-7);
    EXPECT_EQ(f.label->stringValue(), QStringLiteral("-7"));
    // The two floats pin a fixed count of two decimals: 3.14159 loses its extra digits, and 12.5
    // is padded to 12.50.
    f.label->setFloatValue(3.14159f);
    EXPECT_EQ(f.label->stringValue(), QStringLiteral("3.14"));
    f.label->setFloatValue(12.5f);
    EXPECT_EQ(f.label->stringValue(), QStringLiteral("12.50"));
    f.label->setStringValue(QStringLiteral("Mono Note"));
    EXPECT_EQ(f.label->label(), QStringLiteral("Mono Note"));
    // Pushed values are never reported.
    EXPECT_TRUE(f.delegate.empty());
}

TEST(ZVLabel, TextPlacementByHeightJustificationBorderAndStyle)
{
    struct Case {
        double height;
        int32_t justification;
        uint32_t viewStyle;
        bool border;
        double x;  // negative: right-justified, measured from the right edge by 2 + text width
        double y;
    };
    // A label 14 high insets its left text by 1 and one 15 high by 2, so the step lies between
    // them. A border takes 1 off y at height 20 (2 becomes 1) but leaves the 1 of the 14-high case
    // alone. View style 1 puts y at 3 whatever the height or border, and justification 3 is placed
    // like left.
    const std::vector<Case> cases = {
        {14, 0, 0, false, 1, 1},   {20, 0, 0, false, 2, 2},   {15, 3, 0, false, 2, 2},
        {20, 0, 0, true, 2, 1},    {20, 0, 1, true, 2, 3},    {14, 0, 1, false, 1, 3},
        {20, 2, 0, false, -1, 2},  {14, 2, 2, true, -1, 1},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // The height is part of the frame given at construction, so each case builds its own label
        // and no setting carries over from the case before.
        LabelFixture f(QRectF(0, 0, 100, c.height));
        f.label->setLabel(QStringLiteral("Cutoff"));
        f.label->setJustification(c.justification);
        f.label->setViewStyle(c.viewStyle);
        f.label->setDrawBorder(c.border);
        const QPointF at = f.label->textOrigin();
        // The right inset is 2 at both heights, unlike the left one. The text width is read from
        // the label, because it depends on the fonts of the machine running the test.
        const double x = c.x < 0 ? 100 - 2 - f.label->textWidth() : c.x;
        EXPECT_NEAR(at.x(), x, 1e-4) << "case " << i;
        EXPECT_DOUBLE_EQ(at.y(), c.y) << "case " << i;
    }
    // Centred: half the room on each side; text 30 wide right-justified in 100 starts at 68.
    LabelFixture f;
    f.label->setLabel(QStringLiteral("Cutoff"));
    f.label->setJustification(ZVLabel::kCenter);
    EXPECT_NEAR(f.label->textOrigin().x(), (100 - f.label->textWidth()) * 0.5, 1e-4);
    f.label->setJustification(ZVLabel::kRight);
    // The font is changed after the text was set, so the width checked below must follow the new
    // font and not keep the earlier measurement.
    f.label->setFontAttrKey(QStringLiteral("ZStandardFont"));
    const QFontMetricsF metrics(ZVViewManager::instance().getFontAttrs(QStringLiteral("ZStandardFont")).font);
    EXPECT_NEAR(f.label->textWidth(), metrics.horizontalAdvance(QStringLiteral("Cutoff")), 1e-4);
    // Letters are added until one more would pass 30, so the text ends at 30 wide or less than one
    // letter short of it, whatever the font.
    QString thirty;
    while (metrics.horizontalAdvance(thirty + QLatin1Char('i')) <= 30.0) thirty += QLatin1Char('i');
    f.label->setLabel(thirty);
    EXPECT_NEAR(f.label->textOrigin().x(), 98 - f.label->textWidth(), 1e-4);
    // The tolerance is exactly what the text lacks of 30. If it came out 28.5 wide, the origin
    // would be 98 - 28.5 = 69.5, which is 1.5 from 68 and within the allowed 1.501.
    EXPECT_NEAR(f.label->textOrigin().x(), 68, 30 - metrics.horizontalAdvance(thirty) + 1e-3);
}

TEST(ZVLabel, PressesReportDoubleClicksAndNotifyingPresses)
{
    struct Case {
        bool editable;
        bool notify;
        bool doubleClick;
        std::vector<std::string> reports;
    };
    // The reports carry the tag and then the value, here 0. In the last case the first press
    // notifies, and the second asks for the edit before it notifies, so the order of the three
    // lines matters. Without the editable flag a double click reports nothing.
    const std::vector<Case> cases = {
        {true, false, false, {}},
        {true, false, true, {"editViewItem 9"}},
        {false, false, true, {}},
        {false, true, false, {"viewChangedIntValue 9 0"}},
        {true, true, true, {"viewChangedIntValue 9 0", "editViewItem 9", "viewChangedIntValue 9 0"}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        LabelFixture f;
        f.label->setEditable(c.editable);
        f.label->setNotifyOnMouseDown(c.notify);
        if (c.doubleClick) {
            // A double click: the first press, then Qt's double-click event as the second press.
            ostrel_views_test::click(f.label, QPoint(10, 10));
            // Qt delivers a double click as press, release, double-click, release, with the
            // double-click event standing in for the second press. The event is therefore built by
            // hand and followed by its own release.
            QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(10, 10), f.label->mapToGlobal(QPointF(10, 10)),
                            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(f.label, &dbl);
            ostrel_views_test::release(f.label, QPoint(10, 10));
        } else {
            ostrel_views_test::click(f.label, QPoint(10, 10));
        }
        EXPECT_EQ(f.delegate.lines, c.reports) << "case " << i;
    }
}

TEST(ZVLabel, OnlyANotifyingRenameTellsTheDelegate)
{
    LabelFixture f;
    // Both setters change the text silently by default; just the second argument of setLabel turns
    // a change into a report. The last check shows that label and string value are one text.
    f.label->setLabel(QStringLiteral("Drums"));
    f.label->setStringValue(QStringLiteral("Bass"));
    EXPECT_TRUE(f.delegate.empty());
    f.label->setLabel(QStringLiteral("Lead"), true);
    EXPECT_EQ(f.delegate.lines, (std::vector<std::string>{"labelHasNewName 9"}));
    EXPECT_EQ(f.label->stringValue(), QStringLiteral("Lead"));
}

TEST(ZVLabel, ANameLabelDragCarriesTheDelegatesBytesAsALocalCopy)
{
    // The starter is not handed to the label, so it has to exist before the drag begins for the
    // drag to reach it.
    ScriptedDragStarter starter;
    LabelFixture f;
    f.label->setLabel(QStringLiteral("Mono Note"));
    f.label->setAllowsDragging(true);
    f.label->setPasteboardDataType(ZCGlobals::shared().moduleRef);
    // The third and fourth values are the ones read back at the end as type 40 and id 17, which
    // proves that the bytes survive the trip through the drag data.
    f.delegate.bytes = zvEntityIdData(ostrel_base::EntityId{2, 3, 40, 17});
    // Qt y-down (10, 15) is y-up (10, 5) in a label 20 high.
    ostrel_views_test::drag(f.label, {{10, 15}, {12, 15}, {30, 15}, {60, 15}});
    // An assertion that stops the test, because last() below needs a recorded drag.
    ASSERT_EQ(starter.drags().size(), 1u);
    const ScriptedDragStarter::Drag& d = starter.last();
    EXPECT_EQ(d.source, f.label);
    EXPECT_EQ(d.allowed, Qt::DropActions(Qt::CopyAction));
    EXPECT_EQ(zvDragData(d.data.get(), ZCGlobals::shared().moduleRef), f.delegate.bytes);
    // One format means that the label's text does not travel along beside the delegate's bytes.
    EXPECT_EQ(d.data->formats().size(), 1);
    // The label drew itself as the picture, grabbed where the press was.
    EXPECT_EQ(d.image.size(), QSize(100, 20));
    EXPECT_EQ(d.hotSpot, QPoint(10, 15));
    // The bytes are the single question asked: with neither delegate option switched on, the
    // picture and the start point come from the label itself.
    EXPECT_EQ(f.delegate.lines, (std::vector<std::string>{"getPasteboardDataForViewWithTag 9"}));
    EXPECT_EQ(f.label->draggingSourceOperationMaskForLocal(true), 1);
    EXPECT_EQ(f.label->draggingSourceOperationMaskForLocal(false), 0);
    const std::optional<ostrel_base::EntityId> eid = zvEntityIdFromData(zvDragData(d.data.get(), ZCGlobals::shared().moduleRef));
    ASSERT_TRUE(eid.has_value());
    EXPECT_EQ(eid->type, 40);
    EXPECT_EQ(eid->id, 17);
}

TEST(ZVLabel, TheDelegateMayGiveThePictureAndTheStartPoint)
{
    ScriptedDragStarter starter;
    LabelFixture f;
    f.label->setAllowsDragging(true);
    f.label->setPasteboardDataType(ZCGlobals::shared().zoneRef);
    // The picture and the start point are separate options, and each leads to one question to the
    // delegate, counted at the end.
    f.label->setUseDelegateImageForDrag(true);
    f.label->setLetDelegateSetDragPoint(true);
    f.delegate.bytes = QByteArray("zone 4");
    f.delegate.image = QImage(40, 30, QImage::Format_ARGB32);
    f.delegate.image.fill(Qt::red);
    f.delegate.point = QPointF(4, 2);
    ostrel_views_test::drag(f.label, {{10, 15}, {40, 15}});
    ASSERT_EQ(starter.drags().size(), 1u);
    EXPECT_EQ(starter.last().image.size(), QSize(40, 30));
    // The press at y-up (10, 5), the picture's lower-left corner at (4, 2): 6 right, 3 up.
    EXPECT_EQ(starter.last().hotSpot, QPoint(6, 27));
    EXPECT_EQ(zvDragData(starter.last().data.get(), ZCGlobals::shared().zoneRef), QByteArray("zone 4"));
    EXPECT_EQ(f.delegate.named("dragImageForViewWithTag").size(), 1u);
    EXPECT_EQ(f.delegate.named("dragPointForView").size(), 1u);
}

TEST(ZVLabel, ALabelThatMayNotDragStartsNothing)
{
    ScriptedDragStarter starter;
    LabelFixture f;
    f.label->setLabel(QStringLiteral("Mono Note"));
    // A pasteboard type alone is not enough to drag. The delegate is not even asked for its bytes,
    // so its log stays empty.
    f.label->setPasteboardDataType(ZCGlobals::shared().moduleRef);
    ostrel_views_test::drag(f.label, {{10, 15}, {40, 15}, {80, 15}});
    EXPECT_TRUE(starter.drags().empty());
    EXPECT_TRUE(f.delegate.empty());
    EXPECT_EQ(f.label->draggingSourceOperationMaskForLocal(true), 0);
    EXPECT_EQ(f.label->draggingSourceOperationMaskForLocal(false), 0);
    // Allowed, but the pointer never travels the start-drag distance: still nothing.
    f.label->setAllowsDragging(true);
    // One pixel short of the distance Qt asks for, read at run time because the platform or the
    // application can change it.
    const int small = QApplication::startDragDistance() - 1;
    ostrel_views_test::drag(f.label, {{10, 15}, {10 + small, 15}});
    EXPECT_TRUE(starter.drags().empty());
}

TEST(ZVLabel, AnIconLabelDrawsTheIconAndNoText)
{
    LabelFixture f;
    f.label->setIconType(2);
    // The reference is taken before the label has text. If text were drawn along with the icon,
    // the second grab would differ from it.
    const QImage iconOnly = ostrel_views_test::grabImage(f.label);
    f.label->setLabel(QStringLiteral("Mono Note"));
    EXPECT_EQ(ostrel_views_test::grabImage(f.label), iconOnly);
    // Icon type 0 means no icon, and the text set earlier shows again.
    f.label->setIconType(0);
    EXPECT_NE(ostrel_views_test::grabImage(f.label), iconOnly);
    // Neither text nor icon: only what the background, border and frame draw.
    LabelFixture empty;
    const QImage plain = ostrel_views_test::grabImage(empty.label);
    empty.label->setSelected(true);
    const QImage framed = ostrel_views_test::grabImage(empty.label);
    EXPECT_TRUE(ostrel_views_test::sameColor(probe(framed, 0, 10), Qt::white, 3));
    EXPECT_FALSE(ostrel_views_test::sameColor(probe(plain, 0, 10), Qt::white, 3));
    // Columns 1 to 92 on a middle row are the same with and without selection, so the frame is one
    // pixel wide at the left edge and leaves the inside unpainted.
    for (int x = 1; x < 99; x += 7) EXPECT_EQ(probe(framed, x, 10), probe(plain, x, 10)) << x;
}

// ---- screenshots ----

int labelTestInkColumns(const QImage& image, int fromY, int toY, const QColor& fill)
{
    // Scans columns from the left and returns the first with a pixel clearly off the fill colour
    // in rows fromY up to, but not including, toY. It returns -1 when there is none, which the
    // lower bound of the caller's check then catches.
    int first = -1;
    for (int x = 0; x < ostrel_views_test::logicalSize(image).width() && first < 0; ++x)
        for (int y = fromY; y < toY; ++y)
            if (!ostrel_views_test::sameColor(probe(image, x, y), fill, 60)) {
                first = x;
                break;
            }
    return first;
}

TEST(ZVLabelShots, ThreeJustificationsWithShadowAndSelectionFrame)
{
    using ostrel_views_test::sameColor;
    QWidget host;
    host.resize(140, 80);
    // The host paints a known colour behind the transparent labels, so whatever differs from it in
    // the shot is text, shadow or frame.
    host.setAutoFillBackground(true);
    QPalette pal = host.palette();
    const QColor fill(90, 96, 110);
    pal.setColor(QPalette::Window, fill);
    host.setPalette(pal);
    const int32_t justifications[3] = {0, ZVLabel::kCenter, ZVLabel::kRight};
    ZVLabel* labels[3];
    for (int i = 0; i < 3; ++i) {
        // Frames count y from the bottom. In a host 80 high the bottoms 55, 31 and 7 give Qt tops
        // of 80 - 55 - 20 = 5, then 29 and 53, and the rows scanned below lie inside those spans.
        labels[i] = new ZVLabel(QRectF(10, 55 - 24 * i, 120, 20), &host);
        labels[i]->setJustification(justifications[i]);
        labels[i]->setLabel(QStringLiteral("Mono Note"));
        labels[i]->setDrawShadow(true);
    }
    labels[1]->setSelected(true);
    const QImage shot = ostrel_views_test::saveShot(&host, QStringLiteral("Label/justifications"));
    // The selected label's white frame, at its corners (y-down: the middle label spans 29 to 49).
    EXPECT_TRUE(sameColor(probe(shot, 10, 29), Qt::white, 3));
    EXPECT_TRUE(sameColor(probe(shot, 129, 48), Qt::white, 3));
    // The same corner of the unselected first label still shows the fill, so the white comes from
    // the selection.
    EXPECT_TRUE(sameColor(probe(shot, 10, 5), fill, 3));
    // Left text starts near the left edge, right text ends near the right one.
    const int leftInk = labelTestInkColumns(shot, 6, 24, fill);
    // The label starts at 10 and a 20-high label insets its text by 2, so the ink is expected
    // about column 12, with room for the shape of the first glyph.
    EXPECT_GE(leftInk, 10);
    EXPECT_LE(leftInk, 16);
    int rightInk = -1;
    // No early exit here: later columns overwrite earlier ones, which leaves the last column with
    // ink. The label ends at 130 and its text 2 before that.
    for (int x = 0; x < ostrel_views_test::logicalSize(shot).width(); ++x)
        for (int y = 54; y < 72; ++y)
            if (!sameColor(probe(shot, x, y), fill, 60)) rightInk = x;
    EXPECT_GE(rightInk, 120);
    EXPECT_LE(rightInk, 129);
    // The shadow puts black beside the light grey text.
    int dark = 0;
    // The fill has a value of 110, so the background cannot count as dark with a limit of 40.
    for (int x = 10; x < 130; ++x)
        for (int y = 5; y < 25; ++y) dark += probe(shot, x, y).value() < 40 ? 1 : 0;
    EXPECT_GT(dark, 10);
    // Repeating the count without shadows must give 0, which shows that the dark pixels came from
    // the shadow and not from the edges of the letters.
    for (ZVLabel* l : labels) l->setDrawShadow(false);
    const QImage plain = ostrel_views_test::grabImage(&host);
    int plainDark = 0;
    for (int x = 10; x < 130; ++x)
        for (int y = 5; y < 25; ++y) plainDark += probe(plain, x, y).value() < 40 ? 1 : 0;
    EXPECT_EQ(plainDark, 0);
}

} // namespace
} // namespace ostrel_views
