// Module panels that go while something still reaches them: every module type of the catalogue
// (an installed plug-in instrument and effect standing for its plug-in rows) inserted into a
// stack with its panel laid out and painted and its knobs turned, then deleted, the delete undone
// (the history holds nothing of the module any more) and the module deleted once more by its old
// id; and a stack deleted while the clock runs and its panels take batches of changed values.
#include "oc_ctl/memory/GuiMemoryFixture.h"

#include "engine/dispatcher/CatalogueRows.h"
#include "oc_ctl/windows/ZCProtoTreeModel.h"
#include "oc_ctl/windows/ZCTransportCtlr.h"
#include "model/framework/Module.h"
#include "views/controls/ZVKnob.h"
#include "views/support/ViewTestSupport.h"

#include <QModelIndex>
#include <QSet>

#include <csignal>
#include <functional>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_base::EntityId;

class PanelLifetimeTest : public GuiMemoryTest {
protected:
    // The module types the outline's Advanced tree offers that are rows of the catalogue (the
    // plug-ins installed on the machine are not module types of their own and stay out), in
    // the outline's order.
    QStringList offeredCatalogueTypes()
    {
        QSet<QString> catalogued;
        const ostrel_model::CatalogueRowList rows = ostrel_model::catalogueRows();
        for (size_t i = 0; i < rows.count; ++i)
            if (rows.rows[i].refStr && !(rows.rows[i].flags & ostrel_model::CatalogueRow::kNoEntry))
                catalogued.insert(QString::fromLatin1(rows.rows[i].refStr));
        ostrel_oc_ctl::ZCProtoTreeModel* model = rack()->protoTreeModel();
        QStringList offered;
        std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
            for (int row = 0; row < model->rowCount(parent); ++row) {
                const QModelIndex index = model->index(row, 0, parent);
                const ostrel_oc_ctl::ZCProtoItem* item = model->itemAt(index);
                if (item && item->type == ostrel_oc_ctl::ZCProtoItem::kModule && catalogued.contains(item->ref) &&
                    !offered.contains(item->ref))
                    offered.append(item->ref);
                walk(index);
            }
        };
        rack()->setProtoTreeDataSource(QStringLiteral("Advanced"));
        walk(QModelIndex());
        return offered;
    }
    // The catalogue's plug-in rows: the first unit of the first maker in the outline's folder of
    // installed instruments or effects, once the dispatcher's pieces have filled it in.
    QString firstPluginIn(const char* folderName)
    {
        ostrel_oc_ctl::ZCProtoTreeModel* model = rack()->protoTreeModel();
        QString ref;
        runUntil([&] {
            for (int row = 0; row < model->rowCount() && ref.isEmpty(); ++row) {
                const QModelIndex folder = model->index(row, 0);
                if (model->itemAt(folder)->name != QLatin1String(folderName) || model->rowCount(folder) == 0) continue;
                const QModelIndex maker = model->index(0, 0, folder);
                if (model->rowCount(maker) > 0) ref = model->itemAt(model->index(0, 0, maker))->ref;
            }
            return !ref.isEmpty();
        });
        return ref;
    }
};

