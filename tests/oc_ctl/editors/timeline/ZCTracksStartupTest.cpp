// The tracks page on the real start-up (dispatcher and engine on the null device, offscreen, and
// once more on a real X display): View > Timeline shows a track per stack; a Ctrl-drag with the
// chooser answered by a script places a clip once the stack confirms it, an Alt-drag clones, a
// rubber band over two tracks and Delete remove clips, the ruler's thumb locates the clock, a
// Ctrl-click opens the clip's preset; preset changes are recorded as clips while the clock's
// reports come in, and the clips survive Save, Close and Open.
#include "oc_ctl/support/RunQtUntil.h"
#include "oc_ctl/windows/DialogScript.h"
#include "views/support/ViewTestSupport.h"

#include "base/BaseFixture.h"
#include "base/Domain.h"
#include "base/EntityRef.h"
#include "base/Integer.h"
#include "base/ParamValueArray.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "engine/Bootstrap.h"
#include "engine/audio/AppEngine.h"
#include "event/PropertyChangedMessage.h"
#include "model/framework/StandardModule.h"
#include "model/session/Group.h"
#include "model/session/PresetDetail.h"
#include "model/session/Session.h"
#include "module/midi/GrooveClock.h"
#include "oc_ctl/editors/timeline/ZCGroupTrackCtlr.h"
#include "oc_ctl/editors/timeline/ZCTracksCtlr.h"
#include "oc_ctl/editors/timeline/ZVTimeline.h"
#include "oc_ctl/editors/timeline/ZVTimelineClip.h"
#include "oc_ctl/editors/timeline/ZVTimelineRuler.h"
#include "oc_ctl/windows/ZCAppCtlr.h"
#include "oc_ctl/windows/dialogs/ZCFileDialogs.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCProjectCommands.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"
#include "oc_ctl/windows/ZCTransportCtlr.h"
#include "plat/AudioDeviceLister.h"
#include "plat/Paths.h"
#include "plat/audio/SystemAudioDevices.h"
#include "support/TestEnv.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVSlider.h"
#include "views/lists/ZVItemPicker.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_oc_ctl::ZCAppCtlr;
using ostrel_oc_ctl::ZCGroupCtlr;
using ostrel_oc_ctl::ZCGroupTrackCtlr;
using ostrel_oc_ctl::ZCRackCtlr;
using ostrel_oc_ctl::ZCSessionCtlr;
using ostrel_oc_ctl::ZCTracksCtlr;
using ostrel_oc_ctl::ZVPresetClip;
using ostrel_oc_ctl::ZVTimeline;
using ostrel_oc_ctl::ZVTimelineClip;
using ostrel_views_test::probe;
using ostrel_views_test::saveShot;

