// The controller set-up dialog on the real start-up: set-up files in the temporary Music folder
// read through the set-up file reader, the dialog's adding, naming, editing, saving, deleting and
// learning, and the dispatcher in process taking its events (its log lines say it did).
#include "oc_ctl/support/BootedInterface.h"
#include "oc_ctl/windows/DialogScript.h"

#include "base/ArrayList.h"
#include "base/Integer.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "event/MidiEvent.h"
#include "model/files/SupportFolders.h"
#include "model/remote/ControllerSpec.h"
#include "model/remote/ControllerSpecFile.h"
#include "model/remote/EventMeta.h"
#include "model/remote/GenericCtlrSpec.h"
#include "oc_ctl/windows/remote/ZCRemoteSetupCtlr.h"
#include "oc_ctl/windows/remote/ZVControlListItem.h"
#include "views/ZVMenu.h"
#include "views/ZVViewManager.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/decor/ZVLabel.h"
#include "views/lists/ZVListView.h"
#include "views/support/ViewTestSupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_model::ControllerSpec;
using ostrel_model::EventMeta;
using ostrel_model::MidiEventMeta;
using ostrel_oc_ctl::ZCRemoteSetupCtlr;
using ostrel_oc_ctl::ZVControlListItem;

// Fixture that boots the interface and drives the set-up dialog, partly through its real widgets
// and partly through the viewChanged calls those widgets would make. Results are checked in three
// places: the dialog's own list and fields, the .fcs files in the folder, and the dispatcher's log
// text. Files a test wants listed must be written before open(), because the first run() is what
// reads them.
class RemoteSetupTest : public BootedInterface {
protected:
    void SetUp() override
    {
        // Plain lines pass, so the dispatcher's lines tell what it received.
        bootLogLevel = ostrel_base::kLogPlain;
        BootedInterface::SetUp();
        // A failed ASSERT in the base's SetUp() only returns from that function, so without this
        // check the next line would use a start-up that did not finish. The test framework then
        // skips the test body but still calls TearDown().
        if (HasFatalFailure()) return;
        // The characters are copied into a std::string, so the path does not depend on how long
        // the String object lives.
        folder = ostrel_model::CadmoFileUtils::getControllerSetupsFolder(uiMemory())->getChars();
    }
    void TearDown() override
    {
        // The dialog was built on main, so it goes before the base takes down what it started.
        // When a test failed before open() the pointer is empty and reset() does nothing.
        dialog.reset();
        BootedInterface::TearDown();
    }
    ZCRemoteSetupCtlr* open()
    {
        // The fixture owns the dialog and callers only borrow the pointer. A second call would
        // destroy the dialog of the first, so pointers taken from that one must not be used
        // afterwards.
        dialog = std::make_unique<ZCRemoteSetupCtlr>(main.get());
        dialog->run();
        return dialog.get();
    }
    std::vector<std::string> setupFiles() const
    {
        // Gives the leaf names of the entries ending in .fcs, or an empty list when the folder
        // cannot be opened. Only the name is looked at, so a folder with that ending counts as
        // well.
        std::vector<std::string> names;
        if (DIR* dir = opendir(folder.c_str())) {
            while (dirent* entry = readdir(dir)) {
                const std::string leaf = entry->d_name;
                // The length test comes first because size() - 4 would wrap for a shorter name and
                // compare() would throw. It also leaves out an entry called just ".fcs". For
                // "Keys.fcs", 8 characters long, the comparison starts at 4.
                if (leaf.size() > 4 && leaf.compare(leaf.size() - 4, 4, ".fcs") == 0) names.push_back(leaf);
            }
            closedir(dir);
        }
        // readdir() gives entries in no promised order, so they are sorted before tests compare
        // them with fixed lists.
        std::sort(names.begin(), names.end());
        return names;
    }
    // A set-up file written by the set-up file code, as another run of the dialog leaves it.
    void writeSetup(const char* name, uint32_t type)
    {
        // The name is used as the uuid too, so set-ups written under different names also differ
        // in their uuid.
        auto* spec = ostrel_model::GenericCtlrSpec::create(uiMemory(), EventMeta::kControlChange);
        spec->setName(ostrel_base::String::create(uiMemory(), name));
        spec->setUuid(ostrel_base::String::create(uiMemory(), name));
        spec->setSetupType(type);
        // A failure here returns from this helper only. The calling test is marked as failed but
        // runs on.
        ASSERT_TRUE(ostrel_model::CadmoFileUtils::saveCtlrSpec(uiMemory(), spec));
    }
    QString specName(uint32_t index) const
    {
        // An entry that does not cast to ControllerSpec gives an empty string, so the comparison
        // in the test fails instead of reading through a null pointer.
        auto* spec = ControllerSpec::cast(dialog->allSpecs()->get(index));
        return spec ? QString::fromUtf8(spec->getName()->getChars()) : QString();
    }
    bool dispatcherSaid(const char* line)
    {
        // The dispatcher's line may come some time after the action, so the log is polled. Each
        // piece is appended to seen and the whole text is searched, which also finds a line that
        // arrived in two pieces. Callers empty both seen and the pending log before the action, or
        // an older line of the same text would satisfy the search.
        return pumpUntil([&] {
            seen += logs.take();
            return seen.find(line) != std::string::npos;
        });
    }
    // A learn answer as the dispatcher sends it: the request's list and the message.
    ostrel_base::Event* learnAnswer(uint32_t type, int32_t key, ostrel_base::Object* message)
    {
        // The key is the second element and the text "x" merely fills the first place. The message
        // is passed on as given and may be null, which the learning test uses for a bad answer.
        auto* list = ostrel_base::ArrayList::create(uiMemory(), 4);
        list->add(ostrel_base::String::create(uiMemory(), "x"));
        list->add(ostrel_base::Integer::create(uiMemory(), key));
        return ostrel_base::StandardMessage::create(uiMemory(), type, ostrel_oc_ctl::ZCMainCtlr::kDispatcherEid,
                                                    dialog->selfEid(), list, message);
    }
    // isHidden() tells whether the widget itself was hidden, whereas isVisible() would also be
    // false for a child of a window that is not on screen. Null counts as not visible, so
    // EXPECT_FALSE also passes for a widget that does not exist.
    static bool visible(QWidget* w) { return w && !w->isHidden(); }

