// The performance panels reached as a user reaches them: the application's real start-up
// (dispatcher and engine on the null device, offscreen), the button box, fader box, triple XY and
// custom panel each taken from the rack's outline and dropped on the new project's stack column,
// their own panels found in the column and played there.
#include "oc_ctl/support/RunQtUntil.h"
#include "oc_ctl/windows/DialogScript.h"
#include "views/support/DragEvents.h"
#include "views/support/ViewTestSupport.h"

#include "base/BaseFixture.h"
#include "base/ParamValue.h"
#include "base/String.h"
#include "module/midi/ControlSpec.h"
#include "module/midi/CustomPanel.h"
#include "module/midi/Keyboard.h"
#include "module/midi/PanelSpec.h"
#include "engine/Bootstrap.h"
#include "engine/audio/AppEngine.h"
#include "model/framework/Module.h"
#include "model/framework/StandardModule.h"
#include "model/session/Group.h"
#include "model/session/Session.h"
#include "oc_ctl/modpanels/performance/ZCBoxCtlrs.h"
#include "oc_ctl/modpanels/performance/ZCCustomPanelCtlr.h"
#include "oc_ctl/modpanels/performance/ZCKeyboardCtlr.h"
#include "oc_ctl/modpanels/performance/ZCXyCloudCtlrs.h"
#include "oc_ctl/panel/ZCModuleCtlr.h"
#include "oc_ctl/windows/ZCAppCtlr.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCProjectCommands.h"
#include "oc_ctl/windows/ZCProtoTreeModel.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"
#include "oc_ctl/windows/ZCStackCtlr.h"
#include "plat/AudioDeviceLister.h"
#include "plat/Paths.h"
#include "plat/UserDefaults.h"
#include "plat/audio/SystemAudioDevices.h"
#include "support/TestEnv.h"
#include "views/ZVMenu.h"
#include "views/ZVMenuItem.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVKnob.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/decor/ZVLabel.h"
#include "views/stack/ZVModuleScrollView.h"
#include "views/steps/ZVKeyboard.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <QUrl>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_oc_ctl::ZCAppCtlr;
using ostrel_oc_ctl::ZCAppLaunch;
using ostrel_oc_ctl::ZCModuleCtlr;

class PerformancePanelsStartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string none = "ostrel-none-" + std::to_string(getpid());
        setenv("JACK_DEFAULT_SERVER", none.c_str(), 1);
        previousLister = ostrel_plat::AudioDeviceLister::install(&devices);
        const std::string folder = ostrel_plat::Paths::configFolder();
        ostrel_plat::Paths::ensureFolder(folder);
        ostrel_test::writeFile(folder + "/com.ostrel.Cadmora4.json",
                               "{\"StartupAction\": 1, \"CheckNewsFeed\": \"NO\", \"LogLevel\": 2, "
                               "\"EnableLogFile\": 0, \"ShowModuleProtoLibrary\": 1}");
        // The catalogue offers the custom panel when the user asks for it (the process's defaults,
        // which outlive one start-up).
        ostrel_plat::UserDefaults::standard().setString("EnableCustomPanel", "YES");
        auto bootScript = std::make_unique<DialogScript>();
        ostrel_model::BootstrapHooks boot;
        ostrel_model::AppEngine::fillBootstrapHooks(boot, ostrel_model::AppEngine::kNullDeviceId);
        ostrel_model::BootstrapOptions options;
        options.skipMidi = true;
        app = ZCAppCtlr::awakeFromNib(std::move(boot), options, {});
        ASSERT_NE(app, nullptr) << logs.take();
        ctlr = app->controller();
        ASSERT_TRUE(runQtUntil(
            [&] {
                ostrel_oc_ctl::ZCSessionCtlr* s = ctlr->projects()->currentSessionCtlr();
                return s && s->window()->isVisible() && !s->modestyCover() && s->rackCtlr()->numGroups() >= 2 &&
                       ctlr->appState() == ZCAppCtlr::kStateIdle;
            },
            30000))
            << logs.take();
        session = ctlr->projects()->currentSessionCtlr();
        rack = session->rackCtlr();
        bootScript.reset();
    }
    void TearDown() override
    {
        app.reset();
        ostrel_plat::AudioDeviceLister::install(previousLister);
        unsetenv("JACK_DEFAULT_SERVER");
        ostrel_plat::UserDefaults::standard().remove("EnableCustomPanel");
    }
    bool runUntil(const std::function<bool()>& done) { return runQtUntil(done, 30000); }
    ostrel_model::Session* engineSession() const
    {
        auto* engine = ostrel_model::AppEngine::cast(app->bootstrap()->getEngine());
        return engine ? engine->getFirstSession() : nullptr;
    }
    // What the outline hands a drag of the row that offers the module type.
    std::unique_ptr<QMimeData> perfOutlineDrag(const char* ref)
    {
        ostrel_oc_ctl::ZCProtoTreeModel* model = rack->protoTreeModel();
        std::unique_ptr<QMimeData> drag;
        if (!model) return drag;
        std::function<void(const QModelIndex&)> find = [&](const QModelIndex& parent) {
            for (int row = 0; row < model->rowCount(parent) && !drag; ++row) {
                const QModelIndex index = model->index(row, 0, parent);
                const ostrel_oc_ctl::ZCProtoItem* item = model->itemAt(index);
                if (item && item->ref == QLatin1String(ref)) drag.reset(rack->mimeDataForOutlineRow(row, parent));
                if (!drag) find(index);
            }
        };
        find(QModelIndex());
        return drag;
    }
    // The module of type `ref` dragged from the outline onto the foot of the stack's column: its
    // panel, once the column shows it (null on failure, with the failure reported).
    template <class P>
    P* dropFromOutline(const char* ref, ostrel_model::Group* group, ostrel_oc_ctl::ZCStackCtlr* stack)
    {
        std::unique_ptr<QMimeData> drag = perfOutlineDrag(ref);
        EXPECT_NE(drag, nullptr) << "the outline offers " << ref;
        if (!drag) return nullptr;
        const uint32_t before = group->getNumModules();
        ostrel_views_test::DragEvents events(stack->scrollView());
        const QPointF at(100, stack->scrollView()->height() - 10);
        events.enter(drag.get(), at);
        events.move(drag.get(), at);
        EXPECT_TRUE(events.drop(drag.get(), at).accepted);
        P* found = nullptr;
        EXPECT_TRUE(runUntil([&] {
            for (int32_t i = 0; i < stack->numModuleCtlrs() && !found; ++i)
                found = dynamic_cast<P*>(stack->moduleCtlrAt(i));
            return group->getNumModules() == before + 1 && found != nullptr;
        })) << logs.take();
        return found;
    }
    ostrel_model::StandardModule* moduleOf(ostrel_model::Group* group, ZCModuleCtlr* panel) const
    {
        for (uint32_t i = 0; i < group->getNumModules(); ++i)
            if (group->getModuleAt(i)->getEntityId() == panel->moduleEid())
                return dynamic_cast<ostrel_model::StandardModule*>(group->getModuleAt(i));
        return nullptr;
    }
    static float perfValueOf(ostrel_model::StandardModule* m, uint32_t paramId, uint32_t index)
    {
        const ostrel_base::ParamValue v = m->getIndexedParamById(paramId, index);
        return v.isFloat() ? v.getFloat() : float(v.getInt());
    }

    ostrel_test::ScopedHome home;
    ostrel_test::LogCapture logs;
    ostrel_plat::SystemAudioDevices devices;
    ostrel_plat::AudioDeviceLister* previousLister = nullptr;
    std::unique_ptr<ZCAppLaunch> app;
    ZCAppCtlr* ctlr = nullptr;
    ostrel_oc_ctl::ZCSessionCtlr* session = nullptr;
    ostrel_oc_ctl::ZCRackCtlr* rack = nullptr;
};

