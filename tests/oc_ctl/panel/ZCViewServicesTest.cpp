// The controller's view services: the tagged-view walk, the style chain, the scroll-view slider
// in y-up terms, Tab and back-tab, text utilities and field validation, stack traces, and the
// stored form of the styles read back entry by entry.
#include "oc_ctl/support/ControllerFixture.h"

#include "base/Color.h"
#include "base/Float.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/String.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVSlider.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>
#include <string>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_oc_ctl::ZCController;
using ostrel_views::ZVBox;
using ostrel_views::ZVSlider;
using ostrel_views::ZVView;

using ViewServicesTest = ControllerFixture;

TEST_F(ViewServicesTest, TaggedViewsAreFoundThroughPlainContainers)
{
    // The panel starts with no tagged views; the lookups below answer only from what
    // collectTaggedViews is handed.
    RecordingCtlr panel(main.get());
    QWidget body;
    auto* plain = new QWidget(&body);
    auto* deeper = new QWidget(plain);
    auto* knob = new ZVView(QRectF(0, 0, 10, 10), deeper);
    knob->setTag(5);
    auto* box = new ZVBox(QRectF(0, 0, 40, 40), &body);
    box->setTag(6);
    auto* inBox = new ZVView(QRectF(0, 0, 10, 10), box);
    inBox->setTag(7);
    // Only the direct children of body are passed in, so the walk itself must go down: knob lies
    // below two untagged plain widgets, and inBox lies inside a box that has a tag of its own. A
    // walk that stopped at an untagged widget or at a tagged view would miss one of them.
    panel.collectTaggedViews(body.findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    EXPECT_EQ(panel.viewWithTag(5), knob);
    EXPECT_EQ(panel.viewWithTag(6), box);
    EXPECT_EQ(panel.viewWithTag(7), inBox);
    EXPECT_EQ(panel.viewWithTag(99), nullptr);
    // A later view with the same tag replaces the earlier.
    auto* later = new ZVView(QRectF(0, 0, 10, 10), &body);
    later->setTag(5);
    panel.collectTaggedViews({later});
    EXPECT_EQ(panel.viewWithTag(5), later);
    ui.domain->setLogLevel(2);
    // Taking the log here drops what was written before, so the search below sees only what
    // createViewTagMap writes. The text is matched letter for letter, odd spelling included.
    logs.take();
    panel.createViewTagMap();
    EXPECT_NE(logs.take().find("ZCCtlr, createTagVieMap : Subclass must implement"), std::string::npos);
}

TEST_F(ViewServicesTest, StyleChainRunsWidgetControllerParentsGlobal)
{
    RecordingCtlr top(main.get());
    RecordingCtlr panel(main.get());
    // The panel has no table of its own yet, so its lookup goes on to the parent set here.
    panel.setParent(&top);
    auto topTable = std::make_shared<ostrel_views::ZVStyleTable>();
    top.setStyleTable(topTable);
    EXPECT_EQ(panel.styleTable(), topTable);
    ZVView widget(QRectF(0, 0, 10, 10), nullptr);
    // A view without a table asks its delegate, which makes the path widget, panel, top.
    widget.setDelegate(&panel);
    EXPECT_EQ(widget.styleTable(), topTable);
    // The main controller, at the top of the chain, answers the global table.
    EXPECT_EQ(main->styleTable(), ostrel_views::ZVViewManager::instance().styleTable());
    // Being constructed with the main controller is not the same as having a parent: without
    // setParent the lookup ends at the global table.
    RecordingCtlr orphan(main.get());
    EXPECT_EQ(orphan.styleTable(), ostrel_views::ZVViewManager::instance().styleTable());
    // A forced table is made once, below the parent's, and recorded under tag 0.
    const auto forced = panel.getStyleTableForceCreate();
    EXPECT_EQ(panel.getStyleTableForceCreate(), forced);
    EXPECT_EQ(panel.styleTableForTag(0), forced);
    EXPECT_EQ(forced->parent(), topTable);
    // The widget answered topTable before and now answers the forced one, so a nearer table takes
    // effect without the widget being told.
    EXPECT_EQ(widget.styleTable(), forced);
}

// A scroll area whose viewport is `visible` high over a document `document` high (none for 0).
struct ScrollRig {
    QScrollArea area;
    ZVSlider slider{QRectF(0, 0, 16, 100), nullptr};
    ScrollRig(int visible, int document)
    {
        // With no frame and both scroll bars off, the viewport is exactly as large as the area,
        // and the bar's range is simply document minus visible, for example 200 - 100 = 100.
        area.setFrameShape(QFrame::NoFrame);
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        if (document > 0) {
            // The scroll area takes ownership of the document widget. It does not resize it by
            // default, so the height given here stands.
            auto* doc = new QWidget;
            doc->resize(100, document);
            area.setWidget(doc);
        }
        area.resize(100, visible);
        area.show();
        // The bar's range is settled only after the show and resize events have been handled; the
        // tests read it right after construction.
        QApplication::processEvents();
        slider.setTag(77);
        slider.setMinValue(0.0f);
        slider.setMaxValue(1.0f);
    }
    QScrollBar& bar() { return *area.verticalScrollBar(); }
};

TEST_F(ViewServicesTest, ScrollSliderSpeaksYUpFractions)
{
    RecordingCtlr panel(main.get());
    ScrollRig rig(100, 200);
    // The expected numbers below all rest on this viewport height and this range, so the test
    // stops here if either differs.
    ASSERT_EQ(rig.area.viewport()->height(), 100);
    ASSERT_EQ(rig.bar().maximum(), 100);
    panel.setupSliderForScrollView(&rig.slider, &rig.area);
    // Setting up only links the two; the slider stays disabled until an update finds something to
    // scroll.
    EXPECT_FALSE(rig.slider.viewEnabled());
    panel.updateSliderForScrolledView(&rig.slider, &rig.area);
    EXPECT_TRUE(rig.slider.viewEnabled());
    // The thumb is the visible share of the document: 100 of 200 is 0.5.
    EXPECT_FLOAT_EQ(rig.slider.thumbRatio(), 0.5f);
    // Qt's top (value 0) is the document's top: fraction 1.
    EXPECT_FLOAT_EQ(rig.slider.floatValue(), 1.0f);
    // No update call follows: moving the bar alone must carry the new value to the slider. At
    // value 100 of 100 the fraction is (100 - 100) / 100 = 0.
    rig.bar().setValue(rig.bar().maximum());
    EXPECT_FLOAT_EQ(rig.slider.floatValue(), 0.0f) << "offset 0 shows the document's bottom";
    rig.bar().setValue(0);
    EXPECT_FLOAT_EQ(rig.slider.floatValue(), 1.0f);

    struct Relative {
        float from;
        float delta;
        float to;
    };
    // A delta of 1 moves the fraction by 0.1, so 0.5 becomes 0.6. The other two rows run past an
    // end and are held there: 0.95 + 0.1 stops at 1, and 0.5 - 2 stops at 0.
    for (const Relative& r : {Relative{0.95f, 1.0f, 1.0f}, Relative{0.5f, -20.0f, 0.0f}, Relative{0.5f, 1.0f, 0.6f}}) {
        // The area scrolled to the fraction shows it in the slider.
        rig.bar().setValue(rig.bar().maximum() - int(100 * r.from));
        ASSERT_NEAR(rig.slider.floatValue(), r.from, 0.001f);
        panel.scrollScrollViewRelative(r.delta);
        // The bar holds whole pixels, and one pixel of a range of 100 is 0.01, so the tolerance
        // allows for just over one pixel of rounding.
        EXPECT_NEAR(rig.slider.floatValue(), r.to, 0.011f) << r.from << " + " << r.delta;
        EXPECT_EQ(rig.bar().value(), rig.bar().maximum() - int(100 * r.to));
    }
    // Dragging the slider scrolls the area.
    panel.viewChangedFloatValue(77, 0.25f);
    // A fraction of 0.25 from the bottom is 0.75 from Qt's top: (1 - 0.25) * 100 = 75.
    EXPECT_EQ(rig.bar().value(), 75);
    panel.viewChangedFloatValue(78, 1.0f);
    EXPECT_EQ(rig.bar().value(), 75) << "another tag is not the slider";
    panel.shutdownSlider(&rig.slider);
    rig.slider.setFloatValue(0.5f);
    // The bar really moves here, from 75 to 0, which would have set a linked slider to 1.
    rig.bar().setValue(0);
    EXPECT_FLOAT_EQ(rig.slider.floatValue(), 0.5f) << "no longer linked";
}

TEST_F(ViewServicesTest, ScrollSliderLeavesValueAndThumbWhenNothingScrolls)
{
    RecordingCtlr panel(main.get());
    // A document as high as the viewport, a shorter one and none at all each leave the bar a range
    // of 0, where working out a fraction would divide zero by zero.
    for (int document : {100, 60, 0}) {
        ScrollRig rig(100, document);
        // Neither number is an end value or a full thumb, so a write by the setup, the update or
        // the scroll would show.
        rig.slider.setThumbRatio(0.3f);
        rig.slider.setFloatValue(0.4f);
        panel.setupSliderForScrollView(&rig.slider, &rig.area);
        panel.updateSliderForScrolledView(&rig.slider, &rig.area);
        panel.scrollScrollView(0.7f);
        EXPECT_FLOAT_EQ(rig.slider.floatValue(), 0.4f) << "document " << document;
        EXPECT_FLOAT_EQ(rig.slider.thumbRatio(), 0.3f) << "document " << document;
        EXPECT_FALSE(std::isnan(rig.slider.floatValue()));
        // The panel outlives each rig, so the link is cut before the slider and the area are
        // destroyed at the end of the pass.
        panel.shutdownSlider(&rig.slider);
    }
}

TEST_F(ViewServicesTest, TabAndBacktabMoveTheFocusThroughTheMainControllerAndAreConsumed)
{
    RecordingCtlr panel(main.get());
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    QLineEdit* fields[3];
    // The loop variable is a reference to the array slot, so the assignment fills the slot and
    // hands the same field to the layout. Tab order follows the order of adding.
    for (QLineEdit*& field : fields)
        layout->addWidget(field = new QLineEdit);
    window.show();
    // QApplication::focusWidget answers a widget of the active window only, so the window must be
    // active before focus can be checked.
    QApplication::setActiveWindow(&window);
    fields[0]->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), fields[0]);

    // The events are handed straight to the panel and never sent to a field, so a change of focus
    // can only come from the controllers.
    const QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    // Qt reports Shift and Tab as a key of its own, Key_Backtab, not as Key_Tab with a modifier.
    const QKeyEvent backtab(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier);
    const QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    EXPECT_TRUE(panel.keyPressed(tab));
    EXPECT_EQ(QApplication::focusWidget(), fields[1]);
    EXPECT_TRUE(panel.keyPressed(tab));
    EXPECT_EQ(QApplication::focusWidget(), fields[2]);
    EXPECT_TRUE(panel.keyPressed(backtab));
    EXPECT_EQ(QApplication::focusWidget(), fields[1]);
    EXPECT_FALSE(panel.keyPressed(letter)) << "other keys go up";
    EXPECT_EQ(QApplication::focusWidget(), fields[1]);
    // The characters as the kit's views hand them: 9 Tab, 25 back-tab.
    EXPECT_TRUE(panel.keyDown(QString(QChar(char16_t(25)))));
    EXPECT_EQ(QApplication::focusWidget(), fields[0]);
    EXPECT_FALSE(panel.keyDown(QStringLiteral("x")));
}

