/*
 * Runs the modal preferences window: it shows the stored preferences in menus, boxes and radio
 * buttons, and on Save reads them back, writes them out and tells the main controller. The
 * constructor loads the layout and wires its widgets; the owner then supplies the device maps, the
 * preferences and the running device ids, calls setupMenus, and calls run. That order matters,
 * because a value can only be selected in a menu that is already built. Most choices travel as
 * item tags, but audio devices are stored by name and so go through the item titles. The buffer
 * size menu depends on the chosen devices and is rebuilt when they change. The static functions at
 * the end answer questions about devices and keep a few window settings in the user defaults.
 */
#include "oc_ctl/windows/ZCPrefsCtlr.h"

#include "base/ArrayList.h"
#include "base/HashMap.h"
#include "base/String.h"
#include "model/files/UserPrefs.h"
#include "model/framework/AudioDeviceInfo.h"
#include "oc_ctl/layouts/ZCLayouts.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/dialogs/ZCModalRunner.h"
#include "plat/UserDefaults.h"
#include "views/ZVMenu.h"
#include "views/ZVViewManager.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVNumberBox.h"

#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <cmath>

namespace ostrel_oc_ctl {

using ostrel_base::HashMap;
using ostrel_model::AudioDeviceInfo;
using ostrel_model::UserPrefs;

namespace {

// Both bounds are inclusive and limit what the buffer size menu offers, even if the device can do
// more.
constexpr uint32_t kMenuFirstBufferSize = 32;
constexpr uint32_t kMenuLastBufferSize = 1024;
const char* const kRestartTitle = "Restart Required";
const char* const kRestartText = "Changes to Audio preferences will not take effect until Cadmora is restarted!";

struct PrefsMenuRole {
    int32_t tag;
    const char* role;
    float width;
};
// Ties each menu's tag to its outlet name in the layout. The constructor walks this table to fill
// menus_, so a menu left out here cannot be found by menuButton and is skipped by the code that
// builds, shows and saves it.
constexpr PrefsMenuRole kPrefsMenuRoles[] = {
    {ZCPrefsCtlr::kTagAudioInput, "audioInputMenu", 150},
    {ZCPrefsCtlr::kTagAudioOutput, "audioOutputMenu", 150},
    {ZCPrefsCtlr::kTagControlRate, "controlRateMenu", 55},
    {ZCPrefsCtlr::kTagBufferSize, "bufferSizeMenu", 80},
    {ZCPrefsCtlr::kTagLogLevel, "logLevelMenu", 80},
    {ZCPrefsCtlr::kTagRecordDepth, "recordDepthMenu", 55},
    {ZCPrefsCtlr::kTagRecordFormat, "recordFormatMenu", 55},
    {ZCPrefsCtlr::kTagClockMode, "clockModeMenu", 80},
    {ZCPrefsCtlr::kTagReflectCc, "reflectCcMenu", 80},
    {ZCPrefsCtlr::kTagStartupAction, "startupActionMenu", 80},
    {ZCPrefsCtlr::kTagAutoSave, "autoSaveMenu", 80},
    {ZCPrefsCtlr::kTagMidiScheduling, "midiSchedulingMenu", 80},
    {ZCPrefsCtlr::kTagSchedulingDevice, "schedulingDeviceMenu", 150},
    {ZCPrefsCtlr::kTagKeyboardLayout, "keyboardLayoutMenu", 80},
};

struct PrefsTip {
    const char* role;
    const char* text;
};
constexpr PrefsTip kPrefsTips[] = {
    {"resetOnStopBox", "If on, the transport will reset to 0 each time it is stopped."},
    {"disableAutoRoutingBox", "Disables auto-routing when adding new modules to a stack."},
    {"checkForUpdatesBox", "If on, Cadmora checks the Ostrel web site for available updates."},
    {"autoSendCrashReportsBox", "Automatically send crash reports to Ostrel."},
    {"audioInputMenu",
     "Select an audio input device.  If it is not the same as the audio output, it should be configured to use the "
     "same audio sample rate and digital audio clock source used by the audio output device."},
    {"audioOutputMenu", "Select and audio output device."},
    {"controlRateMenu", "Sets the sample rate for CV signals as a fraction of the audio sample rate."},
    {"bufferSizeMenu", "Sets the audio buffer size. Shorter sizes use more CPU but reduce I/O latency."},
    {"recordDepthMenu", "Sets the bit depth for all audio recordings."},
    {"recordFormatMenu", "Sets the audio file format for all audio recordings"},
    {"clockModeMenu", "Set to CPU if you are having any problems getting Cadmora to work with your audio device."},
    {"reflectCcMenu", "When on, Cadmora will send MIDI CCs messages to connected controllers."},
    {"startupActionMenu", "Sets what Cadmora will do right after it starts."},
    {"keyboardLayoutMenu", "Set to match your keyboard layout: US = QWERTY, FR = AZERTY, DE = QWERTZ"},
    {"autoSaveMenu", "Sets if and when Cadmora saves a copy of your project automatically."},
};

// Puts a retained object into a member. The new value is retained before the old one is released,
// so storing the same object again cannot drop its last reference in between. A null value just
// releases and clears the slot.
template <typename T>
void prefsKeep(T*& slot, T* value)
{
    if (value) value->retain();
    if (slot) slot->release();
    slot = value;
}

QString prefsText(ostrel_base::String* s) { return s ? QString::fromUtf8(s->getChars()) : QString(); }

// ALSA's "null" device stands in where no card or server is there: its bare name means nothing
// to a musician, so the menus show what it is. The stored preference keeps the device's name.
const QString kNullDeviceName = QStringLiteral("null");
const QString kNullDeviceTitle = QStringLiteral("No Audio Device (silent)");
// The input menu of a device set without inputs.
const QString kNoInputTitle = QStringLiteral("No Audio Input");
constexpr int32_t kNoInputTag = -1;

// These two undo each other. Whatever is read from a device menu must pass through deviceNameOf
// before it is used as a map key or stored, or the null device would be looked up by its display
// title.
QString deviceTitle(const QString& name) { return name == kNullDeviceName ? kNullDeviceTitle : name; }
QString deviceNameOf(const QString& title) { return title == kNullDeviceTitle ? kNullDeviceName : title; }

} // namespace

// Loads the layout and connects whatever outlets it finds; a missing widget is skipped and its
// pointer stays null, which the later methods check for. Menus are still empty after this, since
// their contents depend on the device maps and are built by setupMenus.
ZCPrefsCtlr::ZCPrefsCtlr(ZCMainCtlr* mainCtlr) : ZCController(mainCtlr)
{
    setParent(mainCtlr);
    layout_ = ZCLayouts::load(QStringLiteral("PrefsProto"));
    QColor bg = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("z4NavBg2"));
    // Covers a theme without this colour name, since the same colour is also handed to the menu
    // buttons below.
    if (!bg.isValid()) bg = QColor(52, 56, 64);
    if (QDialog* p = panel()) {
        QPalette palette = p->palette();
        palette.setColor(QPalette::Window, bg);
        palette.setColor(QPalette::WindowText, Qt::white);
        p->setPalette(palette);
        p->setAutoFillBackground(true);
        // The dialog is the context object of both connections, so Qt drops them when the dialog
        // is destroyed.
        if (auto* save = layout_->outletAs<QPushButton>(QStringLiteral("saveButton")))
            QObject::connect(save, &QPushButton::clicked, p, [this] { saveAction(); });
        if (auto* cancel = layout_->outletAs<QPushButton>(QStringLiteral("cancelButton")))
            QObject::connect(cancel, &QPushButton::clicked, p, [this] { cancelAction(); });
    }
    for (const PrefsMenuRole& row : kPrefsMenuRoles)
        if (auto* button = layout_->outletAs<ostrel_views::ZVMenuButton>(QString::fromLatin1(row.role))) {
            // The tag is what viewChangedIntValue receives to tell the menus apart, and this
            // controller is the delegate that gets the call.
            button->setTag(row.tag);
            button->setDelegate(this);
            button->setBackgroundColor(bg);
            menus_[row.tag] = button;
        }
    moreStable_ = layout_->outletAs<QRadioButton>(QStringLiteral("moreStableBtn"));
    moreResponsive_ = layout_->outletAs<QRadioButton>(QStringLiteral("moreResponsiveBtn"));
    // The range matches the clamp to 2048 in updateSelfFromUserPrefs.
    if ((sampleOffsetBox_ = layout_->outletAs<ostrel_views::ZVNumberBox>(QStringLiteral("sampleOffsetBox")))) {
        sampleOffsetBox_->setMode(1);
        sampleOffsetBox_->setMinValue(0);
        sampleOffsetBox_->setMaxValue(2048);
    }
    for (const PrefsTip& tip : kPrefsTips)
        if (QWidget* w = widget(QString::fromLatin1(tip.role))) w->setToolTip(QString::fromLatin1(tip.text));
}

