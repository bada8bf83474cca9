// The stack info and comment panels on the application's real start-up: modules added to the
// shown stack of a group through the catalogue, their panels made by the stack from the
// panel-class registry. The stack info panel follows the group's library information (and only
// the group's); the comment panel's edits reach the module's text and the module's text comes
// back to the panel. Pictures of both go into the build folder.
#include "oc_ctl/panel/ModulePanelFixture.h"

#include "base/Float.h"
#include "base/String.h"
#include "model/framework/CadmoModelObject.h"
#include "module/midi/CommentMod.h"
#include "module/midi/StackInfoMod.h"
#include "oc_ctl/modpanels/utility/ZCCommentModCtlr.h"
#include "oc_ctl/modpanels/utility/ZCStackInfoModCtlr.h"
#include "views/ZVViewManager.h"
#include "views/decor/ZVLabel.h"
#include "views/support/ViewTestSupport.h"

#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_model::CadmoModelObject;
using ostrel_module::CommentMod;
using ostrel_module::StackInfoMod;
using ostrel_oc_ctl::ZCCommentModCtlr;
using ostrel_oc_ctl::ZCStackInfoModCtlr;
using ostrel_views::OZR_Z3A_ZMEntityId;

class TextPanelsTest : public ModulePanelFixture {
protected:
    void SetUp() override
    {
        ModulePanelFixture::SetUp();
        if (HasFatalFailure()) return;
        // The stack belongs to the model's group: it makes a panel for every module added.
        group->setGroupEids(modelGroup->getEntityId(), groupIn, groupOut);
    }
    void TearDown() override
    {
        if (column) column->hide();
        ModulePanelFixture::TearDown();
    }
    // The panel of class P the stack made for a module of the type, once its first values came.
    template <class P> P* addPanel(const char* refStr)
    {
        const ostrel_base::EntityId eid = addModuleOfType(refStr, modelGroup);
        P* found = nullptr;
        EXPECT_TRUE(pumpUntil([&] {
            for (int32_t i = 0; i < stack->numModuleCtlrs() && !found; ++i)
                if (stack->moduleCtlrAt(i)->moduleEid() == eid) found = dynamic_cast<P*>(stack->moduleCtlrAt(i));
            return found != nullptr;
        })) << refStr << " " << logs.take();
        pumpFor(10);
        return found;
    }
    void setGroupText(uint32_t property, const char* text)
    {
        main->setPropertyForEntity(property, nullptr, ostrel_base::String::create(uiMemory(), text),
                                   OZR_Z3A_ZMEntityId(modelGroup->getEntityId()));
    }
    CommentMod* commentModule(const ZCCommentModCtlr* panel) const
    {
        return dynamic_cast<CommentMod*>(standard(panel->moduleEid()));
    }
    static QString moduleText(CommentMod* m)
    {
        return m && m->getText() ? QString::fromUtf8(m->getText()->getChars()) : QStringLiteral("<none>");
    }
    void clickEdit(ZCCommentModCtlr* panel)
    {
        QTest::mouseClick(panel->editBtn(), Qt::LeftButton, Qt::NoModifier, panel->editBtn()->rect().center());
    }
    void show()
    {
        column = stack->stackBox();
        column->resize(692, 520);
        column->show();
        stack->layoutModules(0);
        pumpFor(5);
    }
    // How many logical pixels of a region of the picture (in the panel's own coordinates) are
    // near white, at whatever device pixel ratio the picture was grabbed.
    static int whitePixels(const QImage& shot, const QRect& region)
    {
        int n = 0;
        for (int y = region.top(); y <= region.bottom(); ++y)
            for (int x = region.left(); x <= region.right(); ++x)
                if (qGray(ostrel_views_test::probe(shot, x, y).rgb()) > 200) ++n;
        return n;
    }
    QWidget* column = nullptr;
};