    std::string folder;
    // Log text gathered by dispatcherSaid(). It outlives a single call, so a test can search it
    // again for other lines.
    std::string seen;
    std::unique_ptr<ZCRemoteSetupCtlr> dialog;
};

TEST_F(RemoteSetupTest, WithoutSetupsThePromptShowsAndTheAddMenuKeepsItsOrder)
{
    open();
    // An index of -1 means that no set-up is being edited.
    EXPECT_EQ(dialog->currSpecIndex(), -1);
    EXPECT_TRUE(visible(dialog->labelFor("_promptLabelField")));
    EXPECT_FALSE(visible(dialog->deleteSpecButton()));
    EXPECT_FALSE(visible(dialog->specNameField()));
    ostrel_views::ZVMenu* menu = dialog->addSpecMenuBtn()->getZVMenu();
    // A menu tag is the set-up type itself: the number found here is what kTagAddSpec receives and
    // what getSetupType() later returns. Tag 24 stands at place 7, for example, and adding with 24
    // below makes the set-up that entry 7 is titled after.
    const std::vector<int32_t> order = {20, 21, 1, 18, 19, 22, 23, 24, 16, 9, 10, 2};
    // This has to be an ASSERT, since the loop uses the menu's own count to index order.
    ASSERT_EQ(menu->numItems(), int(order.size()));
    for (int i = 0; i < menu->numItems(); ++i)
        EXPECT_EQ(menu->tagAtIndex(i), order[size_t(i)]) << i;
    EXPECT_EQ(menu->itemAtIndex(0)->title(), QStringLiteral("Add Setup: Performance Controller"));
    EXPECT_EQ(menu->itemAtIndex(7)->title(), QStringLiteral("Add Setup: Launchpad X"));
    // The foot controller is offered last once it is enabled.
    ostrel_oc_ctl::ZCMainCtlr::setBooleanPref(true, QStringLiteral("EnableBrevane"));
    // A second dialog is built after the preference is set. Its menu has 13 entries, the 12 from
    // order and type 8 behind them.
    ZCRemoteSetupCtlr other(main.get());
    ostrel_views::ZVMenu* withFoot = other.addSpecMenuBtn()->getZVMenu();
    ASSERT_EQ(withFoot->numItems(), int(order.size()) + 1);
    EXPECT_EQ(withFoot->tagAtIndex(withFoot->numItems() - 1), 8);
    other.run();
    other.viewChangedIntValue(ZCRemoteSetupCtlr::kTagAddSpec, 8);
    ASSERT_NE(other.currSpec(), nullptr);
    EXPECT_EQ(other.currSpec()->getSetupType(), 8u);
    EXPECT_EQ(other.specNameField()->text(), QStringLiteral("Brevane_FC_1"));
    other.cancelAction();

    // Adding from the menu: the prompt goes, the set-up is edited, modified, deletable.
    dialog->viewChangedIntValue(ZCRemoteSetupCtlr::kTagAddSpec, 24);
    EXPECT_FALSE(visible(dialog->labelFor("_promptLabelField")));
    EXPECT_TRUE(visible(dialog->deleteSpecButton()));
    // The name offered is the type's title with underscores for spaces and a counter behind it,
    // while the type label keeps the plain title.
    EXPECT_EQ(dialog->specNameField()->text(), QStringLiteral("Launchpad_X_1"));
    EXPECT_EQ(dialog->labelFor("_specTypeLabel")->label(), QStringLiteral("Launchpad X"));
    // A set-up that was just added counts as modified, so it can be saved without any further
    // edit.
    EXPECT_TRUE(visible(dialog->saveButton()));
}

TEST_F(RemoteSetupTest, OpeningReadsEverySetupFileOnceAndEditsTheFirst)
{
    writeSetup("Alpha", 21);
    writeSetup("Beta", 21);
    // A file the reader refuses is left out.
    {
        FILE* bad = fopen((folder + "/Broken.fcs").c_str(), "w");
        ASSERT_NE(bad, nullptr);
        fputs("not a set-up\n", bad);
        fclose(bad);
    }
    open();
    ASSERT_EQ(dialog->allSpecs()->size(), 2u);
    EXPECT_EQ(specName(0), QStringLiteral("Alpha"));
    EXPECT_EQ(specName(1), QStringLiteral("Beta"));
    EXPECT_EQ(dialog->currSpecIndex(), 0);
    EXPECT_EQ(dialog->specNameField()->text(), QStringLiteral("Alpha"));
    EXPECT_EQ(dialog->allSpecsListView()->indexOfSelectedItem(), 0);
    EXPECT_TRUE(visible(dialog->deleteSpecButton()));
    // A set-up that came from a file starts unmodified, unlike one added from the menu, so there
    // is nothing to save yet.
    EXPECT_FALSE(visible(dialog->saveButton()));
    // A second run keeps the list it has (a file written since is not read).
    writeSetup("Gamma", 21);
    dialog->stop();
    dialog->run();
    // Three files now hold a readable set-up. A count of 3 here would mean that run() had read the
    // folder again.
    EXPECT_EQ(dialog->allSpecs()->size(), 2u);
}

