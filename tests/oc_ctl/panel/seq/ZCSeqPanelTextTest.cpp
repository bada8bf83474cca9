// Every text of the note sequencer panels fits where it is drawn: the MonoNote, poly-note, chord
// and grid panels on the real start-up, measured with the fonts they draw with (labels, menu
// titles, tab titles; nothing reaching outside its holder, no decorative line across a label).
#include "oc_ctl/panel/seq/PanelTextFit.h"
#include "oc_ctl/panel/seq/PitchGridPanelFixture.h"

#include "module/sequencer/ChordSeq.h"
#include "module/sequencer/GridSeq.h"
#include "module/sequencer/MonoNote.h"
#include "module/sequencer/PolyNote.h"
#include "oc_ctl/panel/seq/ZCChordSeqCtlr.h"
#include "oc_ctl/panel/seq/ZCGridSeqCtlr.h"
#include "oc_ctl/panel/seq/ZCMonoNoteCtlr.h"
#include "oc_ctl/panel/seq/ZCPolyNoteCtlr.h"

#include "views/support/ViewTestSupport.h"

#include <QImage>

#include <gtest/gtest.h>

namespace ostrel_oc_ctl_test {
namespace {

class SeqPanelTextTest : public PitchGridPanelFixture {
protected:
    void expectAllFit(ostrel_oc_ctl::ZCMonoNoteCtlr* panel)
    {
        ASSERT_NE(panel, nullptr);
        pumpFor(20);
        const QString name = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        const QImage shot = ostrel_views_test::saveShot(panel->bodyView(), name + QStringLiteral("/texts"));
        ASSERT_FALSE(shot.isNull());
        // The scale menu has a row of its own, drawn across the left column: right of its title
        // it is not the panel's ground left of it.
        auto* scale = panel->bodyView()->findChild<ostrel_views::ZVMenuButton*>(QStringLiteral("quantizeMenu"));
        ASSERT_NE(scale, nullptr);
        const QPoint inside = scale->mapTo(panel->bodyView(), QPoint(scale->width() - 8, scale->height() / 2));
        const QPoint ground = scale->mapTo(panel->bodyView(), QPoint(-2, scale->height() / 2));
        EXPECT_EQ(scale->width(), 86);
        EXPECT_NE(shot.pixelColor(inside).rgb(), shot.pixelColor(ground).rgb());
        for (QWidget* view : {static_cast<QWidget*>(panel->bodyView()), static_cast<QWidget*>(panel->detailView())}) {
            if (!view) continue;
            for (const std::string& line : cutPanelTexts(view)) ADD_FAILURE() << line;
        }
    }
};

TEST_F(SeqPanelTextTest, MonoNote)
{
    expectAllFit(addPanel<ostrel_oc_ctl::ZCMonoNoteCtlr>(ostrel_module::MonoNote::kRefStr, "MonoNote"));
}

TEST_F(SeqPanelTextTest, PolyNote)
{
    expectAllFit(addPanel<ostrel_oc_ctl::ZCPolyNoteCtlr>(ostrel_module::PolyNote::kRefStr, ostrel_module::PolyNote::kName));
}

TEST_F(SeqPanelTextTest, ChordSeq)
{
    expectAllFit(addPanel<ostrel_oc_ctl::ZCChordSeqCtlr>(ostrel_module::ChordSeq::kRefStr, ostrel_module::ChordSeq::kName));
}

TEST_F(SeqPanelTextTest, GridSeq)
{
    expectAllFit(addPanel<ostrel_oc_ctl::ZCGridSeqCtlr>(ostrel_module::GridSeq::kRefStr, ostrel_module::GridSeq::kName));
}

} // namespace
} // namespace ostrel_oc_ctl_test
