/*
 * Runs the patchbay window, where the ports and buses of a PatchbaySpec are named, given a MIDI
 * device or switched on and off. The set-up, the MIDI endpoint lists and the audio device maps are
 * handed in first; run() then builds or refreshes the rows, shows the dialog modally and returns 1
 * after Save, 0 otherwise. Each row ties widgets to one PortSpec, and edits stay in the widgets
 * until saveAction copies them into the set-up and sends a clone to the dispatcher.
 */
#include "oc_ctl/windows/ZCPatchbayCtlr.h"

#include "base/ArrayList.h"
#include "base/HashMap.h"
#include "base/String.h"
#include "model/device/MidiEndpoint.h"
#include "model/framework/AudioDeviceInfo.h"
#include "model/framework/PatchbaySpec.h"
#include "model/framework/PortRefObject.h"
#include "model/framework/PortSpec.h"
#include "oc_ctl/layouts/ZCLayouts.h"
#include "oc_ctl/panel/ZMPortRefValue.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/dialogs/ZCModalRunner.h"
#include "views/ZVMenu.h"
#include "views/ZVMenuItem.h"
#include "views/ZVViewManager.h"
#include "views/controls/ZVMenuButton.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace ostrel_oc_ctl {

using ostrel_base::ArrayList;
using ostrel_base::HashMap;
using ostrel_base::Object;
using ostrel_model::PatchbaySpec;
using ostrel_model::PortSpec;

namespace {

// The type numbers select the lists and also go into the tags of the device buttons, see
// layoutList.
constexpr uint32_t kPbTypeCv = 0;
constexpr uint32_t kPbTypeMidi = 1;
constexpr uint32_t kPbTypeAudio = 2;
// Title of the item with tag 0 in both MIDI menus. It is also compared as text on Save, so menu
// and comparison must share this constant.
const char* const kPbOffline = "Offline";
const char* const kPbRestartText =
    "Changes to Audio I/O Enable/Disable settings will not take effect until Cadmora is restarted!";

// One list of the window. Mode 0 is the input side, 1 the output side and 2 the buses; box names
// the layout outlet that holds the rows.
struct PbList {
    uint32_t type, mode;
    const char* box;
    const char* title;
};
// The lists in the order they are built, refreshed and read back.
constexpr PbList kPbLists[] = {
    {kPbTypeAudio, 0, "audioInBox", "Audio Inputs"},  {kPbTypeAudio, 1, "audioOutBox", "Audio Outputs"},
    {kPbTypeMidi, 0, "midiInBox", "MIDI Inputs"},     {kPbTypeMidi, 1, "midiOutBox", "MIDI Outputs"},
    {kPbTypeAudio, 2, "audioAuxBox", "Audio Buses"},  {kPbTypeMidi, 2, "midiAuxBox", "MIDI Buses"},
    {kPbTypeCv, 2, "cvAuxBox", "CV Buses"},
};

// Puts a counted object into a field that owns one reference. The new value is retained before the
// old one is released, so storing the same object again is harmless: a count of 1 goes to 2 and
// back to 1, never to 0. A null value just empties the field.
template <typename T>
void pbKeep(T*& slot, T* value)
{
    if (value) value->retain();
    if (slot) slot->release();
    slot = value;
}

// A missing string reads as empty text, which the rest of this code takes as "no name" or "no
// device".
QString pbText(ostrel_base::String* s) { return s ? QString::fromUtf8(s->getChars()) : QString(); }

ostrel_views::ZVViewManager& pbViewMgr() { return ostrel_views::ZVViewManager::instance(); }

} // namespace