struct Span {
    double start;
    double end;
    bool operator==(const Span&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Span& s) { return out << "[" << s.start << ", " << s.end << "]"; }

struct ShownClip {
    int32_t id;
    double start;
    double end;
    bool operator==(const ShownClip&) const = default;
};
std::ostream& operator<<(std::ostream& out, const ShownClip& c)
{
    return out << "#" << c.id << " [" << c.start << ", " << c.end << "]";
}

class TracksStartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string none = "ostrel-none-" + std::to_string(getpid());
        setenv("JACK_DEFAULT_SERVER", none.c_str(), 1);
        previousLister = ostrel_plat::AudioDeviceLister::install(&devices);
        const std::string config = ostrel_plat::Paths::configFolder();
        ostrel_plat::Paths::ensureFolder(config);
        ostrel_test::writeFile(config + "/com.ostrel.Cadmora4.json",
                               "{\"StartupAction\": 1, \"CheckNewsFeed\": \"NO\", \"LogLevel\": 2, \"EnableLogFile\": 0}");
        previousFiles = ostrel_oc_ctl::ZCFileDialogs::install(
            [this](const ostrel_oc_ctl::ZCFileDialogRequest&) -> std::optional<QString> { return savePath; });
        // The start-up's own messages (the null device's) are answered.
        DialogScript bootScript;
        ostrel_model::BootstrapHooks boot;
        ostrel_model::AppEngine::fillBootstrapHooks(boot, ostrel_model::AppEngine::kNullDeviceId);
        ostrel_model::BootstrapOptions options;
        options.skipMidi = true;
        app = ZCAppCtlr::awakeFromNib(std::move(boot), options, {});
        ASSERT_NE(app, nullptr) << logs.take();
        ctlr = app->controller();
        ASSERT_TRUE(windowReady()) << logs.take();
    }
    void TearDown() override
    {
        app.reset();
        ostrel_oc_ctl::ZCFileDialogs::install(std::move(previousFiles));
        ostrel_plat::AudioDeviceLister::install(previousLister);
        unsetenv("JACK_DEFAULT_SERVER");
    }
    bool windowReady(ZCSessionCtlr* previous = nullptr)
    {
        const bool ready = runUntil([&] {
            ZCSessionCtlr* s = ctlr->projects()->currentSessionCtlr();
            return s && s != previous && s->window()->isVisible() && !s->modestyCover() &&
                   s->rackCtlr()->numGroups() >= 2 && s->tracksCtlr()->tracks().size() == size_t(s->rackCtlr()->numGroups()) &&
                   ctlr->appState() == ZCAppCtlr::kStateIdle;
        });
        session = ctlr->projects()->currentSessionCtlr();
        rack = session ? session->rackCtlr() : nullptr;
        tracks = session ? session->tracksCtlr() : nullptr;
        return ready;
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
    ostrel_base::MemoryManager* mm() const { return ctlr->memoryManagerPtr(); }
    static std::vector<Span> spans(const ZCGroupTrackCtlr* track)
    {
        std::vector<Span> out;
        for (const ZVTimelineClip* c : track->timelineView()->allClips()) out.push_back({c->startTime(), c->endTime()});
        std::sort(out.begin(), out.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
        return out;
    }
    static bool allConfirmed(const ZCGroupTrackCtlr* track)
    {
        for (const ZVTimelineClip* c : track->timelineView()->allClips())
            if (c->clipId() < 0) return false;
        return true;
    }
    // Three presets on the stack: two snapshots beside the one it has.
    void threePresets(ZCGroupCtlr* group)
    {
        ASSERT_TRUE(runUntil([&] { return group->presetDetailList() && group->numPresets() >= 1; })) << logs.take();
        while (group->numPresets() < 3) {
            const int32_t before = group->numPresets();
            group->snapshotPreset();
            ASSERT_TRUE(runUntil([&] { return group->numPresets() == before + 1; })) << logs.take();
        }
    }
    // What the clock reports each cycle: its position in beats among its changed parameters.
    void clockAt(double beat)
    {
        auto* values = ostrel_base::ParamValueArray::create(mm(), 8);
        values->addInt(int32_t(ostrel_module::GrooveClock::kRawBeat));
        values->addInt(0);
        values->addFloat(float(beat));
        values->addInt(0);
        tracks->handleClockChangedParams(values);
    }
    void engineEvent(uint32_t type)
    {
        tracks->handleEvent(ostrel_base::StandardMessage::create(mm(), type, ostrel_base::EntityId{}, ostrel_base::EntityId{},
                                                                 nullptr, nullptr));
    }
    // The row's clips as the row shows them: id, start and end, in time order.
    static std::vector<ShownClip> shown(const ZCGroupTrackCtlr* track)
    {
        std::vector<ShownClip> out;
        for (const ZVTimelineClip* c : track->timelineView()->allClips())
            out.push_back({c->clipId(), c->startTime(), c->endTime()});
        std::sort(out.begin(), out.end(), [](const ShownClip& a, const ShownClip& b) { return a.start < b.start; });
        return out;
    }
    // What the stack itself holds: its list of clips (2009) replaces the row's views.
    ::testing::AssertionResult stackHolds(ZCGroupTrackCtlr* track, const std::vector<ShownClip>& expected)
    {
        std::vector<QPointer<ZVTimelineClip>> before;
        for (ZVTimelineClip* c : track->timelineView()->allClips()) before.emplace_back(c);
        track->requestAllClips();
        const bool same = runUntil([&] {
            for (const auto& c : before)
                if (c && c->parentWidget()) return false;
            return shown(track) == expected;
        });
        if (same) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the stack holds " << ::testing::PrintToString(shown(track)) << "\n"
                                             << logs.take();
    }
    QAction* editItem(const char* name) const
    {
        auto* menu = session->menuBar()->findChild<QMenu*>(QStringLiteral("editMenu"));
        return menu ? menu->findChild<QAction*>(QString::fromLatin1(name)) : nullptr;
    }
    // A point of a clip in the Qt coordinates of its timeline's row.
    static QPoint inClip(const ZVTimelineClip* clip, int dx) { return clip->geometry().topLeft() + QPoint(dx, 10); }

    ostrel_test::ScopedHome home;
    ostrel_test::LogCapture logs;
    ostrel_plat::SystemAudioDevices devices;
    ostrel_plat::AudioDeviceLister* previousLister = nullptr;
    ostrel_oc_ctl::ZCFileDialogs::Provider previousFiles;
    std::optional<QString> savePath;
    QTemporaryDir folder;
    std::unique_ptr<ostrel_oc_ctl::ZCAppLaunch> app;
    ZCAppCtlr* ctlr = nullptr;
    ZCSessionCtlr* session = nullptr;
    ZCRackCtlr* rack = nullptr;
    ZCTracksCtlr* tracks = nullptr;
};

TEST_F(TracksStartupTest, ClipsAreArrangedEditedAndRecordedOnTheTimeline)
{
    session->window()->resize(1100, 640);
    QAction* timelineItem = menuItem("viewMenu", "showTimelineItem");
    ASSERT_NE(timelineItem, nullptr);
    timelineItem->trigger();
    settle();
    ASSERT_EQ(session->currentPanel(), ZCSessionCtlr::kTracksView);
    ASSERT_TRUE(tracks->boxView()->isVisible());
    ASSERT_GE(tracks->tracks().size(), 2u);
    ZCGroupCtlr* clockGroup = rack->groupCtlrAtIndex(0);
    ZCGroupCtlr* group = rack->groupCtlrAtIndex(1);
    ZCGroupTrackCtlr* top = clockGroup->trackCtlr();
    ZCGroupTrackCtlr* track = group->trackCtlr();
    EXPECT_EQ(tracks->tracks()[0], top);
    EXPECT_EQ(tracks->tracks()[1], track);
    ASSERT_NO_FATAL_FAILURE(threePresets(clockGroup));
    ASSERT_NO_FATAL_FAILURE(threePresets(group));
    // The clock stack's track shows no mute, solo, on/off, volume or meter.
    ASSERT_TRUE(runUntil([&] { return top->isClockTrack(); })) << logs.take();
    EXPECT_FALSE(track->isClockTrack());
    EXPECT_FALSE(top->headerView()->findChild<QWidget*>(QStringLiteral("trackMute"))->isVisible());
    EXPECT_TRUE(track->headerView()->findChild<QWidget*>(QStringLiteral("trackMute"))->isVisible());
    ZVTimeline* row = track->timelineView();
    ASSERT_TRUE(row->isVisible());
    const int32_t presetId2 = group->presetDetailAtIndex(2)->getPresetId();

    // A Ctrl-drag over beats 2 to 6: the chooser (answered with the third preset) and, once the
    // stack confirms it, the clip; the row's first clip turns its mode from "OFF" to "TRK".
    ASSERT_EQ(track->arrangeMode(), ZCGroupTrackCtlr::kArrangeOff);
    {
        DialogScript chooser;
        chooser.whileOpen = [&](QDialog* dialog) {
            ASSERT_EQ(dialog->objectName(), QStringLiteral("PresetClipDetailProto"));
            auto* picker = dialog->findChild<ostrel_views::ZVItemPicker*>(QStringLiteral("presetClipPicker"));
            ASSERT_NE(picker, nullptr);
            EXPECT_EQ(picker->numItems(), 3);
            picker->setSelectedItem(2);
        };
        QTest::mousePress(row, Qt::LeftButton, Qt::ControlModifier, QPoint(10 + 2 * 12 + 2, 20));
        QTest::mouseMove(row, QPoint(10 + 5 * 12 + 6, 20));
        QTest::mouseRelease(row, Qt::LeftButton, Qt::ControlModifier, QPoint(10 + 5 * 12 + 6, 20));
        EXPECT_EQ(chooser.count(), 1);
    }
    ASSERT_TRUE(runUntil([&] { return row->numClips() == 1; })) << logs.take();
    EXPECT_EQ(spans(track), std::vector<Span>({{2, 6}}));
    auto* drawn = dynamic_cast<ZVPresetClip*>(row->allClips()[0]);
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(drawn->presetId(), presetId2);
    EXPECT_EQ(drawn->title(), group->nameForPreset(2));
    EXPECT_GE(drawn->clipId(), 0);
    EXPECT_EQ(track->arrangeMode(), ZCGroupTrackCtlr::kArrangeTrack);
    EXPECT_TRUE(row->trackEnabled());

    // An Alt-drag of the clip by six beats: a clone under a temporary id, sent on release; the
    // stack's 6503 gives it its real id. The original stays.
    settle();
    QTest::mousePress(drawn, Qt::LeftButton, Qt::AltModifier, QPoint(20, 10));
    QTest::mouseMove(drawn, QPoint(20 + 3 * 12, 10));
    QTest::mouseMove(drawn, QPoint(20 + 6 * 12 + 3, 10));
    QTest::mouseRelease(drawn, Qt::LeftButton, Qt::AltModifier, QPoint(20 + 6 * 12 + 3, 10));
    EXPECT_EQ(spans(track), std::vector<Span>({{2, 6}, {8, 12}}));
    ASSERT_TRUE(runUntil([&] { return allConfirmed(track); })) << logs.take();
    int32_t cloneId = -1;
    for (const ZVTimelineClip* c : row->allClips())
        if (c->startTime() == 8) cloneId = c->clipId();
    EXPECT_GT(cloneId, drawn->clipId());

    // The menu of the clock stack's row adds its first preset at the bar under the pointer.
    top->timelineView()->setContextMenuPoint(QPointF(10 + 5 * 12, 20));
    top->viewChangedContextualMenu(0, 0, QString(), clockGroup->presetDetailAtIndex(0)->getPresetId());
    ASSERT_TRUE(runUntil([&] { return top->timelineView()->numClips() == 1; })) << logs.take();
    const int32_t topLength = clockGroup->presetDetailAtIndex(0)->getLengthBeats();
    EXPECT_EQ(spans(top), std::vector<Span>({{4, 4.0 + std::max(1, topLength)}}));

    // The picture: the drawn clip's body in the stack's colour, a major grid line where no clip is.
    settle();
    const QImage shot = saveShot(tracks->boxView(), QStringLiteral("Timeline/clips"));
    const QPoint body = drawn->mapTo(tracks->boxView(), QPoint(drawn->width() - 6, 4));
    EXPECT_TRUE(ostrel_views_test::sameColor(probe(shot, body), row->groupColor(), 12))
        << probe(shot, body).name().toStdString() << " vs " << row->groupColor().name().toStdString();
    const QPoint line = row->mapTo(tracks->boxView(), QPoint(10 + 20 * 12, 6));
    EXPECT_TRUE(ostrel_views_test::sameColor(probe(shot, line), row->detail1Color(), 12))
        << probe(shot, line).name().toStdString() << " vs " << row->detail1Color().name().toStdString();
    EXPECT_FALSE(ostrel_views_test::sameColor(probe(shot, line + QPoint(6, 0)), row->detail1Color(), 12));

    // A rubber band from beat 0 of the stack's row up into the clock stack's row, over beats 0
    // to 7: both rows select what starts or ends inside; Delete removes one clip on each.
    QTest::mousePress(row, Qt::LeftButton, Qt::NoModifier, QPoint(10 + 1, 30));
    QTest::mouseMove(row, QPoint(10 + 6 * 12 + 4, 30 - 40));
    QTest::mouseRelease(row, Qt::LeftButton, Qt::NoModifier, QPoint(10 + 6 * 12 + 4, 30 - 40));
    EXPECT_EQ(row->selectedClips().size(), 1u);
    EXPECT_EQ(top->timelineView()->selectedClips().size(), 1u);
    // Dragging the selection over both rows: three beats left would take the stack's clip before
    // beat 0, so neither row moves; one beat right moves both.
    {
        ZVTimelineClip* grabbed = row->selectedClips()[0];
        const std::vector<Span> topBefore = spans(top);
        QTest::mousePress(grabbed, Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
        QTest::mouseMove(grabbed, QPoint(20 - 3 * 12, 10));
        EXPECT_EQ(spans(track), std::vector<Span>({{2, 6}, {8, 12}}));
        EXPECT_EQ(spans(top), topBefore);
        QTest::mouseMove(grabbed, QPoint(20 - 2 * 12, 10));
        QTest::mouseRelease(grabbed, Qt::LeftButton, Qt::NoModifier, QPoint(20 - 2 * 12, 10));
        EXPECT_EQ(spans(track), std::vector<Span>({{3, 7}, {8, 12}}));
        EXPECT_EQ(spans(top), std::vector<Span>({{topBefore[0].start + 1, topBefore[0].end + 1}}));
    }
    QTest::keyClick(row, Qt::Key_Delete);
    EXPECT_EQ(spans(track), std::vector<Span>({{8, 12}}));
    EXPECT_TRUE(spans(top).empty());

    // The ruler's thumb dragged to bar 5 locates the clock at beat 16 (7101); the clock's 7006
    // confirms it.
    ostrel_oc_ctl::ZVTimelineRuler* ruler = tracks->ruler();
    ASSERT_TRUE(runUntil([&] { return tracks->clockEid().has_value(); })) << logs.take();
    const QPoint thumb = ruler->rectToQt(ruler->wiperRect()).center().toPoint();
    QTest::mousePress(ruler, Qt::LeftButton, Qt::NoModifier, thumb);
    QTest::mouseMove(ruler, QPoint(10 + 16 * 12 + 4, 15));
    QTest::mouseRelease(ruler, Qt::LeftButton, Qt::NoModifier, QPoint(10 + 16 * 12 + 4, 15));
    EXPECT_TRUE(tracks->locateScheduled());
    ASSERT_TRUE(runUntil([&] { return !tracks->locateScheduled(); })) << "the clock confirmed the locate\n"
                                                                      << logs.take();
    ASSERT_TRUE(runUntil([&] { return std::abs(tracks->currBeat() - 16) < 0.5; }))
        << tracks->currBeat() << "\n" << logs.take();

    // Ctrl-click on the clip opens the sheet of its preset and leaves the selection alone.
    {
        DialogScript sheet(QStringLiteral("cancelButton"));
        QString shown;
        sheet.whileOpen = [&](QDialog* dialog) {
            if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("nameField"))) shown = name->text();
        };
        ZVTimelineClip* clone = row->allClips()[0];
        QTest::mouseClick(clone, Qt::LeftButton, Qt::ControlModifier, QPoint(20, 10));
        ASSERT_TRUE(runUntil([&] { return sheet.count() >= 1; })) << logs.take();
        EXPECT_EQ(shown, group->nameForPreset(2));
        EXPECT_TRUE(row->selectedClips().empty());
    }

    // Recording: the third preset made 4 beats long, the row in "REC", the transport running
    // with its record switch on.
    {
        DialogScript sheet;
        sheet.whileOpen = [&](QDialog* dialog) {
            if (auto* len = dialog->findChild<QSpinBox*>(QStringLiteral("lenInBeatsNumBox"))) len->setValue(4);
        };
        group->editPreset(2);
        ASSERT_TRUE(runUntil([&] { return group->presetDetailAtIndex(2)->getLengthBeats() == 4; })) << logs.take();
    }
    group->setArrangeModeOfGroup(ZCGroupTrackCtlr::kArrangeRecord);
    ASSERT_TRUE(runUntil([&] { return track->presetRecEnabled(); })) << logs.take();
    EXPECT_FALSE(row->trackEnabled()) << "a recording row draws its clips as disabled";
    group->setPreset(0);
    ASSERT_TRUE(runUntil([&] { return group->currPresetNum() == 0; })) << logs.take();
    auto* transport = session->transportCtlr();
    dynamic_cast<ostrel_views::ZVButton*>(transport->widget(QStringLiteral("recBtn")))->setIntValue(1);
    dynamic_cast<ostrel_views::ZVMultiButton*>(transport->widget(QStringLiteral("transMBtn")))->setIntValue(1);
    ASSERT_TRUE(rack->transportIsRecording());

    clockAt(5);
    engineEvent(7001);
    ASSERT_TRUE(track->isRecording());
    // Preset 0 from beat 5 overwrites the clone at 8 (16 beats reach past it).
    const double length0 = std::max(1, group->presetDetailAtIndex(0)->getLengthBeats());
    ASSERT_TRUE(runUntil([&] { return spans(track) == std::vector<Span>({{5, 5 + length0}}); }))
        << ::testing::PrintToString(spans(track)) << logs.take();
    // The 4-beat preset chosen at beat 7.6 starts at 8 and covers what it overlaps.
    clockAt(7.6);
    group->setPreset(2);
    ASSERT_TRUE(runUntil([&] { return track->lastInsertedClip() && track->lastInsertedClip()->startTime() == 8; }))
        << ::testing::PrintToString(spans(track)) << logs.take();
    EXPECT_EQ(track->lastInsertedClip()->endTime(), 12);
    // Choosing it again adds nothing.
    const size_t clipsNow = spans(track).size();
    track->recordPresetBlock(2, 9);
    settle();
    EXPECT_EQ(spans(track).size(), clipsNow);
    // It grows by whole lengths as the clock passes its end.
    clockAt(11.9);
    EXPECT_EQ(track->lastInsertedClip()->endTime(), 12);
    clockAt(12.2);
    EXPECT_EQ(track->lastInsertedClip()->endTime(), 16);
    // Muted at 13.4 it ends at 13; unmuted at 15 a new one starts there.
    clockAt(13.4);
    group->stackMuteValueChanged(1);
    EXPECT_EQ(track->lastInsertedClip(), nullptr);
    clockAt(15);
    group->stackMuteValueChanged(0);
    ASSERT_TRUE(runUntil([&] { return track->lastInsertedClip() && track->lastInsertedClip()->startTime() == 15; }))
        << ::testing::PrintToString(spans(track)) << logs.take();
    // The picture with the clock just before the new clip: the clip ahead of the clock is drawn
    // in the row's disabled colour, the one behind it in the stack's.
    clockAt(14.6);
    settle();
    const QImage recording = saveShot(tracks->boxView(), QStringLiteral("Timeline/recording"));
    ZVTimelineClip* aheadClip = track->lastInsertedClip();
    ZVTimelineClip* behindClip = nullptr;
    for (ZVTimelineClip* c : row->allClips())
        if (c->startTime() == 8) behindClip = c;
    ASSERT_NE(behindClip, nullptr);
    const QPoint ahead = aheadClip->mapTo(tracks->boxView(), QPoint(aheadClip->width() - 6, 4));
    const QPoint behind = behindClip->mapTo(tracks->boxView(), QPoint(behindClip->width() - 6, 4));
    EXPECT_TRUE(ostrel_views_test::sameColor(probe(recording, ahead), row->disabledColor(), 12))
        << probe(recording, ahead).name().toStdString();
    EXPECT_TRUE(ostrel_views_test::sameColor(probe(recording, behind), row->groupColor(), 12))
        << probe(recording, behind).name().toStdString();
    engineEvent(7002);
    EXPECT_FALSE(track->isRecording());
    dynamic_cast<ostrel_views::ZVMultiButton*>(transport->widget(QStringLiteral("transMBtn")))->setIntValue(0);
    dynamic_cast<ostrel_views::ZVButton*>(transport->widget(QStringLiteral("recBtn")))->setIntValue(0);
    const std::vector<Span> recorded = spans(track);
    std::vector<Span> expected = {{8, 13}, {15, 19}};
    ASSERT_TRUE(std::includes(recorded.begin(), recorded.end(), expected.begin(), expected.end(),
                              [](const Span& a, const Span& b) { return a.start < b.start; }))
        << ::testing::PrintToString(recorded);
    ASSERT_TRUE(runUntil([&] { return allConfirmed(track); })) << logs.take();

    // A clock that never confirms a locate: position reports count again after a second.
    group->stackMuteValueChanged(0);
    tracks->handleEvent(ostrel_event::PropertyChangedMessage::create(
        mm(), ostrel_base::EntityId{}, ostrel_base::EntityId{}, ZCTracksCtlr::kPropMasterClock, nullptr,
        ostrel_base::EntityRef::create(mm(), ostrel_base::EntityId{7, 0, 77, 1})));
    tracks->locateToBeat(40);
    clockAt(41);
    EXPECT_NE(tracks->currBeat(), 41) << "reports wait for the locate";
    ASSERT_TRUE(runUntil([&] {
        clockAt(42);
        return tracks->currBeat() == 42;
    })) << "the wiper moves again";
    EXPECT_FALSE(tracks->locateScheduled());

    // Save, close and open: the recorded clips come back with the project.
    savePath = folder.filePath(QStringLiteral("Arranged"));
    ctlr->projects()->saveDocumentAs();
    QString saved;
    ASSERT_TRUE(runUntil([&] {
        QDirIterator it(folder.path(), {QStringLiteral("*.zmp")}, QDir::Files, QDirIterator::Subdirectories);
        if (it.hasNext()) saved = it.next();
        return !saved.isEmpty() && !session->edited();
    })) << logs.take();
    const QString groupName = group->groupName();
    DialogScript unexpected; // a question here would be a fault: answered, and counted below
    ctlr->projects()->performClose();
    ASSERT_TRUE(runUntil([&] { return ctlr->projects()->currentSessionCtlr() != session; })) << logs.take();
    ctlr->projects()->openProject(saved);
    ASSERT_TRUE(windowReady(nullptr)) << logs.take();
    ZCGroupTrackCtlr* reopened = nullptr;
    ASSERT_TRUE(runUntil([&] {
        for (ZCGroupTrackCtlr* t : tracks->tracks())
            if (t->groupName() == groupName && t->timelineView()->numClips() == int32_t(recorded.size())) reopened = t;
        return reopened != nullptr;
    })) << logs.take();
    EXPECT_EQ(spans(reopened), recorded);
    EXPECT_EQ(unexpected.count(), 0);

    // Stack > Disable All Tracks turns every track but the clock stack's off (2037), Enable All
    // Tracks back to following its timeline.
    ZCGroupTrackCtlr* clockTrack = tracks->tracks()[0];
    ASSERT_TRUE(runUntil([&] { return clockTrack->arrangeMode() == ZCGroupTrackCtlr::kArrangeTrack; })) << logs.take();
    menuItem("stackMenu", "disableAllTracksItem")->trigger();
    ASSERT_TRUE(runUntil([&] { return reopened->arrangeMode() == ZCGroupTrackCtlr::kArrangeOff; })) << logs.take();
    menuItem("stackMenu", "enableAllTracksItem")->trigger();
    ASSERT_TRUE(runUntil([&] { return reopened->arrangeMode() == ZCGroupTrackCtlr::kArrangeTrack; })) << logs.take();
    menuItem("stackMenu", "disableAllTracksItem")->trigger();
    ASSERT_TRUE(runUntil([&] { return reopened->arrangeMode() == ZCGroupTrackCtlr::kArrangeOff; })) << logs.take();
    settle();
    EXPECT_EQ(clockTrack->arrangeMode(), ZCGroupTrackCtlr::kArrangeTrack) << "the first track is left alone";
}

