// Panels of the real start-up (null device, offscreen) where a musician met faults of looks and
// dead controls: labels that lost the descender of their "j" or touched the panel's edge, a
// divider drawn across the drum sequencer's clear button, menu buttons with no title (the control
// sequencers' interpolation mode, the controller set-up's Add Setup menu) and a hosted LV2
// instrument whose module menu offered no editor.
#include "base/BaseFixture.h"
#include "oc_ctl/support/ProjectWindowReady.h"
#include "oc_ctl/support/RunQtUntil.h"
#include "views/support/ViewTestSupport.h"

#include "engine/Bootstrap.h"
#include "engine/audio/AppEngine.h"
#include "model/framework/ParamMeta.h"
#include "model/session/Group.h"
#include "model/session/Session.h"
#include "module/sequencer/ControlSeq.h"
#include "oc_ctl/auedit/AuGenericView.h"
#include "oc_ctl/panel/ZCModuleCtlr.h"
#include "oc_ctl/panel/seq/ZCControlSeqCtlr.h"
#include "oc_ctl/panel/seq/ZCDrumSeqCtlr.h"
#include "oc_ctl/windows/ZCAppCtlr.h"
#include "oc_ctl/windows/dialogs/ZCFileDialogs.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCProjectCommands.h"
#include "oc_ctl/windows/ZCProtoTreeModel.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"
#include "oc_ctl/windows/ZCStackCtlr.h"
#include "oc_ctl/windows/remote/ZCRemoteSetupCtlr.h"
#include "plat/AudioDeviceLister.h"
#include "plat/Paths.h"
#include "plat/audio/SystemAudioDevices.h"
#include "support/TestEnv.h"
#include "views/ZVMenu.h"
#include "views/ZVMenuItem.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVMenuButton.h"
#include "views/decor/ZVBevel.h"
#include "views/decor/ZVBlock.h"
#include "views/decor/ZVLabel.h"

#include <QApplication>
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_oc_ctl::ZCAppCtlr;
using ostrel_oc_ctl::ZCAppLaunch;
using ostrel_oc_ctl::ZCModuleCtlr;
using ostrel_oc_ctl::ZCRackCtlr;
using ostrel_oc_ctl::ZCSessionCtlr;
using ostrel_views_test::saveShot;

// The screen's scale, for the screenshots' names (1, or 2 under QT_SCALE_FACTOR=2).
int scaleOf(const QWidget* w) { return int(w->devicePixelRatioF() + 0.5); }

// A pixel is ink where it differs clearly from the ground it is drawn on.
bool isInk(QColor pixel, QColor ground)
{
    return std::abs(pixel.red() - ground.red()) + std::abs(pixel.green() - ground.green()) +
               std::abs(pixel.blue() - ground.blue()) >
           90;
}

// The rows and columns of ink (device pixels) inside `logical` (a rectangle of the image in
// logical points), against the colour most of its pixels show.
struct Ink {
    int top = -1, bottom = -1, left = -1, right = -1;
    bool any() const { return top >= 0; }
};
Ink inkIn(const QImage& image, const QRect& logical)
{
    const double r = image.devicePixelRatio();
    const QRect px(int(logical.x() * r), int(logical.y() * r), int(logical.width() * r), int(logical.height() * r));
    std::map<QRgb, int> counts;
    for (int y = px.top(); y <= px.bottom(); ++y)
        for (int x = px.left(); x <= px.right(); ++x)
            if (x >= 0 && y >= 0 && x < image.width() && y < image.height()) ++counts[image.pixel(x, y)];
    QRgb most = 0;
    int mostCount = -1;
    for (const auto& [rgb, n] : counts)
        if (n > mostCount) {
            most = rgb;
            mostCount = n;
        }
    const QColor ground = QColor::fromRgb(most);
    Ink ink;
    for (int y = px.top(); y <= px.bottom(); ++y)
        for (int x = px.left(); x <= px.right(); ++x) {
            if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) continue;
            if (!isInk(image.pixelColor(x, y), ground)) continue;
            if (ink.top < 0 || y < ink.top) ink.top = y;
            ink.bottom = std::max(ink.bottom, y);
            if (ink.left < 0 || x < ink.left) ink.left = x;
            ink.right = std::max(ink.right, x);
        }
    return ink;
}

