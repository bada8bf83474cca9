// The keyboard panel on the application's real start-up: a keyboard module in the shown stack,
// its panel in the column. Mouse presses on the on-screen keys and computer keys (in the three
// layouts) fill the module's note slots, which the module plays from.
#include "oc_ctl/panel/ModulePanelFixture.h"

#include "module/midi/Keyboard.h"
#include "oc_ctl/modpanels/performance/ZCKeyboardCtlr.h"
#include "oc_ctl/panel/ZCPanelClasses.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/controls/ZVSlider.h"
#include "views/steps/ZVKeyboard.h"
#include "views/support/ViewTestSupport.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_module::Keyboard;
using ostrel_oc_ctl::ZCKeyboardCtlr;

class KeyboardCtlrTest : public ModulePanelFixture {
protected:
    void SetUp() override
    {
        ModulePanelFixture::SetUp();
        if (HasFatalFailure()) return;
        kbdEid = addModuleOfType(Keyboard::kRefStr, modelGroup, [&](const ostrel_base::EntityId& eid) {
            auto made = std::make_unique<ZCKeyboardCtlr>(QStringLiteral("Keyboard 1"), QStringLiteral("Keyboard"),
                                                         QString::fromLatin1(Keyboard::kRefStr), eid,
                                                         QStringLiteral("KeyboardProto"), stack.get());
            panel = static_cast<ZCKeyboardCtlr*>(stack->insertModuleCtlr(std::move(made), -1, false));
        });
        ASSERT_NE(panel, nullptr) << logs.take();
        ASSERT_TRUE(pumpUntil([&] { return panel->paramMetaForParamId(Keyboard::kNoteOffsets) != nullptr; }))
            << logs.take();
        module = dynamic_cast<Keyboard*>(standard(kbdEid));
        ASSERT_NE(module, nullptr);
        // The module's first values have reached the panel: poly mode shows in the menu.
        ASSERT_TRUE(pumpUntil([&] { return panel->modeMenu()->intValue() == 1; })) << logs.take();
        column = stack->stackBox();
        column->resize(692, 400);
        column->show();
        stack->layoutModules(0);
    }
    void TearDown() override
    {
        ostrel_oc_ctl::ZCMainCtlr::setIntegerPref(0, QStringLiteral("KeyboardLayout"));
        if (column) column->hide();
        ModulePanelFixture::TearDown();
    }
    // The offsets the module's slots hold, in slot order, empty slots left out.
    std::vector<int32_t> heldOffsets() const
    {
        std::vector<int32_t> held;
        for (uint32_t k = 0; k < Keyboard::kSlots; ++k)
            if (module->slotOffset(k) >= 0) held.push_back(module->slotOffset(k));
        return held;
    }
    // Waits until the module holds exactly these offsets and plays that many notes.
    bool moduleHolds(const std::vector<int32_t>& offsets)
    {
        return pumpUntil([&] { return heldOffsets() == offsets && module->soundingCount() == offsets.size(); }, 5000);
    }
    void keyEvent(const QString& text, bool down, bool autoRepeat = false)
    {
        QKeyEvent event(down ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, text,
                        autoRepeat);
        if (down)
            group->keyDown(&event);
        else
            group->keyUp(&event);
    }
    void tap(const QString& text)
    {
        keyEvent(text, true);
        keyEvent(text, false);
    }
    void giveFocus()
    {
        ostrel_views::ZVButton* kkeys = panel->focusBtn();
        ASSERT_NE(kkeys, nullptr);
        ostrel_views_test::click(kkeys, QPoint(kkeys->width() / 2, kkeys->height() / 2));
        ASSERT_EQ(group->keyboardFocusedController(), panel);
    }
    // A second panel of the same module, through which a test changes the module as another
    // window would.
    TestModulePanel* other()
    {
        if (!other_) {
            auto made = std::make_unique<TestModulePanel>(QStringLiteral("o"), QStringLiteral("o"),
                                                          QString::fromLatin1(Keyboard::kRefStr), kbdEid, stack.get(),
                                                          false);
            other_ = static_cast<TestModulePanel*>(stack->insertModuleCtlr(std::move(made), -1, true));
            EXPECT_TRUE(pumpUntil([&] { return other_->paramMetaForParamId(Keyboard::kVelBase) != nullptr; }));
        }
        return other_;
    }
    // A point on the front of the white key `index` (0 the lowest C), in Qt coordinates.
    QPoint whiteKeyAt(int index) const
    {
        ostrel_views::ZVKeyboard* keys = panel->keyboard();
        // The keys are laid out on first drawing or use.
        keys->layoutIfNeeded();
        const float w = keys->whiteKeyWidth();
        return QPoint(int((float(index) + 0.5f) * w), keys->height() - 5);
    }