// Every clip edit is one step of the Edit menu's Undo and Redo: an add from the menu, a move, a
// resize, a clone and a Delete over two clips go back and come again in order, each clip under
// the id it had, in the row and in the stack (asked for its clips again).
TEST_F(TracksStartupTest, ClipEditsAreUndoneAndRedoneUnderTheirOwnIds)
{
    session->window()->resize(1100, 640);
    menuItem("viewMenu", "showTimelineItem")->trigger();
    settle();
    ZCGroupCtlr* group = rack->groupCtlrAtIndex(1);
    ZCGroupTrackCtlr* track = group->trackCtlr();
    ASSERT_NO_FATAL_FAILURE(threePresets(group));
    ZVTimeline* row = track->timelineView();
    ASSERT_TRUE(row->isVisible());
    tracks->setTimelineZoomLevel(0);
    settle();
    const float ppb = tracks->pixelsPerBeat();
    ostrel_model::PresetDetail* preset = group->presetDetailAtIndex(1);
    const double length = std::max(1, preset->getLengthBeats());
    QAction* undo = editItem("undoItem");
    QAction* redo = editItem("redoItem");
    ASSERT_TRUE(undo && redo);
    std::vector<std::vector<ShownClip>> states{shown(track)};
    ASSERT_TRUE(states.back().empty());
    // One gesture: one new entry, named in the Undo item, once the row shows what it did.
    auto step = [&](const char* words, const std::function<void()>& gesture,
                    const std::function<bool()>& done) -> ::testing::AssertionResult {
        const int32_t entries = rack->numberOfUndoItems();
        gesture();
        if (!runUntil([&] { return done() && rack->numberOfUndoItems() == entries + 1; }))
            return ::testing::AssertionFailure() << words << ": " << rack->numberOfUndoItems() - entries
                                                 << " entries, clips " << ::testing::PrintToString(shown(track))
                                                 << "\n" << logs.take();
        if (undo->text() != QStringLiteral("Undo: ") + QString::fromLatin1(words))
            return ::testing::AssertionFailure() << undo->text().toStdString();
        states.push_back(shown(track));
        return ::testing::AssertionSuccess();
    };

    // Added from the row's menu at the bar under beat 5.
    ASSERT_TRUE(step(
        "Add Clip",
        [&] {
            row->setContextMenuPoint(QPointF(10 + 5 * ppb, 20));
            track->viewChangedContextualMenu(0, 0, QString(), preset->getPresetId());
        },
        [&] { return row->numClips() == 1; }));
    ZVTimelineClip* clip = row->allClips()[0];
    const int32_t id = clip->clipId();
    EXPECT_EQ(states.back(), (std::vector<ShownClip>{{id, 4, 4 + length}}));
    // Dragged two beats on.
    ASSERT_TRUE(step(
        "Move Clip",
        [&] {
            QTest::mousePress(clip, Qt::LeftButton, Qt::NoModifier, QPoint(int(ppb), 10));
            QTest::mouseMove(clip, QPoint(int(3 * ppb) + 3, 10));
            QTest::mouseRelease(clip, Qt::LeftButton, Qt::NoModifier, QPoint(int(3 * ppb) + 3, 10));
        },
        [&] { return shown(track) == std::vector<ShownClip>{{id, 6, 6 + length}}; }));
    // Its end pulled out a beat by a second press at the right edge.
    ASSERT_TRUE(step(
        "Resize Clip",
        [&] {
            const int edge = clip->width() - 3;
            QTest::mousePress(clip, Qt::LeftButton, Qt::NoModifier, QPoint(edge, 10));
            QTest::mouseMove(clip, QPoint(edge + int(ppb) + 3, 10));
            QTest::mouseRelease(clip, Qt::LeftButton, Qt::NoModifier, QPoint(edge + int(ppb) + 3, 10));
        },
        [&] { return shown(track) == std::vector<ShownClip>{{id, 6, 7 + length}}; }));
    // An Alt-drag clones it eight beats on; the stack gives the clone its id.
    int32_t cloneId = 0;
    ASSERT_TRUE(step(
        "Clone Clip",
        [&] {
            const int mid = clip->width() / 2;
            QTest::mousePress(clip, Qt::LeftButton, Qt::AltModifier, QPoint(mid, 10));
            QTest::mouseMove(clip, QPoint(mid + int(8 * ppb) + 3, 10));
            QTest::mouseRelease(clip, Qt::LeftButton, Qt::AltModifier, QPoint(mid + int(8 * ppb) + 3, 10));
        },
        [&] {
            const std::vector<ShownClip> now = shown(track);
            if (now.size() != 2 || now[1].id < 0) return false;
            cloneId = now[1].id;
            return true;
        }));
    EXPECT_EQ(states.back(), (std::vector<ShownClip>{{id, 6, 7 + length}, {cloneId, 14, 15 + length}}));
    EXPECT_NE(cloneId, id);
    // A rubber band over both and Delete.
    ASSERT_TRUE(step(
        "Delete Clips",
        [&] {
            QTest::mousePress(row, Qt::LeftButton, Qt::NoModifier, QPoint(10 + 1, 30));
            QTest::mouseMove(row, QPoint(int(10 + 30 * ppb), 30));
            QTest::mouseRelease(row, Qt::LeftButton, Qt::NoModifier, QPoint(int(10 + 30 * ppb), 30));
            QTest::keyClick(row, Qt::Key_Delete);
        },
        [&] { return row->numClips() == 0; }));
    EXPECT_TRUE(stackHolds(track, {}));

    // Undo, step by step back to the empty row: the deleted clips come back under their ids.
    for (size_t i = states.size() - 1; i > 0; --i) {
        ASSERT_TRUE(undo->isEnabled()) << undo->text().toStdString();
        undo->trigger();
        ASSERT_TRUE(runUntil([&] { return shown(track) == states[i - 1]; }))
            << "undo to state " << i - 1 << ": " << ::testing::PrintToString(shown(track)) << "\n" << logs.take();
        if (i == states.size() - 1) {
            EXPECT_TRUE(stackHolds(track, states[i - 1]));
        }
    }
    EXPECT_TRUE(stackHolds(track, {}));
    // Redo, step by step to the end: the added clip comes again under its first id.
    for (size_t i = 1; i < states.size(); ++i) {
        ASSERT_TRUE(redo->isEnabled());
        redo->trigger();
        ASSERT_TRUE(runUntil([&] { return shown(track) == states[i]; }))
            << "redo to state " << i << ": " << ::testing::PrintToString(shown(track)) << "\n" << logs.take();
    }
    EXPECT_FALSE(redo->isEnabled());
    undo->trigger();
    ASSERT_TRUE(runUntil([&] { return shown(track) == states[states.size() - 2]; })) << logs.take();
    EXPECT_TRUE(stackHolds(track, states[states.size() - 2]));
    EXPECT_TRUE(session->edited());
}

