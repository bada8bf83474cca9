/*
 * Turns table rows into widgets and builds the windows and the scrolling strip that step sequencer
 * layouts have in common. A layout first asks for a body or detail window, then adds its items to
 * the returned view, and fills the strip through a callback that receives the strip's document.
 * The names given here are the ones by which a panel later finds its widgets.
 */
#include "oc_ctl/panel/seq/ZCSeqLayoutItems.h"

#include "oc_ctl/layouts/ZCPanelLayouts.h"
#include "views/boxes/ZVBox.h"
#include "views/boxes/ZVModuleBgView.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVKnob.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/controls/ZVScroller.h"
#include "views/controls/ZVSlider.h"
#include "views/decor/ZVBlock.h"
#include "views/decor/ZVLabel.h"
#include "views/stack/ZVScrollViews.h"
#include "views/wells/ZVDragWells.h"

namespace ostrel_oc_ctl {

using namespace ostrel_views;

// A new item kind needs a case here. The switch has no default, so a kind without one adds
// nothing, though compilers can warn about it.
void addSeqLayoutItem(ZCLayout& layout, QWidget* container, const SeqLayoutItem& item)
{
    const QString role = QString::fromLatin1(item.role);
    const QRectF frame(item.x, item.y, item.w, item.h);
    switch (item.kind) {
    case SeqItemKind::Label: addKitView<ZVLabel>(layout, role, container, frame); return;
    case SeqItemKind::Menu: addKitView<ZVMenuButton>(layout, role, container, frame); return;
    case SeqItemKind::Button: addKitView<ZVButton>(layout, role, container, frame); return;
    case SeqItemKind::Multi: addKitView<ZVMultiButton>(layout, role, container, frame); return;
    case SeqItemKind::NumBox: addKitView<ZVNumberBox>(layout, role, container, frame); return;
    case SeqItemKind::Knob: addKitView<ZVKnob>(layout, role, container, frame); return;
    case SeqItemKind::Block: addKitView<ZVBlock>(layout, role, container, frame); return;
    case SeqItemKind::Slider: addKitView<ZVSlider>(layout, role, container, frame); return;
    case SeqItemKind::Well: addKitView<ZVMidiClipWell>(layout, role, container, frame); return;
    }
}

QWidget* addSeqLayoutBody(ZCLayout& layout, float width, float height)
{
    auto* holder = new ZCLayoutView();
    // The holder's size is cut to whole points, while the view inside keeps the fraction: a width
    // of 560.5 gives a holder of 560.
    holder->resize(int(width), int(height));
    layout.addWindow(holder);
    return addKitView<ZVModuleBgView>(layout, QStringLiteral("bodyView"), holder, QRectF(0, 0, width, height));
}

// Works like addSeqLayoutBody, but the view is a plain box instead of a module background.
QWidget* addSeqLayoutDetail(ZCLayout& layout, float width, float height)
{
    auto* holder = new ZCLayoutView();
    holder->resize(int(width), int(height));
    layout.addWindow(holder);
    return addKitView<ZVBox>(layout, QStringLiteral("detailView"), holder, QRectF(0, 0, width, height));
}

QWidget* addSeqStepStrip(ZCLayout& layout, QWidget* body, const QRectF& frame, float docWidth,
                         const QRectF& scrollerFrame, const std::function<void(QWidget*)>& addRows)
{
    auto* scroll = layout.add<ZVSequencerScrollView>(QStringLiteral("seqScrollView"), body, frame);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* document = new QWidget();
    document->setObjectName(QStringLiteral("seqDocument"));
    document->resize(int(docWidth), int(frame.height()));
    // An empty callback is allowed and leaves the document without rows. Rows go in before
    // setWidget, so they are shown along with the document.
    if (addRows) addRows(document);
    scroll->setWidget(document);
    // The scroller is a child of the body, not of the scroll area, so it stays in place while the
    // strip moves.
    addKitView<ZVScroller>(layout, QStringLiteral("horizScroller"), body, scrollerFrame);
    return document;
}

} // namespace ostrel_oc_ctl