TEST(ControllerText, UtilitiesKeepTheirStoredForms)
{
    // Tabs, newlines and carriage returns go from both ends while the leading space stays; the
    // next case shows that a tab inside the text is kept.
    EXPECT_EQ(ZCController::stripNewlineAndTab(QStringLiteral("\t\n Name\r\n")), QStringLiteral(" Name"));
    EXPECT_EQ(ZCController::stripNewlineAndTab(QStringLiteral("a\tb")), QStringLiteral("a\tb"));
    // Quotes, backslash, colon and newline are cut from the ends only: the colon inside the name
    // survives.
    EXPECT_EQ(ZCController::directoryNameFromString(QStringLiteral("\"'My:Kit\\':\n")), QStringLiteral("My:Kit"));
    QPlainTextEdit text;
    text.setPlainText(QStringLiteral("say \"hi\""));
    // Each double quote is stored as ^p, and reading the text back turns it into a quote again.
    const QString stored = ZCController::storableStringValueFrom(text);
    EXPECT_EQ(stored, QStringLiteral("say ^phi^p"));
    QPlainTextEdit back;
    ZCController::setTextForFromStorableString(back, stored);
    EXPECT_EQ(back.toPlainText(), QStringLiteral("say \"hi\""));
    // The primary type is what stands before the first colon, or the whole text when there is
    // none.
    EXPECT_EQ(ZCController::primaryTypeForRefString(QStringLiteral("Ostl_AU:lv2:reverb")), QStringLiteral("Ostl_AU"));
    EXPECT_EQ(ZCController::primaryTypeForRefString(QStringLiteral("Ostl_Mixer")), QStringLiteral("Ostl_Mixer"));
    // The slash and the question mark are dropped without a substitute, while the colon is kept.
    EXPECT_EQ(ZCController::filenameSafeStringFor(QStringLiteral("a/b:c?")), QStringLiteral("ab:c"));
    EXPECT_EQ(ZCController::cocoaStringFromCString("Grün"), QStringLiteral("Grün"));
    // A null pointer gives a null string, which is stricter than an empty one.
    EXPECT_TRUE(ZCController::cocoaStringFromFString(nullptr).isNull());
}

