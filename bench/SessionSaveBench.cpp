// Saving and loading a large project: 32 groups holding 200 modules between them (6 or 7
// each), every module with 64 presets of 8 stored parameters, every group with 64 group
// presets. Against the same run's reference:
//
// - BM_SaveSession: Session::saveSession to a new file (the temporary file, fsync, rename).
// - BM_SaveSessionOverExisting: the same over the file of the previous save, so each save
//   also writes, reads back and checks the backup zip of the replaced file.
// - BM_WriteStreamReference: the same objects written by a bare text stream to a file with
//   no temporary file, sync, rename or backup: the difference is what the safe save adds.
// - BM_LoadSession: reading the saved file back (stream reader, then every group's
//   fileWasLoaded), the way a project is opened.
//
// Pin the run to one core; figures are per save or load:
//
//   taskset -c 2 ./build/<dir>/bench/bench_SessionSaveBench --benchmark_repetitions=3
//       --benchmark_report_aggregates_only=true

#include "base/ArrayList.h"
#include "base/FileHeader.h"
#include "base/MemoryManager.h"
#include "base/ObjectMeta.h"
#include "base/StreamFactory.h"
#include "base/String.h"
#include "base/TextObjectInputStream.h"
#include "base/TextObjectOutputStream.h"
#include "engine/AllLayers.h"
#include "model/device/CadmoDomain.h"
#include "model/device/CadmoObjectRegistrar.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/StandardModule.h"
#include "model/session/Group.h"
#include "model/session/PresetDetail.h"
#include "model/session/Session.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using ostrel_base::MemoryManager;
using ostrel_base::String;
using ostrel_model::Group;
using ostrel_model::ModuleMeta;
using ostrel_model::Session;
using ostrel_model::StandardModule;

// Measures saving and loading of one synthetic session, which SaveRig builds once per process and
// all four benchmarks share. The build goes bottom up: type and module metas are registered with
// the domain, modules get their preset values, groups collect the modules and the session collects
// the groups. Each benchmark then works on a file name of its own in the rig's temporary folder,
// so any of them can run alone through a filter. A completed iteration ends by draining the
// autorelease pool inside the timed part, so dropping the temporaries counts in the figures.
constexpr uint32_t kGroups = 32;
constexpr uint32_t kModules = 200;
constexpr uint32_t kPresets = 64;
constexpr uint32_t kParams = 8;
constexpr const char* kRef = "Ostl_BenchSaveModule";

// The type code serves both getTypeCode() and the ObjectMeta registered in SaveRig, so the two
// must stay the same constant for a saved module to be matched with its class on loading. Both
// clone methods go through cloneAs with this type, so a copy is again a SaveBenchModule.
class SaveBenchModule : public StandardModule {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("bsav");
    static constexpr const char* kClassName = "SaveBenchModule";
    uint32_t getTypeCode() const override { return kTypeCode; }
    Object* clone() override { return cloneAs<SaveBenchModule>(MM()); }
    Object* cloneWithMemoryManager(MemoryManager* mm) override { return cloneAs<SaveBenchModule>(mm); }
};

// Parameters are defined before finalize(): first the common ones, then eight floats with ids 300
// to 307 and a range of -1 to 1. makeModule writes to the same ids, so a change of the base 300
// has to be made in both places.
ModuleMeta* makeMeta(MemoryManager* mm)
{
    ModuleMeta* meta = ModuleMeta::create(mm);
    meta->setName(String::create(mm, "Save Bench"));
    meta->setShortName(String::create(mm, "SaveBench"));
    meta->setRefStr(String::create(mm, kRef));
    uint32_t n = 0;
    StandardModule::addCommonParams(meta);
    for (uint32_t p = 0; p < kParams; ++p)
        StandardModule::defineFloatParam(meta, &n, 300 + p, "P", 0, 0, -1.0f, 1.0f, 0.0f);
    meta->initPortMetaList(1);
    meta->finalize();
    return meta;
}

