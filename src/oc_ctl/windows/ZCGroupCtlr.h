// ZCGroupCtlr: one group (stack) window as its panels see it: its name and presets, the
// confirmation before a module is deleted, and the undo entries it passes on to its rack. The
// rack keeps one per stack: the stack's id, type and colour, its module column (the view the
// rack shows) and the holder of its presets, and it takes the meter data of the stack on show.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/ZCBindingCtlr.h"
#include "oc_ctl/panel/ZCController.h"

#include <QColor>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace ostrel_views {
class ZVMenu;
}

namespace ostrel_oc_ctl {

class ZCModuleCtlr;
class ZCRackCtlr;
class ZCStackCtlr;

class ZCGroupCtlr : public ZCController, public ZCGroupNames {
public:
    ZCGroupCtlr(ZCMainCtlr* mainCtlr, ZCRackCtlr* rack, const QString& name);
    ~ZCGroupCtlr() override;

    // ---- the stack in the rack ----
    void setGroupEids(const ostrel_base::EntityId& group, const ostrel_base::EntityId& groupIn,
                      const ostrel_base::EntityId& groupOut);
    const ostrel_base::EntityId& groupEid() const { return groupEid_; }
    const ostrel_base::EntityId& groupInEid() const { return groupInEid_; }
    const ostrel_base::EntityId& groupOutEid() const { return groupOutEid_; }
    // The stack number the rack's tabs are tagged with.
    int32_t groupNum() const { return int32_t(groupEid_.id); }
    int32_t groupType() const { return type_; }
    void setGroupType(int32_t type) { type_ = type; }
    const QColor& groupColor() const { return color_; }
    void setGroupColor(const QColor& color) { color_ = color; }
    std::optional<ostrel_views::OZR_Z3A_ZMEntityId> modelEid() override;
    // The module column (made on first use when no stack was given) and the preset holder.
    QWidget* view();
    QWidget* presetView();
    // Before the stack goes: its panels stop taking events.
    void prepareForDelete();
    bool preparedForDelete() const { return preparedForDelete_; }
    // One item per panel of the column, titled with the module's name.
    std::shared_ptr<ostrel_views::ZVMenu> localModNameMenu() const;
    // Panels whose type identifier starts with the given one (its "-n" copies included).
    int32_t getNumModsWithSimilarRefString(const QString& refStr) const;
    // The position of a placeholder standing for the type, taken out of the column; -1 when
    // there is none.
    int32_t deletePlaceholderFor(const QString& refStr);

    // ---- meters of the stack on show ----
    struct MeterReading {
        int32_t mode = 0;
        int32_t kind = 0; // the MIDI event type, 0 for audio
        int32_t channel = 0;
        float value1 = 0;
        float value2 = 0;
    };
    void meterAudioForMode(int32_t mode, float level, int32_t channel);
    void meterMidiNote(int32_t mode, float noteNum, float velocity, int32_t channel);
    void meterMidiNoteModifier(int32_t mode, int32_t type, float value, int32_t channel);
    void meterMidiCtl(int32_t mode, int32_t type, int32_t ctlNum, float value, int32_t channel);
    void meterMidiProgEvent(int32_t mode, int32_t type, int32_t channel);
    const std::vector<MeterReading>& meterReadings() const { return meters_; }
    void clearMeterReadings() { meters_.clear(); }

    QString groupName() const override { return name_; }
    void setGroupName(const QString& name) { name_ = name; }
    int32_t currPresetNum() const { return currPreset_; }
    void setCurrPresetNum(int32_t preset) { currPreset_ = preset; }
    // The preset's name, "Unknown" when there is no such preset.
    QString nameForPreset(int32_t presetNum) const override;
    void setNameForPreset(int32_t presetNum, const QString& name) { presetNames_[presetNum] = name; }
    int32_t numPresets() const { return int32_t(presetNames_.size()); }
    ZCRackCtlr* parentRackCtlr() const { return rack_; }
    ZCStackCtlr* stackCtlr() const { return stack_; }
    void setStackCtlr(ZCStackCtlr* stack) { stack_ = stack; }

    void registerUndoableCommand(ostrel_base::Command* command, ZCController* controller);
    void registerUndoableCommandWithDesc(ostrel_base::String* description, int64_t refNum,
                                         ZCController* controller) override;

    // Asks the user (through the modal runner) and, after OK, takes the panel out of the stack
    // and deletes its module. A panel removed while the question was open is left alone.
    // Answers whether the module was deleted.
    bool confirmDeleteModule(ZCModuleCtlr* panel);

protected:
    // Deleting the module in the model; the rack's own group window does it.
    virtual void deleteModule(const ostrel_base::EntityId& /*moduleEid*/) {}

private:
    void addMeter(const MeterReading& reading);

    ZCRackCtlr* rack_ = nullptr;
    ZCStackCtlr* stack_ = nullptr;
    std::unique_ptr<ZCStackCtlr> ownStack_;
    std::unique_ptr<QWidget> presetView_;
    ostrel_base::EntityId groupEid_{};
    ostrel_base::EntityId groupInEid_{};
    ostrel_base::EntityId groupOutEid_{};
    int32_t type_ = 2;
    QColor color_;
    bool preparedForDelete_ = false;
    std::vector<MeterReading> meters_;
    QString name_;
    int32_t currPreset_ = 0;
    std::map<int32_t, QString> presetNames_;
};

} // namespace ostrel_oc_ctl
