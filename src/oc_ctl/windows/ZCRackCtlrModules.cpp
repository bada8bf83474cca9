// Modules into the stack on show (by type identifier or from a module file), the plug-in I/O
// configuration questions the dispatcher sends back while it makes a plug-in module, and the
// meter data of the stack on show.
#include "oc_ctl/windows/ZCRackCtlr.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/Integer.h"
#include "base/ParamValueArray.h"
#include "base/String.h"
#include "event/ModelEditCommand.h"
#include "model/framework/ModuleIoConfig.h"
#include "module/audio/AudioUnitMeta.h"
#include "module/audio/GenericAuModule.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/dialogs/ZCConfigureIoCtlr.h"
#include "views/ZVMenu.h"

#include <QFileInfo>

#include <cmath>
#include <limits>

namespace ostrel_oc_ctl {

namespace {

constexpr uint32_t kFlagChooseIo = 4;
constexpr uint32_t kFlagChosenIo = 8;
constexpr uint32_t kFlagLoadIo = 128;
constexpr uint32_t kFlagIoList = 256;

QString ioTextOf(ostrel_base::Object* object)
{
    auto* text = dynamic_cast<ostrel_base::String*>(object);
    return text ? QString::fromUtf8(text->getChars()) : QString();
}

// Any other kind of value in a meter record, read as an integer; kept out of line (and the
// value passed in registers) so the common case below copies nothing to memory.
__attribute__((noinline)) int32_t rackMeterIntOther(ostrel_base::ParamValue value) { return value.asInt(); }

// The meters' stack numbers, channels and types are integers: read without a call.
inline int32_t rackMeterInt(const ostrel_base::ParamValue& value)
{
    return value.isInt() ? value.getInt() : rackMeterIntOther(value);
}

__attribute__((noinline)) float rackMeterFloatOther(ostrel_base::ParamValue value) { return value.asFloat(); }

// Levels are floats, note numbers and velocities integers: either read without a call.
inline float rackMeterFloat(const ostrel_base::ParamValue& value)
{
    if (value.isFloat()) return value.getFloat();
    return value.isInt() ? float(value.getInt()) : rackMeterFloatOther(value);
}

} // namespace

void ZCRackCtlr::insertModuleWithRef(const QString& refStr, int32_t offset, uint32_t flags,
                                     ostrel_base::ArrayList* extraEvents)
{
    ZCGroupCtlr* group = currGroupCtlr();
    ostrel_base::MemoryManager* mm = memoryManager();
    if (!group || !mm || !domain()) return;
    markEdited();
    // A placeholder standing for the type gives its place to the module; a redo puts the module
    // back where it was and leaves the placeholders as they are.
    if (!replaying_)
        if (const int32_t placeholder = group->deletePlaceholderFor(refStr); placeholder >= 1) offset = placeholder;
    const int32_t similar = group->getNumModsWithSimilarRefString(refStr);
    const int64_t refNum = registerRefNum();
    auto* command = ostrel_event::ModelEditCommand::create1201(
        mm, selfEid(), ZCMainCtlr::kDispatcherEid, ostrel_base::String::create(mm, refStr.toUtf8().constData()),
        group->groupEid(), uint64_t(refNum));
    if (!command) return;
    command->setCreateArg(ostrel_base::String::create(mm, QStringLiteral("-%1").arg(similar + 1).toUtf8().constData()));
    auto* presets = ostrel_base::ArrayList::create(mm, 2);
    presets->add(ostrel_base::Integer::create(mm, std::max(1, group->numPresets())));
    presets->add(ostrel_base::Integer::create(mm, group->currPresetNum()));
    command->setArg2List(presets);
    command->setIndex(offset);
    mainCtlr()->fillOutEidsForModelEditCommand(command);
    if (extraEvents) command->setExtraEvents(extraEvents);
    command->setFlags(flags == 0 && mainCtlr()->getAutoRoutePref() ? 0 : 1);
    domain()->sendEvent(command, ZCMainCtlr::kDispatcherEid.domain);
    // One undo step once the stack reports the module made.
    PendingCreation pending;
    pending.edit.kind = kStructuralModuleInsert;
    pending.edit.group = group->groupEid();
    pending.edit.from = offset;
    pending.edit.text = refStr;
    pending.redoOf = replayingRef_;
    pendingCreations_.push_back(pending);
}

void ZCRackCtlr::insertModuleWithPath(const QString& path, const QString& refStr, int32_t offset, uint32_t flags,
                                      ostrel_base::ArrayList* extraEvents)
{
    ZCGroupCtlr* group = currGroupCtlr();
    ostrel_base::MemoryManager* mm = memoryManager();
    if (!group || !mm || !domain()) return;
    markEdited();
    // As for an insert by type: a redo leaves the placeholders as they are.
    if (!refStr.isEmpty() && !replaying_)
        if (const int32_t placeholder = group->deletePlaceholderFor(refStr); placeholder >= 1) offset = placeholder;
    const int32_t similar = refStr.isEmpty() ? 0 : group->getNumModsWithSimilarRefString(refStr);
    const int64_t refNum = registerRefNum();
    auto* command = ostrel_event::ModelEditCommand::create1209(
        mm, selfEid(), ZCMainCtlr::kDispatcherEid, ostrel_base::String::create(mm, path.toUtf8().constData()),
        group->groupEid(), uint64_t(refNum));
    if (!command) return;
    const QString suffix = QStringLiteral("-%1").arg(similar + 1);
    command->setIoConfig(ostrel_base::String::create(mm, suffix.toUtf8().constData()));
    command->setIndex(offset);
    mainCtlr()->fillOutEidsForModelEditCommand(command);
    if (extraEvents) command->setExtraEvents(extraEvents);
    command->setFlags(flags == 0 && mainCtlr()->getAutoRoutePref() ? 0 : 1);
    domain()->sendEvent(command, ZCMainCtlr::kDispatcherEid.domain);
    // The dispatcher names the module after its file, with the suffix sent.
    expectModuleFromFile(group->groupEid(), path, QFileInfo(path).completeBaseName() + suffix, offset, false, refStr);
}

void ZCRackCtlr::handleModuleCommand(ostrel_event::ModelEditCommand* command)
{
    if (command->getFlags() & kFlagChooseIo)
        chooseIoConfigForCommand(command);
    else if (command->getFlags() & kFlagLoadIo)
        loadIoConfigForCommand(command);
}

void ZCRackCtlr::sendCommandBack(ostrel_event::ModelEditCommand* command, uint32_t flags)
{
    if (!domain()) return;
    const ostrel_base::EntityId formerSource = command->getSource();
    command->setFlags(flags);
    command->setTarget(formerSource);
    command->setSource(selfEid());
    domain()->sendEvent(command, formerSource.domain);
}

void ZCRackCtlr::loadIoConfigForCommand(ostrel_event::ModelEditCommand* command)
{
    auto* unit = dynamic_cast<ostrel_model::AudioUnitMeta*>(command->getIoConfig());
    if (!unit) {
        error("ZCRackCtlr loadIoConfigForCommand, no plug-in meta\n");
        return;
    }
    mainCtlr()->runProgressDialogWithMessageA(QStringLiteral("Loading AU I/O Config Info for"),
                                              ioTextOf(unit->getAuName()), QStringLiteral("Loading AU Info"));
    ostrel_base::ArrayList* list = ostrel_module::GenericAuModule::buildIoConfigList(memoryManager(), unit);
    mainCtlr()->hideProgressDialog();
    command->setIoConfig(list);
    sendCommandBack(command, kFlagIoList);
}

void ZCRackCtlr::chooseIoConfigForCommand(ostrel_event::ModelEditCommand* command)
{
    auto* list = dynamic_cast<ostrel_base::ArrayList*>(command->getIoConfig());
    if (!list) return;
    auto menu = std::make_shared<ostrel_views::ZVMenu>(0, QSizeF(200, 15));
    for (uint32_t i = 0; i < list->size(); ++i)
        if (auto* config = dynamic_cast<ostrel_model::ModuleIoConfig*>(list->get(i)))
            menu->addItemWithTitle(ioTextOf(config->getName()), int32_t(i));
    ZCConfigureIoCtlr* dialog = configureIoCtlr();
    dialog->setIoMenu(menu);
    // A cancelled dialog sends nothing: the module is not made.
    if (dialog->runModal() != 1) return;
    const int32_t chosen = dialog->ioMenuValue();
    if (chosen < 0 || uint32_t(chosen) >= list->size()) {
        // An empty list still answers the first position: nothing is made, and the user hears why.
        error("ZCRackCtlr chooseIoConfigForCommand, no configuration at %d of %u\n", int(chosen),
              unsigned(list->size()));
        if (mainCtlr())
            mainCtlr()->showInfoMessage(QStringLiteral("The plug-in offers no channel configuration to choose, so the "
                                                       "module was not added."),
                                        QStringLiteral("Configure I/O"));
        return;
    }
    command->setIoConfig(list->get(uint32_t(chosen)));
    sendCommandBack(command, kFlagChosenIo);
}

ZCConfigureIoCtlr* ZCRackCtlr::configureIoCtlr()
{
    if (!configureIoCtlr_) configureIoCtlr_ = std::make_unique<ZCConfigureIoCtlr>();
    return configureIoCtlr_.get();
}

// ---------------- meters ----------------

// The engine sends the records of the stack on show only, or of every stack while the mixer or
// the timeline is on show (sendMeteredStacks). Only the stack on show passes them to its
// panels; every other one's last level and note are kept by stack number for the moment it is
// shown (showKeptMeters). The mixer page, while it is on show, takes every stack's MIDI activity.
void ZCRackCtlr::handleAudioMetering(ostrel_base::ParamValueArray* values, int32_t mode)
{
    if (!values) return;
    ZCGroupCtlr* shown = currGroupCtlr();
    const int32_t shownNum = shown ? shown->groupNum() : -1;
    const uint32_t whole = values->getCount() / 3 * 3;
    const auto keptStacks = uint32_t(keptLevels_.size() / kKeptLevelsPerStack);
    float* kept = keptLevels_.data() + (mode == 0 ? 0 : 2);
    const ostrel_base::ParamValue* record = values->data();
    for (uint32_t i = 0; i < whole; i += 3, record += 3) {
        const int32_t stackNum = rackMeterInt(record[0]);
        const int32_t channel = rackMeterInt(record[1]);
        const float level = rackMeterFloat(record[2]);
        if (stackNum == shownNum)
            shown->meterAudioForMode(mode, level, channel);
        else if (uint32_t(stackNum) < keptStacks && uint32_t(channel) < 2u)
            kept[uint32_t(stackNum) * kKeptLevelsPerStack + uint32_t(channel)] = level;
    }
}

void ZCRackCtlr::handleMidiMetering(ostrel_base::ParamValueArray* values, int32_t mode)
{
    if (!values) return;
    ZCGroupCtlr* shown = currGroupCtlr();
    const int32_t shownNum = shown ? shown->groupNum() : -1;
    const bool mixerShown = mixerShowsMeters();
    const uint32_t whole = values->getCount() / 5 * 5;
    const auto keptStacks = uint32_t(keptNotes_.size() / 2);
    ZCGroupCtlr* group = nullptr;
    bool first = true;
    const ostrel_base::ParamValue* record = values->data();
    for (uint32_t i = 0; i < whole; i += 5, record += 5) {
        const int32_t stackNum = rackMeterInt(record[0]);
        const int32_t type = rackMeterInt(record[1]);
        const bool note = type == 4001 || type == 4002;
        if (stackNum != shownNum) {
            // Only the note lamp holds a state; the others go dark by themselves.
            if (note && uint32_t(stackNum) < keptStacks)
                keptNotes_[uint32_t(stackNum) * 2 + (mode == 0 ? 0 : 1)] =
                    KeptNote{rackMeterFloat(record[2]), rackMeterFloat(record[3]), rackMeterInt(record[4]), true};
            if (!mixerShown) continue;
        }
        // Looked up again only when the stack number changes.
        if (first || stackNum != meterStackNum_) {
            group = groupCtlrForGroup(stackNum);
            meterStackNum_ = stackNum;
            first = false;
        }
        if (!group) continue;
        const ostrel_base::ParamValue v1 = values->getValue(i + 2);
        const float v2 = values->getValue(i + 3).asFloat();
        const int32_t channel = rackMeterInt(values->getValue(i + 4));
        if (note)
            group->meterMidiNote(mode, v1.asFloat(), v2, channel);
        else if (type >= 4003 && type <= 4005)
            group->meterMidiNoteModifier(mode, type, v2, channel);
        else if (type >= 4006 && type <= 4008)
            group->meterMidiCtl(mode, type, rackMeterInt(v1), v2, channel);
        else if (type == 4009)
            group->meterMidiProgEvent(mode, 4009, channel);
    }
}

bool ZCRackCtlr::mixerShowsMeters() const
{
    // Every stack's strip has the same mixer: the first stack's says whether it is on show
    // (found without the session's look-up, which this asks at every tick).
    if (!groups_.empty()) return groups_.front()->mixerShowsMeters();
    return false;
}

void ZCRackCtlr::setMetersForEveryStack(bool every)
{
    meterEveryStack_ = every;
    sendMeteredStacks();
}

// A stack whose meters the engine stops sending keeps, in the engine, what changed since: its
// audio meter stands idle and tells every channel afresh once woken, its MIDI tracker holds its
// changes. So a stack shown again gets its current level and note within a tick or two, and the
// rack never has to ask for them.
void ZCRackCtlr::sendMeteredStacks()
{
    const ZCGroupCtlr* shown = currGroupCtlr();
    meteredStacks_ = meterEveryStack_ || !shown ? -1 : shown->groupNum();
    if (sessionEid_.domain == 0 || meteredStacks_ == meteredStacksSent_) return;
    meteredStacksSent_ = meteredStacks_;
    setPropertyForEntity(kMeteredStacks, nullptr, ostrel_base::Integer::create(memoryManager(), meteredStacks_),
                         ostrel_views::OZR_Z3A_ZMEntityId(sessionEid_));
}

void ZCRackCtlr::forgetKeptMeters(int32_t stackNum)
{
    if (stackNum < 0 || size_t(stackNum) * 2 >= keptNotes_.size()) return;
    for (int32_t k = 0; k < kKeptLevelsPerStack; ++k)
        keptLevels_[size_t(stackNum * kKeptLevelsPerStack + k)] = std::numeric_limits<float>::quiet_NaN();
    keptNotes_[size_t(stackNum) * 2] = KeptNote{};
    keptNotes_[size_t(stackNum) * 2 + 1] = KeptNote{};
}

void ZCRackCtlr::showKeptMeters(ZCGroupCtlr* group)
{
    const int32_t stackNum = group ? group->groupNum() : -1;
    if (stackNum < 0 || size_t(stackNum) * 2 >= keptNotes_.size()) return;
    for (int32_t mode = 0; mode < 2; ++mode) {
        for (int32_t ch = 0; ch < 2; ++ch) {
            const float level = keptLevels_[size_t(stackNum * kKeptLevelsPerStack + mode * 2 + ch)];
            if (!std::isnan(level)) group->meterAudioForMode(mode, level, ch);
        }
        const KeptNote& note = keptNotes_[size_t(stackNum * 2 + mode)];
        if (note.kept) group->meterMidiNote(mode, note.noteNum, note.velocity, note.channel);
    }
    forgetKeptMeters(stackNum);
}

} // namespace ostrel_oc_ctl
