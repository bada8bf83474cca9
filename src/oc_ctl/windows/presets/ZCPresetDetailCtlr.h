// ZCPresetDetailCtlr: the sheet in which the user edits one stack preset's details (name, length
// in beats, colour, computer key, rating and the MIDI note or program change that recalls it).
// It edits a private copy of the record and, after OK, hands the copy to its delegate (the
// stack's group controller), which sends it to the model; Cancel drops the copy. Learn asks the
// delegate to have the stack learn the next MIDI message as the preset's assignment. The sheet
// runs window-modal on the project window through ZCModalRunner, so the interface's pump keeps
// running while it is open.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/layouts/ZCLayouts.h"

#include <QColor>
#include <QString>

#include <cstdint>
#include <memory>

class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace ostrel_base {
class MemoryManager;
} // namespace ostrel_base

namespace ostrel_model {
class PresetDetail;
} // namespace ostrel_model

namespace ostrel_oc_ctl {

// What the sheet hands its result to.
class ZCPresetDetailDelegate {
public:
    virtual ~ZCPresetDetailDelegate() = default;
    // The edited copy (the delegate clones what it keeps). Answers whether it was taken.
    virtual bool updatePresetDetailFromSheet(ostrel_model::PresetDetail* edited) = 0;
    virtual void learnMidiAssign(ostrel_model::PresetDetail* detail) = 0;
};

class ZCPresetDetailCtlr {
public:
    explicit ZCPresetDetailCtlr(QWidget* window = nullptr);
    ~ZCPresetDetailCtlr();
    ZCPresetDetailCtlr(const ZCPresetDetailCtlr&) = delete;
    ZCPresetDetailCtlr& operator=(const ZCPresetDetailCtlr&) = delete;

    // Takes a copy of the record (from `mm`), fills the fields and runs the sheet. Answers 1
    // when OK was pressed and the delegate took the result.
    int32_t editPresetDetail(ostrel_model::PresetDetail* detail, ZCPresetDetailDelegate* delegate,
                             ostrel_base::MemoryManager* mm);
    // The copy being edited (kept; the previous one is released).
    void setPresetDetail(ostrel_model::PresetDetail* copy);
    ostrel_model::PresetDetail* presetDetail() const { return copy_; }
    void setDelegate(ZCPresetDetailDelegate* delegate) { delegate_ = delegate; }
    ZCPresetDetailDelegate* delegate() const { return delegate_; }
    bool isVisible() const;

    void updateDialogFields();
    // The key field after each keystroke: empty clears the key; a longer text keeps its last
    // character; a letter becomes the key at once, anything else shows the key as it was.
    void keyFieldChanged(const QString& text);
    // Note names in the number box for a note assignment, plain numbers otherwise.
    void updateNumberBoxMode();
    void learnAction();
    static QString stripNewlineAndTab(const QString& text);

    QDialog* panel() const { return panel_; }
    const ZCLayout& layout() const { return *layout_; }
    void setColor(const QColor& color);
    const QColor& color() const { return color_; }

private:
    // The fields' values into the copy (OK).
    void storeFields();

    std::unique_ptr<ZCLayout> layout_;
    QDialog* panel_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* key_ = nullptr;
    QPushButton* well_ = nullptr;
    QSpinBox* length_ = nullptr;
    QComboBox* rating_ = nullptr;
    QComboBox* type_ = nullptr;
    QSpinBox* number_ = nullptr;
    QComboBox* channel_ = nullptr;
    QLabel* assignLbl_ = nullptr;
    QLabel* assignTypeLbl_ = nullptr;
    QLabel* assignNumLbl_ = nullptr;
    QLabel* assignChannelLbl_ = nullptr;
    QColor color_;
    ostrel_model::PresetDetail* copy_ = nullptr; // retained
    ZCPresetDetailDelegate* delegate_ = nullptr;
};

} // namespace ostrel_oc_ctl
