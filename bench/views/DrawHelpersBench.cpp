// views_draw_helpers: one paint of a 60 × 20 control through the kit's helpers (curved corners,
// a gradient background clipped to the border path, the border and the emboss frame), against
// the same area filled and framed with plain QPainter calls, in the same run. Both paint into
// the same kind of image with a fresh painter each time, as a paint event does.
#include "views/ZVView.h"
#include "views/ZVViewManager.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

namespace {

using ostrel_views::ZVView;
using ostrel_views::ZVViewManager;

class DrawBenchControl : public ZVView {
public:
    DrawBenchControl() : ZVView(QRectF(0, 0, 60, 20), nullptr)
    {
        ZVViewManager& mgr = ZVViewManager::instance();
        setAllCornerStyles(1);
        setCornerRadius(5);
        setBackgroundStyle(2);
        setBackgroundColor(mgr.getColor("z3ModStdBg"));
        setBackground2Color(mgr.getColor("CadmoLightBlueClr"));
        setBorderColor(mgr.getColor("Gray0Clr"));
    }

protected:
    void drawRect(QPainter& p, const QRectF& /*dirty*/) override
    {
        drawBackground(p, bounds());
        drawBorder(p, bounds());
        drawEmbossBorder(p, bounds());
    }
};

void BM_ViewsDrawHelpers_KitControl(benchmark::State& state)
{
    ZVViewManager::instance();
    DrawBenchControl control;
    QImage target(60, 20, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&target);
        control.renderInto(p);
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_ViewsDrawHelpers_KitControl);

void BM_ViewsDrawHelpers_PlainQPainter(benchmark::State& state)
{
    ZVViewManager& mgr = ZVViewManager::instance();
    const QColor fill = mgr.getColor("z3ModStdBg"), frame = mgr.getColor("Gray0Clr");
    QImage target(60, 20, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&target);
        p.fillRect(QRect(0, 0, 60, 20), fill);
        p.setPen(frame);
        p.drawRect(QRect(0, 0, 59, 19));
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_ViewsDrawHelpers_PlainQPainter);

} // namespace