// Releases the three objects held through prefsKeep; passing null does the release and clears the
// member.
ZCPrefsCtlr::~ZCPrefsCtlr()
{
    prefsKeep<UserPrefs>(userPrefs_, nullptr);
    prefsKeep<HashMap>(inDevices_, nullptr);
    prefsKeep<HashMap>(outDevices_, nullptr);
}

QDialog* ZCPrefsCtlr::panel() const { return layout_ ? layout_->outletAs<QDialog>(QStringLiteral("prefsPanel")) : nullptr; }

QWidget* ZCPrefsCtlr::widget(const QString& role) const { return layout_ ? layout_->outlet(role) : nullptr; }

ostrel_views::ZVMenuButton* ZCPrefsCtlr::menuButton(int32_t tag) const
{
    auto it = menus_.find(tag);
    return it == menus_.end() ? nullptr : it->second;
}

QCheckBox* ZCPrefsCtlr::box(const char* role) const
{
    return layout_ ? layout_->outletAs<QCheckBox>(QString::fromLatin1(role)) : nullptr;
}

// ---------------- wiring ----------------

void ZCPrefsCtlr::setAudioInDeviceMap(HashMap* map)
{
    // A null map is ignored and the earlier one stays. A new map does not touch menus already
    // built, so it must be set before setupMenus.
    if (map) prefsKeep(inDevices_, map);
}