TEST(ControllerText, ValidationMessages)
{
    struct Case {
        QString text;
        int32_t max;
        bool nullable;
        bool email;
        const char* message; // null: valid
    };
    // A default QString is null, unlike the empty literal. The email check tells them apart when
    // null is allowed: null is valid, but an empty text is still tested as an address and fails.
    const QString none;
    // The maximum itself is allowed: ten characters pass a limit of 10 and eleven fail.
    const Case cases[] = {
        {QStringLiteral(""), 10, false, false, "The Name field is required!"},
        {none, 10, false, false, "The Name field is required!"},
        {QStringLiteral(""), 10, true, false, nullptr},
        {none, 10, true, false, nullptr},
        {QStringLiteral("abcdefghijk"), 10, false, false, "The Name field must be less than 10 characters!"},
        {QStringLiteral("abcdefghij"), 10, false, false, nullptr},
        {QStringLiteral(""), 40, true, true, "This does not look like a valid email address!"},
        {none, 40, true, true, nullptr},
        {QStringLiteral("me@example"), 40, false, true, "This does not look like a valid email address!"},
        {QStringLiteral("me.example.org"), 40, false, true, "This does not look like a valid email address!"},
        {QStringLiteral("me@example.org"), 40, false, true, nullptr},
        {QStringLiteral("me@example.org"), 5, false, true, "The Name field must be less than 5 characters!"},
    };
    for (const Case& c : cases) {
        const std::optional<QString> got =
            c.email ? ZCController::validateEmailString(c.text, c.max, c.nullable, QStringLiteral("Name"))
                    : ZCController::validateString(c.text, c.max, c.nullable, QStringLiteral("Name"));
        // The streamed text is evaluated only when an expectation fails, so got is dereferenced in
        // the last branch only when it holds a message.
        if (c.message)
            EXPECT_EQ(got.value_or(QStringLiteral("<valid>")), QString::fromUtf8(c.message)) << c.text.toStdString();
        else
            EXPECT_FALSE(got) << c.text.toStdString() << " -> " << got->toStdString();
    }
}