// Each module dragged from the outline and dropped at the foot of the stack column: the stack
// gains the module, the column shows the module's own panel, and a control of that panel, used
// there, changes the module.
TEST_F(PerformancePanelsStartupTest, PanelsDroppedFromTheOutlineArePlayedInTheColumn)
{
    ASSERT_TRUE(runUntil([&] { return rack->protoTreeModel() && perfOutlineDrag("Ostl_ButtonBox") != nullptr; }))
        << "the start-up's trees reach the outline " << logs.take();
    rack->showGroupStack(1, true);
    ostrel_model::Group* group = engineSession()->getGroupAt(1);
    ASSERT_NE(group, nullptr);
    ostrel_oc_ctl::ZCStackCtlr* stack = rack->groupCtlrAtIndex(1)->stackCtlr();
    ASSERT_TRUE(runUntil([&] { return stack->numModuleCtlrs() == int32_t(group->getNumModules()); })) << logs.take();

    struct PerfDropped {
        const char* ref;
        std::function<bool(ZCModuleCtlr*)> isItsPanel;
        uint32_t readyParam; // a parameter of the module whose definition the panel has when ready
        // Plays the panel (clicks and types on its widgets), then what the module or the panel
        // then shows.
        std::function<void(ZCModuleCtlr*)> play;
        std::function<bool(ZCModuleCtlr*, ostrel_model::StandardModule*)> played;
    };
    auto typeInto = [](ostrel_views::ZVNumberBox* box, const char* text) {
        box->setFocus();
        QTest::keyClicks(box, QString::fromLatin1(text));
        QTest::keyClick(box, Qt::Key_Return);
    };
    using ostrel_model::StandardModule;
    using ostrel_oc_ctl::ZCButtonBoxCtlr;
    using ostrel_oc_ctl::ZCCustomPanelCtlr;
    using ostrel_oc_ctl::ZCFaderBoxCtlr;
    using ostrel_oc_ctl::ZCTripleXYCtlr;
    const PerfDropped rows[] = {
        {"Ostl_ButtonBox", [](ZCModuleCtlr* p) { return dynamic_cast<ZCButtonBoxCtlr*>(p) != nullptr; },
         ZCButtonBoxCtlr::kParamCurrValue,
         [](ZCModuleCtlr* p) { ostrel_views_test::click(static_cast<ZCButtonBoxCtlr*>(p)->button(2), QPoint(10, 10)); },
         [](ZCModuleCtlr*, StandardModule* m) { return perfValueOf(m, ZCButtonBoxCtlr::kParamCurrValue, 2) == 1.0f; }},
        {"Ostl_FaderBox", [](ZCModuleCtlr* p) { return dynamic_cast<ZCFaderBoxCtlr*>(p) != nullptr; },
         ZCFaderBoxCtlr::kParamTargValue,
         [&](ZCModuleCtlr* p) { typeInto(static_cast<ZCFaderBoxCtlr*>(p)->targNumBox(5), "0.25"); },
         [](ZCModuleCtlr*, StandardModule* m) { return perfValueOf(m, ZCFaderBoxCtlr::kParamTargValue, 5) == 0.25f; }},
        {"Ostl_TripleXY", [](ZCModuleCtlr* p) { return dynamic_cast<ZCTripleXYCtlr*>(p) != nullptr; },
         ZCTripleXYCtlr::kParamTargY,
         [&](ZCModuleCtlr* p) { typeInto(static_cast<ZCTripleXYCtlr*>(p)->pad(1).targY, "-0.5"); },
         [](ZCModuleCtlr*, StandardModule* m) { return perfValueOf(m, ZCTripleXYCtlr::kParamTargY, 1) == -0.5f; }},
        // The custom panel: the module's 24 default controls laid out; its edit button, clicked,
        // turns edit mode on and reads "SAVE".
        {"Ostl_CustomPanel", [](ZCModuleCtlr* p) { return dynamic_cast<ZCCustomPanelCtlr*>(p) != nullptr; }, 0,
         [](ZCModuleCtlr* p) {
             auto* custom = static_cast<ZCCustomPanelCtlr*>(p);
             ostrel_views_test::click(custom->editBtn(), QPoint(custom->editBtn()->width() / 2, 8));
         },
         [](ZCModuleCtlr* p, StandardModule*) {
             auto* custom = static_cast<ZCCustomPanelCtlr*>(p);
             return custom->panelSpec() && custom->panelSpec()->getNumControlSpecs() == 24u && custom->editing() &&
                    custom->editBtn()->currentText() == QStringLiteral("SAVE");
         }},
    };
    for (const PerfDropped& row : rows) {
        SCOPED_TRACE(row.ref);
        std::unique_ptr<QMimeData> drag = perfOutlineDrag(row.ref);
        ASSERT_NE(drag, nullptr) << "the outline offers " << row.ref;
        const uint32_t before = group->getNumModules();
        ostrel_views_test::DragEvents events(stack->scrollView());
        const QPointF at(100, stack->scrollView()->height() - 10);
        EXPECT_TRUE(events.enter(drag.get(), at).accepted);
        EXPECT_TRUE(events.move(drag.get(), at).accepted);
        EXPECT_TRUE(events.drop(drag.get(), at).accepted);
        ASSERT_TRUE(runUntil([&] { return group->getNumModules() == before + 1; }))
            << "the stack gains the module " << logs.take();
        ZCModuleCtlr* found = nullptr;
        ASSERT_TRUE(runUntil([&] {
            for (int32_t i = 0; i < stack->numModuleCtlrs() && !found; ++i) {
                ZCModuleCtlr* p = stack->moduleCtlrAt(i);
                if (p && row.isItsPanel(p) && p->refString() == QLatin1String(row.ref)) found = p;
            }
            return found != nullptr && (row.readyParam == 0 || found->paramMetaForParamId(row.readyParam));
        })) << "its panel in the column " << logs.take();
        ostrel_model::StandardModule* module = moduleOf(group, found);
        ASSERT_NE(module, nullptr) << "the panel stands for the module the drop made";
        if (auto* custom = dynamic_cast<ostrel_oc_ctl::ZCCustomPanelCtlr*>(found)) {
            ASSERT_TRUE(runUntil([&] { return custom->panelSpec() != nullptr; })) << logs.take();
        }
        // Scrolled into view, as the user would before playing it.
        stack->scrollView()->verticalScrollBar()->setValue(stack->scrollView()->verticalScrollBar()->maximum());
        stack->layoutModules(0);
        ASSERT_TRUE(runUntil([&] { return found->bodyView()->isVisible(); })) << "shown in the column";
        row.play(found);
        EXPECT_TRUE(runUntil([&] { return row.played(found, module); })) << logs.take();
    }
    EXPECT_EQ(stack->numModuleCtlrs(), int32_t(group->getNumModules()));
    EXPECT_TRUE(session->edited());
}

