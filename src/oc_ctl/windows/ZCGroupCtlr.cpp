#include "oc_ctl/windows/ZCGroupCtlr.h"

#include "oc_ctl/panel/ZCModuleCtlr.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/ZCStackCtlr.h"
#include "oc_ctl/windows/dialogs/ZCConfirmationCtlr.h"
#include "views/ZVMenu.h"
#include "views/stack/ZVModuleScrollView.h"

#include <QLabel>
#include <QVBoxLayout>

namespace ostrel_oc_ctl {

ZCGroupCtlr::ZCGroupCtlr(ZCMainCtlr* mainCtlr, ZCRackCtlr* rack, const QString& name)
    : ZCController(mainCtlr), rack_(rack), name_(name)
{
    setParent(rack);
}

ZCGroupCtlr::~ZCGroupCtlr()
{
    // The column's panels go before the group they name.
    ownStack_.reset();
}

void ZCGroupCtlr::setGroupEids(const ostrel_base::EntityId& group, const ostrel_base::EntityId& groupIn,
                               const ostrel_base::EntityId& groupOut)
{
    groupEid_ = group;
    groupInEid_ = groupIn;
    groupOutEid_ = groupOut;
    setTargetEid(group);
}

std::optional<ostrel_views::OZR_Z3A_ZMEntityId> ZCGroupCtlr::modelEid()
{
    return ostrel_views::OZR_Z3A_ZMEntityId(groupEid_);
}

QWidget* ZCGroupCtlr::view()
{
    if (!stack_) {
        ownStack_ = std::make_unique<ZCStackCtlr>(mainCtlr(), this);
        stack_ = ownStack_.get();
    }
    return stack_->scrollView();
}

QWidget* ZCGroupCtlr::presetView()
{
    if (!presetView_) {
        presetView_ = std::make_unique<QWidget>();
        presetView_->setObjectName(QStringLiteral("groupPresets"));
        auto* layout = new QVBoxLayout(presetView_.get());
        auto* label = new QLabel(QStringLiteral("Presets of %1").arg(name_), presetView_.get());
        label->setObjectName(QStringLiteral("groupPresetsTitle"));
        layout->addWidget(label);
        layout->addStretch(1);
    }
    return presetView_.get();
}

void ZCGroupCtlr::prepareForDelete()
{
    preparedForDelete_ = true;
    if (!stack_) return;
    for (int32_t i = 0; i < stack_->numModuleCtlrs(); ++i)
        if (ZCModuleCtlr* panel = stack_->moduleCtlrAt(i)) panel->shutdownForEvents();
}

std::shared_ptr<ostrel_views::ZVMenu> ZCGroupCtlr::localModNameMenu() const
{
    auto menu = std::make_shared<ostrel_views::ZVMenu>(0, QSizeF(180, 15));
    if (!stack_) return menu;
    for (int32_t i = 0; i < stack_->numModuleCtlrs(); ++i)
        if (ZCModuleCtlr* panel = stack_->moduleCtlrAt(i)) menu->addItemWithTitle(panel->moduleName(), i);
    return menu;
}

int32_t ZCGroupCtlr::getNumModsWithSimilarRefString(const QString& refStr) const
{
    int32_t n = 0;
    if (!stack_ || refStr.isEmpty()) return 0;
    for (int32_t i = 0; i < stack_->numModuleCtlrs(); ++i)
        if (ZCModuleCtlr* panel = stack_->moduleCtlrAt(i); panel && panel->refString().startsWith(refStr)) ++n;
    return n;
}

int32_t ZCGroupCtlr::deletePlaceholderFor(const QString& refStr)
{
    if (!stack_) return -1;
    for (int32_t i = 0; i < stack_->numModuleCtlrs(); ++i) {
        ZCModuleCtlr* panel = stack_->moduleCtlrAt(i);
        if (!panel || !panel->isPlaceholderFor(refStr)) continue;
        stack_->removeModuleCtlrLater(panel);
        return i;
    }
    return -1;
}

// The column draws the meters once the stack's own controller has them; until then the newest
// readings are kept, a bounded number.
void ZCGroupCtlr::addMeter(const MeterReading& reading)
{
    constexpr size_t kKept = 64;
    if (meters_.size() >= kKept) meters_.erase(meters_.begin());
    meters_.push_back(reading);
}

void ZCGroupCtlr::meterAudioForMode(int32_t mode, float level, int32_t channel)
{
    addMeter(MeterReading{mode, 0, channel, level, 0});
}

void ZCGroupCtlr::meterMidiNote(int32_t mode, float noteNum, float velocity, int32_t channel)
{
    addMeter(MeterReading{mode, 4001, channel, noteNum, velocity});
}

void ZCGroupCtlr::meterMidiNoteModifier(int32_t mode, int32_t type, float value, int32_t channel)
{
    addMeter(MeterReading{mode, type, channel, value, 0});
}

void ZCGroupCtlr::meterMidiCtl(int32_t mode, int32_t type, int32_t ctlNum, float value, int32_t channel)
{
    addMeter(MeterReading{mode, type, channel, float(ctlNum), value});
}

void ZCGroupCtlr::meterMidiProgEvent(int32_t mode, int32_t type, int32_t channel)
{
    addMeter(MeterReading{mode, type, channel, 0, 0});
}

QString ZCGroupCtlr::nameForPreset(int32_t presetNum) const
{
    auto it = presetNames_.find(presetNum);
    return it != presetNames_.end() ? it->second : QStringLiteral("Unknown");
}

void ZCGroupCtlr::registerUndoableCommand(ostrel_base::Command* command, ZCController* controller)
{
    if (rack_) rack_->registerUndoableCommand(command, controller);
}

void ZCGroupCtlr::registerUndoableCommandWithDesc(ostrel_base::String* description, int64_t refNum,
                                                  ZCController* controller)
{
    if (rack_) rack_->registerUndoableCommandWithDesc(description, refNum, controller);
}

bool ZCGroupCtlr::confirmDeleteModule(ZCModuleCtlr* panel)
{
    if (!panel) return false;
    const ZCPanelRef ref = panel->panelRef();
    const ostrel_base::EntityId module = panel->moduleEid();
    ZCConfirmationCtlr confirm;
    const int32_t answer = confirm.runModalWithMessage(
        QStringLiteral("Delete module \"%1\" from %2?").arg(panel->moduleName(), name_), QStringLiteral("Delete Module"),
        0, 0, nullptr);
    // The dialog ran the interface: the panel may be gone already.
    ZCModuleCtlr* still = ref.get();
    if (answer != 1 || !still) return false;
    // The question came from the panel's own menu: the panel goes once that call is over.
    if (stack_) stack_->removeModuleCtlrLater(still);
    deleteModule(module);
    return true;
}

} // namespace ostrel_oc_ctl
