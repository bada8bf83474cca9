// ZCPatchbayCtlr: the modal patchbay window. It edits the master patchbay set-up: seven lists
// (audio inputs and outputs of the current devices, MIDI inputs and outputs, audio, MIDI and CV
// buses) whose ports the user renames, whose MIDI ports are bound to a device or taken offline,
// and whose audio channel pairs are enabled or disabled.
//
// Save changes the set-up in place, binds the engine's MIDI ports anew (6006), refreshes the
// port menus after a rename, and hands a copy of the set-up to the dispatcher (6004), which
// keeps it and writes it to its file: the dispatcher is the file's only writer. Enabled pairs
// take effect at the next start, which a notice says.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/ZCController.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QDialog;
class QLabel;
class QLineEdit;
class QWidget;

namespace ostrel_base {
class ArrayList;
class HashMap;
class Object;
class String;
} // namespace ostrel_base

namespace ostrel_model {
class PatchbaySpec;
class PortSpec;
} // namespace ostrel_model

namespace ostrel_views {
class ZVMenu;
class ZVMenuButton;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCLayout;

class ZCPatchbayCtlr : public ZCController {
public:
    static constexpr uint32_t kPropMasterPatchbay = 6004;
    static constexpr uint32_t kPropPortDevice = 6006;
    static constexpr int kMaxPortNameLength = 63;

    ZCPatchbayCtlr(const ostrel_base::EntityId& engineEid, ZCMainCtlr* mainCtlr);
    ~ZCPatchbayCtlr() override;
    QString name() const override { return QStringLiteral("ZCPatchbayCtlr"); }

    // ---- set-up ----
    void setPatchbaySpec(ostrel_model::PatchbaySpec* spec);
    ostrel_model::PatchbaySpec* patchbaySpec() const { return spec_; }
    // Lists of endpoints; anything else leaves the menus with "Offline" alone.
    void setMidiInputList(ostrel_base::Object* list);
    void setMidiOutputList(ostrel_base::Object* list);
    // The audio devices by name (the interface's copies of the dispatcher's maps).
    void setAudioDeviceMaps(ostrel_base::HashMap* inputs, ostrel_base::HashMap* outputs);

    // ---- running ----
    int32_t run();
    void saveAction();
    void cancelAction();
    int32_t result() const { return result_; }
    QDialog* panel() const;

    using ZCController::viewChangedIntValue;
    void viewChangedIntValue(int32_t tag, int32_t value) override;

    // ---- the lists ----
    void buildMidiEndpointMenus();
    void midiEndpointsChanged();
    void checkAudioIOSpec(uint32_t mode);
    void layoutViews();
    void updateViewsFromSpec();
    void updateSpecFromViews();
    void setRestartWarningFlag(int32_t flag) { needToShowRestartWarning_ = flag; }
    void showRestartWarning();

    // The rows of one list (type · 10 + mode), for the window's users and tests.
    struct Row {
        ostrel_model::PortSpec* spec = nullptr; // owned by the set-up
        QLineEdit* name = nullptr;
        ostrel_views::ZVMenuButton* device = nullptr;
        QLabel* label = nullptr;
    };
    const std::vector<Row>& rows(uint32_t type, uint32_t mode) const;
    static int32_t keyNumForType(uint32_t type, uint32_t mode) { return int32_t(type * 10 + mode); }
    ostrel_views::ZVMenu* midiMenu(uint32_t mode) const;
    QWidget* listBox(uint32_t type, uint32_t mode) const;

    // ---- rules ----
    // The channel pairs of a device with that many channels ("In 1-2", "Out 3-4" ...).
    static std::vector<QString> audioPairNames(uint32_t mode, int32_t channels);
    // A name typed into a row: trimmed, control characters taken out, at most 63 characters;
    // none (empty) when nothing is left, which keeps the old name.
    static QString cleanPortName(const QString& typed);
    // The row's name after its device changed: a port named after its old device takes the
    // new device's name; any other keeps its own.
    static QString nameAfterDeviceChange(const QString& name, const QString& oldDevice, const QString& newDevice);

private:
    void layoutList(uint32_t type, uint32_t mode);
    ostrel_base::ArrayList* entriesFor(uint32_t type, uint32_t mode) const;
    void updateName(const QString& name, ostrel_model::PortSpec* spec);
    void updateDeviceName(const QString& title, ostrel_model::PortSpec* spec);
    int32_t channelsOfDevice(uint32_t mode, const QString& deviceName) const;
    QString audioDeviceName(uint32_t mode) const;

    std::unique_ptr<ZCLayout> layout_;
    ostrel_model::PatchbaySpec* spec_ = nullptr;     // retained
    ostrel_base::ArrayList* midiInputs_ = nullptr;   // retained
    ostrel_base::ArrayList* midiOutputs_ = nullptr;  // retained
    ostrel_base::HashMap* audioInputs_ = nullptr;    // retained
    ostrel_base::HashMap* audioOutputs_ = nullptr;   // retained
    std::shared_ptr<ostrel_views::ZVMenu> midiInMenu_;
    std::shared_ptr<ostrel_views::ZVMenu> midiOutMenu_;
    QString inputDeviceName_;
    QString outputDeviceName_;
    std::map<int32_t, std::vector<Row>> rows_;
    // A device menu's tag to its list's key number and row.
    std::map<int32_t, std::pair<int32_t, size_t>> rowForTag_;
    bool needsLayout_ = false;
    int32_t needToShowRestartWarning_ = 0;
    int32_t result_ = 0;
};

} // namespace ostrel_oc_ctl