// Ink on a ground that changes from row to row (a menu button's gradient): each row's ground is
// its pixel at the logical column `groundX`, right of where any title reaches.
Ink inkOnRows(const QImage& image, const QRect& logical, int groundX)
{
    const double r = image.devicePixelRatio();
    const QRect px(int(logical.x() * r), int(logical.y() * r), int(logical.width() * r), int(logical.height() * r));
    Ink ink;
    for (int y = px.top(); y <= px.bottom(); ++y) {
        const QColor ground = image.pixelColor(int(groundX * r), y);
        for (int x = px.left(); x <= px.right(); ++x) {
            if (!isInk(image.pixelColor(x, y), ground)) continue;
            if (ink.top < 0 || y < ink.top) ink.top = y;
            ink.bottom = std::max(ink.bottom, y);
            if (ink.left < 0 || x < ink.left) ink.left = x;
            ink.right = std::max(ink.right, x);
        }
    }
    return ink;
}

// The same text drawn freely, white on black, at the image's device pixel ratio: the ink's height
// and how far the part from character `split` on reaches below the part before it (device pixels).
struct FreeInk {
    int height = 0;
    int tailBelow = 0;
};
FreeInk freeInk(const QString& text, const QFont& font, double ratio, int split)
{
    const QFontMetricsF metrics(font);
    const QSize logical(int(metrics.horizontalAdvance(text)) + 20, int(metrics.height()) + 20);
    QImage image(logical * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::black);
    {
        QPainter p(&image);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QPointF(10, 10 + metrics.ascent()), text);
    }
    const Ink all = inkIn(image, QRect(QPoint(0, 0), logical));
    FreeInk out;
    out.height = all.bottom - all.top + 1;
    if (split > 0) {
        // The j's hook reaches left under the letter before it: the letters before end two points
        // short of the j.
        const int x = 10 + int(metrics.horizontalAdvance(text.left(split)));
        const Ink before = inkIn(image, QRect(0, 0, x - 2, logical.height()));
        const Ink tail = inkIn(image, QRect(x, 0, logical.width() - x, logical.height()));
        out.tailBelow = tail.bottom - before.bottom;
    }
    return out;
}

