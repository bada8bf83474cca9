/*
 * Runs the dialog in which controller set-ups are added, edited, taught by example, saved and
 * deleted. The working copies sit in allSpecs_, and currSpecIndex_ names the one in the edit area:
 * editSpecAtIndex fills the controls from it, and the controls' reports write back into it and
 * mark it modified. Saving writes its file and sends a clone to the dispatcher; learning sends a
 * request there and takes the answer back through handleEvent. learnKey_, learnRequestSent_ and
 * lastLearnedEventMeta_ hold the state of learning, which has to end through cancelAnyCtlrLearn
 * before another set-up becomes current.
 */
#include "oc_ctl/windows/remote/ZCRemoteSetupCtlr.h"

#include "base/ArrayList.h"
#include "base/Event.h"
#include "base/Integer.h"
#include "base/ParamValueArray.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "event/MidiEvent.h"
#include "event/OscEvent.h"
#include "event/PropertyChangedMessage.h"
#include "model/remote/BrevaneFootCtlrSpec.h"
#include "model/remote/ControllerSetupType.h"
#include "model/remote/ControllerSpec.h"
#include "model/remote/ControllerSpecFile.h"
#include "model/remote/EventMeta.h"
#include "model/remote/GenericCtlrSpec.h"
#include "model/remote/KnobControllerSpec.h"
#include "model/remote/MixerCtlrSpec.h"
#include "model/remote/OscCtlrSpec.h"
#include "model/remote/PerfCtlrSpec.h"
#include "model/remote/TransportCtlrSpec.h"
#include "model/remote/grid/GridControllerSpec.h"
#include "model/remote/grid/Lpad2ControllerSpec.h"
#include "model/remote/grid/OhmControllerSpec.h"
#include "model/remote/grid/PushControllerSpec.h"
#include "oc_ctl/layouts/ZCPanelLayouts.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/dialogs/ZCQuitChangesCtlr.h"
#include "oc_ctl/windows/remote/ZVControlListItem.h"
#include "views/ZVMenu.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/decor/ZVLabel.h"
#include "views/lists/ZVListItem.h"
#include "views/lists/ZVListView.h"

#include <QLineEdit>
#include <QPushButton>

#include <string>

