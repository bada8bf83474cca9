// The style editor window on a panel of three controls with a table of its own: a colour chosen
// in a control's editor restyles the control at once (pixel probe) and marks the row "Custom";
// "Inherit" removes the table's entry and the panel's colour shows again; integer rows store
// their choice (the radius as item + 1); "Save" hands the controller's styles to the store hook,
// and the saved colours come back through styleTableFromHashmap; one editor per table, reused;
// the titles; the choosers of a control's editor and of the panel's; and screenshots of both.

#include "views/ZCStyleCtlr.h"

#include "views/ZVColorWell.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVKnob.h"
#include "views/decor/ZVLabel.h"
#include "views/support/PaintRecorder.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QColorDialog>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <vector>

namespace ostrel_views {
namespace {

using ostrel_views_test::sameColor;
using ostrel_views_test::probe;

// A module-like panel: body and header areas, and a name for the whole panel's editor.
class StyleCtlrPanel : public ZCController {
public:
    QString desc() const override { return QStringLiteral("Arpeggiator"); }
    std::vector<int32_t> styleEditorAreaKeys() const override { return {1, 2}; }
};

const QColor kStyleCtlrPanelBg(30, 90, 160);
const QColor kStyleCtlrChosen(220, 120, 20);

// The panel: a box holding a label (its background drawn), a knob and a button, all reporting to
// the controller, whose own table gives the body's background.
struct StyleCtlrRig {
    StyleCtlrPanel panel;
    ZVBox host{QRectF(0, 0, 240, 80), nullptr};
    ZVLabel* label = nullptr;
    ZVKnob* knob = nullptr;
    ZVButton* button = nullptr;
    ZCController::ModelHooks previous;
    std::vector<ZCController::StylePropertyMap> stored;
    std::vector<std::pair<ZCController*, int32_t>> setUp;

    StyleCtlrRig()
    {
        ZCController::ModelHooks hooks;
        hooks.storeProperty = [this](const ZCController::EntityIdParts&, int32_t property,
                                     const ZCController::StylePropertyMap& map) {
            if (property == ZCController::kStylesPropertyId) stored.push_back(map);
        };
        hooks.setupController = [this](ZCController* c, int32_t scope) { setUp.emplace_back(c, scope); };
        previous = ZCController::setModelHooks(std::move(hooks));

        panel.setModelLink(9, 0, 3, 77);
        const ZVStyleTablePtr own = panel.getStyleTableForceCreate();
        own->setAttribute(kStyleCtlrPanelBg, kZVStyleBackground1, 0, kZVAreaBody);
        own->setAttribute(1, kZVStyleBackgroundStyle, 0, kZVAreaBody);

        label = new ZVLabel(QRectF(10, 10, 60, 20), &host);
        label->setDrawBackground(true);
        label->setTag(1);
        knob = new ZVKnob(QRectF(90, 10, 40, 40), &host);
        knob->setTag(2);
        button = new ZVButton(QRectF(150, 10, 60, 20), &host);
        button->setTag(3);
        for (ZVView* v : std::initializer_list<ZVView*>{label, knob, button}) {
            v->setDelegate(&panel);
            panel.registerView(v);
        }
        panel.updateViewsForNewStyle();
        host.show();
    }
    ~StyleCtlrRig() { ZCController::setModelHooks(std::move(previous)); }

    // The label's background, away from any text.
    QColor labelPixel()
    {
        ostrel_views_test::PaintRecorder::settle();
        const QImage shot = ostrel_views_test::grabImage(&host);
        return probe(shot, label->x() + 30, label->y() + 10);
    }
};

// Chooses an item of a pop-up the way the keyboard does (each step reports like a user's choice).
void styleCtlrChoose(QComboBox* menu, int index)
{
    ASSERT_TRUE(menu->isEnabled());
    while (menu->currentIndex() < index) QTest::keyClick(menu, Qt::Key_Down);
    while (menu->currentIndex() > index) QTest::keyClick(menu, Qt::Key_Up);
}

TEST(ZCStyleCtlr, AColourChosenRestylesTheControlAtOnceAndInheritGivesItBack)
{
    StyleCtlrRig rig;
    EXPECT_TRUE(sameColor(rig.labelPixel(), kStyleCtlrPanelBg));

    auto* editor = dynamic_cast<ZCStyleCtlr*>(rig.panel.styleCtlrForView(rig.label));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->title(), "Style Editor: ZVLabel");
    EXPECT_EQ(editor->view(), rig.label);
    EXPECT_EQ(editor->editedTable(), rig.label->styleTableNoSearch());
    // Set up by the main controller with scope 0, once.
    ASSERT_EQ(rig.setUp.size(), 1u);
    EXPECT_EQ(rig.setUp[0], std::make_pair(static_cast<ZCController*>(editor), 0));
    editor->run();
    EXPECT_TRUE(editor->window()->isVisible());
    EXPECT_TRUE(editor->needsSave());