class WindowFaultsPanelsTest : public ::testing::Test {
protected:
    void launch()
    {
        const std::string none = "ostrel-none-" + std::to_string(getpid());
        setenv("JACK_DEFAULT_SERVER", none.c_str(), 1);
        previousLister = ostrel_plat::AudioDeviceLister::install(&devices);
        const std::string config = ostrel_plat::Paths::configFolder();
        ostrel_plat::Paths::ensureFolder(config);
        ostrel_test::writeFile(config + "/com.ostrel.Cadmora4.json",
                               "{\"StartupAction\": 1, \"CheckNewsFeed\": \"NO\", \"LogLevel\": 1, \"EnableLogFile\": 0, "
                               "\"ShowModuleProtoLibrary\": 1}");
        ostrel_model::BootstrapHooks boot;
        ostrel_model::AppEngine::fillBootstrapHooks(boot, ostrel_model::AppEngine::kNullDeviceId);
        ostrel_model::BootstrapOptions options;
        options.skipMidi = true;
        app = ZCAppCtlr::awakeFromNib(std::move(boot), options, {});
        ASSERT_NE(app, nullptr) << logs.take();
        ctlr = app->controller();
        ASSERT_TRUE(runQtUntil([&] { return projectWindowReady(ctlr, nullptr, 2); }, 30000)) << logs.take();
        launched = true;
    }
    void TearDown() override
    {
        if (!launched) return;
        app.reset();
        ostrel_plat::AudioDeviceLister::install(previousLister);
        unsetenv("JACK_DEFAULT_SERVER");
    }
    void settle(int turns = 10)
    {
        for (int i = 0; i < turns; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ZCSessionCtlr* session() const { return ctlr->projects()->currentSessionCtlr(); }
    ZCRackCtlr* rack() const { return session()->rackCtlr(); }
    ostrel_model::Session* engineSession() const
    {
        auto* engine = ostrel_model::AppEngine::cast(app->bootstrap()->getEngine());
        return engine ? engine->getFirstSession() : nullptr;
    }
    // The first stack's panel of the module type `ref`, inserted at the stack's top, once it
    // is there and every module of the stack has its panel.
    template <class T = ZCModuleCtlr> T* insertPanel(const QString& ref)
    {
        rack()->showGroupStack(1, true);
        auto stack = [&] { return rack()->groupCtlrAtIndex(1)->stackCtlr(); };
        auto panelsOf = [&] {
            std::vector<ZCModuleCtlr*> found;
            for (int32_t i = 0; i < stack()->numModuleCtlrs(); ++i)
                if (stack()->moduleCtlrAt(i)->refString() == ref) found.push_back(stack()->moduleCtlrAt(i));
            return found;
        };
        const std::vector<ZCModuleCtlr*> before = panelsOf();
        rack()->insertModuleWithRef(ref, 1, 0, nullptr);
        T* panel = nullptr;
        const bool made = runQtUntil(
            [&] {
                if (int32_t(engineSession()->getGroupAt(1)->getNumModules()) != stack()->numModuleCtlrs()) return false;
                for (ZCModuleCtlr* p : panelsOf())
                    if (std::find(before.begin(), before.end(), p) == before.end()) panel = dynamic_cast<T*>(p);
                return panel != nullptr;
            },
            30000);
        std::string seen;
        for (int32_t i = 0; i < stack()->numModuleCtlrs(); ++i) seen += stack()->moduleCtlrAt(i)->refString().toStdString() + " ";
        EXPECT_TRUE(made) << ref.toStdString() << ": panels " << seen << logs.take();
        settle();
        return panel;
    }
    // The panel's module in the engine's session.
    ostrel_model::Module* moduleOf(ZCModuleCtlr* panel) const
    {
        ostrel_model::Group* group = engineSession()->getGroupAt(1);
        for (uint32_t i = 0; i < group->getNumModules(); ++i)
            if (group->getModuleAt(i)->getEntityId().id == panel->moduleEid().id) return group->getModuleAt(i);
        return nullptr;
    }
    // A widget's rectangle in the window's logical points.
    QRect inWindow(const QWidget* w) const
    {
        return QRect(w->mapTo(session()->window(), QPoint(0, 0)), w->size());
    }
    QImage windowShot(const QString& name)
    {
        session()->window()->repaint();
        return saveShot(session()->window(), QStringLiteral("WindowFaultsPanels/%1@%2x").arg(name).arg(scaleOf(session()->window())));
    }

    // The panel's body alone, wherever the column has scrolled it.
    QImage panelShot(ZCModuleCtlr* panel, const QString& name)
    {
        return saveShot(panel->bodyView(), QStringLiteral("WindowFaultsPanels/%1@%2x").arg(name).arg(scaleOf(panel->bodyView())));
    }

    // Clicks the menu button and chooses the item titled `title` in the pop-up Qt shows, with the
    // keyboard as a hand would: the item made current, Return.
    void chooseFromPopup(ostrel_views::ZVMenuButton* button, const QString& title)
    {
        bool chosen = false;
        QTimer::singleShot(0, [&] {
            auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!popup) return;
            for (QAction* action : popup->actions())
                if (action->text() == title) {
                    popup->setActiveAction(action);
                    QTest::keyClick(popup, Qt::Key_Return);
                    chosen = true;
                    return;
                }
            popup->close();
        });
        // Never left hanging.
        QTimer::singleShot(5000, [] {
            if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        });
        ostrel_views_test::click(button, QPoint(button->width() / 2, button->height() / 2));
        ASSERT_TRUE(chosen) << "no item \"" << title.toStdString() << "\" in the pop-up";
    }
    // The module's published changes after a choice: the module holds `value` (read on the
    // engine's side), then the interface ticks that publish its changes are let in, the one
    // that answers the choice among them.
    void afterModuleHolds(ostrel_model::Module* module, uint32_t paramId, int32_t value)
    {
        auto* seq = dynamic_cast<ostrel_module::ControlSeq*>(module);
        ASSERT_NE(seq, nullptr);
        ASSERT_TRUE(runQtUntil([&] { return seq->getIntParam(paramId) == value; }, 10000)) << logs.take();
        settle(50);
    }

    ostrel_test::ScopedHome home;
    ostrel_test::LogCapture logs;
    ostrel_plat::SystemAudioDevices devices;
    ostrel_plat::AudioDeviceLister* previousLister = nullptr;
    std::unique_ptr<ZCAppLaunch> app;
    ZCAppCtlr* ctlr = nullptr;
    bool launched = false;
};

// "Gate Adj", "Vel. Adj" and "Humanize" on the right of the four sequencer panels that carry
// them: each label is tall enough for the whole line of its font (the tail of the "j" below the
// baseline), the ink in the screenshot reaches as far below the capitals as the font draws it,
// and "Humanize" ends inside the panel with a margin.
TEST_F(WindowFaultsPanelsTest, AdjustLabelsKeepTheirDescendersAndHumanizeStaysInsideThePanel)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    struct Case {
        const char* ref;
        std::vector<const char*> labels;
    } cases[] = {
        {"Ostl_MonoNote", {"gateAdjLbl", "velocityAdjLbl", "humanizeLbl"}},
        {"Ostl_GateSeq", {"gateAdjLbl"}},
        {"Ostl_DrumSeq", {"gateAdjLbl", "humanizeLbl"}},
        {"Ostl_MatrixSeq", {"gateAdjLbl", "humanizeLbl"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ref);
        ZCModuleCtlr* panel = insertPanel(QString::fromLatin1(c.ref));
        ASSERT_NE(panel, nullptr);
        ASSERT_NE(panel->bodyView(), nullptr);
        const QImage shot = panelShot(panel, QStringLiteral("labels-%1").arg(QString::fromLatin1(c.ref)));
        const QRect body(QPoint(0, 0), panel->bodyView()->size());
        for (const char* role : c.labels) {
            SCOPED_TRACE(role);
            auto* lbl = panel->bodyView()->findChild<ostrel_views::ZVLabel*>(QString::fromLatin1(role));
            ASSERT_NE(lbl, nullptr);
            ASSERT_TRUE(lbl->isVisible());
            const QFontMetricsF metrics(lbl->textAttrs().font);
            // The label holds the font's whole line: ascent above the baseline, descent below.
            EXPECT_GE(lbl->height(), metrics.ascent() + metrics.descent()) << lbl->label().toStdString();
            const QRect at(lbl->mapTo(panel->bodyView(), QPoint(0, 0)), lbl->size());
            // Only the columns the text takes: a panel's rounded corner may reach into a label.
            const int textLeft = at.left() + int(lbl->textOrigin().x());
            const int textRight = textLeft + int(std::ceil(metrics.horizontalAdvance(lbl->label()))) + 1;
            // The ink drawn: as high as the same text drawn freely, within a point (its baseline
            // falls on another fraction of a pixel, so the antialiased rows at either end differ).
            const Ink ink = inkIn(shot, QRect(textLeft, at.top(), textRight - textLeft, at.height()));
            ASSERT_TRUE(ink.any());
            const double r = shot.devicePixelRatio();
            const int j = lbl->label().indexOf(QLatin1Char('j'));
            const FreeInk free = freeInk(lbl->label(), lbl->textAttrs().font, r, j);
            EXPECT_GE(ink.bottom - ink.top + 1, free.height - int(std::ceil(r))) << "ink " << ink.top << ".." << ink.bottom;
            // The capitals' tops are not cut by the label's top edge: a row of ground stays above.
            EXPECT_GT(ink.top, int(at.top() * r)) << "the capitals touch the label's top";
            // A "j" hangs below the letters before it as far as it does drawn freely.
            if (j > 0) {
                const double jx = at.left() + lbl->textOrigin().x() + metrics.horizontalAdvance(lbl->label().left(j));
                const Ink before = inkIn(shot, QRect(textLeft, at.top(), int(jx) - 2 - textLeft, at.height()));
                const Ink tail = inkIn(shot, QRect(int(jx), at.top(), textRight - int(jx), at.height()));
                ASSERT_TRUE(before.any() && tail.any());
                EXPECT_GE(tail.bottom - before.bottom, free.tailBelow - 1)
                    << "the j reaches " << tail.bottom << ", the letters before it " << before.bottom;
                EXPECT_GT(free.tailBelow, 0) << "the font's j has a tail";
                EXPECT_LT(tail.bottom, int((at.bottom() + 1) * r) - 1) << "the j's tail ends inside the label";
            }
            // Inside the panel, two points or more from its right edge.
            EXPECT_LE((ink.right + 1) / r, body.right() + 1 - 2.0) << "ink ends at " << ink.right;
            EXPECT_LE(at.right(), body.right() - 1);
        }
    }
}

// The drum sequencer's right column: every divider lies in a gap between the column's sections
// and crosses no control (one crossed the skip row's clear button, the third "x"); the three flag
// rows' clear buttons look alike in the screenshot.
TEST_F(WindowFaultsPanelsTest, TheDrumSequencersDividersCrossNoClearButton)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    auto* drum = insertPanel<ostrel_oc_ctl::ZCDrumSeqCtlr>(QStringLiteral("Ostl_DrumSeq"));
    ASSERT_NE(drum, nullptr);
    QWidget* body = drum->bodyView();
    for (int32_t i = 3; i <= 5; ++i) {
        ostrel_views::ZVBevel* divider = drum->bevel(i);
        ASSERT_NE(divider, nullptr);
        const QRect line = divider->geometry();
        for (QWidget* child : body->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!child->isVisible() || dynamic_cast<ostrel_views::ZVBevel*>(child) ||
                dynamic_cast<ostrel_views::ZVBlock*>(child))
                continue;
            EXPECT_FALSE(child->geometry().intersects(line))
                << "divider " << i << " at " << line.y() << " crosses " << child->objectName().toStdString() << " at "
                << child->geometry().y() << ".." << child->geometry().bottom();
        }
    }
    const QImage shot = panelShot(drum, QStringLiteral("drum-clear-buttons"));
    // The same button drawn three times: pixel for pixel the same pictures.
    ostrel_views::ZVButton* buttons[] = {drum->selectClearBtn(),
                                         body->findChild<ostrel_views::ZVButton*>(QStringLiteral("muteClearBtn")),
                                         drum->skipClearBtn()};
    const double r = shot.devicePixelRatio();
    auto picture = [&](QWidget* w) {
        const QRect at(w->mapTo(body, QPoint(0, 0)) * r, w->size() * r);
        return shot.copy(at);
    };
    ASSERT_NE(buttons[0], nullptr);
    const QImage first = picture(buttons[0]);
    for (ostrel_views::ZVButton* b : buttons) {
        ASSERT_NE(b, nullptr);
        const QImage other = picture(b);
        ASSERT_EQ(other.size(), first.size());
        int differ = 0;
        for (int y = 0; y < first.height(); ++y)
            for (int x = 0; x < first.width(); ++x)
                differ += ostrel_views_test::sameColor(first.pixelColor(x, y), other.pixelColor(x, y), 8) ? 0 : 1;
        EXPECT_EQ(differ, 0) << b->objectName().toStdString() << " is drawn unlike the select row's";
    }
}