TEST_F(RemoteSetupTest, NewNamesCountFromOneAndOscSetupsTakeTheFirstFreePort)
{
    open();
    dialog->addSetupOfType(24);
    dialog->addSetupOfType(24);
    EXPECT_EQ(specName(0), QStringLiteral("Launchpad_X_1"));
    EXPECT_EQ(specName(1), QStringLiteral("Launchpad_X_2"));
    // A set-up that does not use OSC keeps port 0, so it takes none of the numbers the OSC set-ups
    // further down are given.
    EXPECT_EQ(ControllerSpec::cast(dialog->allSpecs()->get(0))->getOscPortNum(), 0u);
    // Deleting the first (confirmed): the list selects the last, and the name is free again.
    dialog->allSpecsListView()->selectItemAtIndex(0);
    // The second add left index 1 being edited. Both the list's selection and the edited set-up
    // are moved to 0, and the question's text below confirms which one the delete is about.
    dialog->editSpecAtIndex(0);
    {
        // The script answers a question by pressing the named button and records its title and
        // text. It must exist before the action, as the count is read directly after that call,
        // and the braces end it before the next step.
        DialogScript script(QStringLiteral("okButton"));
        dialog->viewChangedIntValue(ZCRemoteSetupCtlr::kTagDeleteSpec, 1);
        ASSERT_EQ(script.count(), 1);
        EXPECT_EQ(script.seen()[0].title, QStringLiteral("Delete Controller"));
        EXPECT_EQ(script.seen()[0].text, QStringLiteral("Delete Controller: Launchpad_X_1"));
    }
    ASSERT_EQ(dialog->allSpecs()->size(), 1u);
    EXPECT_EQ(dialog->currSpecIndex(), 0);
    EXPECT_EQ(dialog->specNameField()->text(), QStringLiteral("Launchpad_X_2"));
    // The counter looks for the first unused number and does not continue from the highest. With
    // only _2 left, _1 is given again, and the new set-up goes to the end of the list at index 1.
    dialog->addSetupOfType(24);
    EXPECT_EQ(specName(1), QStringLiteral("Launchpad_X_1"));

    // OSC set-ups: 2512 and 2513 are taken, the next gets 2514.
    for (uint32_t type : {11u, 13u, 15u}) dialog->addSetupOfType(type);
    // n is 5 here: the two set-ups from above and the three OSC ones. The indexes n - 3 to n - 1
    // are therefore 2, 3 and 4, in the order of adding.
    const uint32_t n = dialog->allSpecs()->size();
    EXPECT_EQ(ControllerSpec::cast(dialog->allSpecs()->get(n - 3))->getOscPortNum(), 2512u);
    EXPECT_EQ(ControllerSpec::cast(dialog->allSpecs()->get(n - 2))->getOscPortNum(), 2513u);
    EXPECT_EQ(ControllerSpec::cast(dialog->allSpecs()->get(n - 1))->getOscPortNum(), 2514u);
    EXPECT_EQ(specName(n - 1), QStringLiteral("Mix_4_OSC_1"));
    EXPECT_TRUE(visible(dialog->oscPortNumBox()));
    // The last added set-up is the one being edited, so the box shows its port.
    EXPECT_EQ(dialog->oscPortNumBox()->intValue(), 2514);
    // A port outside 1025 to 65535 is not taken.
    ControllerSpec* mixer = dialog->currSpec();
    // 1024 and 65536 lie just outside the two limits. A refused value must leave the set-up alone
    // and also put the old number back in the box, or the box would show a port that is not in
    // use.
    for (int32_t bad : {0, 80, 1024, 65536, -5}) {
        dialog->viewChangedIntValue(ZCRemoteSetupCtlr::kTagOscPort, bad);
        EXPECT_EQ(mixer->getOscPortNum(), 2514u) << bad;
        EXPECT_EQ(dialog->oscPortNumBox()->intValue(), 2514) << bad;
    }
    dialog->viewChangedIntValue(ZCRemoteSetupCtlr::kTagOscPort, 9000);
    EXPECT_EQ(mixer->getOscPortNum(), 9000u);
    // Type 12 and the kinds without a class make nothing.
    EXPECT_EQ(dialog->addSetupOfType(12), nullptr);
    EXPECT_EQ(dialog->addSetupOfType(99), nullptr);
    // A refused type must not leave an empty entry in the list either.
    EXPECT_EQ(dialog->allSpecs()->size(), n);
}

TEST_F(RemoteSetupTest, AnUnsafeNameIsReplacedAsItIsTyped)
{
    open();
    dialog->addSetupOfType(21);
    // A new set-up is already modified. The mark is taken away first so that finding it again
    // below shows that editing the field sets it.
    dialog->clearCurrSpecModified();
    QLineEdit* field = dialog->specNameField();
    field->clear();
    // The keys arrive one at a time, so the name is filtered while it grows. Of the 9 characters
    // typed, the slash, the star and the quote are dropped and 6 remain.
    QTest::keyClicks(field, QStringLiteral("My/Pad*\"1"));
    EXPECT_EQ(field->text(), QStringLiteral("MyPad1"));
    EXPECT_TRUE(dialog->currSpec()->isModified());
    // Bounded in length.
    QTest::keyClicks(field, QString(200, QLatin1Char('n')));
    EXPECT_EQ(field->text().size(), ZCRemoteSetupCtlr::kMaxNameLength);
}

