// The main controller on the model-only fixture: reference numbers through the wrap, module
// metadata, the command ids, the base defaults and the log methods.
#include "base/ArrayList.h"
#include "base/String.h"
#include "event/ModelEditCommand.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "oc_ctl/support/ControllerFixture.h"
#include "oc_ctl/windows/dialogs/ZCProgressCtlr.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using namespace ostrel_oc_ctl_test;
using ostrel_base::String;

// Exercises the main controller's own bookkeeping on a fixture that supplies the controller, an
// interface domain and a log capture. Reference numbers are followed through their wrap, both bare
// and with objects registered under them. Other tests cover the metadata table, the ids put into
// edit commands, the log filter and the base-class defaults. Many checks read the captured log,
// and taking the text also empties it, so each check sees just the lines written since the last
// take.
class ZCMainCtlrCore : public ControllerFixture {};

// Reference numbers are private state: the counter is brought near the wrap by handing out
// numbers, so the test steps through the real sequence.
void advanceTo(ostrel_oc_ctl::ZCMainCtlr& main, int64_t last)
{
    // Uses up at least one number for a positive last, and close to a billion when last is near
    // the wrap. The last must not exceed 1000000000: the counter never goes higher, so the loop
    // would not end.
    int64_t n = 0;
    while (n < last)
        n = main.nextRefNum();
}

TEST_F(ZCMainCtlrCore, ReferenceNumbersCountFromOneAndWrapAfterTheBillionOnce)
{
    for (int64_t expected : {1, 2, 3})
        EXPECT_EQ(main->nextRefNum(), expected);
    // The last number handed out here is 999999998, so the sequence below starts at 999999999,
    // passes 1000000000 and begins again at 1, never giving 0.
    advanceTo(*main, ostrel_oc_ctl::ZCMainCtlr::kMaxRefNum - 1);
    const int64_t sequence[] = {999999999, 1000000000, 1, 2};
    for (int64_t expected : sequence)
        EXPECT_EQ(main->nextRefNum(), expected);
}

TEST_F(ZCMainCtlrCore, RegisteredObjectsAreHeldFoundForgottenAndKeepTheirNumbersThroughTheWrap)
{
    String* live = String::create(ui.mm, 0, "waiting rack");
    String* other = String::create(ui.mm, 0, "other");
    const int64_t liveNum = main->registerRefNumForObject(live);
    EXPECT_EQ(liveNum, 1);
    EXPECT_EQ(main->objectForRefNum(liveNum), live);
    EXPECT_EQ(main->objectForRefNum(777), nullptr) << "an unknown number gives none";
    // Gives up the test's own reference. The read below works only because the table keeps one of
    // its own.
    live->release();  // the table holds it now
    EXPECT_STREQ(String::cast(main->objectForRefNum(liveNum))->getChars(), "waiting rack");
    // Around the wrap, number 1 is still held: the next registration skips it.
    advanceTo(*main, ostrel_oc_ctl::ZCMainCtlr::kMaxRefNum + 1);
    // The counter stands at 1000000000, so 1 would be next; it still belongs to the first string,
    // and 2 is given.
    const int64_t wrapped = main->registerRefNumForObject(other);
    EXPECT_EQ(wrapped, 2);
    EXPECT_EQ(main->objectForRefNum(liveNum), live);
    // This lets go of the table's reference, the only one the test knows to be left, so live must
    // not be used from here on.
    main->removeRefNum(liveNum);
    EXPECT_EQ(main->objectForRefNum(liveNum), nullptr);
    main->removeRefNum(wrapped);
    // The test never released this string earlier, so its own reference is still due after the
    // table's has gone.
    other->release();
}

TEST_F(ZCMainCtlrCore, ModelEditCommandsCarryTheInterfaceAndEngineIds)
{
    auto* command = ostrel_event::ModelEditCommand::create1001(ui.mm, ui.domain->getEntityId(),
                                                               ostrel_oc_ctl::ZCMainCtlr::kDispatcherEid,
                                                               String::create(ui.mm, "x"), 0);
    // The engine's id is not among the arguments the command was created with; this call supplies
    // it.
    main->fillOutEidsForModelEditCommand(command);
    EXPECT_EQ(command->getUiDomainId(), ui.domain->getEntityId());
    EXPECT_EQ(command->getEngineId(), (ostrel_base::EntityId{2, 0, 1, 1}));
    EXPECT_EQ(main->dispatcherEid().entityId(), (ostrel_base::EntityId{1, 0, 1, 1}));
    EXPECT_EQ(main->engineEid().entityId(), (ostrel_base::EntityId{2, 0, 1, 1}));
    EXPECT_EQ(main->uiDomainEid().entityId(), ui.domain->getEntityId());
}