// Registers with the main controller, loads the layout and dresses the panel. The rows are not
// made here, since the set-up is not known yet; the first run() makes them.
ZCPatchbayCtlr::ZCPatchbayCtlr(const ostrel_base::EntityId& engineEid, ZCMainCtlr* mainCtlr) : ZCController(mainCtlr)
{
    setParent(mainCtlr);
    if (mainCtlr) mainCtlr->setupController(this, 0);
    setTargetEid(engineEid);
    layout_ = ZCLayouts::load(QStringLiteral("PatchbayProto2"));
    QColor bg = pbViewMgr().getColor(QStringLiteral("z4NavBg3"));
    // Used when the view manager has no valid colour of that name.
    if (!bg.isValid()) bg = QColor(46, 50, 58);
    if (QDialog* p = panel()) {
        QPalette palette = p->palette();
        palette.setColor(QPalette::Window, bg);
        palette.setColor(QPalette::WindowText, Qt::white);
        p->setPalette(palette);
        p->setAutoFillBackground(true);
        // The dialog is the context object of both connections, so they end when it is destroyed.
        if (auto* save = layout_->outletAs<QPushButton>(QStringLiteral("saveButton")))
            QObject::connect(save, &QPushButton::clicked, p, [this] { saveAction(); });
        if (auto* cancel = layout_->outletAs<QPushButton>(QStringLiteral("cancelButton")))
            QObject::connect(cancel, &QPushButton::clicked, p, [this] { cancelAction(); });
    }
    if (QWidget* content = layout_->outlet(QStringLiteral("listContent"))) content->setPalette(panel()->palette());
}

// Storing null gives back the one reference each field holds.
ZCPatchbayCtlr::~ZCPatchbayCtlr()
{
    pbKeep<PatchbaySpec>(spec_, nullptr);
    pbKeep<ArrayList>(midiInputs_, nullptr);
    pbKeep<ArrayList>(midiOutputs_, nullptr);
    pbKeep<HashMap>(audioInputs_, nullptr);
    pbKeep<HashMap>(audioOutputs_, nullptr);
}

QDialog* ZCPatchbayCtlr::panel() const
{
    return layout_ ? layout_->outletAs<QDialog>(QStringLiteral("patchbayPanel")) : nullptr;
}

// Null for a pair that is not in the table, such as CV with mode 0, since CV has only buses.
QWidget* ZCPatchbayCtlr::listBox(uint32_t type, uint32_t mode) const
{
    for (const PbList& list : kPbLists)
        if (list.type == type && list.mode == mode) return layout_->outlet(QString::fromLatin1(list.box));
    return nullptr;
}

const std::vector<ZCPatchbayCtlr::Row>& ZCPatchbayCtlr::rows(uint32_t type, uint32_t mode) const
{
    // Lets the function return a reference even when the list was never laid out.
    static const std::vector<Row> none;
    auto it = rows_.find(keyNumForType(type, mode));
    return it == rows_.end() ? none : it->second;
}

ostrel_views::ZVMenu* ZCPatchbayCtlr::midiMenu(uint32_t mode) const
{
    // Mode 0 gives the input menu, any other mode the output menu.
    return (mode == 0 ? midiInMenu_ : midiOutMenu_).get();
}

// ---------------- set-up ----------------

void ZCPatchbayCtlr::setPatchbaySpec(PatchbaySpec* spec)
{
    // Rows hold plain pointers to the PortSpecs of a set-up, so another set-up needs new rows: the
    // flag makes the next run() lay out everything instead of only refreshing.
    pbKeep(spec_, spec);
    needsLayout_ = true;
}

void ZCPatchbayCtlr::setMidiInputList(Object* list)
{
    // A value that is no list is kept as null, which leaves "Offline" as the only item of the
    // input menu.
    pbKeep(midiInputs_, dynamic_cast<ArrayList*>(list));
    midiEndpointsChanged();
}

void ZCPatchbayCtlr::setMidiOutputList(Object* list)
{
    pbKeep(midiOutputs_, dynamic_cast<ArrayList*>(list));
    midiEndpointsChanged();
}

// The dispatcher's endpoints changed (a port came or went): the device menus follow at once, in
// an open window too, where each MIDI row takes the new menu and shows its device again.
void ZCPatchbayCtlr::midiEndpointsChanged()
{
    // The menus come first, because the rows below take over the newly built ones.
    buildMidiEndpointMenus();
    for (auto& [key, rows] : rows_)
        for (Row& row : rows)
            if (row.device && row.spec && row.spec->getType() == kPbTypeMidi)
                row.device->setZVMenu(row.spec->getDirection() == 0 ? midiInMenu_ : midiOutMenu_);
    updateViewsFromSpec();
}

