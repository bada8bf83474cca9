// ZCGroupCtlr: one group (stack) window as its panels see it: its name and presets, the
// confirmation before a module is deleted, and the undo entries it passes on to its rack.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/ZCBindingCtlr.h"
#include "oc_ctl/panel/ZCController.h"

#include <QString>

#include <cstdint>
#include <map>

namespace ostrel_oc_ctl {

class ZCModuleCtlr;
class ZCRackCtlr;
class ZCStackCtlr;

class ZCGroupCtlr : public ZCController, public ZCGroupNames {
public:
    ZCGroupCtlr(ZCMainCtlr* mainCtlr, ZCRackCtlr* rack, const QString& name);

    QString groupName() const override { return name_; }
    void setGroupName(const QString& name) { name_ = name; }
    int32_t currPresetNum() const { return currPreset_; }
    void setCurrPresetNum(int32_t preset) { currPreset_ = preset; }
    // The preset's name, "Unknown" when there is no such preset.
    QString nameForPreset(int32_t presetNum) const override;
    void setNameForPreset(int32_t presetNum, const QString& name) { presetNames_[presetNum] = name; }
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
    ZCRackCtlr* rack_ = nullptr;
    ZCStackCtlr* stack_ = nullptr;
    QString name_;
    int32_t currPreset_ = 0;
    std::map<int32_t, QString> presetNames_;
};

} // namespace ostrel_oc_ctl