TEST_F(ZCMainCtlrCore, ModuleMetaParamsAppendToTheRegisteredMetaAndBadInputChangesNothing)
{
    auto* meta = ostrel_model::ModuleMeta::create(ui.mm);
    meta->setRefStr(String::create(ui.mm, "Ostl_Test"));
    main->setModuleMeta(meta, "Ostl_Test");
    // The same object is kept, not a copy, so the parameters added below can be seen through the
    // local pointer.
    ASSERT_EQ(main->getModuleMeta("Ostl_Test"), meta);
    EXPECT_EQ(main->getModuleMeta("Ostl_Other"), nullptr);
    auto* params = ostrel_base::ArrayList::create(ui.mm, 2);
    params->add(ostrel_model::ParamMeta::createWithNameAndId(ui.mm, "Level", 7));
    params->add(ostrel_model::ParamMeta::createWithNameAndId(ui.mm, "Pan", 9));
    main->addModuleMetaParams(params, "Ostl_Test");
    EXPECT_EQ(meta->getParamMetaList()->size(), 2u);
    EXPECT_NE(meta->getParamMetaById(9), nullptr) << "finalised again";
    // Empties the capture so that the search below sees only what the unknown name writes.
    logs.take();
    main->addModuleMetaParams(params, "Ostl_Unknown");
    EXPECT_NE(logs.take().find("addModMetaParams, no meta for refStr: Ostl_Unknown"), std::string::npos);
    // The same two parameters were offered again, so a wrong append would show as 4.
    EXPECT_EQ(meta->getParamMetaList()->size(), 2u);
}

TEST_F(ZCMainCtlrCore, LogMethodsFollowTheDomainLevelButUserLinesAlwaysPass)
{
    ui.domain->setLogLevel(5);  // errors and above
    // Writes one line and tells whether it came out; taking the log each time keeps one call from
    // answering for another.
    auto line = [&](uint32_t level, const char* text) {
        main->logText(level, "%s\n", text);
        return logs.take().find(text) != std::string::npos;
    };
    EXPECT_FALSE(line(2, "a debug line"));
    EXPECT_FALSE(line(3, "an info line"));
    EXPECT_FALSE(line(4, "a warning line"));
    EXPECT_TRUE(line(5, "an error line"));
    // Level 5 is now below the threshold and is dropped, while 6 and 7 are below it too and still
    // pass.
    ui.domain->setLogLevel(8);
    EXPECT_FALSE(line(5, "a hidden error"));
    EXPECT_TRUE(line(6, "a user warning"));
    EXPECT_TRUE(line(7, "a user error"));
    EXPECT_TRUE(line(8, "a panic"));
}

TEST(ZCMainCtlrEarly, BeforeTheDomainExistsLinesGoOutWithTheirTags)
{
    ostrel_test::LogCapture logs;
    ostrel_oc_ctl::ZCMainCtlr main(nullptr);
    // Level 2 has blanks as wide as a three-letter tag, and PNK has a second space that brings it
    // to the width of UWRN and UERR.
    const std::pair<uint32_t, const char*> tags[] = {{2, "[  0]     early\n"}, {3, "[  0] INF early\n"},
                                                     {4, "[  0] WRN early\n"}, {5, "[  0] ERR early\n"},
                                                     {6, "[  0] UWRN early\n"}, {7, "[  0] UERR early\n"},
                                                     {8, "[  0] PNK  early\n"}};
    for (const auto& [level, expected] : tags) {
        main.logText(level, "early\n");
        EXPECT_EQ(logs.take(), expected) << level;
    }
}

TEST_F(ZCMainCtlrCore, BaseDefaultsSaySubclassMustImplementAndHaveNoHistoryWindow)
{
    EXPECT_EQ(main->basicGetHistoryCtlr(), nullptr);
    main->updateTransportRecEnableStatus();
    EXPECT_EQ(main->patchbayPortMenuForType(1, 0), nullptr);
    EXPECT_EQ(main->masterOutputMenuForType(2), nullptr);
    main->rebuildPatchbayPortMenusForType(1, 1);
    main->importStackFromLibrary();
    // All the calls above are judged from one capture; the loop looks for each line but not for
    // their order.
    const std::string text = logs.take();
    for (const char* line : {"ERROR: ZCMainCtlr updateTransportRecEnableStatus, subclass must implement!",
                             "ERROR: ZCMainCtlr patchbayPortMenuForType:andMode:, subclass must implement!",
                             "ERROR: ZCMainCtlr masterOutputMenuForType:, subclass must implement!",
                             "ERROR: ZCMainCtlr rebuildPatchbayPortMenusForType:mode:, subclass must implement!",
                             "ZCMainCtlr importStackFromLibrary, subclass must implement!"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    EXPECT_EQ(main->messageCtlr(), main->messageCtlr()) << "one dialog per accessor";
    // The progress dialog reports back to the controller that made it available.
    EXPECT_EQ(main->progressCtlr()->delegate(), main.get());
    EXPECT_EQ(main->prodId(), 3);
    EXPECT_EQ(main->cadmoVersion(), 40000);
    EXPECT_TRUE(main->versionString().endsWith(" SE, 64bit"));
    EXPECT_EQ(main->versionString(), "4.0.0 SE, 64bit");
    EXPECT_EQ(main->tempo(), 120.0);
}

} // namespace
