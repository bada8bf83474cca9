// ZCPolyNoteCtlr: the panel of the PolyNote sequencer, which plays any set of the 128 MIDI notes
// on each step. The note sequencer panel with a pitch grid in place of its pitch row: four
// stacked matrix rows of 32 notes, row r of matrix k (1 to 4) being note 32(k - 1) + r, each
// bound to the module's per-step note word "Pitch BitMap k" (310 + k - 1, bit r), beside the
// note-name column, with the grid height and the section button of ZCPitchGridCtlr.
//
// With the "KestrinScale" preference set, the rows and names follow that 16-row colour scheme.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/seq/ZCPitchGridCtlr.h"

namespace ostrel_oc_ctl {

class ZCPolyNoteCtlr : public ZCPitchGridCtlr {
public:
    static constexpr uint32_t kPitchBitMap1 = 310;

    ZCPolyNoteCtlr(const QString& name, const QString& title, const QString& refStr, const ostrel_base::EntityId& eid,
                   ZCController* parent, const QString& bodyNib = QStringLiteral("PolyNoteProto"));

    QString moduleSettingsDirName() override { return QStringLiteral("PolyNote"); }
    void setupOctaveMBtn() override {}
    void tweakRunModeCtlr() override;

    // Row `row` of a matrix row coloured by the Kestrin position of startingSemitone + row.
    void setKestrinRowColors(ostrel_views::ZVMatrixRow* row, int32_t startingSemitone);
    // The colour of a position (0 to 15) of the Kestrin scheme.
    static QColor kestrinColor(int32_t position);
    bool kestrinScale() const { return kestrinScale_; }
    // Matrix row k (0 to 3): notes 32k to 32k + 31.
    ostrel_views::ZVMatrixRow* pitchMatrixRow(int32_t k) const { return k >= 0 && k < 4 ? matrixRows_[k] : nullptr; }

protected:
    void buildGrid(ostrel_views::ZVModuleBgBox* box) override;
    void setupGrid() override;
    void setGridWidth(double width) override;
    void labelNoteNames() override;

private:
    ostrel_views::ZVMatrixRow* matrixRows_[4] = {};
    bool kestrinScale_ = false;
};

} // namespace ostrel_oc_ctl