void ZCPrefsCtlr::setAudioOutDeviceMap(HashMap* map)
{
    if (map) prefsKeep(outDevices_, map);
}

// The object is shared with the caller, not copied, so Save changes the caller's preferences in
// place. Unlike the device maps, null is accepted here and clears the member; showing and saving
// then do nothing.
void ZCPrefsCtlr::setUserPrefs(UserPrefs* prefs) { prefsKeep(userPrefs_, prefs); }

UserPrefs* ZCPrefsCtlr::userPrefsCopy() const
{
    return userPrefs_ ? static_cast<UserPrefs*>(userPrefs_->clone()) : nullptr;
}

// ---------------- menus ----------------

void ZCPrefsCtlr::buildMenu(int32_t tag, const std::vector<std::pair<QString, int32_t>>& items)
{
    // A button the layout lacks is passed over, so callers need no check of their own. The menu
    // replaces the former one, and the caller has to select an item again afterwards.
    ostrel_views::ZVMenuButton* button = menuButton(tag);
    if (!button) return;
    auto menu = std::make_shared<ostrel_views::ZVMenu>(0, QSizeF(button->width(), 16));
    for (const auto& [title, itemTag] : items) menu->addItemWithTitle(title, itemTag);
    button->setZVMenu(std::move(menu));
}

void ZCPrefsCtlr::buildDeviceMenus()
{
    // Turns a device map into menu items whose tag is the device id. Keys without an
    // AudioDeviceInfo are dropped, and a null map gives no items.
    auto devices = [](HashMap* map) {
        std::vector<std::pair<QString, int32_t>> items;
        if (!map) return items;
        ostrel_base::ArrayList* names = map->keys();
        for (uint32_t i = 0; names && i < names->size(); ++i) {
            auto* name = dynamic_cast<ostrel_base::String*>(names->get(i));
            auto* info = dynamic_cast<AudioDeviceInfo*>(map->get(name));
            if (name && info) items.emplace_back(deviceTitle(prefsText(name)), int32_t(info->getDeviceId()));
        }
        // The map's keys come in no order to rely on, so sorting by id keeps the menu order the
        // same from one build to the next.
        std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
        return items;
    };
    std::vector<std::pair<QString, int32_t>> inputs = devices(inDevices_);
    // Shown when the running input is none of the listed devices (the null device takes none).
    if (std::none_of(inputs.begin(), inputs.end(), [&](const auto& item) { return item.second == int32_t(currInputId_); }))
        inputs.insert(inputs.begin(), {kNoInputTitle, kNoInputTag});
    buildMenu(kTagAudioInput, inputs);
    std::vector<std::pair<QString, int32_t>> outputs = devices(outDevices_);
    buildMenu(kTagAudioOutput, outputs);
    // The scheduling menu reuses the output list with "Default" in front. The insertion must come
    // after the output menu is built, or "Default" would show up there as a device.
    outputs.insert(outputs.begin(), {QStringLiteral("Default"), -1});
    buildMenu(kTagSchedulingDevice, outputs);
}

