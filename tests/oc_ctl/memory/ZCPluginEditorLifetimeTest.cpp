// A plug-in's editor window that is open when what it shows goes: its module deleted through the
// stack (once with the window up, once with the window still being made when the delete comes),
// and the application quit. The window closes before the unit is closed, and its timer never
// reads a freed unit (the sanitizer build would report it); nothing of it is left on screen.
// The plug-in is mda Detune (Debian's mda-lv2); its editor is the generic view offscreen.
#include "oc_ctl/memory/GuiMemoryFixture.h"

#include "module/audio/GenericAuModule.h"
#include "oc_ctl/auedit/AuEditorHostQt.h"
#include "oc_ctl/modpanels/plugin/ZCGenericAuCtlr.h"
#include "oc_ctl/windows/ZCProtoTreeModel.h"
#include "views/controls/ZVButton.h"
#include "views/support/ViewTestSupport.h"

#include <QApplication>
#include <QWidget>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_oc_ctl::AuEditorHostQt;
using ostrel_oc_ctl::ZCGenericAuCtlr;

class PluginEditorLifetimeTest : public GuiMemoryTest {
protected:
    // The outline's reference for mda Detune (empty when the scan never offered it).
    QString detuneRef()
    {
        ostrel_oc_ctl::ZCProtoTreeModel* model = rack()->protoTreeModel();
        QString ref;
        std::function<void(const QModelIndex&)> find = [&](const QModelIndex& parent) {
            for (int row = 0; row < model->rowCount(parent) && ref.isEmpty(); ++row) {
                const QModelIndex index = model->index(row, 0, parent);
                const ostrel_oc_ctl::ZCProtoItem* item = model->itemAt(index);
                if (item && item->type == ostrel_oc_ctl::ZCProtoItem::kModule &&
                    item->name.contains(QLatin1String("Detune")) && !item->ref.isEmpty())
                    ref = item->ref;
                find(index);
            }
        };
        runUntil([&] {
            find(QModelIndex());
            return !ref.isEmpty();
        });
        return ref;
    }
    // The editor windows of the plug-in on screen.
    static int shownEditors()
    {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle().startsWith(QLatin1String("Cadmora : ")) &&
                w->windowTitle().contains(QLatin1String("Detune")))
                ++n;
        return n;
    }
    // A generic plug-in panel on mda Detune in the stack on show, scrolled to, its unit running.
    ZCGenericAuCtlr* addDetunePanel()
    {
        const QString ref = detuneRef();
        EXPECT_FALSE(ref.isEmpty()) << "the outline offers mda Detune (Debian's mda-lv2)";
        if (ref.isEmpty()) return nullptr;
        auto* panel = dynamic_cast<ZCGenericAuCtlr*>(insertModule(ref));
        EXPECT_NE(panel, nullptr);
        if (!panel) return nullptr;
        EXPECT_TRUE(runUntil([&] { return panel->factoryPresetList() != nullptr; })) << logs.take();
        rack()->currGroupCtlr()->stackCtlr()->scrollToModuleHeader(panel);
        settle(2);
        return panel;
    }
    // Long enough for the editor's refresh timer to run several times.
    void letTimersRun() { settle(40); }
};

// The module deleted through the stack's confirmation with its editor open, then once more with
// the delete following the click on "edit" at once (the window's request and the unit's close
// pass each other on their way to the main thread).
TEST_F(PluginEditorLifetimeTest, DeletingThePluginModuleClosesItsEditor)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    AuEditorHostQt* host = AuEditorHostQt::installed();
    ASSERT_NE(host, nullptr) << "the application installed its editor host";
    showStack(1);
    DialogScript script(QStringLiteral("okButton"));
    for (const bool waitForTheWindow : {true, false}) {
        SCOPED_TRACE(waitForTheWindow ? "window up" : "window on its way");
        ZCGenericAuCtlr* panel = addDetunePanel();
        ASSERT_NE(panel, nullptr);
        const ostrel_base::EntityId module = panel->moduleEid();
        ostrel_views_test::click(panel->editButton(), QPoint(10, 8));
        if (waitForTheWindow) {
            ASSERT_TRUE(runUntil([&] { return shownEditors() == 1; })) << "the editor opened\n" << logs.take();
            letTimersRun();
        }
        ostrel_oc_ctl::ZCGroupCtlr* group = rack()->currGroupCtlr();
        ASSERT_TRUE(group->confirmDeleteModule(panel));
        ASSERT_TRUE(runUntil([&] { return group->stackCtlr()->getModuleCtlrForModId(module) == nullptr; }))
            << logs.take();
        EXPECT_TRUE(runUntil([&] { return shownEditors() == 0 && host->numControllersOnUnits() == 0; }))
            << "the editor closed with its module: " << shownEditors() << " shown, "
            << host->numControllersOnUnits() << " on a unit\n"
            << logs.take();
        letTimersRun();
        EXPECT_EQ(shownEditors(), 0);
    }
}

// The Quit item with an editor open: the window closes as the quit begins, before the engine
// closes its plug-ins, and nothing of it outlives the application.
TEST_F(PluginEditorLifetimeTest, QuittingWithAnEditorOpenClosesItFirst)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    AuEditorHostQt* host = AuEditorHostQt::installed();
    ASSERT_NE(host, nullptr);
    showStack(1);
    ZCGenericAuCtlr* panel = addDetunePanel();
    ASSERT_NE(panel, nullptr);
    ostrel_views_test::click(panel->editButton(), QPoint(10, 8));
    ASSERT_TRUE(runUntil([&] { return shownEditors() == 1; })) << "the editor opened\n" << logs.take();
    letTimersRun();
    // The inserted module edited the project: its question is answered "Don't Save".
    DialogScript script(QStringLiteral("noButton"));
    projects->quit();
    EXPECT_EQ(shownEditors(), 0) << "closed as the quit began";
    EXPECT_EQ(host->numControllersOnUnits(), 0u);
    ASSERT_TRUE(runUntil([&] { return ctlr->shutdownAllDone(); })) << logs.take();
    letTimersRun();
    app.reset();
    EXPECT_EQ(AuEditorHostQt::installed(), nullptr) << "the host went with the application";
    letTimersRun();
    EXPECT_EQ(shownEditors(), 0);
}

} // namespace
} // namespace ostrel_oc_ctl_test
