// The grid sequencer panel: the note view over the module's note sets, its two edit modes and
// the redrawing of changed cells.
#include "oc_ctl/panel/seq/ZCGridSeqCtlr.h"

#include "base/ParamValue.h"
#include "views/ZVColor.h"
#include "views/boxes/ZVModuleBoxes.h"
#include "views/controls/ZVMultiButton.h"
#include "views/steps/ZVNoteView.h"
#include "views/steps/ZVStepLabelRow.h"

#include <algorithm>
#include <bit>

namespace ostrel_oc_ctl {

// Keeps a bit-set copy of the module's notes and lets the note view draw and edit it. Module
// changes arrive in `updateParamId`, pass through `takeWord` and mark only the altered cells for
// redrawing. Clicks arrive in `toggleActionAtStep`, change the copy first and then go out through
// `sendWord`. The note and selection vectors grow together, and a selected bit is set only where
// its note bit is set. `buildGrid` has to run before `setupGrid`, which uses the note view without
// a test.
ZCGridSeqCtlr::ZCGridSeqCtlr(const QString& name, const QString& title, const QString& refStr,
                             const ostrel_base::EntityId& eid, ZCController* parent, const QString& bodyNib)
    : ZCPitchGridCtlr(name, title, refStr, eid, parent, bodyNib, QStringLiteral("GridSeqDetail"))
{
    editModeMBtn_ = outlet<ostrel_views::ZVMultiButton>("editModeMBtn");
    if (editModeMBtn_) {
        // Clears whatever segments the button already has, so that it ends up with exactly these
        // two.
        editModeMBtn_->removeAllItems();
        editModeMBtn_->addItem(QStringLiteral("Sel"));
        editModeMBtn_->addItem(QStringLiteral("Tog"));
        editModeMBtn_->setTag(kTagEditMode);
        editModeMBtn_->setDelegate(this);
    }
    words_.assign(16, Words{});
    selected_.assign(16, Words{});
}

void ZCGridSeqCtlr::buildGrid(ostrel_views::ZVModuleBgBox* box)
{
    // 512 points over 16 columns gives 32 a cell, the same width `cellRect` falls back on while
    // there is no view.
    noteView_ = new ostrel_views::ZVNoteView(QRectF(0, 0, 512, kGridHeight), box);
}

void ZCGridSeqCtlr::setupGrid()
{
    noteView_->setDelegate(this);
    noteView_->setNumColsNumRows(16, kNotes);
    const QColor b = baseColor(), l = lavender();
    noteView_->setMainColor(red());
    noteView_->setBackgroundColor(b);
    noteView_->setBackground2Color(scaled(b, 0.9));
    noteView_->setDetail1Color(l);
    noteView_->setDetail2Color(scaled(l, 0.7));
    if (editModeMBtn_) editModeMBtn_->setBackgroundColor(b);
}

void ZCGridSeqCtlr::setGridWidth(double width)
{
    // Without a note view there is nothing to resize, so an early call is harmless.
    if (!noteView_) return;
    QRectF frame = noteView_->frame();
    frame.setWidth(width);
    noteView_->setFrame(frame);
    // The column count is read from the step label row, which keeps the grid's columns in step
    // with the labels above it. 16 is used only when that row is missing.
    noteView_->setNumColsNumRows(stepLabelRow() ? stepLabelRow()->numCols() : 16, kNotes);
    noteView_->update();
}

// ---- the note sets ----

void ZCGridSeqCtlr::ensureSteps(uint32_t step)
{
    // Grows both vectors to hold the step and never shrinks them: step 20 on 16 entries makes 21.
    // Callers check the step's upper bound first, since nothing here limits the size.
    if (step >= words_.size()) {
        words_.resize(step + 1, Words{});
        selected_.resize(step + 1, Words{});
    }
}

uint32_t ZCGridSeqCtlr::stepWord(uint32_t step, uint32_t k) const
{
    // A step or word outside the stored range reads as empty, so callers need no check of their
    // own.
    return step < words_.size() && k < 4 ? words_[step][k] : 0;
}

bool ZCGridSeqCtlr::noteExists(uint32_t step, uint32_t note) const
{
    // Note 60 is bit 28 of word 1, as 60 / 32 is 1 and 60 mod 32 is 28. The range test on the note
    // keeps the word number within 0 to 3.
    return note < uint32_t(kNotes) && (stepWord(step, note / 32) & (1u << (note % 32))) != 0;
}

bool ZCGridSeqCtlr::noteSelected(uint32_t step, uint32_t note) const
{
    return note < uint32_t(kNotes) && step < selected_.size() && (selected_[step][note / 32] & (1u << (note % 32))) != 0;
}

QRectF ZCGridSeqCtlr::cellRect(uint32_t step, uint32_t note) const
{
    const double width = noteView_ ? noteView_->cellWidth() : 32.0;
    return QRectF(step * width, note * double(kRowHeight), width, kRowHeight);
}

void ZCGridSeqCtlr::takeWord(uint32_t step, uint32_t k, uint32_t word)
{
    // The step is checked before the vectors grow, so an index from outside cannot enlarge them
    // past the longest sequence.
    if (k >= 4 || step >= uint32_t(kMaxSeqSize)) return;
    ensureSteps(step);
    // The exclusive-or leaves exactly the bits that differ: 0101 becoming 0110 gives 0011, so two
    // cells are redrawn. A word equal to the stored one, such as the panel's own edit coming back,
    // gives 0 and stops here.
    const uint32_t changed = words_[step][k] ^ word;
    if (changed == 0) return;
    words_[step][k] = word;
    // A selection goes with its note.
    selected_[step][k] &= word;
    if (!noteView_) return;
    for (uint32_t bit = 0; bit < 32; ++bit)
        if ((changed & (1u << bit)) != 0) noteView_->setNeedsDisplayInRect(cellRect(step, 32 * k + bit));
}

void ZCGridSeqCtlr::sendWord(uint32_t step, uint32_t k)
{
    // The cast keeps the bit pattern, so a word with bit 31 set travels as a negative number.
    // `updateParamId` casts it back to unsigned and gets the same word.
    setIntParam(int32_t(words_[step][k]), kPitchBitMap1 + k, step);
}

void ZCGridSeqCtlr::updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                                  int32_t ignoreTag)
{
    // The word is taken whole; bits past a word's 32 do not exist.
    if (paramId >= kPitchBitMap1 && paramId < kPitchBitMap1 + 4 && value)
        takeWord(index, paramId - kPitchBitMap1, uint32_t(value->getInt()));
    // The base class is given every change, including those to the note words already taken above.
    ZCPitchGridCtlr::updateParamId(paramId, index, value, ignoreTag);
}