    // The control's scope and area, fixed.
    EXPECT_FALSE(editor->scopeMenu()->isEnabled());
    EXPECT_FALSE(editor->areaMenu()->isEnabled());
    EXPECT_EQ(editor->scope(), rig.label->styleScope());
    EXPECT_EQ(editor->area(), kZVAreaBody);

    // The background row starts inherited, showing the panel's colour.
    ZVColorWell* well = editor->colorWellForKey(kZVStyleBackground1);
    QComboBox* inherit = editor->inheritMenuForKey(kZVStyleBackground1);
    ASSERT_TRUE(well && inherit);
    EXPECT_EQ(inherit->currentText(), "Inherit");
    EXPECT_TRUE(sameColor(well->color(), kStyleCtlrPanelBg));

    // Clicking the well opens the non-modal chooser; its moves apply at once.
    ostrel_views_test::click(well, QPoint(20, 12));
    ASSERT_NE(editor->colorPanel(), nullptr);
    EXPECT_TRUE(editor->colorPanel()->isVisible());
    EXPECT_FALSE(editor->colorPanel()->isModal());
    const QColor first(20, 200, 20);
    editor->colorPanel()->setCurrentColor(first);
    EXPECT_TRUE(sameColor(rig.labelPixel(), first));
    editor->colorPanel()->setCurrentColor(kStyleCtlrChosen);
    EXPECT_EQ(inherit->currentText(), "Custom");
    EXPECT_EQ(zvStyleColor(editor->editedTable()->getAttribute(kZVStyleBackground1, rig.label->styleScope(),
                                                               kZVAreaBody, false)),
              kStyleCtlrChosen);
    EXPECT_TRUE(sameColor(rig.labelPixel(), kStyleCtlrChosen));
    // The controller recorded the control's table under its tag.
    EXPECT_EQ(rig.panel.styleTableForTag(1), rig.label->styleTableNoSearch());
    // The panel's own table is untouched.
    EXPECT_EQ(zvStyleColor(rig.panel.styleTableNoSearch()->getAttribute(kZVStyleBackground1, 0, kZVAreaBody)),
              kStyleCtlrPanelBg);

    // "Inherit": the entry goes, the well and the control show the panel's colour again.
    styleCtlrChoose(inherit, ZCStyleCtlr::kInheritItem);
    EXPECT_FALSE(editor->editedTable()->getAttribute(kZVStyleBackground1, rig.label->styleScope(), kZVAreaBody,
                                                     false));
    EXPECT_TRUE(sameColor(well->color(), kStyleCtlrPanelBg));
    EXPECT_TRUE(sameColor(rig.labelPixel(), kStyleCtlrPanelBg));

    // The same control's editor again is this one; no new set-up.
    EXPECT_EQ(rig.panel.styleCtlrForView(rig.label), editor);
    EXPECT_EQ(rig.setUp.size(), 1u);