    ostrel_base::EntityId kbdEid{};
    ZCKeyboardCtlr* panel = nullptr;
    Keyboard* module = nullptr;
    QWidget* column = nullptr;
    TestModulePanel* other_ = nullptr;
};

TEST_F(KeyboardCtlrTest, BindsInOrderFromTagTwo)
{
    EXPECT_EQ(panel->muteBtn()->tag(), 2);
    EXPECT_EQ(panel->holdBtn()->tag(), 3);
    EXPECT_EQ(panel->resetBtn()->tag(), 4);
    EXPECT_EQ(panel->focusBtn()->tag(), ZCKeyboardCtlr::kTagKKeys);
    EXPECT_EQ(panel->baseOctaveMBtn()->tag(), 6);
    EXPECT_EQ(panel->velBaseSlider()->tag(), 8);
    EXPECT_EQ(panel->velBaseNumBox()->tag(), 9);
    EXPECT_EQ(panel->modeMenu()->tag(), 11);
    EXPECT_EQ(panel->midiChMenu()->tag(), 13);
    EXPECT_EQ(panel->keyboard()->tag(), 14);
    EXPECT_TRUE(panel->supportsModuleSettings());
    EXPECT_EQ(panel->moduleSettingsDirName(), QStringLiteral("Keyboard"));
    EXPECT_EQ(panel->kkeyOctave(), 2);
    EXPECT_TRUE(ostrel_oc_ctl::ZCPanelClasses::hasPanelClass(QStringLiteral("ZCKeyboardCtlr")));
}

TEST_F(KeyboardCtlrTest, MousePressPlaysTheKeyUntilReleaseWithoutHold)
{
    ostrel_views::ZVKeyboard* keys = panel->keyboard();
    // White key 2 is E: offset 4.
    const QPoint e = whiteKeyAt(2);
    ASSERT_EQ(keys->keyOffsetAt(QPointF(e.x(), keys->height() - e.y())), 4);
    ostrel_views_test::press(keys, e);
    EXPECT_TRUE(moduleHolds({4})) << module->slotOffset(0) << " " << module->soundingCount() << logs.take();
    ostrel_views_test::release(keys, e);
    EXPECT_TRUE(moduleHolds({})) << module->slotOffset(0) << logs.take();
}

TEST_F(KeyboardCtlrTest, HoldKeepsAClickedKeyUntilHoldGoesOff)
{
    ostrel_views::ZVButton* hold = panel->holdBtn();
    ostrel_views_test::click(hold, QPoint(hold->width() / 2, hold->height() / 2));
    ASSERT_TRUE(pumpUntil([&] { return module->getIntParam(Keyboard::kHold) == 1 && panel->keyboard()->hold() == 1; }))
        << logs.take();
    ostrel_views_test::click(panel->keyboard(), whiteKeyAt(7)); // the next C: offset 12
    EXPECT_TRUE(moduleHolds({12})) << logs.take();
    ostrel_views_test::click(hold, QPoint(hold->width() / 2, hold->height() / 2));
    EXPECT_TRUE(moduleHolds({})) << logs.take();
}

struct KKeyCase {
    int32_t layout;
    const char* octaveKey; // typed first (down and up); "c" sets octave 2 in every layout
    const char* noteKey;
    int32_t offset; // -1: the key is not mapped
};

TEST_F(KeyboardCtlrTest, ComputerKeysHoldTheirOffsetsInEachLayout)
{
    giveFocus();
    const KKeyCase cases[] = {
        {0, "c", "a", 24}, {0, "b", "l", 62}, {0, "z", "w", 1},  {0, "x", "y", 20}, {0, "c", "q", -1},
        {0, "c", "A", -1}, {0, "c", "i", -1}, {1, "c", "q", 24}, {1, "w", "z", 1},  {1, "c", "y", 32},
        {1, "c", "a", -1}, {2, "c", "z", 32}, {2, "y", "a", 0},  {2, "v", "o", 49}, {2, "c", "q", -1},
        {7, "c", "a", 24}, {7, "z", "w", 1},
    };
    for (const KKeyCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "layout " << c.layout << " keys " << c.octaveKey << c.noteKey);
        ostrel_oc_ctl::ZCMainCtlr::setIntegerPref(c.layout, QStringLiteral("KeyboardLayout"));
        tap(QString::fromLatin1(c.octaveKey));
        keyEvent(QString::fromLatin1(c.noteKey), true);
        if (c.offset < 0) {
            pumpFor(20);
            EXPECT_TRUE(heldOffsets().empty()) << heldOffsets().front();
            EXPECT_EQ(panel->keyboard()->numNotes() > 0 ? panel->keyboard()->keyOffsetInSlot(0) : -1, -1);
        } else {
            EXPECT_TRUE(moduleHolds({c.offset})) << (heldOffsets().empty() ? -1 : heldOffsets().front());
        }
        keyEvent(QString::fromLatin1(c.noteKey), false);
        EXPECT_TRUE(moduleHolds({})) << logs.take();
    }
}