TEST_F(TextPanelsTest, StackInfoShowsTheGroupsInformationAndFollowsItsChanges)
{
    auto* panel = addPanel<ZCStackInfoModCtlr>(StackInfoMod::kRefStr);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->shownGroupEid(), modelGroup->getEntityId());
    EXPECT_FALSE(panel->supportsModuleSettings());
    EXPECT_EQ(panel->moduleSettingsDirName(), QStringLiteral("StackInfo"));
    ASSERT_NE(panel->editBtn(), nullptr);
    EXPECT_TRUE(panel->editBtn()->isHidden());
    EXPECT_EQ(panel->editBtn()->tag(), ZCStackInfoModCtlr::kTagEdit);
    // The group's name came with the first answers.
    EXPECT_EQ(panel->grNameField()->label(), QString::fromUtf8(modelGroup->getName()->getChars()));
    EXPECT_TRUE(panel->descriptionView()->isReadOnly());

    setGroupText(CadmoModelObject::kPropName, "Warm Strings");
    setGroupText(CadmoModelObject::kPropAuthor, "Ann Lee");
    setGroupText(CadmoModelObject::kPropCategory, "Pads");
    setGroupText(CadmoModelObject::kPropComment, "A ^psoft^p pad for slow songs");
    main->setFloatPropertyForEntity(CadmoModelObject::kPropOriginalBpm, 119.9f,
                                    OZR_Z3A_ZMEntityId(modelGroup->getEntityId()));
    ASSERT_TRUE(pumpUntil([&] { return panel->bpmField()->label() == QStringLiteral("BPM: 119"); }))
        << panel->bpmField()->label().toStdString() << logs.take();
    EXPECT_EQ(panel->grNameField()->label(), QStringLiteral("Warm Strings"));
    EXPECT_EQ(panel->authorField()->label(), QStringLiteral("by Ann Lee"));
    EXPECT_EQ(panel->categoryField()->label(), QStringLiteral("Pads"));
    EXPECT_TRUE(panel->categoryField()->isHidden()) << "received, never shown";
    EXPECT_EQ(panel->descriptionView()->toPlainText(), QStringLiteral("A \"soft\" pad for slow songs"));

    // The module's own name and comment (the same property ids) leave the stack's fields alone.
    const OZR_Z3A_ZMEntityId moduleEid(panel->moduleEid());
    main->setPropertyForEntity(CadmoModelObject::kPropName, nullptr,
                               ostrel_base::String::create(uiMemory(), "Card"), moduleEid);
    main->setPropertyForEntity(CadmoModelObject::kPropComment, nullptr,
                               ostrel_base::String::create(uiMemory(), "module note"), moduleEid);
    ASSERT_TRUE(pumpUntil([&] { return panel->moduleComment() == QStringLiteral("module note"); })) << logs.take();
    pumpFor(10);
    EXPECT_EQ(panel->grNameField()->label(), QStringLiteral("Warm Strings"));
    EXPECT_EQ(panel->descriptionView()->toPlainText(), QStringLiteral("A \"soft\" pad for slow songs"));

    show();
    const QImage shot = ostrel_views_test::saveShot(panel->bodyView(), QStringLiteral("StackInfoMod/warmStrings"));
    const QColor bg = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("z3StackMod"));
    const int h = panel->bodyView()->height();
    EXPECT_TRUE(ostrel_views_test::sameColor(ostrel_views_test::probe(shot, QPoint(630, h - 4)), bg));
    // White text in the name's and the description's places.
    EXPECT_GT(whitePixels(shot, QRect(16, h - 132, 200, 24)), 10);
    EXPECT_GT(whitePixels(shot, QRect(20, h - 80, 300, 40)), 10);
}

TEST_F(TextPanelsTest, StackInfoOfANewStackKeepsItsPlaceholdersOutsideAGroup)
{
    // A panel that sits in no group's stack has nobody to ask: the placeholders stay.
    ZCStackInfoModCtlr panel(QStringLiteral("Stack Info"), QStringLiteral("Stack Info"),
                             QString::fromLatin1(StackInfoMod::kRefStr), ostrel_base::EntityId{},
                             QString::fromLatin1(StackInfoMod::kProtoName), main.get());
    panel.createBindings();
    EXPECT_EQ(panel.shownGroupEid(), ostrel_base::EntityId{});
    EXPECT_EQ(panel.grNameField()->label(), QStringLiteral("foo"));
    EXPECT_EQ(panel.descriptionView()->toPlainText(), QString::fromLatin1(ZCStackInfoModCtlr::kDescriptionPlaceholder));
    EXPECT_TRUE(panel.categoryField()->isHidden());
}