TEST_F(RemoteSetupTest, PickingAnotherSetupWhileModifiedAsksAndCancelKeepsTheSelection)
{
    writeSetup("Alpha", 21);
    writeSetup("Beta", 21);
    open();
    ostrel_views::ZVListView* list = dialog->allSpecsListView();
    // The key is added at the end of the text, which turns Alpha into AlphaX and marks the set-up
    // as modified.
    QTest::keyClicks(dialog->specNameField(), QStringLiteral("X"));
    ASSERT_TRUE(dialog->currSpec()->isModified());
    {
        DialogScript script(QStringLiteral("cancelButton"));
        // A real click on the second row is used, so the list's own handling of the selection
        // takes part. A direct call to edit index 1 would not show whether the selection is put
        // back.
        ostrel_views_test::click(list->listItemAtIndex(1), QPoint(20, 10));
        ASSERT_EQ(script.count(), 1);
        EXPECT_EQ(script.seen()[0].title, QStringLiteral("Save Changes to Controller Setup"));
        EXPECT_EQ(script.seen()[0].text, QStringLiteral("Save changes to AlphaX?"));
    }
    EXPECT_EQ(dialog->currSpecIndex(), 0);
    // The list has to agree with the dialog again. If it stayed on row 1, the highlighted set-up
    // and the one in the fields would be different ones.
    EXPECT_EQ(list->indexOfSelectedItem(), 0);
    EXPECT_EQ(dialog->specNameField()->text(), QStringLiteral("AlphaX"));
    // Closing the window is refused the same way.
    {
        DialogScript script(QStringLiteral("cancelButton"));
        // Returning false is what keeps the window open, so the unsaved name is still there
        // afterwards.
        EXPECT_FALSE(dialog->windowShouldClose());
    }
    // "Don't save": the name goes to the set-up in memory, nothing is written, Beta is edited.
    {
        DialogScript script(QStringLiteral("noButton"));
        ostrel_views_test::click(list->listItemAtIndex(1), QPoint(20, 10));
        EXPECT_EQ(script.count(), 1);
    }
    EXPECT_EQ(dialog->currSpecIndex(), 1);
    EXPECT_EQ(specName(0), QStringLiteral("AlphaX"));
    // The file keeps its old name although the set-up in memory is now called AlphaX. The two
    // differ until the set-up is saved.
    EXPECT_EQ(setupFiles(), (std::vector<std::string>{"Alpha.fcs", "Beta.fcs"}));
    // An unmodified set-up is left without a question.
    {
        // If a question did come, this script would answer it with Cancel and index 1 would stay.
        // The index of 0 below therefore confirms the count of 0.
        DialogScript script(QStringLiteral("cancelButton"));
        ostrel_views_test::click(list->listItemAtIndex(0), QPoint(20, 10));
        EXPECT_EQ(script.count(), 0);
    }
    EXPECT_EQ(dialog->currSpecIndex(), 0);
}

TEST_F(RemoteSetupTest, SavingWritesOneFileTheReaderReadsBackAndTheDispatcherGets7565)
{
    open();
    dialog->addSetupOfType(21);
    ControllerSpec* spec = dialog->currSpec();
    dialog->viewChangedIntValue(ZCRemoteSetupCtlr::kTagMidiChNav, 5);
    // Row 1 is edited below, so the test stops here if there are too few rows.
    ASSERT_GT(dialog->controlRowCount(), 2);
    ZVControlListItem* row = dialog->controlRow(1);
    // The key identifies the control in the set-up that is read back, where the dialog's rows mean
    // nothing.
    const uint32_t key = uint32_t(row->key());
    // The type goes first because it decides which kind of event the row holds. The number sent
    // next then belongs to the note.
    dialog->viewChangedIntValueListItem(ZVControlListItem::kTagType, ZVControlListItem::kTypeMidiNote, row);
    dialog->viewChangedIntValueListItem(ZVControlListItem::kTagMidiData, 64, row);
    // Adding and editing may have logged already. Both stores are emptied so that only what the
    // save causes can match.
    seen.clear();
    logs.take();
    // The mouse is used here and not saveAction(), so the button's connection to the action is
    // covered too.
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    EXPECT_FALSE(spec->isModified());
    EXPECT_FALSE(visible(dialog->saveButton()));
    ASSERT_EQ(setupFiles(), (std::vector<std::string>{"Generic_MIDI_1.fcs"}));
    // The reader builds a separate object from the file. The comparisons below therefore show what
    // was written and not what the dialog still has in memory.
    ControllerSpec* back =
        ostrel_model::CadmoFileUtils::readCtlrSpec(uiMemory(), (folder + "/Generic_MIDI_1.fcs").c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->getName()->getChars(), "Generic_MIDI_1");
    EXPECT_STREQ(back->getUuid()->getChars(), spec->getUuid()->getChars());
    EXPECT_EQ(back->getSetupType(), 21u);
    // The navigation channel set to 5 above is the one found at index 0.
    EXPECT_EQ(back->getMidiChannel(0), 5u);
    auto* note = dynamic_cast<MidiEventMeta*>(back->getEventMeta(key));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->getEventType(), EventMeta::kNote);
    EXPECT_EQ(note->getNumber(), 64);
    // Equal counts show that the controls nobody edited were written as well, not just the changed
    // one.
    EXPECT_EQ(back->getEventKeys()->getCount(), spec->getEventKeys()->getCount());
    EXPECT_TRUE(dispatcherSaid("Dispatcher kRmUpdateRunningCtlrSpec")) << seen;
    // The copy crosses to the dispatcher whole: every part of it walks.
    EXPECT_EQ(seen.find("does not implement traverse"), std::string::npos) << seen;

    // A new name: the file of the old name goes.
    dialog->specNameField()->setText(QStringLiteral("Keys"));
    dialog->setCurrSpecModified();
    dialog->saveAction();
    EXPECT_EQ(setupFiles(), (std::vector<std::string>{"Keys.fcs"}));
    // A name another set-up has is refused with the message and nothing is written.
    dialog->addSetupOfType(21);
    // No mark is set this time, as the set-up was added a moment ago and is still modified.
    dialog->specNameField()->setText(QStringLiteral("Keys"));
    {
        DialogScript script(QStringLiteral("okButton"));
        dialog->saveAction();
        ASSERT_EQ(script.count(), 1);
        EXPECT_EQ(script.seen()[0].text, QStringLiteral("Each controller must have a unique name!"));
        EXPECT_EQ(script.seen()[0].title, QStringLiteral("Controller Setup Error"));
    }
    // The set-up keeps its mark after the refusal, so the user can change the name and save again.
    EXPECT_TRUE(dialog->currSpec()->isModified());
    EXPECT_EQ(setupFiles(), (std::vector<std::string>{"Keys.fcs"}));
}

