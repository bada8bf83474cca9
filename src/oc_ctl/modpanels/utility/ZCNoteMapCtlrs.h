// The note-map panels: the custom scale (ZCProgQuantizerCtlr) and the note quantizer
// (ZCNoteQuantizerCtlr) show the twelve semitones of the octave as a row of twelve columns, each
// made from the step layout "NoteQuantizeStepProto" by a ZCNoteQuantizeStepCtlr: the semitone,
// the note coming in, the note each map sends out with its offset menu, and a mute button.
// The custom scale names and colours its columns from the base note and hides the descending
// map in single mode; the note quantizer's columns stay "C" to "B".
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/ZCModuleCtlr.h"

#include <QColor>

#include <cstdint>
#include <memory>
#include <vector>

namespace ostrel_views {
class ZVBlock;
class ZVBox;
class ZVButton;
class ZVLabel;
class ZVMenuButton;
class ZVMultiButton;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCLayout;

// One semitone column: the widgets of one step layout. It binds nothing itself; the panel binds
// its widgets.
class ZCNoteQuantizeStepCtlr {
public:
    ZCNoteQuantizeStepCtlr();
    ~ZCNoteQuantizeStepCtlr();
    ZCNoteQuantizeStepCtlr(const ZCNoteQuantizeStepCtlr&) = delete;
    ZCNoteQuantizeStepCtlr& operator=(const ZCNoteQuantizeStepCtlr&) = delete;

    ostrel_views::ZVBox* noteStepBox() const { return noteStepBox_; }
    ostrel_views::ZVBlock* bgBlock() const { return bgBlock_; }
    ostrel_views::ZVLabel* semitoneLbl() const { return semitoneLbl_; }
    ostrel_views::ZVLabel* noteInLbl() const { return noteInLbl_; }
    ostrel_views::ZVLabel* noteAscOutLbl() const { return noteAscOutLbl_; }
    ostrel_views::ZVMenuButton* noteAscMapMenu() const { return noteAscMapMenu_; }
    ostrel_views::ZVLabel* noteDescOutLbl() const { return noteDescOutLbl_; }
    ostrel_views::ZVMenuButton* noteDescMapMenu() const { return noteDescMapMenu_; }
    ostrel_views::ZVButton* noteMuteBtn() const { return noteMuteBtn_; }
    // Every widget of the column is there (a foreign layout of the same name could lack some).
    bool complete() const;

private:
    std::unique_ptr<ZCLayout> layout_;
    ostrel_views::ZVBox* noteStepBox_ = nullptr;
    ostrel_views::ZVBlock* bgBlock_ = nullptr;
    ostrel_views::ZVLabel* semitoneLbl_ = nullptr;
    ostrel_views::ZVLabel* noteInLbl_ = nullptr;
    ostrel_views::ZVLabel* noteAscOutLbl_ = nullptr;
    ostrel_views::ZVMenuButton* noteAscMapMenu_ = nullptr;
    ostrel_views::ZVLabel* noteDescOutLbl_ = nullptr;
    ostrel_views::ZVMenuButton* noteDescMapMenu_ = nullptr;
    ostrel_views::ZVButton* noteMuteBtn_ = nullptr;
};

// What both note-map panels share: the key multi-button, the row and its headings.
class ZCNoteMapPanelBase : public ZCModuleCtlr {
public:
    static constexpr int kSteps = 12;
    // "C" to "B" for pitch classes 0 to 11 (any integer, taken modulo 12).
    static QString pitchClassName(int32_t note);
    static bool isBlackKey(int32_t pitchClass);