TEST_F(TextPanelsTest, CommentEditsReachTheModuleWithQuotesStoredAndComeBack)
{
    auto* panel = addPanel<ZCCommentModCtlr>(CommentMod::kRefStr);
    ASSERT_NE(panel, nullptr);
    CommentMod* module = commentModule(panel);
    ASSERT_NE(module, nullptr);
    EXPECT_FALSE(panel->supportsModuleSettings());
    EXPECT_EQ(panel->moduleSettingsDirName(), QStringLiteral("Comment"));
    // A new module has no text: the hint stays.
    EXPECT_EQ(panel->textView()->toPlainText(), QString::fromLatin1(ZCCommentModCtlr::kPlaceholder));
    EXPECT_TRUE(panel->textView()->isReadOnly());
    EXPECT_EQ(panel->editBtn()->label(), QStringLiteral("edit"));

    show();
    clickEdit(panel);
    EXPECT_TRUE(panel->isEditing());
    EXPECT_EQ(panel->editBtn()->intValue(), 1);
    EXPECT_EQ(panel->editBtn()->label(), QStringLiteral("save"));
    panel->textView()->selectAll();
    QTest::keyClicks(panel->textView(), QStringLiteral("Bass \"slow\" attack"));
    clickEdit(panel);
    EXPECT_FALSE(panel->isEditing());
    EXPECT_EQ(panel->editBtn()->label(), QStringLiteral("edit"));
    ASSERT_TRUE(pumpUntil([&] { return moduleText(module) == QStringLiteral("Bass ^pslow^p attack"); }))
        << moduleText(module).toStdString() << logs.take();
    // The module's answer shows the quotes again.
    EXPECT_EQ(panel->textView()->toPlainText(), QStringLiteral("Bass \"slow\" attack"));

    // A text set on the module from elsewhere replaces the panel's.
    main->setPropertyForEntity(CommentMod::kPropText, nullptr,
                               ostrel_base::String::create(uiMemory(), "Say ^phi^p"), OZR_Z3A_ZMEntityId(module->getEntityId()));
    ASSERT_TRUE(pumpUntil([&] { return panel->textView()->toPlainText() == QStringLiteral("Say \"hi\""); }))
        << panel->textView()->toPlainText().toStdString() << logs.take();

    // Another tag of the panel still reaches the panel base: the header's minimise button
    // (off hides the body).
    panel->viewChangedIntValue(ostrel_oc_ctl::ZCModuleCtlr::kTagMinimize, 0);
    EXPECT_FALSE(panel->bodyVisible());
    panel->viewChangedIntValue(ostrel_oc_ctl::ZCModuleCtlr::kTagMinimize, 1);
    EXPECT_TRUE(panel->bodyVisible());
    stack->layoutModules(0);

    pumpFor(5);
    const QImage shot = ostrel_views_test::saveShot(panel->bodyView(), QStringLiteral("CommentMod/sayHi"));
    const QColor bg = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("z3StackMod"));
    const int h = panel->bodyView()->height();
    EXPECT_TRUE(ostrel_views_test::sameColor(ostrel_views_test::probe(shot, QPoint(630, h - 4)), bg));
    EXPECT_GT(whitePixels(shot, QRect(16, 8, 200, 20)), 10) << "the text, white";
}

TEST_F(TextPanelsTest, ASaveWhileEditingStoresTheTextAndTheNextPressesEndThenStartEditing)
{
    auto* panel = addPanel<ZCCommentModCtlr>(CommentMod::kRefStr);
    ASSERT_NE(panel, nullptr);
    CommentMod* module = commentModule(panel);
    show();
    clickEdit(panel);
    panel->textView()->selectAll();
    QTest::keyClicks(panel->textView(), QStringLiteral("draft \"one\""));
    // The stack hands the save on to its panels, as the session's save does through the rack.
    stack->panelsWillBeSavedToPath(QStringLiteral("/tmp/Song.zmp"));
    EXPECT_FALSE(panel->isEditing());
    EXPECT_EQ(panel->editBtn()->label(), QStringLiteral("EDIT"));
    EXPECT_EQ(panel->editBtn()->intValue(), 1) << "the button stays on";
    ASSERT_TRUE(pumpUntil([&] { return moduleText(module) == QStringLiteral("draft ^pone^p"); }))
        << moduleText(module).toStdString();

    // Not editing: a save stores nothing more.
    main->setPropertyForEntity(CommentMod::kPropText, nullptr, ostrel_base::String::create(uiMemory(), "kept"),
                               OZR_Z3A_ZMEntityId(module->getEntityId()));
    ASSERT_TRUE(pumpUntil([&] { return panel->textView()->toPlainText() == QStringLiteral("kept"); }));
    panel->willBeSavedToPath(QStringLiteral("/tmp/Song.zmp"));
    EXPECT_EQ(panel->editBtn()->label(), QStringLiteral("EDIT"));

    // The next press turns the button off: editing ends once more and the text is stored again.
    clickEdit(panel);
    EXPECT_EQ(panel->editBtn()->intValue(), 0);
    EXPECT_EQ(panel->editBtn()->label(), QStringLiteral("edit"));
    EXPECT_FALSE(panel->isEditing());
    ASSERT_TRUE(pumpUntil([&] { return moduleText(module) == QStringLiteral("kept"); }));
    // Only the press after that starts editing.
    clickEdit(panel);
    EXPECT_TRUE(panel->isEditing());
    EXPECT_EQ(panel->editBtn()->label(), QStringLiteral("save"));
    // An empty text is stored as an empty string.
    panel->textView()->clear();
    clickEdit(panel);
    ASSERT_TRUE(pumpUntil([&] { return moduleText(module).isEmpty(); })) << moduleText(module).toStdString();
}

} // namespace
} // namespace ostrel_oc_ctl_test
