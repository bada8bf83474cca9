// What a controller does for the style editor before the editor window exists: making one editor
// per table through the application's hook (reused, its table refers to it), the whole panel's
// editor, the edited control re-applying its styles, saving the styles to the model entity
// through the store hook; the entity id's 16-byte form; and a delegate that accepts every
// message with a default answer.

#include "views/ZCController.h"
#include "views/ZCStyleCtlr.h"
#include "views/ZVEntityId.h"
#include "views/ZVViewManager.h"
#include "views/controls/ZVKnob.h"
#include "views/support/RecordingDelegate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace ostrel_views {
namespace {

// A stand-in editor (the window is built above the kit) that remembers what it was given.
class StyleEditingEditor : public ZCController {
public:
    explicit StyleEditingEditor(const StyleEditorSetup& setup) : given(setup) {}
    StyleEditorSetup given;
};

class StyleEditingPanel : public ZCController {
public:
    QString desc() const override { return QStringLiteral("LFO"); }
};

// Installs hooks that make stand-in editors and record stored properties, for one test.
struct StyleEditingHooks {
    int made = 0;
    std::vector<std::pair<int32_t, ZCController::StylePropertyMap>> stored;
    ZCController::EntityIdParts storedEntity;
    ZCController::ModelHooks previous;
    StyleEditingHooks()
    {
        ZCController::ModelHooks hooks;
        hooks.makeStyleEditor = [this](const ZCController::StyleEditorSetup& setup) {
            ++made;
            return std::make_unique<StyleEditingEditor>(setup);
        };
        hooks.storeProperty = [this](const ZCController::EntityIdParts& entity, int32_t property,
                                     const ZCController::StylePropertyMap& map) {
            storedEntity = entity;
            stored.emplace_back(property, map);
        };
        previous = ZCController::setModelHooks(std::move(hooks));
    }
    ~StyleEditingHooks() { ZCController::setModelHooks(std::move(previous)); }
};

TEST(ZCStyleEditing, OneEditorPerControlTableMadeOnceAndReused)
{
    StyleEditingHooks hooks;
    StyleEditingPanel panel;
    panel.setModelLink(2, 3, 4, 5);
    ZVKnob knob;
    knob.setTag(9);
    knob.setStyleArea(2);
    knob.setDelegate(&panel);
    ASSERT_FALSE(knob.styleTableNoSearch());

    auto* editor = dynamic_cast<StyleEditingEditor*>(panel.styleCtlrForView(&knob));
    ASSERT_NE(editor, nullptr);
    // The control got a table of its own, below the controller's.
    const ZVStyleTablePtr table = knob.styleTableNoSearch();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->parent(), panel.styleTableNoSearch());
    EXPECT_TRUE(panel.styleTableNoSearch());
    EXPECT_EQ(table->styleEditor(), editor);
    EXPECT_EQ(editor->styleTableNoSearch(), table);
    const ZCController::StyleEditorSetup& s = editor->given;
    EXPECT_EQ(s.table, table);
    EXPECT_EQ(s.tag, 9);
    EXPECT_EQ(s.title, "Style Editor: ZVKnob");
    EXPECT_EQ(s.view, &knob);
    EXPECT_EQ(s.delegate, &panel);
    EXPECT_EQ(s.fixedScope, 6);
    EXPECT_EQ(s.fixedArea, 2);
    EXPECT_EQ(s.colorKeys, ZCController::colorStyleKeys());
    EXPECT_EQ(s.enumKeys, ZCController::enumStyleKeys());
    EXPECT_EQ(s.scopes, panel.styleEditorScopeKeys());
    EXPECT_EQ(s.areas, std::vector<int32_t>{0});
    EXPECT_FALSE(s.wholePanel);
    EXPECT_EQ(editor->modelLink().domain, 2);
    EXPECT_EQ(editor->modelLink().id, 5);
    ASSERT_TRUE(editor->styleEditorSetup());

    EXPECT_EQ(panel.styleCtlrForView(&knob), editor);
    EXPECT_EQ(hooks.made, 1);

