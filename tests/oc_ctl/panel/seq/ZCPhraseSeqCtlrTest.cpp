// The phrase sequencer panel on the application's real start-up: a phrase sequencer (offered
// once "EnablePhraseSeq" reads YES) in the new project's first stack, its panel from the
// panel-class registry drawing the phrase the module answers, a later phrase replacing it, data
// of another kind keeping the drawing, and a picture of the view.
#include "oc_ctl/panel/seq/PitchGridPanelFixture.h"

#include "base/Integer.h"
#include "event/SeqEvent.h"
#include "model/framework/SeqData.h"
#include "module/sequencer/PhraseSeq.h"
#include "oc_ctl/panel/ZCPanelClasses.h"
#include "oc_ctl/panel/seq/OZR_Z3A_ZMSeqData.h"
#include "oc_ctl/panel/seq/ZCPhraseSeqCtlr.h"
#include "plat/UserDefaults.h"
#include "views/steps/ZVSeqView.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_module::PhraseSeq;
using ostrel_oc_ctl::ZCPhraseSeqCtlr;
using ostrel_views_test::probe;
using ostrel_views_test::sameColor;

class PhraseSeqCtlrTest : public PitchGridPanelFixture {
protected:
    void SetUp() override
    {
        // The catalogue offers the type only when the user asks for it.
        ostrel_plat::UserDefaults::standard().setString("EnablePhraseSeq", "YES");
        PitchGridPanelFixture::SetUp();
    }
    void TearDown() override
    {
        if (column) column->hide();
        PitchGridPanelFixture::TearDown();
        ostrel_plat::UserDefaults::standard().remove("EnablePhraseSeq");
    }
    // The panel the registry makes for the module type's controller class, its phrase arrived.
    ZCPhraseSeqCtlr* addPhrasePanel()
    {
        auto* p = addRegisteredPanel<ZCPhraseSeqCtlr, PhraseSeq>(PhraseSeq::kCatalogueRefStr, QStringLiteral("Phrase 1"));
        if (!p) return nullptr;
        EXPECT_TRUE(pumpUntil([&] { return p->seqData() != nullptr; })) << logs.take();
        return p;
    }
    void show()
    {
        column = stack->stackBox();
        column->resize(692, 620);
        column->show();
        stack->layoutModules(0);
        pumpFor(5);
    }
    // A phrase of the given notes, one a step from step 0, built in the interface domain.
    ostrel_model::SeqData* phraseOf(std::initializer_list<float> notes)
    {
        auto* data = ostrel_model::SeqData::create(uiMemory());
        uint32_t step = 0;
        for (float note : notes)
            data->addEvent(ostrel_event::SeqEvent::create(uiMemory(), 4001, note, 0.5f, 0.5f), step++);
        return data;
    }
    QWidget* column = nullptr;
};

TEST_F(PhraseSeqCtlrTest, TheModulesPhraseIsDrawnTwoSemitonesApartAtTheirSteps)
{
    ZCPhraseSeqCtlr* panel = addPhrasePanel();
    ostrel_views::ZVSeqView* view = panel->seqView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->dataSource(), panel->seqData());
    // The module's phrase: notes 60, 61 and 62 on steps 0 to 2.
    const QVector<QRectF> bars = view->noteRects();
    ASSERT_EQ(bars.size(), 3);
    const float centre = float(view->height()) / 2;
    EXPECT_EQ(bars[0], QRectF(8, centre, 30, 15));
    EXPECT_EQ(bars[1], QRectF(40, centre + 18, 30, 15));
    EXPECT_EQ(bars[2], QRectF(72, centre + 36, 30, 15));
    EXPECT_EQ(view->stepLineXs().size(), 16);

    show();
    const QImage shot = ostrel_views_test::saveShot(panel->bodyView(), QStringLiteral("PhraseSeq/threeNotes"));
    const QPoint inBar = view->mapTo(panel->bodyView(), QPoint(72 + 15, int(view->height() - centre - 36 - 7)));
    EXPECT_TRUE(sameColor(probe(shot, inBar), QColor(Qt::red))) << logs.take();
    const QPoint onLine = view->mapTo(panel->bodyView(), QPoint(104, 20));
    EXPECT_TRUE(sameColor(probe(shot, onLine), QColor(Qt::black)));
}

TEST_F(PhraseSeqCtlrTest, ALaterPhraseReplacesTheDrawingAndOtherDataKeepsIt)
{
    ZCPhraseSeqCtlr* panel = addPhrasePanel();
    ostrel_views::ZVSeqView* view = panel->seqView();
    // The copy the module publishes after a new production set-up, as the interface delivers it.
    deliver(panel, ZCPhraseSeqCtlr::kPropSeqData, phraseOf({64, 67}));
    ASSERT_EQ(view->noteRects().size(), 2);
    const float centre = float(view->height()) / 2;
    EXPECT_EQ(view->noteRects()[1], QRectF(40, centre + 7 * 18, 30, 15));

    // A value that is not sequence data (a step of one, an integer, nothing) keeps the drawing.
    auto* step = ostrel_model::StepData::create(uiMemory());
    for (ostrel_base::Object* odd : {static_cast<ostrel_base::Object*>(step),
                                     static_cast<ostrel_base::Object*>(ostrel_base::Integer::create(uiMemory(), 3)),
                                     static_cast<ostrel_base::Object*>(nullptr)}) {
        deliver(panel, ZCPhraseSeqCtlr::kPropSeqData, odd);
        EXPECT_EQ(view->noteRects().size(), 2);
    }

    // An empty sequence draws its step lines and no bar.
    deliver(panel, ZCPhraseSeqCtlr::kPropSeqData, ostrel_model::SeqData::create(uiMemory()));
    EXPECT_TRUE(view->noteRects().isEmpty());
    EXPECT_EQ(view->stepLineXs().size(), 16);
}

} // namespace
} // namespace ostrel_oc_ctl_test
