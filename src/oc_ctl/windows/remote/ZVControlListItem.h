// ZVControlListItem: one row of the controller set-up dialog's control list: the control's
// title and what it sends, as a MIDI message (type menu "None", "MIDI CC", "MIDI Prog Chg",
// "MIDI Note", the number, the on and off byte texts of a button) or an OSC address (type menu
// "None", "OSC Float", the address), and a learn button. A change of a control goes to the
// list's data source as a change of this row with the control's tag; a typed text as an
// object value with the field's tag.
//
// Threads: main thread only.
#pragma once

#include "views/lists/ZVListItem.h"

#include <QString>

#include <cstdint>

class QLineEdit;

namespace ostrel_views {
class ZVButton;
class ZVLabel;
class ZVMenuButton;
class ZVNumberBox;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZVControlListItem : public ostrel_views::ZVListItem {
    Q_OBJECT

public:
    static constexpr int32_t kTagType = -100;
    static constexpr int32_t kTagMidiData = -101;
    static constexpr int32_t kTagLearn = -102;
    static constexpr int32_t kTagOscAddr = -103;
    static constexpr int32_t kTagMidiOn = -104;
    static constexpr int32_t kTagMidiOff = -105;
    // Row modes.
    static constexpr int32_t kModeMidi = 0;
    static constexpr int32_t kModeOsc = 1;
    // Type menu tags.
    static constexpr int32_t kTypeNone = 0;
    static constexpr int32_t kTypeMidiCc = 1;
    static constexpr int32_t kTypeMidiProgChg = 2;
    static constexpr int32_t kTypeMidiNote = 3;
    static constexpr int32_t kTypeOscFloat = 4;
    // The longest address or byte text a row passes on.
    static constexpr int kMaxTextLength = 255;

    explicit ZVControlListItem(QWidget* parent = nullptr);
    ZVControlListItem(const QRectF& frame, QWidget* parent);

    void initialize() override;
    // Makes the title, the type menu, the number box, the learn button and the three text
    // fields (once); what is shown follows the mode and type.
    void layoutView() override;
    void setSelected(bool selected) override;
    void setTitle(const QString& title) override;

    int32_t type() const { return type_; }
    int32_t mode() const { return mode_; }
    // Picks the menu of the mode, selects the type and lays the row out.
    void setMode(int32_t mode, int32_t type);
    int32_t controlType() const { return controlType_; }
    void setControlType(int32_t controlType) { controlType_ = controlType; }
    int32_t midiDataNum() const;
    void setMidiDataNum(int32_t number);
    QString oscAddr() const;
    void setOscAddr(const QString& address);
    QString midiOnString() const;
    void setMidiOnString(const QString& text);
    QString midiOffString() const;
    void setMidiOffString(const QString& text);
    int32_t key() const { return key_; }
    void setKey(int32_t key) { key_ = key; }

    // "None": nothing more; "MIDI CC": the number and, for a button (control type 1), the on
    // and off texts; "MIDI Prog Chg": the number; "MIDI Note": the number as a note name and
    // the texts for a button; "OSC Float": the address only.
    void updateLayoutForEventMode(int32_t mode, int32_t type);

    void setLearnBtn();
    void clearLearnBtn();
    bool learnOn() const;

    // A control of the row changed.
    void rowControlChanged(int32_t tag, int32_t value) override;
    // A text field's text as typed (bounded), passed on with the field's tag.
    void controlTextDidChange(int32_t tag, const QString& text);

    ostrel_views::ZVLabel* titleField() const { return titleField_; }
    ostrel_views::ZVMenuButton* typeMenuBtn() const { return typeMenuBtn_; }
    ostrel_views::ZVNumberBox* midiDataNumBox() const { return midiDataNumBox_; }
    ostrel_views::ZVButton* learnBtn() const { return learnBtn_; }
    QLineEdit* oscAddrField() const { return oscAddrField_; }
    QLineEdit* midiOnStringField() const { return midiOnStringField_; }
    QLineEdit* midiOffStringField() const { return midiOffStringField_; }

private:
    QLineEdit* makeField(const QRectF& frame, int32_t tag);
    void setFieldText(QLineEdit* field, QString& pending, const QString& text);

    int32_t key_ = 0;
    int32_t mode_ = kModeMidi;
    int32_t type_ = kTypeNone;
    int32_t controlType_ = 0;
    ostrel_views::ZVLabel* titleField_ = nullptr;
    ostrel_views::ZVMenuButton* typeMenuBtn_ = nullptr;
    ostrel_views::ZVNumberBox* midiDataNumBox_ = nullptr;
    ostrel_views::ZVButton* learnBtn_ = nullptr;
    QLineEdit* oscAddrField_ = nullptr;
    QLineEdit* midiOnStringField_ = nullptr;
    QLineEdit* midiOffStringField_ = nullptr;
    int32_t pendingData_ = 0;
    QString pendingAddr_, pendingOn_, pendingOff_;
    bool pendingLearn_ = false;
    // Set while the row fills its own fields: their change reports are not the user's.
    bool filling_ = false;
};

} // namespace ostrel_oc_ctl