// Fills the menus and must run before run(), because selectOrFallback does nothing on a button
// without a menu. The tags given here are the very values stored in the preferences, so changing
// one changes the meaning of preferences already written.
int32_t ZCPrefsCtlr::setupMenus()
{
    if (!rewireMode_) buildDeviceMenus();
    buildMenu(kTagControlRate, {{"1/32", 32}, {"1/16", 16}, {"1/8", 8}, {"1/4", 4}});
    // A first content only: updateAudioDetailMenus replaces it once the output device is known. It
    // stays when rewireMode_ is set or the output has no device information.
    buildMenu(kTagBufferSize, {{"512", int32_t(kDefaultBufferSize)}});
    buildMenu(kTagLogLevel, {{"Off", 0}, {"Low", 1}, {"High", 2}});
    buildMenu(kTagRecordDepth, {{"16", 16}, {"24", 24}});
    buildMenu(kTagRecordFormat, {{"AIFF", 1}, {"WAV", 2}});
    buildMenu(kTagClockMode, {{"Audio Device", 1}, {"CPU", 2}});
    // Each on/off menu is a menu of its own: the standard one would share its selection.
    buildMenu(kTagReflectCc, {{"Off", 0}, {"On", 1}});
    buildMenu(kTagMidiScheduling, {{"Off", 0}, {"On", 1}});
    buildMenu(kTagStartupAction,
              {{"Do Nothing", 0}, {"New Project", 1}, {"Open Last Project", 2}, {"Show Project Navigator", 3}});
    buildMenu(kTagAutoSave, {{"Never", 0}, {"Always", 1}, {"Not While Playing", 2}});
    buildMenu(kTagKeyboardLayout, {{"QWERTY", 0}, {"AZERTY", 1}, {"QWERTZ", 2}});
    // These two are hidden with their captions but still have menus, so their values go on being
    // loaded and saved like the others.
    for (int32_t hidden : {kTagMidiScheduling, kTagSchedulingDevice}) {
        if (ostrel_views::ZVMenuButton* b = menuButton(hidden)) b->setHidden(true);
        const QString caption = QString::fromLatin1(hidden == kTagMidiScheduling ? "midiSchedulingMenuCaption"
                                                                                 : "schedulingDeviceMenuCaption");
        if (QWidget* label = widget(caption)) label->setHidden(true);
    }
    return result_;
}

// Shows the value if the menu has an item for it, else the fallback. A stored control rate of 10
// has no item, so 8 is selected, and the next Save stores 8.
void ZCPrefsCtlr::selectOrFallback(int32_t tag, int32_t value, int32_t fallback)
{
    ostrel_views::ZVMenuButton* button = menuButton(tag);
    if (!button || !button->getZVMenu()) return;
    const int32_t shown = button->getZVMenu()->itemWithTag(value) ? value : fallback;
    button->selectItemWithTag(shown);
}

// ---------------- showing the stored values ----------------

void ZCPrefsCtlr::updateSelfFromUserPrefs()
{
    // Copies the stored preferences into the views. Values outside a menu's range are brought back
    // to one it can show, and since Save reads the views, the corrected value is what gets stored.
    if (!userPrefs_) return;
    UserPrefs& p = *userPrefs_;
    if (!rewireMode_) {
        selectOrFallback(kTagAudioInput, int32_t(currInputId_), kNoInputTag);
        // The output passes its own id as the fallback, so no other device is put in its place.
        selectOrFallback(kTagAudioOutput, int32_t(currOutputId_), int32_t(currOutputId_));
    }
    // Levels 0 to 2 are taken as they are; -1 or 7 becomes 1.
    const int32_t log = p.getLogLevelSetting();
    selectOrFallback(kTagLogLevel, log >= 0 && log < 3 ? log : 1, 1);
    // Two checks work together here: 5 is turned into 1 by the range test, while 0 passes it but
    // has no menu item and becomes 1 inside selectOrFallback.
    selectOrFallback(kTagClockMode, p.getCaClockMode() < 3 ? int32_t(p.getCaClockMode()) : 1, 1);
    selectOrFallback(kTagReflectCc, p.getReflectLearnedCc() < 2 ? int32_t(p.getReflectLearnedCc()) : 0, 0);
    // Clamped to the last entry, not reset: a stored 7 shows item 3. The keyboard layout below is
    // treated the same way, with 2 as its last entry.
    selectOrFallback(kTagStartupAction, int32_t(std::min<uint32_t>(p.getStartupAction(), 3)), 3);
    selectOrFallback(kTagKeyboardLayout, int32_t(std::min<uint32_t>(p.getKeyboardLayout(), 2)), 0);
    selectOrFallback(kTagAutoSave, p.getAutoSaveMode() < 3 ? int32_t(p.getAutoSaveMode()) : 0, 0);
    selectOrFallback(kTagControlRate, int32_t(p.getControlRate()), 8);
    selectOrFallback(kTagRecordDepth, int32_t(p.getRecordDepth()), 16);
    selectOrFallback(kTagRecordFormat, int32_t(p.getRecordFormat()), 1);
    // Must come after the device selections above, because it reads the selected titles to find
    // the devices.
    if (!rewireMode_) updateAudioDetailMenus();
    // More Stable is 0, More Responsive 1.
    if (moreStable_ && moreResponsive_) {
        // Both buttons are set because Qt ignores unchecking the checked button of an exclusive
        // group; it is the one being switched on that clears the other. Any value but 0 counts as
        // responsive and is saved as 1.
        moreResponsive_->setChecked(p.getSyncResponsiveness() != 0);
        moreStable_->setChecked(p.getSyncResponsiveness() == 0);
    }
    // The clamp is done on the unsigned value before the cast, so a huge stored number becomes
    // 2048 and not a negative one.
    if (sampleOffsetBox_) sampleOffsetBox_->setIntValue(int32_t(std::min<uint32_t>(p.getMidiAudioSampleOffset(), 2048)));
    const std::pair<const char*, uint32_t> boxes[] = {
        {"resetOnStopBox", p.getResetOnStop()},
        {"disableAutoRoutingBox", p.getDisableAutoRouting()},
        {"checkForUpdatesBox", p.getCheckForUpdates()},
        {"autoSendCrashReportsBox", p.getAutoSendCrashReports()},
        {"disableAuIoCheckingBox", p.getDisableAudioUnitIoChecking()},
    };
    for (const auto& [role, value] : boxes)
        if (QCheckBox* b = box(role)) b->setChecked(value != 0);
    selectOrFallback(kTagMidiScheduling, p.getEnableMidiScheduling() != 0 ? 1 : 0, 0);
    selectOrFallback(kTagSchedulingDevice, p.getSchedulingDeviceId(), -1);
}