    // "Cancel" hides the windows and keeps what was applied.
    editor->colorPanel()->setCurrentColor(first);
    ostrel_views_test::click(editor->cancelButton(), QPoint(10, 10));
    EXPECT_EQ(editor->result(), 0);
    EXPECT_FALSE(editor->window()->isVisible());
    EXPECT_FALSE(editor->colorPanel()->isVisible());
    EXPECT_TRUE(sameColor(rig.labelPixel(), first));
    EXPECT_TRUE(rig.stored.empty());
}

TEST(ZCStyleCtlr, IntegerRowsStoreTheirChoiceAndTheRadiusIsItemPlusOne)
{
    StyleCtlrRig rig;
    auto* editor = dynamic_cast<ZCStyleCtlr*>(rig.panel.styleCtlrForView(rig.button));
    ASSERT_NE(editor, nullptr);
    editor->run();
    const ZVStyleTablePtr table = editor->editedTable();
    const int32_t scope = rig.button->styleScope();

    QComboBox* radius = editor->valueMenuForKey(kZVStyleCornerRadius);
    ASSERT_NE(radius, nullptr);
    EXPECT_EQ(radius->count(), 15);
    styleCtlrChoose(radius, 11);
    EXPECT_EQ(radius->currentText(), "12");
    EXPECT_EQ(zvStyleInt(table->getAttribute(kZVStyleCornerRadius, scope, kZVAreaBody, false)), 12);
    EXPECT_EQ(editor->inheritMenuForKey(kZVStyleCornerRadius)->currentText(), "Custom");
    // A stored 5 shows as the item "5".
    table->setAttribute(5, kZVStyleCornerRadius, scope, kZVAreaBody);
    editor->updateViewsFromStyle();
    EXPECT_EQ(radius->currentIndex(), 4);
    EXPECT_EQ(radius->currentText(), "5");

    QComboBox* border = editor->valueMenuForKey(kZVStyleBorderStyle);
    styleCtlrChoose(border, 2);
    EXPECT_EQ(border->currentText(), "Bevel");
    EXPECT_EQ(zvStyleInt(table->getAttribute(kZVStyleBorderStyle, scope, kZVAreaBody, false)), 2);
    EXPECT_EQ(rig.button->borderStyle(), 2u);  // restyled at once
    EXPECT_EQ(rig.button->cornerRadius(), 5.0f);

    // The items of every integer row.
    EXPECT_EQ(ZCStyleCtlr::menuItemsForStyleKey(9), (std::vector<QString>{"None", "Line", "Bevel"}));
    for (int32_t key : {10, 11, 12, 13})
        EXPECT_EQ(ZCStyleCtlr::menuItemsForStyleKey(key), (std::vector<QString>{"Normal", "Curve", "Bevel"}));
    EXPECT_EQ(ZCStyleCtlr::menuItemsForStyleKey(14),
              (std::vector<QString>{"None", "Fill", "Gradient Up", "Gradient Down"}));
    EXPECT_TRUE(ZCStyleCtlr::menuItemsForStyleKey(3).empty());
}

TEST(ZCStyleCtlr, SaveHandsTheStylesToTheModelAndTheyRoundTrip)
{
    StyleCtlrRig rig;
    auto* editor = dynamic_cast<ZCStyleCtlr*>(rig.panel.styleCtlrForView(rig.knob));
    ASSERT_NE(editor, nullptr);
    editor->run();
    const QColor border(200, 30, 60);
    ostrel_views_test::click(editor->colorWellForKey(kZVStyleBorder), QPoint(20, 12));
    editor->colorPanel()->setCurrentColor(border);
    EXPECT_EQ(rig.knob->borderColor(), border);
    styleCtlrChoose(editor->valueMenuForKey(kZVStyleCornerRadius), 7);

    ostrel_views_test::click(editor->saveButton(), QPoint(10, 10));
    EXPECT_EQ(editor->result(), 1);
    EXPECT_FALSE(editor->window()->isVisible());
    EXPECT_FALSE(editor->colorPanel()->isVisible());
    ASSERT_EQ(rig.stored.size(), 1u);
    const ZCController::StylePropertyMap& map = rig.stored[0];
    ASSERT_TRUE(map.count(2));  // the knob's tag
    ASSERT_TRUE(map.count(0));  // the panel's own table
    // Only colours are saved; each comes back through the saved form.
    const ZVStyleTablePtr back = ZCController::styleTableFromHashmap(map.at(2));
    EXPECT_EQ(back->attributes().size(), map.at(2).size());
    EXPECT_EQ(map.at(2).count(ZVStyleTable::attributeKeyForStyle(kZVStyleCornerRadius, rig.knob->styleScope(), 1)), 0u);
    const QColor saved = zvStyleColor(back->getAttribute(kZVStyleBorder, rig.knob->styleScope(), kZVAreaBody, false));
    EXPECT_TRUE(sameColor(saved, border, 1));
    const ZVStyleTablePtr panelBack = ZCController::styleTableFromHashmap(map.at(0));
    EXPECT_TRUE(sameColor(zvStyleColor(panelBack->getAttribute(kZVStyleBackground1, 0, kZVAreaBody, false)),
                          kStyleCtlrPanelBg, 1));

    // Loading the saved form into a new panel gives the knob its border again.
    StyleCtlrPanel reloaded;
    ZVKnob knob2(QRectF(0, 0, 40, 40), nullptr);
    knob2.setTag(2);
    knob2.setDelegate(&reloaded);
    reloaded.registerView(&knob2);
    reloaded.setupStyleTablesFromHashMap(map);
    EXPECT_TRUE(sameColor(knob2.borderColor(), border, 1));
}

TEST(ZCStyleCtlr, TheWholePanelsEditorOffersTheControllersScopesAndAreas)
{
    StyleCtlrRig rig;
    auto* editor = dynamic_cast<ZCStyleCtlr*>(rig.panel.styleCtlrForView(nullptr));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->title(), "Style Editor : Arpeggiator");
    EXPECT_EQ(editor->editedTable(), rig.panel.styleTableNoSearch());
    EXPECT_EQ(rig.panel.styleCtlrForView(nullptr), editor);
    editor->run();
    EXPECT_TRUE(editor->scopeMenu()->isEnabled());
    EXPECT_TRUE(editor->areaMenu()->isEnabled());
    const std::vector<int32_t> scopes = ZCController::allStyleEditorScopeKeys();
    ASSERT_EQ(editor->scopeMenu()->count(), static_cast<int>(scopes.size()));
    EXPECT_EQ(editor->scopeMenu()->itemText(1), ZVViewManager::titleForScope(scopes[1]));
    ASSERT_EQ(editor->areaMenu()->count(), 2);
    EXPECT_EQ(editor->area(), 1);
    EXPECT_EQ(editor->scope(), 0);
    EXPECT_EQ(editor->inheritMenuForKey(kZVStyleBackground1)->currentText(), "Custom");