namespace ostrel_oc_ctl {

using ostrel_base::ArrayList;
using ostrel_base::Integer;
using ostrel_base::String;
using ostrel_model::ControllerSetupType;
using ostrel_model::ControllerSpec;
using ostrel_model::EventMeta;
using ostrel_model::MidiEventMeta;
using ostrel_model::OscEventMeta;
using namespace ostrel_views;

namespace {

constexpr float kSetupDlgWidth = 720;
constexpr float kSetupDlgHeight = 520;
constexpr float kSetupListWidth = 190;
// The list starts at 10 and is 190 wide, so it ends at 200 and leaves a gap of 10 before the edit
// area.
constexpr float kSetupEditX = 210;
// The edit area's rows, y-up.
constexpr float kSetupNameY = 470, kSetupTypeY = 446, kSetupNavY = 410, kSetupEditY = 330;
// The control list stands at y 40 and is 220 high, so it ends at 260, just under its heading at
// 266.
constexpr float kSetupNotesY = 290, kSetupCtlLabelY = 266, kSetupCtlListH = 220;

// Role names of the labels the dialog shows or hides.
constexpr const char* kSetupLabelRoles[] = {"_specTypeLabel",    "_navIoLabel",       "_editIoLabel",
                                            "_oscIoLabel",       "_inputLabelField",  "_outputLabelField",
                                            "_controlSetupLabel", "_midiChannelLabel", "_notesLabelField",
                                            "_promptLabelField", "_navInLabel",       "_navOutLabel",
                                            "_editInLabel",      "_editOutLabel",     "_editOscLabel"};

// The role names given here are the ones the constructor and labelFor look up, so a role renamed
// here has to be renamed there too. A label that the dialog shows and hides also needs its entry
// in kSetupLabelRoles.
void buildRemoteSetupProto(ZCLayout& layout)
{
    ZCLayoutPanel* panel = layout.addPanel(QStringLiteral("_dialogPanel"), QSize(int(kSetupDlgWidth), int(kSetupDlgHeight)),
                                           QStringLiteral("Controller Setup"));
    auto* box = layout.add<ZVBox>(QStringLiteral("_bgBox"), panel, QRectF(0, 0, kSetupDlgWidth, kSetupDlgHeight),
                                  kZCWidthSizable | kZCHeightSizable);
    box->setFrame(QRectF(0, 0, kSetupDlgWidth, kSetupDlgHeight));
    auto* specs = layout.add<ZVListView>(QStringLiteral("_allSpecsListView"), panel,
                                         QRectF(10, 50, kSetupListWidth, kSetupDlgHeight - 60), kZCHeightSizable);
    specs->setFrame(QRectF(10, 50, kSetupListWidth, kSetupDlgHeight - 60));
    addKitView<ZVMenuButton>(layout, QStringLiteral("_addSpecMenuBtn"), panel, QRectF(10, 20, 150, 20));
    addKitView<ZVButton>(layout, QStringLiteral("_deleteSpecButton"), panel, QRectF(170, 20, 30, 20));
    const float x = kSetupEditX;
    // Name and type.
    auto* nameField = layout.add<QLineEdit>(QStringLiteral("_specNameField"), panel, QRectF(x, kSetupNameY, 260, 22));
    (void)nameField;
    addKitView<ZVLabel>(layout, QStringLiteral("_specTypeLabel"), panel, QRectF(x, kSetupTypeY, 400, 18));
    // The navigation (or only) section and the edit section: a heading, then input, output and
    // channel menus or the OSC port box.
    addKitView<ZVLabel>(layout, QStringLiteral("_navIoLabel"), panel, QRectF(x, kSetupNavY + 24, 120, 18));
    addKitView<ZVLabel>(layout, QStringLiteral("_inputLabelField"), panel, QRectF(x, kSetupNavY, 50, 18));
    addKitView<ZVMenuButton>(layout, QStringLiteral("_midiInNavMenuBtn"), panel, QRectF(x + 54, kSetupNavY, 170, 18));
    addKitView<ZVLabel>(layout, QStringLiteral("_outputLabelField"), panel, QRectF(x, kSetupNavY - 24, 50, 18));
    addKitView<ZVMenuButton>(layout, QStringLiteral("_midiOutNavMenuBtn"), panel, QRectF(x + 54, kSetupNavY - 24, 170, 18));
    addKitView<ZVLabel>(layout, QStringLiteral("_midiChannelLabel"), panel, QRectF(x + 240, kSetupNavY, 60, 18));
    addKitView<ZVMenuButton>(layout, QStringLiteral("_midiChNavMenuBtn"), panel, QRectF(x + 304, kSetupNavY, 60, 18));
    addKitView<ZVLabel>(layout, QStringLiteral("_oscIoLabel"), panel, QRectF(x + 380, kSetupNavY, 70, 18));
    addKitView<ZVNumberBox>(layout, QStringLiteral("_oscPortNumBox"), panel, QRectF(x + 454, kSetupNavY, 50, 18));
    addKitView<ZVLabel>(layout, QStringLiteral("_editIoLabel"), panel, QRectF(x, kSetupEditY + 24, 120, 18));
    addKitView<ZVLabel>(layout, QStringLiteral("_editInLabel"), panel, QRectF(x, kSetupEditY, 50, 18));
    addKitView<ZVMenuButton>(layout, QStringLiteral("_midiInEditMenuBtn"), panel, QRectF(x + 54, kSetupEditY, 170, 18));
    addKitView<ZVLabel>(layout, QStringLiteral("_editOutLabel"), panel, QRectF(x, kSetupEditY - 24, 50, 18));
    addKitView<ZVMenuButton>(layout, QStringLiteral("_midiOutEditMenuBtn"), panel, QRectF(x + 54, kSetupEditY - 24, 170, 18));
    addKitView<ZVMenuButton>(layout, QStringLiteral("_midiChEditMenuBtn"), panel, QRectF(x + 304, kSetupEditY, 60, 18));
    addKitView<ZVLabel>(layout, QStringLiteral("_editOscLabel"), panel, QRectF(x + 380, kSetupEditY, 70, 18));
    addKitView<ZVMenuButton>(layout, QStringLiteral("_lpadAbletonCompatMenuBtn"), panel, QRectF(x + 304, kSetupTypeY, 120, 18));
    addKitView<ZVLabel>(layout, QStringLiteral("_notesLabelField"), panel, QRectF(x, kSetupNotesY, 500, 18));
    addKitView<ZVLabel>(layout, QStringLiteral("_promptLabelField"), panel, QRectF(x, kSetupNotesY + 60, 500, 18));
    addKitView<ZVLabel>(layout, QStringLiteral("_controlSetupLabel"), panel, QRectF(x, kSetupCtlLabelY, 200, 18));
    addKitView<ZVButton>(layout, QStringLiteral("_autoLearnBtn"), panel, QRectF(x + 444, kSetupCtlLabelY, 56, 18));
    auto* controls = layout.add<ZVListView>(QStringLiteral("_specEditListView"), panel,
                                            QRectF(x, 40, kSetupDlgWidth - x - 10, kSetupCtlListH),
                                            kZCWidthSizable | kZCHeightSizable);
    controls->setFrame(QRectF(x, 40, kSetupDlgWidth - x - 10, kSetupCtlListH));
    layout.add<QPushButton>(QStringLiteral("_saveButton"), panel, QRectF(kSetupDlgWidth - 180, 8, 80, 24));
    layout.add<QPushButton>(QStringLiteral("_cancelButton"), panel, QRectF(kSetupDlgWidth - 90, 8, 80, 24));
}

// Runs during static initialisation, so the layout is registered before a dialog asks for it by
// name.
const bool kRemoteSetupLayoutRegistered = [] {
    ZCLayouts::registerLayout(QString::fromLatin1(ZCRemoteSetupCtlr::kLayoutName), buildRemoteSetupProto);
    return true;
}();

// The "Add Setup" menu's order; the foot controller comes last and only when enabled.
constexpr uint32_t kSetupAddOrder[] = {20, 21, 1, 18, 19, 22, 23, 24, 16, 9, 10, 2};
// The same number selects the foot controller in makeSpecForSetupType; addableSetupTypes appends
// it to the menu order when the preference is on.
constexpr uint32_t kSetupFootCtlrType = 8;

// A null object and a null character pointer both give a null QString, so callers need only test
// for an empty text.
QString setupQText(String* s) { return s && s->getChars() ? QString::fromUtf8(s->getChars()) : QString(); }

// An event may arrive as a command or as a message, and each class has its own getter, so both are
// tried. Any other kind of event gives null, which handleCtlrLearnFor treats as no answer.
ostrel_base::Object* setupEventValue(ostrel_base::Event* event)
{
    if (auto* command = dynamic_cast<ostrel_base::StandardCommand*>(event)) return command->getValueObject();
    if (auto* message = dynamic_cast<ostrel_base::StandardMessage*>(event)) return message->getValueObject();
    return nullptr;
}

ostrel_base::Object* setupEventArg(ostrel_base::Event* event)
{
    if (auto* command = dynamic_cast<ostrel_base::StandardCommand*>(event)) return command->getArgObject();
    if (auto* message = dynamic_cast<ostrel_base::StandardMessage*>(event)) return message->getArgObject();
    return nullptr;
}

// The spec a new set-up of the type is made of; null for the types that cannot be added.
ControllerSpec* makeSpecForSetupType(ostrel_base::MemoryManager* mm, uint32_t type)
{
    using namespace ostrel_model;
    // Types 5, 6, 11, 13, 14, 15 and 17 are made here although the Add Setup menu does not offer
    // them. A type added to the menu order needs a case here and a row in ControllerSetupType, or
    // addSetupOfType refuses it.
    switch (type) {
    case 1: return GridControllerSpec::create(mm);
    case 2: return OhmControllerSpec::create(mm);
    case 5: return KnobControllerSpec::create(mm, 8, 1, 1, KnobControllerSpec::kMidiForm);
    case 6: return KnobControllerSpec::create(mm, 8, 1, 1, KnobControllerSpec::kOscForm);
    case 8: return BrevaneFootCtlrSpec::create(mm, 8, 1, 1, EventMeta::kControlChange);
    case 9: return TransportCtlrSpec::create(mm, EventMeta::kControlChange);
    case 10: return PushControllerSpec::create(mm);
    case 11: return OscCtlrSpec::create(mm);
    case 13: return TransportCtlrSpec::create(mm, EventMeta::kOsc);
    case 14: return MixerCtlrSpec::create(mm, 4, EventMeta::kControlChange);
    case 15: return MixerCtlrSpec::create(mm, 4, EventMeta::kOsc);
    case 16: return MixerCtlrSpec::create(mm, 8, EventMeta::kControlChange);
    case 17: return MixerCtlrSpec::create(mm, 8, EventMeta::kOsc);
    case 18: return Lpad2ControllerSpec::create(mm);
    case 19: return LpadProControllerSpec::create(mm);
    case 20: return PerfCtlrSpec::create(mm, 8, EventMeta::kControlChange);
    case 21: return GenericCtlrSpec::create(mm, EventMeta::kControlChange);
    case 22: return LpadPro3ControllerSpec::create(mm);
    case 23: return LpadMini3ControllerSpec::create(mm);
    case 24: return LpadXControllerSpec::create(mm);
    default: return nullptr;
    }
}

const char* setupNotesForType(uint32_t type)
{
    // Types without a note return null, and the notes label then stays hidden, as
    // hideAllSpecEditControls left it.
    switch (type) {
    case 1: return "Choose both the MIDI Input and Output for your Launchpad!";
    case 18: return "Choose both the MIDI Input and Output for your Launchpad MkII!";
    case 19: return "Choose the 'Standalone' MIDI Ports for your Launchpad PRO on both Input and Output!";
    case 22: return "Choose the 'LPProMK3 MIDI' Ports for your Launchpad PRO 3 on both Input and Output!";
    case 23: return "Choose the 'LPMiniMK3 MIDI' Ports for your Launchpad Mini 3 on both Input and Output!";
    case 24: return "Choose the 'LPX MIDI' Ports for your Launchpad X on both Input and Output!";
    case 10: return "For both input and output, select the 'User' ports for your Ableton Push.";
    default: return nullptr;
    }
}

} // namespace

ZCRemoteSetupCtlr::ZCRemoteSetupCtlr(ZCMainCtlr* mainCtlr) : ZCController(mainCtlr)
{
    (void)kRemoteSetupLayoutRegistered;
    if (mainCtlr) {
        mainCtlr->setupController(this, 0);
        setParent(mainCtlr);
    }
    ostrel_base::MemoryManager* mm = mainCtlr ? mainCtlr->memoryManagerPtr() : nullptr;
    // Both lists are retained here and released in the destructor. Their entries are counted by
    // hand as well: addSetupOfType retains a set-up before adding it, and readAllSpecs and the
    // destructor release each entry before the list lets go of it.
    allSpecs_ = ArrayList::create(mm, 8);
    allSpecs_->retain();
    specsDeleted_ = ArrayList::create(mm, 2);
    specsDeleted_->retain();

    layout_ = ZCLayouts::load(QString::fromLatin1(kLayoutName));
    dialogPanel_ = layout_->outletAs<ZCLayoutPanel>(QStringLiteral("_dialogPanel"));
    allSpecsListView_ = layout_->outletAs<ZVListView>(QStringLiteral("_allSpecsListView"));
    specEditListView_ = layout_->outletAs<ZVListView>(QStringLiteral("_specEditListView"));
    addSpecMenuBtn_ = layout_->outletAs<ZVMenuButton>(QStringLiteral("_addSpecMenuBtn"));
    deleteSpecButton_ = layout_->outletAs<ZVButton>(QStringLiteral("_deleteSpecButton"));
    // The order matters: inputs, outputs, channels, each as navigation then edit. Even indexes are
    // thus the navigation section and odd ones the edit section, and loadMidiMenus, showIoSection
    // and the tags all count on it.
    const char* menuRoles[] = {"_midiInNavMenuBtn", "_midiInEditMenuBtn", "_midiOutNavMenuBtn",
                               "_midiOutEditMenuBtn", "_midiChNavMenuBtn", "_midiChEditMenuBtn"};
    for (int i = 0; i < 6; ++i)
        midiMenuBtns_[i] = layout_->outletAs<ZVMenuButton>(QString::fromLatin1(menuRoles[i]));
    oscPortNumBox_ = layout_->outletAs<ZVNumberBox>(QStringLiteral("_oscPortNumBox"));
    autoLearnBtn_ = layout_->outletAs<ZVButton>(QStringLiteral("_autoLearnBtn"));
    lpadCompatMenuBtn_ = layout_->outletAs<ZVMenuButton>(QStringLiteral("_lpadAbletonCompatMenuBtn"));
    specNameField_ = layout_->outletAs<QLineEdit>(QStringLiteral("_specNameField"));
    saveButton_ = layout_->outletAs<QPushButton>(QStringLiteral("_saveButton"));
    cancelButton_ = layout_->outletAs<QPushButton>(QStringLiteral("_cancelButton"));

    ZVViewManager& vm = ZVViewManager::instance();
    if (dialogPanel_) {
        dialogPanel_->setWindowFlag(Qt::Tool);
        // Learning is ended only once the close is agreed to. When the user cancels the save
        // question, the false returned keeps the window open.
        dialogPanel_->setCloseHandler([this] {
            const bool close = windowShouldClose();
            if (close) windowWillClose();
            return close;
        });
    }
    if (auto* box = layout_->outletAs<ZVBox>(QStringLiteral("_bgBox"))) {
        box->setBackgroundColor(vm.getColor(QStringLiteral("z3StackBg")));
        box->setDrawBackground(true);
    }
    for (ZVListView* list : {allSpecsListView_, specEditListView_})
        if (list) list->setDelegate(this);
    if (addSpecMenuBtn_) {
        // Each item's tag is the type number itself; it comes back as the value in
        // viewChangedIntValue, which passes it to addSetupOfType.
        auto menu = std::make_shared<ZVMenu>(0, QSizeF(0, 0));
        for (uint32_t type : addableSetupTypes())
            menu->addItemWithTitle(QStringLiteral("Add Setup: %1").arg(nameForSetupType(type)), int32_t(type));
        addSpecMenuBtn_->setZVMenu(menu);
        addSpecMenuBtn_->setTag(kTagAddSpec);
        addSpecMenuBtn_->setLabel(QStringLiteral("Add Setup"));
        // Its items are actions: the button keeps the menu's name as its title, which the empty
        // dialog's prompt refers to.
        addSpecMenuBtn_->setPullDownTitle(QStringLiteral("Add Setup"));
    }
    if (deleteSpecButton_) {
        deleteSpecButton_->setTag(kTagDeleteSpec);
        deleteSpecButton_->setLabel(QStringLiteral("-"));
        deleteSpecButton_->setMode(1);
    }
    // The tags run on from kTagMidiInNav in the order of the array, which lets menuBtnForTag turn
    // a tag into an index by subtraction.
    for (int i = 0; i < 6; ++i)
        if (midiMenuBtns_[i]) midiMenuBtns_[i]->setTag(kTagMidiInNav + i);
    // The tags are the values stored in the set-up: 0 for Omni, 1 to 16 for the channels. Learning
    // converts them to a count from 0 when it builds its request.
    auto channels = std::make_shared<ZVMenu>(0, QSizeF(0, 0));
    channels->addItemWithTitle(QStringLiteral("Omni"), 0);
    for (int32_t ch = 1; ch <= 16; ++ch)
        channels->addItemWithTitle(QString::number(ch), ch);
    // Both channel buttons share this one menu object, so a change made to it would show in both.
    for (int i = 4; i < 6; ++i)
        if (midiMenuBtns_[i]) midiMenuBtns_[i]->setZVMenu(channels);
    loadMidiMenus();
    if (oscPortNumBox_) {
        oscPortNumBox_->setTag(kTagOscPort);
        oscPortNumBox_->setMode(1);
        oscPortNumBox_->setMinValue(float(kMinOscPort));
        oscPortNumBox_->setMaxValue(float(kMaxOscPort));
    }
    if (autoLearnBtn_) {
        autoLearnBtn_->setTag(kTagAutoLearn);
        autoLearnBtn_->setLabel(QStringLiteral("Auto"));
        autoLearnBtn_->setMode(0);
    }
    if (lpadCompatMenuBtn_) {
        // The tags 0 and 1 are stored unchanged as the grid's compatibility mode, and
        // editSpecAtIndex selects by them again.
        auto compat = std::make_shared<ZVMenu>(0, QSizeF(0, 0));
        compat->addItemWithTitle(QStringLiteral("Standard"), 0);
        compat->addItemWithTitle(QStringLiteral("Ableton Compatible"), 1);
        lpadCompatMenuBtn_->setZVMenu(compat);
        lpadCompatMenuBtn_->setTag(kTagLpadCompat);
    }
    // The delegate is set only after the menus and limits are in place, so nothing done to these
    // controls above can reach viewChangedIntValue as if the user had done it.
    for (ZVView* control : std::initializer_list<ZVView*>{addSpecMenuBtn_, deleteSpecButton_, midiMenuBtns_[0],
                                                          midiMenuBtns_[1], midiMenuBtns_[2], midiMenuBtns_[3],
                                                          midiMenuBtns_[4], midiMenuBtns_[5], oscPortNumBox_,
                                                          autoLearnBtn_, lpadCompatMenuBtn_})
        if (control) control->setDelegate(this);
    const std::pair<const char*, const char*> texts[] = {
        {"_inputLabelField", "Input"}, {"_outputLabelField", "Output"}, {"_navInLabel", "Input"},
        {"_editInLabel", "Input"},     {"_editOutLabel", "Output"},     {"_midiChannelLabel", "Channel"},
        {"_oscIoLabel", "OSC Port"},   {"_editOscLabel", "OSC Port"},   {"_controlSetupLabel", "Controls"},
        {"_promptLabelField", "Use the Add Setup menu to add a controller setup."}};
    for (const char* role : kSetupLabelRoles)
        if (ZVLabel* label = labelFor(role)) {
            label->setJustification(0);
            label->setFontAttrKey(QStringLiteral("ZStandardWhiteFont"));
        }
    for (const auto& [role, text] : texts)
        if (ZVLabel* label = labelFor(role)) label->setLabel(QString::fromLatin1(text));
    if (specNameField_) {
        specNameField_->setMaxLength(kMaxNameLength);
        // The textEdited signal comes only from the user's typing and not from setText. Filling
        // the field in editSpecAtIndex therefore does not mark the set-up modified, and the
        // correction made in controlTextDidChange does not call itself again.
        QObject::connect(specNameField_, &QLineEdit::textEdited, specNameField_,
                         [this](const QString& text) { controlTextDidChange(text); });
    }
    if (saveButton_) {
        saveButton_->setText(QStringLiteral("Save"));
        QObject::connect(saveButton_, &QPushButton::clicked, saveButton_, [this] { saveAction(); });
    }
    if (cancelButton_) {
        cancelButton_->setText(QStringLiteral("Close"));
        QObject::connect(cancelButton_, &QPushButton::clicked, cancelButton_, [this] { cancelAction(); });
    }
    if (mainCtlr) subscribeToEvent(ZCMainCtlr::kPortMenuChanged, mainCtlr->uiDomainEid());
    // The edit area starts out empty; run fills it once there is a set-up to show.
    hideAllSpecEditControls();
}

ZCRemoteSetupCtlr::~ZCRemoteSetupCtlr()
{
    if (mainCtlr() && domain()) unsubscribeToEvent(ZCMainCtlr::kPortMenuChanged, mainCtlr()->uiDomainEid());
    // The lists stop asking this object for rows before the layout is taken down, since the data
    // behind those rows is released right after.
    for (ZVListView* list : {allSpecsListView_, specEditListView_})
        if (list) list->setDelegate(nullptr);
    layout_.reset();
    if (lastLearnedEventMeta_) lastLearnedEventMeta_->release();
    if (allSpecs_) {
        for (uint32_t i = 0; i < allSpecs_->size(); ++i)
            if (ostrel_base::Object* spec = allSpecs_->get(i)) spec->release();
        allSpecs_->release();
    }
    // The set-ups deleted in the dialog still hold the reference moved here from allSpecs_, so
    // they are released before the list itself.
    if (specsDeleted_) {
        emptyDeletedSpecs();
        specsDeleted_->release();
    }
}

void ZCRemoteSetupCtlr::emptyDeletedSpecs()
{
    // removeAll is not relied on to drop the references, so each one is released by hand first.
    for (uint32_t i = 0; i < specsDeleted_->size(); ++i)
        if (ostrel_base::Object* spec = specsDeleted_->get(i)) spec->release();
    specsDeleted_->removeAll();
}

QWidget* ZCRemoteSetupCtlr::window() const { return dialogPanel_; }

ZVLabel* ZCRemoteSetupCtlr::labelFor(const char* role) const
{
    return layout_ ? layout_->outletAs<ZVLabel>(QString::fromLatin1(role)) : nullptr;
}

ZVMenuButton* ZCRemoteSetupCtlr::menuBtnForTag(int32_t tag) const
{
    // Covers six consecutive tags; kTagMidiOutNav, the third, gives index 2.
    if (tag >= kTagMidiInNav && tag <= kTagMidiChEdit) return midiMenuBtns_[tag - kTagMidiInNav];
    if (tag == kTagAddSpec) return addSpecMenuBtn_;
    if (tag == kTagLpadCompat) return lpadCompatMenuBtn_;
    return nullptr;
}

std::vector<uint32_t> ZCRemoteSetupCtlr::addableSetupTypes() const
{
    std::vector<uint32_t> types(std::begin(kSetupAddOrder), std::end(kSetupAddOrder));
    // Off unless the preference is set, so the foot controller is normally missing from the Add
    // Setup menu.
    if (ZCMainCtlr::getBooleanPref(QStringLiteral("EnableBrevane"), false)) types.push_back(kSetupFootCtlrType);
    return types;
}

void ZCRemoteSetupCtlr::loadMidiMenus()
{
    ZCMainCtlr* main = mainCtlr();
    if (!main) return;
    // Only the first four buttons carry ports, two for input and two for output. The channel menus
    // behind them are fixed and stay as the constructor made them.
    for (int i = 0; i < 4; ++i) {
        ZVMenuButton* button = midiMenuBtns_[i];
        if (!button) continue;
        const bool input = i < 2;
        std::unique_ptr<ZVMenu> ports = input ? main->externalMidiInputMenu() : main->externalMidiOutputMenu();
        auto menu = std::make_shared<ZVMenu>(0, QSizeF(0, 0));
        // No port chosen is the item of tag 0.
        menu->addItemWithTitle(QStringLiteral("None"), 0);
        // Tags are k + 1, which leaves 0 to the "None" added above. A "None" in the source menu is
        // skipped but uses up its number: None, A, B gives A the tag 2 and B the tag 3. The gap
        // does no harm, because ports are stored by title.
        for (int32_t k = 0; ports && k < ports->numItems(); ++k)
            if (ZVMenuItem* item = ports->itemAtIndex(k); item && item->title() != QLatin1String("None"))
                menu->addItemWithTitle(item->title(), k + 1);
        // The button gets a whole new menu, so the current set-up's ports have to be selected
        // again by name afterwards, as handleEvent does.
        button->setZVMenu(menu);
    }
}

// ---- the window ----

void ZCRemoteSetupCtlr::run()
{
    // The files are read only while the list is empty. Set-ups edited or added but not saved
    // therefore survive hiding the window and opening it again.
    if (allSpecs_->size() == 0) readAllSpecs();
    reloadSpecList();
    if (allSpecs_->size() > 0) {
        if (allSpecsListView_) allSpecsListView_->selectItemAtIndex(0);
        editSpecAtIndex(0);
    } else {
        // Index -1 names no set-up: it clears the control rows and leaves the edit controls
        // hidden.
        editSpecAtIndex(-1);
    }
    updateDeleteButton();
    if (dialogPanel_) {
        dialogPanel_->show();
        dialogPanel_->raise();
    }
    windowVisible_ = true;
}

void ZCRemoteSetupCtlr::stop()
{
    // Learning ends first, so its request is withdrawn before the dispatcher hears that the dialog
    // has closed.
    cancelAnyCtlrLearn();
    sendToDispatcher(kCtlrSetupDialogDidClose, nullptr, nullptr);
    if (dialogPanel_) dialogPanel_->hide();
    windowVisible_ = false;
}

void ZCRemoteSetupCtlr::cancelAction()
{
    // Hides the window without the save question. Edits stay in the working copies, and a modified
    // set-up keeps its mark for the next time the dialog is run.
    cancelAnyCtlrLearn();
    emptyDeletedSpecs();
    result_ = 0;
    if (dialogPanel_) dialogPanel_->hide();
    windowVisible_ = false;
}

// checkSaveCurrSpec answers true when the user wants to stay, hence the negation.
bool ZCRemoteSetupCtlr::windowShouldClose() { return !checkSaveCurrSpec(); }

void ZCRemoteSetupCtlr::windowWillClose()
{
    cancelAnyCtlrLearn();
    windowVisible_ = false;
}

// Learning does not go on while the user works in another window; a control moved there would
// otherwise be taken as the answer.
void ZCRemoteSetupCtlr::windowDidResignKey() { cancelAnyCtlrLearn(); }

void ZCRemoteSetupCtlr::controlTextDidChange(const QString& text)
{
    if (!specNameField_) return;
    // The text is reduced to characters fit for a file name and cut to the length limit, also when
    // it was pasted.
    const QString safe = ostrel_views::ZCController::filenameSafeStringFor(text).left(kMaxNameLength);
    if (safe != text) {
        // Setting the text moves the cursor to the end, so its place is kept and put back. It is
        // limited to the new length: with the cursor at 5 and only 4 characters left it goes to 4.
        const int cursor = specNameField_->cursorPosition();
        specNameField_->setText(safe);
        specNameField_->setCursorPosition(std::min(cursor, int(safe.size())));
    }
    // Only the mark is set here. The typed name stays in the field until updateCurrSpecInMemory
    // copies it into the set-up.
    setCurrSpecModified();
}

// ---- the set-ups ----

ControllerSpec* ZCRemoteSetupCtlr::currSpec() const
{
    // Index -1 and an index past the end both give null, so callers need a single check to cover
    // "nothing selected".
    if (currSpecIndex_ < 0 || uint32_t(currSpecIndex_) >= allSpecs_->size()) return nullptr;
    return ControllerSpec::cast(allSpecs_->get(uint32_t(currSpecIndex_)));
}

void ZCRemoteSetupCtlr::setCurrSpecModified()
{
    ControllerSpec* spec = currSpec();
    if (!spec) return;
    // This mark drives two things: the Save button is visible while it is set, and
    // checkSaveCurrSpec asks its question only then.
    spec->setModified(1);
    if (saveButton_) saveButton_->setVisible(true);
}

void ZCRemoteSetupCtlr::clearCurrSpecModified()
{
    if (ControllerSpec* spec = currSpec()) spec->setModified(0);
    // The button is hidden even when no set-up is current, since there is then nothing to save.
    if (saveButton_) saveButton_->setVisible(false);
}

void ZCRemoteSetupCtlr::readAllSpecs()
{
    // The old entries are released before the list is emptied, because afterwards there would be
    // no pointers left to release them by.
    for (uint32_t i = 0; i < allSpecs_->size(); ++i)
        if (ostrel_base::Object* spec = allSpecs_->get(i)) spec->release();
    allSpecs_->removeAll();
    ostrel_model::CadmoFileUtils::readAllCtlrSpecs(memoryManager(), allSpecs_);
    if (ZVLabel* prompt = labelFor("_promptLabelField")) prompt->setVisible(allSpecs_->size() == 0);
}

ControllerSpec* ZCRemoteSetupCtlr::setupForName(const QString& name) const
{
    // Returns the first match, compared exactly and with case. newUniqueNameForSetupType uses it
    // to find out whether a name is taken.
    for (uint32_t i = 0; i < allSpecs_->size(); ++i)
        if (auto* spec = ControllerSpec::cast(allSpecs_->get(i)); spec && setupQText(spec->getName()) == name)
            return spec;
    return nullptr;
}

QString ZCRemoteSetupCtlr::nameForSetupType(uint32_t type)
{
    const ControllerSetupType* row = ControllerSetupType::find(type);
    return row ? QString::fromUtf8(row->displayName) : QString();
}

QString ZCRemoteSetupCtlr::fileNameForSetupType(uint32_t type)
{
    const ControllerSetupType* row = ControllerSetupType::find(type);
    return row ? QString::fromUtf8(row->fileStem) : QString();
}

QString ZCRemoteSetupCtlr::newUniqueNameForSetupType(uint32_t type) const
{
    const QString stem = fileNameForSetupType(type);
    // Takes the lowest free number: with "stem_1" and "stem_3" in the list the new name is
    // "stem_2". The loop ends because the list holds a finite number of names.
    for (int n = 1;; ++n) {
        const QString name = QStringLiteral("%1_%2").arg(stem).arg(n);
        if (!setupForName(name)) return name;
    }
}

bool ZCRemoteSetupCtlr::ctlrExistsWithOscPortNum(uint32_t port) const
{
    for (uint32_t i = 0; i < allSpecs_->size(); ++i)
        if (auto* spec = ControllerSpec::cast(allSpecs_->get(i)); spec && spec->getOscPortNum() == port) return true;
    return false;
}

uint32_t ZCRemoteSetupCtlr::nextOscPortNum() const
{
    // The lowest port in the range that no set-up in the list uses. When all are taken the last
    // one is handed out again.
    for (uint32_t port = kFirstOscPort; port <= kMaxOscPort; ++port)
        if (!ctlrExistsWithOscPortNum(port)) return port;
    return kMaxOscPort;
}

ControllerSpec* ZCRemoteSetupCtlr::addSetupOfType(uint32_t type)
{
    const ControllerSetupType* row = ControllerSetupType::find(type);
    ControllerSpec* spec = row ? makeSpecForSetupType(memoryManager(), type) : nullptr;
    // A type without a row, or one that makeSpecForSetupType does not know, is logged and leaves
    // the list and the current set-up as they were.
    if (!spec) {
        error("ZCRemoteSetupCtlr addSetupOfType: no setup of type %d\n", int(type));
        return nullptr;
    }
    // Learning belongs to the set-up edited until now, so it ends before another one becomes
    // current.
    cancelAnyCtlrLearn();
    if (ZVLabel* prompt = labelFor("_promptLabelField")) prompt->hide();
    // Held in a variable so that the bytes are still there when String::create reads them below.
    const QByteArray name = newUniqueNameForSetupType(type).toUtf8();
    // The port is chosen before the set-up joins the list, so only the others count as taken.
    // Types whose row does not ask for a port keep what their class gave them.
    if (row->assignsOscPort) spec->setOscPortNum(nextOscPortNum());
    spec->setName(String::create(memoryManager(), name.constData()));
    // Every set-up gets an identity of its own (the application's "uuid" preference names the
    // installation, not a set-up).
    const std::string fresh = ostrel_model::makeSetupUuid();
    spec->setUuid(String::create(memoryManager(), fresh.c_str()));
    spec->setSetupType(type);
    // This is the reference that belongs to allSpecs_; deleteCurrSpec moves it on, and the
    // destructor or a new reading of the files releases it.
    spec->retain();
    allSpecs_->add(spec);
    reloadSpecList();
    const int32_t index = int32_t(allSpecs_->size()) - 1;
    // While the flag is set, itemSelectedInListView ignores the selection. It would otherwise be
    // handled as a pick by the user and could raise the save question; the switch is made by
    // editSpecAtIndex below instead.
    selecting_ = true;
    if (allSpecsListView_) allSpecsListView_->selectItemAtIndex(index);
    selecting_ = false;
    editSpecAtIndex(index);
    // Comes after editSpecAtIndex, since the mark goes to the current set-up, which is the new one
    // only from then on. The Save button appears at once because no file exists for it yet.
    setCurrSpecModified();
    return spec;
}

bool ZCRemoteSetupCtlr::nameIsUnique(const QString& name, ControllerSpec* spec) const
{
    for (uint32_t i = 0; i < allSpecs_->size(); ++i) {
        auto* other = ControllerSpec::cast(allSpecs_->get(i));
        // The set-up itself is left out of the comparison, so keeping its own name does not count
        // as a clash.
        if (other && other != spec && setupQText(other->getName()) == name) return false;
    }
    return true;
}

bool ZCRemoteSetupCtlr::checkCurrSpecNameIsUnique()
{
    ControllerSpec* spec = currSpec();
    if (!spec || !specNameField_) return false;
    // Tests the text in the field and not the stored name, which may still be the old one. Without
    // a current set-up or a field the answer is false, and no message is shown.
    if (nameIsUnique(specNameField_->text(), spec)) return true;
    if (mainCtlr())
        mainCtlr()->showInfoMessage(QStringLiteral("Each controller must have a unique name!"),
                                    QStringLiteral("Controller Setup Error"));
    return false;
}

void ZCRemoteSetupCtlr::updateCurrSpecInMemory()
{
    ControllerSpec* spec = currSpec();
    if (!spec || !specNameField_) return;
    const QString text = specNameField_->text();
    // An empty field keeps the name the set-up has.
    if (text.isEmpty()) return;
    const QByteArray name = text.toUtf8();
    spec->setName(String::create(memoryManager(), name.constData()));
}

void ZCRemoteSetupCtlr::saveAction()
{
    // A name already used by another set-up stops the save before anything is written;
    // checkCurrSpecNameIsUnique has then told the user.
    if (!currSpec() || !checkCurrSpecNameIsUnique()) return;
    saveCurrSpecToFile();
}

bool ZCRemoteSetupCtlr::saveCurrSpecToFile()
{
    ControllerSpec* spec = currSpec();
    if (!spec) return false;
    // The name is copied from the field first, so that the file and the clone sent on both carry
    // it.
    updateCurrSpecInMemory();
    const bool written = saveSpecToFile(spec);
    // The running set-up follows the dialog even when its file could not be written.
    updateRunningCtlrSpec(spec);
    // After a failed write the mark and the Save button stay, so the user can try again.
    if (written) clearCurrSpecModified();
    if (mainCtlr()) mainCtlr()->updateOscPortsMenu();
    // The list is rebuilt to show a changed name, and the selection is then set again under the
    // guard so that it is not handled as a new pick.
    const int32_t index = currSpecIndex_;
    reloadSpecList();
    selecting_ = true;
    if (allSpecsListView_ && index >= 0) allSpecsListView_->selectItemAtIndex(index);
    selecting_ = false;
    return written;
}

bool ZCRemoteSetupCtlr::saveSpecToFile(ControllerSpec* spec)
{
    if (!spec) return false;
    std::string why;
    // On failure the reason comes back in why. The path is fetched only for the message and is
    // null when there is no folder to write to.
    if (ostrel_model::CadmoFileUtils::saveCtlrSpec(memoryManager(), spec, &why)) return true;
    String* path = ostrel_model::CadmoFileUtils::ctlrSpecPath(memoryManager(), spec);
    const QString file = path ? setupQText(path) : QStringLiteral("(no controller set-ups folder)");
    if (mainCtlr())
        mainCtlr()->showInfoMessage(QStringLiteral("The controller setup could not be saved to %1: %2")
                                        .arg(file, QString::fromStdString(why)),
                                    QStringLiteral("Controller Setup Error"));
    return false;
}

void ZCRemoteSetupCtlr::updateRunningCtlrSpec(ControllerSpec* spec)
{
    if (!spec) return;
    // The receiver gets a clone, so later edits in the dialog do not touch the running set-up
    // until the next save.
    sendToDispatcher(kRmUpdateRunningCtlrSpec, nullptr, spec->clone());
}

void ZCRemoteSetupCtlr::cancelRemoteSpecChanges()
{
    cancelAnyCtlrLearn();
    emptyDeletedSpecs();
}

bool ZCRemoteSetupCtlr::checkSaveCurrSpec()
{
    ControllerSpec* spec = currSpec();
    // Returns true only when the user chose to stay with this set-up; callers must then drop what
    // they were about to do. An unmodified set-up raises no question.
    if (!spec || !spec->isModified()) return false;
    if (specNameField_ && !nameIsUnique(specNameField_->text(), spec)) {
        checkCurrSpecNameIsUnique();
        return false;
    }
    // Made at the first question and kept for later ones.
    if (!quitChanges_) quitChanges_ = std::make_unique<ZCQuitChangesCtlr>();
    quitChanges_->setTitle(QStringLiteral("Save Changes to Controller Setup"));
    const QString name = specNameField_ ? specNameField_->text() : setupQText(spec->getName());
    const int32_t answer = quitChanges_->runModalWithMessage(QStringLiteral("Save changes to %1?").arg(name), 0);
    if (answer == ZCQuitChangesCtlr::kCancel) {
        // In the list the picked row may already be highlighted, so the highlight is put back on
        // the current set-up, under the guard so that it does not start another switch.
        selecting_ = true;
        if (allSpecsListView_) allSpecsListView_->selectItemAtIndex(currSpecIndex_);
        selecting_ = false;
        return true;
    }
    // Declining to save does not throw the edits away. The typed name is taken over in memory and
    // the modified mark stays, so the question comes again the next time the set-up is left.
    if (answer == ZCQuitChangesCtlr::kSave)
        saveCurrSpecToFile();
    else
        updateCurrSpecInMemory();
    return false;
}

void ZCRemoteSetupCtlr::checkDeleteCurrSpec()
{
    ControllerSpec* spec = currSpec();
    if (!spec || !mainCtlr()) return;
    const int32_t answer = mainCtlr()->showConfirmMessage(
        QStringLiteral("Delete Controller: %1").arg(setupQText(spec->getName())), QStringLiteral("Delete Controller"));
    // The answer 0 is the one that confirms; any other leaves the set-up alone.
    if (answer == 0) deleteCurrSpec();
}

void ZCRemoteSetupCtlr::deleteCurrSpec()
{
    ControllerSpec* spec = currSpec();
    if (!spec) return;
    // Must run while the set-up is still current, because it ends a learning that refers to its
    // controls.
    cancelAnyCtlrLearn();
    // Refused (logged) for a file outside the set-ups folder.
    ostrel_model::CadmoFileUtils::deleteCtlrSpecFile(memoryManager(), spec);
    String* name = spec->getName();
    // The dispatcher is told by name and gets a copy of the string; a set-up without a name is
    // reported with no argument.
    sendToDispatcher(kRmDeleteRemoteCtlr, name ? String::create(memoryManager(), name->getChars()) : nullptr, nullptr);
    if (mainCtlr()) mainCtlr()->updateOscPortsMenu();
    // The list's reference moves to the deleted list.
    specsDeleted_->add(spec);
    // From here until editSpecAtIndex runs, currSpecIndex_ may name the following set-up or none
    // at all, so nothing in between may work on the current set-up.
    allSpecs_->removeAt(uint32_t(currSpecIndex_));
    reloadSpecList();
    // The last remaining set-up becomes current, whichever one was deleted: of three, deleting the
    // first leaves two, and index 1 is edited next.
    if (allSpecs_->size() > 0) {
        const int32_t last = int32_t(allSpecs_->size()) - 1;
        selecting_ = true;
        if (allSpecsListView_) allSpecsListView_->selectItemAtIndex(last);
        selecting_ = false;
        editSpecAtIndex(last);
    } else {
        currSpecIndex_ = -1;
        editSpecAtIndex(-1);
    }
    updateDeleteButton();
}

void ZCRemoteSetupCtlr::updateDeleteButton()
{
    if (deleteSpecButton_) deleteSpecButton_->setVisible(allSpecs_->size() > 0);
}

void ZCRemoteSetupCtlr::hideAllSpecEditControls()
{
    // The roles are compared as strings, since comparing the character pointers would not compare
    // the text. The prompt is left out because its visibility depends on whether there are
    // set-ups, not on which one is edited.
    for (const char* role : kSetupLabelRoles)
        if (ZVLabel* label = labelFor(role); label && std::string(role) != "_promptLabelField") label->hide();
    for (ZVMenuButton* button : midiMenuBtns_)
        if (button) button->hide();
    for (QWidget* w : std::initializer_list<QWidget*>{oscPortNumBox_, autoLearnBtn_, lpadCompatMenuBtn_, specNameField_,
                                                      saveButton_, specEditListView_})
        if (w) w->hide();
}

void ZCRemoteSetupCtlr::showIoSection(uint32_t ioType, bool nav, bool showLabel)
{
    // Type 2 is a section with an OSC port and type 1 one with MIDI ports; any other type shows
    // nothing and the section stays hidden.
    if (ioType == 2) {
        if (oscPortNumBox_) oscPortNumBox_->show();
        if (ZVLabel* label = labelFor(nav ? "_oscIoLabel" : "_editOscLabel")) label->show();
        // One port box serves both sections.
        if (!nav && oscPortNumBox_) oscPortNumBox_->setFrame(QRectF(kSetupEditX + 454, kSetupEditY, 50, 18));
        return;
    }
    if (ioType != 1) return;
    // Picks input and output of one section from the shared array: 0 and 2 for navigation, 1 and 3
    // for edit.
    const int base = nav ? 0 : 1;
    for (int i : {base, base + 2})
        if (midiMenuBtns_[i]) midiMenuBtns_[i]->show();
    if (nav) {
        if (ZVLabel* l = labelFor("_inputLabelField")) l->show();
        if (ZVLabel* l = labelFor("_outputLabelField")) l->show();
    } else {
        if (ZVLabel* l = labelFor("_editInLabel")) l->show();
        if (ZVLabel* l = labelFor("_editOutLabel")) l->show();
        // The edit section's channel menu comes with its ports. The navigation one is decided in
        // editSpecAtIndex, by whether the set-up uses a channel.
        if (midiMenuBtns_[5]) midiMenuBtns_[5]->show();
    }
    (void)showLabel;
}

void ZCRemoteSetupCtlr::selectMenuTitle(ZVMenuButton* button, String* name)
{
    if (!button) return;
    const QString title = setupQText(name);
    ZVMenu* menu = button->getZVMenu();
    // A stored port that is not in the menu now, for instance because the device is unplugged, is
    // shown as "None". The name in the set-up is not touched here, so the port is selected again
    // once it reappears in the menu.
    if (title.isEmpty() || !menu || !menu->itemWithTitle(title))
        button->selectItemWithTag(0);
    else
        button->selectItemWithTitle(title);
}

void ZCRemoteSetupCtlr::editSpecAtIndex(int32_t index)
{
    // Both calls come before the new index is set: learning ends for the set-up being left, and
    // all controls are hidden so that only those the new one uses have to be shown.
    cancelAnyCtlrLearn();
    hideAllSpecEditControls();
    ControllerSpec* spec =
        index >= 0 && uint32_t(index) < allSpecs_->size() ? ControllerSpec::cast(allSpecs_->get(uint32_t(index))) : nullptr;
    // The keys are cleared before the list reloads, so it finds no rows to ask for.
    if (!spec) {
        currSpecIndex_ = -1;
        keys_.clear();
        if (specEditListView_) specEditListView_->reload();
        return;
    }
    // Set before the controls are filled, because reloadControlList and the rows it causes to be
    // made read the set-up through currSpec.
    currSpecIndex_ = index;
    if (ZVLabel* prompt = labelFor("_promptLabelField")) prompt->hide();
    if (saveButton_) saveButton_->setVisible(spec->isModified() != 0);
    if (specNameField_) {
        specNameField_->setText(setupQText(spec->getName()));
        specNameField_->show();
    }
    if (ZVLabel* type = labelFor("_specTypeLabel")) {
        type->setLabel(nameForSetupType(spec->getSetupType()));
        type->show();
    }
    // Two boxes for one port: the edit section's place is only taken when it shows the port.
    if (oscPortNumBox_) oscPortNumBox_->setFrame(QRectF(kSetupEditX + 454, kSetupNavY, 50, 18));
    // Mode 0 has a single section, shown without a heading. Other modes have two, headed
    // "Controls" and "Keys" in mode 3 and "Nav" and "Edit" in the rest.
    const uint32_t ioMode = spec->getIoMode();
    if (ioMode == 0) {
        showIoSection(spec->getNavIoType(), true, false);
    } else {
        ZVLabel* nav = labelFor("_navIoLabel");
        ZVLabel* edit = labelFor("_editIoLabel");
        if (nav) {
            nav->setLabel(ioMode == 3 ? QStringLiteral("Controls") : QStringLiteral("Nav"));
            nav->show();
        }
        if (edit) {
            edit->setLabel(ioMode == 3 ? QStringLiteral("Keys") : QStringLiteral("Edit"));
            edit->show();
        }
        showIoSection(spec->getNavIoType(), true, true);
        showIoSection(spec->getEditIoType(), false, true);
    }
    const uint32_t type = spec->getSetupType();
    // The compatibility mode belongs to the classic grid's own class only.
    auto* grid = dynamic_cast<ostrel_model::GridControllerSpec*>(spec);
    // The cast above also accepts classes derived from the grid, so the type code is compared as
    // well before the menu is shown.
    const bool classicGrid = grid && grid->getTypeCode() == ostrel_model::GridControllerSpec::kTypeCode;
    if ((type == 1 || type == 18) && lpadCompatMenuBtn_ && grid) {
        lpadCompatMenuBtn_->selectItemWithTag(int32_t(grid->getCompatMode()));
        lpadCompatMenuBtn_->setVisible(classicGrid);
    }
    if (const char* notes = setupNotesForType(type)) {
        if (ZVLabel* label = labelFor("_notesLabelField")) {
            label->setLabel(QString::fromLatin1(notes));
            label->show();
        }
    }
    const bool channel = spec->usesMidiChannel() == 1;
    if (midiMenuBtns_[4]) midiMenuBtns_[4]->setVisible(channel);
    if (ZVLabel* label = labelFor("_midiChannelLabel")) label->setVisible(channel);
    const bool controls = spec->hasControlSetup() == 1;
    if (ZVLabel* label = labelFor("_controlSetupLabel")) label->setVisible(controls);
    if (specEditListView_) specEditListView_->setVisible(controls);
    if (autoLearnBtn_) autoLearnBtn_->setVisible(controls);
    // The menus and the port are filled even when they are hidden for this set-up, so no value of
    // the set-up edited before is left in them.
    selectMenuTitle(midiMenuBtns_[0], spec->getMidiInputName(0));
    selectMenuTitle(midiMenuBtns_[1], spec->getMidiInputName(1));
    selectMenuTitle(midiMenuBtns_[2], spec->getMidiOutputName(0));
    selectMenuTitle(midiMenuBtns_[3], spec->getMidiOutputName(1));
    if (midiMenuBtns_[4]) midiMenuBtns_[4]->selectItemWithTag(int32_t(spec->getMidiChannel(0)));
    if (midiMenuBtns_[5]) midiMenuBtns_[5]->selectItemWithTag(int32_t(spec->getMidiChannel(1)));
    if (oscPortNumBox_) {
        oscPortNumBox_->setIntValue(int32_t(spec->getOscPortNum()));
        oscPortNumBox_->update();
    }
    // Comes last, since it makes the control rows from the set-up that has just become current.
    reloadControlList();
}

void ZCRemoteSetupCtlr::reloadSpecList()
{
    if (!allSpecsListView_) return;
    allSpecsListView_->layoutScrollViewAndScrollerWithFrame(QRectF(QPointF(0, 0), QSizeF(allSpecsListView_->size())));
    allSpecsListView_->reload();
}

void ZCRemoteSetupCtlr::reloadControlList()
{
    // keys_ is a copy of the set-up's event keys in list order: row i edits keys_[i], and
    // rowForKey goes the other way. It stays empty for a set-up without controls of its own, and
    // must be filled before the list reloads, because numRowsForListView answers from it.
    keys_.clear();
    ControllerSpec* spec = currSpec();
    if (spec && spec->hasControlSetup() == 1)
        if (ostrel_base::ParamValueArray* keys = spec->getEventKeys())
            for (uint32_t i = 0; i < keys->getCount(); ++i)
                keys_.push_back(keys->getValue(i).getInt());
    if (!specEditListView_) return;
    specEditListView_->layoutScrollViewAndScrollerWithFrame(QRectF(QPointF(0, 0), QSizeF(specEditListView_->size())));
    specEditListView_->reload();
}

int ZCRemoteSetupCtlr::controlRowCount() const
{
    return specEditListView_ ? specEditListView_->numberOfListItems() : 0;
}

ZVControlListItem* ZCRemoteSetupCtlr::controlRow(int row) const
{
    // Asking for a row that has not been made yet can cause the list to make it, so loops over all
    // rows should not use this.
    return specEditListView_ ? qobject_cast<ZVControlListItem*>(specEditListView_->listItemAtIndex(row)) : nullptr;
}

ZVControlListItem* ZCRemoteSetupCtlr::rowForKey(int32_t key) const
{
    // Null when the key is not among the current rows, or when its row cannot be had; callers have
    // to check.
    for (size_t i = 0; i < keys_.size(); ++i)
        if (keys_[i] == key) return controlRow(int(i));
    return nullptr;
}

// ---- the lists ----

int32_t ZCRemoteSetupCtlr::numRowsForListView(ZVView* list)
{
    if (list == allSpecsListView_) return int32_t(allSpecs_->size());
    if (list == specEditListView_) return int32_t(keys_.size());
    return 0;
}

float ZCRemoteSetupCtlr::heightForRow(int32_t, ZVView* list)
{
    return list == allSpecsListView_ ? kSetupRowHeight : kControlRowHeight;
}

ZVView* ZCRemoteSetupCtlr::listItemForRow(int32_t row, ZVView* list)
{
    // Rows outside the data give null in both lists. The list can ask for a row while the set-ups
    // are being changed, so the bounds are checked against the data as it stands.
    if (row < 0) return nullptr;
    if (list == allSpecsListView_) {
        auto* spec = uint32_t(row) < allSpecs_->size() ? ControllerSpec::cast(allSpecs_->get(uint32_t(row))) : nullptr;
        if (!spec) return nullptr;
        auto* item = new ZVSimpleListItem(QRectF(0, 0, list->width(), kSetupRowHeight), nullptr);
        item->setTitle(setupQText(spec->getName()));
        item->layoutView();
        QFont font = item->titleField() ? item->titleField()->font() : QFont();
        font.setBold(true);
        font.setPointSize(12);
        item->setItemFont(font);
        item->setItemTextColor(Qt::white);
        return item;
    }
    ControllerSpec* spec = currSpec();
    if (list != specEditListView_ || !spec || size_t(row) >= keys_.size()) return nullptr;
    const int32_t key = keys_[size_t(row)];
    // The row carries its key, and its later reports are resolved through that key in editedMetaOf
    // and not through its position.
    auto* item = new ZVControlListItem(QRectF(0, 0, list->width(), kControlRowHeight), nullptr);
    item->setKey(key);
    item->setTitle(setupQText(spec->descriptionForKey(uint32_t(key))));
    item->setControlType(int32_t(spec->controlTypeForKey(uint32_t(key))));
    item->layoutView();
    updateItem(item, spec->getEventMeta(uint32_t(key)));
    if (key == learnKey_) item->setLearnBtn();
    return item;
}

void ZCRemoteSetupCtlr::updateItem(ZVControlListItem* item, EventMeta* meta)
{
    if (!item) return;
    if (auto* osc = dynamic_cast<OscEventMeta*>(meta)) {
        // An OSC description can also be unassigned. It then stays in OSC mode, with no address
        // and the type "none", so the control remains an OSC one.
        const bool on = osc->getEventType() == EventMeta::kOsc;
        item->setOscAddr(on ? setupQText(osc->getAddress()) : QString());
        item->setMode(ZVControlListItem::kModeOsc, on ? ZVControlListItem::kTypeOscFloat : ZVControlListItem::kTypeNone);
        return;
    }
    auto* midi = dynamic_cast<MidiEventMeta*>(meta);
    // A control without any description is shown as an unassigned MIDI one.
    if (!midi) {
        item->setMode(ZVControlListItem::kModeMidi, ZVControlListItem::kTypeNone);
        return;
    }
    int32_t type = ZVControlListItem::kTypeNone;
    switch (midi->getEventType()) {
    case EventMeta::kControlChange: type = ZVControlListItem::kTypeMidiCc; break;
    case EventMeta::kProgramChange: type = ZVControlListItem::kTypeMidiProgChg; break;
    case EventMeta::kNote: type = ZVControlListItem::kTypeMidiNote; break;
    default: break;
    }
    // The number is passed on only for the three types that have one: controller, program or note.
    // An unassigned control leaves the row's number alone.
    if (type != ZVControlListItem::kTypeNone) item->setMidiDataNum(midi->getNumber());
    item->setMidiOnString(setupQText(midi->getOnBytes()));
    item->setMidiOffString(setupQText(midi->getOffBytes()));
    item->setMode(ZVControlListItem::kModeMidi, type);
}

void ZCRemoteSetupCtlr::itemSelectedInListView(ZVView* view, ZVView* list)
{
    // Selections made by the code itself are ignored, and so are those in the control list.
    if (list != allSpecsListView_ || selecting_ || !allSpecsListView_) return;
    auto* item = qobject_cast<ZVListItem*>(view);
    // The index is taken before the save question, because saving reloads the list and the row
    // given here may be gone by then.
    const int32_t index = item ? allSpecsListView_->indexOfListItem(item) : -1;
    // Picking the current set-up again does nothing; filling the edit area anew would lose a name
    // typed but not yet copied.
    if (index < 0 || index == currSpecIndex_) return;
    if (checkSaveCurrSpec()) return;
    editSpecAtIndex(index);
}

// ---- dialog controls ----

void ZCRemoteSetupCtlr::storeMidiPortName(int32_t tag, const QString& title)
{
    ControllerSpec* spec = currSpec();
    if (!spec) return;
    // "No port" is stored as a null name and never as the text "None", so the menu's wording does
    // not get into the set-up.
    String* name = title.isEmpty() || title == QLatin1String("None")
                       ? nullptr
                       : String::create(memoryManager(), title.toUtf8().constData());
    // Slot 0 holds the navigation port and slot 1 the edit port, for inputs and outputs alike.
    switch (tag) {
    case kTagMidiInNav: spec->setMidiInputName(0, name); break;
    case kTagMidiInEdit: spec->setMidiInputName(1, name); break;
    case kTagMidiOutNav: spec->setMidiOutputName(0, name); break;
    case kTagMidiOutEdit: spec->setMidiOutputName(1, name); break;
    default: break;
    }
}

void ZCRemoteSetupCtlr::viewChangedIntValue(int32_t tag, int32_t value)
{
    ControllerSpec* spec = currSpec();
    // These three tags are handled first because adding must work while no set-up is current. The
    // controls in the second switch edit the current set-up and need one.
    switch (tag) {
    case kTagAddSpec:
        addSetupOfType(uint32_t(value));
        updateDeleteButton();
        return;
    case kTagDeleteSpec:
        // Only the value 1 asks for the deletion; another value reported by the button is ignored.
        if (value == 1) checkDeleteCurrSpec();
        return;
    case kTagAutoLearn:
        if (value)
            startAutoLearn();
        else
            cancelAnyCtlrLearn();
        return;
    default: break;
    }
    if (!spec) return;
    switch (tag) {
    case kTagMidiInNav:
    case kTagMidiInEdit:
    case kTagMidiOutNav:
    case kTagMidiOutEdit:
        storeMidiPortName(tag, menuBtnForTag(tag) ? menuBtnForTag(tag)->selectedItemTitle() : QString());
        break;
    // Limited to what the channel menu offers: 0 for Omni and 1 to 16.
    case kTagMidiChNav: spec->setMidiChannel(0, uint32_t(std::clamp(value, 0, 16))); break;
    case kTagMidiChEdit: spec->setMidiChannel(1, uint32_t(std::clamp(value, 0, 16))); break;
    case kTagOscPort:
        // A port outside the range is not taken: the box goes back to the set-up's port.
        if (value < int32_t(kMinOscPort) || value > int32_t(kMaxOscPort)) {
            if (oscPortNumBox_) oscPortNumBox_->setIntValue(int32_t(spec->getOscPortNum()));
            return;
        }
        spec->setOscPortNum(uint32_t(value));
        break;
    case kTagLpadCompat:
        // The type code is checked first, since the cast below it does no check of its own.
        if (spec->getTypeCode() == ostrel_model::GridControllerSpec::kTypeCode)
            static_cast<ostrel_model::GridControllerSpec*>(spec)->setCompatMode(uint32_t(value));
        break;
    default: return;
    }
    // Reached only when a value was taken over; a refused port and an unknown tag return earlier
    // and leave the mark alone.
    setCurrSpecModified();
}

void ZCRemoteSetupCtlr::viewChangedObjectValue(int32_t tag, int32_t index, const QVariant&, int32_t, uint32_t)
{
    // Only the four port buttons are handled here. Their tags are consecutive, and the channel
    // tags that follow them fall outside the range.
    if (tag < kTagMidiInNav || tag > kTagMidiOutEdit) return;
    ZVMenuButton* button = menuBtnForTag(tag);
    // The index reported is looked up as a tag in the button's menu. When no item has it, the
    // empty title below stores "no port".
    ZVMenuItem* item = button && button->getZVMenu() ? button->getZVMenu()->itemWithTag(index) : nullptr;
    if (!currSpec()) return;
    storeMidiPortName(tag, item ? item->title() : QString());
    setCurrSpecModified();
}

// ---- control rows ----

// The description a control row edits; the set-up is marked modified once a row reports.
EventMeta* ZCRemoteSetupCtlr::editedMetaOf(ZVView* view, ZVControlListItem** row)
{
    auto* item = qobject_cast<ZVControlListItem*>(view);
    if (!item) return nullptr;
    setCurrSpecModified();
    ControllerSpec* spec = currSpec();
    const uint32_t key = uint32_t(item->key());
    // The description is looked up afresh for each report, because learning or a change of type
    // may have replaced the object the row was filled from.
    EventMeta* meta = spec ? spec->getEventMeta(key) : nullptr;
    if (!meta) error("ZCRemoteSetupCtlr no spec for key: %d\n", int(key));
    if (row) *row = item;
    return meta;
}

void ZCRemoteSetupCtlr::viewChangedIntValueListItem(int32_t tag, int32_t value, ZVView* view)
{
    ZVControlListItem* item = nullptr;
    EventMeta* meta = editedMetaOf(view, &item);
    if (!meta) return;
    ControllerSpec* spec = currSpec();
    const uint32_t key = uint32_t(item->key());
    auto* midi = dynamic_cast<MidiEventMeta*>(meta);
    auto* osc = dynamic_cast<OscEventMeta*>(meta);
    ostrel_base::MemoryManager* mm = memoryManager();
    switch (tag) {
    case ZVControlListItem::kTagLearn:
        if (value)
            startCtlrLearnForItem(item);
        else
            cancelAnyCtlrLearn();
        return;
    case ZVControlListItem::kTagMidiData:
        // Only notes, controllers and program changes carry a number, and it is held to the MIDI
        // range 0 to 127: a typed 200 is stored as 127. For other descriptions the report is
        // dropped.
        if (midi && (midi->getEventType() == EventMeta::kNote || midi->getEventType() == EventMeta::kControlChange ||
                     midi->getEventType() == EventMeta::kProgramChange))
            midi->setNumber(std::clamp(value, 0, 127));
        return;
    case ZVControlListItem::kTagType:
        // A change of type puts a new description in the set-up instead of altering the old one,
        // since MIDI and OSC controls are described by different classes.
        if (midi) {
            // A type picked by hand is bound to the set-up's edit channel, whereas
            // handleCtlrLearnFor makes descriptions that accept any channel.
            const int32_t channel = int32_t(spec->getEditMidiChannel());
            switch (value) {
            case ZVControlListItem::kTypeNone:
                spec->setEventMeta(key, MidiEventMeta::create(mm, EventMeta::kUnassigned));
                break;
            case ZVControlListItem::kTypeMidiCc:
                spec->setEventMeta(key, MidiEventMeta::createControlChange(mm, 0, channel));
                // The new description starts at number 0, and the row is set to match so that it
                // does not go on showing the old number.
                item->setMidiDataNum(0);
                break;
            case ZVControlListItem::kTypeMidiProgChg:
                spec->setEventMeta(key, MidiEventMeta::createProgramChange(mm, 0, channel));
                item->setMidiDataNum(0);
                break;
            case ZVControlListItem::kTypeMidiNote:
                spec->setEventMeta(key, MidiEventMeta::createNoteOn(mm, 0, channel));
                item->setMidiDataNum(0);
                break;
            case ZVControlListItem::kTypeOscFloat:
                spec->setEventMeta(key, OscEventMeta::create(mm, nullptr));
                item->setOscAddr(QStringLiteral("/1/oscEvent"));
                break;
            default: break;
            }
            return;
        }
        if (osc) {
            OscEventMeta* made = OscEventMeta::create(mm, nullptr);
            // An OSC control stays one: picking anything but the OSC type makes an unassigned OSC
            // description, not a MIDI one.
            made->setEventType(value == ZVControlListItem::kTypeOscFloat ? EventMeta::kOsc : EventMeta::kUnassigned);
            spec->setEventMeta(key, made);
            item->setOscAddr(QString());
            return;
        }
        break;
    default: break;
    }
    // Reached for a tag not handled above, or for a change of type on a description that is
    // neither MIDI nor OSC.
    panic("ZCRemoteSetupCtlr viewChanged INVALID TYPE FOR EVENT META!\n");
}

void ZCRemoteSetupCtlr::viewChangedListItemObjectValue(int32_t tag, ZVView* view, const QVariant& value)
{
    ZVControlListItem* item = nullptr;
    EventMeta* meta = editedMetaOf(view, &item);
    if (!meta) return;
    // The limit counts characters and is applied before the conversion, so the UTF-8 bytes may be
    // more than that. An empty text is stored as null, which clears the address or byte string.
    const QByteArray text = value.toString().left(ZVControlListItem::kMaxTextLength).toUtf8();
    String* string = text.isEmpty() ? nullptr : String::create(memoryManager(), text.constData());
    auto* midi = dynamic_cast<MidiEventMeta*>(meta);
    auto* osc = dynamic_cast<OscEventMeta*>(meta);
    // The tag has to fit the kind of description: an address for OSC, on and off bytes for MIDI. A
    // mismatch ends in the panic below.
    if (tag == ZVControlListItem::kTagOscAddr && osc)
        osc->setAddress(string);
    else if (tag == ZVControlListItem::kTagMidiOn && midi)
        midi->setOnBytes(string);
    else if (tag == ZVControlListItem::kTagMidiOff && midi)
        midi->setOffBytes(string);
    else
        panic("ZCRemoteSetupCtlr viewChanged INVALID TYPE FOR EVENT META!\n");
}

// ---- learning ----

void ZCRemoteSetupCtlr::cancelCtlrLearnForAllExcept(ZVControlListItem* keep)
{
    // Only the rows made so far: asking the list for every row would make all of them (a set-up
    // of 150 controls on each pick, close or focus loss). A row made later takes its learn state
    // from learnKey_ (listItemForRow).
    if (!specEditListView_) return;
    // With a null argument the learn button of each made row is cleared, which is how
    // cancelAnyCtlrLearn uses it.
    for (ZVControlListItem* row : specEditListView_->findChildren<ZVControlListItem*>())
        if (row != keep) row->clearLearnBtn();
}

void ZCRemoteSetupCtlr::startCtlrLearnForItem(ZVControlListItem* item)
{
    ControllerSpec* spec = currSpec();
    if (!item || !spec) return;
    // Only one control learns at a time, so the other rows lose their learn button before the key
    // is set.
    cancelCtlrLearnForAllExcept(item);
    // Set before the checks below. When one of them fails, cancelAnyCtlrLearn resets the key and
    // clears this row's button together.
    learnKey_ = item->key();
    EventMeta* meta = spec->getEventMeta(uint32_t(learnKey_));
    ostrel_base::MemoryManager* mm = memoryManager();
    String* name = spec->getName();
    // The request lists the set-up's name and the control's key, then the OSC port, or one or two
    // pairs of MIDI input and channel. The key has to stay at index 1, because handleCtlrLearnFor
    // reads it back from there.
    auto* list = ArrayList::create(mm, 6);
    list->add(String::create(mm, name && name->getChars() ? name->getChars() : ""));
    list->add(Integer::create(mm, learnKey_));
    // The present description decides what is learnt: an OSC control listens for OSC, and any
    // other, also one without a description, for MIDI.
    if (dynamic_cast<OscEventMeta*>(meta)) {
        // Port 0 means that none is set. The learning is undone before the message appears, so the
        // button is not left on while the user reads it.
        if (spec->getOscPortNum() == 0) {
            cancelAnyCtlrLearn();
            if (mainCtlr())
                mainCtlr()->showInfoMessage(
                    QStringLiteral("Learn mode cannot be used with OSC until an OSC port set for this controller!"),
                    QStringLiteral("Controller Setup Error"));
            return;
        }
        list->add(Integer::create(mm, int32_t(spec->getOscPortNum())));
        // Only a request of the other kind is withdrawn. One of the same kind is followed directly
        // by the new one, so Auto can step from control to control without ending the listening
        // each time.
        if (learnRequestSent_ != kRmRcsOscLearn) withdrawLearnRequest();
        sendToDispatcher(kRmRcsOscLearn, list, nullptr);
        learnRequestSent_ = kRmRcsOscLearn;
        return;
    }
    String* input = spec->getMidiInputName(0);
    if (!input || !input->getChars() || !*input->getChars() || setupQText(input) == QLatin1String("None")) {
        cancelAnyCtlrLearn();
        if (mainCtlr())
            mainCtlr()->showInfoMessage(
                QStringLiteral("Learn mode cannot be used with MIDI until a MIDI input is setup for this controller!"),
                QStringLiteral("Controller Setup Error"));
        return;
    }
    list->add(String::create(mm, input->getChars()));
    // The set-up counts channels from 1 with 0 for Omni, the request from 0: channel 1 is sent as
    // 0, channel 16 as 15 and Omni as -1.
    list->add(Integer::create(mm, int32_t(spec->getMidiChannel(0)) - 1));
    // A second input is optional and extends the list from four entries to six.
    if (String* second = spec->getMidiInputName(1); second && second->getChars() && *second->getChars()) {
        list->add(String::create(mm, second->getChars()));
        list->add(Integer::create(mm, int32_t(spec->getMidiChannel(1)) - 1));
    }
    if (learnRequestSent_ != kRmRcsMidiLearn) withdrawLearnRequest();
    sendToDispatcher(kRmRcsMidiLearn, list, nullptr);
    learnRequestSent_ = kRmRcsMidiLearn;
}

void ZCRemoteSetupCtlr::startAutoLearn()
{
    if (controlRowCount() == 0) return;
    // Switched on before learning starts, because handleCtlrLearnFor reads this button to decide
    // whether to go on to the next control. If the start fails, cancelAnyCtlrLearn switches it off
    // again.
    if (autoLearnBtn_) autoLearnBtn_->setIntValue(1);
    ZVControlListItem* first = controlRow(0);
    if (!first) return;
    // The button is set first, so that a failed start can clear it.
    first->setLearnBtn();
    startCtlrLearnForItem(first);
}

void ZCRemoteSetupCtlr::cancelAutoLearn() { cancelAnyCtlrLearn(); }

void ZCRemoteSetupCtlr::withdrawLearnRequest()
{
    if (learnRequestSent_ == 0) return;
    // The same event type without an argument ends the request, so the type sent has to be
    // remembered in learnRequestSent_. It is zeroed afterwards, and a second call then sends
    // nothing.
    sendToDispatcher(learnRequestSent_, nullptr, nullptr);
    learnRequestSent_ = 0;
}

void ZCRemoteSetupCtlr::cancelAnyCtlrLearn()
{
    cancelCtlrLearnForAllExcept(nullptr);
    // What the learning started at the dispatcher ends with it (an OSC server opened for it).
    withdrawLearnRequest();
    // With no key set, an answer still on its way is ignored by handleCtlrLearnFor, and rows made
    // later do not come up as learning.
    learnKey_ = -1;
    if (autoLearnBtn_) autoLearnBtn_->setIntValue(0);
    setLastLearnedEventMeta(nullptr);
}

void ZCRemoteSetupCtlr::setLastLearnedEventMeta(EventMeta* meta)
{
    // The new object is retained before the old one is released, so that passing the one already
    // held does not destroy it.
    if (meta) meta->retain();
    if (lastLearnedEventMeta_) lastLearnedEventMeta_->release();
    lastLearnedEventMeta_ = meta;
}

bool ZCRemoteSetupCtlr::eventMatchesLastLearned(ostrel_base::Event* event) const
{
    // False while nothing has been learnt, so the first message of a session is never taken for a
    // repeat.
    return lastLearnedEventMeta_ && event && lastLearnedEventMeta_->matches(event);
}

void ZCRemoteSetupCtlr::handleCtlrLearnFor(ostrel_base::Event* answer)
{
    ControllerSpec* spec = currSpec();
    // The value is the message received and the argument is the list of the request, whose second
    // entry tells which control it was meant for.
    auto* learnt = dynamic_cast<ostrel_base::Event*>(setupEventValue(answer));
    auto* list = dynamic_cast<ArrayList*>(setupEventArg(answer));
    auto* keyObj = list && list->size() > 1 ? dynamic_cast<Integer*>(list->get(1)) : nullptr;
    // Only an answer with a message for the control learning now.
    if (!spec || learnKey_ < 0 || !learnt || !keyObj || keyObj->getValue() != learnKey_) return;
    ZVControlListItem* row = rowForKey(learnKey_);
    // In Auto, the message that taught one control may come again while the next one is already
    // waiting. It must not be assigned there too, so the request is sent again for the waiting
    // control.
    if (eventMatchesLastLearned(learnt)) {
        // A key's release or the same message again: still the same control.
        if (row) startCtlrLearnForItem(row);
        return;
    }
    ostrel_base::MemoryManager* mm = memoryManager();
    // The answer's type and the class of the message have to agree. When they do not, no
    // description is made and learning ends below.
    const bool osc = answer->getType() == kRmRcsOscLearn;
    EventMeta* meta = nullptr;
    if (auto* oscEvent = dynamic_cast<ostrel_event::OscEvent*>(learnt); oscEvent && osc) {
        String* address = oscEvent->getAddress();
        const QByteArray text = setupQText(address).left(ZVControlListItem::kMaxTextLength).toUtf8();
        if (!text.isEmpty()) meta = OscEventMeta::create(mm, text.constData());
    } else if (auto* midi = dynamic_cast<ostrel_event::MidiEvent*>(learnt); midi && !osc) {
        // The same getter supplies the number for controllers and programs as well as notes.
        const int32_t number = std::clamp(midi->getNoteNumber(), 0, 127);
        switch (midi->getType()) {
        case ostrel_event::MidiEvent::kControlChange:
            meta = MidiEventMeta::createControlChange(mm, number, MidiEventMeta::kAnyChannel);
            break;
        case ostrel_event::MidiEvent::kProgramChange:
            meta = MidiEventMeta::createProgramChange(mm, number, MidiEventMeta::kAnyChannel);
            break;
        case ostrel_event::MidiEvent::kNoteOn:
            meta = MidiEventMeta::createNoteOn(mm, number, MidiEventMeta::kAnyChannel);
            break;
        default: break;
        }
    }
    // A message that cannot describe a control, such as an OSC event without an address or another
    // kind of MIDI message, ends the learning, Auto included, and leaves the control's description
    // as it was.
    if (!meta) {
        cancelAnyCtlrLearn();
        return;
    }
    const int32_t key = learnKey_;
    // The set-up is changed even when there is no row to show it in; a row made later is filled
    // from this description.
    spec->setEventMeta(uint32_t(key), meta);
    if (row) updateItem(row, meta);
    // Kept so that eventMatchesLastLearned can recognise the same control while Auto waits for the
    // next one.
    setLastLearnedEventMeta(meta);
    const auto at = std::find(keys_.begin(), keys_.end(), key);
    const bool autoOn = autoLearnBtn_ && autoLearnBtn_->intValue() != 0;
    // Auto goes on only while a row follows: with three keys it moves from index 0 to 1 and from 1
    // to 2, and after index 2 it falls through to the end of the learning.
    if (autoOn && at != keys_.end() && at + 1 != keys_.end()) {
        const int next = int(at - keys_.begin()) + 1;
        if (specEditListView_) specEditListView_->scrollToItem(next);
        ZVControlListItem* nextRow = controlRow(next);
        // Clears the button of the row just learnt; startCtlrLearnForItem then sets learnKey_ to
        // the next key and sends the request for it.
        cancelCtlrLearnForAllExcept(nullptr);
        if (nextRow) {
            nextRow->setLearnBtn();
            startCtlrLearnForItem(nextRow);
        }
        setCurrSpecModified();
        return;
    }
    // The last learnt message outlives the learning only while "Auto" goes on.
    cancelAnyCtlrLearn();
    setCurrSpecModified();
}

void ZCRemoteSetupCtlr::handleEvent(ostrel_base::Event* event)
{
    if (!event) return;
    const uint32_t type = event->getType();
    // Answers carry the same event type as the request that caused them.
    if (type == kRmRcsMidiLearn || type == kRmRcsOscLearn) {
        handleCtlrLearnFor(event);
        return;
    }
    auto* change = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event);
    // The change is accepted both as a plain event and as a property change with the same number.
    if (type == ZCMainCtlr::kPortMenuChanged || (change && change->getPropertyId() == ZCMainCtlr::kPortMenuChanged)) {
        loadMidiMenus();
        // The menus were just replaced, so the stored names are selected in them again. This runs
        // without marking the set-up modified here, as nothing in it has changed.
        if (ControllerSpec* spec = currSpec()) {
            selectMenuTitle(midiMenuBtns_[0], spec->getMidiInputName(0));
            selectMenuTitle(midiMenuBtns_[1], spec->getMidiInputName(1));
            selectMenuTitle(midiMenuBtns_[2], spec->getMidiOutputName(0));
            selectMenuTitle(midiMenuBtns_[3], spec->getMidiOutputName(1));
        }
        return;
    }
    ZCController::handleEvent(event);
}

void ZCRemoteSetupCtlr::sendToDispatcher(uint32_t type, ostrel_base::Object* arg, ostrel_base::Object* value)
{
    // The dispatcher is reached through the main controller, so without one the requests are
    // dropped silently and the dialog only edits its working copies.
    if (!mainCtlr()) return;
    sendEvent(type, arg, value, mainCtlr()->dispatcherEid());
}

} // namespace ostrel_oc_ctl
