/*
 * Drives a button with synthetic gestures and pushed values, then checks what its delegate hears,
 * which value it ends with and how it is drawn. The gesture table goes through one helper onto a
 * fresh button per row, and the recording delegate keeps reports as text lines, so comparing the
 * full list also catches reports that should not be there. Further tests cover disabling, groups
 * of related buttons, the texts of the states and the choice of icon and image. The last one
 * paints five buttons on one sheet and probes fixed pixels, so the buttons' places and the probe
 * points have to change together.
 */
#include "views/controls/ZVButton.h"

#include "views/support/PaintRecorder.h"
#include "views/support/RecordingDelegate.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

namespace ostrel_views {
namespace {

using ostrel_views_test::PaintRecorder;
using ostrel_views_test::probe;
using ostrel_views_test::RecordingDelegate;

// Press leaves the button held down, which separates what is reported at the press from what the
// release adds.
enum class ButtonGesture { Click, Press, AltClick, ControlClick, RightClick };

// All gestures land at (20, 10), the middle of the 40 by 20 buttons that the tests hand in.
void buttonTestGesture(ZVButton& b, ButtonGesture g)
{
    const QPoint mid(20, 10);
    switch (g) {
    case ButtonGesture::Click: ostrel_views_test::click(&b, mid); break;
    case ButtonGesture::Press: ostrel_views_test::press(&b, mid); break;
    case ButtonGesture::AltClick: ostrel_views_test::click(&b, mid, Qt::LeftButton, Qt::AltModifier); break;
    case ButtonGesture::ControlClick: ostrel_views_test::click(&b, mid, Qt::LeftButton, Qt::MetaModifier); break;
    case ButtonGesture::RightClick: ostrel_views_test::click(&b, mid, Qt::RightButton); break;
    }
}

TEST(ZVButton, ModesAndGesturesReport)
{
    struct Case {
        int32_t mode;
        int32_t start;
        ButtonGesture gesture;
        std::vector<std::string> reports;
        int32_t end;
    };
    // Mode 0 flips the value at the press: Press and Click give the same report, so the release
    // adds none. Mode 1 is on while held: 1 at the press, 0 at the release, even when it starts at
    // 1. An Alt click asks for the default and leaves the value to the delegate, while Control and
    // right clicks do nothing.
    const std::vector<Case> cases = {
        {0, 0, ButtonGesture::Click, {"viewChangedIntValue 5 1"}, 1},
        {0, 1, ButtonGesture::Click, {"viewChangedIntValue 5 0"}, 0},
        {0, 0, ButtonGesture::Press, {"viewChangedIntValue 5 1"}, 1},
        {1, 0, ButtonGesture::Press, {"viewChangedIntValue 5 1"}, 1},
        {1, 0, ButtonGesture::Click, {"viewChangedIntValue 5 1", "viewChangedIntValue 5 0"}, 0},
        {1, 1, ButtonGesture::Click, {"viewChangedIntValue 5 1", "viewChangedIntValue 5 0"}, 0},
        {0, 0, ButtonGesture::AltClick, {"setDefaultValueForView 5"}, 0},
        {1, 1, ButtonGesture::AltClick, {"setDefaultValueForView 5"}, 1},
        {0, 0, ButtonGesture::ControlClick, {}, 0},
        {1, 0, ButtonGesture::RightClick, {}, 0},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        ZVButton b(QRectF(0, 0, 40, 20), nullptr);
        RecordingDelegate d;
        b.setDelegate(&d);
        b.setTag(5);
        b.setMode(c.mode);
        // Setting the start value is silent; a report from here would show up in the comparison
        // below.
        b.setIntValue(c.start);
        buttonTestGesture(b, c.gesture);
        EXPECT_EQ(d.lines, c.reports) << "case " << i;
        EXPECT_EQ(b.intValue(), c.end) << "case " << i;
    }
}

TEST(ZVButton, DisabledButtonIgnoresClicksAndSwitchesOff)
{
    ZVButton b(QRectF(0, 0, 40, 20), nullptr);
    RecordingDelegate d;
    b.setDelegate(&d);
    b.setIntValue(1);
    b.setViewEnabled(false);
    EXPECT_EQ(b.intValue(), 0);
    buttonTestGesture(b, ButtonGesture::Click);
    buttonTestGesture(b, ButtonGesture::AltClick);
    // Covers the switching off as well as the two clicks: neither is reported.
    EXPECT_TRUE(d.empty());
    EXPECT_EQ(b.intValue(), 0);
}

TEST(ZVButton, DisablingThroughTheBaseSwitchesOff)
{
    // Panels disable their controls as plain views: the button's own rule must still hold.
    ZVButton b(QRectF(0, 0, 40, 20), nullptr);
    RecordingDelegate d;
    b.setDelegate(&d);
    b.setIntValue(1);
    ZVView* view = &b;
    view->setViewEnabled(false);
    EXPECT_FALSE(b.viewEnabled());
    EXPECT_EQ(b.intValue(), 0);
    // Enabling again leaves it off, and switching off reported nothing.
    view->setViewEnabled(true);
    EXPECT_TRUE(b.viewEnabled());
    EXPECT_EQ(b.intValue(), 0);
    EXPECT_TRUE(d.empty());
}

TEST(ZVButton, RadioGroupSwitchesTheOthersOffWithoutReports)
{
    QWidget panel;
    // Declared after the panel, so the buttons are destroyed before it and leave its children;
    // otherwise the panel would delete them as well.
    std::vector<std::unique_ptr<ZVButton>> group;
    RecordingDelegate d;
    for (int i = 0; i < 3; ++i) {
        group.push_back(std::make_unique<ZVButton>(QRectF(i * 50, 0, 40, 20), &panel));
        group.back()->setTag(10 + i);
        group.back()->setDelegate(&d);
    }
    // Links every pair from both sides, so whichever button goes on can reach the other two.
    for (auto& a : group)
        for (auto& b : group)
            if (a != b) a->addRelatedBtn(b.get());
    group[0]->setIntValue(1);
    ostrel_views_test::click(group[1].get(), QPoint(20, 10));
    // Button 10 goes off in the same click, but only the clicked button reports.
    EXPECT_EQ(d.lines, std::vector<std::string>{"viewChangedIntValue 11 1"});
    EXPECT_EQ(group[0]->intValue(), 0);
    EXPECT_EQ(group[1]->intValue(), 1);
    // Pushed: the group follows, nobody reports.
    d.clear();
    // The value comes first and the tag second: 12 is the third button's own tag.
    group[2]->setIntValueForTag(1, 12);
    EXPECT_TRUE(d.empty());
    EXPECT_EQ(group[1]->intValue(), 0);
    EXPECT_EQ(group[2]->intValue(), 1);
    // Clicking the one that is on leaves the whole group off.
    ostrel_views_test::click(group[2].get(), QPoint(20, 10));
    // The group allows at most one button on but does not insist on one, so a click on the active
    // button simply flips it off.
    for (auto& b : group) EXPECT_EQ(b->intValue(), 0);
    // A member that goes away is dropped from the others' groups.
    group[0].reset();
    // Switching on goes through the related buttons, so an entry left over for the destroyed one
    // would be used here.
    group[1]->setIntValue(1);
    EXPECT_EQ(group[2]->intValue(), 0);
}

TEST(ZVButton, ValuesOtherThanZeroAndOneAreOnAndRepaintOnlyOnChange)
{
    ZVButton b(QRectF(0, 0, 40, 20), nullptr);
    PaintRecorder paints(&b);
    b.setIntValue(5);
    // Values are reduced to 0 or 1 when stored, so 5 reads back as 1.
    EXPECT_EQ(b.intValue(), 1);
    EXPECT_EQ(paints.count(), 1);
    paints.reset();
    b.setIntValue(1);
    // Minus three counts as on too, and the button is on already, so there is nothing to repaint.
    b.setIntValue(-3);
    EXPECT_EQ(paints.count(), 0);
    // Still the value before the one real change; setting an equal value does not move it on.
    EXPECT_EQ(b.prevIntValue(), 0);
    EXPECT_EQ(b.undoFlags(), 9);
    EXPECT_EQ(b.styleScope(), 2);
}

TEST(ZVButton, TextsOfItsStates)
{
    ZVButton b(QRectF(0, 0, 40, 20), nullptr);
    EXPECT_EQ(b.stringValueForIntValue(1), QStringLiteral("on"));
    EXPECT_EQ(b.stringValueForIntValue(0), QStringLiteral("off"));
    b.setLabel(QStringLiteral("Mute"));
    // Any value but 0 picks the text for on, here the label itself.
    EXPECT_EQ(b.stringValueForIntValue(7), QStringLiteral("Mute"));
    EXPECT_EQ(b.stringValueForIntValue(0), QStringLiteral("Mute off"));
    b.setOffLabel(QStringLiteral("Loud"));
    // An off text of its own takes the place of the label with " off" added.
    EXPECT_EQ(b.stringValueForIntValue(0), QStringLiteral("Loud"));
    EXPECT_EQ(b.currentText(), QStringLiteral("Loud"));
    b.setLabel(QString());
    // The off text is still set and the button is off, yet without a label no text is shown.
    EXPECT_TRUE(b.currentText().isEmpty());
}

TEST(ZVButton, IconPlaceAndImageChoice)
{
    ZVButton b(QRectF(0, 0, 40, 20), nullptr);
    // Fits a 15 by 15 icon centred in the button: (40 - 15) / 2 = 12.5 and (20 - 15) / 2 = 2.5.
    EXPECT_EQ(b.iconPosition(), QPointF(12.5, 2.5));
    b.setupAsCheckbox();
    EXPECT_EQ(b.iconPosition(), QPointF(0, 0));
    EXPECT_EQ(b.onIconType(), 20u);
    EXPECT_FALSE(b.drawBorder());
    b.setTopLeftCornerStyle(1);
    // The corner style shifts the check box's icon 3 to the right and leaves its height alone.
    EXPECT_EQ(b.iconPosition(), QPointF(3, 0));

    b.setOffImageId(12);
    b.setIntValue(1);
    EXPECT_EQ(b.currentImageId(), 12u);  // on without an on image: the off image
    b.setOnImageId(13);
    EXPECT_EQ(b.currentImageId(), 13u);
    b.setDisabledImageId(14);
    // The qualified call runs the base's version directly, past the button's own. The disabled
    // image has to win over the on and off images.
    b.ZVView::setViewEnabled(false);
    EXPECT_EQ(b.currentImageId(), 14u);
}

TEST(ZVButton, PicturesOffOnDisabledAndAsCheckBox)
{
    QWidget sheet;
    sheet.resize(220, 30);
    sheet.setAutoFillBackground(true);
    // Declared after the sheet, so the buttons are gone before their parent is destroyed.
    ZVButton off(QRectF(5, 5, 40, 20), &sheet), on(QRectF(55, 5, 40, 20), &sheet),
        disabled(QRectF(105, 5, 40, 20), &sheet), check(QRectF(155, 5, 20, 20), &sheet),
        checkOn(QRectF(185, 5, 20, 20), &sheet);
    for (ZVButton* b : {&off, &on, &disabled}) b->setLabel(QStringLiteral("Mute"));
    on.setIntValue(1);
    disabled.setIntValue(1);
    // The button was on; disabling switches it off, so its fill is expected to be as grey as that
    // of the off button.
    disabled.setViewEnabled(false);
    check.setupAsCheckbox();
    checkOn.setupAsCheckbox();
    check.setDetail1Color(QColor(255, 0, 0));
    check.setDetail2Color(QColor(0, 0, 255));
    checkOn.setDetail1Color(QColor(255, 0, 0));
    checkOn.setDetail2Color(QColor(0, 0, 255));
    checkOn.setIntValue(1);
    const QImage shot = ostrel_views_test::saveShot(&sheet, QStringLiteral("Button/off-on-disabled-checkbox"));
    // On: the embossed fill in the main colour (an orange) shows inside; off and disabled keep the
    // grey background.
    const QColor onInside = probe(shot, 55 + 5, 12), offInside = probe(shot, 5 + 5, 12),
                 disabledInside = probe(shot, 105 + 5, 12);
    // The hue may lie between 28 and 52, and the saturation check after it rules out a grey, whose
    // hue would mean nothing.
    EXPECT_NEAR(onInside.hsvHue(), 40, 12) << onInside.name().toStdString();
    EXPECT_GT(onInside.hsvSaturationF(), 0.2);
    EXPECT_LT(offInside.hsvSaturationF(), 0.15) << offInside.name().toStdString();
    EXPECT_LT(disabledInside.hsvSaturationF(), 0.15);
    // The check box's diamond: the first detail colour when on, the second when off.
    auto countNear = [&shot](int x0, QColor c) {
        // Counts pixels near the colour in the 20 by 20 square of one check box, with a tolerance
        // of 30 for blended edges.
        int n = 0;
        for (int x = x0; x < x0 + 20; ++x)
            for (int y = 5; y < 25; ++y) n += ostrel_views_test::sameColor(probe(shot, x, y), c, 30) ? 1 : 0;
        return n;
    };
    EXPECT_GT(countNear(155, QColor(0, 0, 255)), 5);
    // The off box must not show the on colour at all, while a handful of matching pixels is enough
    // to prove a diamond was drawn.
    EXPECT_EQ(countNear(155, QColor(255, 0, 0)), 0);
    EXPECT_GT(countNear(185, QColor(255, 0, 0)), 5);
}

} // namespace
} // namespace ostrel_views
