// ZCGroupDetailCtlr: the modal dialog that edits a stack's name, colour, reset on preset change
// and the automatic MIDI assignment of its presets. The group controller fills it and runs it;
// OK hands every value back to the group controller, which sends on only what changed; Cancel
// and the close box hand nothing. The type, number and channel rows show only while the
// automatic assignment is on.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/layouts/ZCLayouts.h"

#include <QColor>
#include <QString>

#include <cstdint>
#include <memory>

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace ostrel_oc_ctl {

class ZCGroupCtlr;

class ZCGroupDetailCtlr {
public:
    ZCGroupDetailCtlr();
    ~ZCGroupDetailCtlr();
    ZCGroupDetailCtlr(const ZCGroupDetailCtlr&) = delete;
    ZCGroupDetailCtlr& operator=(const ZCGroupDetailCtlr&) = delete;

    // The comment and the routing value are not shown.
    void setGroupDetailName(const QString& name, const QString& comment, const QColor& color, int32_t routing,
                            int32_t reset, ZCGroupCtlr* delegate);
    // The channel is 0-based (shown as 1 to 16).
    void setPresetAutoAssign(int32_t autoAssign, int32_t type, int32_t number, int32_t channel);
    // Runs the dialog; after OK the delegate gets, in order, updateGroupName, updateGroupReset,
    // updatePresetAutoAssign, updatePresetMidiAssignType, Number and Channel. Answers 1 after OK.
    int32_t runModal();
    void updateAutoAssignMode(int32_t value);

    QDialog* panel() const { return panel_; }
    // The colour well's colour (a click on the well asks for another).
    const QColor& color() const { return color_; }
    void setColor(const QColor& color);

private:
    std::unique_ptr<ZCLayout> layout_;
    QDialog* panel_ = nullptr;
    QLineEdit* name_ = nullptr;
    QPushButton* well_ = nullptr;
    QComboBox* reset_ = nullptr;
    QComboBox* autoAssign_ = nullptr;
    QComboBox* type_ = nullptr;
    QSpinBox* number_ = nullptr;
    QComboBox* channel_ = nullptr;
    QColor color_;
    ZCGroupCtlr* delegate_ = nullptr;
};

} // namespace ostrel_oc_ctl
