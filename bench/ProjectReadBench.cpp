// Opening a project in the dispatcher: Dispatcher::readSession on a project file of G groups
// holding M modules between them, every module with 64 presets of 8 stored parameters. The
// file is written once per size, at start-up, into a temporary folder by the project writer
// (temporary file, sync, rename), from a session built in the dispatcher as a saved one is.
//
// - BM_DispatcherReadSession/G/M: the whole open as the dispatcher does it: a fresh scope, the
//   stream read into it, the session made the scope's owner, every group's fileWasLoaded and
//   the session's "file was loaded" message. Taking the session out of the directory and
//   draining the pool afterwards is not timed.
// - BM_StreamReadReference/G/M: the same run's reference: the same file read by a bare text
//   object stream in a plain application domain holding the same class records and module
//   description, keeping the last session; no dispatcher, no scope handling, no fileWasLoaded.
//   The difference is what the dispatcher's open adds.
//
// Both report `records` (records in the file, header included, version line not),
// `records_per_s` and `bytes` (file size). Sizes 8/50 and 32/200: the second file is four
// times the first, so records per second that fall from one to the other mean a cost that
// grows faster than the file. Both paths lose about a quarter there. In a profile (perf
// record) the loss sits on the first load or store of memory that is no longer in cache:
// the pool's next free block when an object is made, and each preset again when
// fileWasLoaded walks them all after the whole file was read (12,800 presets at 32/200, 3,200
// at 8/50). No lookup or list walk takes a larger share at the larger size.
//
// Pin the run to one core; figures are per open:
//
//   taskset -c 2 ./build/<dir>/bench/bench_ProjectReadBench --benchmark_repetitions=5
//       --benchmark_report_aggregates_only=true

#include "base/ArrayList.h"
#include "base/FileHeader.h"
#include "base/Log.h"
#include "base/MemoryManager.h"
#include "base/ObjectMeta.h"
#include "base/StreamFactory.h"
#include "base/String.h"
#include "base/TextObjectInputStream.h"
#include "base/TextObjectOutputStream.h"
#include "engine/AllLayers.h"
#include "engine/dispatcher/Dispatcher.h"
#include "model/device/CadmoDomain.h"
#include "model/device/CadmoObjectRegistrar.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/StandardModule.h"
#include "model/session/Group.h"
#include "model/files/ObjectFileWriter.h"
#include "model/session/Session.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>

namespace {

using ostrel_base::ArrayList;
using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::String;
using ostrel_model::CadmoDomain;
using ostrel_model::Dispatcher;
using ostrel_model::Group;
using ostrel_model::ModuleMeta;
using ostrel_model::Session;
using ostrel_model::StandardModule;

constexpr uint32_t kPresets = 64;
constexpr uint32_t kParams = 8;
constexpr uint32_t kFirstParamId = 300;
constexpr const char* kRef = "Ostl_BenchReadModule";
// Groups and modules of the projects read: a small one and one four times its size.
constexpr std::pair<uint32_t, uint32_t> kSizes[] = {{8, 50}, {32, 200}};

class ReadBenchModule : public StandardModule {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("brea");
    static constexpr const char* kClassName = "ReadBenchModule";
    uint32_t getTypeCode() const override { return kTypeCode; }
    Object* clone() override { return cloneAs<ReadBenchModule>(MM()); }
    Object* cloneWithMemoryManager(MemoryManager* mm) override { return cloneAs<ReadBenchModule>(mm); }
};

ModuleMeta* makeMeta(MemoryManager* mm)
{
    ModuleMeta* meta = ModuleMeta::create(mm);
    meta->setName(String::create(mm, "Read Bench"));
    meta->setShortName(String::create(mm, "ReadBench"));
    meta->setRefStr(String::create(mm, kRef));
    uint32_t n = 0;
    StandardModule::addCommonParams(meta);
    for (uint32_t p = 0; p < kParams; ++p)
        StandardModule::defineFloatParam(meta, &n, kFirstParamId + p, "P", 0, 0, -1.0f, 1.0f, 0.0f);
    meta->initPortMetaList(1);
    meta->finalize();
    return meta;
}

// The class records of every layer plus the bench module's, and its description, in `domain`.
void registerClasses(CadmoDomain* domain, MemoryManager* mm)
{
    auto* registrar = ostrel_model::CadmoObjectRegistrar::create(mm);
    registrar->registerAll(0);
    domain->addObjectMetas(registrar->getMetas());
    ArrayList* extra = ArrayList::create(mm, 1);
    auto* om = ostrel_base::ObjectMeta::create(mm, ReadBenchModule::kTypeCode, ReadBenchModule::kClassName,
                                               "ReadBench", uint32_t(sizeof(ReadBenchModule)));
    om->setNewFromStreamProc(&ostrel_base::newFromStream<ReadBenchModule>);
    extra->add(om);
    domain->addObjectMetas(extra);
    domain->registerModuleMeta(makeMeta(mm));
    domain->drainAutoreleasePool();
}

// The runtime's own lines would swamp the report.
struct QuietLogs {
    QuietLogs() : sink(std::fopen("/dev/null", "w")) { ostrel_base::setLogSink(sink); }
    ~QuietLogs()
    {
        ostrel_base::setLogSink(nullptr);
        std::fclose(sink);
    }
    FILE* sink;
};

// What a file holds, counted once from the file itself.
struct ProjectFile {
    std::string path;
    uint64_t records = 0;
    uint64_t bytes = 0;
};

// The dispatcher that opens the projects and a plain domain for the reference read, both on
// the benchmark's thread (each benchmark binds the one it uses), and the files, written once.
struct ReadRig {
    ReadRig()
    {
        ostrel_model::installAllLayers();
        char pattern[] = "/tmp/ostrel-projectread-XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        folder = pattern;

        dispatcherMm = MemoryManager::create(Dispatcher::kMemoryManagerBlock, false);
        dispatcher = Dispatcher::create(dispatcherMm, Dispatcher::kAppRunMode);
        dispatcher->setLogLevel(ostrel_base::kLogPanic);
        ostrel_base::Domain::setCurrentDomain(dispatcher);
        registerClasses(dispatcher, dispatcherMm);

        ostrel_base::Domain::setCurrentDomain(nullptr);
        plainMm = MemoryManager::create(1 << 20, false);
        plain = CadmoDomain::create(plainMm, 3, 0);
        plain->setLogLevel(ostrel_base::kLogPanic);
        ostrel_base::Domain::setCurrentDomain(plain);
        registerClasses(plain, plainMm);
        ostrel_base::Domain::setCurrentDomain(dispatcher);
        // Both files before any read, so neither depends on what ran before it.
        for (auto [groups, modules] : kSizes)
            files.emplace(std::make_pair(groups, modules), writeProject(groups, modules));
    }
    ~ReadRig()
    {
        ostrel_base::Domain::setCurrentDomain(dispatcher);
        dispatcher->drainAutoreleasePool();
        std::filesystem::remove_all(folder);
    }