// The note cloud is in no menu and no outline row: a musician reaches it from a module file. A
// note cloud written to a file (as a module export writes it) and dropped on the stack column
// shows the note cloud's own panel, whose knobs drive the module read from the file.
TEST_F(PerformancePanelsStartupTest, ANoteCloudImportedFromAModuleFileShowsItsPanel)
{
    rack->showGroupStack(1, true);
    ostrel_model::Group* group = engineSession()->getGroupAt(1);
    ASSERT_NE(group, nullptr);
    ostrel_oc_ctl::ZCGroupCtlr* groupCtlr = rack->groupCtlrAtIndex(1);
    ostrel_oc_ctl::ZCStackCtlr* stack = groupCtlr->stackCtlr();
    ASSERT_TRUE(runUntil([&] { return stack->numModuleCtlrs() == int32_t(group->getNumModules()); })) << logs.take();
    auto clouds = [&] {
        std::vector<ostrel_oc_ctl::ZCNoteCloudCtlr*> found;
        for (int32_t i = 0; i < stack->numModuleCtlrs(); ++i)
            if (auto* p = dynamic_cast<ostrel_oc_ctl::ZCNoteCloudCtlr*>(stack->moduleCtlrAt(i))) found.push_back(p);
        return found;
    };
    // The file: a note cloud made by its identifier, its seed set, exported.
    rack->insertModuleWithRef(QStringLiteral("Ostl_NoteCloud"), -1, 0, nullptr);
    ASSERT_TRUE(runUntil([&] {
        return clouds().size() == 1 &&
               clouds()[0]->paramMetaForParamId(ostrel_oc_ctl::ZCNoteCloudCtlr::kParamSeed) != nullptr;
    })) << logs.take();
    ostrel_oc_ctl::ZCNoteCloudCtlr* first = clouds()[0];
    first->setIntParam(123, ostrel_oc_ctl::ZCNoteCloudCtlr::kParamSeed);
    ASSERT_TRUE(runUntil([&] {
        ostrel_model::StandardModule* m = moduleOf(group, first);
        return m && perfValueOf(m, ostrel_oc_ctl::ZCNoteCloudCtlr::kParamSeed, 0) == 123.0f;
    })) << logs.take();
    const std::string folder = ostrel_plat::Paths::configFolder();
    const QString path = QString::fromStdString(folder + "/Cloud.zmod");
    first->exportModuleToPath(path, 0);
    ASSERT_TRUE(runUntil([&] { return QFileInfo(path).isFile() && QFileInfo(path).size() > 0; })) << logs.take();

    // The file dropped on the stack column: a second note cloud with the file's seed, and its own
    // panel.
    const uint32_t before = group->getNumModules();
    QMimeData file;
    file.setUrls({QUrl::fromLocalFile(path)});
    ostrel_views_test::DragEvents events(stack->scrollView());
    const QPointF at(100, stack->scrollView()->height() - 10);
    EXPECT_TRUE(events.enter(&file, at).accepted);
    EXPECT_TRUE(events.move(&file, at).accepted);
    EXPECT_TRUE(events.drop(&file, at).accepted);
    ASSERT_TRUE(runUntil([&] { return group->getNumModules() == before + 1 && clouds().size() == 2; }))
        << logs.take();
    ostrel_oc_ctl::ZCNoteCloudCtlr* imported = clouds()[0] == first ? clouds()[1] : clouds()[0];
    ostrel_model::StandardModule* module = moduleOf(group, imported);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(perfValueOf(module, ostrel_oc_ctl::ZCNoteCloudCtlr::kParamSeed, 0), 123.0f);
    auto* seedBox = imported->widget<ostrel_views::ZVNumberBox>("seedNumBox");
    ASSERT_NE(seedBox, nullptr);
    EXPECT_TRUE(runUntil([&] { return seedBox->intValue() == 123; })) << seedBox->intValue() << logs.take();
    auto* spread = imported->widget<ostrel_views::ZVKnob>("noteSpreadKnob");
    ASSERT_NE(spread, nullptr);
    imported->viewChangedFloatValue(spread->tag(), 40.0f);
    EXPECT_TRUE(runUntil([&] { return perfValueOf(module, 296, 0) == 40.0f; })) << logs.take();
}