// The interval, velocity and modulation sequencers' "Mode" menu shows the item the module plays:
// Stepped at the new module's 0 (the module steps at 0 and 1), Linear for the modulation
// sequencer's 2; choosing Linear reaches the module and the title follows.
TEST_F(WindowFaultsPanelsTest, TheControlSequencersModeMenuShowsTheModulesInterpolation)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    struct Case {
        const char* ref;
        int32_t value;
        const char* title;
    } cases[] = {
        {"Ostl_PtchSeq", 0, "Stepped"},
        {"Ostl_VelSeq", 0, "Stepped"},
        {"Ostl_ModSeq", 2, "Linear"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ref);
        auto* panel = insertPanel<ostrel_oc_ctl::ZCControlSeqCtlr>(QString::fromLatin1(c.ref));
        ASSERT_NE(panel, nullptr);
        auto* module = dynamic_cast<ostrel_module::ControlSeq*>(moduleOf(panel));
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(module->getIntParam(ostrel_module::ControlSeq::kStepInterpMode), c.value);
        auto* mode = panel->bodyView()->findChild<ostrel_views::ZVMenuButton*>(QStringLiteral("interpModeMenu"));
        ASSERT_NE(mode, nullptr);
        ASSERT_TRUE(runQtUntil([&] { return mode->selectedItemTitle() == QLatin1String(c.title); }, 10000))
            << "shows \"" << mode->selectedItemTitle().toStdString() << "\"";
        EXPECT_TRUE(mode->isVisible());
        auto* label = panel->bodyView()->findChild<ostrel_views::ZVLabel*>(QStringLiteral("interpLbl"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->label(), QStringLiteral("Mode"));
        // The title is drawn: ink right of the pull-down mark, in the panel's screenshot.
        const QImage shot = panelShot(panel, QStringLiteral("mode-%1").arg(QString::fromLatin1(c.ref)));
        const QPoint at = mode->mapTo(panel->bodyView(), QPoint(0, 0));
        const Ink title = inkOnRows(shot, QRect(at.x() + 9, at.y() + 2, mode->width() - 10, mode->height() - 4),
                                    at.x() + mode->width() - 1);
        ASSERT_TRUE(title.any()) << "the menu button's title is drawn";
        // Whole: the title, drawn 9 points in, ends inside the button rather than being cut at its edge.
        EXPECT_LE(9 + QFontMetricsF(mode->fontAttrs().font).horizontalAdvance(mode->selectedItemTitle()),
                  mode->width() - 1)
            << "the title runs past the button's edge";
    }
    // The velocity sequencer (under the modulation sequencer) set to Linear by hand, then Stepped.
    auto* panel = dynamic_cast<ostrel_oc_ctl::ZCControlSeqCtlr*>(
        rack()->groupCtlrAtIndex(1)->stackCtlr()->moduleCtlrAt(2));
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->refString(), QStringLiteral("Ostl_VelSeq"));
    auto* module = dynamic_cast<ostrel_module::ControlSeq*>(moduleOf(panel));
    auto* mode = panel->bodyView()->findChild<ostrel_views::ZVMenuButton*>(QStringLiteral("interpModeMenu"));
    for (const auto& choice : {std::pair{2, "Linear"}, std::pair{1, "Stepped"}}) {
        // Copies the waits below can capture.
        const int tag = choice.first;
        const char* const title = choice.second;
        mode->selectItemWithTag(tag);
        panel->viewChangedIntValue(mode->tag(), tag);
        ASSERT_TRUE(runQtUntil(
            [&] { return module->getIntParam(ostrel_module::ControlSeq::kStepInterpMode) == tag; }, 10000))
            << title << ": " << logs.take();
        settle();
        runQtUntil([&] { return mode->selectedItemTitle() == QLatin1String(title); }, 5000);
        EXPECT_EQ(mode->selectedItemTitle(), QLatin1String(title));
    }
}