    String* str(const std::string& s) { return String::create(dispatcherMm, s.c_str()); }

    const ProjectFile& file(uint32_t groups, uint32_t modules) { return files.at(std::make_pair(groups, modules)); }

    ReadBenchModule* makeModule(ModuleMeta* meta, int32_t scope, uint32_t seed)
    {
        auto* m = Object::construct<ReadBenchModule>(dispatcherMm);
        m->initInScope(scope);
        m->setModuleMeta(meta);
        m->setRefStr(meta->getRefStr());
        m->createAuxPresets();
        m->setCurrPresetInOwnPool(0, 0);
        m->setName(str("Module " + std::to_string(seed)));
        m->ensurePresetCount(kPresets);
        for (uint32_t p = 0; p < kPresets; ++p)
            for (uint32_t q = 0; q < kParams; ++q)
                m->setParamByIdForPreset(
                    kFirstParamId + q, int32_t(p),
                    ostrel_base::ParamValue::fromFloat(float((seed + p + q) % 200) / 100.0f - 1.0f));
        return m;
    }

    // A session of its own scope, as an open project has, with `modules` spread over `groups`.
    Session* buildSession(uint32_t groups, uint32_t modules)
    {
        ModuleMeta* meta = dispatcher->lookupModuleMetaByRef(str(kRef));
        const int32_t scope = dispatcher->allocateScope();
        dispatcher->pushScope(scope);
        Session* session = Session::create(dispatcherMm, str("Bench"));
        for (uint32_t g = 0; g < groups; ++g) {
            Group* group = Group::create(dispatcherMm, str("Stack " + std::to_string(g)));
            const uint32_t count = modules / groups + (g < modules % groups ? 1 : 0);
            for (uint32_t m = 0; m < count; ++m)
                group->addModule(makeModule(meta, scope, g * 100 + m), -1);
            session->insertGroup(group, -1);
        }
        dispatcher->popScope();
        dispatcher->setScopeOwner(scope, session);
        return session;
    }

    ProjectFile writeProject(uint32_t groups, uint32_t modules)
    {
        ostrel_base::Domain::setCurrentDomain(dispatcher);
        Session* session = buildSession(groups, modules);
        ProjectFile f;
        f.path = folder + "/Project-" + std::to_string(groups) + "-" + std::to_string(modules) + ".zprj";
        ostrel_model::ObjectFileWriter writer(dispatcherMm, f.path.c_str());
        if (writer.open() != 0)
            std::abort();
        writer.stream()->writeVersion(CadmoDomain::kTextStreamMagic);
        writer.stream()->writeObject(ostrel_base::FileHeader::create(
            dispatcherMm, ostrel_base::FileHeader::kProjectFileVersion,
            ostrel_base::FileHeader::kProjectProgramVersion, 0, 207.0f));
        writer.stream()->writeObject(session);
        if (writer.finish() != 0 || writer.commit() != 0)
            std::abort();
        session->removeFromDomain();
        dispatcher->drainAutoreleasePool();
        countRecords(f);
        return f;
    }