TEST_F(PanelLifetimeTest, EachCatalogueTypeIsInsertedPaintedDeletedUndoneAndDeletedAgain)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(runUntil([&] { return rack()->protoTreeNames().contains("Advanced"); }));
    const QStringList types = offeredCatalogueTypes();
    // Every type of the catalogue but the hidden ones is built: a short list means the walk
    // above lost its way, and the test would prove little.
    ASSERT_GE(types.size(), 70) << types.join(' ').toStdString();
    QStringList all = types;
    for (const char* plugins : {"AudioUnit Synth", "AudioUnit FX"}) {
        const QString unit = firstPluginIn(plugins);
        ASSERT_FALSE(unit.isEmpty()) << "Debian's LV2 plug-ins are offered under " << plugins;
        all.append(unit);
    }
    ostrel_oc_ctl::ZCStackCtlr* stack = showStack(1);
    ostrel_oc_ctl::ZCGroupCtlr* group = rack()->groupCtlrAtIndex(1);
    ostrel_model::Group* model = modelGroup(1);
    // Any dialog a type brings up (a plug-in's I/O choice) and each delete's question: OK.
    DialogScript script(QStringLiteral("okButton"));
    // The undo history stays open, reading its items again whenever the history changes (each
    // delete and its undo change it).
    menuItem("editMenu", "undoHistoryItem")->trigger();
    ASSERT_TRUE(rack()->historyVisible());
    int turned = 0;
    for (const QString& type : all) {
        SCOPED_TRACE(type.toStdString());
        ostrel_oc_ctl::ZCModuleCtlr* panel = insertModule(type);
        ASSERT_NE(panel, nullptr);
        const EntityId module = panel->moduleEid();
        // Laid out, scrolled to and painted, the whole window with it.
        stack->updateLayout();
        stack->scrollToModuleHeader(panel);
        settle(2);
        EXPECT_FALSE(session()->window()->grab().isNull());
        // The first two knobs the panel shows turned up by a drag: each step a change sent to
        // the module, whose echo comes back to the panel while it goes.
        int knobs = 0;
        for (QWidget* part : panel->visibleSubViews())
            for (auto* knob : part->findChildren<ostrel_views::ZVKnob*>())
                if (knob->isVisible() && knob->tag() > 0 && knobs < 2) {
                    ++knobs;
                    const QPoint c = knob->rect().center();
                    ostrel_views_test::drag(knob, {c, c - QPoint(0, 10), c - QPoint(0, 20)});
                }
        turned += knobs > 0 ? 1 : 0;

        const int asked = script.count();
        ASSERT_TRUE(group->confirmDeleteModule(panel));
        EXPECT_EQ(script.count(), asked + 1) << "the delete asked first";
        ASSERT_TRUE(runUntil([&] {
            return stack->getModuleCtlrForModId(module) == nullptr && columnIds(stack) == groupIds(model);
        })) << logs.take();
        // Undo, as the Edit menu offers it: the module comes back under its id with a new panel.
        QAction* undo = menuItem("editMenu", "undoItem");
        ASSERT_TRUE(undo && undo->isEnabled());
        undo->trigger();
        ASSERT_TRUE(runUntil([&] {
            return stack->getModuleCtlrForModId(module) != nullptr && columnIds(stack) == groupIds(model);
        })) << logs.take();
        // Deleted again by its id, as a second request for it would; then a request for the
        // module gone.
        group->deleteModule(module);
        ASSERT_TRUE(runUntil([&] { return stack->getModuleCtlrForModId(module) == nullptr; })) << logs.take();
        group->deleteModule(module);
        settle(3);
        EXPECT_EQ(stack->getModuleCtlrForModId(module), nullptr);
        const std::vector<EntityId> ids = groupIds(model);
        EXPECT_EQ(std::find(ids.begin(), ids.end(), module), ids.end()) << "the module stayed deleted";
        ASSERT_TRUE(runUntil([&] { return columnIds(stack) == groupIds(model); })) << logs.take();
    }
    // The sequencers, the scope and the audio modules show knobs: enough panels had a value
    // changed by hand for the test to mean something.
    EXPECT_GE(turned, 10);
    rack()->hideUndoHistoryWindow();
}

// A stack whose panels animate (the clock running, each panel taking its module's batches of
// changed values) deleted through its confirmation: the batches already on their way for the
// gone panels are dropped, the rack shows the stack before it, and the clock runs on until the
// application is stopped under it.
TEST_F(PanelLifetimeTest, AStackDeletedWhileItsPanelsAnimateTakesItsPanelsWithIt)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(addStack("Animated"));
    const int32_t index = rack()->currGroupOffset();
    ASSERT_GE(index, 2);
    showStack(index);
    int batches = 0;
    std::vector<std::unique_ptr<RecordingCtlr>> probes;
    for (const char* type : {"Ostl_MonoNote", "Ostl_Lfo", "Ostl_MixerScope", "Ostl_Envelope"}) {
        ostrel_oc_ctl::ZCModuleCtlr* panel = insertModule(QString::fromLatin1(type));
        ASSERT_NE(panel, nullptr);
        probes.push_back(batchProbe(panel->moduleEid(), &batches));
    }
    const int32_t stacks = rack()->numGroups();
    ostrel_oc_ctl::ZCTransportCtlr* transport = session()->transportCtlr();
    transport->toggleTransport();
    ASSERT_TRUE(runUntil([&] { return batches >= 20; })) << "the panels' modules send while the clock runs\n"
                                                          << logs.take();
    {
        DialogScript script(QStringLiteral("okButton"));
        rack()->confirmDeleteGroup();
        EXPECT_EQ(script.count(), 1);
    }
    ASSERT_TRUE(runUntil([&] { return rack()->numGroups() == stacks - 1; })) << logs.take();
    EXPECT_EQ(rack()->currGroupOffset(), index - 1) << "the stack before the deleted one shows";
    // The clock runs on; the other stacks' panels keep drawing.
    for (int i = 0; i < 5; ++i) {
        settle(5);
        session()->window()->grab();
    }
    EXPECT_EQ(transport->running(), 1);
    // The application is stopped while the clock still runs, batches on their way to the panels
    // of the stacks left.
    probes.clear();
    ctlr->stopForSignal(SIGTERM);
    ASSERT_TRUE(runUntil([&] { return ctlr->shutdownAllDone(); })) << logs.take();
    app.reset();
}

} // namespace
} // namespace ostrel_oc_ctl_test
