// The number box: typed entry (kept apart until committed, signs, decimals beyond the precision
// dropped, Backspace, Escape, the bracket steps), note-name entry, drags by mode, range and
// modifiers, the double click, read-only boxes, and the box drawn in its states.

#include "views/controls/ZVNumberBox.h"

#include "views/support/RecordingDelegate.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <cctype>
#include <limits>
#include <string>
#include <vector>

namespace ostrel_views {
namespace {

using ostrel_views_test::RecordingDelegate;
using ostrel_views_test::probe;

// A parent that records the keys the box passed on.
class NumberBoxKeySink : public QWidget {
public:
    // Keys in order of arrival. Qt hands a key press to the parent when the child ignores it, so
    // an entry here means the box did not consume that key.
    std::vector<int> keys;

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        // QTest::keyClick with a modifier also sends a press of the modifier key itself; these are
        // left out so that the list holds just the keys a test meant to send. The base handler is
        // not called, so the event stops here.
        if (e->key() != Qt::Key_Meta && e->key() != Qt::Key_Control) keys.push_back(e->key());
    }
};

// A shown host with one 40 × 20 box at the bottom-left corner (Qt y = 20 - y), focused.
struct NumberBoxFixture {
    // Declared before the host so that it is destroyed after it: the host deletes the box as its
    // child, and the box's delegate is still alive at that moment.
    RecordingDelegate delegate;
    NumberBoxKeySink host;
    // Owned by the host through Qt's parent and child relation; the fixture never deletes it.
    ZVNumberBox* box;
    explicit NumberBoxFixture(bool focus = true)
    {
        host.resize(60, 20);
        box = new ZVNumberBox(QRectF(0, 0, 40, 20), &host);
        // The tag comes back as the number after the message name in each report, as in
        // "viewChangedIntValue 7 -5".
        box->setTag(7);
        box->setDelegate(&delegate);
        host.show();
        // A widget gets the keyboard focus only in an active window, so without this wait
        // hasFocus() in focusBox() could be false. Tests that use the mouse alone pass false and
        // skip the wait.
        if (focus) {
            QApplication::setActiveWindow(&host);
            EXPECT_TRUE(QTest::qWaitForWindowActive(&host));
        }
    }
    void focusBox()
    {
        box->setFocus();
        EXPECT_TRUE(box->hasFocus());
    }
};

// Types a sequence: '\r' Return, '\3' Enter, '\x1b' Escape, '\b' Backspace, '\x7f' forward
// delete, '\t' Tab; every other character as itself.
void numberBoxType(QWidget* w, const std::string& text)
{
    // In the case strings a hex escape takes in any hex digits that follow it, so "\x1b" and
    // "\x7f" have to stand last: "\x1b5" would be one character, not Escape and then 5.
    for (char c : text) {
        switch (c) {
        case '\r': QTest::keyClick(w, Qt::Key_Return); break;
        case '\3': QTest::keyClick(w, Qt::Key_Enter); break;
        case '\x1b': QTest::keyClick(w, Qt::Key_Escape); break;
        case '\b': QTest::keyClick(w, Qt::Key_Backspace); break;
        case '\x7f': QTest::keyClick(w, Qt::Key_Delete); break;
        case '\t': QTest::keyClick(w, Qt::Key_Tab); break;
        // The char overload sends the character as the event's text as well as a key code. 'G' and
        // 'g' thus share one key code and differ in their text.
        default: QTest::keyClick(w, c); break;
        }
    }
}

TEST(ZVNumberBox, ANewBoxIsAnIntegerBox)
{
    ZVNumberBox box;
    EXPECT_EQ(box.mode(), 1);
    EXPECT_EQ(box.bindingMode(), 1);
    EXPECT_EQ(box.displayMode(), 1);
    EXPECT_EQ(box.precision(), 2);
    // Later tests that set no bounds lean on these defaults: a typed 500 ends at 127, and the step
    // down at -10 stays at -10.
    EXPECT_FLOAT_EQ(box.minValue(), -10);
    EXPECT_FLOAT_EQ(box.maxValue(), 127);
    EXPECT_EQ(box.dragIncrement(), 4);
    EXPECT_FLOAT_EQ(box.valueIncrement(), 1);
    EXPECT_EQ(box.valueYOffset(), 1);
    EXPECT_EQ(box.octave(), 3);
    EXPECT_EQ(box.styleScope(), 10);
    EXPECT_EQ(box.backgroundColor(), ZVViewManager::instance().getColor("z3ModStdBg"));
    // Compares addresses, not contents: the box must refer to the manager's own font attributes
    // rather than hold a copy.
    EXPECT_EQ(&box.fontAttrs(), &ZVViewManager::instance().getFontAttrs("ZVMedFont"));

    box.setFloatValue(3.7f);
    box.setMode(2);
    EXPECT_EQ(box.dragIncrement(), 1);
    // The step is one unit of the last decimal: precision 2 gives 0.01, and precision 4 below
    // gives 0.0001.
    EXPECT_FLOAT_EQ(box.valueIncrement(), 0.01f);
    box.setPrecision(4);
    EXPECT_FLOAT_EQ(box.valueIncrement(), 0.0001f);
    box.setMode(1);
    EXPECT_FLOAT_EQ(box.floatValue(), 3.0f);  // integer mode truncates
    box.setFloatValue(500);                   // set values are never clamped
    EXPECT_FLOAT_EQ(box.floatValue(), 500);
    box.setBindingMode(2);
    EXPECT_EQ(box.bindingMode(), 2);
}

TEST(ZVNumberBox, TypedEntry)
{
    struct Case {
        const char* name;
        int32_t mode;
        int32_t precision;
        float start;
        std::string keys;
        // Compared only when the entry is closed; rows that end with an entry still open are
        // judged by the text shown.
        float stored;
        const char* shown;
        // The complete list of delegate calls in order. An empty list means that the keys must
        // cause no call at all.
        std::vector<std::string> reports;
        bool entryPending;
    };
    // Decimals are cut and not rounded, so 1.99 at precision 1 gives 1.9. Two Backspaces turn 12.5
    // into 1 and a third leaves 0.00, so the point takes no keystroke of its own. A bracket step
    // reports at once, even when the bound keeps the value at -10, but during an entry it moves
    // only the typed number: 8 becomes 9 while nothing is reported.
    const Case cases[] = {
        {"decimals beyond the precision are dropped", 2, 2, 0, "1.234\r", 1.23f, "1.23",
         {"viewChangedFloatValue 7 1.23"}, false},
        {"one decimal", 2, 1, 0, "1.99\r", 1.9f, "1.9", {"viewChangedFloatValue 7 1.9"}, false},
        {"a negative integer", 1, 2, 0, "-5\r", -5, "-5", {"viewChangedIntValue 7 -5"}, false},
        {"a negative float", 2, 2, 0, "-2.5\r", -2.5f, "-2.50", {"viewChangedFloatValue 7 -2.5"}, false},
        {"minus alone in a float box is no number", 2, 2, 3, "-\r", 3, "3.00", {}, false},
        {"minus alone in an integer box is no number", 1, 2, 3, "-\r", 3, "3", {}, false},
        {"minus twice toggles the sign", 1, 2, 0, "-5-\r", 5, "5", {"viewChangedIntValue 7 5"}, false},
        {"clamped when committed", 1, 2, 0, "500\r", 127, "127", {"viewChangedIntValue 7 127"}, false},
        {"Enter commits", 1, 2, 0, "42\3", 42, "42", {"viewChangedIntValue 7 42"}, false},
        {"Backspace removes the last typed digit", 2, 2, 0, "12.5\b\b", 0, "1.00", {}, true},
        {"and then the rest", 2, 2, 0, "12.5\b\b\b", 0, "0.00", {}, true},
        {"Backspace without an entry starts an empty one", 1, 2, 9, "\b", 9, "0", {}, true},
        {"Escape drops the entry", 1, 2, 42, "77\x1b", 42, "42", {}, false},
        {"forward delete drops it too", 1, 2, 42, "77\x7f", 42, "42", {}, false},
        {"a point starts a float entry", 2, 2, 0, ".5\r", 0.5f, "0.50", {"viewChangedFloatValue 7 0.5"}, false},
        {"a point in an integer entry refuses it", 1, 2, 0, "1.5\r", 0, "0", {}, false},
        {"[ at the lower bound still reports", 1, 2, -10, "[", -10, "-10", {"viewChangedIntValue 7 -10"}, false},
        {"] steps up and reports", 1, 2, 5, "]", 6, "6", {"viewChangedIntValue 7 6"}, false},
        {"] during an entry changes the entry only", 1, 2, 5, "8]", 5, "9", {}, true},
        {"Tab commits", 1, 2, 0, "8\t", 8, "8", {"viewChangedIntValue 7 8"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new box and delegate for each row, so that no entry, sign or report carries over from
        // the row before.
        NumberBoxFixture f;
        f.box->setMode(c.mode);
        f.box->setPrecision(c.precision);
        // Setting the value from code must not report; the rows with an empty report list would
        // fail if it did.
        f.box->setFloatValue(c.start);
        f.focusBox();
        numberBoxType(f.box, c.keys);
        EXPECT_EQ(f.box->entryActive(), c.entryPending);
        if (!c.entryPending) {
            EXPECT_FLOAT_EQ(f.box->floatValue(), c.stored);
        }
        EXPECT_EQ(f.box->displayText().trimmed().toStdString(), c.shown);
        EXPECT_EQ(f.delegate.lines, c.reports);
        // Only the row with Tab may let a key through to the host. In the others the box has to
        // consume each key, including the ones that end or refuse an entry.
        EXPECT_TRUE(f.host.keys.empty() || c.keys.find('\t') != std::string::npos);
    }
}

// What a typed entry commits in a box of 5 to 500 (the transport's tempo box) holding 120: the
// sign belongs to the typed value, the bounds apply to the signed value, and an entry that is no
// number leaves the old value without a report. Nothing of a sign outlives the commit.
TEST(ZVNumberBox, TypedEntriesCommitTheirSignedValueClampedOrNothing)
{
    struct Case {
        int32_t mode;
        std::string keys;
        float stored;
        const char* shown;
        const char* report;  // none: nothing reported
    };
    // The sign is applied before the bounds: -7 is below 5 and becomes 5, whereas clamping 7 first
    // and negating it would store -7, outside the range. A minus after digits toggles the sign, so
    // "12-" is -12 and ends at 5, and "-12-" is 12. Two minuses with no digit between them spoil
    // the entry, so "--7" leaves 120.
    const Case cases[] = {
        {2, "-7\r", 5, "5.00", "viewChangedFloatValue 7 5"},
        {2, "-700\r", 5, "5.00", "viewChangedFloatValue 7 5"},
        {2, "7\r", 7, "7.00", "viewChangedFloatValue 7 7"},
        {2, "700\r", 500, "500.00", "viewChangedFloatValue 7 500"},
        {2, "12-\r", 5, "5.00", "viewChangedFloatValue 7 5"},
        {2, "-12-\r", 12, "12.00", "viewChangedFloatValue 7 12"},
        {2, "98.5\t", 98.5f, "98.50", "viewChangedFloatValue 7 98.5"},
        {1, "-7\r", 5, "5", "viewChangedIntValue 7 5"},
        {1, "-0\r", 5, "5", "viewChangedIntValue 7 5"},
        {2, "1e9\r", 120, "120.00", nullptr},
        {2, "abc\r", 120, "120.00", nullptr},
        {2, "--\r", 120, "120.00", nullptr},
        {2, "--7\r", 120, "120.00", nullptr},
        {2, "-\r", 120, "120.00", nullptr},
        {2, ".\r", 120, "120.00", nullptr},
        {2, "9 0\r", 120, "120.00", nullptr},
        {1, "1.5\r", 120, "120", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + c.keys);
        NumberBoxFixture f;
        f.box->setMode(c.mode);
        f.box->setMinValue(5);
        f.box->setMaxValue(500);
        f.box->setFloatValue(120);
        f.focusBox();
        numberBoxType(f.box, c.keys);
        // Each row ends in Return or Tab, which must close the entry even when its text is
        // refused.
        EXPECT_FALSE(f.box->entryActive());
        EXPECT_FALSE(f.box->negate()) << "no sign is left over";
        EXPECT_FLOAT_EQ(f.box->floatValue(), c.stored);
        EXPECT_EQ(f.box->displayText().trimmed().toStdString(), c.shown);
        // A null report has to become an empty list here, because a std::string must not be built
        // from a null pointer.
        EXPECT_EQ(f.delegate.lines, c.report ? std::vector<std::string>{c.report} : std::vector<std::string>{});
        // A letter that opens no entry goes on to the window, as any key the box does not know;
        // once an entry is open, letters stay in the box.
        const bool opensWithALetter = std::isalpha(static_cast<unsigned char>(c.keys[0])) != 0;
        EXPECT_TRUE(opensWithALetter || f.host.keys.empty() || c.keys.find('\t') != std::string::npos)
            << "letters typed into an entry never reach the window";
        // A value set afterwards is shown as set: no sign of the entry turns it round.
        f.box->setFloatValue(42);
        EXPECT_FLOAT_EQ(f.box->floatValue(), 42);
    }
}

// Binding mode 0 follows the box's own mode, 1 reports an integer and 2 a float. A float box bound
// as integer therefore reports 12 for a typed 12.5.
TEST(ZVNumberBox, ReportsFollowTheBindingMode)
{
    struct Case {
        int32_t mode, binding;
        const char* expected;
    };
    const Case cases[] = {{1, 0, "viewChangedIntValue 7 12"},
                          {2, 0, "viewChangedFloatValue 7 12.5"},
                          {2, 1, "viewChangedIntValue 7 12"},
                          {1, 2, "viewChangedFloatValue 7 12"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        NumberBoxFixture f;
        f.box->setMode(c.mode);
        f.box->setBindingMode(c.binding);
        f.focusBox();
        // Only the float rows type a point, since an integer box refuses an entry that has one and
        // would report nothing.
        numberBoxType(f.box, c.mode == 2 ? "12.5\r" : "12\r");
        EXPECT_EQ(f.delegate.lines, std::vector<std::string>{c.expected});
    }
}

TEST(ZVNumberBox, LosingTheFocusCommitsTheEntry)
{
    NumberBoxFixture f;
    auto* other = new QWidget(&f.host);
    other->setFocusPolicy(Qt::StrongFocus);
    // The box ends at x = 40 and the host at 60, so this widget sits beside the box and does not
    // cover it.
    other->setGeometry(45, 0, 10, 10);
    other->show();
    f.focusBox();
    numberBoxType(f.box, "33");
    // Typing alone reports nothing, so the report checked below can come only from the loss of the
    // focus.
    EXPECT_TRUE(f.delegate.empty());
    // Qt sends the focus-out event within this call, so the commit can be checked at once, without
    // running the event loop.
    other->setFocus();
    EXPECT_EQ(f.delegate.lines, std::vector<std::string>{"viewChangedIntValue 7 33"});
    EXPECT_FLOAT_EQ(f.box->floatValue(), 33);
}

TEST(ZVNumberBox, KeysTheBoxDoesNotKnowGoToTheParent)
{
    NumberBoxFixture f;
    f.focusBox();
    QTest::keyClick(f.box, Qt::Key_X);
    QTest::keyClick(f.box, Qt::Key_Up);
    QTest::keyClick(f.box, Qt::Key_F1);
    // The order is checked as well as the keys. None of the three may open an entry either, or a
    // later Return would commit something the user never typed.
    EXPECT_EQ(f.host.keys, (std::vector<int>{Qt::Key_X, Qt::Key_Up, Qt::Key_F1}));
    EXPECT_FALSE(f.box->entryActive());
    // A digit with a control key goes to the base, and on to the parent.
    QTest::keyClick(f.box, Qt::Key_5, Qt::MetaModifier);
    EXPECT_FALSE(f.box->entryActive());
    // Only the last key is compared, because the list still holds the three from above.
    EXPECT_EQ(f.host.keys.back(), int(Qt::Key_5));
    // Escape and Return go on as well when the box is told to pass them.
    f.box->setPassUpReturnAndEscape(true);
    // Return has two effects here: it commits the 4, which gives the report below, and it still
    // reaches the host.
    numberBoxType(f.box, "4\r");
    EXPECT_EQ(f.host.keys.back(), int(Qt::Key_Return));
    EXPECT_EQ(f.delegate.lines, std::vector<std::string>{"viewChangedIntValue 7 4"});
}

TEST(ZVNumberBox, NoteNameEntry)
{
    struct Case {
        const char* name;
        float start;
        std::string keys;
        float stored;
        const char* shown;
        int32_t octave;
    };
    // A note's number is (octave + 2) * 12 plus its semitone, so C3 is 60 and Eb4 is 6 * 12 + 3 =
    // 75. A part that is not typed comes from the start value: "G" at 60 keeps octave 3 and gives
    // 67. G with octave 9 would be 139, so it is clamped to 127, which shows as G8 while octave()
    // keeps the typed 9. Two minuses from octave 3 end on 2, not back on 3.
    const Case cases[] = {
        {"letter, flat and octave", 60, "eb4\r", 75, "Eb4", 4},
        {"a second b after a letter is B again", 60, "ebb\r", 71, "B3", 3},
        {"minus then one is octave -1", 60, "c-1\r", 12, "C-1", -1},
        {"minus at octave 5 is -2", 84, "-\r", 0, "C-2", -2},
        {"minus again makes it positive", 60, "--\r", 48, "C2", 2},
        {"upper-case letters", 60, "G\r", 67, "G3", 3},
        {"clamped to the bounds when committed", 127, "9\r", 127, "G8", 9},
        {"Return alone commits the value as it was", 61, "\r", 61, "Db3", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NumberBoxFixture f;
        f.box->setDisplayMode(2);
        f.box->setFloatValue(c.start);
        f.focusBox();
        numberBoxType(f.box, c.keys);
        EXPECT_EQ(f.box->octave(), c.octave);
        EXPECT_FLOAT_EQ(f.box->floatValue(), c.stored);
        EXPECT_EQ(f.box->displayText().toStdString(), c.shown);
        // Exactly one report for each row, also for Return alone, where the value has not changed.
        EXPECT_EQ(f.delegate.lines,
                  std::vector<std::string>{"viewChangedIntValue 7 " + std::to_string(int(c.stored))});
    }

    // Escape drops a note entry; Backspace is ignored there; Tab goes on.
    NumberBoxFixture f;
    f.box->setDisplayMode(2);
    f.box->setFloatValue(60);
    f.focusBox();
    numberBoxType(f.box, "e\b");
    // The E is shown with octave 3, taken from the value 60, although nothing has been committed
    // yet.
    EXPECT_EQ(f.box->displayText(), "E3");
    numberBoxType(f.box, "\x1b");
    // The note shown is again that of the stored value 60, which the dropped entry never touched.
    EXPECT_EQ(f.box->displayText(), "C3");
    EXPECT_TRUE(f.delegate.empty());
}

TEST(ZVNumberBox, Drags)
{
    struct Case {
        const char* name;
        int32_t mode;
        float min, max;
        float start;
        int32_t display;
        // Qt's y grows downwards, so a smaller y is a drag upwards and raises the value.
        std::vector<QPoint> path;  // Qt points; the press at the first
        Qt::KeyboardModifiers modifiers;
        std::vector<std::string> reports;
    };
    const QPoint p0(20, 10);
    // Each move reports and so does the release, which is why the last line of a list appears
    // twice and a click without movement gives one line. From (20, 10) to (23, 2) the 8 pixels
    // upwards beat the 3 to the right, and 8 / 4 makes 2 steps. With note names the axes differ:
    // 30 pixels up are 3 semitones, 15 to the right are 12.
    const Case cases[] = {
        {"integer: 4 pixels a step", 1, -10, 127, 0, 1, {p0, {24, 10}, {28, 10}}, Qt::NoModifier,
         {"viewChangedIntValue 7 1", "viewChangedIntValue 7 2", "viewChangedIntValue 7 2"}},
        {"the larger axis wins", 1, -10, 127, 0, 1, {p0, {23, 2}}, Qt::NoModifier,
         {"viewChangedIntValue 7 2", "viewChangedIntValue 7 2"}},
        {"clamped at the top", 1, -10, 127, 125, 1, {p0, {40, 10}}, Qt::NoModifier,
         {"viewChangedIntValue 7 127", "viewChangedIntValue 7 127"}},
        {"float 0 to 100: 1 a pixel", 2, 0, 100, 50, 1, {p0, {20, 9}, {20, 7}}, Qt::NoModifier,
         {"viewChangedFloatValue 7 51", "viewChangedFloatValue 7 53", "viewChangedFloatValue 7 53"}},
        {"with Shift 0.1", 2, 0, 100, 50, 1, {p0, {20, 7}}, Qt::ShiftModifier,
         {"viewChangedFloatValue 7 50.3", "viewChangedFloatValue 7 50.3"}},
        {"with Shift and Alt 0.01", 2, 0, 100, 50, 1, {p0, {20, 7}}, Qt::ShiftModifier | Qt::AltModifier,
         {"viewChangedFloatValue 7 50.03", "viewChangedFloatValue 7 50.03"}},
        {"0 to 1: 0.01 whatever the modifiers", 2, 0, 1, 0.5f, 1, {p0, {20, 7}}, Qt::ShiftModifier,
         {"viewChangedFloatValue 7 0.53", "viewChangedFloatValue 7 0.53"}},
        {"note names: 30 up is 3 semitones", 1, -10, 127, 60, 2, {p0, {20, -20}}, Qt::NoModifier,
         {"viewChangedIntValue 7 63", "viewChangedIntValue 7 63"}},
        {"note names: 15 right is an octave", 1, -10, 127, 60, 2, {p0, {35, 10}}, Qt::NoModifier,
         {"viewChangedIntValue 7 72", "viewChangedIntValue 7 72"}},
        {"a click without movement reports the value", 1, -10, 127, 9, 1, {p0}, Qt::NoModifier,
         {"viewChangedIntValue 7 9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NumberBoxFixture f(false);
        f.box->setMode(c.mode);
        f.box->setMinValue(c.min);
        f.box->setMaxValue(c.max);
        f.box->setFloatValue(c.start);
        f.box->setDisplayMode(c.display);
        ostrel_views_test::drag(f.box, c.path, Qt::LeftButton, c.modifiers);
        EXPECT_EQ(f.delegate.lines, c.reports);
    }
}

// Values no box can hold (a damaged project, a runaway controller) show as the nearest
// integer, and a click reports a value inside the box's bounds.
TEST(ZVNumberBox, ValuesBeyondAnIntegerShowSaturatedAndClicksStayInBounds)
{
    struct Case {
        const char* name;
        float pushed;
        const char* shown;
        const char* report;
    };
    // 2^31 is one more than the largest 32-bit integer, and in C++ converting a float that is out
    // of range, or NaN, to an integer is undefined, so the box has to saturate before it converts.
    // The text follows the integer limits and the click follows the box's bounds: NaN shows as 0
    // but reports -10.
    const Case cases[] = {
        {"NaN", std::numeric_limits<float>::quiet_NaN(), "0", "viewChangedIntValue 7 -10"},
        {"2^31", 2147483648.0f, "2147483647", "viewChangedIntValue 7 127"},
        {"-3e9", -3e9f, "-2147483648", "viewChangedIntValue 7 -10"},
        {"infinity", std::numeric_limits<float>::infinity(), "2147483647", "viewChangedIntValue 7 127"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NumberBoxFixture f(false);
        f.box->setFloatValue(c.pushed);
        EXPECT_EQ(f.box->displayText().trimmed().toStdString(), c.shown);
        // A path of one point is a press and a release without movement, which reports the value
        // as it stands after clamping.
        ostrel_views_test::drag(f.box, {QPoint(20, 10)}, Qt::LeftButton, Qt::NoModifier);
        EXPECT_EQ(f.delegate.lines, std::vector<std::string>{c.report});
    }
}

// A minus typed and then dropped with Escape (or forward delete) takes its sign with it; a
// value pushed after a committed negative entry shows with its own sign.
TEST(ZVNumberBox, ADroppedEntryLeavesNoSignBehind)
{
    struct Case {
        const char* name;
        std::string keys;
        // Sets 5 from code after the keys. The -7 committed before lies within the default bounds,
        // so a sign kept from it would turn the 5 into -5.
        bool pushAfter;
        const char* shown;
        const char* report;
    };
    const Case cases[] = {
        {"minus then Escape", "-\x1b", false, "5", "viewChangedIntValue 7 5"},
        {"minus, digits, Escape", "-3\x1b", false, "5", "viewChangedIntValue 7 5"},
        {"minus then forward delete", "-\x7f", false, "5", "viewChangedIntValue 7 5"},
        {"a committed negative, then 5 pushed", "-7\r", true, "5", "viewChangedIntValue 7 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NumberBoxFixture f;
        f.box->setFloatValue(5);
        f.focusBox();
        numberBoxType(f.box, c.keys);
        if (c.pushAfter)
            f.box->setFloatValue(5);
        EXPECT_EQ(f.box->displayText().trimmed().toStdString(), c.shown);
        // Drops the report of the committed -7, so that only the click's report is compared.
        f.delegate.lines.clear();
        // The click makes the box report its value, which shows that the sign is gone from the
        // value as well as from the text.
        ostrel_views_test::drag(f.box, {QPoint(20, 10)}, Qt::LeftButton, Qt::NoModifier);
        EXPECT_EQ(f.delegate.lines, std::vector<std::string>{c.report});
    }
}

TEST(ZVNumberBox, DoubleClickSwitchesTheDisplayOnlyWhereAllowed)
{
    NumberBoxFixture f(false);
    f.box->setFloatValue(60);
    // A new box does not allow note names, so this first double click must leave the display at 1.
    QTest::mouseDClick(f.box, Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
    EXPECT_EQ(f.box->displayMode(), 1);
    f.box->setAllowNoteNameMode(true);
    QTest::mouseDClick(f.box, Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
    EXPECT_EQ(f.box->displayMode(), 2);
    EXPECT_EQ(f.box->displayText(), "C3");
    QTest::mouseDClick(f.box, Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
    EXPECT_EQ(f.box->displayMode(), 1);
    // Switching changes how the number is shown, not the number: 60 and C3 are the same value.
    EXPECT_FLOAT_EQ(f.box->floatValue(), 60);
}

TEST(ZVNumberBox, AReadOnlyBoxIgnoresClicksDragsAndTheFocus)
{
    NumberBoxFixture f;
    f.box->setReadonly(true);
    f.box->setFloatValue(5);
    // In a writable integer box these 20 pixels would be 5 steps and take the value from 5 to 10.
    ostrel_views_test::drag(f.box, {{20, 10}, {40, 10}});
    f.box->setFocus();
    // The fixture has made the window active, so a missing focus here is due to the box refusing
    // it and not to an inactive window.
    EXPECT_FALSE(f.box->hasFocus());
    EXPECT_FALSE(f.box->isResponder());
    EXPECT_TRUE(f.delegate.empty());
    EXPECT_FLOAT_EQ(f.box->floatValue(), 5);
}

TEST(ZVNumberBox, AContextualClickOpensTheMenuAndChangesNothing)
{
    NumberBoxFixture f(false);
    f.box->setFloatValue(5);
    ostrel_views_test::drag(f.box, {{20, 10}, {40, 10}}, Qt::RightButton);
    // On macOS Qt reports the Control key as Meta, so this is the Control-click, which has to act
    // like the right button above and not as a drag of 5 steps.
    ostrel_views_test::drag(f.box, {{20, 10}, {40, 10}}, Qt::LeftButton, Qt::MetaModifier);
    EXPECT_TRUE(f.delegate.empty());
    EXPECT_FLOAT_EQ(f.box->floatValue(), 5);
}

// ---- screenshots ----

// The columns of a grab that hold pixels other than the fill colour sampled at a point.
int numberBoxInkColumns(const QImage& image, QPoint fillAt, int fromX, int toX)
{
    // The point has to lie clear of the text, or the colour of the ink would be taken for the
    // fill. The callers use the left side, since the text is right-aligned.
    const QColor fill = probe(image, fillAt);
    int columns = 0;
    // toX is not included. The 4 rows at the top and the bottom are skipped so that the frame does
    // not count as ink.
    for (int x = fromX; x < toX; ++x)
        for (int y = 4; y < ostrel_views_test::logicalSize(image).height() - 4; ++y)
            if (!ostrel_views_test::sameColor(probe(image, x, y), fill, 40)) {
                // One differing pixel is enough; leaving the inner loop here keeps a column from
                // being counted twice.
                ++columns;
                break;
            }
    return columns;
}

TEST(ZVNumberBoxShots, DisplaysEntryAndResponder)
{
    using ostrel_views_test::sameColor;
    NumberBoxFixture f;
    // Widens the box to 60 so that its left part stays empty; the host grows with it, as its 60
    // pixels would leave no room beside the box.
    f.box->setFrame(QRectF(0, 0, 60, 20));
    f.host.resize(80, 20);
    f.box->setFloatValue(64);
    // Taken before focusBox() and used below as the plain picture that the responder and entry
    // shots are compared with.
    const QImage number = ostrel_views_test::saveShot(f.box, QStringLiteral("NumberBox/number"));
    // Right-aligned: ink in the right half, none in the left quarter.
    EXPECT_GT(numberBoxInkColumns(number, QPoint(5, 10), 35, 56), 5);
    EXPECT_EQ(numberBoxInkColumns(number, QPoint(5, 10), 5, 15), 0);

    f.box->setDisplayMode(2);
    const QImage note = ostrel_views_test::saveShot(f.box, QStringLiteral("NumberBox/note-name"));
    // 64 is (3 + 2) * 12 + 4, the E of octave 3.
    EXPECT_EQ(f.box->displayText(), "E3");
    EXPECT_GT(numberBoxInkColumns(note, QPoint(5, 10), 35, 56), 5);
    EXPECT_EQ(numberBoxInkColumns(note, QPoint(5, 10), 5, 15), 0);
    EXPECT_NE(note, number);

    // Back to the number display, so that the text is the same in the responder shot and the plain
    // one and only the focus sets them apart.
    f.box->setDisplayMode(1);
    f.focusBox();
    const QImage responder = ostrel_views_test::saveShot(f.box, QStringLiteral("NumberBox/responder"));
    // No Return is typed, so the entry is still open when the next shot is taken.
    numberBoxType(f.box, "12");
    const QImage pending = ostrel_views_test::saveShot(f.box, QStringLiteral("NumberBox/entry-pending"));
    // The entry shows on white inside the frame, in black.
    EXPECT_TRUE(sameColor(probe(pending, 8, 10), Qt::white, 3));
    EXPECT_FALSE(sameColor(probe(number, 8, 10), Qt::white, 3));
    int black = 0;
    // value() is the largest of red, green and blue, so a pixel below 80 is dark in all three; a
    // strongly coloured one does not count.
    for (int x = 30; x < 56; ++x)
        for (int y = 3; y < 18; ++y) black += probe(pending, x, y).value() < 80 ? 1 : 0;
    EXPECT_GT(black, 5);
    // The responder's lit frame differs from the plain one.
    int changed = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x) changed += probe(responder, x, y) != probe(number, x, y) ? 1 : 0;
    EXPECT_GT(changed, 20);

    // The flat look marks the responder with a red frame.
    f.box->setViewStyle(2);
    const QImage flat = ostrel_views_test::saveShot(f.box, QStringLiteral("NumberBox/flat-responder"));
    // Probes the middle of the top edge and, below, of the left edge, away from the corners.
    EXPECT_TRUE(sameColor(probe(flat, 30, 0), QColor(255, 0, 0), 30));
    EXPECT_TRUE(sameColor(probe(flat, 0, 10), QColor(255, 0, 0), 30));
}

} // namespace
} // namespace ostrel_views
