// User messages: joined once per tick into one dialog titled by the highest level, held while a
// project opens, never stacked while a dialog is open, and cut short in the dialog (never in the
// log) when thousands arrive at once.
#include "base/StandardEvents.h"
#include "base/String.h"
#include "oc_ctl/windows/dialogs/ZCMessageCtlr.h"
#include "oc_ctl/windows/dialogs/ZCProgressCtlr.h"
#include "oc_ctl/support/ControllerFixture.h"
#include "oc_ctl/windows/DialogScript.h"

#include <gtest/gtest.h>

namespace {

using namespace ostrel_oc_ctl_test;
using ostrel_base::StandardMessage;
using ostrel_base::String;

// The tests play the interface tick themselves by calling showUserMessages(), so each one decides
// exactly which queued messages fall into the same tick.
class ZCUserMessages : public ControllerFixture {
protected:
    void queue(uint32_t type, const char* text)
    {
        // A null text is passed on as a null String, not as an empty one; the unreadable-text test
        // depends on that difference.
        main->queueUserMessage(StandardMessage::create(ui.mm, type, ostrel_base::EntityId{2, 0, 1, 1},
                                                       ui.domain->getEntityId(), nullptr,
                                                       text ? String::create(ui.mm, text) : nullptr));
    }
};

TEST_F(ZCUserMessages, OneTickJoinsTheTextsUnderTheHighestLevelsTitle)
{
    // The title follows the highest type in the batch, not the first or the last: 106 alone gives
    // "Warning", 106 with 107 gives "Error", and 105 before 102 still gives "Error Message".
    struct Case {
        std::vector<uint32_t> types;
        const char* title;
    } cases[] = {
        {{106, 107}, "Error"},   {{101}, ""},         {{102}, "Debug Message"}, {{103}, "Info Message"},
        {{104}, "Warning Message"}, {{105, 102}, "Error Message"}, {{106}, "Warning"}, {{108, 101}, "Panic!"},
    };
    for (const Case& c : cases) {
        // A new script for each case, so that count() starts again from zero.
        DialogScript script;
        std::string expected;
        for (size_t i = 0; i < c.types.size(); ++i) {
            const std::string text = "message " + std::to_string(i) + "\n";
            queue(c.types[i], text.c_str());
            expected += text;
        }
        main->showUserMessages();
        ASSERT_EQ(script.count(), 1) << c.title;
        EXPECT_EQ(script.seen()[0].title, c.title);
        EXPECT_EQ(script.seen()[0].text.toStdString(), expected);
        EXPECT_FALSE(showsButton(script.seen()[0], "cancelButton")) << "an information has no Cancel";
        EXPECT_EQ(main->queuedUserMessages(), 0u);
        main->showUserMessages();
        EXPECT_EQ(script.count(), 1) << "an empty list shows nothing";
    }
}

TEST_F(ZCUserMessages, AnUnreadableTextShowsInternalErrorAndIsLogged)
{
    DialogScript script;
    queue(105, nullptr);
    queue(105, "Disk full\n");
    // Empties the captured log first, so that the search below sees only what showing the messages
    // writes.
    logs.take();
    main->showUserMessages();
    ASSERT_EQ(script.count(), 1);
    // The replacement text takes the failed message's place in the queue order and gets its own
    // line end, so the readable message after it is still shown.
    EXPECT_EQ(script.seen()[0].text, "Internal Error!\nDisk full\n");
    EXPECT_NE(logs.take().find("ZCMainCtlr error formating user message: "), std::string::npos);
}

TEST_F(ZCUserMessages, HeldMessagesWaitForTheFirstTickAfterRelease)
{
    DialogScript script;
    main->setHoldMessages(true);
    queue(104, "first\n");
    main->showUserMessages();
    queue(106, "second\n");
    main->showUserMessages();
    EXPECT_EQ(script.count(), 0);
    main->setHoldMessages(false);
    main->showUserMessages();
    ASSERT_EQ(script.count(), 1);
    EXPECT_EQ(script.seen()[0].text, "first\nsecond\n");
    // The level is taken over the whole held batch: 106, queued after the first held tick,
    // outranks 104.
    EXPECT_EQ(script.seen()[0].title, "Warning");
}

TEST_F(ZCUserMessages, AMessageArrivingWhileADialogIsOpenWaitsForItToClose)
{
    DialogScript script;
    script.whileOpen = [&](QDialog*) {
        // The open dialog is already counted here, so 1 means the confirmation. Without this check
        // the later dialog would queue "late" again.
        if (script.count() != 1) return;
        // The pump goes on inside the dialog: a message arrives and a tick passes.
        queue(107, "late\n");
        main->showUserMessages();
        main->showUserMessages();
    };
    main->showConfirmMessage("Replace the file?", "Replace");
    EXPECT_EQ(script.count(), 1) << "no second dialog on top of the first";
    // Both ticks inside the dialog left the message in the queue instead of dropping it.
    EXPECT_EQ(main->queuedUserMessages(), 1u);
    main->showUserMessages();
    ASSERT_EQ(script.count(), 2);
    EXPECT_EQ(script.seen()[1].text, "late\n");
    EXPECT_EQ(script.seen()[1].title, "Error");
}

TEST_F(ZCUserMessages, TwoThousandMessagesGiveOneDialogOfFortyOneLinesAndTwoThousandLogLines)
{
    DialogScript script;
    for (int i = 0; i < 2000; ++i)
        queue(105, ("Sample missing: take " + std::to_string(i) + ".wav\n").c_str());
    logs.take();
    main->showUserMessages();
    ASSERT_EQ(script.count(), 1);
    const QString text = script.seen()[0].text;
    const QStringList lines = text.split('\n');
    // Forty messages, each ending in a line break, split into 40 lines plus the summary; 2000 - 40
    // leaves the 1960 it names. A line break after the summary would make a 42nd, empty line.
    ASSERT_EQ(lines.size(), 41);
    EXPECT_EQ(lines[0], "Sample missing: take 0.wav");
    EXPECT_EQ(lines[39], "Sample missing: take 39.wav");
    EXPECT_EQ(lines[40], QString::fromUtf8("\u2026 and 1960 more messages"));
    EXPECT_EQ(script.seen()[0].panel, "bigMessagePanel");
    const std::string log = logs.take();
    size_t count = 0;
    // Searching on from at + 1 steps past the match just counted; otherwise the loop would find it
    // forever.
    for (size_t at = log.find("Sample missing: take "); at != std::string::npos; at = log.find("Sample missing: take ", at + 1))
        ++count;
    EXPECT_EQ(count, 2000u);
    // The last message is among those cut from the dialog, yet its text is in the log.
    EXPECT_NE(log.find("take 1999.wav"), std::string::npos);
}

TEST_F(ZCUserMessages, InfoAndConfirmServicesSetTheButtonsAndAnswer)
{
    DialogScript script;
    // One answer for each dialog below, in the order they open.
    script.setAnswers({"okButton", "cancelButton", "cancelButton"});
    main->showInfoMessage("Saved.", "Info");
    EXPECT_EQ(main->showConfirmMessage("Discard?", "Discard"), 1);
    // Cancel gives 1 here too, though the button now reads "Stay": the result depends on the
    // button, not on its title.
    EXPECT_EQ(main->showConfirmMessage("Quit now?", "Quit", "Quit", "Stay"), 1);
    ASSERT_EQ(script.count(), 3);
    EXPECT_FALSE(showsButton(script.seen()[0], "cancelButton"));
    EXPECT_TRUE(showsButton(script.seen()[1], "cancelButton"));
    // The titles are read from the controller's own layout after the last dialog, so they are
    // those of the "Quit now?" call.
    EXPECT_EQ(main->messageCtlr()->layout().outletAs<QAbstractButton>("okButton")->text(), "Quit");
    EXPECT_EQ(main->messageCtlr()->layout().outletAs<QAbstractButton>("cancelButton")->text(), "Stay");
    // This call returns with the panel still showing; it stays up until hideProgressDialog().
    main->runProgressDialogWithMessageA("Opening", "Live.zprj", "Open");
    EXPECT_TRUE(main->progressCtlr()->panel()->isVisible());
    main->hideProgressDialog();
    EXPECT_FALSE(main->progressCtlr()->panel()->isVisible());
}

} // namespace
