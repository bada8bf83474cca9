// A panel's style edit stored with its module (property 4010) on the real start-up: a new panel
// for the same module reads it back and shows it.
#include "oc_ctl/support/BootedInterface.h"
#include "oc_ctl/support/ControllerFixture.h"

#include "event/PropertyChangedMessage.h"
#include "views/ZVMenu.h"
#include "views/ZVStyleTable.h"
#include "views/controls/ZVMenuButton.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_views::ZVMenuButton;

// The first test needs this colour to lie more than the tolerance of 30 away from the button's
// unedited background, or its check before the reload would fail.
const QColor kEdited(200, 30, 160);

// A panel body holding one menu button under tag 2, drawn flat so its background shows.
struct StyledBody {
    // The button is created as a child of this widget, so the widget deletes it and the raw
    // pointer below stays valid as long as the struct lives.
    QWidget body;
    ZVMenuButton* button = nullptr;
    StyledBody()
    {
        body.resize(120, 40);
        body.setAutoFillBackground(true);
        button = new ZVMenuButton(QRectF(10, 10, 90, 20), &body);
        button->setViewStyle(0);
        auto menu = std::make_shared<ostrel_views::ZVMenu>();
        menu->addItemWithTitle(QStringLiteral("Stepped"), 1);
        button->setZVMenu(menu);
        button->selectItemWithTag(1);
        // Styles are stored by tag, so both bodies must give their button the same tag for the
        // second panel to match what the first one saved.
        button->setTag(2);
    }
};

using StyleStoreTest = BootedInterface;

TEST_F(StyleStoreTest, ColourEditedAndSavedShowsInTheNextPanelOfTheModule)
{
    StyledBody first;
    auto panel = std::make_unique<RecordingCtlr>(main.get());
    main->setupController(panel.get(), placeholder.scope);
    panel->setTargetEid(placeholder);
    first.button->setDelegate(panel.get());
    panel->collectTaggedViews({first.button});
    // The style editor's table for the button, edited and kept as the editor does it.
    ostrel_views::ZCController* editor = panel->styleCtlrForView(first.button);
    ASSERT_NE(editor, nullptr);
    // Scope and area are taken from the button itself, so the edited entry is the one it looks up
    // when it draws.
    first.button->styleTableNoSearch()->setAttribute(kEdited, ostrel_views::kZVStyleBackground1,
                                                     first.button->styleScope(), first.button->styleArea());
    panel->updateViewsForNewStyleFromEditor(editor);
    EXPECT_EQ(first.button->backgroundColor(), kEdited);
    panel->saveStyleEdits();
    // Lets the saved property travel to the module before another panel asks for it.
    pumpFor(5);

    // A new panel for the module asks for the stored styles and applies them.
    StyledBody second;
    // Sampled before the second button has a controller, which shows that the edit reaches it
    // through the stored property and not through a table shared by the buttons. The point (50,
    // 10) lies well inside the 90 by 20 button.
    const QColor before = ostrel_views_test::probe(ostrel_views_test::grabImage(second.button), 50, 10);
    EXPECT_FALSE(ostrel_views_test::sameColor(before, kEdited, 30));
    auto next = std::make_unique<RecordingCtlr>(main.get());
    main->setupController(next.get(), placeholder.scope);
    next->setTargetEid(placeholder);
    second.button->setDelegate(next.get());
    next->collectTaggedViews({second.button});
    bool applied = false;
    // Set before the request below, because the answer arrives as an event while the loop is
    // pumped; events for other properties are ignored.
    next->onEvent = [&](ostrel_base::Event* e) {
        auto* message = dynamic_cast<ostrel_event::PropertyChangedMessage*>(e);
        if (!message || message->getPropertyId() != ostrel_views::ZCController::kStylesPropertyId) return;
        next->setupStyleTablesFromHashMap(ostrel_oc_ctl::ZCController::stylesFromPropertyValue(message->getValueObject()));
        applied = true;
    };
    next->getProperty(ostrel_views::ZCController::kStylesPropertyId);
    ASSERT_TRUE(pumpUntil([&] { return applied; })) << logs.take();
    EXPECT_EQ(second.button->backgroundColor(), kEdited);
    ostrel_views_test::saveShot(&second.body, QStringLiteral("StyleStore/menu-button-after-reload"));
    EXPECT_TRUE(ostrel_views_test::sameColor(ostrel_views_test::probe(ostrel_views_test::grabImage(second.button), 50, 10),
                                             kEdited, 30));
    // The controllers are declared after the bodies and so are destroyed first; clearing the
    // delegates keeps the buttons from pointing at them.
    first.button->setDelegate(nullptr);
    second.button->setDelegate(nullptr);
}

TEST_F(StyleStoreTest, StoredTagWithoutAWidgetIsLoggedAndSkipped)
{
    RecordingCtlr panel(main.get());
    main->setupController(&panel, placeholder.scope);
    ostrel_views::ZCController::StylePropertyMap map;
    // No view was collected for either tag, yet tag 0 still gets a table while tag 9 is logged and
    // skipped.
    map[0][703] = {0.1f, 0.2f, 0.3f, 1.0f};
    map[9][703] = {1, 0, 0, 1};
    // Empties the log so that the search below sees only what this call writes.
    logs.take();
    panel.setupStyleTablesFromHashMap(map);
    EXPECT_NE(logs.take().find("ZCCtlr setupStyleTablesFromHashMap, no view for tag: 9"), std::string::npos);
    ASSERT_NE(panel.styleTableForTag(0), nullptr);
    EXPECT_EQ(panel.styleTableForTag(9), nullptr);
}

} // namespace
} // namespace ostrel_oc_ctl_test