TEST_F(RemoteSetupTest, ASaveThatCannotWriteTellsTheUserAndStaysModified)
{
    open();
    // The file's place is taken by a folder: the file cannot be written.
    ASSERT_EQ(mkdir((folder + "/Launchpad_X_1.fcs").c_str(), 0755), 0);
    // With no other set-up in the list the counter starts at 1, so the name given here leads to
    // exactly the path that the folder occupies.
    dialog->addSetupOfType(24);
    seen.clear();
    logs.take();
    {
        DialogScript script(QStringLiteral("okButton"));
        dialog->saveAction();
        ASSERT_EQ(script.count(), 1);
        EXPECT_EQ(script.seen()[0].title, QStringLiteral("Controller Setup Error"));
        EXPECT_TRUE(script.seen()[0].text.contains(QString::fromStdString(folder + "/Launchpad_X_1.fcs")))
            << script.seen()[0].text.toStdString();
        EXPECT_TRUE(script.seen()[0].text.contains(QStringLiteral(": "))) << script.seen()[0].text.toStdString();
    }
    EXPECT_TRUE(dialog->currSpec()->isModified());
    EXPECT_TRUE(visible(dialog->saveButton()));
    // The running set-up is replaced all the same.
    EXPECT_TRUE(dispatcherSaid("Dispatcher kRmUpdateRunningCtlrSpec")) << seen;
}

