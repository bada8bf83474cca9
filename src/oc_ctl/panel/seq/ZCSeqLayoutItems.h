// The pieces every step sequencer panel's layout is built from: a table row per widget (its kind,
// its outlet's role and its frame), the body and detail windows, the step rows of the scrolling
// strip and the strip itself. Main thread only.
#pragma once

#include "oc_ctl/layouts/ZCLayouts.h"

#include <QRectF>
#include <QString>

#include <cstddef>
#include <functional>

class QWidget;

namespace ostrel_oc_ctl {

enum class SeqItemKind { Label, Menu, Button, Multi, NumBox, Knob, Block, Slider, Well };

struct SeqLayoutItem {
    SeqItemKind kind;
    const char* role;
    float x, y, w, h;
};

// One widget of the row's kind, named after its role, at its frame in `container`.
void addSeqLayoutItem(ZCLayout& layout, QWidget* container, const SeqLayoutItem& item);

template <size_t N> void addSeqLayoutItems(ZCLayout& layout, QWidget* container, const SeqLayoutItem (&items)[N])
{
    for (const SeqLayoutItem& item : items)
        addSeqLayoutItem(layout, container, item);
}

// A window of that size holding a module background view named "bodyView", which it returns.
QWidget* addSeqLayoutBody(ZCLayout& layout, float width, float height);
// A window of that size holding a box named "detailView", which it returns.
QWidget* addSeqLayoutDetail(ZCLayout& layout, float width, float height);

// A step row in the strip's document, named after its outlet, as wide as the document's 16 steps.
template <class Row> Row* addSeqStepRow(QWidget* document, const char* role, float y, float height,
                                         float width = 512.0f)
{
    auto* row = new Row(QRectF(0, y, width, height), document);
    row->setObjectName(QString::fromLatin1(role));
    return row;
}

// The scrolling strip: a sequence scroll view named "seqScrollView" at `frame` whose document
// ("seqDocument", `docWidth` × the frame's height) `addRows` fills with step rows, then the
// horizontal scroller "horizScroller" at `scrollerFrame`. Returns the document.
QWidget* addSeqStepStrip(ZCLayout& layout, QWidget* body, const QRectF& frame, float docWidth,
                         const QRectF& scrollerFrame, const std::function<void(QWidget*)>& addRows);

} // namespace ostrel_oc_ctl
