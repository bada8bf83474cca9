// ZVNoteView: the grid sequencer's piano roll: a step row of 128 note rows in which every note of
// the current clip is a cell. It keeps no notes: every drawing asks its data source (found on its
// delegate) for the steps, their lengths in ticks and their notes, and a click asks the data
// source to toggle what lies at that step and note. Steps may differ in length; each column is
// as wide as its step's length.
#pragma once

#include "views/steps/ZVRow.h"

#include <cstdint>

namespace ostrel_views {

// What the note view asks its delegate for; the grid sequencer's controller answers.
class ZVNoteViewDataSource {
public:
    virtual ~ZVNoteViewDataSource() = default;
    virtual float ppqn() = 0;
    virtual uint32_t numberOfStepsInSeq() = 0;
    virtual float lengthOfStepInTicks(int32_t step) = 0;
    virtual uint32_t numNotesForStep(int32_t step) = 0;
    // 0 skips the note; otherwise the note is drawn in the row of the pitch, outlined for
    // non-zero flags.
    virtual uint32_t paramsForStep(uint32_t step, uint32_t note, float& pitch, float& velocity, float& startOffset,
                                   float& length, uint32_t& flags) = 0;
    virtual void toggleActionAtStep(uint32_t step, uint32_t note) = 0;
};

class ZVNoteView : public ZVRow {
    Q_OBJECT

public:
    explicit ZVNoteView(const QRectF& frame, QWidget* parent = nullptr);

    // The width of a step of that length: one column a sixteenth note, fractions dropped; 0 for a
    // tick rate that is not positive.
    float widthOfStepForLength(float lengthInTicks, float ppqn) const;
    ZVNoteViewDataSource* dataSource() const { return dynamic_cast<ZVNoteViewDataSource*>(delegate()); }

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;
    void mouseDown(const ZVMouseEvent& e) override;
    void mouseDragged(const ZVMouseEvent&) override {}
    void mouseUp(const ZVMouseEvent&) override {}

private:
    void drawGrid(QPainter& p);
    void drawNotes(QPainter& p);
    void trackMouseForMatrix(const ZVMouseEvent& e);

    int32_t monoMode_ = 0;
};

} // namespace ostrel_views
