// The catalogue's phrase sequencer: offered only when the user default "EnablePhraseSeq" reads
// YES, then as the PhraseSeq class under the catalogue's identifier, and its class row with the
// stream tag the files carry.

#include "engine/dispatcher/DispatcherCoreFixture.h"

#include "base/String.h"
#include "engine/AllLayers.h"
#include "model/framework/ModuleMeta.h"
#include "module/ModuleRows.h"
#include "module/sequencer/PhraseSeq.h"
#include "plat/UserDefaults.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ostrel_engine_test {
namespace {

using ostrel_base::String;
using ostrel_module::PhraseSeq;

TEST(PhraseSeqCatalogueTest, OfferedOnlyWhenEnablePhraseSeqReadsYES)
{
    ostrel_model::installAllLayers();
    ostrel_test::ScopedHome home;
    struct Case {
        const char* stored; // null: the key is absent
        bool offered;
    };
    const Case cases[] = {{"YES", true}, {nullptr, false}, {"NO", false}, {"yes", false}};
    auto& defaults = ostrel_plat::UserDefaults::standard();
    for (const Case& c : cases) {
        defaults.remove("EnablePhraseSeq");
        if (c.stored)
            defaults.setString("EnablePhraseSeq", c.stored);
        DispatcherUnderTest local;
        local.bind();
        local.d->readLibrary();
        const char* stored = c.stored ? c.stored : "<absent>";
        auto* proto = local.d->getProtoModule(String::create(local.mm, PhraseSeq::kCatalogueRefStr));
        EXPECT_EQ(c.offered, proto != nullptr) << stored;
        if (!proto)
            continue;
        auto* phrase = dynamic_cast<PhraseSeq*>(proto);
        ASSERT_NE(nullptr, phrase) << "catalogued with the PhraseSeq class";
        EXPECT_STREQ("PhraseSeq", phrase->getName()->getChars());
        EXPECT_STREQ(PhraseSeq::kCatalogueRefStr, phrase->getModuleMeta()->getRefStr()->getChars());
        EXPECT_STREQ("PhraseSeqProto", phrase->getModuleMeta()->getProtoName()->getChars());
        EXPECT_EQ(nullptr, phrase->getSeqData()) << "a prototype holds no phrase";
    }
    defaults.remove("EnablePhraseSeq");

    // Class row 93, "PhraseSeq", for the type code "pseq".
    const ostrel_base::ClassRowList list = ostrel_module::moduleRows();
    const ostrel_base::ClassRow* end = list.rows + list.count;
    const ostrel_base::ClassRow* row =
        std::find_if(list.rows, end, [](const ostrel_base::ClassRow& r) { return r.order == 93; });
    ASSERT_NE(end, row);
    EXPECT_STREQ("PhraseSeq", row->shortTag);
    EXPECT_STREQ("PhraseSeq", row->className);
    EXPECT_EQ(ostrel_base::fourCC("pseq"), row->typeCode);
}

} // namespace
} // namespace ostrel_engine_test
