// ZVNoteView: the grid sequencer's piano roll: a step row of 128 note rows in which every note of
// the current clip is a cell. It keeps no notes: every drawing asks its delegate (the grid
// sequencer's controller answers the note-view messages) for the steps, their lengths in ticks
// and their notes, and a click asks the delegate to toggle what lies at that step and note. Steps
// may differ in length; each column is as wide as its step's length.
#pragma once

#include "views/steps/ZVRow.h"

#include <cstdint>

namespace ostrel_views {

class ZVNoteView : public ZVRow {
    Q_OBJECT

public:
    explicit ZVNoteView(const QRectF& frame, QWidget* parent = nullptr);

    // The width of a step of that length: one column a sixteenth note, fractions dropped; 0 for a
    // tick rate that is not positive.
    float widthOfStepForLength(float lengthInTicks, float ppqn) const;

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
