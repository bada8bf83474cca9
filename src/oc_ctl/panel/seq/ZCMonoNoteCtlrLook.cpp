// The note sequencer panel's look: colours and fonts by key from the view manager, and tooltips.
#include "oc_ctl/panel/seq/ZCMonoNoteCtlr.h"

#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVKnob.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/controls/ZVScroller.h"
#include "views/decor/ZVBlock.h"
#include "views/decor/ZVLabel.h"
#include "views/steps/ZVGateRow2.h"
#include "views/steps/ZVMatrixRow.h"
#include "views/steps/ZVSliderRow2.h"
#include "views/steps/ZVStepLabelRow.h"
#include "views/steps/ZVVertKeyboard.h"
#include "views/wells/ZVDragWells.h"

#include <QScrollArea>

#include <initializer_list>

namespace ostrel_oc_ctl {

using ostrel_views::ZVView;

namespace {
// Looks the key up in the view manager at each call, so a panel takes whatever colour is
// registered when its set-up runs. Keys are plain Latin-1 literals.
QColor color(const char* key) { return ostrel_views::ZVViewManager::instance().getColor(QString::fromLatin1(key)); }

// Takes plain QWidget pointers so that one list can mix buttons, menus, number boxes and blocks.
void background(std::initializer_list<QWidget*> views, const QColor& c)
{
    // qobject_cast gives null both for a null pointer and for a widget that is not a ZVView, so
    // outlets a layout lacks can stay in the callers' lists.
    for (QWidget* w : views)
        if (auto* view = qobject_cast<ZVView*>(w)) view->setBackgroundColor(c);
}

// The small rounded buttons beside the transport and the evolve controls.
void roundedButton(ostrel_views::ZVButton* b, bool detailColors)
{
    if (!b) return;
    const QColor light = color("VeryLightTextColor");
    b->setTextColor(light);
    // With false the button keeps the detail colours it already has; setupAppearance does this for
    // evolveAutoBtn_.
    if (detailColors) {
        b->setDetail1Color(light);
        b->setDetail2Color(light);
    }
    b->setBackgroundColor(color("Gray1p6Clr"));
    b->setFontAttrs(ostrel_views::ZVViewManager::instance().getFontAttrs(QStringLiteral("ZTinyWhiteLabelFont")));
    b->setAllCornerStyles(1);
    b->setCornerRadius(7);
    b->setDrawBorder(false);
    b->setViewStyle(0);
}
} // namespace

// Reads the outlet members directly, so they must have been found before this runs. Order matters
// inside: the broad background lists come first and the later blocks override single widgets.
// invertBtn_ and zeroAllPitchBtn_, for example, first get the sidebar colour and end with bg1 from
// the flat-button loop below.
void ZCMonoNoteCtlr::setupAppearance()
{
    const QColor sidebar = color("z3MnSidebar");
    const QColor bg1 = color("z3MnBg1");
    const QColor light = color("VeryLightTextColor");
    if (bodyView()) bodyView()->setBackgroundColor(sidebar);
    if (detailView()) detailView()->setBackgroundColor(sidebar);
    background({seqSizeMenu_, doubleSeqBtn_, midiChannelMenu_, seqLenMenu_, legatoModeMenu_, labelModeMenu_,
                showTimingAndVelocity_, stepLengthModeMenu_, stripePatternMenu_, bendRangeNumBox_, pitchGlideModeMenu_,
                ccNum1NumBox_, ccCdm2NumBox_, ccNum3NumBox_, editRunModeBtn_, midiClipWell_, inModeMenu_, resetBtn_,
                recBtn_, playStopMBtn_, clockDivMenu_, hardSyncMenu_, seqDirMenu_, divNmrMenu_, divDnrMenu_,
                percentNumBox_, speedNumBox_, divModeMenu_, muteBtn_, keyMenu_, octaveMenu_, semitoneMenu_,
                quantizeMenu_, rndMenu_, rndBtn_, shiftLeftBtn_, shiftRightBtn_, invertBtn_, rangeMenu_,
                zeroAllPitchBtn_, zeroAllGateBtn_, normAllGateBtn_, normAllVelocityBtn_, evolveXBtn_, evolveYBtn_,
                evolveZBtn_, genAlgMenuBtn_, generateBtn_, showDetailBtn()},
               sidebar);
    background({sequencerBlock_, gateTabsMBtn_, velTabsMBtn_, lhSideSeqBlock_, rhSideSeqBlock_, bottomSeqBlock_,
                topSeqBlock_},
               bg1);
    // Border and background share one colour, so these blocks show no edge against the strip.
    for (ostrel_views::ZVBlock* block : {lhSideSeqBlock_, rhSideSeqBlock_, bottomSeqBlock_, topSeqBlock_})
        if (block) block->setBorderColor(bg1);
    if (seqScrollView_) {
        // The content view draws the ground the rows leave free.
        QPalette palette = seqScrollView_->viewport()->palette();
        // The viewport is coloured through its palette. The copy taken above keeps its other
        // roles, and Window is the role Qt fills a widget's background with.
        palette.setColor(QPalette::Window, bg1);
        seqScrollView_->viewport()->setPalette(palette);
        // Qt paints the Window colour of a plain child widget only when this flag is on; without
        // it the new palette would not show.
        seqScrollView_->viewport()->setAutoFillBackground(true);
    }
    if (resetBtn_) {
        resetBtn_->setDetail1Color(light);
        resetBtn_->setDetail2Color(light);
        resetBtn_->setDrawBorder(false);
    }
    if (recBtn_) {
        recBtn_->setDetail2Color(light);
        recBtn_->setDrawBorder(false);
    }
    if (playStopMBtn_) playStopMBtn_->setDetail1Color(light);
    if (rndBtn_) {
        rndBtn_->setDetail1Color(light);
        rndBtn_->setDetail2Color(light);
    }
    // The text of recModeValueLbl_ is set at run time by showRecordingIndicator, which also shows
    // and hides the label; only its look is fixed here.
    for (ostrel_views::ZVLabel* lbl : {recModeValueLbl_, playModeValueLbl_}) {
        if (!lbl) continue;
        lbl->setTextColor(light);
        // The background must be switched on as well as coloured, or the label would depend on its
        // default for showing the blue field.
        lbl->setDrawBackground(true);
        lbl->setBackgroundColor(color("CadmoLightBlueClr"));
        lbl->setFontAttrs(ostrel_views::ZVViewManager::instance().getFontAttrs(QStringLiteral("ZTinyWhiteLabelFont")));
        lbl->setAllCornerStyles(1);
    }
    roundedButton(editPlayRecModeBtn_, true);
    roundedButton(evolveEditBtn_, true);
    roundedButton(evolveAutoBtn_, false);
    // One lookup serves the ten labels below. The reference stays valid to the end of the method
    // even if getFontAttrs returns by value, because binding to a const reference extends the
    // temporary's life.
    const auto& medFont = ostrel_views::ZVViewManager::instance().getFontAttrs(QStringLiteral("ZVMedFont"));
    for (ostrel_views::ZVLabel* lbl : {clockDivLbl_, hardSyncLbl_, seqDirLbl_, divModeLbl_, quantizeLbl_, rndLbl_,
                                       rangeLbl_, gateAdjLbl_, velocityAdjLbl_, seqSizeLbl_})
        if (lbl) lbl->setFontAttrs(medFont);
    setupRowAppearance();
    for (ostrel_views::ZVMultiButton* tabs : {gateTabsMBtn_, velTabsMBtn_})
        if (tabs) {
            tabs->setTextColor(color("Gray7Clr"));
            tabs->setViewStyle(0);
            tabs->setDrawBorder(false);
        }
    for (ostrel_views::ZVLabel* lbl : {muteLbl_, skipLbl_, selLbl_})
        if (lbl) lbl->setTextColor(color("Gray5Clr"));
    // Background and border both take the strip's ground colour, so just the grey text and detail
    // of these menus stand out.
    for (ostrel_views::ZVMenuButton* m : {skipActionMenu_, selectActionMenu_, muteActionMenu_}) {
        if (!m) continue;
        m->setViewStyle(0);
        m->setBackgroundColor(bg1);
        m->setBorderColor(bg1);
        m->setTextColor(color("Gray5Clr"));
        m->setDetail1Color(color("Gray5Clr"));
    }
    // The two pitch buttons in this list were given the sidebar colour above; this loop has to
    // stay after that list for bg1 to win.
    for (ostrel_views::ZVButton* b : {invertBtn_, zeroAllPitchBtn_, skipClearBtn_, selectClearBtn_, muteClearBtn_}) {
        if (!b) continue;
        b->setViewStyle(0);
        b->setMainColor(color("Gray5Clr"));
        b->setTextColor(color("Gray5Clr"));
        b->setDetail1Color(color("Gray5Clr"));
        b->setDetail2Color(color("z3Gray45"));
        b->setBackgroundColor(bg1);
        b->setBorderColor(bg1);
        b->setDrawBorder(false);
        // The background colour is still stored, but with drawing off the ground behind the button
        // shows through.
        b->setDrawBackground(false);
    }
    for (int i = 0; i < 5; ++i) {
        ostrel_views::ZVBlock* block = spacerBlocks_[i];
        if (!block) continue;
        block->setBackgroundColor(color("z3MnBorder"));
        // Index 3, the fourth spacer, gets a blue border colour and keeps its border style; the
        // other four have their style set to 0. colourStripRows makes no such exception and sets
        // style 0 on each spacer it finds.
        if (i == 3)
            block->setBorderColor(QColor(40, 90, 220));
        else
            block->setBorderStyle(0);
    }
    if (horizScroller_) {
        horizScroller_->setMainColor(color("CadmoLightBlueClr"));
        horizScroller_->setBackgroundColor(color("z3MnBg3"));
    }
    for (ostrel_views::ZVKnob* k : {gateAdjKnob_, velocityAdjKnob_})
        if (k) k->setViewStyle(1);
    // The keyboard is hidden as part of the look, so code that wants it on screen has to show it
    // after this method has run.
    hideIfVisible(noteOffsetKbd_);
}

// Gives the three value rows, the step labels and the three flag rows one shared palette. The four
// colours used by more than one group are looked up once here.
void ZCMonoNoteCtlr::setupRowAppearance()
{
    const QColor fg = color("z3MnFg1"), bg1 = color("z3MnBg1"), det1 = color("z3MnDet1"), border = color("z3MnBorder");
    // A braced list needs a single element type, hence the cast of the gate row to its slider-row
    // base. The cast keeps a null pointer null, so the check below still works.
    for (ostrel_views::ZVSliderRow2* row : {pitchRow_, static_cast<ostrel_views::ZVSliderRow2*>(gateRow_), controlRow_}) {
        if (!row) continue;
        row->setMainColor(fg);
        row->setBackgroundColor(bg1);
        row->setStripeColor(color("z3MnBg3"));
        row->setDetail1Color(det1);
        row->setDetail2Color(color("z3MnDet2"));
        row->setBorderColor(border);
        row->setDrawVertStripes(true);
    }
    if (stepLabelRow_) {
        stepLabelRow_->setMainColor(fg);
        stepLabelRow_->setBackgroundColor(bg1);
        stepLabelRow_->setDetail1Color(det1);
        stepLabelRow_->setBorderColor(border);
        stepLabelRow_->setViewStyle(1);
    }
    // Both detail colours equal the border colour here. colourStripRows may later replace the
    // first alone, depending on its matrixDetail2 flag.
    for (ostrel_views::ZVMatrixRow* row : {skipRow_, muteRow_, selRow_}) {
        if (!row) continue;
        row->setMainColor(fg);
        row->setBackgroundColor(bg1);
        row->setDetail1Color(border);
        row->setDetail2Color(border);
        row->setBorderColor(border);
        row->setDrawBorder(true);
    }
}

// Recolours the strip from one StripColours set and can follow setupAppearance, since it replaces
// colours and leaves fonts and view styles alone. The pitch row is not touched: a panel that wants
// it to match must colour it itself.
void ZCMonoNoteCtlr::colourStripRows(const StripColours& c)
{
    using namespace ostrel_views;
    if (ZVRow* row = stepLabelRow()) {
        row->setMainColor(c.main);
        row->setBackgroundColor(c.base);
        row->setDetail1Color(c.lavender);
        row->setBorderColor(c.base7);
    }
    // The casts bring the rows to their common base ZVRow so one loop can serve them; a row the
    // layout lacks stays null and is skipped.
    for (ZVRow* row : {static_cast<ZVRow*>(muteRow()), static_cast<ZVRow*>(skipRow()), static_cast<ZVRow*>(selRow())}) {
        if (!row) continue;
        row->setMainColor(c.main);
        row->setBackgroundColor(c.base);
        row->setDetail1Color(c.base7);
        // Without the flag the second detail colour stays what it was before this call, so the
        // result depends on what was set earlier.
        if (c.matrixDetail2) row->setDetail2Color(c.base7);
        row->setBorderColor(c.base7);
    }
    for (ZVRow* row : {static_cast<ZVRow*>(gateRow()), static_cast<ZVRow*>(controlRow())}) {
        if (!row) continue;
        row->setMainColor(c.main);
        row->setBackgroundColor(c.base);
        // These two rows also take a second background colour, which the label and matrix rows
        // above are not given.
        row->setBackground2Color(c.base9);
        row->setDetail1Color(c.lavender);
        row->setDetail2Color(c.lavender7);
        row->setBorderColor(c.base7);
        row->setDrawVertStripes(true);
    }
    for (ZVView* tabs : {static_cast<ZVView*>(gateTabsMBtn()), static_cast<ZVView*>(velTabsMBtn())}) {
        if (!tabs) continue;
        tabs->setMainColor(c.main);
        tabs->setBackgroundColor(c.base);
        tabs->setTextColor(c.text);
        tabs->setBorderColor(c.base7);
    }
    // The labels are found by their role names in the layout rather than through members, so
    // renaming a role there silently leaves that label in its old colour.
    for (const char* role : {"muteLbl", "skipLbl", "selLbl"})
        if (auto* lbl = outlet<ZVLabel>(role)) lbl->setTextColor(c.lavender);
    for (ZVView* menu : {static_cast<ZVView*>(skipActionMenu()), static_cast<ZVView*>(selectActionMenu()),
                         static_cast<ZVView*>(muteActionMenu())}) {
        if (!menu) continue;
        menu->setBackgroundColor(c.base);
        menu->setBorderColor(c.base);
        menu->setTextColor(c.lavender);
    }
    // Also looked up by role; a layout with fewer spacers just skips the missing ones.
    for (const char* role : {"spacer1Block", "spacer2Block", "spacer3Block", "spacer4Block", "spacer5Block"})
        if (auto* block = outlet<ZVBlock>(role)) {
            block->setBackgroundColor(c.base7);
            block->setBorderStyle(0);
        }
}

// The table copies the outlet pointers when the method runs, so it must be called after the
// outlets are set. Null entries are harmless, as the loop tests each widget.
void ZCMonoNoteCtlr::setupTooltips()
{
    const std::pair<QWidget*, const char*> tips[] = {
        {recBtn_, "Start Recording. Use run-mode settings ('E' button) to set recording mode"},
        {resetBtn_, "Reset the Sequencer. Will not reset the master transport"},
        {playStopMBtn_,
         "Play/Stop the sequencer. Use run-mode settings ('E' button) to link/unlink from the master transport"},
        {editPlayRecModeBtn_, "Customize recording and playback modes for the sequencer"},
        {shiftLeftBtn_, "Move all sequencer steps to the left"},
        {shiftRightBtn_, "Move all sequencer steps to the right"},
    };
    // The texts are decoded as Latin-1, so a new tip with characters outside that set would come
    // out garbled.
    for (const auto& [widget, text] : tips)
        if (widget) widget->setToolTip(QString::fromLatin1(text));
}

} // namespace ostrel_oc_ctl