TEST_F(KeyboardCtlrTest, MonoKeepsOneComputerKeyAndPolyBoth)
{
    giveFocus();
    keyEvent(QStringLiteral("a"), true);
    keyEvent(QStringLiteral("s"), true);
    EXPECT_TRUE(moduleHolds({24, 26})) << logs.take();
    keyEvent(QStringLiteral("a"), false);
    keyEvent(QStringLiteral("s"), false);
    ASSERT_TRUE(moduleHolds({}));
    // Mono through the mode menu, as a user picks it.
    panel->viewChangedIntValue(panel->modeMenu()->tag(), 0);
    ASSERT_TRUE(pumpUntil([&] { return module->getIntParam(Keyboard::kMode) == 0 && panel->keyboard()->mode() == 0; }))
        << logs.take();
    keyEvent(QStringLiteral("a"), true);
    keyEvent(QStringLiteral("s"), true);
    EXPECT_TRUE(moduleHolds({26})) << logs.take();
    keyEvent(QStringLiteral("s"), false);
    keyEvent(QStringLiteral("a"), false);
    EXPECT_TRUE(moduleHolds({}));
}

TEST_F(KeyboardCtlrTest, SeveralCharactersOfOneEventGoInOrder)
{
    giveFocus();
    // The octave key first moves the note that follows it.
    keyEvent(QStringLiteral("bd"), true);
    EXPECT_TRUE(moduleHolds({52})) << logs.take();
    EXPECT_EQ(panel->kkeyOctave(), 4);
    keyEvent(QStringLiteral("d"), false);
    EXPECT_TRUE(moduleHolds({}));
}

TEST_F(KeyboardCtlrTest, DigitsSetTheVelocityOnDownAndUp)
{
    giveFocus();
    keyEvent(QStringLiteral("5"), true);
    ASSERT_TRUE(pumpUntil([&] { return module->getFloatParam(Keyboard::kVelBase) == 0.5f; })) << logs.take();
    // Sent again on the release: a change made elsewhere in between is overwritten.
    other()->setFloatParam(0.2f, Keyboard::kVelBase);
    ASSERT_TRUE(pumpUntil([&] { return module->getFloatParam(Keyboard::kVelBase) == 0.2f; })) << logs.take();
    keyEvent(QStringLiteral("5"), false);
    ASSERT_TRUE(pumpUntil([&] { return module->getFloatParam(Keyboard::kVelBase) == 0.5f; })) << logs.take();
    tap(QStringLiteral("0"));
    ASSERT_TRUE(pumpUntil([&] { return module->getFloatParam(Keyboard::kVelBase) == 1.0f; })) << logs.take();
    // The panel's own velocity widgets show what the key set.
    EXPECT_TRUE(pumpUntil([&] { return panel->velBaseNumBox()->floatValue() == 1.0f; }, 3000))
        << panel->velBaseNumBox()->floatValue();
    // A note struck now takes that velocity.
    keyEvent(QStringLiteral("a"), true);
    ASSERT_TRUE(moduleHolds({24}));
    EXPECT_FLOAT_EQ(module->getIndexedFloatParam(Keyboard::kNoteVelocity, 0), 1.0f);
    keyEvent(QStringLiteral("a"), false);
}

TEST_F(KeyboardCtlrTest, KKeysOffGivesTheFocusUpAndKeysDoNothing)
{
    giveFocus();
    ostrel_views::ZVButton* kkeys = panel->focusBtn();
    ostrel_views_test::click(kkeys, QPoint(kkeys->width() / 2, kkeys->height() / 2));
    EXPECT_EQ(group->keyboardFocusedController(), nullptr);
    keyEvent(QStringLiteral("a"), true);
    pumpFor(20);
    EXPECT_TRUE(heldOffsets().empty());
}

TEST_F(KeyboardCtlrTest, AutoRepeatOfAHeldKeyStrikesNoNewNote)
{
    giveFocus();
    keyEvent(QStringLiteral("a"), true);
    ASSERT_TRUE(moduleHolds({24})) << logs.take();
    // The system's repeat of the held key: release and press pairs marked as repeats, the last
    // release caught before its press. Handled, it would leave the key released.
    for (int i = 0; i < 5; ++i) {
        keyEvent(QStringLiteral("a"), false, true);
        keyEvent(QStringLiteral("a"), true, true);
    }
    keyEvent(QStringLiteral("a"), false, true);
    pumpFor(50);
    EXPECT_TRUE(moduleHolds({24})) << logs.take();
    EXPECT_EQ(panel->heldKKeyOffsets(), std::vector<int32_t>{24});
    keyEvent(QStringLiteral("a"), false);
    EXPECT_TRUE(moduleHolds({}));
}