    // A colour for the whole panel reaches every control that inherits it.
    ostrel_views_test::click(editor->colorWellForKey(kZVStyleBackground1), QPoint(20, 12));
    editor->colorPanel()->setCurrentColor(kStyleCtlrChosen);
    EXPECT_TRUE(sameColor(rig.labelPixel(), kStyleCtlrChosen));
    EXPECT_EQ(rig.panel.styleTableForTag(0), rig.panel.styleTableNoSearch());

    // Another scope shows what the chain answers there: the panel's scope-0 colour, inherited.
    styleCtlrChoose(editor->scopeMenu(), 3);
    EXPECT_EQ(editor->scope(), scopes[3]);
    EXPECT_EQ(editor->inheritMenuForKey(kZVStyleBackground1)->currentText(), "Inherit");
    EXPECT_TRUE(sameColor(editor->colorWellForKey(kZVStyleBackground1)->color(), kStyleCtlrChosen));
}

TEST(ZCStyleCtlrShots, TheEditorForAButtonAndForAPanel)
{
    StyleCtlrRig rig;
    auto* forButton = dynamic_cast<ZCStyleCtlr*>(rig.panel.styleCtlrForView(rig.button));
    ASSERT_NE(forButton, nullptr);
    forButton->run();
    const QImage a = ostrel_views_test::saveShot(forButton->window(), QStringLiteral("StyleEditor/button"));
    auto* forPanel = dynamic_cast<ZCStyleCtlr*>(rig.panel.styleCtlrForView(nullptr));
    ASSERT_NE(forPanel, nullptr);
    forPanel->run();
    const QImage b = ostrel_views_test::saveShot(forPanel->window(), QStringLiteral("StyleEditor/panel"));
    // Fifteen rows, 30 points apart, in a window sized for them.
    EXPECT_GE(a.height(), 15 * 30);
    EXPECT_EQ(a.size(), b.size());
    // Each row is titled by its key.
    ASSERT_NE(forButton->labelForKey(kZVStylePrimary), nullptr);
    EXPECT_EQ(forButton->labelForKey(kZVStylePrimary)->stringValue(), ZVViewManager::titleForColorKey(kZVStylePrimary));
    EXPECT_EQ(forButton->labelForKey(kZVStyleCornerRadius)->stringValue(),
              ZVViewManager::titleForEnumKey(kZVStyleCornerRadius));
}

} // namespace
} // namespace ostrel_views
