// A stack's presets on the real start-up (dispatcher and engine on the null device, offscreen,
// and once more on a real X display): the rack's "Presets" tab shows the stack's preset panel;
// snapshots, a click, the detail sheet, a computer key, a drag, deletes, the playlist switch and
// the Stack menu's preset rows each reach the group and come back. Dialogs are answered by
// scripts; the panel, the playlist and the sheet are photographed.
#include "oc_ctl/support/RunQtUntil.h"
#include "oc_ctl/windows/DialogScript.h"
#include "views/support/DragEvents.h"
#include "views/support/ViewTestSupport.h"

#include "base/BaseFixture.h"
#include "base/Domain.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "engine/Bootstrap.h"
#include "engine/audio/AppEngine.h"
#include "model/session/Group.h"
#include "model/session/PresetDetail.h"
#include "model/session/Session.h"
#include "oc_ctl/windows/ZCAppCtlr.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCGroupPresetCtlr.h"
#include "oc_ctl/windows/ZCProjectCommands.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"
#include "oc_ctl/windows/dialogs/ZCModalRunner.h"
#include "plat/AudioDeviceLister.h"
#include "plat/Paths.h"
#include "plat/audio/SystemAudioDevices.h"
#include "support/TestEnv.h"
#include "views/ZCGlobals.h"
#include "views/ZVViewManager.h"
#include "views/controls/ZVButton.h"
#include "views/lists/ZVItemPicker.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScrollArea>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unistd.h>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_oc_ctl::ZCAppCtlr;
using ostrel_oc_ctl::ZCGroupCtlr;
using ostrel_oc_ctl::ZCGroupPresetCtlr;
using ostrel_oc_ctl::ZCRackCtlr;
using ostrel_oc_ctl::ZCSessionCtlr;
using ostrel_views_test::probe;
using ostrel_views_test::saveShot;

class PresetsStartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string none = "ostrel-none-" + std::to_string(getpid());
        setenv("JACK_DEFAULT_SERVER", none.c_str(), 1);
        previousLister = ostrel_plat::AudioDeviceLister::install(&devices);
        const std::string folder = ostrel_plat::Paths::configFolder();
        ostrel_plat::Paths::ensureFolder(folder);
        ostrel_test::writeFile(folder + "/com.ostrel.Cadmora4.json",
                               "{\"StartupAction\": 1, \"CheckNewsFeed\": \"NO\", \"LogLevel\": 2, \"EnableLogFile\": 0}");
        auto bootScript = std::make_unique<DialogScript>();
        ostrel_model::BootstrapHooks boot;
        ostrel_model::AppEngine::fillBootstrapHooks(boot, ostrel_model::AppEngine::kNullDeviceId);
        ostrel_model::BootstrapOptions options;
        options.skipMidi = true;
        app = ZCAppCtlr::awakeFromNib(std::move(boot), options, {});
        ASSERT_NE(app, nullptr) << logs.take();
        ctlr = app->controller();
        ASSERT_TRUE(runUntil([&] {
            ZCSessionCtlr* s = ctlr->projects()->currentSessionCtlr();
            return s && s->window()->isVisible() && !s->modestyCover() && s->rackCtlr()->numGroups() >= 2 &&
                   ctlr->appState() == ZCAppCtlr::kStateIdle;
        })) << logs.take();
        session = ctlr->projects()->currentSessionCtlr();
        rack = session->rackCtlr();
        bootScript.reset();
    }
    void TearDown() override
    {
        app.reset();
        ostrel_plat::AudioDeviceLister::install(previousLister);
        unsetenv("JACK_DEFAULT_SERVER");
    }
    bool runUntil(const std::function<bool()>& done, int timeoutMs = 30000) { return runQtUntil(done, timeoutMs); }
    void settle(int turns = 10)
    {
        for (int i = 0; i < turns; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QAction* menuItem(const char* menu, const char* item) const
    {
        auto* m = session->menuBar()->findChild<QMenu*>(QString::fromLatin1(menu));
        if (!m) return nullptr;
        Q_EMIT m->aboutToShow();
        return m->findChild<QAction*>(QString::fromLatin1(item));
    }
    ostrel_model::Session* engineSession() const
    {
        auto* engine = ostrel_model::AppEngine::cast(app->bootstrap()->getEngine());
        return engine ? engine->getFirstSession() : nullptr;
    }
    QString modelName(ostrel_model::Group* group, int32_t i) const
    {
        ostrel_model::PresetDetail* d = group->getPresetDetail(uint32_t(i));
        return d && d->getName() ? QString::fromUtf8(d->getName()->getChars()) : QString();
    }
    // "Presets/<name>" (the pictures of ratio 2 go to a folder of their own).
    static QString shotName(const char* name) { return QStringLiteral("Presets/%1").arg(QString::fromLatin1(name)); }
    // The centre of row n of the picker, in its Qt coordinates.
    static QPoint rowCentre(ostrel_views::ZVItemPicker* /*picker*/, int32_t n)
    {
        return QPoint(60, int(n * ZCGroupPresetCtlr::kItemHeight + ZCGroupPresetCtlr::kItemHeight / 2) + 2);
    }

    ostrel_test::ScopedHome home;
    ostrel_test::LogCapture logs;
    ostrel_plat::SystemAudioDevices devices;
    ostrel_plat::AudioDeviceLister* previousLister = nullptr;
    std::unique_ptr<ostrel_oc_ctl::ZCAppLaunch> app;
    ZCAppCtlr* ctlr = nullptr;
    ZCSessionCtlr* session = nullptr;
    ZCRackCtlr* rack = nullptr;
};

TEST_F(PresetsStartupTest, TheRacksPresetsTabDrivesTheStacksPresets)
{
    // A window wide enough for the rack's whole side area.
    session->window()->resize(1180, 760);
    rack->showGroupStack(1, true);
    rack->viewChangedIntValue(ZCRackCtlr::kTagDetailTabs, 1);
    ostrel_model::Group* group = engineSession()->getGroupAt(1);
    ZCGroupCtlr* groupCtlr = rack->groupCtlrAtIndex(1);
    ZCGroupPresetCtlr* panel = groupCtlr->groupPresetCtlr();
    ostrel_views::ZVItemPicker* picker = panel->presetPicker();
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(runUntil([&] { return groupCtlr->presetDetailList() && groupCtlr->numPresets() == 1; }))
        << logs.take();
    ASSERT_TRUE(picker->isVisible()) << "the Presets tab shows the stack's panel";

    // Two snapshots: three rows, each the model's.
    panel->viewChangedIntValue(ZCGroupPresetCtlr::kTagSnap, 1);
    ASSERT_TRUE(runUntil([&] { return groupCtlr->numPresets() == 2; })) << logs.take();
    panel->viewChangedIntValue(ZCGroupPresetCtlr::kTagSnap, 1);
    ASSERT_TRUE(runUntil([&] { return groupCtlr->numPresets() == 3 && group->getNumPresets() == 3; }))
        << logs.take();
    settle();
    EXPECT_EQ(picker->numItems(), 3);

    // A click on the first row selects preset 0; then one on the last selects preset 2 (1107 to
    // the group, whose 2004 answer moves the selection).
    QTest::mouseClick(picker, Qt::LeftButton, Qt::NoModifier, rowCentre(picker, 0));
    ASSERT_TRUE(runUntil([&] { return groupCtlr->currPresetNum() == 0; })) << logs.take();
    QTest::mouseClick(picker, Qt::LeftButton, Qt::NoModifier, rowCentre(picker, 2));
    ASSERT_TRUE(runUntil([&] { return groupCtlr->currPresetNum() == 2 && group->getCurrentPresetIndex() == 2; }))
        << logs.take();
    EXPECT_EQ(picker->selectedItem(), 2);
    settle();
    const QImage shot = saveShot(panel->view(), shotName("panel"));
    // The selected row is drawn in the picker's selection colour.
    const QPoint selectedAt = picker->mapTo(panel->view(), rowCentre(picker, 2) + QPoint(40, 6));
    const QColor selected = probe(shot, selectedAt);
    const QColor other = probe(shot, picker->mapTo(panel->view(), rowCentre(picker, 1) + QPoint(40, 6)));
    // The selection colour is a light blue under the rows' emboss; the other rows are grey.
    EXPECT_GT(selected.blue() - selected.red(), 8) << selected.name().toStdString();
    EXPECT_LT(other.blue() - other.red(), selected.blue() - selected.red()) << other.name().toStdString();
    EXPECT_FALSE(ostrel_views_test::sameColor(selected, other, 12));

    // The sheet on preset 1 while preset 2 is current: only preset 1 changes.
    const QString name2 = modelName(group, 2);
    DialogScript script;
    script.whileOpen = [&](QDialog* dialog) {
        if (dialog->objectName() != QLatin1String("presetDetailPanel")) return;
        dialog->findChild<QLineEdit*>(QStringLiteral("nameField"))->setText(QStringLiteral("Verse"));
        dialog->findChild<QSpinBox*>(QStringLiteral("lenInBeatsNumBox"))->setValue(8);
        auto* key = dialog->findChild<QLineEdit*>(QStringLiteral("keyAssnField"));
        QTest::keyClicks(key, QStringLiteral("v"));
        auto* rating = dialog->findChild<QComboBox*>(QStringLiteral("ratingMenu"));
        rating->setCurrentIndex(rating->findData(3));
        auto* type = dialog->findChild<QComboBox*>(QStringLiteral("midiAssnTypeMenu"));
        type->setCurrentIndex(type->findData(1));
        dialog->findChild<QSpinBox*>(QStringLiteral("midiAssnNumBox"))->setValue(48);
        auto* channel = dialog->findChild<QComboBox*>(QStringLiteral("midiAssnChannelMenu"));
        channel->setCurrentIndex(channel->findData(3));
        dialog->adjustSize();
        saveShot(dialog, shotName("sheet"));
        // The interface keeps running while the sheet is open; a message for the user waits
        // for it to close.
        EXPECT_GT(ostrel_oc_ctl::ZCModalRunner::openDialogs(), 0);
        ctlr->queueUserMessage(ostrel_base::StandardMessage::create(
            ctlr->memoryManagerPtr(), 103, ostrel_base::EntityId{2, 0, 1, 1}, ctlr->interfaceDomain()->getEntityId(),
            nullptr, ostrel_base::String::create(ctlr->memoryManagerPtr(), "while the sheet was open")));
        settle();
        EXPECT_EQ(script.count(), 1) << "no message over the sheet";
    };
    groupCtlr->editPreset(1);
    ASSERT_TRUE(runUntil([&] { return script.count() == 2; })) << "the message once the sheet closed";
    EXPECT_TRUE(script.seen()[1].text.contains("while the sheet was open")) << script.seen()[1].text.toStdString();
    ASSERT_TRUE(runUntil([&] { return modelName(group, 1) == "Verse" && groupCtlr->nameForPreset(1) == "Verse"; }))
        << logs.take();
    ostrel_model::PresetDetail* edited = group->getPresetDetail(1);
    EXPECT_EQ(edited->getLengthBeats(), 8);
    EXPECT_EQ(edited->getKeyAssign(), uint32_t('v'));
    EXPECT_EQ(edited->getRating(), 3);
    EXPECT_EQ(edited->getMidiAssignType(), 1u);
    EXPECT_EQ(edited->getMidiAssignNumber(), 48u);
    EXPECT_EQ(edited->getMidiAssignChannel(), 2u);
    EXPECT_EQ(modelName(group, 2), name2) << "the current preset is untouched";
    EXPECT_EQ(group->getCurrentPresetIndex(), 2);

    // "v" typed in the project window selects the preset it names.
    QKeyEvent v(QEvent::KeyPress, Qt::Key_V, Qt::NoModifier, QStringLiteral("v"));
    QCoreApplication::sendEvent(session->window(), &v);
    QKeyEvent vUp(QEvent::KeyRelease, Qt::Key_V, Qt::NoModifier, QStringLiteral("v"));
    QCoreApplication::sendEvent(session->window(), &vUp);
    ASSERT_TRUE(runUntil([&] { return groupCtlr->currPresetNum() == 1; })) << logs.take();

    // A drag of the first row to the end of the list moves it there (1113).
    const QString first = groupCtlr->nameForPreset(0);
    {
        QMimeData data;
        ostrel_views::zvSetDragData(&data, ostrel_views::ZCGlobals::shared().presetRef,
                                    groupCtlr->presetPickerSource()->pasteboardDataForItem(0));
        ostrel_views_test::DragEvents drag(picker);
        drag.enter(&data, rowCentre(picker, 0));
        drag.move(&data, QPointF(60, 3 * ZCGroupPresetCtlr::kItemHeight + 10));
        EXPECT_TRUE(drag.drop(&data, QPointF(60, 3 * ZCGroupPresetCtlr::kItemHeight + 10)).accepted);
    }
    ASSERT_TRUE(runUntil([&] { return groupCtlr->nameForPreset(2) == first && modelName(group, 2) == first; }))
        << logs.take();

    // The playlist switch: 3302 goes to 3 and back; the panel follows the group.
    panel->playlistOnOffBtn()->setIntValue(1);
    panel->viewChangedIntValue(ZCGroupPresetCtlr::kTagPlaylist, 1);
    ASSERT_TRUE(runUntil([&] { return panel->arrangeMode() == 3; })) << logs.take();
    settle();
    const QImage playlist = saveShot(panel->view(), shotName("playlist"));
    EXPECT_TRUE(picker->enablePlaylist());
    // The playlist column at the right edge is painted in its own grey.
    const QPoint playCol = picker->mapTo(panel->view(), QPoint(int(picker->playlistBaseX()) + 4, rowCentre(picker, 0).y()));
    EXPECT_FALSE(ostrel_views_test::sameColor(probe(playlist, playCol), probe(shot, playCol), 4));
    panel->viewChangedIntValue(ZCGroupPresetCtlr::kTagPlaylist, 0);
    ASSERT_TRUE(runUntil([&] { return panel->arrangeMode() == 0; })) << logs.take();

    // A preset named by its id from elsewhere (a timeline clip's Ctrl-click) while another stack
    // and another tab are on show: the rack brings its stack, the modules tab and the "Presets"
    // tab, and the preset is selected.
    groupCtlr->setPreset(2);
    ASSERT_TRUE(runUntil([&] { return groupCtlr->currPresetNum() == 2; })) << logs.take();
    rack->showGroupStack(0, true);
    groupCtlr->showStackTab(1);
    rack->showLibraryTab(0);
    settle();
    ASSERT_NE(rack->currGroupCtlr(), groupCtlr);
    const int32_t firstId = group->getPresetDetail(0)->getPresetId();
    rack->editPresetWithId(firstId, groupCtlr->groupNum());
    ASSERT_TRUE(runUntil([&] { return groupCtlr->currPresetNum() == 0 && group->getCurrentPresetIndex() == 0; }))
        << logs.take();
    settle();
    EXPECT_EQ(rack->currGroupCtlr(), groupCtlr);
    EXPECT_EQ(groupCtlr->shownTab(), 0);
    EXPECT_TRUE(picker->isVisible()) << "the Presets tab is on show";
    EXPECT_EQ(picker->selectedItem(), 0);
    // An id no preset has changes nothing.
    rack->editPresetWithId(-12345, groupCtlr->groupNum());
    settle();
    EXPECT_EQ(groupCtlr->currPresetNum(), 0);

    // Next Preset from the Stack menu at the last preset stays there.
    groupCtlr->setPreset(2);
    ASSERT_TRUE(runUntil([&] { return groupCtlr->currPresetNum() == 2; })) << logs.take();
    QAction* next = menuItem("stackMenu", "nextPresetItem");
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(next->isEnabled());
    next->trigger();
    QAction* prev = menuItem("stackMenu", "prevPresetItem");
    ASSERT_NE(prev, nullptr);
    prev->trigger();
    ASSERT_TRUE(runUntil([&] { return groupCtlr->currPresetNum() == 1 && group->getCurrentPresetIndex() == 1; }))
        << "Next at the last sent nothing; Previous went one back " << logs.take();

    // Delete through the confirmation, down to one preset; the last one is refused.
    {
        DialogScript ok;
        QAction* del = menuItem("stackMenu", "deletePresetItem");
        ASSERT_NE(del, nullptr);
        del->trigger();
        ASSERT_EQ(ok.count(), 1);
        EXPECT_EQ(ok.seen()[0].title, "Delete Preset");
        ASSERT_TRUE(runUntil([&] { return groupCtlr->numPresets() == 2 && group->getNumPresets() == 2; }))
            << logs.take();
        rack->viewChangedIntValue(ZCRackCtlr::kTagDeletePreset, 1);
        ASSERT_TRUE(runUntil([&] { return groupCtlr->numPresets() == 1 && group->getNumPresets() == 1; }))
            << logs.take();
        panel->viewChangedIntValue(ZCGroupPresetCtlr::kTagDelete, 1);
        ASSERT_EQ(ok.count(), 3);
        EXPECT_EQ(ok.seen()[2].title, "Delete Preset : Error");
        settle();
        EXPECT_EQ(group->getNumPresets(), 1u);
    }
}

} // namespace
} // namespace ostrel_oc_ctl_test
