/*
 * Lays out, binds and feeds two module panels: a synth whose sixteen parts pick from one sound
 * bank, and a device panel with fixed text. Each constructor registers its body layout under a
 * name and hands that name to the base, and createBindings then finds the views by their role
 * strings. A bank request goes out through loadBank as a property; the path, error and instrument
 * list come back as property messages in handleEvent. A new list replaces the menu that all parts
 * share, after which each part's own value is asked for again.
 */
#include "oc_ctl/modpanels/plugin/ZCDlsSynthCtlr.h"

#include "base/ArrayList.h"
#include "base/Integer.h"
#include "base/String.h"
#include "event/PropertyChangedMessage.h"
#include "oc_ctl/layouts/ZCLayouts.h"
#include "oc_ctl/modpanels/plugin/ZCGenericAuCtlr.h"
#include "oc_ctl/panel/ZCNamedWidget.h"
#include "oc_ctl/panel/seq/ZCSeqLayoutItems.h"
#include "oc_ctl/windows/dialogs/ZCFileDialogs.h"
#include "views/ZVMenu.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/controls/ZVSlider.h"
#include "views/decor/ZVLabel.h"

#include <optional>

namespace ostrel_oc_ctl {

namespace {

using namespace ostrel_views;

constexpr float kDlsWidth = 640;
constexpr float kDlsHeight = 228;
constexpr float kReWireHeight = 44;

// Positions are written as distances from the top and turned into distances from the bottom edge
// by H - top - h: the load button at top 8, height 18, lands at y = 228 - 8 - 18 = 202. The role
// strings must match those createBindings looks up; a role it can't find leaves that view unbound
// without any message.
void dlsBuildBody(ZCLayout& layout)
{
    const float H = kDlsHeight;
    QWidget* body = addSeqLayoutBody(layout, kDlsWidth, H);
    auto add = [&](SeqItemKind k, const QString& role, float x, float top, float w, float h) {
        // The item carries a plain char pointer, so the bytes are held in a named local that lives
        // past the call.
        const QByteArray name = role.toLatin1();
        addSeqLayoutItem(layout, body, {k, name.constData(), x, H - top - h, w, h});
    };
    using K = SeqItemKind;
    add(K::Button, QStringLiteral("loadBankBtn"), 12, 8, 76, 18);
    add(K::Label, QStringLiteral("bankNameLbl"), 96, 9, 532, 16);
    const char* captions[4] = {"part1to4Lbl", "part5to8Lbl", "part9to12Lbl", "part13to16Lbl"};
    // Parts run down the columns, not across. Column 1, row 2 is part 1 * 4 + 2 + 1 = 7, at x =
    // 168 and top = 96. The last column starts at 480 and ends at 630, inside the 640-point body.
    for (int c = 0; c < 4; ++c) {
        const float x = 12 + float(c) * 156;
        add(K::Label, QString::fromLatin1(captions[c]), x, 34, 150, 16);
        for (int r = 0; r < 4; ++r)
            add(K::Menu, QStringLiteral("part%1Menu").arg(c * 4 + r + 1), x, 52 + float(r) * 22, 150, 18);
    }
    add(K::Label, QStringLiteral("qualityLbl"), 12, 146, 56, 16);
    add(K::Menu, QStringLiteral("qualityMenu"), 72, 145, 90, 18);
    add(K::Label, QStringLiteral("maxCpuLbl"), 176, 146, 60, 16);
    add(K::NumBox, QStringLiteral("maxCpuNumBox"), 240, 145, 56, 18);
    add(K::Label, QStringLiteral("volumeLbl"), 12, 174, 56, 16);
    add(K::Slider, QStringLiteral("volumeSlider"), 72, 174, 400, 18);
    add(K::NumBox, QStringLiteral("volumeNumBox"), 480, 174, 72, 18);
    add(K::Label, QStringLiteral("tuningLbl"), 12, 200, 56, 16);
    add(K::Slider, QStringLiteral("tuningSlider"), 72, 200, 400, 18);
    add(K::NumBox, QStringLiteral("tuningNumBox"), 480, 200, 72, 18);
}

// These two y values are already measured from the bottom edge, so the device line at 22 stands
// above the note at 5.
void reWireBuildBody(ZCLayout& layout)
{
    QWidget* body = addSeqLayoutBody(layout, kDlsWidth, kReWireHeight);
    addSeqLayoutItem(layout, body, {SeqItemKind::Label, "deviceLbl", 20, 22, kDlsWidth - 40, 16});
    addSeqLayoutItem(layout, body, {SeqItemKind::Label, "noteLbl", 20, 5, kDlsWidth - 40, 16});
}

// Registers the builder the first time a name is used and returns the name, so a constructor can
// call this inside its initializer list. Later panels of the same kind find the layout registered
// and leave it as it is.
QString dlsLayout(const char* name, void (*builder)(ZCLayout&))
{
    const QString nib = QString::fromLatin1(name);
    if (!ZCLayouts::hasLayout(nib)) ZCLayouts::registerLayout(nib, [builder](ZCLayout& layout) { builder(layout); });
    return nib;
}

} // namespace

// The nib name passed in is ignored. Both layouts are registered while the base's arguments are
// evaluated, so they exist before the base constructor runs.
ZCDlsSynthCtlr::ZCDlsSynthCtlr(const QString& name, const QString& title, const QString& refStr,
                               const ostrel_base::EntityId& eid, const QString& /*nibFile*/, ZCController* parent)
    : ZCModuleCtlr(name, title, refStr, eid, dlsLayout(kBodyNib, dlsBuildBody), zcAuDetailLayout("GenericAuDetail"),
                   parent)
{
}

ZCDlsSynthCtlr::~ZCDlsSynthCtlr() = default;

// Each view is looked up by role and may be null, so a layout lacking one still yields a working
// panel. The bound controls report through the base; the load button alone reports to this class.
void ZCDlsSynthCtlr::createBindings()
{
    ZVBox* body = bodyView();
    // The order of the set-up calls hands out the tags.
    const struct {
        const char* role;
        const char* text;
        int32_t just;
    } captions[] = {{"part1to4Lbl", "Parts 1-4", 1},  {"part5to8Lbl", "Parts 5-8", 1}, {"part9to12Lbl", "Parts 9-12", 1},
                    {"part13to16Lbl", "Parts 13-16", 1}, {"qualityLbl", "Quality", 2},   {"maxCpuLbl", "Max CPU", 2},
                    {"volumeLbl", "Volume", 2},         {"tuningLbl", "Tuning", 2}};
    for (const auto& c : captions)
        if (auto* label = zcNamedWidget<ZVLabel>(body, c.role)) setupLabel(label, QString::fromLatin1(c.text), c.just);
    bankNameLbl_ = zcNamedWidget<ZVLabel>(body, "bankNameLbl");
    if (bankNameLbl_) {
        bankNameLbl_->setLabel(QString());
        bankNameLbl_->setJustification(0);
    }
    // Role names count from 1 and parameter indexes from 0: part1Menu is bound to index 0 and
    // part16Menu to index 15. patchMenu_ is still null here when no instrument list has arrived;
    // buildPatchMenu hands the real menu to the same pointers later.
    for (int32_t i = 0; i < kParts; ++i) {
        partMenus_[size_t(i)] = zcNamedWidget<ZVMenuButton>(body, QStringLiteral("part%1Menu").arg(i + 1));
        if (partMenus_[size_t(i)]) setupMenu(partMenus_[size_t(i)], int32_t(kParamInstrument), i, patchMenu_);
    }
    loadBankBtn_ = zcNamedWidget<ZVButton>(body, "loadBankBtn");
    if (loadBankBtn_) {
        loadBankBtn_->setLabel(QStringLiteral("Load Bank"));
        loadBankBtn_->setMode(1);
        // No binding stands behind this button. Its fixed negative tag is caught by the two
        // viewChanged overrides before the base sees it.
        loadBankBtn_->setTag(kTagLoadBank);
        loadBankBtn_->setDelegate(this);
    }
    if (auto* quality = zcNamedWidget<ZVMenuButton>(body, "qualityMenu")) setupMenu(quality, 137, 0, QStringLiteral("Qual"));
    if (auto* cpu = zcNamedWidget<ZVNumberBox>(body, "maxCpuNumBox")) setupNumBox(cpu, 136, 0, 1, 0, 100);
    auto* volume = zcNamedWidget<ZVSlider>(body, "volumeSlider");
    auto* volumeBox = zcNamedWidget<ZVNumberBox>(body, "volumeNumBox");
    // A slider and its number box are bound as a pair to one parameter; if either view is absent,
    // neither is bound.
    if (volume && volumeBox) setupSliderWithNumBox(volume, volumeBox, 112, 0, -120, 40, 2, 2);
    auto* tuning = zcNamedWidget<ZVSlider>(body, "tuningSlider");
    auto* tuningBox = zcNamedWidget<ZVNumberBox>(body, "tuningNumBox");
    if (tuning && tuningBox) setupSliderWithNumBox(tuning, tuningBox, 138, 0, -12, 12, 2, 2);
    // This text is constant because the panel asks the module for no description of itself.
    if (auto* info = zcNamedWidget<ZVLabel>(detailView(), "unitInfoLbl")) {
        info->setJustification(0);
        info->setLabel(QStringLiteral("General MIDI synth: SoundFont 2 and DLS banks, sixteen parts"));
    }
}

// The error is asked for as well as subscribed to, so a bank that failed before the panel opened
// can still be reported.
void ZCDlsSynthCtlr::setupBindings()
{
    ZCModuleCtlr::setupBindings();
    getProperty(kPropBankError);
    subscribeToPropertyChange(kPropInstrumentList);
    subscribeToPropertyChange(kPropBankPath);
    subscribeToPropertyChange(kPropBankError);
}

// Updates the label or the menus from the three bank properties and then passes every event on to
// the base, these included. A value of an unexpected class fails its cast and leaves the panel as
// it was.
void ZCDlsSynthCtlr::handleEvent(ostrel_base::Event* event)
{
    auto* message = event && event->getType() == 3001 ? dynamic_cast<ostrel_event::PropertyChangedMessage*>(event)
                                                       : nullptr;
    if (message) {
        ostrel_base::Object* value = message->getValueObject();
        switch (message->getPropertyId()) {
        case kPropBankError:
            // An error value of 0 means no failure and must not overwrite the path on the label.
            if (auto* error = dynamic_cast<ostrel_base::Integer*>(value); error && error->getValue() != 0 && bankNameLbl_) {
                // The file that failed, never an earlier message: a second failure reads the same.
                const QString path = requestedPath_.isEmpty() ? shownPath_ : requestedPath_;
                bankNameLbl_->setLabel(QStringLiteral("ERROR LOADING BANK: %1").arg(path));
            }
            break;
        case kPropBankPath:
            if (auto* path = dynamic_cast<ostrel_base::String*>(value); path && bankNameLbl_) {
                shownPath_ = QString::fromUtf8(path->getChars());
                // The request is answered, so it is forgotten; an error that comes later without a
                // new request then names the bank shown, not this old request.
                requestedPath_.clear();
                bankNameLbl_->setLabel(shownPath_);
            }
            break;
        case kPropInstrumentList: buildPatchMenu(dynamic_cast<ostrel_base::ArrayList*>(value)); break;
        default: break;
        }
    }
    ZCModuleCtlr::handleEvent(event);
}

void ZCDlsSynthCtlr::buildPatchMenu(ostrel_base::ArrayList* list)
{
    // A null list, which is also what a value of another class becomes, keeps the current menu and
    // selections.
    if (!list) return;
    auto menu = std::make_shared<ZVMenu>(0, QSizeF(150, 15));
    int32_t first = -1;
    // The test adds to i instead of subtracting from the unsigned size, which would wrap round for
    // an empty list. An odd entry at the end is left out: with five entries only the pairs at 0
    // and 2 are read.
    for (uint32_t i = 0; i + 1 < list->size(); i += 2) {
        auto* number = dynamic_cast<ostrel_base::Integer*>(list->get(i));
        auto* name = dynamic_cast<ostrel_base::String*>(list->get(i + 1));
        if (!number || !name) continue;
        menu->addItemWithTitle(QString::fromUtf8(name->getChars()), number->getValue());
        // The item count is checked too, so that a negative number on the first accepted pair
        // isn't replaced by a later pair's. With no usable pair, first stays -1.
        if (first < 0 && menu->numItems() == 1) first = number->getValue();
    }
    // The maps and window are made once all items are in and before any part receives the menu.
    menu->buildIndexingMaps();
    menu->initWindow();
    patchMenu_ = menu;
    ++patchMenusBuilt_;
    for (ZVMenuButton* part : partMenus_) {
        if (!part) continue;
        part->setZVMenu(patchMenu_);
        part->selectItemWithTag(first);
    }
    // The menus show the bank's first instrument until the module's own choices come back.
    for (int32_t i = 0; i < kParts; ++i) getParam(kParamInstrument, uint32_t(i), 0);
}

// Only the value 1 starts a load; other values from this button are swallowed, since the base has
// no binding for its tag. The indexed override below does the same for reports that arrive in that
// form.
void ZCDlsSynthCtlr::viewChangedIntValue(int32_t tag, int32_t value)
{
    if (tag == kTagLoadBank) {
        if (value == 1) loadNewBank();
        return;
    }
    ZCModuleCtlr::viewChangedIntValue(tag, value);
}

void ZCDlsSynthCtlr::viewChangedIndexIntValue(int32_t tag, int32_t index, int32_t value, uint32_t modFlags)
{
    if (tag == kTagLoadBank) {
        if (value == 1) loadNewBank();
        return;
    }
    ZCModuleCtlr::viewChangedIndexIntValue(tag, index, value, modFlags);
}

bool ZCDlsSynthCtlr::loadNewBank() { return loadNewBankWithOpenPanelTitle(QStringLiteral("Open DLS Bank")); }

// Returns false for a cancelled dialog and for an empty choice, and in both cases nothing is sent.
bool ZCDlsSynthCtlr::loadNewBankWithOpenPanelTitle(const QString& title)
{
    ZCFileDialogRequest request;
    request.title = title;
    request.nameFilters = {QStringLiteral("Sound Banks (*.sf2 *.SF2 *.dls *.DLS)")};
    const std::optional<QString> chosen = ZCFileDialogs::run(request);
    if (!chosen || chosen->isEmpty()) return false;
    return loadBank(*chosen);
}

// The path is remembered before the property is sent, so that an error coming back finds the name
// of the file that was asked for. True means the request was made, not that the bank loaded; the
// outcome arrives in handleEvent.
bool ZCDlsSynthCtlr::loadBank(const QString& path)
{
    requestedPath_ = path;
    setProperty(kPropBankPath, nullptr, ostrel_base::String::create(mm(), path.toUtf8().constData()));
    return true;
}

ZCReWireModuleCtlr::ZCReWireModuleCtlr(const QString& name, const QString& title, const QString& refStr,
                                       const ostrel_base::EntityId& eid, const QString& /*nibFile*/,
                                       ZCController* parent)
    : ZCModuleCtlr(name, title, refStr, eid, dlsLayout(kBodyNib, reWireBuildBody), QString(), parent)
{
}

void ZCReWireModuleCtlr::createBindings()
{
    // Nothing bound: the body only says what the module is and why it is silent.
    if (auto* device = zcNamedWidget<ZVLabel>(bodyView(), "deviceLbl")) {
        device->setJustification(0);
        device->setLabel(QStringLiteral("Rewire Device"));
    }
    if (auto* note = zcNamedWidget<ZVLabel>(bodyView(), "noteLbl")) {
        note->setJustification(0);
        note->setLabel(QStringLiteral("ReWire devices cannot run on this system; the module stays silent."));
    }
}

} // namespace ostrel_oc_ctl