AudioDeviceInfo* ZCPrefsCtlr::deviceInfo(HashMap* map, const QString& name) const
{
    // Looks a device up by its menu title. An empty title, a missing map or no memory manager to
    // build the key string with gives null, as does a title that is no key, such as the "No Audio
    // Input" item. The result belongs to the map.
    if (!map || name.isEmpty() || !memoryManager()) return nullptr;
    ostrel_base::String* key = ostrel_base::String::create(memoryManager(), deviceNameOf(name).toUtf8().constData());
    return dynamic_cast<AudioDeviceInfo*>(map->get(key));
}

// Rebuilds the buffer size menu from the devices now selected, offering what output and input have
// in common. It runs when the window is filled and again after a device change. The selection is
// worked out from the stored size, so a size picked but not yet saved is lost when the device
// changes.
void ZCPrefsCtlr::updateAudioDetailMenus()
{
    debug("ZCPrefsCtlr updateAudioDetailMenus\n");
    ostrel_views::ZVMenuButton* in = menuButton(kTagAudioInput);
    ostrel_views::ZVMenuButton* out = menuButton(kTagAudioOutput);
    AudioDeviceInfo* outInfo = out ? deviceInfo(outDevices_, out->selectedItemTitle()) : nullptr;
    // The output decides the sizes, so without its information the menu is left as it was.
    if (!outInfo) {
        warn("ZCPrefsCtlr updateAudioDetailMenus, no AudioDeviceInfo for Output!\n");
        return;
    }
    AudioDeviceInfo* inInfo = in ? deviceInfo(inDevices_, in->selectedItemTitle()) : nullptr;
    const std::set<uint32_t> outSizes = getBufferSizesForDevice(outInfo);
    std::set<uint32_t> inSizes;
    if (inInfo) inSizes = getBufferSizesForDevice(inInfo);
    // A null set and an empty one differ: null means there is no input to agree with, while an
    // empty set would rule out all the output's sizes.
    const std::vector<uint32_t> sizes = bufferMenuSizes(outSizes, inInfo ? &inSizes : nullptr);
    std::vector<std::pair<QString, int32_t>> items;
    // A device of one size (a JACK server runs at its own period) is not asked for another: the
    // menu says the size is fixed there rather than seeming to offer a choice.
    const bool fixed = sizes.size() == 1;
    // Only the title says "(fixed)"; the tag stays the plain frame count, which is what Save
    // reads.
    for (uint32_t size : sizes)
        items.emplace_back(fixed ? QStringLiteral("%1 (fixed)").arg(size) : QString::number(size), int32_t(size));
    buildMenu(kTagBufferSize, items);
    if (ostrel_views::ZVMenuButton* button = menuButton(kTagBufferSize))
        button->setToolTip(fixed ? QStringLiteral("The audio server or device sets this buffer size: change it there.")
                                 : QString());
    // The stored size may not be in this menu (a server running at one fixed period offers that
    // one alone): the nearest item is shown, and stored at the next Save.
    const uint32_t stored = userPrefs_ ? userPrefs_->getAudioBufferSize() : 0;
    if (ostrel_views::ZVMenuButton* button = menuButton(kTagBufferSize))
        button->selectItemWithTag(int32_t(nearestBufferSize(sizes, stored)));
}

// ---------------- reactions ----------------

bool ZCPrefsCtlr::isRestartTag(int32_t tag) { return (tag >= 0 && tag <= 7) || tag == 10 || tag == 11; }