// The custom panel's item editor names a control: the detail button opens edit mode (the edit
// button then reads "SAVE", as after its own click), a click selects a button of the panel, and a
// label typed into the label field through the rename dialog shows on the button, in the
// controls list and in the module's description, is written with the project, and goes back and
// comes again with Undo and Redo.
TEST_F(PerformancePanelsStartupTest, ACustomControlsLabelIsTypedSavedAndUndone)
{
    using ostrel_oc_ctl::ZCCustomPanelCtlr;
    ASSERT_TRUE(runUntil([&] { return rack->protoTreeModel() && perfOutlineDrag("Ostl_CustomPanel") != nullptr; }))
        << logs.take();
    rack->showGroupStack(1, true);
    ostrel_model::Group* group = engineSession()->getGroupAt(1);
    ASSERT_NE(group, nullptr);
    ostrel_oc_ctl::ZCStackCtlr* stack = rack->groupCtlrAtIndex(1)->stackCtlr();
    ASSERT_TRUE(runUntil([&] { return stack->numModuleCtlrs() == int32_t(group->getNumModules()); })) << logs.take();
    auto* panel = dropFromOutline<ZCCustomPanelCtlr>("Ostl_CustomPanel", group, stack);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(runUntil([&] { return panel->panelSpec() && panel->panelSpec()->getNumControlSpecs() == 24u; }))
        << logs.take();
    auto* module = dynamic_cast<ostrel_module::CustomPanel*>(moduleOf(group, panel));
    ASSERT_NE(module, nullptr);
    auto labelOf = [](ostrel_model::PanelSpec* spec, int32_t i) {
        ostrel_model::ControlSpec* c = spec && i >= 0 ? spec->getControlSpecAt(uint32_t(i)) : nullptr;
        return c && c->getLabel() ? std::string(c->getLabel()->getChars()) : std::string("<none>");
    };
    stack->scrollView()->verticalScrollBar()->setValue(stack->scrollView()->verticalScrollBar()->maximum());
    stack->layoutModules(0);
    ASSERT_TRUE(runUntil([&] { return panel->bodyView()->isVisible(); }));

    // The detail button: edit mode, and the edit button tells how to leave it.
    EXPECT_EQ(panel->editBtn()->currentText(), QStringLiteral("Edit"));
    ostrel_views_test::click(panel->showDetailBtn(), QPoint(8, 8));
    ASSERT_TRUE(runUntil([&] { return panel->detailVisible() && panel->editing(); })) << logs.take();
    EXPECT_EQ(panel->editBtn()->currentText(), QStringLiteral("SAVE"));
    EXPECT_EQ(panel->editBtn()->intValue(), 1);
    stack->layoutModules(0);

    // A click on the first button selects it; its label goes into the field.
    const int32_t b = panel->panelSpec()->indexOfControlSpecForTag(20008);
    ASSERT_GE(b, 0);
    auto* button = dynamic_cast<ostrel_views::ZVButton*>(panel->viewOfControl(b));
    ASSERT_NE(button, nullptr);
    const std::string original = labelOf(panel->panelSpec(), b);
    ostrel_views_test::click(button, QPoint(button->width() / 2, button->height() / 2));
    ASSERT_EQ(panel->currEditItemIndex(), b);
    ostrel_views::ZVLabel* field = panel->labelField();
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(field->isVisible());
    EXPECT_EQ(field->label().toStdString(), original);
    // The target menu is the stack's list of its modules (the custom panel's own among them),
    // the button's unset target reading "None".
    ostrel_views::ZVMenuButton* targets = panel->editorMenu(ZCCustomPanelCtlr::kTagTargModule);
    ASSERT_NE(targets, nullptr);
    ASSERT_NE(targets->getZVMenu(), nullptr);
    EXPECT_EQ(targets->getZVMenu(), stack->localModNameMenu().get());
    EXPECT_NE(targets->getZVMenu()->itemWithTag(int32_t(panel->moduleEid().id)), nullptr);
    ASSERT_NE(targets->getZVMenu()->itemWithTag(0), nullptr);
    EXPECT_EQ(targets->getZVMenu()->itemWithTag(0)->title(), QStringLiteral("None"));
    EXPECT_EQ(targets->selectedItemTag(), 0);

    // Typed: Cancel keeps the label, OK stores it.
    struct LabelTyping {
        const char* answer;
        const char* typed;
        std::string kept;
    };
    const LabelTyping typings[] = {{"cancelButton", "Nope", original}, {"okButton", "Drop Zone", "Drop Zone"}};
    for (const LabelTyping& t : typings) {
        SCOPED_TRACE(t.typed);
        DialogScript script{QString::fromLatin1(t.answer)};
        script.whileOpen = [&](QDialog* dialog) {
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("nameField"));
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(edit->text().toStdString(), original);
            edit->setText(QString::fromLatin1(t.typed));
        };
        QTest::mouseDClick(field, Qt::LeftButton, Qt::NoModifier, QPoint(10, field->height() / 2));
        ASSERT_EQ(script.count(), 1) << "the double-click opens the rename dialog";
        EXPECT_EQ(labelOf(panel->panelSpec(), b), t.kept);
        EXPECT_EQ(button->currentText().toStdString(), t.kept);
        EXPECT_EQ(field->label().toStdString(), t.kept);
    }
    EXPECT_EQ(ZCCustomPanelCtlr::rowTitle(panel->panelSpec()->getControlSpecAt(uint32_t(b))),
              QStringLiteral("Button : Drop Zone"));
    // The image well pictures the renamed button upright: the well's drawing, scaled back to the
    // button's size, is nearer the button's own picture than to that picture upside down.
    {
        const QImage own = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage well = panel->imageWell()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QSize logical = own.size() / own.devicePixelRatio();
        const qreal room = std::min({1.0, (well.width() / well.devicePixelRatio() - 8) / logical.width(),
                                     (well.height() / well.devicePixelRatio() - 8) / logical.height()});
        const QSizeF drawn = QSizeF(logical) * room * well.devicePixelRatio();
        const QRect area(int((well.width() - drawn.width()) / 2), int((well.height() - drawn.height()) / 2),
                         int(drawn.width()), int(drawn.height()));
        const QImage shown = well.copy(area).scaled(own.size());
        const QImage flipped = own.mirrored(false, true);
        auto distance = [&](const QImage& a, const QImage& b2) {
            double sum = 0;
            for (int y = 0; y < a.height(); ++y)
                for (int x = 0; x < a.width(); ++x) {
                    const QColor c1 = a.pixelColor(x, y), c2 = b2.pixelColor(x, y);
                    sum += std::abs(c1.red() - c2.red()) + std::abs(c1.green() - c2.green()) +
                           std::abs(c1.blue() - c2.blue());
                }
            return sum;
        };
        EXPECT_LT(distance(shown, own), distance(shown, flipped));
    }
    EXPECT_TRUE(session->edited());

    // Saved: the module takes the description before the project is written, and the file holds
    // the label.
    const QString path = QString::fromStdString(ostrel_plat::Paths::configFolder() + "/Labels.zmp");
    session->saveSessionToPath(path, false, nullptr);
    ASSERT_TRUE(runUntil([&] { return !session->savePending(); })) << logs.take();
    EXPECT_EQ(labelOf(module->getPanelSpec(), b), "Drop Zone");
    ASSERT_TRUE(QFileInfo(path).isFile());
    EXPECT_NE(ostrel_test::readFile(path.toStdString()).find("Drop Zone"), std::string::npos);

    // Undo gives the button its label back, in the panel and the module; Redo types it again.
    // (The module's answer lays the panel out anew: the button is looked up each time.)
    auto buttonText = [&] {
        auto* shown = dynamic_cast<ostrel_views::ZVButton*>(panel->viewOfControl(b));
        return shown ? shown->currentText().toStdString() : std::string("<no view>");
    };
    ASSERT_TRUE(rack->canUndo());
    EXPECT_EQ(rack->currUndoItemDescription().toStdString().find("Control Label") != std::string::npos, true)
        << rack->currUndoItemDescription().toStdString();
    rack->undo();
    EXPECT_TRUE(runUntil([&] {
        return labelOf(panel->panelSpec(), b) == original && buttonText() == original &&
               labelOf(module->getPanelSpec(), b) == original;
    })) << labelOf(module->getPanelSpec(), b) << logs.take();
    EXPECT_EQ(field->label().toStdString(), original);
    rack->redo();
    EXPECT_TRUE(runUntil([&] {
        return labelOf(panel->panelSpec(), b) == "Drop Zone" && buttonText() == "Drop Zone" &&
               labelOf(module->getPanelSpec(), b) == "Drop Zone";
    })) << logs.take();
    // Leaving edit mode by the button: the detail stays as the user left it, the button reads
    // "EDIT" again.
    ostrel_views_test::click(panel->editBtn(), QPoint(panel->editBtn()->width() / 2, 8));
    EXPECT_FALSE(panel->editing());
    EXPECT_EQ(panel->editBtn()->currentText(), QStringLiteral("EDIT"));
    ostrel_views_test::saveShot(panel->detailView(), QStringLiteral("CustomPanel/labelTyped"));
}