TEST_F(ViewServicesTest, StackTraceLogsTheSymbols)
{
    RecordingCtlr panel(main.get());
    // Lines from the start-up are dropped first, so the name searched for below must come from the
    // trace itself.
    logs.take();
    EXPECT_TRUE(panel.exceptionHandlerShouldLogException());
    const std::string lines = logs.take();
    EXPECT_NE(lines.find("test_oc_ctl"), std::string::npos) << lines;
}

TEST_F(ViewServicesTest, StoredStylesAreReadEntryByEntry)
{
    using ostrel_base::Integer;
    ostrel_base::MemoryManager* mm = ui.mm;
    auto* good = ostrel_base::HashMap::create(mm, 4);
    // Of the three entries only this one counts. The next has the same number as a string key, and
    // its green would turn the red checked below to 0; the third has an integer key but a value
    // that is no color.
    good->set(Integer::create(mm, 703), ostrel_base::Color::create(mm, 1.0f, 0.0f, 0.0f, 1.0f));
    good->set(ostrel_base::String::create(mm, "703"), ostrel_base::Color::create(mm, 0, 1, 0, 1));
    good->set(Integer::create(mm, 705), ostrel_base::Float::create(mm, 0.5f));
    auto* byTag = ostrel_base::HashMap::create(mm, 10);
    // The same good map sits under an integer key and a string key, so only the key decides that 3
    // is left out. Tag 4 is left out because its value is no map.
    byTag->set(Integer::create(mm, 2), good);
    byTag->set(ostrel_base::String::create(mm, "3"), good);
    byTag->set(Integer::create(mm, 4), Integer::create(mm, 9));
    const ZCController::StylePropertyMap map = ZCController::stylesFromPropertyValue(byTag);
    // The sizes are asserted before the entries are read, since at would throw on a missing key.
    ASSERT_EQ(map.size(), 1u);
    ASSERT_EQ(map.count(2), 1u);
    ASSERT_EQ(map.at(2).size(), 1u);
    EXPECT_EQ(map.at(2).at(703)[0], 1.0f);
    // A value of another type and a null pointer both give an empty map.
    EXPECT_TRUE(ZCController::stylesFromPropertyValue(Integer::create(mm, 1)).empty());
    EXPECT_TRUE(ZCController::stylesFromPropertyValue(nullptr).empty());
    // And back: the stored form of the same map reads as the map.
    EXPECT_EQ(ZCController::stylesFromPropertyValue(ZCController::propertyValueFromStyles(mm, map)), map);
}

} // namespace
} // namespace ostrel_oc_ctl_test