// The value is not used, because updateAudioDetailMenus asks the buttons themselves. The change is
// not stored here: only the buffer menu and the restart flag react before Save.
void ZCPrefsCtlr::viewChangedIntValue(int32_t tag, int32_t /*value*/)
{
    if (tag == kTagAudioInput || tag == kTagAudioOutput) updateAudioDetailMenus();
    // The companion plug-ins' buttons (18 to 23) have nothing to install here.
    if (isRestartTag(tag)) setRestartWarningFlag(1);
}

void ZCPrefsCtlr::setRestartWarningFlag(int32_t flag)
{
    info("ZCPrefsCtlr.setRestartWarningFlag: %d\n", int(flag));
    needToShowRestartWarning_ = flag;
}

void ZCPrefsCtlr::showRestartWarning()
{
    // The flag is cleared before the message is shown, so one change gives one warning. It is
    // cleared even when there is no main controller to show it.
    if (!needToShowRestartWarning_) return;
    needToShowRestartWarning_ = 0;
    if (mainCtlr()) mainCtlr()->showInfoMessage(QString::fromLatin1(kRestartText), QString::fromLatin1(kRestartTitle));
}

// ---------------- running ----------------

int32_t ZCPrefsCtlr::run()
{
    // Returns 1 after Save and 0 after Cancel, or when the layout has no dialog.
    QDialog* p = panel();
    if (!p) return 0;
    updateSelfFromUserPrefs();
    // Cleared after the views are filled, so that anything raised while loading does not count as
    // a change by the user.
    setRestartWarningFlag(0);
    // Reset before the dialog runs, so closing the window without either button gives 0 and not
    // the result of an earlier run.
    result_ = 0;
    ZCModalRunner::run(p);
    return result_;
}

// The dialog is closed first, but accept only hides it, so its widgets can still be read
// afterwards. The warning comes last, once the preferences are written and the window is out of
// the way.
void ZCPrefsCtlr::saveAction()
{
    result_ = 1;
    if (QDialog* p = panel()) p->accept();
    updateUserPrefsFromSelf();
    showRestartWarning();
}

// The preferences are untouched, since the views are only read back on Save. A raised restart flag
// is left standing until the next run clears it.
void ZCPrefsCtlr::cancelAction()
{
    result_ = 0;
    if (QDialog* p = panel()) p->reject();
}

// The reverse of updateSelfFromUserPrefs: it reads the views into the preferences, writes them,
// and tells the main controller. A new preference needs a line in both methods, or it would be
// shown and not stored, or overwritten with what its view happens to hold.
void ZCPrefsCtlr::updateUserPrefsFromSelf()
{
    if (!userPrefs_) return;
    UserPrefs& p = *userPrefs_;
    // A box the layout lacks reads as off and is stored as 0.
    auto checked = [this](const char* role) -> uint32_t {
        QCheckBox* b = box(role);
        return b && b->isChecked() ? 1 : 0;
    };
    // The fallback is used when the button is missing or has nothing selected. The values passed
    // below are the same ones updateSelfFromUserPrefs falls back to, and the two sets should be
    // kept in step.
    auto tagOf = [this](int32_t tag, int32_t fallback) {
        ostrel_views::ZVMenuButton* b = menuButton(tag);
        return b && b->selectedItem() ? b->selectedItemTag() : fallback;
    };
    p.setResetOnStop(checked("resetOnStopBox"));
    p.setDisableAudioUnitIoChecking(checked("disableAuIoCheckingBox"));
    p.setDisableAutoRouting(checked("disableAutoRoutingBox"));
    p.setSyncResponsiveness(moreResponsive_ && moreResponsive_->isChecked() ? 1 : 0);
    p.setLogLevelSetting(tagOf(kTagLogLevel, 1));
    p.setControlRate(uint32_t(tagOf(kTagControlRate, 8)));
    // With rewireMode_ set, the device menus are not built, so the stored devices and buffer size
    // are left alone.
    if (!rewireMode_ && memoryManager()) {
        for (int32_t tag : {kTagAudioInput, kTagAudioOutput}) {
            ostrel_views::ZVMenuButton* b = menuButton(tag);
            // With "No Audio Input" shown, the stored input name is kept, so that device is not
            // forgotten just because it is not there now.
            if (!b || !b->selectedItem() || b->selectedItemTag() == kNoInputTag) continue;
            // The device is stored by name and not by the id in the tag. The title is turned back
            // first, so the null device is stored as "null".
            ostrel_base::String* name = ostrel_base::String::create(
                memoryManager(), deviceNameOf(b->selectedItemTitle()).toUtf8().constData());
            if (tag == kTagAudioInput)
                p.setAudioInputDevice(name);
            else
                p.setAudioOutputDevice(name);
        }
        p.setAudioBufferSize(uint32_t(tagOf(kTagBufferSize, int32_t(kDefaultBufferSize))));
    }
    p.setRecordDepth(uint32_t(tagOf(kTagRecordDepth, 16)));
    p.setRecordFormat(uint32_t(tagOf(kTagRecordFormat, 1)));
    // A negative number would turn into a huge one in the unsigned cast, hence the floor of 0.
    if (sampleOffsetBox_) p.setMidiAudioSampleOffset(uint32_t(std::max(0, sampleOffsetBox_->intValue())));
    p.setCaClockMode(uint32_t(tagOf(kTagClockMode, 1)));
    p.setStartupAction(uint32_t(tagOf(kTagStartupAction, 3)));
    p.setKeyboardLayout(uint32_t(tagOf(kTagKeyboardLayout, 0)));
    p.setAutoSaveMode(uint32_t(tagOf(kTagAutoSave, 0)));
    p.setReflectLearnedCc(uint32_t(tagOf(kTagReflectCc, 0)));
    p.setCheckForUpdates(checked("checkForUpdatesBox"));
    p.setAutoSendCrashReports(checked("autoSendCrashReportsBox"));
    p.setEnableMidiScheduling(uint32_t(tagOf(kTagMidiScheduling, 0)));
    p.setSchedulingDeviceId(tagOf(kTagSchedulingDevice, -1));
    // Writing comes after all the setters so that it covers them, and the main controller is told
    // last, when the stored values are complete.
    p.writePrefs();
    if (mainCtlr()) mainCtlr()->prefsUpdated();
}

