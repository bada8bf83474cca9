#include "views/steps/ZVNoteView.h"
#include "views/support/StepTestSupport.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QScrollArea>
#include <QScrollBar>

namespace ostrel_views {
namespace {

using ostrel_views_test::upAt;
using ostrel_views_test::probe;

// A grid sequencer's clip as the note view asks for it: steps of given lengths in ticks at 840
// ticks a quarter note, each with its notes (pitch, flags; a pitch below 0 answers 0).
class NoteViewSource : public ostrel_views_test::RecordingDelegate {
public:
    struct Note {
        float pitch;
        uint32_t flags;
    };
    std::vector<float> lengths;
    std::vector<std::vector<Note>> notes;
    std::vector<std::string> asked;

    float ppqn() override { return 840; }
    uint32_t numberOfStepsInSeq() override { return static_cast<uint32_t>(lengths.size()); }
    float lengthOfStepInTicks(int32_t step) override { return lengths[size_t(step)]; }
    uint32_t numNotesForStep(int32_t step) override { return static_cast<uint32_t>(notes[size_t(step)].size()); }
    uint32_t paramsForStep(uint32_t step, uint32_t note, float* pitch, float* velocity, float* start, float* length,
                           uint32_t* flags) override
    {
        asked.push_back(std::to_string(step) + ":" + std::to_string(note));
        const Note& n = notes[step][note];
        *pitch = n.pitch;
        *velocity = 100;
        *start = 0;
        *length = 210;
        *flags = n.flags;
        return n.pitch < 0 ? 0 : 1;
    }
    void toggleActionAtStep(uint32_t step, uint32_t note) override
    {
        lines.push_back("toggle " + std::to_string(step) + " " + std::to_string(note));
    }
};

// 16 columns of 32 points, 128 rows of 4 points.
struct NoteViewFixture {
    NoteViewSource source;
    ZVNoteView view{QRectF(0, 0, 512, 512), nullptr};
    NoteViewFixture()
    {
        view.setDelegate(&source);
        view.setBackgroundColor(QColor(30, 30, 30));
        view.setDetail1Color(QColor(60, 60, 60));
        view.setDetail2Color(QColor(110, 110, 110));
        view.setDrawBorder(false);
        source.lengths = {210, 420, 105, 315, 210};
        source.notes = {{{60, 0}}, {{62, 1}, {-1, 0}, {64, 0}}, {{60.9f, 0}}, {}, {{0, 0}}};
    }
};

QColor noteViewPixel(const QImage& image, double x, double y) { return probe(image, int(x), ostrel_views_test::logicalSize(image).height() - 1 - int(y)); }

TEST(ZVNoteView, StepWidthsFollowTheirLengths)
{
    NoteViewFixture f;
    f.view.recalcViewScalars();
    EXPECT_EQ(f.view.numRows(), 128);
    EXPECT_FLOAT_EQ(f.view.cellHeight(), 4);
    struct Case {
        float ticks, width;
    };
    const Case cases[] = {{210, 32}, {420, 64}, {105, 16}, {315, 48}, {100, 15}, {0, 0}, {-50, 0}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(f.view.widthOfStepForLength(c.ticks, 840), c.width) << c.ticks;
    EXPECT_FLOAT_EQ(f.view.widthOfStepForLength(210, 0), 0);
}

TEST(ZVNoteView, DrawsNotesFromItsDataSourceInColumnsOfTheStepsWidths)
{
    NoteViewFixture f;
    const QImage shot = ostrel_views_test::saveShot(&f.view, "Steps/note-view-three-lengths");
    const QColor orange(255, 128, 0);
    // Step 0 at x 0, step 1 at 32, step 2 at 96 (after 32 + 64), step 4 at 160 (after 16 + 48).
    EXPECT_TRUE(ostrel_views_test::sameColor(noteViewPixel(shot, 16, 60 * 4 + 2), orange, 3));
    EXPECT_TRUE(ostrel_views_test::sameColor(noteViewPixel(shot, 48, 64 * 4 + 2), orange, 3));
    EXPECT_TRUE(ostrel_views_test::sameColor(noteViewPixel(shot, 112, 60 * 4 + 2), orange, 3)); // 60.9 in row 60
    EXPECT_TRUE(ostrel_views_test::sameColor(noteViewPixel(shot, 176, 0 * 4 + 2), orange, 3));
    // A note is one column wide whatever its step's width: step 1's second column is empty.
    EXPECT_FALSE(ostrel_views_test::sameColor(noteViewPixel(shot, 80, 64 * 4 + 2), orange, 30));
    // Flags outline the note in white.
    EXPECT_TRUE(ostrel_views_test::sameColor(noteViewPixel(shot, 32, 62 * 4 + 2), Qt::white, 60));
    // Step lines in detail 2 at the steps' left edges; note lines by row.
    EXPECT_TRUE(ostrel_views_test::sameColor(noteViewPixel(shot, 96, 30 * 4 + 2), QColor(110, 110, 110), 3));
    EXPECT_TRUE(ostrel_views_test::sameColor(noteViewPixel(shot, 300, 3 * 4), QColor(110, 110, 110), 3));
    EXPECT_TRUE(ostrel_views_test::sameColor(noteViewPixel(shot, 300, 4 * 4), QColor(60, 60, 60), 3));
    EXPECT_TRUE(ostrel_views_test::sameColor(noteViewPixel(shot, 300, 4 * 4 + 2), QColor(30, 30, 30), 3));
    // The note that answered 0 was skipped and the next one still asked for.
    EXPECT_NE(std::find(f.source.asked.begin(), f.source.asked.end(), "1:2"), f.source.asked.end());
}

TEST(ZVNoteView, WithoutDataSourceOnlyBackgroundAndNoteLines)
{
    NoteViewFixture f;
    f.view.setDelegate(nullptr);
    const QImage shot = ostrel_views_test::grabImage(&f.view);
    int orange = 0;
    for (int x = 0; x < shot.width(); ++x)
        for (int y = 0; y < shot.height(); ++y)
            if (ostrel_views_test::sameColor(probe(shot, x, y), QColor(255, 128, 0), 20)) ++orange;
    EXPECT_EQ(orange, 0);
    EXPECT_TRUE(ostrel_views_test::sameColor(noteViewPixel(shot, 96, 30 * 4 + 2), QColor(30, 30, 30), 3));
    EXPECT_TRUE(ostrel_views_test::sameColor(noteViewPixel(shot, 300, 3 * 4), QColor(110, 110, 110), 3));
}

TEST(ZVNoteView, ClicksToggleInUniformColumns)
{
    NoteViewFixture f;
    ostrel_views_test::click(&f.view, upAt(&f.view, 40, 60 * 4 + 1));
    ostrel_views_test::click(&f.view, upAt(&f.view, 100, 1));
    // At the top edge (y = ctlHeight) nothing; control-click is the contextual menu's.
    ostrel_views_test::click(&f.view, upAt(&f.view, 40, 512));
    ostrel_views_test::click(&f.view, upAt(&f.view, 40, 20), Qt::LeftButton, Qt::MetaModifier);
    EXPECT_EQ(f.source.lines, (std::vector<std::string>{"toggle 1 60", "toggle 3 0"}));
    // A toggled cell redraws the view; a click that toggles nothing does not.
    NoteViewSource source;
    ostrel_views_test::PaintRecorded<ZVNoteView> shown(QRectF(0, 0, 512, 512), nullptr);
    shown.setDelegate(&source);
    shown.showAndSettle();
    ostrel_views_test::click(&shown, upAt(&shown, 40, 512));
    EXPECT_TRUE(shown.flush().empty());
    ostrel_views_test::click(&shown, upAt(&shown, 40, 100));
    EXPECT_EQ(shown.flush(), (std::vector<QRect>{QRect(0, 0, 512, 512)}));
    EXPECT_EQ(source.lines, (std::vector<std::string>{"toggle 1 25"}));
    // Right of the last column.
    NoteViewFixture wide;
    wide.view.setFrame(QRectF(0, 0, 700, 512));
    ostrel_views_test::click(&wide.view, upAt(&wide.view, 600, 100));
    EXPECT_TRUE(wide.source.lines.empty());
}

TEST(ZVNoteView, SitsInAScrollAreaOfAllRows)
{
    NoteViewSource source;
    source.lengths = {210, 210};
    source.notes = {{{2, 0}}, {{120, 0}}};
    QScrollArea area;
    area.resize(540, 200);
    auto* content = new QWidget;
    content->resize(512, 1024);
    auto* view = new ZVNoteView(QRectF(0, 0, 512, 1024), content);
    view->setDelegate(&source);
    area.setWidget(content);
    area.show();
    QApplication::processEvents();
    EXPECT_FLOAT_EQ(view->frame().height(), 1024);
    // Scrolled to the bottom, the low notes are in sight near the viewport's bottom edge.
    area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
    QApplication::processEvents();
    const QImage bottom = ostrel_views_test::grabImage(area.viewport());
    const int h = ostrel_views_test::logicalSize(bottom).height();
    EXPECT_TRUE(ostrel_views_test::sameColor(probe(bottom, 16, h - 1 - (2 * 8 + 4)), QColor(255, 128, 0), 3));
    area.verticalScrollBar()->setValue(0);
    QApplication::processEvents();
    const QImage top = ostrel_views_test::grabImage(area.viewport());
    EXPECT_TRUE(ostrel_views_test::sameColor(probe(top, 48, 1024 - 1 - (120 * 8 + 4)), QColor(255, 128, 0), 3));
}

} // namespace
} // namespace ostrel_views