// The keyboard panel holding computer keys lets go of them when the project window really loses
// the focus: another window of the application is activated (under Xvfb the X server moves the
// input focus), the key releases will go there, and the module's notes end.
TEST_F(PerformancePanelsStartupTest, HeldComputerKeysEndWhenTheWindowLosesTheFocus)
{
    using ostrel_oc_ctl::ZCKeyboardCtlr;
    ASSERT_TRUE(runUntil([&] { return rack->protoTreeModel() && perfOutlineDrag("Ostl_Keyboard") != nullptr; }))
        << logs.take();
    rack->showGroupStack(1, true);
    ostrel_model::Group* group = engineSession()->getGroupAt(1);
    ASSERT_NE(group, nullptr);
    ostrel_oc_ctl::ZCStackCtlr* stack = rack->groupCtlrAtIndex(1)->stackCtlr();
    ASSERT_TRUE(runUntil([&] { return stack->numModuleCtlrs() == int32_t(group->getNumModules()); })) << logs.take();
    auto* panel = dropFromOutline<ZCKeyboardCtlr>("Ostl_Keyboard", group, stack);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(runUntil(
        [&] { return panel->paramMetaForParamId(uint32_t(ZCKeyboardCtlr::kParamNoteOffsets)) != nullptr; }))
        << logs.take();
    auto* module = dynamic_cast<ostrel_module::Keyboard*>(moduleOf(group, panel));
    ASSERT_NE(module, nullptr);
    auto held = [&] {
        std::vector<int32_t> offsets;
        for (uint32_t k = 0; k < ostrel_module::Keyboard::kSlots; ++k)
            if (module->slotOffset(k) >= 0) offsets.push_back(module->slotOffset(k));
        return offsets;
    };
    stack->scrollView()->verticalScrollBar()->setValue(stack->scrollView()->verticalScrollBar()->maximum());
    stack->layoutModules(0);
    ASSERT_TRUE(runUntil([&] { return panel->bodyView()->isVisible(); }));

    // The project window active, K-Keys on, two letter keys pressed on the panel and held.
    QWidget* window = session->window();
    window->activateWindow();
    ASSERT_TRUE(runUntil([&] { return QApplication::activeWindow() == window; }))
        << "the project window takes the focus";
    ostrel_views::ZVButton* kkeys = panel->focusBtn();
    ostrel_views_test::click(kkeys, QPoint(kkeys->width() / 2, kkeys->height() / 2));
    ASSERT_EQ(session->keyboardFocus(), panel);
    QTest::keyPress(panel->keyboard(), Qt::Key_A, Qt::NoModifier);
    QTest::keyPress(panel->keyboard(), Qt::Key_G, Qt::NoModifier);
    ASSERT_TRUE(runUntil([&] { return held().size() == 2 && module->soundingCount() == 2; }))
        << held().size() << logs.take();

    // Another window of the application takes the focus.
    QWidget elsewhere;
    elsewhere.setWindowTitle(QStringLiteral("Elsewhere"));
    elsewhere.resize(200, 120);
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(runUntil([&] { return QApplication::activeWindow() == &elsewhere; }))
        << "another window is activated";
    EXPECT_TRUE(runUntil([&] { return held().empty() && module->soundingCount() == 0; }))
        << held().size() << logs.take();
    EXPECT_TRUE(panel->heldKKeyOffsets().empty());
    EXPECT_NE(session->keyboardFocus(), panel);
    // The releases arrive elsewhere; back in the window, a key is a new press of its own.
    QTest::keyRelease(&elsewhere, Qt::Key_A, Qt::NoModifier);
    QTest::keyRelease(&elsewhere, Qt::Key_G, Qt::NoModifier);
    elsewhere.hide();
}

} // namespace
} // namespace ostrel_oc_ctl_test
