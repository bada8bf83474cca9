// One check over every class the registrar knows: a default instance of each readable class
// is written in both stream forms, its binary record is exactly the size the class reports,
// it reads back through its class record as the same class, and the copy writes exactly the
// same bytes and lines again. A class added to any layer's rows is checked here without a
// test of its own; a class that streams itself but has no row fails here too.

#include "model/device/RegistrarFixture.h"

#include "base/ObjectMeta.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include "support/TestEnv.h"

using namespace ostrel_base;

namespace ostrel_model_test {
namespace {

// Entities hold an id unique in their domain: the one written gives its id up before the
// copy read back registers under it.
void retire(Object* obj)
{
    if (Entity* entity = dynamic_cast<Entity*>(obj))
        entity->removeFromDomain();
}

uint32_t scopeOf(Object* obj)
{
    Entity* entity = dynamic_cast<Entity*>(obj);
    return entity ? entity->getEntityId().scope : 0;
}

using RegistrarAuditTest = RegistrarTest;

TEST_F(RegistrarAuditTest, EveryReadableClassRoundTripsThroughItsRecordInBothForms)
{
    const std::vector<ClassRow> rows = ostrel_model::CadmoObjectRegistrar::allRows();
    size_t audited = 0;
    for (const ClassRow& row : rows) {
        if (!row.factory)
            continue;
        SCOPED_TRACE(row.className);
        ASSERT_NE(nullptr, row.makeDefault) << "a readable class needs a default instance";
        ObjectMeta* meta = dom.domain->getObjectMeta(row.typeCode);
        ASSERT_NE(nullptr, meta);
        Object* original = row.makeDefault(mm());
        ASSERT_NE(nullptr, original);
        ASSERT_EQ(row.typeCode, original->getTypeCode());
        EXPECT_EQ(meta->getBlockSize(), original->getBlockSize()) << "the row's instance size is not the class's";
        const uint32_t scope = scopeOf(original);

        // Binary: the root record comes last and is exactly streamSize long.
        uint32_t error = 0;
        const Bytes bytes = writeBinary(original, &error);
        EXPECT_EQ(0u, error);
        const uint32_t size = original->streamSize();
        ASSERT_GE(bytes.size(), size);
        EXPECT_EQ(row.typeCode, loadU32(bytes, bytes.size() - size));
        EXPECT_EQ(size, loadU32(bytes, bytes.size() - size + 4));
        EXPECT_LE(bytes.size(), original->totalStreamSize());

        uint32_t status = 0;
        const std::string textPath = writeText(original, &status);
        EXPECT_EQ(0u, status);
        retire(original);

        const std::vector<Object*> objects = readBinary(bytes, &error, scope);
        EXPECT_EQ(0u, error);
        ASSERT_FALSE(objects.empty());
        Object* fromBinary = objects.back();
        ASSERT_EQ(row.typeCode, fromBinary->getTypeCode());
        EXPECT_EQ(meta->getBlockSize(), fromBinary->getBlockSize());
        uint32_t rewriteError = 0;
        EXPECT_EQ(bytes, writeBinary(fromBinary, &rewriteError));
        EXPECT_EQ(0u, rewriteError);
        retire(fromBinary);

        Object* fromText = readText(textPath, row.typeCode, scope);
        ASSERT_NE(nullptr, fromText) << ostrel_test::readFile(textPath);
        const std::string rewritten = writeText(fromText, &status);
        EXPECT_EQ(ostrel_test::readFile(textPath), ostrel_test::readFile(rewritten));
        retire(fromText);

        dom.drain();
        ++audited;
    }
    EXPECT_GE(audited, 19u);
    const std::string log = logs.take();
    EXPECT_EQ(std::string::npos, log.find("doesn't match")) << log;
    EXPECT_EQ(std::string::npos, log.find("no meta")) << log;
}

// A class of the source tree that reads itself from a stream under a type code of its own.
struct StreamingClass {
    std::string name;
    std::string header;
};

// Every class declared in a header under src/ whose body declares its own kTypeCode (a
// four-character literal) and overrides initFromStream or writeToStream. Headers are split at
// each top-level class or struct definition; nested classes are not used for stream classes.
std::vector<StreamingClass> streamingClassesInSources()
{
    const std::string here = ostrel_test::sourcePath(__FILE__);
    const std::filesystem::path src = std::filesystem::path(here).parent_path() / "../../../src";
    const std::regex start(R"(^(?:class|struct) (\w+)[^;]*$)");
    const std::regex code(R"(kTypeCode\s*=\s*(?:ostrel_base::)?fourCC\(")");
    const std::regex streams(R"((initFromStream|writeToStream)\(.*override)");
    std::vector<StreamingClass> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
        if (entry.path().extension() != ".h")
            continue;
        std::ifstream file(entry.path());
        std::string line, name, body;
        auto finish = [&] {
            if (!name.empty() && std::regex_search(body, code) && std::regex_search(body, streams))
                found.push_back({name, entry.path().lexically_relative(src).string()});
        };
        std::smatch match;
        while (std::getline(file, line)) {
            if (std::regex_match(line, match, start)) {
                finish();
                name = match[1];
                body.clear();
            }
            body += line + "\n";
        }
        finish();
    }
    return found;
}

// Classes that stream but are deliberately left out of the class table, so no stream can
// make one. Each needs its reason; anything else that streams must have a row.
const std::map<std::string, const char*> kUnlistedStreamClasses = {
    {"Allocator", "an abstract base: its subclasses have the rows"},
    {"Visitor", "visitors are never written"},
    {"Long", "no stream carries one; a record of it is reported as unreadable"},
    {"FileMessage", "shares FileHeader's code, so a record of that code always reads as a FileHeader"},
    {"RemoteParamCommand", "travels only between live domains"},
    {"RecordCommand", "travels only between live domains"},
    {"MidiSeqEvent", "a sequencer's notes live in its clip model, which writes them itself"},
    {"MidiScheduleCommand", "carries a live endpoint and buffer; never written"},
    {"Module", "an abstract base: each module type has its row"},
    {"StandardModule", "the base of the concrete module types: each type has its row"},
    {"Sequencer", "an abstract base: each sequencer type has its row"},
    {"NoteSequencer", "an abstract base: each note sequencer type has its row"},
    {"OscEvent", "travels only between live domains and the OSC service"},
    {"RemoteStatus", "a knob box's status travels only from the engine to the live status window"},
    {"Clip", "an abstract base: the audio and MIDI clips have the rows"},
    {"Library", "an abstract base: the generator library has the row"},
    {"MidiEditClip", "the grid panel's note grid is never read from a stream"},
    {"StepData", "shares SeqData's code, so a record of that code always reads as a SeqData"},
    {"EventMeta", "the base of the MIDI and OSC control metas: a set-up holds only those, which have the rows"},
    {"ItemInfo", "the base of the sampler's zone and buffer records, which have the rows"},
};

TEST_F(RegistrarAuditTest, EveryClassThatStreamsHasARowOrAReason)
{
    std::set<std::string> rowNames;
    for (const ClassRow& row : ostrel_model::CadmoObjectRegistrar::allRows())
        rowNames.insert(row.className);
    const std::vector<StreamingClass> classes = streamingClassesInSources();
    ASSERT_GE(classes.size(), 60u) << "the scan of the sources found too little";
    std::set<std::string> seen;
    for (const StreamingClass& cls : classes) {
        seen.insert(cls.name);
        if (kUnlistedStreamClasses.count(cls.name))
            continue;
        EXPECT_TRUE(rowNames.count(cls.name)) << cls.name << " (" << cls.header
                                              << ") streams itself but no row registers it";
    }
    for (const auto& [name, reason] : kUnlistedStreamClasses) {
        EXPECT_TRUE(seen.count(name)) << name << " is excused (" << reason << ") but no longer streams";
        EXPECT_FALSE(rowNames.count(name)) << name << " is excused (" << reason << ") but has a row";
    }
}

} // namespace
} // namespace ostrel_model_test