// ---------------- device queries ----------------

std::set<uint32_t> ZCPrefsCtlr::bufferSizesForRange(uint32_t minFrames, uint32_t maxFrames)
{
    // Lists the sizes to offer for a range: both ends plus the powers of two between them. A range
    // of 48 to 300 gives 48, 64, 128, 256 and 300; a range of 64 to 64 gives 64 alone. A range of
    // 0 to 0 counts as unknown and gives an empty set.
    std::set<uint32_t> sizes;
    if (minFrames == 0 && maxFrames == 0) return sizes;
    // Clearing the lowest set bit leaves 0 only for a power of two: 64 & 63 is 0, while 96 & 95 is
    // 64. A minimum that is a power is added by the loop below or as the maximum.
    const bool minIsPower = minFrames != 0 && (minFrames & (minFrames - 1)) == 0;
    if (!minIsPower && minFrames != 0) sizes.insert(minFrames);
    // Kept in 64 bits so that doubling can pass the largest 32-bit limit; in 32 bits it would wrap
    // to 0 and the loops might not end.
    uint64_t power = 1;
    while (power < minFrames) power <<= 1;
    for (; power < maxFrames; power <<= 1) sizes.insert(uint32_t(power));
    // The loop stops short of the maximum, so it is added here whether or not it is a power of
    // two.
    sizes.insert(maxFrames);
    return sizes;
}

std::set<uint32_t> ZCPrefsCtlr::getBufferSizesForDevice(AudioDeviceInfo* device)
{
    // No device gives an empty set, the same result as a device that reports a range of 0 to 0.
    if (!device) return {};
    uint32_t minFrames = 0;
    uint32_t maxFrames = 0;
    device->getIOBufferSizeRange(minFrames, maxFrames);
    return bufferSizesForRange(minFrames, maxFrames);
}

std::vector<uint32_t> ZCPrefsCtlr::bufferMenuSizes(const std::set<uint32_t>& output, const std::set<uint32_t>* input)
{
    // Keeps the output sizes that the input shares and that lie within the menu's bounds, in
    // rising order because the set is sorted. Output sizes 16, 64, 128 and 2048 with input sizes
    // 64 and 2048 leave 64.
    std::vector<uint32_t> sizes;
    for (uint32_t size : output)
        if ((!input || input->count(size)) && size >= kMenuFirstBufferSize && size <= kMenuLastBufferSize)
            sizes.push_back(size);
    // The list is therefore not empty when it leaves here, and the menu has at least one item to
    // select.
    if (sizes.empty()) sizes.push_back(kDefaultBufferSize);
    return sizes;
}

uint32_t ZCPrefsCtlr::nearestBufferSize(const std::vector<uint32_t>& sizes, uint32_t stored)
{
    // Finds the offered size closest to the stored one. With 480 as the only size and 512 stored,
    // the result is 480.
    if (sizes.empty()) return kDefaultBufferSize;
    // An uncommon stored size, including the 0 used when there are no preferences, is replaced by
    // the default before comparing. A stored 2048 is common although the menu stops at 1024, so it
    // leads to the largest size offered.
    const uint32_t wanted = isCommonBufferSize(stored) ? stored : kDefaultBufferSize;
    uint32_t best = sizes.front();
    for (uint32_t size : sizes) {
        // The smaller is taken from the larger because unsigned subtraction would wrap the other
        // way round.
        const uint64_t d = size > wanted ? size - wanted : wanted - size;
        const uint64_t bestD = best > wanted ? best - wanted : wanted - best;
        // On a tie the smaller size wins, whatever the order of the list: with 96 and 160 on offer
        // and 128 wanted, both are 32 away and 96 is chosen.
        if (d < bestD || (d == bestD && size < best)) best = size;
    }
    return best;
}