struct SaveRig {
    SaveRig()
    {
        ostrel_model::installAllLayers();
        mm = MemoryManager::create(1 << 20, false);
        domain = ostrel_model::CadmoDomain::create(mm, 1, 0);
        ostrel_base::Domain::setCurrentDomain(domain);
        domain->setLogLevel(ostrel_base::kLogError);
        auto* registrar = ostrel_model::CadmoObjectRegistrar::create(mm);
        registrar->retain();
        registrar->registerAll(0);
        domain->addObjectMetas(registrar->getMetas());
        ostrel_base::ArrayList* extra = ostrel_base::ArrayList::create(mm, 1);
        // Registers the bench's own class beside the registrar's metas; the newFromStream
        // procedure is what builds a SaveBenchModule when BM_LoadSession reads the file.
        auto* om = ostrel_base::ObjectMeta::create(mm, SaveBenchModule::kTypeCode, SaveBenchModule::kClassName,
                                                   "SaveBench", uint32_t(sizeof(SaveBenchModule)));
        om->setNewFromStreamProc(&ostrel_base::newFromStream<SaveBenchModule>);
        extra->add(om);
        domain->addObjectMetas(extra);
        ModuleMeta* meta = makeMeta(mm);
        domain->registerModuleMeta(meta);

        // mkdtemp overwrites the X characters in place, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/ostrel-savebench-XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        folder = pattern;
        session = Session::create(mm, String::create(mm, "Bench"));
        // Keeps the session alive through the pool drains here and in every benchmark loop; the
        // destructor gives this reference back.
        session->retain();
        for (uint32_t g = 0; g < kGroups; ++g) {
            Group* group = Group::create(mm, String::create(mm, "Stack"));
            // Spreads the remainder over the first groups: 200 / 32 is 6 with 8 left over, so
            // groups 0 to 7 get 7 modules and the other 24 get 6, which makes 56 + 144 = 200.
            const uint32_t count = kModules / kGroups + (g < kModules % kGroups ? 1 : 0);
            for (uint32_t m = 0; m < count; ++m)
                group->addModule(makeModule(meta, g * 10 + m), -1);
            // Starts at 1, so 63 entries are added, numbered 2 to 64.
            for (uint32_t p = 1; p < kPresets; ++p)
                group->getPresetDetailList()->add(
                    ostrel_model::PresetDetail::create(mm, String::create(mm, "Part"), int32_t(p + 1)));
            session->insertGroup(group, -1);
        }
        uint32_t modules = 0;
        for (uint32_t g = 0; g < session->getNumGroups(); ++g)
            modules += session->getGroupAt(g)->getNumModules();
        if (modules != kModules || session->getNumGroups() != kGroups)
            std::abort(); // no figure from a session that is not the one described
        domain->drainAutoreleasePool();
    }
    // Runs at program exit, since rig() holds the object in a static. The session leaves the
    // domain before its reference is released, and the drain comes after both.
    ~SaveRig()
    {
        session->removeFromDomain();
        session->release();
        domain->drainAutoreleasePool();
        std::filesystem::remove_all(folder);
    }
    SaveBenchModule* makeModule(ModuleMeta* meta, uint32_t seed)
    {
        auto* m = ostrel_base::Object::construct<SaveBenchModule>(mm);
        m->initInScope(0);
        m->setModuleMeta(meta);
        m->setRefStr(meta->getRefStr());
        m->createAuxPresets();
        m->setCurrPresetInOwnPool(0, 0);
        // The presets must exist before the loop below writes to indexes 0 to 63.
        m->ensurePresetCount(kPresets);
        // Values step by 0.01 and wrap after 200 steps, from -1.00 to 0.99, so they stay inside
        // the declared range. Group 3, module 2 has seed 32; its preset 10, parameter 5 gets 47 /
        // 100 - 1 = -0.53.
        for (uint32_t p = 0; p < kPresets; ++p)
            for (uint32_t q = 0; q < kParams; ++q)
                m->setParamByIdForPreset(300 + q, int32_t(p),
                                         ostrel_base::ParamValue::fromFloat(float((seed + p + q) % 200) / 100.0f - 1.0f));
        return m;
    }
    std::string path(const char* name) const { return folder + "/" + name; }

