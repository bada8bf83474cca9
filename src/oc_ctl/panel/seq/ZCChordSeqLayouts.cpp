#include "oc_ctl/panel/seq/ZCChordSeqLayouts.h"

#include "oc_ctl/layouts/ZCPanelLayouts.h"
#include "oc_ctl/panel/seq/ZCMonoNoteLayouts.h"
#include "views/boxes/ZVBox.h"
#include "views/boxes/ZVModuleBgView.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVScroller.h"
#include "views/decor/ZVLabel.h"
#include "views/stack/ZVScrollViews.h"
#include "views/steps/ZVChordRow.h"
#include "views/steps/ZVGateRow2.h"
#include "views/steps/ZVMatrixRow.h"
#include "views/steps/ZVSliderRow2.h"
#include "views/steps/ZVStepLabelRow.h"

namespace ostrel_oc_ctl {

namespace {

using namespace ostrel_views;

// The strip grows by the chord row's height over the pitch row's.
constexpr float kChlGrowth = kChordBodyHeight - kMonoNoteBodyHeight;
constexpr float kChlDocHeight = kMonoNoteDocHeight + kChlGrowth;
constexpr float kChlChordRowY = 220, kChlStripY = 56;
// The note sequencer's controls at or above this keep their distance to the top.
constexpr double kChlTopZone = 250;
// The rate row's lift over the line at 428 and the zero-gate button's place over the line at 230.
constexpr double kChlRateRowLift = 13, kChlZeroGateY = 233;

template <class Row> Row* addChordStripRow(QWidget* document, const char* role, const QRectF& frame)
{
    auto* row = new Row(frame, document);
    row->setObjectName(QString::fromLatin1(role));
    return row;
}

// The chord step's parts from the top: the six voice labels, then the degree, family, type,
// inversion, spacing and octave menus.
void buildChordStep(ZCLayout& layout)
{
    auto* holder = new ZCLayoutView();
    holder->resize(int(kChordStepWidth), int(kChordStepHeight));
    layout.addWindow(holder);
    auto* box = addKitView<ZVBox>(layout, QStringLiteral("chordBox"), holder,
                                  QRectF(0, 0, kChordStepWidth, kChordStepHeight));
    for (int v = 0; v < 6; ++v)
        addKitView<ZVLabel>(layout, QStringLiteral("voice%1Label").arg(v), box, QRectF(1, 130 + 12 * v, 46, 12));
    const char* const menus[] = {"chordBaseMenu", "chordFamilyMenu", "chordNameMenu",
                                 "inversionMenu", "spacingMenu",     "octaveMenu"};
    for (int m = 0; m < 6; ++m)
        addKitView<ZVMenuButton>(layout, QString::fromLatin1(menus[m]), box, QRectF(1, 108 - 20 * m, 46, 16));
}

void buildChordBody(ZCLayout& layout)
{
    auto* holder = new ZCLayoutView();
    holder->resize(int(kMonoNoteBodyWidth), int(kChordBodyHeight));
    layout.addWindow(holder);
    auto* body = addKitView<ZVModuleBgView>(layout, QStringLiteral("bodyView"), holder,
                                            QRectF(0, 0, kMonoNoteBodyWidth, kChordBodyHeight));
    addMonoNoteBodyItems(layout, body, nullptr);
    // The controls above the strip move up with its growth; the columns beside it grow.
    for (QWidget* child : body->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        auto* view = dynamic_cast<ZVView*>(child);
        if (!view) continue;
        QRectF frame = view->frame();
        const QString role = view->objectName();
        if (role == QLatin1String("lhSideSeqBlock") || role == QLatin1String("sequencerBlock") ||
            role == QLatin1String("rhSideSeqBlock"))
            frame.setHeight(frame.height() + kChlGrowth);
        else if (frame.y() >= kChlTopZone)
            frame.translate(0, kChlGrowth);
        else
            continue;
        view->setFrame(frame);
    }
    // The rate row would sit on the line across the left column at 428: it goes above it, into
    // the room below the run-mode button. On the right, the zero-gate button goes above the line
    // at 230.
    for (const char* role : {"clockDivLbl", "clockDivMenu", "divNmrMenu", "divDnrMenu", "percentNumBox", "speedNumBox"})
        if (auto* view = body->findChild<ZVView*>(QString::fromLatin1(role))) {
            QRectF frame = view->frame();
            frame.translate(0, kChlRateRowLift);
            view->setFrame(frame);
        }
    // The evolve controls move left into the gap after "Now", for the arp mode's room.
    for (const char* role : {"evolveLbl", "evolveXBtn", "evolveYBtn", "evolveZBtn", "evolveEditBtn", "evolveAutoBtn"})
        if (auto* view = body->findChild<ZVView*>(QString::fromLatin1(role))) {
            QRectF frame = view->frame();
            frame.translate(-8, 0);
            view->setFrame(frame);
        }
    if (auto* zeroGate = body->findChild<ZVView*>(QStringLiteral("zeroAllGateBtn"))) {
        QRectF frame = zeroGate->frame();
        frame.moveTop(kChlZeroGateY);
        zeroGate->setFrame(frame);
    }
    auto* scroll = layout.add<ZVSequencerScrollView>(QStringLiteral("seqScrollView"), body,
                                                     QRectF(167, kChlStripY, 389, kChlDocHeight));
    scroll->setFrameShape(QFrame::NoFrame);
    auto* document = new QWidget();
    document->setObjectName(QStringLiteral("seqDocument"));
    document->resize(512, int(kChlDocHeight));
    addChordStripRow<ZVStepLabelRow>(document, "stepLabelRow", QRectF(0, kChlChordRowY + kChordStepHeight + 2, 512, 16));
    addChordStripRow<ZVChordRow>(document, "chordRow", QRectF(0, kChlChordRowY, 768, kChordStepHeight));
    addChordStripRow<ZVGateRow2>(document, "gateRow", QRectF(0, 140, 512, 78));
    addChordStripRow<ZVSliderRow2>(document, "controlRow", QRectF(0, 60, 512, 78));
    addChordStripRow<ZVMatrixRow>(document, "skipRow", QRectF(0, 40, 512, 18));
    addChordStripRow<ZVMatrixRow>(document, "muteRow", QRectF(0, 20, 512, 18));
    addChordStripRow<ZVMatrixRow>(document, "selRow", QRectF(0, 0, 512, 18));
    scroll->setWidget(document);
    addKitView<ZVScroller>(layout, QStringLiteral("horizScroller"), body, QRectF(167, 42, 389, 12));
    // The chord row's titles, level with the parts of its steps.
    const float rowY = kChlStripY + kChlChordRowY;
    const std::pair<const char*, float> titles[] = {
        {"notesLabel", 130 + 30},  {"degreeLabel", 108},  {"familyLabel", 88}, {"chordLabel", 68},
        {"inversionLabel", 48},    {"spacingLabel", 28},  {"octaveLabel", 8},
    };
    for (const auto& [role, y] : titles)
        addKitView<ZVLabel>(layout, QString::fromLatin1(role), body, QRectF(97, rowY + y, 66, 14));
    // The panel's own menus: the arp mode above the strip, right of the evolve buttons (the
    // longest mode name wants 68 points); the best-chord choice below the strip, where its
    // title has the room the right column lacks.
    addKitView<ZVLabel>(layout, QStringLiteral("arpModeLbl"), body, QRectF(446, kChordBodyHeight - 17, 50, 14));
    addKitView<ZVMenuButton>(layout, QStringLiteral("arpModeMenu"), body, QRectF(496, kChordBodyHeight - 18, 70, 16));
    addKitView<ZVLabel>(layout, QStringLiteral("modSizeLbl"), body, QRectF(572, 42, 66, 12));
    addKitView<ZVMenuButton>(layout, QStringLiteral("modSizeMenu"), body, QRectF(584, 24, 46, 16));
    addKitView<ZVLabel>(layout, QStringLiteral("bestFitLabel"), body, QRectF(228, 13, 110, 14));
    addKitView<ZVMenuButton>(layout, QStringLiteral("bestFitMenu"), body, QRectF(340, 12, 46, 16));
    addKitView<ZVLabel>(layout, QStringLiteral("scaleLbl"), body, QRectF(572, 4, 40, 12));
}

} // namespace

void addChordSeqLayouts(std::map<QString, ZCLayoutBuilder>& table)
{
    table[QStringLiteral("ChordSeqProto")] = buildChordBody;
    table[QStringLiteral("ChordSeqDetail")] = buildMonoNoteDetailLayout;
    table[QStringLiteral("ChordStepProto")] = buildChordStep;
}

} // namespace ostrel_oc_ctl
