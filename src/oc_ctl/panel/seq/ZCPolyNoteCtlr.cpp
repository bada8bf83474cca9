// The poly-note panel: the four bitmap rows of its grid, their bindings and colours, and the
// Kestrin scheme.
#include "oc_ctl/panel/seq/ZCPolyNoteCtlr.h"

#include "model/viewspec/ParamBinding.h"
#include "model/viewspec/ViewSpecKinds.h"
#include "oc_ctl/panel/ZCModRunModeCtlr.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "views/ZVColor.h"
#include "views/boxes/ZVModuleBoxes.h"
#include "views/steps/ZVMatrixRow.h"
#include "views/steps/ZVStepLabelRow.h"

namespace ostrel_oc_ctl {

using ostrel_views::ZVMatrixRow;
using ostrel_views::ZVRow;

namespace {
constexpr int32_t kPolyStartStep = 14, kPolyEndStep = 15, kPolyStepSkipValue = 22, kPolyCurrStep = 186;
// 32 rows of 13 points make 416, and four such matrices fill the grid's 1664 points.
constexpr float kPolyMatrixHeight = 32 * ZCPitchGridCtlr::kRowHeight;
// Groups of 16 notes from the lowest up: the first covers notes 0 to 15, the last 112 to 127.
const char* const kPolyKestrinGroups[8] = {"B4", "B3", "B2", "B1", "  M", "T1", "T2", "T3"};
} // namespace

ZCPolyNoteCtlr::ZCPolyNoteCtlr(const QString& name, const QString& title, const QString& refStr,
                               const ostrel_base::EntityId& eid, ZCController* parent, const QString& bodyNib)
    : ZCPitchGridCtlr(name, title, refStr, eid, parent, bodyNib, QStringLiteral("PolyNoteDetail"))
{
}

// Matrix k starts at k * 416 in y-up coordinates, so matrix 0 with the lowest notes lies at the
// bottom.
void ZCPolyNoteCtlr::buildGrid(ostrel_views::ZVModuleBgBox* box)
{
    for (int k = 0; k < 4; ++k)
        matrixRows_[k] = new ZVMatrixRow(QRectF(0, k * kPolyMatrixHeight, 512, kPolyMatrixHeight), box);
}

// Each matrix uses five tags in a row: one for its note words, then skip, start, end and current
// step. The five bindings of a matrix share one view spec.
void ZCPolyNoteCtlr::setupGrid()
{
    const QColor b = baseColor(), b9 = scaled(b, 0.9), l = lavender();
    const QColor cell = ostrel_views::zvColorHsb(1.0, 0.56, 0.73);
    for (int k = 0; k < 4; ++k) {
        ZVMatrixRow* row = matrixRows_[k];
        row->setNumColsNumRows(16, 32);
        row->setStartStep(0);
        row->setEndStep(15);
        row->setDelegate(this);
        ostrel_model::ViewSpec* spec = ostrel_model::RowSpec::create(mm());
        const int32_t tag = takeTag();
        row->setTag(tag);
        row->setTagIndex(-1);
        bindParamAt(tag, int32_t(kPitchBitMap1) + k, -1, spec);
        const std::pair<void (ZVRow::*)(int32_t), int32_t> extras[] = {{&ZVRow::setSkipStepTag, kPolyStepSkipValue},
                                                                       {&ZVRow::setStartStepTag, kPolyStartStep},
                                                                       {&ZVRow::setEndStepTag, kPolyEndStep},
                                                                       {&ZVRow::setCurrStepTag, kPolyCurrStep}};
        // The row is told the next free tag before bindParam uses it up for the binding. Reversing
        // the two, or taking a tag in between, would leave the row with a tag that belongs to
        // another binding.
        for (const auto& [setter, paramId] : extras) {
            (row->*setter)(nextTagNum());
            bindParam(paramId, paramId == kPolyStepSkipValue ? -1 : 0, spec);
        }
        // Vertical stripes, the cells in the grid colour, the keys' rows in two shades.
        row->setDrawVertStripes(true);
        row->setColor(cell);
        row->setMainColor(cell);
        row->setBackgroundColor(b);
        row->setBackground2Color(b9);
        row->setDetail1Color(l);
        row->setDetail2Color(scaled(l, 0.7));
        row->setBorderColor(b9);
        // The start note matters because 32 is no multiple of 12: row 0 of matrix 1 is note 32,
        // and 32 % 12 = 8 is a black key, while row 0 of matrix 0 is a white one.
        setRowColors(row, b, b9, 32 * k);
    }
    // labelNoteNames reads this flag, so the scheme's names appear only if this has run before it.
    // The scheme's row colours replace the key colours set in the loop above.
    kestrinScale_ = ZCMainCtlr::getBooleanPref(QStringLiteral("KestrinScale"), false);
    if (kestrinScale_) {
        for (int k = 0; k < 4; ++k) {
            matrixRows_[k]->setKestrinScale(true);
            setKestrinRowColors(matrixRows_[k], 32 * k);
        }
        for (ZVMatrixRow* names : noteNameRows_)
            names->setKestrinScale(true);
    }
}

// The base class labels all the notes first; with the scheme on, all 128 labels are then
// overwritten. Note 57 is group 3, position 9, and gets " B1 10"; note 48 gets " B1  1".
void ZCPolyNoteCtlr::labelNoteNames()
{
    ZCPitchGridCtlr::labelNoteNames();
    if (!kestrinScale_) return;
    for (int32_t g = 0; g < 8; ++g)
        for (int32_t j = 0; j < 16; ++j) {
            // Two blanks before a one-digit number, one before two digits.
            const QString label = QStringLiteral(" %1%2%3")
                                      .arg(QString::fromLatin1(kPolyKestrinGroups[g]))
                                      .arg(j + 1 < 10 ? QStringLiteral("  ") : QStringLiteral(" "))
                                      .arg(j + 1);
            setNoteName(16 * g + j, label, kestrinColor(j));
        }
}

QColor ZCPolyNoteCtlr::kestrinColor(int32_t position)
{
    using ostrel_views::zvColorHsb;
    // The double modulo also brings negative positions into 0 to 15: -3 gives 13, which is white.
    switch (((position % 16) + 16) % 16) {
    case 0:
    case 3:
    case 6:
    case 8:
    case 11:
    // With saturation 0 the hue has no effect, so these six positions are a plain grey.
    case 14: return zvColorHsb(0.3417, 0.0, 0.8);
    case 2: return zvColorHsb(0.8472, 0.4, 0.98);
    case 4: return zvColorHsb(0.1111, 0.74, 0.95);
    case 10: return zvColorHsb(0.3417, 0.2, 0.85);
    case 12: return zvColorHsb(0.5306, 0.3, 0.85);
    default: return QColor(Qt::white);
    }
}

// Starts that are multiples of 32 begin at position 0, so the four matrices look alike, each
// showing the 16 colours twice.
void ZCPolyNoteCtlr::setKestrinRowColors(ZVMatrixRow* row, int32_t startingSemitone)
{
    if (!row) return;
    for (int32_t r = 0; r < 32; ++r)
        row->setRowColor(kestrinColor((startingSemitone + r) % 16), r);
}

void ZCPolyNoteCtlr::setGridWidth(double width)
{
    for (int k = 0; k < 4; ++k) {
        ZVMatrixRow* row = matrixRows_[k];
        if (!row) continue;
        QRectF frame = row->frame();
        frame.setWidth(width);
        row->setFrame(frame);
        // The column count comes from the step labels, so they must have the new size before this
        // is called. Without a label row it falls back to 16.
        row->setNumColsNumRows(stepLabelRow() ? stepLabelRow()->numCols() : 16, 32);
    }
}

void ZCPolyNoteCtlr::tweakRunModeCtlr()
{
    if (std::shared_ptr<ZCModRunModeCtlr> dialog = runModeCtlr()) dialog->setupForPolyNote();
}

} // namespace ostrel_oc_ctl
