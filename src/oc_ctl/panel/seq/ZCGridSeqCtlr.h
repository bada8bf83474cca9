// ZCGridSeqCtlr: the panel of the grid sequencer. The note sequencer panel with a note view of
// 128 rows (one a MIDI note) by one column a step in place of the pitch row, inside the pitch
// grid of ZCPitchGridCtlr.
//
// The note view shows and edits the module's note sets: the per-step words "Pitch BitMap 1" to
// "4" (310 to 313; note n is bit n mod 32 of the word of 310 + n / 32), so what is drawn is
// played and stored with the module. In toggle editing a click adds or removes the note (the
// step's new word goes to the module); in selection editing a click on a note flips its
// selection, which is the panel's own and goes when the note goes.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/seq/ZCPitchGridCtlr.h"

#include <array>
#include <vector>

namespace ostrel_views {
class ZVNoteView;
}

namespace ostrel_oc_ctl {

class ZCGridSeqCtlr : public ZCPitchGridCtlr {
public:
    static constexpr int32_t kTagEditMode = -203;
    static constexpr uint32_t kPitchBitMap1 = 310;
    static constexpr float kPpqn = 840.0f;
    // A step is a sixteenth note.
    static constexpr float kStepTicks = 210.0f;
    static constexpr float kNoteVelocity = 0.5f;

    ZCGridSeqCtlr(const QString& name, const QString& title, const QString& refStr, const ostrel_base::EntityId& eid,
                  ZCController* parent, const QString& bodyNib = QStringLiteral("GridSeqProto"));

    QString moduleSettingsDirName() override { return QStringLiteral("GridSeq"); }
    void setupOctaveMBtn() override {}
    // The run-mode dialog keeps the set-up it had when it was made.
    void tweakRunModeCtlr() override {}

    // ---- editing ----
    // 1 selection editing (the start), 0 toggle editing.
    uint32_t editMode() const { return editMode_; }
    void toggleEditMode();
    void toggleNoteExistsAtStep(uint32_t step, uint32_t note);
    void insertNoteAtStep(uint32_t step, uint32_t note);
    void deleteNoteAtStep(uint32_t step, uint32_t note);
    void toggleNoteSelectionAtStep(uint32_t step, uint32_t note);
    bool noteExists(uint32_t step, uint32_t note) const;
    bool noteSelected(uint32_t step, uint32_t note) const;
    // The step's word of the note set as the panel has it (k 0 to 3).
    uint32_t stepWord(uint32_t step, uint32_t k) const;

    // ---- the note view's data source ----
    float ppqn() override { return kPpqn; }
    uint32_t numberOfStepsInSeq() override;
    float lengthOfStepInTicks(int32_t step) override;
    uint32_t numNotesForStep(int32_t step) override;
    uint32_t paramsForStep(uint32_t step, uint32_t note, float* pitch, float* velocity, float* startOffset,
                           float* length, uint32_t* flags) override;
    void toggleActionAtStep(uint32_t column, uint32_t row) override;

    // ---- model and widgets ----
    using ZCPitchGridCtlr::updateParamId;
    void updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                       int32_t ignoreTag) override;
    void viewChangedIndexIntValue(int32_t tag, int32_t index, int32_t value, uint32_t modFlags) override;

    ostrel_views::ZVNoteView* noteView() const { return noteView_; }
    ostrel_views::ZVMultiButton* editModeMBtn() const { return editModeMBtn_; }
    // The note's cell in the note view (y-up).
    QRectF cellRect(uint32_t step, uint32_t note) const;

protected:
    void buildGrid(ostrel_views::ZVModuleBgBox* box) override;
    void setupGrid() override;
    void setGridWidth(double width) override;

private:
    using Words = std::array<uint32_t, 4>;
    // Stores a word the module holds and redraws the cells whose notes changed.
    void takeWord(uint32_t step, uint32_t k, uint32_t word);
    void sendWord(uint32_t step, uint32_t k);
    void ensureSteps(uint32_t step);

    ostrel_views::ZVNoteView* noteView_ = nullptr;
    ostrel_views::ZVMultiButton* editModeMBtn_ = nullptr;
    uint32_t editMode_ = 1;
    std::vector<Words> words_;
    std::vector<Words> selected_;
};

} // namespace ostrel_oc_ctl