TEST_F(RemoteSetupTest, DeletingRemovesTheFileAndTellsTheDispatcher)
{
    writeSetup("Alpha", 21);
    writeSetup("Beta", 21);
    writeSetup("Gamma", 21);
    open();
    dialog->allSpecsListView()->selectItemAtIndex(0);
    seen.clear();
    logs.take();
    // Cancel keeps it.
    {
        DialogScript script(QStringLiteral("cancelButton"));
        dialog->viewChangedIntValue(ZCRemoteSetupCtlr::kTagDeleteSpec, 1);
    }
    EXPECT_EQ(dialog->allSpecs()->size(), 3u);
    {
        DialogScript script(QStringLiteral("okButton"));
        dialog->viewChangedIntValue(ZCRemoteSetupCtlr::kTagDeleteSpec, 1);
    }
    EXPECT_EQ(setupFiles(), (std::vector<std::string>{"Beta.fcs", "Gamma.fcs"}));
    ASSERT_EQ(dialog->allSpecs()->size(), 2u);
    // Index 0 of three was deleted. The selection goes to the last entry, Gamma at 1, and not to
    // Beta, which moved up into place 0.
    EXPECT_EQ(dialog->currSpecIndex(), 1);
    EXPECT_EQ(dialog->allSpecsListView()->indexOfSelectedItem(), 1);
    EXPECT_EQ(dialog->specNameField()->text(), QStringLiteral("Gamma"));
    EXPECT_TRUE(dispatcherSaid("Dispatcher, got kRmDeleteRemoteCtlr")) << seen;
    // A set-up whose path lies outside the folder keeps that file.
    const std::string outside = home.path() + "/Outside.fcs";
    {
        FILE* f = fopen(outside.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fclose(f);
    }
    // Only the path held in memory changes. Deleting goes by this path and not by the set-up's
    // name, which is why two files matter below: the outside one and Gamma.fcs.
    dialog->currSpec()->setFilePath(ostrel_base::String::create(uiMemory(), outside.c_str()));
    {
        DialogScript script(QStringLiteral("okButton"));
        dialog->viewChangedIntValue(ZCRemoteSetupCtlr::kTagDeleteSpec, 1);
    }
    // The word struct is needed because a function of the same name hides the type. A result of 0
    // from stat() means that the file still exists.
    struct stat st {};
    EXPECT_EQ(stat(outside.c_str(), &st), 0);
    // The set-up leaves the list even though its file was kept, which leaves Beta as the only one.
    EXPECT_EQ(dialog->allSpecs()->size(), 1u);
    {
        DialogScript script(QStringLiteral("okButton"));
        dialog->viewChangedIntValue(ZCRemoteSetupCtlr::kTagDeleteSpec, 1);
    }
    // Beta was the last set-up, so the dialog is back in the state it has without any: index -1
    // and the editing fields hidden.
    EXPECT_EQ(dialog->currSpecIndex(), -1);
    EXPECT_FALSE(visible(dialog->deleteSpecButton()));
    EXPECT_FALSE(visible(dialog->specNameField()));
    // Gamma's own file stayed: the set-up no longer named it.
    EXPECT_EQ(setupFiles(), (std::vector<std::string>{"Gamma.fcs"}));
}

TEST_F(RemoteSetupTest, EditingFollowsTheSpecsAnswers)
{
    open();
    // The performance controller: "Controls" and "Keys", MIDI in both, a control list.
    dialog->addSetupOfType(20);
    EXPECT_EQ(dialog->labelFor("_navIoLabel")->label(), QStringLiteral("Controls"));
    EXPECT_EQ(dialog->labelFor("_editIoLabel")->label(), QStringLiteral("Keys"));
    EXPECT_TRUE(visible(dialog->labelFor("_navIoLabel")));
    EXPECT_TRUE(visible(dialog->menuBtnForTag(ZCRemoteSetupCtlr::kTagMidiInNav)));
    EXPECT_TRUE(visible(dialog->menuBtnForTag(ZCRemoteSetupCtlr::kTagMidiInEdit)));
    EXPECT_FALSE(visible(dialog->oscPortNumBox()));
    // The expected values are taken from the set-up's own answers. The checks hold for either
    // answer: with controls there is a row per event key, without them the list is hidden and has
    // no rows.
    const bool controls = dialog->currSpec()->hasControlSetup() == 1;
    EXPECT_EQ(visible(dialog->specEditListView()), controls);
    EXPECT_EQ(visible(dialog->autoLearnBtn()), controls);
    EXPECT_EQ(dialog->controlRowCount(), controls ? int(dialog->currSpec()->getEventKeys()->getCount()) : 0);
    EXPECT_EQ(visible(dialog->menuBtnForTag(ZCRemoteSetupCtlr::kTagMidiChNav)),
              dialog->currSpec()->usesMidiChannel() == 1);

    // Generic MIDI: one section, no labels; a row per key, titled by the spec.
    dialog->addSetupOfType(21);
    ControllerSpec* generic = dialog->currSpec();
    EXPECT_FALSE(visible(dialog->labelFor("_navIoLabel")));
    EXPECT_TRUE(visible(dialog->menuBtnForTag(ZCRemoteSetupCtlr::kTagMidiInNav)));
    EXPECT_FALSE(visible(dialog->menuBtnForTag(ZCRemoteSetupCtlr::kTagMidiInEdit)));
    ASSERT_EQ(dialog->controlRowCount(), int(generic->getEventKeys()->getCount()));
    ZVControlListItem* first = dialog->controlRow(0);
    EXPECT_EQ(first->title(), QString::fromUtf8(generic->descriptionForKey(uint32_t(first->key()))->getChars()));
    EXPECT_EQ(first->mode(), ZVControlListItem::kModeMidi);
    EXPECT_EQ(first->typeMenuBtn()->tag(), -100);
    EXPECT_EQ(first->midiDataNumBox()->tag(), -101);
    EXPECT_EQ(first->learnBtn()->tag(), -102);

    // The row layouts by type: CC a plain number, a note a note name, a program change the
    // number only, the on and off texts only for a button.
    for (auto [type, display] : {std::pair{ZVControlListItem::kTypeMidiCc, 1}, {ZVControlListItem::kTypeMidiNote, 2},
                                 {ZVControlListItem::kTypeMidiProgChg, 1}}) {
        for (int32_t controlType : {0, 1}) {
            // The control type is set before setMode() is called, so the layout looked at belongs
            // to this pair of values.
            first->setControlType(controlType);
            first->setMode(ZVControlListItem::kModeMidi, type);
            EXPECT_TRUE(visible(first->midiDataNumBox())) << type;
            EXPECT_EQ(first->midiDataNumBox()->displayMode(), display) << type;
            // Of the six combinations two show the texts, a CC and a note with control type 1. A
            // program change does not show them even with control type 1.
            const bool onOff = controlType == 1 && type != ZVControlListItem::kTypeMidiProgChg;
            EXPECT_EQ(visible(first->midiOnStringField()), onOff) << type << " " << controlType;
            EXPECT_EQ(visible(first->midiOffStringField()), onOff) << type << " " << controlType;
            EXPECT_FALSE(visible(first->oscAddrField()));
        }
    }
    first->setMode(ZVControlListItem::kModeMidi, ZVControlListItem::kTypeNone);
    EXPECT_FALSE(visible(first->midiDataNumBox()));
    first->setMode(ZVControlListItem::kModeOsc, ZVControlListItem::kTypeOscFloat);
    EXPECT_TRUE(visible(first->oscAddrField()));
    EXPECT_FALSE(visible(first->midiDataNumBox()));
    // Changing the mode also exchanges the choices in the type menu. The OSC menu has two.
    EXPECT_EQ(first->typeMenuBtn()->getZVMenu()->numItems(), 2);

    // "MIDI Prog Chg" from a row's menu stores a program change with number 0 on the edit channel.
    ZVControlListItem* row = dialog->controlRow(1);
    const uint32_t key = uint32_t(row->key());
    dialog->viewChangedIntValue(ZCRemoteSetupCtlr::kTagMidiChNav, 3);
    dialog->viewChangedIntValueListItem(ZVControlListItem::kTagType, ZVControlListItem::kTypeMidiProgChg, row);
    auto* program = dynamic_cast<MidiEventMeta*>(generic->getEventMeta(key));
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->getEventType(), EventMeta::kProgramChange);
    EXPECT_EQ(program->getNumber(), 0);
    EXPECT_EQ(program->getChannel(), int32_t(generic->getEditMidiChannel()));
    // The number changes the existing event in place, so the pointer taken above shows the 9
    // without a new lookup.
    dialog->viewChangedIntValueListItem(ZVControlListItem::kTagMidiData, 9, row);
    EXPECT_EQ(program->getNumber(), 9);
    // The on and off texts of a CC, bounded.
    dialog->viewChangedIntValueListItem(ZVControlListItem::kTagType, ZVControlListItem::kTypeMidiCc, row);
    // Each letter is one byte, so strlen() below counts characters. 400 are offered and the text
    // is cut at kMaxTextLength.
    dialog->viewChangedListItemObjectValue(ZVControlListItem::kTagMidiOn, row, QString(400, QLatin1Char('a')));
    auto* cc = dynamic_cast<MidiEventMeta*>(generic->getEventMeta(key));
    ASSERT_NE(cc, nullptr);
    EXPECT_EQ(cc->getEventType(), EventMeta::kControlChange);
    EXPECT_EQ(int(strlen(cc->getOnBytes()->getChars())), ZVControlListItem::kMaxTextLength);

    // An OSC mixer: the port box, rows in OSC mode.
    dialog->addSetupOfType(17);
    // For this type the port box takes the place of the MIDI input menu.
    EXPECT_TRUE(visible(dialog->oscPortNumBox()));
    EXPECT_FALSE(visible(dialog->menuBtnForTag(ZCRemoteSetupCtlr::kTagMidiInNav)));
    ASSERT_GT(dialog->controlRowCount(), 0);
    EXPECT_EQ(dialog->controlRow(0)->mode(), ZVControlListItem::kModeOsc);

    // The Launchpads: the notes; the compatibility menu only for the classic grid's own class.
    dialog->addSetupOfType(1);
    EXPECT_TRUE(visible(dialog->menuBtnForTag(ZCRemoteSetupCtlr::kTagLpadCompat)));
    EXPECT_EQ(dialog->labelFor("_notesLabelField")->label(),
              QStringLiteral("Choose both the MIDI Input and Output for your Launchpad!"));
    dialog->addSetupOfType(18);
    EXPECT_FALSE(visible(dialog->menuBtnForTag(ZCRemoteSetupCtlr::kTagLpadCompat)));
    EXPECT_EQ(dialog->labelFor("_notesLabelField")->label(),
              QStringLiteral("Choose both the MIDI Input and Output for your Launchpad MkII!"));
    dialog->addSetupOfType(24);
    EXPECT_EQ(dialog->labelFor("_notesLabelField")->label(),
              QStringLiteral("Choose the 'LPX MIDI' Ports for your Launchpad X on both Input and Output!"));
}