// The header's M, S and volume reach the stack's output module as 58, 113 and 437; the row
// follows the module's own reports (solo clears the mute).
TEST_F(TracksStartupTest, HeaderControlsSetTheStackOutputsMuteSoloAndVolume)
{
    session->window()->resize(1100, 640);
    menuItem("viewMenu", "showTimelineItem")->trigger();
    settle();
    ZCGroupCtlr* group = rack->groupCtlrAtIndex(1);
    ZCGroupTrackCtlr* track = group->trackCtlr();
    auto* engine = ostrel_model::AppEngine::cast(app->bootstrap()->getEngine());
    ASSERT_NE(engine, nullptr);
    ostrel_model::Group* model = engine->getFirstSession()->getGroupAt(1);
    ASSERT_NE(model, nullptr);
    auto* out = dynamic_cast<ostrel_model::StandardModule*>(model->getGroupOut());
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->getEntityId(), group->groupOutEid());
    auto param = [&](uint32_t id) {
        const ostrel_base::ParamValue v = out->getIndexedParamById(id, 0);
        return v.isFloat() ? double(v.getFloat()) : double(v.getInt());
    };
    ASSERT_EQ(param(ZCGroupTrackCtlr::kParamMute), 0);
    ASSERT_EQ(param(ZCGroupTrackCtlr::kParamSolo), 0);
    QWidget* header = track->headerView();
    auto* mute = header->findChild<ostrel_views::ZVButton*>(QStringLiteral("trackMute"));
    auto* solo = header->findChild<ostrel_views::ZVButton*>(QStringLiteral("trackSolo"));
    auto* volume = header->findChild<ostrel_views::ZVSlider*>(QStringLiteral("trackVolume"));
    ASSERT_TRUE(mute && solo && volume);
    ASSERT_TRUE(mute->isVisible());
    ostrel_views_test::click(mute, QPoint(9, 8));
    ASSERT_TRUE(runUntil([&] { return param(ZCGroupTrackCtlr::kParamMute) == 1; })) << logs.take();
    EXPECT_TRUE(group->stackIsMuted());
    // Solo clears the stack's mute first: the module's report unmutes the row and the stack.
    ostrel_views_test::click(solo, QPoint(9, 8));
    ASSERT_TRUE(runUntil([&] {
        return param(ZCGroupTrackCtlr::kParamSolo) == 1 && param(ZCGroupTrackCtlr::kParamMute) == 0 &&
               !group->stackIsMuted() && mute->intValue() == 0;
    })) << logs.take();
    const double before = param(ZCGroupTrackCtlr::kParamVolume);
    ostrel_views_test::drag(volume, {QPoint(70, 6), QPoint(40, 6), QPoint(10, 6)});
    ASSERT_TRUE(runUntil([&] { return param(ZCGroupTrackCtlr::kParamVolume) != before; })) << logs.take();
    EXPECT_NEAR(param(ZCGroupTrackCtlr::kParamVolume), volume->floatValue(), 0.5);
    EXPECT_GE(volume->floatValue(), 0);
    EXPECT_LE(volume->floatValue(), 120);
    ostrel_views_test::click(mute, QPoint(9, 8));
    ASSERT_TRUE(runUntil([&] { return param(ZCGroupTrackCtlr::kParamMute) == 1 && group->stackIsMuted(); }))
        << logs.take();
}

} // namespace
} // namespace ostrel_oc_ctl_test
