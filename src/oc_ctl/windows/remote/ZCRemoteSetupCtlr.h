// ZCRemoteSetupCtlr: the controller set-up dialog: the list of every controller set-up (one set-up
// file each), adding one of a kind, editing its name, MIDI ports and channels, OSC port and
// control list, learning a control from the next message the dispatcher sees, saving (the file
// written, the running set-up replaced through the dispatcher) and deleting.
//
// The dialog works on its own copies of the set-ups, read from their files on the first run and
// kept while the application runs. It reaches running set-ups only by events to the dispatcher:
// 7565 with a copy of a saved set-up, 7561 with a deleted one's name, 7563 / 7564 to learn one
// control (answered by an event of the same type carrying the message), 9022 when it closes.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/ZCController.h"

#include <QString>

#include <memory>
#include <vector>

class QLineEdit;
class QPushButton;

namespace ostrel_base {
class ArrayList;
class Event;
} // namespace ostrel_base

namespace ostrel_model {
class ControllerSpec;
class EventMeta;
} // namespace ostrel_model

namespace ostrel_views {
class ZVButton;
class ZVLabel;
class ZVListView;
class ZVMenu;
class ZVMenuButton;
class ZVNumberBox;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCLayout;
class ZCLayoutPanel;
class ZCQuitChangesCtlr;
class ZVControlListItem;

class ZCRemoteSetupCtlr : public ZCController {
public:
    static constexpr const char* kLayoutName = "RemoteSetupProto";
    static constexpr float kSetupRowHeight = 24.0f;
    static constexpr float kControlRowHeight = 48.0f;
    // Dialog tags.
    static constexpr int32_t kTagAddSpec = 0;
    static constexpr int32_t kTagDeleteSpec = 1;
    static constexpr int32_t kTagMidiInNav = 2;
    static constexpr int32_t kTagMidiInEdit = 3;
    static constexpr int32_t kTagMidiOutNav = 4;
    static constexpr int32_t kTagMidiOutEdit = 5;
    static constexpr int32_t kTagMidiChNav = 6;
    static constexpr int32_t kTagMidiChEdit = 7;
    static constexpr int32_t kTagOscPort = 8;
    static constexpr int32_t kTagAutoLearn = 9;
    static constexpr int32_t kTagLpadCompat = 10;
    // Events to the dispatcher.
    static constexpr uint32_t kRmDeleteRemoteCtlr = 7561;
    static constexpr uint32_t kRmRcsMidiLearn = 7563;
    static constexpr uint32_t kRmRcsOscLearn = 7564;
    static constexpr uint32_t kRmUpdateRunningCtlrSpec = 7565;
    static constexpr uint32_t kCtlrSetupDialogDidClose = 9022;
    // OSC ports a set-up may use; new OSC set-ups take the first free one from kFirstOscPort.
    static constexpr uint32_t kMinOscPort = 1025;
    static constexpr uint32_t kMaxOscPort = 65535;
    static constexpr uint32_t kFirstOscPort = 2512;
    // The longest set-up name the name field takes.
    static constexpr int kMaxNameLength = 64;

    explicit ZCRemoteSetupCtlr(ZCMainCtlr* mainCtlr);
    ~ZCRemoteSetupCtlr() override;
    QString name() const override { return QStringLiteral("ZCRemoteSetupCtlr"); }

    // ---- the window ----
    void run();
    void stop();
    bool visible() const { return windowVisible_; }
    int32_t result() const { return result_; }
    void saveAction();
    void cancelAction();
    // False keeps the window open (the user cancelled leaving a modified set-up).
    bool windowShouldClose();
    void windowWillClose();
    void windowDidResignKey();
    // The name field's text as typed.
    void controlTextDidChange(const QString& text);

    // ---- the set-ups ----
    void setCurrSpecModified();
    void clearCurrSpecModified();
    ostrel_model::ControllerSpec* currSpec() const;
    // False when the file could not be written (the user was told why).
    bool saveCurrSpecToFile();
    bool saveSpecToFile(ostrel_model::ControllerSpec* spec);
    void updateRunningCtlrSpec(ostrel_model::ControllerSpec* spec);
    void cancelRemoteSpecChanges();
    ostrel_model::ControllerSpec* setupForName(const QString& name) const;
    QString newUniqueNameForSetupType(uint32_t type) const;
    ostrel_model::ControllerSpec* addSetupOfType(uint32_t type);
    void readAllSpecs();
    uint32_t nextOscPortNum() const;
    bool ctlrExistsWithOscPortNum(uint32_t port) const;
    static QString nameForSetupType(uint32_t type);
    static QString fileNameForSetupType(uint32_t type);
    bool nameIsUnique(const QString& name, ostrel_model::ControllerSpec* spec) const;
    bool checkCurrSpecNameIsUnique();
    // Leaving the current set-up: true when the user cancelled (stay on it).
    bool checkSaveCurrSpec();
    void updateCurrSpecInMemory();
    void checkDeleteCurrSpec();
    void deleteCurrSpec();
    void hideAllSpecEditControls();
    void editSpecAtIndex(int32_t index);
    void updateDeleteButton();
    ostrel_base::ArrayList* allSpecs() const { return allSpecs_; }
    int32_t currSpecIndex() const { return currSpecIndex_; }
    // The "Add Setup" menu's types in their order.
    std::vector<uint32_t> addableSetupTypes() const;