// The "Mode" menu of each control sequencer chosen through its pop-up, item by item: the module
// takes each choice. The last choices survive Save, Close and Open, shown by the menus, with what the types' prototypes set (the interval
// and velocity sequencers, whose definitions are their own, once lost every value when the
// engine took the opened project over).
TEST_F(WindowFaultsPanelsTest, EachControlSequencersModeChoiceReachesTheModuleAndSurvivesReopening)
{
    const QString path = QDir(home.path().c_str()).filePath(QStringLiteral("Modes.zmp"));
    ostrel_oc_ctl::ZCFileDialogs::Provider previousDialogs =
        ostrel_oc_ctl::ZCFileDialogs::install([&](const ostrel_oc_ctl::ZCFileDialogRequest&) -> std::optional<QString> { return path; });
    struct Restore {
        ostrel_oc_ctl::ZCFileDialogs::Provider& previous;
        ~Restore() { ostrel_oc_ctl::ZCFileDialogs::install(std::move(previous)); }
    } restore{previousDialogs};
    ASSERT_NO_FATAL_FAILURE(launch());
    struct Case {
        const char* ref;
        std::vector<std::pair<int32_t, const char*>> choices;
        int32_t outKind; // the output's kind as the type's prototype sets it
    };
    const Case cases[] = {
        {"Ostl_PtchSeq", {{2, "Linear"}, {1, "Stepped"}, {2, "Linear"}}, 1},
        {"Ostl_VelSeq", {{2, "Linear"}, {1, "Stepped"}, {2, "Linear"}}, 4},
        {"Ostl_ModSeq", {{1, "Stepped"}, {2, "Linear"}, {1, "Stepped"}}, 0},
    };
    auto modeMenu = [](ZCModuleCtlr* panel) {
        return panel->bodyView()->findChild<ostrel_views::ZVMenuButton*>(QStringLiteral("interpModeMenu"));
    };
    auto interpOf = [&](ZCModuleCtlr* panel) {
        auto* module = dynamic_cast<ostrel_module::ControlSeq*>(moduleOf(panel));
        return module ? module->getIntParam(ostrel_module::ControlSeq::kStepInterpMode) : -1;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ref);
        auto* panel = insertPanel<ostrel_oc_ctl::ZCControlSeqCtlr>(QString::fromLatin1(c.ref));
        ASSERT_NE(panel, nullptr);
        ostrel_views::ZVMenuButton* mode = modeMenu(panel);
        ASSERT_NE(mode, nullptr);
        // The first choice comes as soon as the panel stands, so the panel's opening refresh of
        // every value (published before the module took the choice) may still be on its way:
        // the module's answer to the choice leaves the button on it.
        for (const auto& [tag, boundTitle] : c.choices) {
            const char* const title = boundTitle; // a copy the wait below can capture
            SCOPED_TRACE(title);
            ASSERT_NO_FATAL_FAILURE(chooseFromPopup(mode, QString::fromLatin1(title)));
            EXPECT_EQ(mode->selectedItemTitle(), QLatin1String(title)) << "the button takes the choice at once";
            ASSERT_NO_FATAL_FAILURE(afterModuleHolds(moduleOf(panel), ostrel_module::ControlSeq::kStepInterpMode, tag));
            EXPECT_EQ(interpOf(panel), tag);
            EXPECT_TRUE(runQtUntil([&] { return mode->selectedItemTitle() == QLatin1String(title); }, 10000))
                << "shows \"" << mode->selectedItemTitle().toStdString() << "\" after the module's answer";
        }
    }
    ZCSessionCtlr* before = session();
    ctlr->projects()->saveDocumentAs();
    ASSERT_TRUE(runQtUntil([&] { return !before->savePending() && QFile::exists(path); }, 30000)) << logs.take();
    ctlr->projects()->performClose();
    ASSERT_TRUE(runQtUntil([&] { return ctlr->projects()->currentSessionCtlr() == nullptr; }, 30000)) << logs.take();
    const ProjectWindowMark closed(nullptr);
    ctlr->projects()->openProject(path);
    ASSERT_TRUE(runQtUntil([&] { return projectWindowReady(ctlr, closed, 2); }, 30000)) << logs.take();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ref);
        ZCModuleCtlr* panel = nullptr;
        ASSERT_TRUE(runQtUntil(
            [&] {
                ostrel_oc_ctl::ZCStackCtlr* stack = rack()->groupCtlrAtIndex(1)->stackCtlr();
                for (int32_t i = 0; stack && i < stack->numModuleCtlrs(); ++i)
                    if (stack->moduleCtlrAt(i)->refString() == QLatin1String(c.ref)) panel = stack->moduleCtlrAt(i);
                return panel != nullptr;
            },
            30000))
            << logs.take();
        ostrel_views::ZVMenuButton* mode = modeMenu(panel);
        ASSERT_NE(mode, nullptr);
        const auto& [tag, title] = c.choices.back();
        ASSERT_NO_FATAL_FAILURE(afterModuleHolds(moduleOf(panel), ostrel_module::ControlSeq::kStepInterpMode, tag));
        EXPECT_EQ(mode->selectedItemTitle(), QLatin1String(title));
        // What the prototype set at insertion came back with the file too: the output's kind
        // (interval and velocity, a definition of the module's own) and the trigger quantize.
        auto* module = dynamic_cast<ostrel_module::ControlSeq*>(moduleOf(panel));
        EXPECT_EQ(module->getIntParam(ostrel_module::ControlSeq::kCtlOutSubtype), c.outKind);
        EXPECT_EQ(module->getIntParam(ostrel_module::Sequencer::kTriggerQuantize), 1);
    }
}