    // The whole panel's editor: the controller's own table, titled by the controller.
    auto* whole = dynamic_cast<StyleEditingEditor*>(panel.styleCtlrForView(nullptr));
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->given.title, "Style Editor : LFO");
    EXPECT_TRUE(whole->given.wholePanel);
    EXPECT_EQ(whole->given.table, panel.styleTableNoSearch());
    EXPECT_FALSE(whole->given.fixedScope);
    EXPECT_EQ(panel.styleCtlr(), whole);
    EXPECT_EQ(panel.styleCtlrForView(nullptr), whole);
    EXPECT_EQ(hooks.made, 2);
}

TEST(ZCStyleEditing, WithoutTheHookTheKitsEditorIsMade)
{
    StyleEditingPanel panel;
    ZVKnob knob;
    ZCController* editor = panel.styleCtlrForView(&knob);
    ASSERT_NE(dynamic_cast<ZCStyleCtlr*>(editor), nullptr);
    ASSERT_TRUE(knob.styleTableNoSearch());
    EXPECT_EQ(knob.styleTableNoSearch()->styleEditor(), editor);
    EXPECT_NE(dynamic_cast<ZCStyleCtlr*>(panel.styleCtlrForView(nullptr)), nullptr);
    panel.saveStyleEdits();  // nothing to store into: nothing happens
}

// A hook that declines makes no editor, and the table keeps none.
TEST(ZCStyleEditing, AHookThatDeclinesMakesNoEditor)
{
    ZCController::ModelHooks hooks;
    hooks.makeStyleEditor = [](const ZCController::StyleEditorSetup&) { return std::unique_ptr<ZCController>(); };
    ZCController::ModelHooks previous = ZCController::setModelHooks(std::move(hooks));
    StyleEditingPanel panel;
    ZVKnob knob;
    EXPECT_EQ(panel.styleCtlrForView(&knob), nullptr);
    EXPECT_EQ(panel.styleCtlrForView(nullptr), nullptr);
    ASSERT_TRUE(knob.styleTableNoSearch());
    EXPECT_EQ(knob.styleTableNoSearch()->styleEditor(), nullptr);
    ZCController::setModelHooks(std::move(previous));
}

TEST(ZCStyleEditing, EditsReachTheControlAndAreSavedToTheEntity)
{
    StyleEditingHooks hooks;
    StyleEditingPanel panel;
    panel.setModelLink(1, 0, 7, 42);
    ZVKnob knob;
    knob.setTag(9);
    knob.setDelegate(&panel);
    panel.registerView(&knob);
    ZCController* editor = panel.styleCtlrForView(&knob);
    ASSERT_NE(editor, nullptr);

    // The editor writes a border colour into the control's table and tells its delegate.
    const QColor border(10, 200, 30);
    editor->styleTableNoSearch()->setAttribute(border, kZVStyleBorder, knob.styleScope(), knob.styleArea());
    panel.updateViewsForNewStyleFromEditor(editor);
    EXPECT_EQ(knob.borderColor(), border);
    EXPECT_EQ(panel.styleTableForTag(9), knob.styleTableNoSearch());

    // The whole panel's editor records the panel's table under 0 and restyles every view.
    ZCController* whole = panel.styleCtlrForView(nullptr);
    ASSERT_NE(whole, nullptr);
    const QColor main(200, 0, 200);
    whole->styleTableNoSearch()->setAttribute(main, kZVStylePrimary, 6, 1);
    panel.updateViewsForNewStyleFromEditor(whole);
    EXPECT_EQ(panel.styleTableForTag(0), panel.styleTableNoSearch());
    EXPECT_EQ(knob.mainColor(), main);  // inherited through the knob's own table

    panel.saveStyleEdits();
    ASSERT_EQ(hooks.stored.size(), 1u);
    EXPECT_EQ(hooks.stored[0].first, 4010);
    EXPECT_EQ(hooks.storedEntity.type, 7);
    EXPECT_EQ(hooks.storedEntity.id, 42);
    const ZCController::StylePropertyMap& map = hooks.stored[0].second;
    ASSERT_TRUE(map.count(9));
    ASSERT_TRUE(map.count(0));
    const int32_t key = ZVStyleTable::attributeKeyForStyle(kZVStyleBorder, 6, 1);
    ASSERT_TRUE(map.at(9).count(key));
    EXPECT_NEAR(map.at(9).at(key)[1], 200 / 255.0, 1e-3);
}

