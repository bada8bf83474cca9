// Reading a project-like text object stream: what opening a project costs, and that the cost
// per record stays the same from small projects to very large ones.
//
// The stream is built from the base containers as a project lays itself out: a root list of
// stacks; each stack a map holding its name, colour and module list; each module a map holding
// its type, name, parameter values (64) and 8 presets of 64 values each. A stack is 143
// records. Files are written once per size into the temporary folder before timing.
//
// - BM_ReadProject64: the 64-stack stream (9,153 records), whole read per iteration.
// - BM_ReadRecords/N: streams of about N records (whole stacks); `ns_per_record` should stay
//   flat as N grows.
// - BM_ScanReference/N: the same run's reference: the same file read line by line and every
//   field delimiter counted, a pass linear in the bytes by construction. Its ns per record
//   tells how fast the machine is at that moment; compare the ratios read / scan across N.
// - BM_WriteRecords/N: writing the same graph, for scale (the writer's own table of reference
//   numbers is not part of the read path).
//
// Pin the run to one core:
//
//   taskset -c 2 ./bench_StreamReadBench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
//
// Instructions per record (repeatable on a shared machine):
//   valgrind --tool=callgrind '--toggle-collect=*readWholeStream*' ./bench_StreamReadBench
//       --benchmark_filter='BM_ReadRecords/100000' --benchmark_min_time=1x
// and divide the collected count by the records read that the run reports.

#include "base/ArrayList.h"
#include "base/Color.h"
#include "base/Domain.h"
#include "base/HashMap.h"
#include "base/MemoryManager.h"
#include "base/ParamValueArray.h"
#include "base/String.h"
#include "base/TextObjectInputStream.h"
#include "base/TextObjectOutputStream.h"
#include "engine/AllLayers.h"
#include "model/device/CadmoObjectRegistrar.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>

