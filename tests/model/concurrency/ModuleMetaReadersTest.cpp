// A finalised module type definition is read by modules of several domains at once, without
// locks: lookups by id, by offset and through the remap table must neither race nor answer
// for another thread's key.

#include "../../base/BaseFixture.h"

#include "base/String.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"

#include <atomic>
#include <thread>
#include <vector>

using namespace ostrel_base;
using ostrel_model::ModuleMeta;
using ostrel_model::ParamMeta;

// Builds one definition with 200 parameters on the main thread, finalises it, then lets four
// threads look it up by id, by remapped id and by offset. Mismatches go into an atomic counter,
// which is judged along with the log once the threads have joined.
TEST(ModuleMetaReaders, ConcurrentLookupsEachFindTheirOwnId)
{
    ostrel_test::LogCapture logs;
    ostrel_test::TestDomain dom;
    constexpr uint32_t kParams = 200;
    ModuleMeta* meta = ModuleMeta::create(dom.mm);
    meta->retain();
    meta->setRefStr(String::create(dom.mm, "Ostl_Readers"));
    for (uint32_t id = 1; id <= kParams; ++id) {
        ParamMeta* p = ParamMeta::createWithName(dom.mm, "P", id);
        p->setFlags(id % 2 ? 0x10000 : 0);
        meta->addParamMeta(p);
        meta->addParamIdRemap(id + 1000, id);
    }
    meta->finalize();
    // Drops what the set-up logged, so the final check sees only output from the lookups.
    logs.take();

    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&, t] {
            for (int round = 0; round < 2000; ++round) {
                // Ids stay within 1 to 200: thread 1 in round 2 gets 1 + 27 % 200 = 28, at offset
                // 27 and remapped from 1028. As 7 shares no factor with 200, each thread meets
                // every id.
                const uint32_t id = 1 + uint32_t(round * 7 + t * 13) % kParams;
                const ParamMeta* p = meta->getParamMetaById(id);
                if (!p || p->getParamId() != id || meta->getOffsetForParamId(id) != int32_t(id - 1))
                    ++wrong;
                if (meta->getRemappedParamId(id + 1000) != int32_t(id))
                    ++wrong;
                const ParamMeta* byOffset = meta->getParamMetaByOffset(int32_t(id - 1));
                if (!byOffset || byOffset->getParamId() != id)
                    ++wrong;
            }
        });
    }
    for (std::thread& r : readers)
        r.join();
    EXPECT_EQ(0, wrong.load());
    EXPECT_EQ("", logs.take());
    // Released only after the joins, as the threads use the plain pointer.
    meta->release();
}
