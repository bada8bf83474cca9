// ZVSeqView: draws a sequence given as events per step: a one-unit vertical line at the start of
// every step (each step as wide as its beat length times the beat scale) and a red bar for every
// note event (type 4001), placed by its note number, note 60 on the view's vertical centre and
// each semitone a row higher. Other event types draw nothing. The view keeps no sequence: each
// drawing asks its data source, which the owner keeps alive while it is set.
//
// Threads: main thread only.
#pragma once

#include "views/ZVView.h"

#include <QRectF>
#include <QVector>

#include <cstdint>

namespace ostrel_views {

// What the view asks of a sequence. A step or an event that does not exist answers as empty.
class ZVSeqDataSource {
public:
    virtual ~ZVSeqDataSource() = default;
    virtual uint32_t numSteps() = 0;
    virtual float beatLengthForStep(uint32_t step) = 0;
    virtual uint32_t numEventsAtStep(uint32_t step) = 0;
    // The event's type (0 when there is none, the arguments then untouched) and its arguments.
    virtual uint32_t eventAt(uint32_t step, uint32_t eventIndex, float* arg1, float* arg2, float* arg3) = 0;
};

class ZVSeqView : public ZVView {
    Q_OBJECT

public:
    static constexpr uint32_t kNoteEventType = 4001;
    static constexpr float kCentreNote = 60.0f;
    static constexpr float kNoteWidth = 30.0f;

    explicit ZVSeqView(QWidget* parent = nullptr);
    ZVSeqView(const QRectF& frame, QWidget* parent);

    void initialize() override;
    bool isOpaque() const override { return true; }

    void setDataSource(ZVSeqDataSource* source) { dataSource_ = source; }
    ZVSeqDataSource* dataSource() const { return dataSource_; }
    // Redraws from the data source.
    void reloadData() { update(); }

    // The bar of an event at x 0 (y-up): for a note its row by note number, for any other type
    // (0, 0, 1, 1). Note 60 sits on the view's current vertical centre.
    QRectF rectForEvent(uint32_t type, float arg1, float arg2, float arg3) const;
    // The x of every step's line, from the data source (empty without one).
    QVector<float> stepLineXs() const;
    // The bars drawn for the data source's note events, each at its step's line.
    QVector<QRectF> noteRects() const;

    float xMargin() const { return xMargin_; }
    float yMargin() const { return yMargin_; }
    float pxPerBeat() const { return pxPerBeat_; }
    float rowHeight() const { return rowHeight_; }
    float noteHeight() const { return noteHeight_; }

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;

private:
    float xMargin_ = 8, yMargin_ = 8, pxPerBeat_ = 128, rowHeight_ = 18, noteHeight_ = 15;
    ZVSeqDataSource* dataSource_ = nullptr;
};

} // namespace ostrel_views