bool ZCPrefsCtlr::isCommonBufferSize(uint32_t size)
{
    return size == 32 || size == 64 || size == 128 || size == 256 || size == 512 || size == 1024 || size == 2048;
}

bool ZCPrefsCtlr::isCommonSampleRate(double rate)
{
    static constexpr double kRates[] = {8000,  11025, 12000, 16000, 22050,  24000,  32000, 44100,
                                        48000, 64000, 88200, 96000, 128000, 176400, 192000};
    // Exact comparison works because these whole numbers have exact double values; a reported
    // 44100.5 does not count as common.
    return std::any_of(std::begin(kRates), std::end(kRates), [rate](double r) { return r == rate; });
}

std::set<double> ZCPrefsCtlr::getSampleRatesForDevice(AudioDeviceInfo* device)
{
    static constexpr double kRates[] = {8000,  11025, 12000, 16000, 22050,  24000,  32000, 44100,
                                        48000, 64000, 88200, 96000, 128000, 176400, 192000};
    std::set<double> rates;
    if (!device) return rates;
    // A range stands for all the common rates it covers. One from 40000 to 50000 gives 44100 and
    // 48000, while its ends are dropped as uncommon. A single rate arrives with both ends equal,
    // so only the end checks can add it.
    for (uint32_t i = 0; i < device->getNumberNominalSampleRateRanges(); ++i) {
        double lo = 0;
        double hi = 0;
        device->getNominalSampleRateRangeByIndex(i, lo, hi);
        if (isCommonSampleRate(lo)) rates.insert(lo);
        if (isCommonSampleRate(hi)) rates.insert(hi);
        for (double r : kRates)
            if (r > lo && r < hi) rates.insert(r);
    }
    return rates;
}

std::map<uint32_t, QString> ZCPrefsCtlr::getClockSourcesForDevice(AudioDeviceInfo* device)
{
    std::map<uint32_t, QString> sources;
    // A missing device is treated like one without clock sources, so the caller gets the
    // "Internal" entry under id 0 and not an empty map.
    const uint32_t count = device ? device->getNumberAvailableClockSources() : 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t id = device->getAvailableClockSourceByIndex(i);
        sources[id] = prefsText(device->getClockSourceNameForID(id));
    }
    if (sources.empty()) sources[0] = QStringLiteral("Internal");
    return sources;
}

// ---------------- window keys ----------------

QRect ZCPrefsCtlr::getMainWindowRect()
{
    const ostrel_plat::UserDefaults store(ostrel_plat::UserDefaults::kDefaultDomain);
    const std::optional<std::vector<double>> numbers = store.getNumberArray("MainWindowRect");
    // A null rectangle tells the caller there is no usable stored position. Non-finite numbers are
    // refused as well, because casting them to int is undefined in C++.
    if (!numbers || numbers->size() != 4) return QRect();
    for (double n : *numbers)
        if (!std::isfinite(n)) return QRect();
    return QRect(int((*numbers)[0]), int((*numbers)[1]), int((*numbers)[2]), int((*numbers)[3]));
}

void ZCPrefsCtlr::setMainWindowRect(const QRect& rect)
{
    ostrel_plat::UserDefaults store(ostrel_plat::UserDefaults::kDefaultDomain);
    // The order x, y, width, height is the one getMainWindowRect reads back.
    store.setNumberArray("MainWindowRect",
                         {double(rect.x()), double(rect.y()), double(rect.width()), double(rect.height())});
    store.synchronize();
}

QString ZCPrefsCtlr::getDefaultModuleLibrary()
{
    const ostrel_plat::UserDefaults store(ostrel_plat::UserDefaults::kDefaultDomain);
    // No stored path and an empty one look the same to the caller: both give an empty string.
    const std::optional<std::string> path = store.getString("DefaultModuleLibrary");
    return path ? QString::fromStdString(*path) : QString();
}

void ZCPrefsCtlr::setDefaultModuleLibrary(const QString& path)
{
    ostrel_plat::UserDefaults store(ostrel_plat::UserDefaults::kDefaultDomain);
    store.setString("DefaultModuleLibrary", path.toStdString());
    store.synchronize();
}

// Only the exact value 1 switches it on, unlike the boxes above, where any value but 0 counts.
bool ZCPrefsCtlr::enableStyleEditor() const { return userPrefs_ && userPrefs_->getEnableStyleEditor() == 1; }

} // namespace ostrel_oc_ctl