TEST_F(RemoteSetupTest, LearningTakesANoteOnceAndAutoMovesOnlyOnADifferentMessage)
{
    open();
    dialog->addSetupOfType(21);
    ControllerSpec* spec = dialog->currSpec();
    ASSERT_GT(dialog->controlRowCount(), 3);
    ZVControlListItem* row0 = dialog->controlRow(0);
    // The keys are kept as numbers because the answers are addressed by key and learningKey()
    // returns one. A value of -1 means that nothing is learning.
    const int32_t key0 = row0->key();
    const int32_t key1 = dialog->controlRow(1)->key();

    // No MIDI input: the message, nothing learns.
    {
        DialogScript script(QStringLiteral("okButton"));
        dialog->viewChangedIntValueListItem(ZVControlListItem::kTagLearn, 1, row0);
        ASSERT_EQ(script.count(), 1);
        EXPECT_EQ(script.seen()[0].text,
                  QStringLiteral("Learn mode cannot be used with MIDI until a MIDI input is setup for this controller!"));
        EXPECT_EQ(script.seen()[0].title, QStringLiteral("Controller Setup Error"));
    }
    EXPECT_EQ(dialog->learningKey(), -1);
    // The row's button must go off again after the refusal, or it would show a learning that never
    // started.
    EXPECT_FALSE(row0->learnOn());

    // A name is all that is needed to get past the check. No MIDI port is opened by the test,
    // which makes the answers itself.
    spec->setMidiInputName(0, ostrel_base::String::create(uiMemory(), "Pads In"));
    seen.clear();
    logs.take();
    // Auto starts at the first row and sends the dispatcher a learn request for it.
    dialog->viewChangedIntValue(ZCRemoteSetupCtlr::kTagAutoLearn, 1);
    EXPECT_EQ(dialog->learningKey(), key0);
    EXPECT_TRUE(dialog->controlRow(0)->learnOn());
    EXPECT_TRUE(dispatcherSaid("Dispatcher kRmRcsMidiLearn")) << seen;

    // Bad answers change nothing: no message, another kind, another row's key.
    EventMeta* before = spec->getEventMeta(uint32_t(key0));
    dialog->handleEvent(learnAnswer(ZCRemoteSetupCtlr::kRmRcsMidiLearn, key0, nullptr));
    dialog->handleEvent(
        learnAnswer(ZCRemoteSetupCtlr::kRmRcsMidiLearn, key0, ostrel_base::Integer::create(uiMemory(), 3)));
    dialog->handleEvent(learnAnswer(ZCRemoteSetupCtlr::kRmRcsMidiLearn, key1,
                                    ostrel_event::MidiEvent::createNoteOn(uiMemory(), 0, 60, 100)));
    // The pointers are compared, so even an equal event put in place of the old one would be
    // noticed. The third answer above is a proper note-on and is refused for its key alone: key1
    // while key0 is learning.
    EXPECT_EQ(spec->getEventMeta(uint32_t(key0)), before);
    EXPECT_EQ(dialog->learningKey(), key0);

    // The pad's note-on: learnt for row 0, learning moves to row 1.
    dialog->handleEvent(learnAnswer(ZCRemoteSetupCtlr::kRmRcsMidiLearn, key0,
                                    ostrel_event::MidiEvent::createNoteOn(uiMemory(), 0, 60, 100)));
    auto* note = dynamic_cast<MidiEventMeta*>(spec->getEventMeta(uint32_t(key0)));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->getEventType(), EventMeta::kNote);
    EXPECT_EQ(note->getNumber(), 60);
    // The message came on channel 0, but the learnt event is stored for any channel. A control
    // therefore does not depend on the channel it was learnt on.
    EXPECT_EQ(note->getChannel(), MidiEventMeta::kAnyChannel);
    EXPECT_EQ(dialog->learningKey(), key1);
    EXPECT_EQ(dialog->controlRow(0)->type(), ZVControlListItem::kTypeMidiNote);
    // Its note-off (the same note) is not the next control: row 1 keeps learning.
    EventMeta* row1Before = spec->getEventMeta(uint32_t(key1));
    dialog->handleEvent(learnAnswer(ZCRemoteSetupCtlr::kRmRcsMidiLearn, key1,
                                    ostrel_event::MidiEvent::createNoteOff(uiMemory(), 0, 60, 0)));
    // Striking a pad sends a note-on and then a note-off. If the second counted as new, one strike
    // would give note 60 to two rows.
    EXPECT_EQ(spec->getEventMeta(uint32_t(key1)), row1Before);
    EXPECT_EQ(dialog->learningKey(), key1);
    // A different message is.
    dialog->handleEvent(learnAnswer(ZCRemoteSetupCtlr::kRmRcsMidiLearn, key1,
                                    ostrel_event::MidiEvent::createControlChange(uiMemory(), 0, 7, 64)));
    auto* cc = dynamic_cast<MidiEventMeta*>(spec->getEventMeta(uint32_t(key1)));
    ASSERT_NE(cc, nullptr);
    EXPECT_EQ(cc->getEventType(), EventMeta::kControlChange);
    EXPECT_EQ(cc->getNumber(), 7);
    // A controller message with number 7 differs from note 60, so row 1 takes it and learning
    // moves on to row 2.
    EXPECT_EQ(dialog->learningKey(), dialog->controlRow(2)->key());
    EXPECT_TRUE(spec->isModified());

    // Losing focus cancels learning, and a late answer changes nothing.
    dialog->windowDidResignKey();
    // Row 2 was learning at this moment. Both the row and the Auto switch must end, or the next
    // answer would be taken while the user is in another window.
    EXPECT_EQ(dialog->learningKey(), -1);
    EXPECT_EQ(dialog->autoLearnBtn()->intValue(), 0);
    const int32_t key2 = dialog->controlRow(2)->key();
    EventMeta* row2Before = spec->getEventMeta(uint32_t(key2));
    dialog->handleEvent(learnAnswer(ZCRemoteSetupCtlr::kRmRcsMidiLearn, key2,
                                    ostrel_event::MidiEvent::createProgramChange(uiMemory(), 0, 5)));
    // The key and the message are both good here. The answer is refused only because nothing is
    // learning any more.
    EXPECT_EQ(spec->getEventMeta(uint32_t(key2)), row2Before);

    // Without "Auto" one answer ends learning.
    dialog->viewChangedIntValueListItem(ZVControlListItem::kTagLearn, 1, dialog->controlRow(2));
    // This is the same answer that was refused above. It is accepted now because row 2 is learning
    // again.
    dialog->handleEvent(learnAnswer(ZCRemoteSetupCtlr::kRmRcsMidiLearn, key2,
                                    ostrel_event::MidiEvent::createProgramChange(uiMemory(), 0, 5)));
    auto* program = dynamic_cast<MidiEventMeta*>(spec->getEventMeta(uint32_t(key2)));
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->getEventType(), EventMeta::kProgramChange);
    EXPECT_EQ(program->getNumber(), 5);
    // With Auto on, learning would have moved to the key of row 3.
    EXPECT_EQ(dialog->learningKey(), -1);

    // Closing sends 9022.
    seen.clear();
    logs.take();
    dialog->stop();
    EXPECT_FALSE(dialog->visible());
    EXPECT_TRUE(dispatcherSaid("Dispatcher kCtlrSetupDialogDidClose")) << seen;
}