TEST(ZCStyleEditing, AnEditorLeavingTakesItselfOffItsTable)
{
    StyleEditingHooks hooks;
    ZVKnob knob;
    ZVStyleTablePtr table;
    {
        StyleEditingPanel panel;
        ASSERT_NE(panel.styleCtlrForView(&knob), nullptr);
        table = knob.styleTableNoSearch();
        ASSERT_NE(table->styleEditor(), nullptr);
    }
    EXPECT_EQ(table->styleEditor(), nullptr);
    EXPECT_EQ(table->clone()->styleEditor(), nullptr);
}

TEST(ZVEntityIdData, SixteenBytesInOrderAndShortDataRefused)
{
    const ostrel_base::EntityId id{1, 2, 3, 65534};
    const QByteArray data = zvEntityIdData(id);
    ASSERT_EQ(data.size(), 16);
    ZVViewManager::instance();
    testing::internal::CaptureStdout();
    const std::optional<ostrel_base::EntityId> back = zvEntityIdFromData(data + QByteArray("extra"));
    // Read on every drag over a target: the line shows only at the debug level.
    const bool debugShown = ZVViewManager::instance().logLevel() < 3;
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              debugShown ? "    ZMEntityId initWithData: 1 2 3 65534\n" : "");
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, id);
    EXPECT_FALSE(zvEntityIdFromData(data.left(15)));
    EXPECT_FALSE(zvEntityIdFromData(QByteArray()));
    // A part no entity can have.
    QByteArray wide = data;
    const uint32_t big = 70000;
    std::memcpy(wide.data() + 12, &big, sizeof(big));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(zvEntityIdFromData(wide));
    testing::internal::GetCapturedStdout();
}

TEST(ZVViewDelegateDefaults, EveryMessageIsAcceptedWithADefaultAnswer)
{
    ZVViewDelegate d;
    float pitch = 1, velocity = 1, offset = 1, length = 1;
    uint32_t flags = 1;
    EXPECT_EQ(d.paramsForStep(0, 0, &pitch, &velocity, &offset, &length, &flags), 0u);
    EXPECT_EQ(d.numberOfStepsInSeq(), 0u);
    EXPECT_EQ(d.ppqn(), 0.0f);
    EXPECT_EQ(d.numItemsForPicker(3), 0);
    EXPECT_FALSE(d.colorForItem(0, 3).isValid());
    EXPECT_TRUE(d.labelForItem(0, 0, 3).isNull());
    EXPECT_EQ(d.numRowsForListView(nullptr), 0);
    EXPECT_EQ(d.listItemForRow(0, nullptr), nullptr);
    EXPECT_TRUE(d.getPasteboardDataForItemForTabsButton(0, 1).isEmpty());
    EXPECT_TRUE(d.dragImageForViewWithTag(1).isNull());
    EXPECT_EQ(d.dragPointForView(nullptr), QPointF(0, 0));
    EXPECT_FALSE(d.moduleCanLoadPresetFile("/tmp/x", nullptr));
    EXPECT_FALSE(d.moduleCanLoadMidiFile("/tmp/x", nullptr));
    EXPECT_TRUE(d.dragTargetRectForPoint(QPointF(1, 1), 1, QString()).isNull());
    EXPECT_TRUE(d.allPortViews().empty());
    EXPECT_EQ(d.portViewForPortRef(nullptr), nullptr);
    EXPECT_TRUE(d.getDraggingPropertyListForView(nullptr).isEmpty());
    EXPECT_EQ(d.styleTable(), nullptr);
    // The void messages do nothing, whatever they are sent.
    d.menuViewWillDisplayMenu(nullptr);
    d.playStep(2);
    d.stopStepPlay();
    d.moveModuleWithEid(ostrel_base::EntityId{1, 2, 3, 4}, 5);
    d.insertModuleWithRef("proto", -1, 0x80000, {});
    d.groupTabMovedFrom(0, 2, 1, 7);

    // The recording delegate writes them down with their arguments.
    ostrel_views_test::RecordingDelegate r;
    r.playStep(2);
    r.stopStepPlay();
    r.moveModuleWithEid(ostrel_base::EntityId{1, 2, 3, 4}, 5);
    r.pickerItemMovedFrom(3, 0, 11);
    EXPECT_EQ(r.lines, (std::vector<std::string>{"playStep 2", "stopStepPlay", "moveModuleWithEid 1 2 3 4 5",
                                                 "pickerItemMovedFrom 3 0 11"}));
}

} // namespace
} // namespace ostrel_views