// ---- editing ----

void ZCGridSeqCtlr::toggleEditMode()
{
    editMode_ = 1 - editMode_;
    if (noteView_) noteView_->update();
}

void ZCGridSeqCtlr::toggleActionAtStep(uint32_t column, uint32_t row)
{
    if (editMode_ == 1)
        toggleNoteSelectionAtStep(column, row);
    else
        toggleNoteExistsAtStep(column, row);
    // The edit helpers change the stored bits but do not redraw. `takeWord` would not do it
    // either, since it finds no difference once the copy is already changed.
    if (noteView_) noteView_->setNeedsDisplayInRect(cellRect(column, row));
}

void ZCGridSeqCtlr::toggleNoteExistsAtStep(uint32_t step, uint32_t note)
{
    if (noteExists(step, note))
        deleteNoteAtStep(step, note);
    else
        insertNoteAtStep(step, note);
}

void ZCGridSeqCtlr::insertNoteAtStep(uint32_t step, uint32_t note)
{
    // Rejects notes above 127 and steps past the current sequence length, so the vectors grow only
    // for steps that exist.
    if (note >= uint32_t(kNotes) || step >= numberOfStepsInSeq()) return;
    ensureSteps(step);
    words_[step][note / 32] |= 1u << (note % 32);
    sendWord(step, note / 32);
}

void ZCGridSeqCtlr::deleteNoteAtStep(uint32_t step, uint32_t note)
{
    // This one test also covers the bounds, because a note outside the stored range does not
    // exist. The indexing below relies on it.
    if (!noteExists(step, note)) return;
    const uint32_t bit = 1u << (note % 32);
    words_[step][note / 32] &= ~bit;
    selected_[step][note / 32] &= ~bit;
    sendWord(step, note / 32);
}

void ZCGridSeqCtlr::toggleNoteSelectionAtStep(uint32_t step, uint32_t note)
{
    // A click beside the notes changes nothing.
    if (!noteExists(step, note)) return;
    selected_[step][note / 32] ^= 1u << (note % 32);
}

// ---- the note view's data source ----

uint32_t ZCGridSeqCtlr::numberOfStepsInSeq()
{
    // A negative column count is raised to 0 before the cast; otherwise -1 would turn into
    // 4294967295 steps.
    return stepLabelRow() ? uint32_t(std::max(stepLabelRow()->numCols(), 0)) : 16u;
}

float ZCGridSeqCtlr::lengthOfStepInTicks(int32_t step)
{
    return step >= 0 && uint32_t(step) < numberOfStepsInSeq() ? kStepTicks : 0.0f;
}

uint32_t ZCGridSeqCtlr::numNotesForStep(int32_t step)
{
    if (step < 0 || uint32_t(step) >= numberOfStepsInSeq()) return 0;
    uint32_t count = 0;
    for (uint32_t k = 0; k < 4; ++k)
        count += uint32_t(std::popcount(stepWord(uint32_t(step), k)));
    return count;
}

// Here `note` is a position among the step's notes in rising pitch, not a pitch. With notes 60, 64
// and 67 set, position 1 yields pitch 64. It returns 1 when found; otherwise it returns 0 and
// leaves the outputs untouched. Valid positions run from 0 to one below `numNotesForStep`.
uint32_t ZCGridSeqCtlr::paramsForStep(uint32_t step, uint32_t note, float* pitch, float* velocity, float* startOffset,
                                      float* length, uint32_t* flags)
{
    if (step >= numberOfStepsInSeq()) return 0;
    uint32_t seen = 0;
    for (uint32_t n = 0; n < uint32_t(kNotes); ++n) {
        if (!noteExists(step, n)) continue;
        if (seen++ != note) continue;
        *pitch = float(n);
        *velocity = kNoteVelocity;
        *startOffset = 0.0f;
        *length = kStepTicks;
        *flags = noteSelected(step, n) ? 1u : 0u;
        return 1;
    }
    return 0;
}

void ZCGridSeqCtlr::viewChangedIndexIntValue(int32_t tag, int32_t index, int32_t value, uint32_t modFlags)
{
    if (tag == kTagEditMode) toggleEditMode();
    ZCPitchGridCtlr::viewChangedIndexIntValue(tag, index, value, modFlags);
}

} // namespace ostrel_oc_ctl