// Only stores the maps. They are used when checkAudioIOSpec counts the channels of a device, so
// they should be set before the run() that lays out the window.
void ZCPatchbayCtlr::setAudioDeviceMaps(HashMap* inputs, HashMap* outputs)
{
    pbKeep(audioInputs_, inputs);
    pbKeep(audioOutputs_, outputs);
}

// ---------------- rules ----------------

std::vector<QString> ZCPatchbayCtlr::audioPairNames(uint32_t mode, int32_t channels)
{
    std::vector<QString> names;
    if (channels <= 0) return names;
    // Rounds up to whole pairs: 4 channels give (4 - 1) / 2 + 1 = 2 pairs, "In 1-2" and "In 3-4",
    // and 5 channels give 3, the last named "In 5-6".
    const int32_t pairs = (channels - 1) / 2 + 1;
    for (int32_t p = 0; p < pairs; ++p)
        names.push_back(QString::asprintf(mode == 0 ? "In %d-%d" : "Out %d-%d", 2 * p + 1, 2 * p + 2));
    return names;
}

// Makes a typed name fit to store: control characters go, outer blanks go, and the length is
// limited. The result may be empty, which updateSpecFromViews takes as "keep the old name".
QString ZCPatchbayCtlr::cleanPortName(const QString& typed)
{
    QString kept;
    for (QChar c : typed)
        if (c.category() != QChar::Other_Control) kept.append(c);
    kept = kept.trimmed();
    if (kept.size() > kMaxPortNameLength) {
        kept.truncate(kMaxPortNameLength);
        // A surrogate pair cut in two would leave half a character.
        if (!kept.isEmpty() && kept.back().isHighSurrogate()) kept.chop(1);
        // The cut may have left a blank at the new end.
        kept = kept.trimmed();
    }
    return kept;
}

// A port that still bears its device's name follows the device: "Keys A" on device "Keys A"
// becomes "Keys B" when that device is chosen, while a port named "Lead" keeps its name. With no
// old device the name stays.
QString ZCPatchbayCtlr::nameAfterDeviceChange(const QString& name, const QString& oldDevice, const QString& newDevice)
{
    return !oldDevice.isEmpty() && name == oldDevice ? newDevice : name;
}

// ---------------- the lists ----------------

void ZCPatchbayCtlr::buildMidiEndpointMenus()
{
    // Tag 0 is "Offline", and the endpoint at index i gets tag i + 1. An entry that is no endpoint
    // is skipped and leaves a gap in the tags.
    auto build = [](ArrayList* list) {
        auto menu = std::make_shared<ostrel_views::ZVMenu>(0, QSizeF(150, 16));
        menu->addItemWithTitle(QString::fromLatin1(kPbOffline), 0);
        for (uint32_t i = 0; list && i < list->size(); ++i) {
            auto* endpoint = dynamic_cast<ostrel_model::MidiEndpoint*>(list->get(i));
            if (endpoint) menu->addItemWithTitle(pbText(endpoint->getName()), int32_t(i + 1));
        }
        return menu;
    };
    // Each menu is shared by all MIDI rows of its direction.
    midiInMenu_ = build(midiInputs_);
    midiOutMenu_ = build(midiOutputs_);
}

// "Unknown" stands in for a missing set-up or device name, and checkAudioIOSpec then uses it as a
// device name like any other.
QString ZCPatchbayCtlr::audioDeviceName(uint32_t mode) const
{
    ostrel_base::String* name = spec_ ? (mode == 0 ? spec_->getInputDeviceName() : spec_->getOutputDeviceName()) : nullptr;
    return name ? pbText(name) : QStringLiteral("Unknown");
}

