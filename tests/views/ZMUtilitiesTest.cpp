// The small utilities beside the views: file names cleaned of the nine forbidden characters (as
// a function, as the formatter's two conversions and as a line edit's validator while typing),
// one model-object reference held by the interface, and the option-key detector's lines.

#include "base/BaseFixture.h"
#include "views/ZCMainPrefs.h"
#include "views/ZMFilenameFormatter.h"
#include "views/ZMObjectRef.h"
#include "views/ZVOptionDetectView.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <map>
#include <string>
#include <vector>

namespace ostrel_views {
namespace {

struct ZMFileNameCase {
    const char* in;
    const char* out;
};

TEST(ZMFilenameFormatter, RemovesTheNineCharactersAndKeepsTheRest)
{
    const ZMFileNameCase cases[] = {
        {"a/b:c?.zmod", "ab:c.zmod"},        // the colon stays
        {"Bass Line.zmod", "Bass Line.zmod"}, // nothing to remove
        {"/\\?%*|\"<>", ""},                   // only forbidden characters
        {"x<y>z", "xyz"},
        {"50% mix*", "50 mix"},
        {"a||b", "ab"},                        // every occurrence
        {"\"quoted\"", "quoted"},
        {"Übung – ä", "Übung – ä"},            // other characters are not touched
        {"", ""},
    };
    for (const ZMFileNameCase& c : cases) {
        const QString in = QString::fromUtf8(c.in);
        EXPECT_EQ(sanitizeFileName(in), QString::fromUtf8(c.out)) << c.in;
        EXPECT_EQ(ZMFilenameFormatter::stringForObjectValue(in), QString::fromUtf8(c.out)) << c.in;
        QVariant value(42);
        QString error = QStringLiteral("untouched");
        EXPECT_TRUE(ZMFilenameFormatter::getObjectValue(&value, in, &error)) << c.in;
        EXPECT_EQ(value.toString(), QString::fromUtf8(c.out)) << c.in;
        EXPECT_EQ(value.typeId(), QMetaType::QString);
        EXPECT_EQ(error, "untouched");
    }
    // Anything but a string shows as the empty string.
    EXPECT_EQ(ZMFilenameFormatter::stringForObjectValue(QVariant(12)), "");
    EXPECT_FALSE(ZMFilenameFormatter::stringForObjectValue(QVariant(12)).isNull());
    EXPECT_EQ(ZMFilenameFormatter::stringForObjectValue(QVariant()), "");
}

TEST(ZMFilenameFormatter, AFieldLosesTheCharactersAsTheyAreTyped)
{
    QLineEdit field;
    ZMFilenameFormatter formatter;
    field.setValidator(&formatter);
    field.show();
    ostrel_views_test::keys(&field, QStringLiteral("a/b:c?.zmod"));
    EXPECT_EQ(field.text(), "ab:c.zmod");
    EXPECT_TRUE(field.hasAcceptableInput());

    // Typing in the middle: the cursor stays after what it followed.
    field.setCursorPosition(2);
    ostrel_views_test::keys(&field, QStringLiteral("*x"));
    EXPECT_EQ(field.text(), "abx:c.zmod");
    EXPECT_EQ(field.cursorPosition(), 3);

    // A pasted text is cleaned as a whole.
    QString pasted = QStringLiteral("<a>|b");
    int pos = 3;
    EXPECT_EQ(formatter.validate(pasted, pos), QValidator::Acceptable);
    EXPECT_EQ(pasted, "ab");
    EXPECT_EQ(pos, 1);
    QString fixed = QStringLiteral("c%d");
    formatter.fixup(fixed);
    EXPECT_EQ(fixed, "cd");
}

class ZMObjectRefProbe : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("zmrp");
    uint32_t getTypeCode() const override { return kTypeCode; }
};

class ZMObjectRefTest : public ::testing::Test {
protected:
    ostrel_test::TestDomain domain{9};
};

TEST_F(ZMObjectRefTest, HoldsExactlyOneReferenceAndGivesItBackOnce)
{
    ostrel_base::Object* object = ostrel_base::create<ZMObjectRefProbe>(domain.mm);
    ASSERT_NE(object, nullptr);
    object->retain();  // the test's own reference, so the count can be read after the wrapper
    const uint32_t before = object->getRefCount();
    {
        ZMObjectRef ref(object);
        EXPECT_EQ(ref.objectValue(), object);
        EXPECT_EQ(object->getRefCount(), before + 1);

        // Moving hands the one reference over: still one more, given back once below.
        ZMObjectRef moved(std::move(ref));
        EXPECT_EQ(ref.objectValue(), nullptr);
        EXPECT_EQ(moved.objectValue(), object);
        EXPECT_EQ(object->getRefCount(), before + 1);

        std::map<int, ZMObjectRef> cache;
        cache.emplace(1, std::move(moved));
        cache.emplace(2, ZMObjectRef(nullptr));  // asked for, not yet received
        EXPECT_EQ(object->getRefCount(), before + 1);
        EXPECT_EQ(cache.at(2).objectValue(), nullptr);

        // Assigning over a held reference gives the old one back.
        cache.at(1) = ZMObjectRef(nullptr);
        EXPECT_EQ(object->getRefCount(), before);
        cache.at(1) = ZMObjectRef(object);
        EXPECT_EQ(object->getRefCount(), before + 1);
    }
    EXPECT_EQ(object->getRefCount(), before);
    object->release();
    domain.drain();
}

TEST_F(ZMObjectRefTest, AnEmptyReferenceHoldsAndReleasesNothing)
{
    ZMObjectRef none(nullptr);
    EXPECT_EQ(none.objectValue(), nullptr);
    ZMObjectRef defaulted;
    EXPECT_EQ(defaulted.objectValue(), nullptr);
}

// Sends a key as the platform does: the event carries the modifiers held before it (Qt's
// modifiers() then answers those after it).
void optionDetectSendKey(QWidget* to, QEvent::Type type, Qt::Key key, Qt::KeyboardModifiers before)
{
    QKeyEvent event(type, key, before);
    QApplication::sendEvent(to, &event);
}

TEST(ZVOptionDetectView, WritesDownAndUpLinesForItsOwnWindow)
{
    std::vector<std::string> lines;
    ZVOptionDetectView::LineSink previous = ZVOptionDetectView::setLineSink(
        [&lines](const QString& line) { lines.push_back(line.toStdString()); });

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    layout->addWidget(field);
    auto* detector = new ZVOptionDetectView(&window);
    layout->addWidget(detector);
    QWidget other;  // a window without a detector

    optionDetectSendKey(&window, QEvent::KeyPress, Qt::Key_Alt, Qt::NoModifier);
    optionDetectSendKey(&window, QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier);
    // Shift: no option among the flags.
    optionDetectSendKey(&window, QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
    // A key of a child passes the window on its way up: still one line.
    optionDetectSendKey(field, QEvent::KeyPress, Qt::Key_Alt, Qt::ShiftModifier);
    // Plain keys and other windows write nothing.
    optionDetectSendKey(&window, QEvent::KeyPress, Qt::Key_A, Qt::AltModifier);
    optionDetectSendKey(&other, QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);

    const std::string down = "ZVOptionDetectView: flagsChanged, option key down";
    const std::string up = "ZVOptionDetectView: flagsChanged, option key UP";
    EXPECT_EQ(lines, (std::vector<std::string>{down, up, up, down}));
    ZVOptionDetectView::setLineSink(std::move(previous));
}

} // namespace
} // namespace ostrel_views