// Controller Setup with no set-up yet: the prompt names the Add Setup menu, and that menu button
// shows "Add Setup" before and after a set-up is added from it.
TEST_F(WindowFaultsPanelsTest, TheEmptyControllerSetupShowsTheAddSetupMenusTitle)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ctlr->editControllerSetup();
    settle();
    ostrel_oc_ctl::ZCRemoteSetupCtlr* setup = ctlr->remoteSetupCtlr();
    ASSERT_TRUE(setup->window()->isVisible());
    ostrel_views::ZVLabel* prompt = setup->labelFor("_promptLabelField");
    ASSERT_NE(prompt, nullptr);
    EXPECT_TRUE(prompt->isVisible());
    EXPECT_TRUE(prompt->label().contains(QStringLiteral("Add Setup menu")));
    ostrel_views::ZVMenuButton* add = setup->addSpecMenuBtn();
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->pullDownTitle(), QStringLiteral("Add Setup"));
    auto titleInk = [&](const QString& name) {
        const QImage shot = saveShot(setup->window(), QStringLiteral("WindowFaultsPanels/%1@%2x").arg(name).arg(scaleOf(setup->window())));
        const QPoint at = add->mapTo(setup->window(), QPoint(0, 0));
        // Right of the pull-down mark, where the title goes.
        return inkOnRows(shot, QRect(at.x() + 10, at.y() + 2, add->width() - 16, add->height() - 4),
                         at.x() + add->width() - 5);
    };
    const Ink empty = titleInk(QStringLiteral("controller-setup-empty"));
    ASSERT_TRUE(empty.any()) << "the Add Setup menu button shows its title";
    // The title is the menu's name: as wide as "Add Setup" in the button's font, within a point.
    const double r = setup->window()->devicePixelRatioF();
    const double width = QFontMetricsF(add->fontAttrs().font).tightBoundingRect(QStringLiteral("Add Setup")).width();
    EXPECT_NEAR((empty.right - empty.left + 1) / r, width, 2.0);
    // Adding a set-up from the menu keeps the title.
    add->selectItemWithTag(24);
    setup->viewChangedIntValue(ostrel_oc_ctl::ZCRemoteSetupCtlr::kTagAddSpec, 24);
    settle();
    EXPECT_FALSE(prompt->isVisible());
    const Ink added = titleInk(QStringLiteral("controller-setup-added"));
    EXPECT_EQ(added.right - added.left, empty.right - empty.left) << "the same title after a choice";
    setup->cancelAction();
}