int32_t ZCPatchbayCtlr::channelsOfDevice(uint32_t mode, const QString& deviceName) const
{
    HashMap* devices = mode == 0 ? audioInputs_ : audioOutputs_;
    if (devices && memoryManager())
        if (auto* info = dynamic_cast<ostrel_model::AudioDeviceInfo*>(
                devices->get(ostrel_base::String::create(memoryManager(), deviceName.toUtf8().constData()))))
            return int32_t(info->countAudioDeviceChannels(mode == 0 ? 0 : 1));
    // No such device: one pair.
    return 2;
}

// Gives the current audio device of one direction a set of ports when the set-up has none for it.
// An output device with 4 channels gets two: index 0 "Out 1-2" from channel 0, and index 1 "Out
// 3-4" from channel 2.
void ZCPatchbayCtlr::checkAudioIOSpec(uint32_t mode)
{
    if (!spec_ || !memoryManager()) return;
    // Remembered before the early return below, because entriesFor looks up the rows by this name
    // whether or not ports had to be made.
    const QString device = audioDeviceName(mode);
    (mode == 0 ? inputDeviceName_ : outputDeviceName_) = device;
    ostrel_base::String* key = ostrel_base::String::create(memoryManager(), device.toUtf8().constData());
    // Ports already stored for this device stay as they are, with their names and enabled states.
    if (spec_->getAudioSpecList(mode == 1, key)) return;
    const std::vector<QString> names = audioPairNames(mode, channelsOfDevice(mode, device));
    for (size_t p = 0; p < names.size(); ++p) {
        PortSpec* port = PortSpec::create(memoryManager());
        port->setType(kPbTypeAudio);
        port->setDirection(mode);
        port->setIndex(uint32_t(p));
        port->setPortId(0);
        port->setNumChannels(2);
        port->setFirstChannel(uint32_t(2 * p));
        port->setEnabled(1);
        port->setAuxId(-1);
        port->setVisible(1);
        port->setDeviceName(key);
        port->setName(ostrel_base::String::create(memoryManager(), names[p].toUtf8().constData()));
        spec_->addAudioSpec(mode == 1, key, port);
        info("ZCPbayCtlr: new audio PortSpec, device: %s mode: %d c: %d enabled: %d\n", device.toUtf8().constData(),
             int(mode), int(2 * p), 1);
    }
}

// Audio inputs and outputs are kept per device, under the names checkAudioIOSpec remembered, so
// that function must have run before. Everything else is found by mode and type alone.
ArrayList* ZCPatchbayCtlr::entriesFor(uint32_t type, uint32_t mode) const
{
    if (!spec_) return nullptr;
    if (type == kPbTypeAudio && mode < 2) {
        const QString& device = mode == 0 ? inputDeviceName_ : outputDeviceName_;
        return spec_->getAudioSpecList(mode == 1,
                                       ostrel_base::String::create(memoryManager(), device.toUtf8().constData()));
    }
    return spec_->getSpecList(mode, type);
}

void ZCPatchbayCtlr::layoutViews()
{
    // Both directions need their ports before the lists ask for entries; a device new to the
    // set-up would otherwise show no rows.
    checkAudioIOSpec(0);
    checkAudioIOSpec(1);
    // Emptied once for all lists, since each layoutList call adds its own tags.
    rowForTag_.clear();
    for (const PbList& list : kPbLists) layoutList(list.type, list.mode);
    needsLayout_ = false;
}

