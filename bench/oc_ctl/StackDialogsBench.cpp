// The stack dialogs with many rows: the library's import panel on a category of 50 stack files
// against one of 500, and the RTA report with 50 tracks against 500, in the same run.
//
//   BM_oc_ctl_stack_dialogs_reload/N  the import panel's stack library read again and its stack
//                                     list reloaded (each file's head read, the rows in view made);
//                                     the library holds only that category's N files
//   BM_oc_ctl_stack_dialogs_scroll/N  the import panel's stack list scrolled by one row
//   BM_oc_ctl_rta_report_reload/N     a report of N tracks taken and the report list reloaded
//   BM_oc_ctl_rta_report_scroll/N     the report list scrolled by one row
//
// A reload reads every file (or record), so 500 should cost about ten times 50 (at most 12 times);
// a scroll step makes only the rows coming into view, so it should cost the same for both.
//
// Instructions, each side in a function of its own (the report's reload is its
// updateRtaReportData); with the iterations fixed, a name ends in "/iterations:20":
//
//   OC_CTL_STACK_ITERATIONS=20 QT_QPA_PLATFORM=offscreen valgrind --tool=callgrind
//       --toggle-collect='*stackBenchReload*' --toggle-collect='*stackBenchScroll*'
//       --toggle-collect='*ZCRtaReportCtlr::updateRtaReportData*'
//       ./bench_oc_ctl_stack_dialogs --benchmark_filter='stack_dialogs_reload/500/'
//   callgrind_annotate --inclusive=yes callgrind.out.<pid> | grep -E 'stackBench|updateRtaReportData'
#include "BenchInterface.h"

#include "support/TestEnv.h"

#include "base/ArrayList.h"
#include "base/EntityRef.h"
#include "base/FileHeader.h"
#include "base/Float.h"
#include "base/Integer.h"
#include "base/String.h"
#include "base/TextObjectOutputStream.h"
#include "model/device/CadmoObjectRegistrar.h"
#include "model/files/ObjectFileWriter.h"
#include "model/files/SupportFolders.h"
#include "model/session/StackInfo.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/ZCStackLibrary.h"
#include "oc_ctl/windows/dialogs/ZCImportStackCtlr.h"
#include "oc_ctl/windows/dialogs/ZCRtaReportCtlr.h"
#include "plat/Paths.h"
#include "views/lists/ZVListView.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

void stackBenchArgs(benchmark::internal::Benchmark* b)
{
    b->Arg(50)->Arg(500);
    if (const char* n = std::getenv("OC_CTL_STACK_ITERATIONS")) b->Iterations(std::atoll(n));
}

// HOME and the Music folder in a temporary folder, the interface domain able to read stack files,
// and in the export folder the category "Fifty" or "FiveHundred" of stack files carrying their
// records (one of them: the library reads every category).
class StackBench {
public:
    explicit StackBench(int64_t n)
    {
        auto* registrar = ostrel_model::CadmoObjectRegistrar::create(ui.mm);
        registrar->registerAll(0);
        ui.domain->addObjectMetas(registrar->getMetas());
        ostrel_base::String* stacks = ostrel_model::CadmoFileUtils::getFactoryStacksFolder(ui.mm);
        folder = QString::fromUtf8(stacks->getChars());
        writeCategory(QString::fromLatin1(n == 50 ? "Fifty" : "FiveHundred"), int(n));
        ui.domain->drainAutoreleasePool();
    }
    ~StackBench() { ostrel_base::Domain::setCurrentDomain(ui.domain); }
    StackBench(const StackBench&) = delete;
    StackBench& operator=(const StackBench&) = delete;

    void writeCategory(const QString& category, int count)
    {
        QDir().mkpath(folder + QLatin1Char('/') + category);
        for (int i = 0; i < count; ++i) {
            const QByteArray path = (folder + QStringLiteral("/%1/Stack %2.zstk").arg(category).arg(i, 4, 10, QLatin1Char('0'))).toUtf8();
            auto* info = ostrel_model::StackInfo::create(ui.mm);
            info->setName(QStringLiteral("Stack %1").arg(i).toUtf8().constData());
            info->setAuthor("Bench");
            info->setDescription("A stack of the benchmark^c with a ^pquoted^p word\\nand a second line");
            info->setOrigBpm(96.5f);
            ostrel_model::ObjectFileWriter writer(ui.mm, path.constData());
            if (writer.open() != 0) continue;
            writer.stream()->writeVersion(ostrel_base::fourCC("zpt1"));
            writer.stream()->writeObject(ostrel_base::FileHeader::create(ui.mm, ostrel_base::FileHeader::kStackFileVersion,
                                                                         ostrel_base::FileHeader::kStackProgramVersion, 0,
                                                                         ostrel_base::FileHeader::kBuildVersion));
            writer.stream()->writeObject(info);
            if (writer.finish() == 0) writer.commit();
        }
    }

    ostrel_test::ScopedHome home;
    ostrel_bench::BenchInterface ui{64u << 20};
    QString folder;
};

const char* stackBenchCategory(int64_t n) { return n == 50 ? "Fifty" : "FiveHundred"; }