// A hosted LV2 instrument (LSP's mono sampler, whose own view needs an X11 display) in a stack:
// its panel's module menu offers "Show Editor", and the item opens the editor
// window, here the generic editor of the unit's parameters; a second choice raises the same
// window rather than making another.
TEST_F(WindowFaultsPanelsTest, AnLv2InstrumentsModuleMenuOpensItsEditor)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ostrel_oc_ctl::ZCProtoTreeModel* model = rack()->protoTreeModel();
    QString ref;
    std::function<void(const QModelIndex&)> find = [&](const QModelIndex& parent) {
        for (int row = 0; row < model->rowCount(parent) && ref.isEmpty(); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            const ostrel_oc_ctl::ZCProtoItem* item = model->itemAt(index);
            if (item->type == ostrel_oc_ctl::ZCProtoItem::kModule && item->name.contains(QLatin1String("Sampler Mono")))
                ref = item->ref;
            find(index);
        }
    };
    ASSERT_TRUE(runQtUntil(
        [&] {
            find(QModelIndex());
            return !ref.isEmpty();
        },
        60000))
        << "lsp-plugins-lv2's mono sampler is offered " << logs.take();
    ZCModuleCtlr* panel = insertPanel(ref);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->opensUnitEditor());
    panelShot(panel, QStringLiteral("lv2-instrument-panel"));

    ostrel_views::ZVMenuButton* gear = panel->moduleDetailMenu();
    ASSERT_NE(gear, nullptr);
    ASSERT_TRUE(gear->isVisible());
    ostrel_views::ZVMenu* menu = gear->getZVMenu();
    ASSERT_NE(menu, nullptr);
    const ostrel_views::ZVMenuItem* item = menu->itemWithTag(ZCModuleCtlr::kShowEditorItem);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->title(), QStringLiteral("Show Editor"));
    EXPECT_EQ(menu->itemAtIndex(0)->title(), QStringLiteral("Rename/Edit Details")) << "the usual items stay";

    auto editors = [] {
        std::vector<QWidget*> found;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle().startsWith(QLatin1String("Cadmora : ")) &&
                w->findChild<ostrel_oc_ctl::AuGenericView*>())
                found.push_back(w);
        return found;
    };
    ASSERT_TRUE(editors().empty());
    logs.take();
    // The user's choice of the item, as the menu button reports it.
    panel->viewChangedIntValue(ZCModuleCtlr::kTagModuleMenu, ZCModuleCtlr::kShowEditorItem);
    ASSERT_TRUE(runQtUntil([&] { return editors().size() == 1; }, 30000)) << logs.take();
    QWidget* window = editors()[0];
    EXPECT_TRUE(window->windowTitle().contains(panel->name())) << window->windowTitle().toStdString();
    auto* view = window->findChild<ostrel_oc_ctl::AuGenericView*>();
    EXPECT_GT(view->controlCount(), 10u) << "the sampler's parameters";
    settle();
    const QImage shot =
        saveShot(window, QStringLiteral("WindowFaultsPanels/lv2-instrument-editor@%1x").arg(scaleOf(window)));
    ASSERT_FALSE(shot.isNull());
    // The controls are drawn: the window is not one flat colour.
    bool varied = false;
    for (int y = 0; y < shot.height() && !varied; y += 2)
        for (int x = 0; x < shot.width() && !varied; x += 2)
            varied = shot.pixel(x, y) != shot.pixel(0, 0);
    EXPECT_TRUE(varied);

    // Chosen again: the same window, still one.
    panel->viewChangedIntValue(ZCModuleCtlr::kTagModuleMenu, ZCModuleCtlr::kShowEditorItem);
    settle(30);
    ASSERT_EQ(editors().size(), 1u);
    EXPECT_EQ(editors()[0], window);
}

} // namespace
} // namespace ostrel_oc_ctl_test
