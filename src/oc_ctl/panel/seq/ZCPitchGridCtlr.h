// ZCPitchGridCtlr: what the poly-note and grid sequencer panels share on top of the note
// sequencer panel: a pitch grid of 128 notes (13 points a row) in a scroll view of its own inside
// the step strip, the note-name column beside it that scrolls with it, the vertical slider
// (tag -201) and the wheel over the grid, the grid-height menu bound to the module's size
// (property 1019, body heights 514 to 1959), the button (tag -202) that hides the timing and
// velocity part of the strip, and the colours both panels use. What the grid shows is the
// subclass's (four matrix rows, or the note view).
//
// Scroll positions are y-up fractions: 0 shows the lowest notes.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/seq/ZCMonoNoteCtlr.h"

#include <QColor>
#include <QRectF>

#include <map>
#include <vector>

class QWheelEvent;

namespace ostrel_views {
class ZVModuleBgBox;
class ZVSlider;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCPitchGridCtlr : public ZCMonoNoteCtlr {
public:
    static constexpr int32_t kTagPitchScroll = -201;
    static constexpr int32_t kTagShowTimingAndVelocity = -202;
    static constexpr uint32_t kPropModuleSize = 1019;
    static constexpr int32_t kNotes = 128;
    static constexpr float kRowHeight = 13.0f;
    static constexpr float kGridHeight = kNotes * kRowHeight;
    static constexpr float kTimingAndVelocityHeight = 204.0f;
    static constexpr float kStartScroll = 0.5215f;

    ~ZCPitchGridCtlr() override;

    // ---- set-up ----
    void setupBindings() override;
    void createBindings() override;
    void setupBevels() override;
    bool supportsPitchGlide() override { return false; }
    bool supportsModuleSettings() override { return true; }

    // ---- grid scrolling ----
    // Scrolls grid and names to the y-up fraction (0 the lowest notes).
    void scrollPitchGrid(float fraction);
    // The fraction the grid shows now.
    float pitchScrollFraction() const;
    void scrollWheel(QWheelEvent* event, int32_t tag) override;
    void viewChangedFloatValue(int32_t tag, float value) override;
    void viewChangedIndexIntValue(int32_t tag, int32_t index, int32_t value, uint32_t modFlags) override;
    void handleEvent(ostrel_base::Event* event) override;

    // ---- panel height and the strip's lower part ----
    // The body's height for a grid height: 670, 826, 982, 1959 for 1 to 4, 514 for anything else.
    static float bodyHeightForModuleSize(int32_t size);
    void setModuleSize(int32_t size);
    void showTimingAndVelocitySection();
    void hideTimingAndVelocitySection();
    bool timingAndVelocityShown() const { return sectionShown_; }
    void showSVItemIfNotVisible(QWidget* view);
    void hideSVItemIfVisible(QWidget* view);
    void shiftView(QWidget* view, float yOffset);
    void resizeSeqScrollViewNumCols(int32_t size) override;

    // ---- notes ----
    static bool isBlackKey(int32_t note);
    // "C %d" ... "B %d" filled with the note's octave (note / 12 - 2).
    static QString noteRowTitle(int32_t note);
    // The name column's title and colour of a note row.
    QString noteNameLabel(int32_t note) const;
    QColor noteNameColor(int32_t note) const;
    // Rows 0 to 31 of `row` coloured by key from `startingSemitone`.
    void setRowColors(ostrel_views::ZVMatrixRow* row, const QColor& white, const QColor& black,
                      int32_t startingSemitone);

    // ---- views ----
    QScrollArea* pitchScrollView() const { return pitchScrollView_; }
    QScrollArea* noteNameScrollView() const { return noteNameScrollView_; }
    ostrel_views::ZVModuleBgBox* pitchBox() const { return pitchBox_; }
    ostrel_views::ZVSlider* pitchScrollSlider() const { return pitchScrollSlider_; }
    ostrel_views::ZVMenuButton* modSizeMenu() const { return modSizeMenu_; }
    ostrel_views::ZVButton* showTimingAndVelocityBtn() const { return showTimingAndVelocity_; }
    // The name column's matrix row holding note `note` (32 notes each), and the note's row in it.
    ostrel_views::ZVMatrixRow* noteNameRowFor(int32_t note) const;
    ostrel_views::ZVBevel* gridBevel(int32_t i) const { return i >= 0 && i < 9 ? bevels_[i] : nullptr; }

protected:
    ZCPitchGridCtlr(const QString& name, const QString& title, const QString& refStr, const ostrel_base::EntityId& eid,
                    ZCController* parent, const QString& bodyNib, const QString& detailNib);

    // The grid's own views inside the pitch box, made once in the constructor.
    virtual void buildGrid(ostrel_views::ZVModuleBgBox* box) = 0;
    // The grid's bindings and colours, after the note sequencer's set-up.
    virtual void setupGrid() = 0;
    // The grid's width follows the strip's.
    virtual void setGridWidth(double width) = 0;
    // Name-column titles and colours; the poly-note panel relabels for the Kestrin scale.
    virtual void labelNoteNames();
    void setNoteName(int32_t note, const QString& label, const QColor& color);

    // Colours both panels use.
    static QColor baseColor();
    static QColor scaled(const QColor& c, double brightness);
    static QColor lavender();
    static QColor red();

    ostrel_views::ZVModuleBgBox* pitchBox_ = nullptr;
    QScrollArea* pitchScrollView_ = nullptr;
    QScrollArea* noteNameScrollView_ = nullptr;
    ostrel_views::ZVModuleBgBox* noteNameBox_ = nullptr;
    ostrel_views::ZVMatrixRow* noteNameRows_[4] = {};
    ostrel_views::ZVSlider* pitchScrollSlider_ = nullptr;
    ostrel_views::ZVLabel *modSizeLbl_ = nullptr, *scaleLbl_ = nullptr;
    ostrel_views::ZVMenuButton* modSizeMenu_ = nullptr;
    ostrel_views::ZVButton* showTimingAndVelocity_ = nullptr;

private:
    enum class Anchor { Bottom, Top, Stretch };
    void configureScrollViews();
    void rememberAnchors();
    void applyBodyHeight(float height);
    void colourStrip();
    void takeSectionViews();
    void moveUpperRows(double stripDelta);

    // The strip's lower rows and spacers, the controls that go with them, and the four views
    // above them that move when they go.
    std::vector<QWidget*> lowerRows_, upperRows_;
    std::vector<ostrel_views::ZVView*> sectionControls_;
    std::map<QWidget*, QRectF> lowerFrames_;

    std::map<QWidget*, Anchor> anchors_;
    ostrel_views::ZVBevel* bevels_[9] = {};
    std::map<ostrel_views::ZVBevel*, int> bevelMasks_;
    bool sectionShown_ = true;
};

} // namespace ostrel_oc_ctl
