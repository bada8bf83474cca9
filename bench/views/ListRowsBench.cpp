// views_list_rows: the list view of simple rows against a QListView of the same rows, in the same
// run, at 1,000, 10,000 and 100,000 rows (20-point rows, a 300 by 400 list shown off screen):
// - FirstPaint: the list made, filled and shown, and its first paint into an image;
// - WheelStep: one notch of the wheel (down, then up the next time) and the paint that follows;
// - Reload: the rows asked again (a model reset for the QListView), the pass of the event loop
//   that follows and a paint.
// Each pair should stay within twice the QListView's time and grow linearly with the rows.
#include "views/ZVViewDelegate.h"
#include "views/ZVViewManager.h"
#include "views/lists/ZVListItem.h"
#include "views/lists/ZVListView.h"

#include <benchmark/benchmark.h>

#include <QAbstractListModel>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QListView>
#include <QWheelEvent>
#include <QWidget>

#include <memory>

namespace {

using namespace ostrel_views;

constexpr int kListRowsWidth = 300;
constexpr int kListRowsHeight = 400;
constexpr float kListRowsRowHeight = 20;

// The kit's data source: a simple row of a title for every row asked.
struct ListRowsSource : ZVViewDelegate {
    int32_t rows = 0;
    int32_t numRowsForListView(ZVView*) override { return rows; }
    float heightForRow(int32_t, ZVView*) override { return kListRowsRowHeight; }
    ZVView* listItemForRow(int32_t row, ZVView* list) override
    {
        auto* item = new ZVSimpleListItem(QRectF(0, 0, list->width(), kListRowsRowHeight), nullptr);
        item->setTag(row);
        item->setTitle(QStringLiteral("Stack %1").arg(row + 1));
        item->layoutView();
        return item;
    }
};

// The same rows for the QListView: the titles made as they are asked.
class ListRowsModel : public QAbstractListModel {
public:
    explicit ListRowsModel(int rows) : rows_(rows) {}
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : rows_; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::DisplayRole) return QStringLiteral("Stack %1").arg(index.row() + 1);
        if (role == Qt::SizeHintRole) return QSize(kListRowsWidth, int(kListRowsRowHeight));
        return QVariant();
    }
    void reset()
    {
        beginResetModel();
        endResetModel();
    }

private:
    int rows_;
};

// A window holding one list of either kind, shown off screen, and the image it paints into.
struct ListRowsRig {
    QWidget window;
    QImage image{kListRowsWidth, kListRowsHeight, QImage::Format_ARGB32_Premultiplied};
    ListRowsRig() { window.resize(kListRowsWidth, kListRowsHeight); }
    void paint(QWidget* list)
    {
        list->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
};

struct KitList {
    ListRowsRig rig;
    ListRowsSource source;
    ZVListView* list;
    explicit KitList(int rows)
    {
        source.rows = rows;
        list = new ZVListView(QRectF(0, 0, kListRowsWidth, kListRowsHeight), &rig.window);
        list->setDelegate(&source);
        list->reload();
        rig.window.show();
        QCoreApplication::sendPostedEvents();
        rig.paint(list);
    }
    QWidget* wheelTarget() const { return list->scrollView()->viewport(); }
    void reload()
    {
        list->reload();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        rig.paint(list);
    }
};

struct QtList {
    ListRowsRig rig;
    ListRowsModel model;
    QListView* list;
    explicit QtList(int rows) : model(rows)
    {
        list = new QListView(&rig.window);
        list->setGeometry(0, 0, kListRowsWidth, kListRowsHeight);
        list->setModel(&model);
        rig.window.show();
        QCoreApplication::sendPostedEvents();
        rig.paint(list);
    }
    QWidget* wheelTarget() const { return list->viewport(); }
    void reload()
    {
        model.reset();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        rig.paint(list);
    }
};

template <typename List>
void listRowsFirstPaint(benchmark::State& state)
{
    ZVViewManager::instance();
    for (auto _ : state) {
        auto list = std::make_unique<List>(int(state.range(0)));
        state.PauseTiming();
        list.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}

template <typename List>
void listRowsWheelStep(benchmark::State& state)
{
    ZVViewManager::instance();
    List list(int(state.range(0)));
    int delta = -120;
    for (auto _ : state) {
        QWheelEvent event(QPointF(20, 20), QPointF(20, 20), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(list.wheelTarget(), &event);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        list.rig.paint(list.list);
        delta = -delta;
    }
    state.SetComplexityN(state.range(0));
}

template <typename List>
void listRowsReload(benchmark::State& state)
{
    ZVViewManager::instance();
    List list(int(state.range(0)));
    for (auto _ : state) list.reload();
    state.SetComplexityN(state.range(0));
}

void BM_ListRows_FirstPaint_Kit(benchmark::State& state) { listRowsFirstPaint<KitList>(state); }
void BM_ListRows_FirstPaint_QListView(benchmark::State& state) { listRowsFirstPaint<QtList>(state); }
void BM_ListRows_WheelStep_Kit(benchmark::State& state) { listRowsWheelStep<KitList>(state); }
void BM_ListRows_WheelStep_QListView(benchmark::State& state) { listRowsWheelStep<QtList>(state); }
void BM_ListRows_Reload_Kit(benchmark::State& state) { listRowsReload<KitList>(state); }
void BM_ListRows_Reload_QListView(benchmark::State& state) { listRowsReload<QtList>(state); }

#define LIST_ROWS_SIZES ->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN)
BENCHMARK(BM_ListRows_FirstPaint_Kit) LIST_ROWS_SIZES;
BENCHMARK(BM_ListRows_FirstPaint_QListView) LIST_ROWS_SIZES;
BENCHMARK(BM_ListRows_WheelStep_Kit) LIST_ROWS_SIZES;
BENCHMARK(BM_ListRows_WheelStep_QListView) LIST_ROWS_SIZES;
BENCHMARK(BM_ListRows_Reload_Kit) LIST_ROWS_SIZES;
BENCHMARK(BM_ListRows_Reload_QListView) LIST_ROWS_SIZES;
#undef LIST_ROWS_SIZES

} // namespace