void ZCPatchbayCtlr::layoutList(uint32_t type, uint32_t mode)
{
    QWidget* box = listBox(type, mode);
    if (!box) return;
    // Removes the widgets of an earlier layout at once. The rows that point to them are cleared
    // right after.
    for (QWidget* child : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
    std::vector<Row>& rows = rows_[keyNumForType(type, mode)];
    rows.clear();
    ArrayList* entries = entriesFor(type, mode);
    const uint32_t count = entries ? entries->size() : 0;
    const QColor bg = pbViewMgr().getColor(QStringLiteral("z4NavBg3"));
    // Light on the lists' dark ground, a step below the rows' white: headers, not entries.
    QColor headerColour = pbViewMgr().getColor(QStringLiteral("Gray7Clr"));
    if (!headerColour.isValid()) headerColour = QColor(204, 204, 204);
    const QFont headerFont = pbViewMgr().getFontAttrs(QStringLiteral("GroupName")).font;
    // Room for the title, the header and 40 per entry: 3 entries give 200. The height must be set
    // before the rows are made, because the device buttons are placed by it.
    box->setFixedHeight(int(count * 40 + 80));
    QPalette palette = box->palette();
    palette.setColor(QPalette::Window, bg.isValid() ? bg : QColor(46, 50, 58));
    box->setPalette(palette);
    for (const PbList& l : kPbLists)
        if (l.type == type && l.mode == mode) {
            auto* title = new QLabel(QString::fromLatin1(l.title), box);
            title->setGeometry(10, 2, 300, 18);
        }
    // The header stands 40 below the top edge, each row 40 below the one before.
    auto header = [&](const QString& text, int x, int width) {
        auto* label = new QLabel(text, box);
        label->setFont(headerFont);
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, headerColour);
        label->setPalette(p);
        label->setGeometry(x, 40 - 16, width, 16);
    };
    header(QStringLiteral("#"), 20, 40);
    header(QStringLiteral("NAME"), 50, 40);
    header(mode == 2 ? QStringLiteral("BUS") : type == kPbTypeAudio ? QStringLiteral("STATUS") : QStringLiteral("DEVICE"),
           220, 80);
    const QString busKind = type == kPbTypeCv ? QStringLiteral("CV Bus %1")
                            : type == kPbTypeMidi ? QStringLiteral("MIDI Bus %1")
                                                  : QStringLiteral("Audio Bus %1");
    for (uint32_t i = 0; i < count; ++i) {
        Row row;
        // An entry that is no PortSpec still gets a row, with an empty name, so that row numbers
        // keep step with the entries.
        row.spec = PortSpec::quietCast(entries->get(i));
        // The first row starts at 40 + 40 - 20 = 60, the second at 100.
        const int top = int(40 + 40 * (i + 1)) - 20;
        auto* number = new QLabel(QString::number(i + 1), box);
        number->setGeometry(20, top, 28, 20);
        row.name = new QLineEdit(box);
        row.name->setObjectName(QStringLiteral("nameField"));
        row.name->setGeometry(50, top, 150, 20);
        row.name->setText(row.spec ? pbText(row.spec->getName()) : QString());
        if (mode == 2) {
            row.label = new QLabel(busKind.arg(i + 1), box);
            row.label->setGeometry(220, top, 150, 20);
        } else if (type == kPbTypeAudio && i == 0) {
            // The first pair of each direction is always on.
            row.label = new QLabel(QStringLiteral("ENABLED"), box);
            row.label->setGeometry(220, top, 150, 20);
        } else {
            // The tag is unique across the lists, because type and mode together stay below 1000:
            // the third MIDI output gives 100 + 10 + 2000 = 2110.
            const int32_t tag = int32_t(type * 100 + mode * 10 + 1000 * i);
            row.device = new ostrel_views::ZVMenuButton(QRectF(220, box->height() - top - 18, 150, 16), box);
            row.device->setTag(tag);
            // With the tag set above, this is how a choice in the menu finds its way to
            // viewChangedIntValue.
            row.device->setDelegate(this);
            row.device->setBackgroundColor(palette.color(QPalette::Window));
            if (type == kPbTypeMidi) {
                row.device->setZVMenu(mode == 0 ? midiInMenu_ : midiOutMenu_);
            } else {
                // The tags 0 and 1 stand for the enabled state itself; updateViewsFromSpec selects
                // by them and updateSpecFromViews reads them back.
                auto menu = std::make_shared<ostrel_views::ZVMenu>(0, QSizeF(150, 16));
                menu->addItemWithTitle(QStringLiteral("Disabled"), 0);
                menu->addItemWithTitle(QStringLiteral("ENABLED"), 1);
                row.device->setZVMenu(std::move(menu));
            }
            // The row's index is kept and not its address, since adding further rows may move the
            // earlier ones.
            rowForTag_[tag] = {keyNumForType(type, mode), size_t(i)};
        }
        rows.push_back(row);
    }
    updateViewsFromSpec();
}

