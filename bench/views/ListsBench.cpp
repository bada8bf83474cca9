// views_lists: one paint of the 20 visible rows of a 1000-item preset picker in the stack
// panel's set-up (30-point rows, big preset layout, playlist column), against a plain QPainter
// reference drawing 20 rows of two texts and a dot into the same image; and one reload of a
// 500-row list view of simple rows with the event loop pass that follows it (the new rows'
// polish requests, the old rows' deletion).
#include "views/ZVViewDelegate.h"
#include "views/ZVViewManager.h"
#include "views/lists/ZVItemPicker.h"
#include "views/lists/ZVListItem.h"
#include "views/lists/ZVListView.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QPainter>

#include <memory>

namespace {

using namespace ostrel_views;

constexpr int kListsBenchWidth = 260;
constexpr int kListsBenchRows = 20;
constexpr float kListsBenchRowHeight = 30;

struct ListsBenchPresets : ZVViewDelegate {
    int32_t numItemsForPicker(int32_t) override { return 1000; }
    QColor colorForItem(int32_t item, int32_t) override { return QColor::fromHsv((item * 37) % 360, 200, 220); }
    QString labelForItem(int32_t item, int32_t column, int32_t) override
    {
        switch (column) {
        case 0: return QStringLiteral("Preset %1").arg(item + 1);
        case 1: return QStringLiteral("%1").arg(item % 9 + 1);
        case 3: return QStringLiteral("C3");
        case 4: return QStringLiteral("4/4");
        case 5: return QStringLiteral("%1").arg(item % 4 + 1);
        case 6: return QStringLiteral("120");
        default: return QString();
        }
    }
    uint32_t flagsForItem(int32_t item, int32_t) override { return uint32_t(item % 3); }
    int32_t loopCountForItem(int32_t item, int32_t) override { return item % 5 - 1; }
};

// The picker's own drawing, reached as a paint event reaches it.
struct ListsBenchPicker : ZVItemPicker {
    using ZVItemPicker::ZVItemPicker;
    using ZVItemPicker::drawRect;
};

void BM_ViewsLists_Picker20Rows(benchmark::State& state)
{
    ZVViewManager::instance();
    ListsBenchPresets presets;
    const double H = 1000 * kListsBenchRowHeight + 2;
    ListsBenchPicker picker(QRectF(0, 0, kListsBenchWidth, H), nullptr);
    picker.setItemHeight(kListsBenchRowHeight);
    picker.setIsBigPresetPicker(true);
    picker.setEnablePlaylist(true);
    picker.setDelegate(&presets);
    picker.setSelectedItem(3);
    const int visible = int(kListsBenchRows * kListsBenchRowHeight);
    const QRectF dirty(0, H - 2 - visible, kListsBenchWidth, visible);
    QImage target(kListsBenchWidth, visible, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&target);
        // The y-up painter of the view, scrolled to its top rows.
        p.translate(0, visible);
        p.scale(1, -1);
        p.translate(0, -dirty.y());
        p.setClipRect(dirty);
        picker.drawRect(p, dirty);
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_ViewsLists_Picker20Rows);

// The reference: 20 rows of a filled rectangle, a dot and two texts.
void BM_ViewsLists_PlainQPainter20Rows(benchmark::State& state)
{
    ZVViewManager& mgr = ZVViewManager::instance();
    const QFont font = mgr.getFontAttrs(QStringLiteral("GroupName")).font;
    const QColor row = mgr.getColor(QStringLiteral("Gray1Clr")), text = mgr.getColor(QStringLiteral("Gray7Clr"));
    const int visible = int(kListsBenchRows * kListsBenchRowHeight);
    QImage target(kListsBenchWidth, visible, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&target);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setFont(font);
        for (int i = 0; i < kListsBenchRows; ++i) {
            const double y = i * kListsBenchRowHeight;
            p.fillRect(QRectF(0, y, kListsBenchWidth, kListsBenchRowHeight), row);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromHsv((i * 37) % 360, 200, 220));
            p.drawEllipse(QRectF(4, y + 10, 10, 10));
            p.setPen(text);
            p.drawText(QPointF(18, y + 13), QStringLiteral("Preset %1").arg(i + 1));
            p.drawText(QPointF(kListsBenchWidth - 45, y + 20), QStringLiteral("%1").arg(i % 4 + 1));
        }
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_ViewsLists_PlainQPainter20Rows);

struct ListsBenchRows : ZVViewDelegate {
    int32_t numRowsForListView(ZVView*) override { return 500; }
    float heightForRow(int32_t, ZVView*) override { return 20; }
    ZVView* listItemForRow(int32_t row, ZVView* list) override
    {
        auto* item = new ZVSimpleListItem(QRectF(0, 0, list->width(), 20), nullptr);
        item->setTitle(QStringLiteral("Stack %1").arg(row + 1));
        item->layoutView();
        return item;
    }
};

void BM_ViewsLists_Reload500Rows(benchmark::State& state)
{
    ZVViewManager::instance();
    ListsBenchRows rows;
    ZVListView list(QRectF(0, 0, 300, 400), nullptr);
    list.setDelegate(&rows);
    list.reload();
    QCoreApplication::sendPostedEvents();
    for (auto _ : state) {
        list.reload();
        // The pass of the event loop that follows a reload: the new rows' polish requests and
        // the deletion of the old rows.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    benchmark::DoNotOptimize(list.numberOfListItems());
}
BENCHMARK(BM_ViewsLists_Reload500Rows)->Unit(benchmark::kMillisecond);

} // namespace