namespace {

using namespace ostrel_base;

constexpr uint32_t kModulesPerStack = 8;
constexpr uint32_t kPresetsPerModule = 8;
constexpr uint32_t kValuesPerArray = 64;
// Records of one stack: its map, 3 keys, name, colour, module list, and per module its map,
// 4 keys, type, name, values, preset list and the presets.
constexpr uint32_t kRecordsPerStack = 7 + kModulesPerStack * (1 + 4 + 2 + 1 + 1 + kPresetsPerModule);

struct BenchDomain {
    BenchDomain()
    {
        mm = MemoryManager::create(1 << 20, false);
        domain = Domain::create(mm, 1, 0);
        Domain::setCurrentDomain(domain);
        domain->setLogLevel(kLogError);
        ostrel_model::installAllLayers();
        ostrel_model::CadmoObjectRegistrar* registrar = ostrel_model::CadmoObjectRegistrar::create(mm);
        registrar->registerAll(0);
        domain->addObjectMetas(registrar->getMetas());
        domain->drainAutoreleasePool();
    }
    MemoryManager* mm = nullptr;
    Domain* domain = nullptr;
};

BenchDomain& benchDomain()
{
    static BenchDomain d;
    return d;
}

String* text(MemoryManager* mm, const std::string& s) { return String::create(mm, s.c_str()); }

ParamValueArray* values(MemoryManager* mm, uint32_t seed)
{
    ParamValueArray* a = ParamValueArray::create(mm, kValuesPerArray);
    for (uint32_t i = 0; i < kValuesPerArray; ++i)
        a->addFloat(float((seed * 31 + i * 7) % 1000) / 1000.0f);
    return a;
}

HashMap* module(MemoryManager* mm, uint32_t stack, uint32_t index)
{
    HashMap* m = HashMap::create(mm, 7);
    m->set(text(mm, "type"), text(mm, "Ostl_MonoNote"));
    m->set(text(mm, "name"), text(mm, "Module " + std::to_string(stack) + "." + std::to_string(index)));
    m->set(text(mm, "values"), values(mm, stack + index));
    ArrayList* presets = ArrayList::create(mm, kPresetsPerModule);
    for (uint32_t p = 0; p < kPresetsPerModule; ++p)
        presets->add(values(mm, stack * 100 + index * 10 + p));
    m->set(text(mm, "presets"), presets);
    return m;
}

HashMap* stack(MemoryManager* mm, uint32_t index)
{
    HashMap* s = HashMap::create(mm, 7);
    s->set(text(mm, "name"), text(mm, "Stack " + std::to_string(index)));
    s->set(text(mm, "colour"), Color::create(mm, 0.25f, 0.5f, 0.75f, 1.0f));
    ArrayList* modules = ArrayList::create(mm, kModulesPerStack);
    for (uint32_t m = 0; m < kModulesPerStack; ++m)
        modules->add(module(mm, index, m));
    s->set(text(mm, "modules"), modules);
    return s;
}

uint32_t stacksFor(uint64_t records) { return uint32_t((records + kRecordsPerStack - 1) / kRecordsPerStack); }

// Writes a project of `stacks` stacks to `path`; false when the file could not be written.
bool writeProject(const std::string& path, uint32_t stacks)
{
    BenchDomain& d = benchDomain();
    ArrayList* root = ArrayList::create(d.mm, stacks);
    for (uint32_t s = 0; s < stacks; ++s)
        root->add(stack(d.mm, s));
    TextFileObjectOutputStream* out = TextFileObjectOutputStream::create(d.mm, text(d.mm, path));
    out->writeVersion(fourCC("zpt1"));
    out->writeObject(root);
    const bool ok = out->close() == 0;
    d.domain->drainAutoreleasePool();
    return ok;
}

// The file of a project of `stacks` stacks, written on first use.
const std::string& projectFile(uint32_t stacks)
{
    static std::map<uint32_t, std::string> files;
    auto it = files.find(stacks);
    if (it != files.end())
        return it->second;
    const char* tmp = getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/ostrel-streamread-" +
                       std::to_string(getpid()) + "-" + std::to_string(stacks) + ".zmp";
    if (!writeProject(path, stacks))
        std::abort();
    return files.emplace(stacks, path).first->second;
}

struct FileCleanup {
    ~FileCleanup()
    {
        for (uint32_t stacks : {64u, stacksFor(10000), stacksFor(100000), stacksFor(1000000)}) {
            const char* tmp = getenv("TMPDIR");
            const std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/ostrel-streamread-" +
                                     std::to_string(getpid()) + "-" + std::to_string(stacks) + ".zmp";
            unlink(path.c_str());
        }
    }
} cleanup;

// Reads the whole file; returns the records read (0 when the root did not come back).
__attribute__((noinline)) uint64_t readWholeStream(const std::string& path)
{
    BenchDomain& d = benchDomain();
    TextFileObjectInputStream* in = TextFileObjectInputStream::create(d.mm, text(d.mm, path));
    in->readVersion();
    uint64_t records = 0;
    Object* last = nullptr;
    while (Object* obj = in->readObject()) {
        last = obj;
        ++records;
    }
    const bool rootRead = last && last->getTypeCode() == ArrayList::kTypeCode && in->getError() == 0;
    in->close();
    d.domain->drainAutoreleasePool();
    return rootRead ? records : 0;
}

void readBench(benchmark::State& state, uint32_t stacks)
{
    const std::string& path = projectFile(stacks);
    uint64_t records = 0;
    for (auto _ : state) {
        records = readWholeStream(path);
        if (records == 0) {
            state.SkipWithError("the stream did not read back");
            return;
        }
    }
    state.counters["records"] = double(records);
    state.counters["ns_per_record"] =
        benchmark::Counter(double(records) * double(state.iterations()) * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ReadProject64(benchmark::State& state) { readBench(state, 64); }
BENCHMARK(BM_ReadProject64)->Unit(benchmark::kMillisecond);

void BM_ReadRecords(benchmark::State& state) { readBench(state, stacksFor(uint64_t(state.range(0)))); }
BENCHMARK(BM_ReadRecords)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The linear reference: every line of the same file, every delimiter counted.
void BM_ScanReference(benchmark::State& state)
{
    const uint32_t stacks = stacksFor(uint64_t(state.range(0)));
    const std::string& path = projectFile(stacks);
    uint64_t lines = 0;
    for (auto _ : state) {
        FILE* f = fopen(path.c_str(), "re");
        if (!f) {
            state.SkipWithError("cannot open the stream");
            return;
        }
        char* line = nullptr;
        size_t cap = 0;
        uint64_t delimiters = 0;
        lines = 0;
        ssize_t n;
        while ((n = getline(&line, &cap, f)) > 0) {
            ++lines;
            for (ssize_t i = 0; i < n; ++i)
                delimiters += line[i] == ',' || line[i] == ':' || line[i] == '"';
        }
        free(line);
        fclose(f);
        benchmark::DoNotOptimize(delimiters);
    }
    const double records = double(lines > 0 ? lines - 1 : 0);
    state.counters["records"] = records;
    state.counters["ns_per_record"] = benchmark::Counter(records * double(state.iterations()) * 1e-9,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ScanReference)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_WriteRecords(benchmark::State& state)
{
    const uint32_t stacks = stacksFor(uint64_t(state.range(0)));
    const char* tmp = getenv("TMPDIR");
    const std::string path =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/ostrel-streamwrite-" + std::to_string(getpid()) + ".zmp";
    for (auto _ : state) {
        if (!writeProject(path, stacks)) {
            state.SkipWithError("cannot write the stream");
            break;
        }
    }
    unlink(path.c_str());
    const double records = double(stacks) * kRecordsPerStack + 1;
    state.counters["records"] = records;
    state.counters["ns_per_record"] = benchmark::Counter(records * double(state.iterations()) * 1e-9,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WriteRecords)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