// Copies the set-up into the widgets, the opposite way to updateSpecFromViews. Text typed but not
// saved is replaced by the stored name.
void ZCPatchbayCtlr::updateViewsFromSpec()
{
    for (auto& [key, rows] : rows_)
        for (Row& row : rows) {
            if (!row.spec) continue;
            row.name->setText(pbText(row.spec->getName()));
            if (!row.device) continue;
            if (row.spec->getType() == kPbTypeAudio) {
                row.device->selectItemWithTag(row.spec->isEnabled() ? 1 : 0);
                continue;
            }
            ostrel_views::ZVMenu* menu = row.device->getZVMenu();
            const QString device = pbText(row.spec->getDeviceName());
            // A device the menu does not list is shown as "Offline", but its name stays in the
            // PortSpec; Save relies on that to tell an absent device from one switched off.
            if (menu && !device.isEmpty() && menu->itemWithTitle(device))
                row.device->selectItemWithTitle(device);
            else
                row.device->selectItemWithTag(0);
        }
}

// ---------------- running ----------------

int32_t ZCPatchbayCtlr::run()
{
    // Without a panel or a set-up nothing is shown, and the result is the same as for Cancel.
    QDialog* p = panel();
    if (!p || !spec_) return 0;
    if (needsLayout_) {
        buildMidiEndpointMenus();
        layoutViews();
    } else {
        // The rows can be used again; the refresh also removes edits that a cancelled run left in
        // the fields.
        updateViewsFromSpec();
    }
    // Reset before the dialog opens, so that closing it other than by Save counts as Cancel.
    result_ = 0;
    ZCModalRunner::run(p);
    return result_;
}

// Called with the button's tag and the tag of the chosen item. For a MIDI port it adapts the name
// field at once; the PortSpec stays unchanged until Save. An audio choice needs nothing here, as
// Save reads it from the button.
void ZCPatchbayCtlr::viewChangedIntValue(int32_t tag, int32_t value)
{
    auto it = rowForTag_.find(tag);
    if (it == rowForTag_.end()) return;
    Row& row = rows_[it->second.first][it->second.second];
    if (!row.spec || row.spec->getType() != kPbTypeMidi) return;
    ostrel_views::ZVMenu* menu = midiMenu(row.spec->getDirection());
    ostrel_views::ZVMenuItem* item = menu ? menu->itemWithTag(value) : nullptr;
    // A tag without an item in the current menu leaves the name alone.
    if (!item) return;
    // The row shows the device it names until Save; a port named after its device follows it.
    const QString current = row.name->text();
    row.name->setText(nameAfterDeviceChange(current, pbText(row.spec->getDeviceName()), item->title()));
}

void ZCPatchbayCtlr::saveAction()
{
    result_ = 1;
    if (QDialog* p = panel()) p->accept();
    // Has to come before the two steps below: the clone must contain the edits, and this call
    // decides whether the restart warning is due.
    updateSpecFromViews();
    // One writer of the set-up file: the dispatcher takes a copy of the edited set-up, keeps it
    // as its own and writes it.
    if (spec_ && mainCtlr())
        setPropertyForEntity(kPropMasterPatchbay, nullptr, spec_->clone(), mainCtlr()->dispatcherEid());
    showRestartWarning();
}

// Leaves the set-up untouched and sends nothing. The edits remain in the widgets until the next
// run() refreshes or rebuilds them.
void ZCPatchbayCtlr::cancelAction()
{
    result_ = 0;
    if (QDialog* p = panel()) p->reject();
}