// However the panel loses the focus, the notes its keys held end: their releases go elsewhere.
TEST_F(KeyboardCtlrTest, LosingTheFocusLetsGoOfHeldKeys)
{
    const std::vector<std::pair<const char*, std::function<void()>>> losses = {
        {"another controller takes it", [&] { group->controllerWantsKeyboardFocus(other()); }},
        {"the window deactivates", [&] { group->dropKeyboardFocus(); }},
        {"K-Keys off", [&] {
             ostrel_views::ZVButton* kkeys = panel->focusBtn();
             ostrel_views_test::click(kkeys, QPoint(kkeys->width() / 2, kkeys->height() / 2));
         }},
    };
    for (const auto& [what, lose] : losses) {
        SCOPED_TRACE(what);
        if (panel->focusBtn()->intValue() == 1) panel->focusBtn()->setIntValue(0);
        giveFocus();
        keyEvent(QStringLiteral("a"), true);
        keyEvent(QStringLiteral("g"), true);
        ASSERT_TRUE(moduleHolds({24, 31})) << logs.take();
        lose();
        EXPECT_NE(group->keyboardFocusedController(), panel);
        EXPECT_TRUE(moduleHolds({})) << heldOffsets().size() << logs.take();
        EXPECT_TRUE(panel->heldKKeyOffsets().empty());
    }
}

TEST_F(KeyboardCtlrTest, APanelThatGoesLetsGoOfItsKeys)
{
    giveFocus();
    keyEvent(QStringLiteral("d"), true);
    ASSERT_TRUE(moduleHolds({28})) << logs.take();
    stack->removeModuleCtlr(panel);
    panel = nullptr;
    EXPECT_EQ(group->keyboardFocusedController(), nullptr);
    EXPECT_TRUE(pumpUntil([&] { return heldOffsets().empty() && module->soundingCount() == 0; }, 5000))
        << logs.take();
}

TEST_F(KeyboardCtlrTest, WidgetsFollowTheModuleAndDriveIt)
{
    // Module to widgets: changes another panel of the module makes.
    TestModulePanel* o = other();
    o->setIntParam(5, Keyboard::kBaseOctave);
    o->setFloatParam(0.25f, Keyboard::kVelBase);
    o->setIntParam(9, Keyboard::kMidiChannel);
    EXPECT_TRUE(pumpUntil([&] {
        return panel->baseOctaveMBtn()->intValue() == 5 && panel->velBaseNumBox()->floatValue() == 0.25f &&
               panel->midiChMenu()->intValue() == 9 && panel->keyboard()->baseOctave() == 5;
    })) << panel->baseOctaveMBtn()->intValue() << " " << panel->velBaseNumBox()->floatValue() << logs.take();
    // Widgets to module: the base-octave segment and the mute button.
    ostrel_views::ZVMultiButton* oct = panel->baseOctaveMBtn();
    ostrel_views_test::click(oct, QPoint(oct->width() * 2 / 16, oct->height() / 2)); // segment 1
    ostrel_views::ZVButton* mute = panel->muteBtn();
    ostrel_views_test::click(mute, QPoint(mute->width() / 2, mute->height() / 2));
    EXPECT_TRUE(pumpUntil([&] {
        return module->getIntParam(Keyboard::kBaseOctave) == 1 && module->getIntParam(Keyboard::kMute) == 1;
    })) << module->getIntParam(Keyboard::kBaseOctave) << logs.take();
}

TEST_F(KeyboardCtlrTest, PictureWithTwoHeldKeys)
{
    giveFocus();
    keyEvent(QStringLiteral("a"), true);
    keyEvent(QStringLiteral("g"), true);
    ASSERT_TRUE(moduleHolds({24, 31}));
    panel->setDetailVisible(1);
    stack->layoutModules(0);
    const QImage shot = ostrel_views_test::saveShot(column, QStringLiteral("Keyboard/twoKeysHeld"));
    ostrel_views::ZVKeyboard* keys = panel->keyboard();
    // A held key shows its dot; the key beside it does not.
    auto at = [&](int32_t offset) {
        const QRectF dot = keys->dotRectForKey(offset);
        return keys->mapTo(column, QPoint(int(dot.center().x()), keys->height() - int(dot.center().y())));
    };
    EXPECT_FALSE(ostrel_views_test::sameColor(ostrel_views_test::probe(shot, at(24)),
                                              ostrel_views_test::probe(shot, at(26)), 20))
        << ostrel_views_test::probe(shot, at(24)).name().toStdString();
    keyEvent(QStringLiteral("a"), false);
    keyEvent(QStringLiteral("g"), false);
}

} // namespace
} // namespace ostrel_oc_ctl_test