    bool supportsModuleSettings() override { return true; }
    const std::vector<std::unique_ptr<ZCNoteQuantizeStepCtlr>>& noteStepCtlrs() const { return noteStepCtlrs_; }
    ostrel_views::ZVMultiButton* noteMBtn() const { return noteMBtn_; }
    ostrel_views::ZVBox* noteStepBoxRow() const { return noteStepBoxRow_; }
    ostrel_views::ZVLabel* ascNoteOutLbl() const { return ascNoteOutLbl_; }
    ostrel_views::ZVLabel* ascNoteOffsetLbl() const { return ascNoteOffsetLbl_; }
    ostrel_views::ZVLabel* descNoteOutLbl() const { return descNoteOutLbl_; }
    ostrel_views::ZVLabel* descNoteOffsetLbl() const { return descNoteOffsetLbl_; }

protected:
    ZCNoteMapPanelBase(const QString& name, const QString& title, const QString& refStr,
                       const ostrel_base::EntityId& eid, const QString& bodyNib, ZCController* parent);
    // The twelve columns, made once and placed `spacing` apart from semitone 0 at the left.
    void makeColumns(float spacing);
    void setupHeadings();
    // The column's map menus' current offsets shown as notes.
    virtual void showMappedNote(ostrel_views::ZVLabel* label, int32_t offset, int32_t column) = 0;

    std::vector<std::unique_ptr<ZCNoteQuantizeStepCtlr>> noteStepCtlrs_;
    ostrel_views::ZVLabel* noteLbl_ = nullptr;
    ostrel_views::ZVMultiButton* noteMBtn_ = nullptr;
    ostrel_views::ZVBox* noteStepBoxRow_ = nullptr;
    ostrel_views::ZVLabel* semitoneLbl_ = nullptr;
    ostrel_views::ZVLabel* noteInLbl_ = nullptr;
    ostrel_views::ZVLabel* ascNoteOutLbl_ = nullptr;
    ostrel_views::ZVLabel* ascNoteOffsetLbl_ = nullptr;
    ostrel_views::ZVLabel* descNoteOutLbl_ = nullptr;
    ostrel_views::ZVLabel* descNoteOffsetLbl_ = nullptr;
    ostrel_views::ZVLabel* muteLbl_ = nullptr;
};

class ZCProgQuantizerCtlr : public ZCNoteMapPanelBase {
public:
    ZCProgQuantizerCtlr(const QString& name, const QString& title, const QString& refStr,
                        const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent);
    void createBindings() override;
    void updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                       int32_t ignoreTag) override;
    QString moduleSettingsDirName() override { return QStringLiteral("Custom Scale"); }

    void updateLabelsForBaseKey(int32_t baseKey);
    void updateAscNoteForOffset(int32_t offset, int32_t index);
    void updateDescNoteForOffset(int32_t offset, int32_t index);
    void updateLayoutForNoteMapMode(int32_t mode);
    float baseKey() const { return baseKey_; }
    const QColor& vltBgColor() const { return vltBgColor_; }
    const QColor& mdkBgColor() const { return mdkBgColor_; }
    const QColor& ltBgColor() const { return ltBgColor_; }

protected:
    void showMappedNote(ostrel_views::ZVLabel* label, int32_t offset, int32_t column) override;

private:
    void layoutNoteRow();
    ostrel_views::ZVLabel* mapModeLbl_ = nullptr;
    ostrel_views::ZVMenuButton* mapModeMenu_ = nullptr;
    QColor vltBgColor_, ltBgColor_, mdkBgColor_, lightTextColor_, darkTextColor_;
    float baseKey_ = 0;
    // Each column's key colour as last painted (1 black, 0 white, -1 not yet): a new base note
    // recolours only the columns whose key changed.
    std::vector<int8_t> columnBlack_;
};

class ZCNoteQuantizerCtlr : public ZCNoteMapPanelBase {
public:
    ZCNoteQuantizerCtlr(const QString& name, const QString& title, const QString& refStr,
                        const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent);
    void createBindings() override;
    void updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                       int32_t ignoreTag) override;
    QString moduleSettingsDirName() override { return QStringLiteral("NoteQuantizer"); }

    void updateAscNoteForOffset(int32_t offset, int32_t index);
    void updateDescNoteForOffset(int32_t offset, int32_t index);
    ostrel_views::ZVMenuButton* quantizeMenu() const { return quantizeMenu_; }

protected:
    void showMappedNote(ostrel_views::ZVLabel* label, int32_t offset, int32_t column) override;

private:
    void layoutNoteRow();
    ostrel_views::ZVLabel* scaleLbl_ = nullptr;
    ostrel_views::ZVMenuButton* quantizeMenu_ = nullptr;
};

} // namespace ostrel_oc_ctl