    // ---- learning ----
    void startAutoLearn();
    void cancelAutoLearn();
    void cancelCtlrLearnForAllExcept(ZVControlListItem* item);
    void startCtlrLearnForItem(ZVControlListItem* item);
    void updateItem(ZVControlListItem* item, ostrel_model::EventMeta* meta);
    void handleCtlrLearnFor(ostrel_base::Event* event);
    bool eventMatchesLastLearned(ostrel_base::Event* event) const;
    void setLastLearnedEventMeta(ostrel_model::EventMeta* meta);
    void cancelAnyCtlrLearn();
    // The dispatcher's learn request of this dialog ends (a request without a list): it
    // listens no longer, and lets go of the OSC server it opened for the learning.
    void withdrawLearnRequest();
    // The kind of learn request the dispatcher holds for this dialog (7563, 7564), 0 for none.
    uint32_t learnRequestSent() const { return learnRequestSent_; }
    // The key of the control waiting for a message; -1 when none.
    int32_t learningKey() const { return learnKey_; }

    // ---- the lists' data source and the views' reports ----
    int32_t numRowsForListView(ostrel_views::ZVView* list) override;
    float heightForRow(int32_t row, ostrel_views::ZVView* list) override;
    ostrel_views::ZVView* listItemForRow(int32_t row, ostrel_views::ZVView* list) override;
    void itemSelectedInListView(ostrel_views::ZVView* item, ostrel_views::ZVView* list) override;
    void viewChangedIntValue(int32_t tag, int32_t value) override;
    void viewChangedObjectValue(int32_t tag, int32_t index, const QVariant& value, int32_t selectionType,
                                uint32_t modFlags) override;
    void viewChangedIntValueListItem(int32_t tag, int32_t value, ostrel_views::ZVView* item) override;
    void viewChangedListItemObjectValue(int32_t tag, ostrel_views::ZVView* item, const QVariant& value) override;

    void handleEvent(ostrel_base::Event* event) override;

    // ---- what the window shows (tests) ----
    QWidget* window() const;
    ZCLayoutPanel* dialogPanel() const { return dialogPanel_; }
    ostrel_views::ZVListView* allSpecsListView() const { return allSpecsListView_; }
    ostrel_views::ZVListView* specEditListView() const { return specEditListView_; }
    ostrel_views::ZVMenuButton* addSpecMenuBtn() const { return addSpecMenuBtn_; }
    ostrel_views::ZVButton* deleteSpecButton() const { return deleteSpecButton_; }
    ostrel_views::ZVMenuButton* menuBtnForTag(int32_t tag) const;
    ostrel_views::ZVNumberBox* oscPortNumBox() const { return oscPortNumBox_; }
    ostrel_views::ZVButton* autoLearnBtn() const { return autoLearnBtn_; }
    QLineEdit* specNameField() const { return specNameField_; }
    ostrel_views::ZVLabel* labelFor(const char* role) const;
    QPushButton* saveButton() const { return saveButton_; }
    // The control row of a list row (made now when it is out of view).
    ZVControlListItem* controlRow(int row) const;
    int controlRowCount() const;

private:
    ostrel_model::EventMeta* editedMetaOf(ostrel_views::ZVView* view, ZVControlListItem** row);
    void emptyDeletedSpecs();
    void reloadSpecList();
    void reloadControlList();
    void loadMidiMenus();
    void showIoSection(uint32_t ioType, bool nav, bool showLabel);
    void selectMenuTitle(ostrel_views::ZVMenuButton* button, ostrel_base::String* name);
    void storeMidiPortName(int32_t tag, const QString& title);
    ZVControlListItem* rowForKey(int32_t key) const;
    void sendToDispatcher(uint32_t type, ostrel_base::Object* arg, ostrel_base::Object* value);

    std::unique_ptr<ZCLayout> layout_;
    ZCLayoutPanel* dialogPanel_ = nullptr;
    ostrel_base::ArrayList* allSpecs_ = nullptr;   // retained
    ostrel_base::ArrayList* specsDeleted_ = nullptr; // retained
    int32_t currSpecIndex_ = -1;
    int32_t result_ = 0;
    int32_t learnKey_ = -1;
    uint32_t learnRequestSent_ = 0;
    ostrel_model::EventMeta* lastLearnedEventMeta_ = nullptr; // retained
    bool windowVisible_ = false;
    bool selecting_ = false;
    std::vector<int32_t> keys_;
    std::unique_ptr<ZCQuitChangesCtlr> quitChanges_;

    ostrel_views::ZVListView* allSpecsListView_ = nullptr;
    ostrel_views::ZVListView* specEditListView_ = nullptr;
    ostrel_views::ZVMenuButton* addSpecMenuBtn_ = nullptr;
    ostrel_views::ZVButton* deleteSpecButton_ = nullptr;
    ostrel_views::ZVMenuButton* midiMenuBtns_[6] = {}; // tags 2 to 7
    ostrel_views::ZVNumberBox* oscPortNumBox_ = nullptr;
    ostrel_views::ZVButton* autoLearnBtn_ = nullptr;
    ostrel_views::ZVMenuButton* lpadCompatMenuBtn_ = nullptr;
    QLineEdit* specNameField_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};

} // namespace ostrel_oc_ctl