void ZCPatchbayCtlr::showRestartWarning()
{
    if (!needToShowRestartWarning_) return;
    // Cleared before the message is shown, so one saved change brings up one warning.
    needToShowRestartWarning_ = 0;
    if (mainCtlr()) mainCtlr()->showInfoMessage(QString::fromLatin1(kPbRestartText), QStringLiteral("Restart Required"));
}

// Stores the name in the PortSpec and tells the main controller which port it belongs to. The
// reference is a local object, valid only during that call.
void ZCPatchbayCtlr::updateName(const QString& name, PortSpec* spec)
{
    spec->setName(ostrel_base::String::create(spec->MM(), name.toUtf8().constData()));
    const ZMPortRefValue ref(spec->getDirection(), spec->getType(), int32_t(spec->getIndex()), -1);
    if (mainCtlr()) mainCtlr()->updatePatchayPortName(name, &ref);
}

// Stores the title as the device name, the word "Offline" included, so that the row finds that
// menu item again. The property sent out carries null for "Offline" instead of the word.
void ZCPatchbayCtlr::updateDeviceName(const QString& title, PortSpec* spec)
{
    const bool offline = title == QLatin1String(kPbOffline);
    spec->setDeviceName(ostrel_base::String::create(spec->MM(), title.toUtf8().constData()));
    ostrel_base::Object* value =
        offline ? nullptr : ostrel_base::String::create(memoryManager(), title.toUtf8().constData());
    setProperty(kPropPortDevice, spec->createPortRef(), value);
}

// Carries the edits from the rows into the PortSpecs, writing only what differs, so a Save without
// changes sends no name or device updates. It runs on Save alone.
void ZCPatchbayCtlr::updateSpecFromViews()
{
    for (const PbList& list : kPbLists) {
        bool nameChanged = false;
        for (Row& row : rows_[keyNumForType(list.type, list.mode)]) {
            if (!row.spec) {
                error("ZCPatchbayCtlr, null port spec!\n");
                continue;
            }
            const QString typed = cleanPortName(row.name->text());
            const QString old = pbText(row.spec->getName());
            // A name left empty, or made only of blanks and control characters, is refused: the
            // old one returns to the field.
            if (typed.isEmpty())
                row.name->setText(old);
            else if (typed != old) {
                updateName(typed, row.spec);
                row.name->setText(typed);
                nameChanged = true;
            }
            // Buses and the first audio pair have no button, so only their names can change.
            if (!row.device) continue;
            if (list.type == kPbTypeMidi && list.mode < 2) {
                const QString title = row.device->selectedItemTitle();
                const QString device = pbText(row.spec->getDeviceName());
                ostrel_views::ZVMenu* menu = row.device->getZVMenu();
                // A device that is merely absent (shown Offline) keeps its name.
                const bool absent = title == QLatin1String(kPbOffline) && menu && !device.isEmpty() &&
                                    !menu->itemWithTitle(device);
                // If "Keys A" is unplugged, the row shows "Offline", the menu has no "Keys A", and
                // the stored name is kept for its return. If the menu still lists "Keys A", then
                // "Offline" was chosen by the user and is stored.
                if (!title.isEmpty() && title != device && !absent) updateDeviceName(title, row.spec);
            } else if (list.type == kPbTypeAudio) {
                const uint32_t enabled = row.device->selectedItemTag() == 1 ? 1 : 0;
                if (enabled != row.spec->isEnabled()) {
                    row.spec->setEnabled(enabled);
                    info("ZCPbayCtlr, set port: %d enabled: %d\n", int(row.spec->getIndex()), int(enabled));
                    // Only noted here; saveAction shows the warning after all lists are read and
                    // the set-up is sent.
                    needToShowRestartWarning_ = 1;
                }
            }
        }
        // Waits until all rows of the list are read, so several renamed ports cost one rebuild of
        // each menu and not one per port.
        if (nameChanged && mainCtlr()) {
            mainCtlr()->rebuildPatchbayPortMenusForType(int32_t(list.type), 0);
            mainCtlr()->rebuildPatchbayPortMenusForType(int32_t(list.type), 1);
        }
    }
}

} // namespace ostrel_oc_ctl
