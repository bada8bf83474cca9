// The "Stack Info" module: made by its type row as the catalogue makes it, with its names and
// nothing else (no ports, no parameters), read back from both stream forms and cloned as a
// module of its own class; and a project holding it beside a comment saved and read back.
#include "module/midi/CvBlockFixture.h"

#include "base/String.h"
#include "base/TextObjectInputStream.h"
#include "model/framework/ModuleMeta.h"
#include "model/session/Group.h"
#include "model/session/Session.h"
#include "module/midi/CommentMod.h"
#include "module/midi/StackInfoMod.h"
#include "support/TestEnv.h"

#include <string>

namespace ostrel_model_test {
namespace {

using ostrel_model::Port;
using ostrel_model::StandardModule;
using ostrel_module::CommentMod;
using ostrel_module::StackInfoMod;

using StackInfoModTest = CvBlockTest;

// Starts from the reference string alone, so the cast to StackInfoMod shows that the type row
// leads to the right class, and the names are then read from the meta the new module carries.
TEST_F(StackInfoModTest, ItsTypeRowMakesANamedModuleWithoutPortsOrParameters)
{
    StandardModule* m = makeByRef(StackInfoMod::kRefStr);
    ASSERT_NE(nullptr, dynamic_cast<StackInfoMod*>(m));
    EXPECT_EQ(ostrel_base::fourCC("skim"), m->getTypeCode());
    ostrel_model::ModuleMeta* meta = m->getModuleMeta();
    ASSERT_NE(nullptr, meta);
    EXPECT_STREQ("Stack Info", meta->getName()->getChars());
    EXPECT_STREQ("StackInfoMod", meta->getShortName()->getChars());
    EXPECT_STREQ("Ostl_StackInfoMod", meta->getRefStr()->getChars());
    EXPECT_STREQ("StackInfoModProto", meta->getProtoName()->getChars());
    EXPECT_STREQ("ZCStackInfoModCtlr", meta->getCtlrClassName()->getChars());
    EXPECT_EQ(0u, meta->getParamCount()) << "not even Bypass";
    // The list has to exist even when it is empty, since its size is read through the pointer
    // next.
    ASSERT_NE(nullptr, meta->getPortMetaList());
    EXPECT_EQ(0u, meta->getPortMetaList()->size());
    // The meta declares no ports; this asks the module itself, over four types in two directions,
    // so eight counts that must all be 0.
    for (uint32_t type : {Port::kTypeCv, Port::kTypeAudio, Port::kTypeMidi, Port::kTypeClock})
        for (uint32_t dir : {Port::kDirInput, Port::kDirOutput})
            EXPECT_EQ(0u, m->getNumPorts(type, dir)) << type << "/" << dir;
    // A cycle renders nothing and changes nothing.
    cycle({m});
    // The qualified call gets the base class's size without virtual dispatch. If the base part
    // took 100 bytes, the whole would have to be 108; a field added to this module's own segment
    // breaks this line and the next.
    EXPECT_EQ(m->StandardModule::streamSize() + 8u, m->streamSize()) << "its own segment is a header";
    EXPECT_EQ(8u, m->localStreamSize());
}

TEST_F(StackInfoModTest, BothStreamFormsAndACloneGiveAStackInfoModuleWithTheSameName)
{
    StandardModule* m = make<StackInfoMod>();
    m->setName(ostrel_base::String::create(mm(), "Library card"));
    // Both round trips are finished before the first pass of the loop, so each starts from the
    // same untouched module.
    for (StandardModule* back : {readBinary(writeBinary(m)), textRoundTrip(m)}) {
        ASSERT_NE(nullptr, dynamic_cast<StackInfoMod*>(back));
        ASSERT_NE(nullptr, back->getName());
        EXPECT_STREQ("Library card", back->getName()->getChars());
        EXPECT_EQ(m->streamSize(), back->streamSize());
    }
    auto* copy = dynamic_cast<StackInfoMod*>(m->clone());
    ASSERT_NE(nullptr, copy);
    // A clone() that handed back the module itself would pass every other check on the copy, so
    // identity is tested separately.
    EXPECT_NE(static_cast<StandardModule*>(copy), m);
    ASSERT_NE(nullptr, copy->getName());
    EXPECT_STREQ("Library card", copy->getName()->getChars());
    // Compares pointers: the copy shares the meta of its source and does not get one of its own.
    EXPECT_EQ(m->getModuleMeta(), copy->getModuleMeta());
}

// A project with a stack holding a Stack Info module and a comment whose text carries the
// stored form of double quotes: both come back as what they were, the stack's library
// information with them.
TEST_F(StackInfoModTest, AProjectWithStackInfoAndACommentReadsBack)
{
    using ostrel_model::Group;
    using ostrel_model::Session;
    StandardModule* info = make<StackInfoMod>();
    auto* comment = make<CommentMod>();
    // The text is set with ^p already in it and is expected back with the same characters, so
    // neither saving nor reading may turn the pairs into real quotes.
    comment->setProperty(CommentMod::kPropText, ostrel_base::String::create(mm(), "Say ^phello^p twice"), nullptr);
    Session* session = Session::create(mm(), ostrel_base::String::create(mm(), "Untitled"));
    session->retain();
    Group* g = Group::create(mm(), ostrel_base::String::create(mm(), "Strings"));
    g->setAuthor(ostrel_base::String::create(mm(), "Ann"));
    g->setOriginalBpm(96.5f);
    // With -1 each module lands behind those already there, which is why the info module is looked
    // for at index 0 and the comment at index 1 after reading.
    g->addModule(info, -1);
    g->addModule(comment, -1);
    session->insertGroup(g, -1);
    const std::string path = dir.path() + "/Card.zmp";
    // Success is 1 here, while the stream below reports 0 when nothing is wrong.
    ASSERT_EQ(1, session->saveSession(disp.domain, ostrel_base::String::create(mm(), path.c_str()), 0));

    auto* in = ostrel_base::TextFileObjectInputStream::create(mm(), ostrel_base::String::create(mm(), path.c_str()));
    ASSERT_EQ(0u, in->getStatus());
    ASSERT_EQ(ostrel_base::fourCC("zpt1"), in->readVersion());
    Session* read = nullptr;
    // Reading goes on until a null object, keeping the last Session met and passing over anything
    // else. Null alone does not tell a finished file from a failed read, hence the error check
    // right after the loop.
    while (ostrel_base::Object* obj = in->readObject())
        if (auto* s = dynamic_cast<Session*>(obj)) read = s;
    ASSERT_EQ(0u, in->getError()) << logs.take();
    ASSERT_NE(nullptr, read);
    // Held from here until the release at the end of the test, as everything below is reached
    // through this session.
    read->retain();
    ASSERT_EQ(1u, read->getNumGroups());
    Group* readGroup = read->getGroupAt(0);
    readGroup->fileWasLoaded(mm());
    ASSERT_EQ(2u, readGroup->getNumModules());
    auto* readInfo = dynamic_cast<StackInfoMod*>(readGroup->getModuleAt(0));
    ASSERT_NE(nullptr, readInfo);
    // This test never names the module, so the name read back is the one it was made with.
    EXPECT_STREQ("Stack Info", readInfo->getName()->getChars());
    // The controller name is reached through the meta, so a module read from a file has to be tied
    // to its type row again.
    ASSERT_NE(nullptr, readInfo->getModuleMeta());
    EXPECT_STREQ("ZCStackInfoModCtlr", readInfo->getModuleMeta()->getCtlrClassName()->getChars());
    auto* readComment = dynamic_cast<CommentMod*>(readGroup->getModuleAt(1));
    ASSERT_NE(nullptr, readComment);
    ASSERT_NE(nullptr, readComment->getText());
    EXPECT_STREQ("Say ^phello^p twice", readComment->getText()->getChars());
    ASSERT_NE(nullptr, readGroup->getAuthor());
    EXPECT_STREQ("Ann", readGroup->getAuthor()->getChars());
    EXPECT_FLOAT_EQ(96.5f, readGroup->getOriginalBpm());
    read->release();
    session->release();
}

} // namespace
} // namespace ostrel_model_test