TEST_F(RemoteSetupTest, OscLearningWithoutAPortShowsTheMessage)
{
    open();
    dialog->addSetupOfType(17);
    ControllerSpec* spec = dialog->currSpec();
    // Adding gave the set-up a port of its own, so it is set back to 0 to reach the case without
    // one.
    spec->setOscPortNum(0);
    ASSERT_GT(dialog->controlRowCount(), 0);
    DialogScript script(QStringLiteral("okButton"));
    dialog->viewChangedIntValueListItem(ZVControlListItem::kTagLearn, 1, dialog->controlRow(0));
    ASSERT_EQ(script.count(), 1);
    EXPECT_EQ(script.seen()[0].text,
              QStringLiteral("Learn mode cannot be used with OSC until an OSC port set for this controller!"));
    EXPECT_EQ(dialog->learningKey(), -1);
}

TEST_F(RemoteSetupTest, ScreenshotOfTheDialog)
{
    using ostrel_views_test::probe;
    using ostrel_views_test::sameColor;
    writeSetup("Alpha", 21);
    open();
    dialog->addSetupOfType(24);
    dialog->addSetupOfType(21);
    // Three set-ups are listed by now: the one from the file in the first row and the two added
    // ones below it. The picture is saved under this name and also returned for the probes.
    QImage shot = ostrel_views_test::saveShot(dialog->window(), QStringLiteral("RemoteSetup/setupDialog"));
    const QColor bg = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("z3StackBg"));
    // The dialog's background right of the name field, and at the bottom-left corner.
    EXPECT_TRUE(sameColor(probe(shot, 600, 30), bg, 12)) << probe(shot, 600, 30).name().toStdString();
    EXPECT_TRUE(sameColor(probe(shot, 3, 515), bg, 12)) << probe(shot, 3, 515).name().toStdString();
    // White bold names in the set-up list (its first row, top left of the window).
    bool white = false;
    // Where the letters fall depends on the font, so the area of the first row is searched and not
    // a single point. The first pixel with a lightness above 200 ends both loops.
    for (int x = 15; x < 120 && !white; ++x)
        for (int y = 10; y < 34 && !white; ++y)
            white = probe(shot, x, y).lightness() > 200;
    EXPECT_TRUE(white);
}

} // namespace
} // namespace ostrel_oc_ctl_test