// The panel shown at its size, so that the list makes the rows in view.
struct ImportPanel {
    explicit ImportPanel(StackBench& bench, int64_t n)
        : dialog(bench.ui.main->stackLibrary())
    {
        // Read as the panel's run reads it before it shows.
        dialog.stackLibrary().reloadStackLibraryIfNeeded();
        dialog.setCurrentCategory(QString::fromLatin1(stackBenchCategory(n)));
        dialog.panel()->show();
        QCoreApplication::processEvents();
    }
    ~ImportPanel() { dialog.panel()->hide(); }
    ostrel_oc_ctl::ZCImportStackCtlr dialog;
};

__attribute__((noinline)) void stackBenchReload(ostrel_oc_ctl::ZCImportStackCtlr& dialog)
{
    dialog.stackLibrary().setNeedStackLibraryReload(true);
    dialog.stackLibrary().reloadStackLibraryIfNeeded();
    dialog.setCurrentCategory(dialog.currentCategory());
}

__attribute__((noinline)) void stackBenchScroll(ostrel_views::ZVListView* list, int32_t row)
{
    list->scrollToItem(row);
    QCoreApplication::processEvents();
}

void BM_oc_ctl_stack_dialogs_reload(benchmark::State& state)
{
    StackBench bench(state.range(0));
    ImportPanel panel(bench, state.range(0));
    for (auto _ : state) {
        stackBenchReload(panel.dialog);
        bench.ui.domain->drainAutoreleasePool();
    }
    state.counters["rows"] = double(panel.dialog.stackListView()->numberOfListItems());
}
BENCHMARK(BM_oc_ctl_stack_dialogs_reload)->Apply(stackBenchArgs)->Unit(benchmark::kMicrosecond);

void BM_oc_ctl_stack_dialogs_scroll(benchmark::State& state)
{
    StackBench bench(state.range(0));
    ImportPanel panel(bench, state.range(0));
    ostrel_views::ZVListView* list = panel.dialog.stackListView();
    const int32_t rows = list->numberOfListItems();
    int32_t row = 0;
    // Down the first fifty rows and back to the top, one row a step, for either size.
    for (auto _ : state) {
        row = (row + 1) % std::min<int32_t>(rows, 50);
        stackBenchScroll(list, row);
    }
}
BENCHMARK(BM_oc_ctl_stack_dialogs_scroll)->Apply(stackBenchArgs)->Unit(benchmark::kMicrosecond);

ostrel_base::ArrayList* rtaBenchReport(ostrel_base::MemoryManager* mm, int64_t n)
{
    auto* report = ostrel_base::ArrayList::create(mm, uint32_t(n) + 1);
    for (int64_t i = 0; i < n; ++i) {
        auto* record = ostrel_base::ArrayList::create(mm, 10);
        record->add(ostrel_base::String::create(mm, "Stack 1"));
        record->add(ostrel_base::String::create(mm, "MonoNote"));
        record->add(ostrel_base::String::create(mm, "Preset 1"));
        record->add(ostrel_base::EntityRef::create(mm, ostrel_base::EntityId{2, 3, 3, uint16_t(i + 1)}));
        record->add(ostrel_base::Integer::create(mm, 31));
        record->add(ostrel_base::Integer::create(mm, int32_t(i % 16)));
        record->add(ostrel_base::String::create(mm, "Pitch"));
        record->add(ostrel_base::Float::create(mm, 4.0f));
        record->add(ostrel_base::Integer::create(mm, 12));
        record->add(ostrel_base::Integer::create(mm, int32_t(i % 3)));
        report->add(record);
    }
    report->retain();
    return report;
}

void BM_oc_ctl_rta_report_reload(benchmark::State& state)
{
    ostrel_bench::BenchInterface ui{64u << 20};
    ostrel_base::ArrayList* report = rtaBenchReport(ui.mm, state.range(0));
    {
        ostrel_oc_ctl::ZCRtaReportCtlr window(ui.main.get(), nullptr);
        window.window()->show();
        QCoreApplication::processEvents();
        for (auto _ : state) window.updateRtaReportData(report);
        window.window()->hide();
    }
    report->release();
}
BENCHMARK(BM_oc_ctl_rta_report_reload)->Apply(stackBenchArgs)->Unit(benchmark::kMicrosecond);

void BM_oc_ctl_rta_report_scroll(benchmark::State& state)
{
    ostrel_bench::BenchInterface ui{64u << 20};
    ostrel_base::ArrayList* report = rtaBenchReport(ui.mm, state.range(0));
    {
        ostrel_oc_ctl::ZCRtaReportCtlr window(ui.main.get(), nullptr);
        window.window()->show();
        window.updateRtaReportData(report);
        QCoreApplication::processEvents();
        int32_t row = 0;
        for (auto _ : state) {
            row = (row + 1) % 50;
            stackBenchScroll(window.reportList(), row);
        }
        window.window()->hide();
    }
    report->release();
}
BENCHMARK(BM_oc_ctl_rta_report_scroll)->Apply(stackBenchArgs)->Unit(benchmark::kMicrosecond);

} // namespace
