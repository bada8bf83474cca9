// The library browser's folder work: listing a folder of module files (names without extension,
// as the Modules tree shows them) with and without a "sort.txt" naming every file, finding one
// file's item by path as a focus does, and drawing the rows a tree shows (the same 40 whatever
// the folder holds), and reading a stack library of 2,000 stack files. Each size runs against a tenth of it in the same run; the instruction
// counts under callgrind are the figures to compare (listing within n log n, drawing flat).
#include "BenchInterface.h"

#include "base/FileHeader.h"
#include "base/String.h"
#include "base/TextObjectOutputStream.h"
#include "model/files/ObjectFileWriter.h"
#include "model/session/StackInfo.h"
#include "oc_ctl/editors/library/ZMBrowserItem.h"
#include "oc_ctl/editors/library/ZVBrowserCell.h"
#include "oc_ctl/windows/ZCStackLibrary.h"
#include "support/ClassRecords.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>

#include <map>
#include <memory>

namespace {

using ostrel_oc_ctl::ZMBrowserItem;
using ostrel_oc_ctl::ZMFileBrowserItem;
using ostrel_oc_ctl::ZMRootBrowserItem;

class BenchModulesNames : public ostrel_oc_ctl::ZMBrowserItemDelegate {
public:
    bool browserItemShouldAddChildItemForPath(ZMBrowserItem*, const QString& path, bool isDir) override
    {
        return isDir || path.endsWith(QLatin1String(".zmod"));
    }
    QString browserItemAlternateNameForPath(ZMBrowserItem*, const QString& path, bool isDir) override
    {
        return isDir ? QString() : QFileInfo(path).completeBaseName();
    }
};

// One folder per size and order-file choice, made once for the run.
const QString& benchFolder(int64_t files, bool sorted)
{
    static QTemporaryDir root;
    static std::map<std::pair<int64_t, bool>, QString> made;
    auto it = made.find({files, sorted});
    if (it != made.end()) return it->second;
    const QString folder = root.path() + QStringLiteral("/f%1_%2").arg(files).arg(sorted ? 1 : 0);
    QDir().mkpath(folder);
    QByteArray order;
    for (int64_t i = 0; i < files; ++i) {
        const QString name = QStringLiteral("Module %1").arg((i * 7919) % files, 6, 10, QLatin1Char('0'));
        QFile file(folder + QLatin1Char('/') + name + QStringLiteral(".zmod"));
        if (file.open(QIODevice::WriteOnly)) file.write("x");
        order += name.toUtf8() + '\n';
    }
    if (sorted) {
        QFile file(folder + QStringLiteral("/sort.txt"));
        if (file.open(QIODevice::WriteOnly)) file.write(order);
    }
    return made.emplace(std::make_pair(files, sorted), folder).first->second;
}

void BM_oc_ctl_browser_list(benchmark::State& state)
{
    const QString& folder = benchFolder(state.range(0), state.range(1) != 0);
    BenchModulesNames names;
    ZMFileBrowserItem item(folder);
    item.setDelegate(&names);
    for (auto _ : state) {
        item.flush();
        benchmark::DoNotOptimize(item.numChildren());
    }
    state.counters["children"] = double(item.numChildren());
}
BENCHMARK(BM_oc_ctl_browser_list)->Args({1000, 0})->Args({10000, 0})->Args({1000, 1})->Args({10000, 1})
    ->Unit(benchmark::kMillisecond);

void BM_oc_ctl_browser_find_path(benchmark::State& state)
{
    const QString& folder = benchFolder(state.range(0), false);
    BenchModulesNames names;
    ZMRootBrowserItem root(QStringLiteral("Modules"));
    auto child = std::make_unique<ZMFileBrowserItem>(folder);
    child->setDelegate(&names);
    root.addChild(std::move(child));
    const QString wanted = folder + QStringLiteral("/Module %1.zmod").arg(state.range(0) - 1, 6, 10, QLatin1Char('0'));
    root.numChildren();
    for (auto _ : state)
        benchmark::DoNotOptimize(root.searchChildrenForPath(wanted));
}
BENCHMARK(BM_oc_ctl_browser_find_path)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The 40 rows a tree shows, drawn by the cell into a picture of the tree's size.
void BM_oc_ctl_browser_draw_rows(benchmark::State& state)
{
    QStandardItemModel model;
    for (int64_t i = 0; i < state.range(0); ++i) {
        auto* row = new QStandardItem(QStringLiteral("Module %1").arg(i));
        row->setData(164, ostrel_oc_ctl::ZVBrowserCell::kImageIdRole);
        row->setData(true, ostrel_oc_ctl::ZVBrowserCell::kDrawBackgroundRole);
        model.appendRow(row);
    }
    ostrel_oc_ctl::ZVBrowserCell cell;
    QImage picture(280, 40 * ostrel_oc_ctl::ZVBrowserCell::kRowHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&picture);
        for (int row = 0; row < 40; ++row) {
            QStyleOptionViewItem option;
            option.rect = QRect(0, row * ostrel_oc_ctl::ZVBrowserCell::kRowHeight, 280, ostrel_oc_ctl::ZVBrowserCell::kRowHeight);
            cell.paint(&p, option, model.index(int(state.range(0) / 2) + row % 20, 0));
        }
    }
}
BENCHMARK(BM_oc_ctl_browser_draw_rows)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A library of `files` stack files in ten categories, read as the user's library.
void BM_oc_ctl_stack_library_read(benchmark::State& state)
{
    ostrel_bench::BenchInterface ui(64u << 20);
    ostrel_test::addClassMetas(ui.domain, {ostrel_test::classMeta<ostrel_base::String>(ui.mm),
                                           ostrel_test::classMeta<ostrel_base::FileHeader>(ui.mm),
                                           ostrel_test::classMeta<ostrel_model::StackInfo>(ui.mm)});
    QTemporaryDir root;
    for (int64_t i = 0; i < state.range(0); ++i) {
        const QString folder = root.path() + QStringLiteral("/Category %1").arg(i % 10);
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/Stack %1.zstk").arg(i);
        ostrel_model::StackInfo* info = ostrel_model::StackInfo::create(ui.mm);
        info->setName("Stack");
        info->setAuthor("Bench");
        info->setDescription("A stack of the benchmark's library");
        info->setOrigBpm(120.0f);
        ostrel_model::ObjectFileWriter writer(ui.mm, path.toUtf8().constData());
        if (writer.open() != 0) continue;
        writer.stream()->writeVersion(ostrel_base::fourCC("zpt1"));
        writer.stream()->writeObject(ostrel_base::FileHeader::create(ui.mm, ostrel_base::FileHeader::kStackFileVersion,
                                                                      ostrel_base::FileHeader::kStackProgramVersion, 0,
                                                                      ostrel_base::FileHeader::kBuildVersion));
        writer.stream()->writeObject(info);
        writer.finish();
        writer.commit();
        ui.domain->drainAutoreleasePool();
    }
    size_t read = 0;
    for (auto _ : state) {
        ostrel_oc_ctl::ZCStackLibrary library(ui.mm, ui.domain);
        library.readStackLibraryAtPath(root.path(), true);
        ui.domain->drainAutoreleasePool();
        read = 0;
        for (const QString& category : library.stackCategoryList())
            read += library.stackInfoListForCategory(category)->size();
    }
    state.counters["stacks"] = double(read);
}
BENCHMARK(BM_oc_ctl_stack_library_read)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace
