/*
 * Builds the widget trees of the poly-note and grid sequencer panels and registers them under
 * their layout names. One body builder serves both: it makes the window and its background view,
 * places the note sequencer's controls except those whose position depends on the strip, adds
 * these at heights that match the strip's rows, and fills the strip last. The grid, its name
 * column, its slider and the skip controls take their heights from the same few offsets, so they
 * move together when an offset changes. Frames are y-up, except that the grid's scroll view is
 * placed in Qt's y-down coordinates.
 */
#include "oc_ctl/panel/seq/ZCPitchGridLayouts.h"

#include "oc_ctl/layouts/ZCPanelLayouts.h"
#include "oc_ctl/panel/seq/ZCMonoNoteLayouts.h"
#include "views/boxes/ZVModuleBgView.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVScroller.h"
#include "views/controls/ZVSlider.h"
#include "views/decor/ZVBlock.h"
#include "views/decor/ZVLabel.h"
#include "views/stack/ZVScrollViews.h"
#include "views/steps/ZVGateRow2.h"
#include "views/steps/ZVMatrixRow.h"
#include "views/steps/ZVSliderRow2.h"
#include "views/steps/ZVStepLabelRow.h"

#include <QSet>

namespace ostrel_oc_ctl {

namespace {

using namespace ostrel_views;

// The strip's document from the bottom: the lower part (select, mute, control and gate rows
// between spacers), then the skip row, the grid, a spacer and the step labels.
constexpr float kPglSkipY = kPitchGridLowerHeight, kPglGridY = kPglSkipY + 20;
// The 20 points kept above the grid hold the 2-point spacer and the 16-point step labels, with 2
// points to spare.
constexpr float kPglGridHeight = kMonoNoteDocHeight - kPglGridY - 20;
constexpr float kPglStripX = 167, kPglStripY = 56;

// These rows go straight into the document and not through the layout object, so the object name
// is what ties a row to its outlet and must be spelled the same.
template <class Row> Row* addGridStripRow(QWidget* document, const char* role, const QRectF& frame)
{
    auto* row = new Row(frame, document);
    row->setObjectName(QString::fromLatin1(role));
    return row;
}

void addGridStrip(ZCLayout& layout, QWidget* body)
{
    // The viewport is as tall as the document, so the strip scrolls only sideways: 389 of the 512
    // points show, and 512 is 16 steps of 32 points.
    auto* scroll = layout.add<ZVSequencerScrollView>(QStringLiteral("seqScrollView"), body,
                                                     QRectF(kPglStripX, kPglStripY, 389, kMonoNoteDocHeight));
    scroll->setFrameShape(QFrame::NoFrame);
    auto* document = new QWidget();
    document->setObjectName(QStringLiteral("seqDocument"));
    document->resize(512, int(kMonoNoteDocHeight));
    addGridStripRow<ZVMatrixRow>(document, "selRow", QRectF(0, 0, 512, 18));
    addGridStripRow<ZVBlock>(document, "spacer3Block", QRectF(0, 18, 512, 2));
    addGridStripRow<ZVMatrixRow>(document, "muteRow", QRectF(0, 20, 512, 18));
    addGridStripRow<ZVBlock>(document, "spacer4Block", QRectF(0, 38, 512, 2));
    addGridStripRow<ZVSliderRow2>(document, "controlRow", QRectF(0, 40, 512, 78));
    addGridStripRow<ZVBlock>(document, "spacer5Block", QRectF(0, 118, 512, 2));
    addGridStripRow<ZVGateRow2>(document, "gateRow", QRectF(0, 120, 512, 78));
    addGridStripRow<ZVBlock>(document, "spacer2Block", QRectF(0, 198, 512, 6));
    addGridStripRow<ZVMatrixRow>(document, "skipRow", QRectF(0, kPglSkipY, 512, 18));
    auto* grid = new ZVGeneralScrollView(document);
    grid->setObjectName(QStringLiteral("pitchScrollView"));
    // setGeometry counts y from the top, so the y-up position is flipped here. The terms cancel to
    // 20, the height kept above the grid for the spacer and the labels.
    grid->setGeometry(0, int(kMonoNoteDocHeight - kPglGridY - kPglGridHeight), 512, int(kPglGridHeight));
    addGridStripRow<ZVBlock>(document, "spacer1Block", QRectF(0, kPglGridY + kPglGridHeight, 512, 2));
    addGridStripRow<ZVStepLabelRow>(document, "stepLabelRow", QRectF(0, kPglGridY + kPglGridHeight + 2, 512, 16));
    // The scroll area takes ownership of the document here. The rows are already in it, so they
    // become visible together with it.
    scroll->setWidget(document);
    addKitView<ZVScroller>(layout, QStringLiteral("horizScroller"), body, QRectF(kPglStripX, 42, 389, 12));
    // Beside the grid: its names on the left, its slider on the right.
    auto* names = layout.add<ZVGeneralScrollView>(QStringLiteral("noteNameScrollView"), body,
                                                  QRectF(97, kPglStripY + kPglGridY, 66, kPglGridHeight));
    names->setFrameShape(QFrame::NoFrame);
    // The strip ends at x 167 + 389 = 556, so the slider stands 2 points to its right, with the
    // grid's own y and height.
    addKitView<ZVSlider>(layout, QStringLiteral("pitchScrollSlider"), body,
                         QRectF(558, kPglStripY + kPglGridY, 10, kPglGridHeight));
}

void buildPitchGridBody(ZCLayout& layout, bool editModeButton)
{
    auto* holder = new ZCLayoutView();
    holder->resize(int(kMonoNoteBodyWidth), int(kMonoNoteBodyHeight));
    layout.addWindow(holder);
    auto* body = addKitView<ZVModuleBgView>(layout, QStringLiteral("bodyView"), holder,
                                            QRectF(0, 0, kMonoNoteBodyWidth, kMonoNoteBodyHeight));
    // The spacers live in the strip here; the tabs and the skip row's controls follow its rows.
    static const QSet<QString> moved = {
        QStringLiteral("spacer1Block"), QStringLiteral("spacer2Block"),   QStringLiteral("spacer3Block"),
        QStringLiteral("spacer4Block"), QStringLiteral("spacer5Block"),   QStringLiteral("gateTabsMBtn"),
        QStringLiteral("velTabsMBtn"),  QStringLiteral("skipLbl"),        QStringLiteral("skipActionMenu"),
    };
    // The predicate is true for the roles placed elsewhere. Each of them must come up once only,
    // because a lookup by name cannot tell two widgets with the same name apart.
    addMonoNoteBodyItems(layout, body, [](const QString& role) { return moved.contains(role); });
    // The y offsets 120 and 40 and the height 78 repeat those of gateRow and controlRow, so a
    // change to those rows has to be made here too.
    addKitView<ZVMultiButton>(layout, QStringLiteral("gateTabsMBtn"), body, QRectF(97, kPglStripY + 120, 66, 78));
    addKitView<ZVMultiButton>(layout, QStringLiteral("velTabsMBtn"), body, QRectF(97, kPglStripY + 40, 66, 78));
    addKitView<ZVLabel>(layout, QStringLiteral("skipLbl"), body, QRectF(97, kPglStripY + kPglSkipY + 1, 30, 14));
    addKitView<ZVMenuButton>(layout, QStringLiteral("skipActionMenu"), body, QRectF(129, kPglStripY + kPglSkipY, 34, 16));
    // Label and menu meet at x 514, and the menu ends at 556, level with the strip's right edge.
    addKitView<ZVLabel>(layout, QStringLiteral("modSizeLbl"), body, QRectF(454, 439, 60, 14));
    addKitView<ZVMenuButton>(layout, QStringLiteral("modSizeMenu"), body, QRectF(514, 438, 42, 16));
    addKitView<ZVButton>(layout, QStringLiteral("showTimingAndVelocity"), body, QRectF(572, 4, 46, 16));
    if (editModeButton)
        addKitView<ZVMultiButton>(layout, QStringLiteral("editModeMBtn"), body, QRectF(574, 24, 44, 16));
    addGridStrip(layout, body);
}

} // namespace

// The names have to match the ones the panel controllers pass to their base class. An entry
// already in the table under one of these names is replaced.
void addPitchGridLayouts(std::map<QString, ZCLayoutBuilder>& table)
{
    table[QStringLiteral("PolyNoteProto")] = [](ZCLayout& layout) { buildPitchGridBody(layout, false); };
    table[QStringLiteral("GridSeqProto")] = [](ZCLayout& layout) { buildPitchGridBody(layout, true); };
    table[QStringLiteral("PolyNoteDetail")] = buildMonoNoteDetailLayout;
    table[QStringLiteral("GridSeqDetail")] = buildMonoNoteDetailLayout;
}

} // namespace ostrel_oc_ctl
