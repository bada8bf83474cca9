// ZVMappingListItem: one row of the parameter mapping panel: the parameter's id and title, and
// its MIDI assignment in a block of three controls (assignment type, controller number, learn
// button). A row change re-lays the row out when the type changed, then goes to the list's
// data source as a change of this row with the control's tag.
//
// The OSC half of a row (type, address, port, learn) has no widgets: the panel's OSC column
// stays hidden. The row still keeps the OSC values it is given, so the panel's OSC tags act on
// the parameter's detail exactly as they would with the widgets present.
//
// Threads: main thread only.
#pragma once

#include "views/lists/ZVListItem.h"

#include <QString>

#include <cstdint>

namespace ostrel_views {
class ZVBlock;
class ZVButton;
class ZVLabel;
class ZVMenu;
class ZVMenuButton;
class ZVNumberBox;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZVMappingListItem : public ostrel_views::ZVListItem {
    Q_OBJECT

public:
    static constexpr int32_t kTagMidiType = -100;
    static constexpr int32_t kTagMidiData = -101;
    static constexpr int32_t kTagMidiLearn = -102;
    static constexpr int32_t kTagMidiChannel = -103;
    static constexpr int32_t kTagOscLearn = -104;
    static constexpr int32_t kTagOscType = -105;
    static constexpr int32_t kTagOscAddr = -106;
    static constexpr int32_t kTagOscPort = -107;
    // The longest OSC address a row passes on.
    static constexpr int kMaxOscAddrLength = 255;

    explicit ZVMappingListItem(QWidget* parent = nullptr);
    ZVMappingListItem(const QRectF& frame, QWidget* parent);

    void initialize() override;
    // Makes the labels, the MIDI block and its three controls (once).
    void layoutView() override;
    void setSelected(bool selected) override;
    void setTitle(const QString& title) override;

    int32_t key() const { return key_; }
    void setKey(int32_t key) { key_ = key; }
    uint32_t paramId() const { return paramId_; }
    // Also shows the id in the id label.
    void setParamId(uint32_t paramId);
    uint32_t paramIndex() const { return paramIndex_; }
    void setParamIndex(uint32_t index) { paramIndex_ = index; }

    int32_t midiAssignType() const;
    // Selects the menu's item of that tag and lays the row out for it.
    void setMidiAssignType(int32_t type);
    int32_t midiDataNum() const;
    void setMidiDataNum(int32_t number);
    int32_t oscAssignType() const { return oscAssignType_; }
    void setOscAssignType(int32_t type);
    void setOscPortMenu(ostrel_views::ZVMenu* menu) { oscPortMenu_ = menu; }
    void setOscPort(uint32_t port);
    uint32_t oscPort() const { return oscPort_; }
    // The first port of the ports menu, now the row's port; 0 (the port unchanged) without a
    // menu or with an empty one.
    uint32_t setDefaultOscPort();
    // Empty text is no address.
    void setOscAddr(const QString& address);
    const QString& oscAddr() const { return oscAddr_; }

    // 0 hides the number box; 1 shows it with note names; 2 and 3 as a plain number.
    void updateLayoutForMidiEventType(int32_t type);
    void updateLayoutForOscEventType(int32_t on);

    void setMidiLearnBtn();
    void clearMidiLearnBtn();
    void setOscLearnBtn() { oscLearnOn_ = true; }
    void clearOscLearnBtn() { oscLearnOn_ = false; }
    bool oscLearnOn() const { return oscLearnOn_; }
    // An address typed into the (absent) address field, as its editing ends: sent with -106,
    // cut to kMaxOscAddrLength characters.
    void oscAddrEditingEnded(const QString& text);

    // A control of the row changed.
    void rowControlChanged(int32_t tag, int32_t value) override;

    ostrel_views::ZVLabel* idLbl() const { return idLbl_; }
    ostrel_views::ZVLabel* nameLbl() const { return nameLbl_; }
    ostrel_views::ZVBlock* midiBgBlock() const { return midiBgBlock_; }
    ostrel_views::ZVMenuButton* midiTypeMenuBtn() const { return midiTypeMenuBtn_; }
    ostrel_views::ZVNumberBox* midiDataNumBox() const { return midiDataNumBox_; }
    ostrel_views::ZVButton* midiLearnBtn() const { return midiLearnBtn_; }
    // The OSC widgets: never made.
    QWidget* oscTypeMenuBtn() const { return nullptr; }
    QWidget* oscAddrField() const { return nullptr; }

private:
    QWidget* bodyView_ = nullptr;
    int32_t key_ = 0;
    uint32_t paramId_ = 0;
    uint32_t paramIndex_ = 0;
    ostrel_views::ZVLabel* idLbl_ = nullptr;
    ostrel_views::ZVLabel* nameLbl_ = nullptr;
    ostrel_views::ZVBlock* midiBgBlock_ = nullptr;
    ostrel_views::ZVMenuButton* midiTypeMenuBtn_ = nullptr;
    ostrel_views::ZVNumberBox* midiDataNumBox_ = nullptr;
    ostrel_views::ZVButton* midiLearnBtn_ = nullptr;
    int32_t pendingMidiType_ = 0;
    int32_t pendingMidiData_ = 0;
    int32_t oscAssignType_ = 0;
    QString oscAddr_;
    ostrel_views::ZVMenu* oscPortMenu_ = nullptr;
    uint32_t oscPort_ = 0;
    bool oscLearnOn_ = false;
};

} // namespace ostrel_oc_ctl