    MemoryManager* mm = nullptr;
    ostrel_model::CadmoDomain* domain = nullptr;
    Session* session = nullptr;
    std::string folder;
};

// Built on the first call, which the benchmarks make ahead of their timed loops, so the setup
// stays out of the figures.
SaveRig& rig()
{
    static SaveRig r;
    return r;
}

void BM_SaveSession(benchmark::State& state)
{
    SaveRig& r = rig();
    const std::string file = r.path("New.zmp");
    for (auto _ : state) {
        state.PauseTiming();
        // Without this, iterations after the first would replace a file and also pay for the
        // backup. The pause keeps the deletion itself out of the time.
        unlink(file.c_str());
        state.ResumeTiming();
        if (!r.session->saveSession(r.domain, String::create(r.mm, file.c_str()), 0))
            state.SkipWithError("save failed");
        r.domain->drainAutoreleasePool();
    }
    // Each pass deletes before it saves, so the last saved file is still there to be measured.
    state.counters["bytes"] = double(std::filesystem::file_size(file));
}

void BM_SaveSessionOverExisting(benchmark::State& state)
{
    SaveRig& r = rig();
    const std::string file = r.path("Over.zmp");
    // An untimed save, so that the first timed one already has a file to replace.
    r.session->saveSession(r.domain, String::create(r.mm, file.c_str()), 0);
    for (auto _ : state) {
        if (!r.session->saveSession(r.domain, String::create(r.mm, file.c_str()), 0))
            state.SkipWithError("save failed");
        r.domain->drainAutoreleasePool();
    }
}

void BM_WriteStreamReference(benchmark::State& state)
{
    SaveRig& r = rig();
    const std::string file = r.path("Plain.zmp");
    for (auto _ : state) {
        auto* out = ostrel_base::TextFileObjectOutputStream::create(r.mm, String::create(r.mm, file.c_str()));
        // The version goes first, then the objects, matching the order in which BM_LoadSession
        // reads: readVersion, then readObject.
        out->writeVersion(ostrel_base::fourCC("zpt1"));
        out->writeObject(ostrel_base::FileHeader::create(r.mm, 300, 40000, 0, 207.0f));
        out->writeObject(r.session);
        // Closed without the sync the real save does: fclose only.
        out->flush();
        r.domain->drainAutoreleasePool();
    }
}

void BM_LoadSession(benchmark::State& state)
{
    SaveRig& r = rig();
    const std::string file = r.path("Load.zmp");
    // An error set before the loop makes Google Benchmark skip the loop body altogether.
    if (!r.session->saveSession(r.domain, String::create(r.mm, file.c_str()), 0))
        state.SkipWithError("save failed");
    for (auto _ : state) {
        auto* in = ostrel_base::TextFileObjectInputStream::create(r.mm, String::create(r.mm, file.c_str()));
        in->readVersion();
        Session* read = nullptr;
        // Reads until readObject returns null, passing over objects that are not a Session; if
        // there were several sessions, the last would be kept.
        while (ostrel_base::Object* obj = in->readObject())
            if (auto* s = dynamic_cast<Session*>(obj))
                read = s;
        if (!read || read->getNumGroups() != kGroups) {
            state.SkipWithError("load failed");
            // SkipWithError does not leave the loop by itself; the break keeps a null session from
            // being used below.
            break;
        }
        for (uint32_t g = 0; g < read->getNumGroups(); ++g)
            read->getGroupAt(g)->fileWasLoaded(r.mm);
        // As in the rig's destructor, the session leaves the domain before the drain. No reference
        // is retained here, so it must not be used afterwards.
        read->removeFromDomain();
        r.domain->drainAutoreleasePool();
    }
}

// The library chooses the iteration count and may call a function several times to find it, so the
// code ahead of each loop has to be repeatable.
BENCHMARK(BM_SaveSession)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveSessionOverExisting)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteStreamReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSession)->Unit(benchmark::kMillisecond);

} // namespace
