/*
 * Checks the behaviour a plain ZVView gives its subclasses: initial values, tags, value
 * conversion, limits, flags, focus and the setters a program uses to push values in. Most cases
 * need only a view without a parent; the focus case needs a shown, active window, because Qt gives
 * keyboard focus only there. Colours and fonts are compared with the manager's entries, so a
 * changed palette does not break these tests, but a view that picks another key does.
 */
#include "views/ZVView.h"

#include "views/support/RecordingDelegate.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace ostrel_views {
namespace {

using ostrel_views_test::RecordingDelegate;

TEST(ZVView, StartsWithTheInitialValuesOfItsTable)
{
    ZVView view;
    ZVViewManager& mgr = ZVViewManager::instance();
    EXPECT_EQ(view.tag(), 0);
    EXPECT_EQ(view.tagIndex(), 0);
    EXPECT_EQ(view.delegate(), nullptr);
    EXPECT_TRUE(view.viewEnabled());
    EXPECT_FALSE(view.readonly());
    EXPECT_FALSE(view.editable());
    // A flag getter returns the bits selected by its mask, not a yes or no: 63 means that the six
    // lowest drawing flags are on and the two above them off.
    EXPECT_EQ(view.drawingFlag(0xff), 63);
    EXPECT_EQ(view.behaviorFlag(0xff), 0);
    EXPECT_FLOAT_EQ(view.cornerRadius(), 5.0f);
    EXPECT_EQ(view.styleArea(), 1);
    EXPECT_EQ(view.borderStyle(), 1u);
    EXPECT_EQ(view.backgroundStyle(), 1u);
    EXPECT_EQ(view.viewStyle(), 1u);
    EXPECT_EQ(view.getValueMode(), 0);
    EXPECT_EQ(view.getSizeMode(), 1);
    EXPECT_EQ(view.mouseable(), 1);
    EXPECT_TRUE(view.needsLayoutRecalc());
    EXPECT_EQ(view.mainColor(), mgr.getColor("z3MainSel"));
    EXPECT_EQ(view.altColor(), mgr.getColor("Gray5Clr"));
    EXPECT_EQ(view.backgroundColor(), mgr.getColor("Gray7Clr"));
    // An invalid QColor means that no colour is set, which differs from black or transparent. The
    // text colour starts the same way.
    EXPECT_FALSE(view.background2Color().isValid());
    EXPECT_EQ(view.borderColor(), mgr.getColor("Gray2Clr"));
    EXPECT_EQ(view.detail1Color(), mgr.getColor("Gray1Clr"));
    EXPECT_EQ(view.detail2Color(), mgr.getColor("Gray1Clr"));
    EXPECT_FALSE(view.textColor().isValid());
    EXPECT_EQ(&view.fontAttrs(), &mgr.getFontAttrs("SuperExt"));
    EXPECT_EQ(view.undoFlags(), 0);
    EXPECT_EQ(view.prevIntValue(), 0);
    EXPECT_EQ(view.prevFloatValueAtIndex(3), 0.0f);
    EXPECT_FALSE(view.prevObjectValue().isValid());
    EXPECT_EQ(view.desc(), QStringLiteral("ZVView"));
}

TEST(ZVView, InitializeAgainResetsTheView)
{
    // initialize() puts back every property changed here, the tag included, so code that calls it
    // again must set its tag and styling afterwards.
    ZVView view;
    view.setTag(9);
    view.setCornerRadius(2);
    view.setAllCornerStyles(1);
    view.clearDrawingFlag(kZVDrawBackground);
    view.initialize();
    EXPECT_EQ(view.tag(), 0);
    EXPECT_FLOAT_EQ(view.cornerRadius(), 5.0f);
    EXPECT_FALSE(view.anyCornerStyle());
    EXPECT_TRUE(view.drawBackground());
}

TEST(ZVView, TagsOfABaseView)
{
    ZVView view;
    view.setTag(12);
    EXPECT_EQ(view.getNumTags(), 1);
    EXPECT_EQ(view.getTagAtIndex(0), 12);
    // An index outside the view's tags answers 0, which is also the tag of a fresh view, so 0
    // alone does not prove that the index was wrong.
    EXPECT_EQ(view.getTagAtIndex(1), 0);
    EXPECT_EQ(view.getTagAtIndex(-1), 0);
    view.setTagIndex(-1);
    EXPECT_EQ(view.reportedTagIndex(), 0);
    view.setTagIndex(4);
    EXPECT_EQ(view.reportedTagIndex(), 4);
}

TEST(ZVView, ValueModeOneIsDecibels)
{
    ZVView view;
    EXPECT_FLOAT_EQ(view.convertExternalValueToInternal(0.37f), 0.37f);
    EXPECT_FLOAT_EQ(view.convertInternalValueToExternal(12.5f), 12.5f);
    // Mode 1 maps an external value v to 10 × log10(v) + 40: 1 gives 40, 10 gives 50, and 30 goes
    // back to 10^(-1) = 0.1. This is ten per decade, while ZVViewManager::dbToAmp uses twenty, so
    // the two cannot replace each other.
    view.setValueMode(1);
    EXPECT_NEAR(view.convertExternalValueToInternal(1.0f), 40.0f, 1e-5);
    EXPECT_NEAR(view.convertExternalValueToInternal(10.0f), 50.0f, 1e-5);
    EXPECT_NEAR(view.convertInternalValueToExternal(30.0f), 0.1f, 1e-6);
    EXPECT_NEAR(view.convertInternalValueToExternal(view.convertExternalValueToInternal(0.5f)), 0.5f, 1e-5);
}

TEST(ZVView, ValidatesMidiStrings)
{
    struct Case {
        const char* text;
        uint32_t maxLength;
        bool valid;
    };
    // A valid string is pairs of hex digits in either case with exactly one space between pairs
    // and none at the end. The limit counts characters, spaces included: "F0 7E 00" has 8, so it
    // passes at 8 and fails at 7. Only the spelling is checked; a message need not end in F7.
    const Case cases[] = {
        {"F0 7E F7", 8, true},  {"F0 7E 00", 8, true},  {"F0 7E 00", 7, false}, {"F07E", 10, false},
        {"F0 7", 10, false},    {"", 10, false},        {"f0", 2, true},        {"F0 7G", 10, false},
        {"F0  7E", 10, false},  {"F0 7E ", 10, false},  {"F0-7E", 10, false},   {"aB cD eF", 8, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZVView::validateMidiString(QString::fromLatin1(c.text), c.maxLength), c.valid) << '"' << c.text << '"';
}

TEST(ZVView, LimitsValuesAndCoordinates)
{
    EXPECT_EQ(ZVView::limitIntValue(5, 0, 3), 3);
    EXPECT_EQ(ZVView::limitIntValue(-2, 0, 3), 0);
    EXPECT_FLOAT_EQ(ZVView::limitFloatValue(1.5f, 0.0f, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(ZVView::limitFloatValue(-0.5f, 0.0f, 1.0f), 0.0f);
    ZVView view(QRectF(0, 0, 50, 20), nullptr);
    // A coordinate may leave the view by up to 100 on either side: x runs from -100 to 50 + 100 =
    // 150, and y from -100 to 20 + 100 = 120.
    EXPECT_FLOAT_EQ(view.limitXValue(-130), -100);
    EXPECT_FLOAT_EQ(view.limitXValue(170), 150);
    EXPECT_FLOAT_EQ(view.limitXValue(20), 20);
    EXPECT_FLOAT_EQ(view.limitYValue(-101), -100);
    EXPECT_FLOAT_EQ(view.limitYValue(121), 120);
}

TEST(ZVView, FlagsStylesAndOpacity)
{
    ZVView view;
    view.setBorderStyle(2);
    // Switching the border on stores style 1 whatever was set before, so the 2 is lost; switching
    // it off stores 0. Code that wants another style must set it after this call.
    view.setDrawBorder(true);
    EXPECT_EQ(view.borderStyle(), 1u);
    view.setDrawBorder(false);
    EXPECT_EQ(view.borderStyle(), 0u);
    view.setBehaviorFlag(kZVEditMode);
    EXPECT_NE(view.behaviorFlag(kZVEditMode), 0);
    view.clearBehaviorFlag(kZVEditMode);
    EXPECT_EQ(view.behaviorFlag(kZVEditMode), 0);

    // A view is opaque only while it draws its background and has square corners. The setters must
    // keep Qt's attribute in step: with it set, Qt does not clear the area before painting, so
    // uncovered corners would show stale pixels.
    EXPECT_TRUE(view.isOpaque());
    EXPECT_TRUE(view.testAttribute(Qt::WA_OpaquePaintEvent));
    view.setBottomLeftCornerStyle(1);
    EXPECT_FALSE(view.isOpaque());
    EXPECT_FALSE(view.testAttribute(Qt::WA_OpaquePaintEvent));
    // The corner is made square again first, so the missing background is the only reason left for
    // the view not to be opaque.
    view.setBottomLeftCornerStyle(0);
    view.setDrawBackground(false);
    EXPECT_FALSE(view.isOpaque());
    EXPECT_FALSE(view.testAttribute(Qt::WA_OpaquePaintEvent));
    view.setBackgroundStyle(3);
    EXPECT_TRUE(view.backgroundGradient());
}

TEST(ZVView, ReadOnlyRefusesTheFocus)
{
    QWidget window;
    window.resize(100, 100);
    auto* a = new ZVView(QRectF(0, 0, 40, 40), &window);
    auto* b = new ZVView(QRectF(50, 50, 40, 40), &window);
    window.show();
    // hasFocus() is true only in the active window, so without this the checks on the first view
    // would fail. The views are children of the window and are deleted with it.
    QApplication::setActiveWindow(&window);
    EXPECT_TRUE(a->acceptsFirstResponder());
    a->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(a->hasFocus());
    EXPECT_TRUE(a->isResponder());
    b->setReadonly(true);
    EXPECT_FALSE(b->acceptsFirstResponder());
    // A click must not get round the refusal, so the view is clicked as a user would do it, not
    // asked through setFocus().
    ostrel_views_test::click(b, QPoint(10, 10));
    QApplication::processEvents();
    EXPECT_FALSE(b->isResponder());
    a->clearFocus();
    QApplication::processEvents();
    EXPECT_FALSE(a->isResponder());
    // Read-only taken on while focused gives the focus up.
    a->setFocus();
    QApplication::processEvents();
    a->setReadonly(true);
    QApplication::processEvents();
    EXPECT_FALSE(a->hasFocus());
}

TEST(ZVView, PushedValuesReportNothing)
{
    // Declared before the view, so it is destroyed after it and the view's delegate pointer stays
    // valid.
    RecordingDelegate delegate;
    ZVView view;
    view.setDelegate(&delegate);
    view.setTag(3);
    view.setIntValue(1);
    view.setFloatValue(0.5f);
    // The arguments are value, then index where there is one, then tag. Tag 3 is this view's own,
    // so the calls do address it and the silence is not due to a wrong tag. A report here could
    // send a pushed value back to the code that pushed it.
    view.setIntValueForTag(2, 3);
    view.setFloatValueForTag(0.25f, 3);
    view.setIntValueIndexForTag(4, 1, 3);
    view.setFloatValueIndexForTag(0.75f, 1, 3);
    view.setObjectValueIndexForTag(QVariant(QStringLiteral("x")), 0, 3);
    view.clearObjectValuesForTag(3);
    EXPECT_TRUE(delegate.empty());
    // isNull() is stricter than comparing with QString(), which an empty string would pass too:
    // the base view offers no text at all.
    EXPECT_TRUE(view.stringValueForIntValue(4).isNull());
    EXPECT_TRUE(view.stringValueForFloatValue(0.5f).isNull());
}

TEST(ZVView, LabelAndKeyViews)
{
    ZVView view, left, right;
    view.setLabel(QStringLiteral("Cutoff"));
    EXPECT_EQ(view.label(), QStringLiteral("Cutoff"));
    EXPECT_EQ(view.basicLabel(), QStringLiteral("Cutoff"));
    // The order is left, right, up, down. A null pointer means no neighbour on that side.
    view.setKeyViews(&left, &right, nullptr, nullptr);
    EXPECT_EQ(view.leftKeyView(), &left);
    EXPECT_EQ(view.rightKeyView(), &right);
    EXPECT_EQ(view.upKeyView(), nullptr);
}

TEST(ZVView, ModifierFlagsFollowTheKitsNumbering)
{
    // The masks are not Qt's bits moved down. Shifting Qt's values right by 8 would be right for
    // Shift and Alt but would swap Control and Meta, so each modifier has to be mapped by itself.
    EXPECT_EQ(zvModifierFlags(Qt::ShiftModifier), 0x20000u);
    EXPECT_EQ(zvModifierFlags(Qt::MetaModifier), 0x40000u);
    EXPECT_EQ(zvModifierFlags(Qt::AltModifier), 0x80000u);
    EXPECT_EQ(zvModifierFlags(Qt::ControlModifier), 0x100000u);
    // Each modifier has its own bit, so combinations add up: 0x20000 + 0x100000 = 0x120000.
    EXPECT_EQ(zvModifierFlags(Qt::ShiftModifier | Qt::ControlModifier), 0x120000u);
    EXPECT_EQ(zvModifierFlags(Qt::NoModifier), 0u);
}

} // namespace
} // namespace ostrel_views