    // One record per line after the version line.
    static void countRecords(ProjectFile& f)
    {
        std::ifstream in(f.path);
        std::string line;
        uint64_t lines = 0;
        while (std::getline(in, line))
            ++lines;
        f.records = lines > 0 ? lines - 1 : 0;
        f.bytes = std::filesystem::file_size(f.path);
    }

    std::string folder;
    MemoryManager* dispatcherMm = nullptr;
    Dispatcher* dispatcher = nullptr;
    MemoryManager* plainMm = nullptr;
    CadmoDomain* plain = nullptr;
    std::map<std::pair<uint32_t, uint32_t>, ProjectFile> files;
};

ReadRig& rig()
{
    static QuietLogs quiet;
    static ReadRig r;
    return r;
}

uint32_t moduleCount(Session* s)
{
    uint32_t n = 0;
    for (uint32_t g = 0; g < s->getNumGroups(); ++g)
        n += s->getGroupAt(g)->getNumModules();
    return n;
}

// No figure from a read that did not give back the project that was written.
bool sameProject(Session* s, uint32_t groups, uint32_t modules)
{
    if (!s || s->getNumGroups() != groups || moduleCount(s) != modules)
        return false;
    auto* first = dynamic_cast<StandardModule*>(s->getGroupAt(0)->getModuleAt(0));
    return first && first->getNumPresets() >= kPresets;
}

void report(benchmark::State& state, const ProjectFile& f)
{
    state.counters["records"] = double(f.records);
    state.counters["bytes"] = double(f.bytes);
    state.counters["records_per_s"] =
        benchmark::Counter(double(f.records) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_DispatcherReadSession(benchmark::State& state)
{
    const auto groups = uint32_t(state.range(0));
    const auto modules = uint32_t(state.range(1));
    ReadRig& r = rig();
    const ProjectFile& f = r.file(groups, modules);
    ostrel_base::Domain::setCurrentDomain(r.dispatcher);
    String* path = r.str(f.path);
    path->retain();
    for (auto _ : state) {
        float build = 0.0f;
        Session* s = r.dispatcher->readSession(path, &build);
        state.PauseTiming();
        const bool ok = sameProject(s, groups, modules) && build == 207.0f;
        if (s)
            s->removeFromDomain();
        r.dispatcher->drainAutoreleasePool();
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("the project did not read back as written");
            break;
        }
    }
    path->release();
    report(state, f);
}

// The bare stream: every record read, the last session kept, nothing else. Not inlined, so a
// profile shows it apart from the benchmark loop.
__attribute__((noinline)) Session* readPlain(CadmoDomain* domain, String* path)
{
    auto* in = ostrel_base::TextFileObjectInputStream::create(domain->getMemoryManager(), path);
    if (!in || in->readVersion() != CadmoDomain::kTextStreamMagic)
        return nullptr;
    Session* kept = nullptr;
    while (Object* obj = in->readObject())
        if (obj->getTypeCode() == Session::kTypeCode)
            kept = static_cast<Session*>(obj);
    const bool sound = in->getError() == 0;
    in->close();
    return sound ? kept : nullptr;
}

void BM_StreamReadReference(benchmark::State& state)
{
    const auto groups = uint32_t(state.range(0));
    const auto modules = uint32_t(state.range(1));
    ReadRig& r = rig();
    const ProjectFile& f = r.file(groups, modules);
    ostrel_base::Domain::setCurrentDomain(r.plain);
    String* path = String::create(r.plainMm, f.path.c_str());
    path->retain();
    for (auto _ : state) {
        Session* s = readPlain(r.plain, path);
        state.PauseTiming();
        const bool ok = sameProject(s, groups, modules);
        if (s)
            s->removeFromDomain();
        r.plain->drainAutoreleasePool();
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("the project did not read back as written");
            break;
        }
    }
    path->release();
    r.plain->drainAutoreleasePool();
    ostrel_base::Domain::setCurrentDomain(r.dispatcher);
    report(state, f);
}

void projectSizes(benchmark::internal::Benchmark* b)
{
    for (auto [groups, modules] : kSizes)
        b->Args({int64_t(groups), int64_t(modules)});
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_DispatcherReadSession)->Apply(projectSizes);
BENCHMARK(BM_StreamReadReference)->Apply(projectSizes);

} // namespace
