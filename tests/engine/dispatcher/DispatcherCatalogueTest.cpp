// The module catalogue as the dispatcher builds it at start-up: the prototype session and
// map, the two library trees, the optional types, and the installed plug-ins listed by maker
// and handed to the interface in pieces (fabricated plug-in lists, and a real LV2 scan).

#include "engine/dispatcher/DispatcherCoreFixture.h"

#include "base/ArrayList.h"
#include "base/BaseFixture.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "engine/AllLayers.h"
#include "engine/dispatcher/CatalogueRows.h"
#include "event/PropertyChangedMessage.h"
#include "model/device/CadmoObjectRegistrar.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/StandardModule.h"
#include "model/session/Group.h"
#include "model/session/Session.h"
#include "module/ModuleTypes.h"
#include "module/Placeholder.h"
#include "module/audio/AudioUnitMeta.h"
#include "module/audio/CvInterfaceAu.h"
#include "module/audio/DlsSynth.h"
#include "module/audio/GenericAuModule.h"
#include "plat/UserDefaults.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace ostrel_engine_test {
namespace {

using namespace ostrel_base;
using ostrel_model::AudioComponentDescription;
using ostrel_model::AudioUnitMeta;
using ostrel_model::CatalogueRow;
using ostrel_model::Dispatcher;

// One message of the plug-in folders as the interface receives it.
struct TreePiece {
    // The plug-in folder test expects 6035 for synth pieces and 6036 for effect pieces.
    uint32_t propertyId = 0;
    EntityId source;
    bool hasArg = false;
    std::string maker;
    // Counts the leaves of this message only: a maker with 120 units arrives as pieces of 50, 50
    // and 20.
    uint32_t leaves = 0;
};

// The interface domain (9): records the plug-in folder messages that reach its entity.
class TreeDomain : public ostrel_model::CadmoDomain {
public:
    // The domain number 9 is the one the folder test puts into the sender id of its commands, so
    // the answers reach this domain.
    static TreeDomain* make(MemoryManager* mm)
    {
        auto* d = Object::construct<TreeDomain>(nullptr);
        d->memoryManager = mm;
        d->initDomain(9, 0);
        return d;
    }
    void handleEvent(Event* event, uint64_t*, uint64_t*) override
    {
        // Events of other classes are dropped without a trace, so pieces holds property changes
        // only.
        auto* m = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event);
        if (!m)
            return;
        TreePiece piece;
        piece.propertyId = m->getPropertyId();
        piece.source = m->getSource();
        piece.hasArg = m->getArgObject() != nullptr;
        auto* list = dynamic_cast<ArrayList*>(m->getValueObject());
        // Exactly one folder per message is accepted. With two, folder stays null and the piece
        // keeps an empty maker and 0 leaves, which a comparison with the expected pieces then
        // shows.
        auto* folder = list && list->size() == 1 ? dynamic_cast<HashMap*>(list->get(0)) : nullptr;
        if (folder) {
            // The name is looked up under 0 and the children under 3. Fresh Integers serve as keys
            // because the dispatcher's own key objects stay with its catalogue.
            Integer* name = Integer::create(MM(), 0);
            Integer* children = Integer::create(MM(), 3);
            if (auto* s = dynamic_cast<String*>(folder->get(name)))
                piece.maker = s->getChars();
            if (auto* l = dynamic_cast<ArrayList*>(folder->get(children)))
                piece.leaves = l->size();
        }
        // A piece is recorded even when its value was not a folder, so an unexpected message
        // changes the count instead of vanishing.
        pieces.push_back(piece);
    }
    std::vector<TreePiece> pieces;
};

// True for a folder too; the real scan test asks it about the plug-in folder.
bool catalogueExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// SetUp stops short of readLibrary. Each test first hands over its plug-in lists or empties the
// log, and then reads the library itself, because the plug-in folders are built during that
// reading.
class DispatcherCatalogueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ostrel_model::installAllLayers();
        dut.bind();
        dut.d->setLogLevel(kLogPlain);
        registrar = ostrel_model::CadmoObjectRegistrar::create(dut.mm);
        registrar->retain();
        registrar->registerAll(0);
        dut.d->addObjectMetas(registrar->getMetas());
        // A key left over from an earlier test would bring optional types into the catalogue and
        // change what these tests find.
        for (const char* key : kOptionalKeys)
            ostrel_plat::UserDefaults::standard().remove(key);
    }
    void TearDown() override
    {
        for (const char* key : kOptionalKeys)
            ostrel_plat::UserDefaults::standard().remove(key);
        // Only tests that called connectInterface have a second domain. It is made current while
        // it disconnects, empties its pool and is destroyed. No domain is current when its manager
        // goes, and the manager goes last because the domain was built on it.
        if (ui) {
            Domain::setCurrentDomain(ui);
            ui->disconnectAsPrimaryToDomain(dut.d);
            ui->drainAutoreleasePool();
            ui->destroy();
            Domain::setCurrentDomain(nullptr);
            uiMm->destroy();
        }
        dut.bind();
        // Takes back the fabricated lists while the dispatcher's domain is bound and before the
        // registrar is released.
        dut.d->setAuMetasForTest(nullptr, nullptr);
        registrar->release();
    }

    // A list of units (retained by the dispatcher once handed over): {maker, name} each.
    ArrayList* units(const std::vector<std::pair<std::string, std::string>>& list, uint32_t type)
    {
        dut.bind();
        // One more than the number of units, so the requested capacity is never 0 for an empty
        // list.
        ArrayList* out = ArrayList::create(dut.mm, uint32_t(list.size() + 1));
        uint32_t sub = 0;
        for (const auto& [maker, name] : list) {
            AudioUnitMeta* unit = AudioUnitMeta::create(dut.mm);
            AudioComponentDescription d;
            d.componentType = type;
            // The subtype grows by one per unit (the first adds 0, the sixth 5), so units of one
            // list get different component descriptions even with equal names.
            d.componentSubType = fourCC("s000") + sub++;
            // All units share one manufacturer code, so the folders in these tests can only be
            // told apart by the manufacturer name.
            d.componentManufacturer = fourCC("Mkr0");
            unit->setComponentDescription(d);
            unit->setManufacturerName(String::create(dut.mm, maker.c_str()));
            unit->setAuName(String::create(dut.mm, name.c_str()));
            out->add(unit);
        }
        return out;
    }

    void connectInterface()
    {
        // The interface's manager and domain are made with no domain current. The connection is
        // then made from the interface's side with that domain current, and the dispatcher is
        // bound again at the end so the test can go on with it.
        Domain::setCurrentDomain(nullptr);
        uiMm = newManager(1u << 20);
        ui = TreeDomain::make(uiMm);
        Domain::setCurrentDomain(ui);
        ui->connectAsPrimaryToDomain(dut.d, 0, 0);
        ui->drainAutoreleasePool();
        dut.bind();
    }

    // The dispatcher's outbound lists to the interface, and its cycle there.
    void deliver()
    {
        // The order matters: flush passes on what the dispatcher has queued, and only then does
        // the interface have events to process. The other way round, pieces would stay empty.
        dut.flush();
        Domain::setCurrentDomain(ui);
        ui->processInboundEvents();
        ui->drainAutoreleasePool();
        dut.bind();
    }

    // Returns the dispatcher's own key object for a kNode number, so the key tests can compare
    // identity as well as look things up.
    Integer* key(uint32_t k) { return dut.d->getNodeKey(k); }
    // A null node, a missing entry and an entry of another class all give null, which lets callers
    // chain lookups without a check at each step.
    String* text(HashMap* node, uint32_t k) { return node ? dynamic_cast<String*>(node->get(key(k))) : nullptr; }
    std::string name(HashMap* node)
    {
        String* s = text(node, Dispatcher::kNodeName);
        return s ? s->getChars() : "<none>";
    }
    ArrayList* children(HashMap* node)
    {
        return node ? dynamic_cast<ArrayList*>(node->get(key(Dispatcher::kNodeChildren))) : nullptr;
    }
    std::vector<std::string> names(ArrayList* list)
    {
        std::vector<std::string> out;
        for (uint32_t i = 0; list && i < list->size(); ++i)
            out.push_back(name(dynamic_cast<HashMap*>(list->get(i))));
        return out;
    }
    // Tree 0 is "Standard" and tree 1 is "Advanced". The roots are there only after readLibrary.
    HashMap* root(uint32_t index) { return dynamic_cast<HashMap*>(dut.d->getCatalogueRoots()->get(index)); }
    // Searches the direct children of the root only and returns the first with that title, or null
    // when the tree lacks the folder.
    HashMap* folder(uint32_t tree, const char* title)
    {
        ArrayList* list = children(root(tree));
        for (uint32_t i = 0; list && i < list->size(); ++i) {
            auto* node = dynamic_cast<HashMap*>(list->get(i));
            if (name(node) == title)
                return node;
        }
        return nullptr;
    }
    // Every identifier with a leaf anywhere under `node`.
    void leafRefs(HashMap* node, std::set<std::string>* out)
    {
        // Walks the tree depth first. A node without a child list ends the recursion, since
        // children returns null for it, and the set merges a type that appears in several places.
        if (String* ref = text(node, Dispatcher::kNodeRefStr))
            out->insert(ref->getChars());
        ArrayList* list = children(node);
        for (uint32_t i = 0; list && i < list->size(); ++i)
            leafRefs(dynamic_cast<HashMap*>(list->get(i)), out);
    }

    static constexpr const char* kOptionalKeys[] = {"EnablePhraseSeq", "EnableAudioPlugs2", "EnableExtras",
                                                    "EnableCustomPanel"};
    // This order is expected three times: in the table's rows, in the prototype session's groups
    // and in the Advanced tree. Position 3, "CV Processing", is the group that two tests address
    // by number.
    static constexpr const char* kCategories[] = {
        "Note Sequencer", "CV Sequencer",    "CV Gen",       "CV Processing",   "MIDI Gen",     "MIDI Processing",
        "Audio Synths",   "Audio Processing", "AudioUnit Synth", "AudioUnit FX", "Input/Output", "Miscellaneous"};

    ostrel_test::ScopedHome home;
    ostrel_test::LogCapture logs;
    DispatcherUnderTest dut;
    ostrel_model::CadmoObjectRegistrar* registrar = nullptr;
    MemoryManager* uiMm = nullptr;
    TreeDomain* ui = nullptr;
};

// --- the catalogue table ---

TEST_F(DispatcherCatalogueTest, TheTableHoldsEveryTypeOnceInCategoryOrder)
{
    const ostrel_model::CatalogueRowList rows = ostrel_model::catalogueRows();
    std::vector<std::string> categories;
    std::set<std::string> refs;
    size_t typeRows = 0;
    for (size_t i = 0; i < rows.count; ++i) {
        const CatalogueRow& row = rows.rows[i];
        // A category is noted whenever it differs from the one before. Rows in the order A, A, B,
        // A would give A, B, A, so a category split into two runs fails the comparison below.
        if (categories.empty() || categories.back() != row.category)
            categories.push_back(row.category);
        // A row without an identifier still counts for the category order above, but not as a
        // type.
        if (!row.refStr)
            continue;
        ++typeRows;
        // insert reports false in second when the identifier is already in the set.
        EXPECT_TRUE(refs.insert(row.refStr).second) << row.refStr << " twice";
        EXPECT_NE(row.label, nullptr) << row.refStr;
    }
    EXPECT_EQ(categories, std::vector<std::string>(std::begin(kCategories), std::end(kCategories)))
        << "each category is one run of rows";
    // The terms add up to 89 rows with an identifier. Adding or removing a type in the table means
    // changing this sum.
    EXPECT_EQ(typeRows, 8u + 5 + 7 + 21 + 7 + 8 + 5 + 18 + 7 + 3);
}

// The one-LFO and two-LFO prototypes are two registrations of the dual LFO's class, each
// with a definition of its own; only the one-LFO row asks for the definition changes.
TEST_F(DispatcherCatalogueTest, LfoAndDualLfoAreSeparateRowsOfOneClass)
{
    const ostrel_model::CatalogueRowList rows = ostrel_model::catalogueRows();
    const CatalogueRow* lfo = nullptr;
    const CatalogueRow* dual = nullptr;
    for (size_t i = 0; i < rows.count; ++i) {
        // refStr may be null in this table, so it is tested before strcmp reads it.
        if (rows.rows[i].refStr && std::strcmp(rows.rows[i].refStr, "Ostl_Lfo") == 0)
            lfo = &rows.rows[i];
        if (rows.rows[i].refStr && std::strcmp(rows.rows[i].refStr, "Ostl_DualLfo") == 0)
            dual = &rows.rows[i];
    }
    ASSERT_TRUE(lfo && dual);
    EXPECT_STREQ(lfo->label, "LFO");
    EXPECT_STREQ(dual->label, "Dual LFO");
    // The row keeps its own identifier but is built by the factory of the other one.
    EXPECT_STREQ(lfo->factoryRefStr, "Ostl_DualLfo");
    EXPECT_TRUE(lfo->flags & CatalogueRow::kSingleLfo);
    EXPECT_FALSE(dual->flags & CatalogueRow::kSingleLfo);
    // Both pointers lead into the same array, so the smaller address is the earlier row.
    EXPECT_LT(lfo, dual) << "the sine table is filled before the first LFO row";
    EXPECT_TRUE(lfo->flags & CatalogueRow::kSineTable);

    // The checks above need only the table. The ones below need the class itself, so they are
    // skipped while no such module type is found.
    if (!ostrel_module::findModuleType("Ostl_DualLfo"))
        GTEST_SKIP() << "the dual LFO module type does not exist yet";
    dut.bind();
    dut.d->readLibrary();
    auto* lfoMeta = dut.d->lookupModuleMetaByRef(String::create(dut.mm, "Ostl_Lfo"));
    auto* dualMeta = dut.d->lookupModuleMetaByRef(String::create(dut.mm, "Ostl_DualLfo"));
    ASSERT_TRUE(lfoMeta && dualMeta);
    // Two separate objects are required: with a shared definition, renaming it for the single LFO
    // would rename the dual one as well.
    EXPECT_NE(lfoMeta, dualMeta);
    EXPECT_TRUE(lfoMeta->getName()->equalsCString("LFO"));
    EXPECT_FALSE(dualMeta->getName()->equalsCString("LFO"));
}

// The drum sequencer's eight track notes (key plus twelve times the octave) are the drum
// kit's eight part notes, in the same order: a new stack's sequencer plays its kit.
TEST_F(DispatcherCatalogueTest, DrumSeqTrackNotesAreTheDrumKitPartNotes)
{
    const ostrel_model::ProtoSettingList list = ostrel_model::protoSettings();
    // The arrays start at zero, so a setting absent from the list shows up as a wrong note below,
    // for instance 0 instead of 36 for the first track.
    int keys[8] = {}, octaves[8] = {}, low[8] = {}, high[8] = {};
    for (size_t i = 0; i < list.count; ++i) {
        const ostrel_model::ProtoSetting& s = list.settings[i];
        ASSERT_LE(s.index, s.lastIndex);
        const int v = int(s.value);
        // The test index < 8 keeps the write inside the arrays, whatever other indices the list
        // holds.
        if (std::strcmp(s.refStr, "Ostl_DrumSeq") == 0 && s.paramId == 36 && s.index < 8)
            keys[s.index] = v;
        if (std::strcmp(s.refStr, "Ostl_DrumSeq") == 0 && s.paramId == 37 && s.index < 8)
            octaves[s.index] = v;
        if (std::strcmp(s.refStr, "Ostl_DrumKit") == 0 && s.paramId == 404 && s.index < 8)
            low[s.index] = v;
        if (std::strcmp(s.refStr, "Ostl_DrumKit") == 0 && s.paramId == 405 && s.index < 8)
            high[s.index] = v;
    }
    const int notes[8] = {36, 40, 45, 48, 42, 46, 49, 56};
    for (int t = 0; t < 8; ++t) {
        // For example, key 4 with octave 3 gives 4 + 12 * 3 = 40, the second note of the table.
        EXPECT_EQ(keys[t] + 12 * octaves[t], notes[t]) << "track " << t;
        // The low and high settings must both equal the track's note, so each part covers a single
        // note.
        EXPECT_EQ(low[t], notes[t]) << "part " << t;
        EXPECT_EQ(high[t], notes[t]) << "part " << t;
    }
}

TEST_F(DispatcherCatalogueTest, RegisteringAnIdentifierTwiceKeepsTheLaterPrototype)
{
    dut.bind();
    dut.d->readLibrary();
    // The library is read first because the prototype session and its groups come from that
    // reading.
    ostrel_model::Group* group = dut.d->getProtoSession()->getGroupAt(3);
    ArrayList* tree = ArrayList::create(dut.mm, 4);
    auto* a = ostrel_module::Placeholder::create(dut.mm);
    auto* b = ostrel_module::Placeholder::create(dut.mm);
    String* ref = String::create(dut.mm, "Ostl_Twice");
    // Both registrations use the same identifier. They differ in module, definition and label, and
    // only the first passes a tree list, so each later check can tell which one left its mark.
    dut.d->registerModule(a, ostrel_module::Placeholder::createModuleMeta(dut.mm), ref,
                          String::create(dut.mm, "First"), group, tree);
    dut.d->registerModule(b, ostrel_module::Placeholder::createModuleMeta(dut.mm), ref,
                          String::create(dut.mm, "Second"), group, nullptr);
    EXPECT_EQ(dut.d->getProtoModule(ref), b);
    EXPECT_EQ(dut.d->lookupModuleMetaByRef(ref), b->getModuleMeta());
    // The identifier appears nowhere in the creation of the definition, so it can only have been
    // put there by the registration.
    EXPECT_TRUE(b->getModuleMeta()->getRefStr()->equalsCString("Ostl_Twice"));
    ASSERT_EQ(tree->size(), 1u) << "a null tree list adds no leaf";
    auto* leaf = dynamic_cast<HashMap*>(tree->get(0));
    EXPECT_EQ(leaf->size(), 3u) << "name, kind and identifier";
    // The leaf still shows the first label although the identifier now leads to the second module:
    // replacing a prototype does not touch a leaf made earlier.
    EXPECT_EQ(name(leaf), "First");
    EXPECT_EQ(dynamic_cast<Integer*>(leaf->get(key(Dispatcher::kNodeKind)))->getValue(), 0);
    EXPECT_STREQ(text(leaf, Dispatcher::kNodeRefStr)->getChars(), "Ostl_Twice");
}

TEST_F(DispatcherCatalogueTest, PropertyChangesReachOnlyEnginesOfTheFurtherRange)
{
    dut.bind();
    // Two peers that differ in their domain number, 20 and 2, show where the range of receiving
    // engines begins and who is left out.
    Peer engine20(20, dut.d);
    Peer engine2(2, dut.d);
    dut.bind();
    Integer* value = Integer::create(dut.mm, 7);
    logs.take();
    dut.d->notifyAllAuEnginesOfPropertyChange(6099, value);
    EXPECT_NE(logs.take().find("Dispatcher.notifyAllAuEnginesOfPropertyChange, propId: 6099"), std::string::npos);
    // The notification leaves the dispatcher with the flush; the peers must run their cycles after
    // it to receive anything.
    dut.flush();
    engine20.cycle();
    engine2.cycle();
    ASSERT_EQ(engine20.received().size(), 1u);
    EXPECT_EQ(engine20.received()[0].type, 3004u);
    EXPECT_EQ(engine20.received()[0].source, ostrel_model::CadmoDomain::kHubEid);
    EXPECT_TRUE(engine2.received().empty()) << "the application's engine (2) is outside the range";
    // The peers are destroyed on leaving the test, after this line, so the dispatcher's domain is
    // bound while that happens.
    dut.bind();
}

// --- the prototype session, the map and the trees ---

TEST_F(DispatcherCatalogueTest, TheProtoSessionHasAGroupPerCategoryAndThePlaceholderIsCatalogued)
{
    dut.bind();
    dut.d->readLibrary();
    ostrel_model::Session* session = dut.d->getProtoSession();
    ASSERT_NE(session, nullptr);
    EXPECT_TRUE(session->getName()->equalsCString("ProtoSession"));
    std::vector<std::string> groups;
    for (uint32_t i = 0; i < session->getGroups()->size(); ++i)
        groups.push_back(session->getGroupAt(i)->getName()->getChars());
    // Equality with the table also fixes the positions, which the lookup of group 3 below relies
    // on.
    EXPECT_EQ(groups, std::vector<std::string>(std::begin(kCategories), std::end(kCategories)));

    String* ref = String::create(dut.mm, "Ostl_Placeholder");
    ostrel_model::Module* proto = dut.d->getProtoModule(ref);
    ASSERT_NE(proto, nullptr);
    auto* placeholder = ostrel_module::Placeholder::cast(proto);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_TRUE(placeholder->getName()->equalsCString("Placeholder")) << "named by its library label";
    EXPECT_TRUE(placeholder->getRefStr()->equalsCString("Ostl_Placeholder"));
    // The texts are equal but the objects must differ, so this compares pointers.
    EXPECT_NE(placeholder->getRefStr(), dut.d->lookupModuleMetaByRef(ref)->getRefStr()) << "its own copy";
    EXPECT_EQ(placeholder->getModuleMeta(), dut.d->lookupModuleMetaByRef(ref));
    ostrel_model::Group* cvProcessing = session->getGroupAt(3);
    // Must hold before size() - 1 is used as an index: with 0 modules the unsigned subtraction
    // would wrap to a huge position.
    ASSERT_GT(cvProcessing->getModules()->size(), 0u);
    EXPECT_EQ(cvProcessing->getModules()->get(cvProcessing->getModules()->size() - 1), proto)
        << "the last module of its category group";

    // This definition can be looked up by its ref and carries a name of its own, while an
    // identifier that was not registered gives a null prototype below.
    auto* blank = dut.d->lookupModuleMetaByRef(String::create(dut.mm, "Ostl_Blank"));
    ASSERT_NE(blank, nullptr);
    EXPECT_TRUE(blank->getName()->equalsCString("000 Unknown"));
    EXPECT_EQ(dut.d->getProtoModule(String::create(dut.mm, "Ostl_Nothing")), nullptr);
}

TEST_F(DispatcherCatalogueTest, TheTreesHoldTheirFoldersAndHiddenTypesHaveNoLeaf)
{
    dut.bind();
    // The two lists are empty but not null. That is enough for the Standard tree to get its
    // "AudioUnit Synth" folder; the next test shows the tree without a list.
    dut.d->setAuMetasForTest(ArrayList::create(dut.mm, 4), ArrayList::create(dut.mm, 4));
    dut.d->readLibrary();
    ASSERT_EQ(dut.d->getCatalogueRoots()->size(), 2u);
    EXPECT_EQ(name(root(0)), "Standard");
    EXPECT_EQ(name(root(1)), "Advanced");
    EXPECT_EQ(names(children(root(0))),
              (std::vector<std::string>{"Note Sequencer", "Audio Synths", "Audio Processing", "AudioUnit Synth",
                                        "AudioUnit FX", "Miscellaneous"}));
    EXPECT_EQ(names(children(root(1))), std::vector<std::string>(std::begin(kCategories), std::end(kCategories)));
    // Folders of the same title in the two trees must be different objects, so a change to one
    // does not show in the other.
    EXPECT_NE(folder(0, "Note Sequencer"), folder(1, "Note Sequencer")) << "the Standard tree holds copies";

    std::set<std::string> refs;
    // Both trees are collected into one set, so a leaf in either of them would be found.
    leafRefs(root(0), &refs);
    leafRefs(root(1), &refs);
    EXPECT_EQ(refs.count("Ostl_Placeholder"), 0u) << "creatable by identifier only";
    EXPECT_NE(dut.d->getProtoModule(String::create(dut.mm, "Ostl_Placeholder")), nullptr);
}

TEST_F(DispatcherCatalogueTest, WithoutAnInstrumentListTheSynthFolderStaysOutOfTheStandardTree)
{
    dut.bind();
    // No lists were handed over here, so the dispatcher has no instrument list when it builds the
    // trees.
    dut.d->readLibrary();
    EXPECT_EQ(names(children(root(0))),
              (std::vector<std::string>{"Note Sequencer", "Audio Synths", "Audio Processing", "AudioUnit FX",
                                        "Miscellaneous"}));
    EXPECT_NE(folder(1, "AudioUnit Synth"), nullptr) << "the Advanced tree keeps its empty folder";
}

TEST_F(DispatcherCatalogueTest, ARowWithoutModuleTypeIsSkippedWithALogLine)
{
    dut.bind();
    // Drops what was logged during the set-up, so the text searched below comes from this one
    // reading.
    logs.take();
    dut.d->readLibrary();
    const std::string text = logs.take();
    EXPECT_NE(text.find("Dispatcher::readLibrary"), std::string::npos);
    const ostrel_model::CatalogueRowList rows = ostrel_model::catalogueRows();
    for (size_t i = 0; i < rows.count; ++i) {
        const CatalogueRow& row = rows.rows[i];
        // Rows with a preference key depend on a user default and not only on the module type, so
        // the test of the optional types covers them.
        if (!row.refStr || row.prefKey)
            continue;
        // A row without a factory of its own is built from its identifier. The "Ostl_Lfo" row, for
        // instance, looks for the type "Ostl_DualLfo".
        const char* factory = row.factoryRefStr ? row.factoryRefStr : row.refStr;
        const bool built = ostrel_module::findModuleType(factory) != nullptr;
        String* ref = String::create(dut.mm, row.refStr);
        // The two checks are opposites: a row has a prototype exactly when its type was found, and
        // a skip line exactly when it was not. A row that fails silently breaks the second one.
        EXPECT_EQ(dut.d->getProtoModule(ref) != nullptr, built) << row.refStr;
        const std::string line = std::string("no module type ") + factory + " yet; " + row.refStr;
        EXPECT_EQ(text.find(line) != std::string::npos, !built) << line;
    }
}

// An optional type is catalogued only when its default reads exactly "YES". The skip line of
// a type not built yet shows whether the catalogue tried it.
TEST_F(DispatcherCatalogueTest, OptionalTypesNeedTheirDefaultToReadYES)
{
    struct Case {
        const char* stored; // null: the key is absent
        bool tried;
    };
    // The lower-case entry shows that the comparison minds the case, and the null one that a
    // missing key counts as off.
    const Case cases[] = {{"YES", true}, {"yes", false}, {"NO", false}, {nullptr, false}};
    for (const Case& c : cases) {
        // Each case gets a dispatcher of its own, because prototypes catalogued in the "YES" case
        // would otherwise still be found in the later ones.
        DispatcherUnderTest local;
        local.bind();
        local.d->setLogLevel(kLogPlain);
        auto& defaults = ostrel_plat::UserDefaults::standard();
        for (const char* key : kOptionalKeys)
            defaults.remove(key);
        if (c.stored)
            defaults.setString("EnableExtras", c.stored);
        logs.take();
        local.d->readLibrary();
        const std::string text = logs.take();
        const std::string stored = c.stored ? c.stored : "<absent>";
        for (const char* ref : {"Ostl_LpFilter", "Ostl_SineOsc"}) {
            const bool built = ostrel_module::findModuleType(ref) != nullptr;
            // A type counts as tried if it left a skip line or has a prototype, so the test holds
            // whether or not the type is built. The space after the identifier stops it from
            // matching a longer one that begins the same way.
            const bool tried = text.find(std::string("; ") + ref + " ") != std::string::npos ||
                               local.d->getProtoModule(String::create(local.mm, ref)) != nullptr;
            EXPECT_EQ(tried, c.tried) << ref << " with " << stored << (built ? " (built)" : "");
        }
        // These optional types must leave no skip line whatever EnableExtras holds; their own keys
        // were removed above.
        for (const char* ref : {"Ostl_PhraseSeq", "Ostl_WaveOscil", "Ostl_CustomPanel"})
            EXPECT_EQ(text.find(std::string("; ") + ref + " "), std::string::npos) << ref << " with " << stored;
        defaults.remove("EnableExtras");
    }
}

// --- installed plug-ins ---

TEST_F(DispatcherCatalogueTest, MakersAreFoldersInByteOrderAndUnitsKeepListOrder)
{
    dut.bind();
    // The makers are given out of order, and two of them have a second unit further down the list,
    // so both the sorting of folders and the order within a folder are put to the test.
    ArrayList* synths = units({{"b", "b1"}, {"A", "A1"}, {"a", "a1"}, {"Zeta", "Z1"}, {"A", "A2"}, {"b", "b2"}},
                              AudioUnitMeta::kTypeInstrument);
    ArrayList* effects = units({{"fx", "plain"}, {"fx", "takes MIDI"}}, AudioUnitMeta::kTypeEffect);
    // The description is a copy, so the changed type has to be set back into the unit. The effect
    // list then holds one plain effect and one music effect.
    auto desc = AudioUnitMeta::cast(effects->get(1))->getComponentDescription();
    desc.componentType = AudioUnitMeta::kTypeMusicEffect;
    AudioUnitMeta::cast(effects->get(1))->setComponentDescription(desc);
    dut.d->setAuMetasForTest(synths, effects);
    dut.d->readLibrary();

    for (uint32_t tree : {0u, 1u}) {
        HashMap* synthFolder = folder(tree, "AudioUnit Synth");
        ASSERT_NE(synthFolder, nullptr);
        // Byte order puts capitals before small letters, so "Zeta" comes before "a"; an order that
        // ignores case would give A, a, b, Zeta.
        EXPECT_EQ(names(children(synthFolder)), (std::vector<std::string>{"A", "Zeta", "a", "b"})) << tree;
    }
    HashMap* makerA = dynamic_cast<HashMap*>(children(folder(0, "AudioUnit Synth"))->get(0));
    EXPECT_EQ(names(children(makerA)), (std::vector<std::string>{"A1", "A2"}));
    auto* leaf = dynamic_cast<HashMap*>(children(makerA)->get(1));
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->size(), 5u) << "name, kind, identifier, unit name and maker";
    // Position 4 of the given list is the pair "A", "A2", the second unit of maker A.
    EXPECT_STREQ(text(leaf, Dispatcher::kNodeRefStr)->getChars(),
                 AudioUnitMeta::cast(synths->get(4))->refString()->getChars());
    EXPECT_STREQ(text(leaf, Dispatcher::kNodeAuName)->getChars(), "A2");
    EXPECT_STREQ(text(leaf, Dispatcher::kNodeAuMaker)->getChars(), "A");

    // units() sets no kind flags itself, so they must follow from each unit's component type. A
    // music effect carries the effect flag as well as its own.
    EXPECT_EQ(AudioUnitMeta::cast(synths->get(0))->getKindFlags(), AudioUnitMeta::kKindInstrument);
    EXPECT_EQ(AudioUnitMeta::cast(effects->get(0))->getKindFlags(), AudioUnitMeta::kKindEffect);
    EXPECT_EQ(AudioUnitMeta::cast(effects->get(1))->getKindFlags(),
              AudioUnitMeta::kKindEffect | AudioUnitMeta::kKindMusicEffect);
}

// The pool is emptied around every unit, so a long list leaves no pile of temporaries.
TEST_F(DispatcherCatalogueTest, ALongPluginListLeavesNoTemporariesInThePool)
{
    dut.bind();
    // The remainder by 7 spreads the units over seven makers, so units 0, 7 and 14 share "Maker
    // 0". Both readings therefore have the same number of folders and differ only in the units.
    auto makers = [](int count) {
        std::vector<std::pair<std::string, std::string>> list;
        for (int i = 0; i < count; ++i)
            list.push_back({"Maker " + std::to_string(i % 7), "Unit " + std::to_string(i)});
        return list;
    };
    // The rows after the plug-in folders (the input/output and other module types) leave
    // their own temporaries, whatever the plug-in list: a reading with 7 units (one per maker)
    // measures them, and a reading with 300 may add only what its longer folder holds.
    dut.d->setAuMetasForTest(ArrayList::create(dut.mm, 4), units(makers(7), AudioUnitMeta::kTypeEffect));
    dut.d->readLibrary();
    // This is the base figure: what a reading leaves in the pool when each maker has one unit.
    const uint32_t few = dut.d->getAutoreleasePoolSize();
    // Emptied so that the second measurement does not include the temporaries of the first.
    dut.d->drainAutoreleasePool();
    // The effects come last, so nothing empties the pool between them and the end.
    dut.d->setAuMetasForTest(ArrayList::create(dut.mm, 4), units(makers(300), AudioUnitMeta::kTypeEffect));
    dut.d->readLibrary();
    // Still seven makers, so the extra objects counted below belong to units and not to folders.
    EXPECT_EQ(children(folder(0, "AudioUnit FX"))->size(), 7u);
    // What the longer list adds is the Standard tree's copy of the folder, made after the last
    // unit: six objects per leaf (map, four values and the kind). The temporaries of
    // registering 293 more units would add thousands more.
    const uint32_t copyObjects = 6 * (300 - 7);
    // The copy accounts for 6 * 293 = 1758 objects. The further 100 are slack for small
    // differences between the two readings.
    EXPECT_LT(dut.d->getAutoreleasePoolSize(), few + copyObjects + 100);
}

// Every installed unit is a module type of its own: a plug-in module prototype holding the
// unit's meta, registered under the unit's reference string.
TEST_F(DispatcherCatalogueTest, EveryUnitGetsAPluginModulePrototypeUnderItsReferenceString)
{
    dut.bind();
    dut.d->setAuMetasForTest(units({{"Maker", "Synth"}}, AudioUnitMeta::kTypeInstrument),
                             units({{"Maker", "Fx"}, {"Other", "Delay"}}, AudioUnitMeta::kTypeEffect));
    dut.d->readLibrary();
    // Counts the units that were really checked. Without the comparison with 3 at the end, two
    // empty lists would pass without a single check.
    uint32_t seen = 0;
    for (ArrayList* list : {dut.d->getAuInstrumentMetas(), dut.d->getAuEffectMetas()})
        for (uint32_t i = 0; i < list->size(); ++i, ++seen) {
            auto* unit = dynamic_cast<AudioUnitMeta*>(list->get(i));
            String* ref = unit->refString();
            SCOPED_TRACE(ref->getChars());
            auto* proto = dynamic_cast<ostrel_module::GenericAuModule*>(dut.d->getProtoModule(ref));
            ASSERT_NE(proto, nullptr);
            ASSERT_NE(proto->getAuMeta(), nullptr);
            // Compared by reference string, so the prototype need not hold the very same meta
            // object as the list.
            EXPECT_STREQ(proto->getAuMeta()->refString()->getChars(), ref->getChars());
            ASSERT_NE(proto->getModuleMeta(), nullptr);
            EXPECT_STREQ(proto->getModuleMeta()->getRefCStr(), ref->getChars());
            EXPECT_STREQ(proto->getModuleMeta()->getNameCStr(), "Audio Unit");
        }
    EXPECT_EQ(seen, 3u);
}

// The General MIDI synth is offered as "DLS Synth" and the CV interface units (here as the scan
// lists the plug-ins the alias list names) as their own types, the voice controller twice.
TEST_F(DispatcherCatalogueTest, TheDlsSynthAndTheCvInterfaceUnitsGetTheirOwnTypes)
{
    dut.bind();
    // The codes are taken as const auto&, which keeps each literal's array type on its way to
    // fourCC.
    auto unitOf = [&](uint32_t type, const auto& sub, const auto& maker) {
        AudioUnitMeta* unit = AudioUnitMeta::create(dut.mm);
        unit->setComponentDescription({type, fourCC(sub), fourCC(maker), 0, 0});
        // Every unit gets the same full name, so the names expected below, such as "Volta", cannot
        // have come from the unit itself.
        unit->setNamesFromFullName(String::create(dut.mm, "Test Maker: Unit"));
        return unit;
    };
    ArrayList* synths = ArrayList::create(dut.mm, 4);
    synths->add(unitOf(AudioUnitMeta::kTypeInstrument, "dls ", "appl"));
    synths->add(unitOf(AudioUnitMeta::kTypeInstrument, "SWvc", "ExSl"));
    synths->add(unitOf(AudioUnitMeta::kTypeInstrument, "Volt", "Motu"));
    ArrayList* effects = ArrayList::create(dut.mm, 4);
    effects->add(unitOf(AudioUnitMeta::kTypeMusicEffect, "SWdc", "ExSl"));
    dut.d->setAuMetasForTest(synths, effects);
    dut.d->readLibrary();
    auto* dls = dynamic_cast<ostrel_module::DlsSynth*>(dut.d->getProtoModule(String::create(dut.mm, "Ostl_DlsSynth")));
    ASSERT_NE(dls, nullptr);
    EXPECT_STREQ(dls->getModuleMeta()->getNameCStr(), "DLS Synth");
    // The reference string joins type, subtype and maker with underscores. The subtype "dls "
    // keeps its trailing space, so the space before the underscore belongs to the identifier.
    EXPECT_STREQ(dls->getAuMeta()->refString()->getChars(), "aumu_dls _appl");
    EXPECT_EQ(dut.d->getProtoModule(String::create(dut.mm, "aumu_dls _appl")), nullptr) << "not a generic one too";
    struct Case {
        const char* typeId;
        const char* name;
        uint32_t inputs;
        uint32_t mode;
    };
    // Three units give four types here. The voice controller appears under its plain reference
    // string with output mode 0, and again with "_AC" appended and output mode 1.
    for (const Case& c : {Case{"aumu_SWvc_ExSl", "Silent Way Voice Controller", 4, 0},
                          Case{"aumu_SWvc_ExSl_AC", "Silent Way Voice Controller", 4, 1},
                          Case{"aumu_Volt_Motu", "Volta", 24, 0}, Case{"aumf_SWdc_ExSl", "Silent Way DC", 4, 0}}) {
        SCOPED_TRACE(c.typeId);
        auto* proto = dynamic_cast<ostrel_module::CvInterfaceAu*>(dut.d->getProtoModule(String::create(dut.mm, c.typeId)));
        ASSERT_NE(proto, nullptr);
        EXPECT_STREQ(proto->getModuleMeta()->getNameCStr(), c.name);
        ASSERT_NE(proto->getCvInParams(), nullptr);
        EXPECT_EQ(proto->getCvInParams()->size(), c.inputs);
        EXPECT_EQ(proto->getOutputMode(), c.mode);
    }
}

TEST_F(DispatcherCatalogueTest, ChunksHoldThreeMakersFromThreeTimesTheChunkNumber)
{
    dut.bind();
    std::vector<std::pair<std::string, std::string>> list;
    // Eight makers, A to H, with one unit each. Eight is not a multiple of three, so the last
    // chunk is a short one.
    for (char c = 'A'; c < 'A' + 8; ++c)
        list.push_back({std::string(1, c), "unit"});
    dut.d->setAuMetasForTest(units(list, AudioUnitMeta::kTypeInstrument), units(list, AudioUnitMeta::kTypeEffect));
    dut.d->readLibrary();

    struct Case {
        int32_t chunk;
        std::vector<std::string> makers;
    };
    // Chunk n starts at maker 3 * n. Chunk 2 covers positions 6 to 8, of which only G and H exist,
    // and chunk 3 starts at 9, past the end. INT32_MAX times three does not fit into 32 bits, and
    // a negative chunk starts before the list; both must give an empty list.
    const Case cases[] = {
        {0, {"A", "B", "C"}}, {2, {"G", "H"}}, {3, {}}, {-1, {}}, {INT32_MAX, {}},
    };
    for (const Case& c : cases) {
        Integer* n = Integer::create(dut.mm, c.chunk);
        auto* synths = dynamic_cast<ArrayList*>(dut.d->getProperty(Dispatcher::kPropAuSynthChunk, n));
        auto* effects = dynamic_cast<ArrayList*>(dut.d->getProperty(Dispatcher::kPropAuEffectChunk, n));
        // A chunk outside the list is still answered with a list; null would fail here.
        ASSERT_TRUE(synths && effects) << c.chunk;
        EXPECT_EQ(names(synths), c.makers) << "6015, chunk " << c.chunk;
        EXPECT_EQ(names(effects), c.makers) << "6016, chunk " << c.chunk;
    }
    auto* copy =
        dynamic_cast<ArrayList*>(dut.d->getProperty(Dispatcher::kPropAuSynthChunk, Integer::create(dut.mm, 0)));
    EXPECT_NE(copy->get(0), children(folder(0, "AudioUnit Synth"))->get(0)) << "copies, not the catalogue's own";
    // The upper bound is exclusive, so a range from 5 to 5 holds nothing although there is a maker
    // at position 5.
    EXPECT_EQ(dut.d->getAuProtoTrees(0, "AudioUnit Synth", 5, 5)->size(), 0u);
    logs.take();
    dut.d->getProperty(Dispatcher::kPropAuEffectChunk, Integer::create(dut.mm, 2));
    // The logged upper bound is 9 even though there are only eight makers, so the line shows the
    // range before it is cut to the list.
    EXPECT_NE(logs.take().find("Dispatcher::buildAuEffectProtoList, chunk: 2 min: 6 max: 9"), std::string::npos);
}

TEST_F(DispatcherCatalogueTest, ChunkSixFifteenValueTwoGivesMakersSixSevenAndEight)
{
    dut.bind();
    std::vector<std::pair<std::string, std::string>> list;
    // Twelve makers, a to l, so that chunk 2 is full this time.
    for (char c = 'a'; c < 'a' + 12; ++c)
        list.push_back({std::string(1, c), "unit"});
    dut.d->setAuMetasForTest(units(list, AudioUnitMeta::kTypeInstrument), nullptr);
    dut.d->readLibrary();
    auto* answer =
        dynamic_cast<ArrayList*>(dut.d->getProperty(Dispatcher::kPropAuSynthChunk, Integer::create(dut.mm, 2)));
    ASSERT_NE(answer, nullptr);
    // Positions count from zero: 6, 7 and 8 are g, h and i.
    EXPECT_EQ(names(answer), (std::vector<std::string>{"g", "h", "i"}));
}

TEST_F(DispatcherCatalogueTest, PluginFoldersAreSentInPiecesOfAtMostFiftyLeaves)
{
    dut.bind();
    std::vector<std::pair<std::string, std::string>> synths;
    // The 120 units of one maker exceed the limit of 50 twice over, so the split is seen with two
    // full pieces and a remainder.
    for (int i = 0; i < 120; ++i)
        synths.push_back({"Big", "synth " + std::to_string(i)});
    synths.push_back({"Small", "only"});
    dut.d->setAuMetasForTest(units(synths, AudioUnitMeta::kTypeInstrument),
                             units({{"Fx", "one"}, {"Fx", "two"}}, AudioUnitMeta::kTypeEffect));
    dut.d->readLibrary();
    // Connected only after the library has been read, so the folders already exist when the
    // commands ask for them.
    connectInterface();

    const EntityId uiEid{9, 0, 1, 1};
    // The commands go straight into handleEvent, with the interface's id as the sender. Only the
    // answers travel through the message queues, which deliver runs.
    dut.d->handleEvent(StandardCommand::create(dut.mm, uiEid, ostrel_model::CadmoDomain::kHubEid,
                                               Dispatcher::kSendAuSynthTrees, nullptr, nullptr),
                       nullptr, nullptr);
    dut.d->handleEvent(StandardCommand::create(dut.mm, uiEid, ostrel_model::CadmoDomain::kHubEid,
                                               Dispatcher::kSendAuEffectTrees, nullptr, nullptr),
                       nullptr, nullptr);
    deliver();

    std::vector<std::tuple<uint32_t, std::string, uint32_t>> got;
    for (const TreePiece& p : ui->pieces) {
        got.emplace_back(p.propertyId, p.maker, p.leaves);
        EXPECT_EQ(p.source, ostrel_model::CadmoDomain::kHubEid);
        EXPECT_FALSE(p.hasArg);
    }
    // The piece of 20 is not filled up with the next maker's unit: "Small" gets a message of its
    // own. The synth pieces precede the effect piece, as their commands did.
    const std::vector<std::tuple<uint32_t, std::string, uint32_t>> expected = {
        {6035, "Big", 50}, {6035, "Big", 50}, {6035, "Big", 20}, {6035, "Small", 1}, {6036, "Fx", 2}};
    EXPECT_EQ(got, expected);
    // The messages' graphs moved to the interface's memory; the catalogue's keys did not.
    // (With no domain bound an object answers the manager it records.)
    Domain::setCurrentDomain(nullptr);
    // Had a key travelled with a message, it would now record the interface's manager, and the
    // catalogue would depend on memory that is destroyed with the interface.
    for (uint32_t k = 0; k < Dispatcher::kNodeKeyCount; ++k)
        EXPECT_EQ(key(k)->getMemoryManager(), dut.mm) << "key " << k;
    dut.bind();
}

TEST_F(DispatcherCatalogueTest, ProtoTreesLeaveThePluginFoldersEmpty)
{
    dut.bind();
    dut.d->setAuMetasForTest(units({{"M", "u"}}, AudioUnitMeta::kTypeInstrument),
                             units({{"M", "e"}}, AudioUnitMeta::kTypeEffect));
    dut.d->readLibrary();
    // This property takes no argument; its answer is the list of both trees.
    auto* trees = dynamic_cast<ArrayList*>(dut.d->getProperty(Dispatcher::kPropProtoTrees, nullptr));
    ASSERT_NE(trees, nullptr);
    ASSERT_EQ(names(trees), (std::vector<std::string>{"Standard", "Advanced"}));
    // An answer leaves the dispatcher: it shares not even the tree keys with the catalogue.
    ArrayList* answerKeys = dynamic_cast<HashMap*>(trees->get(0))->keys();
    // Each key object of the first answered tree is compared by identity with each of the
    // dispatcher's tree keys, so equal numbers are fine but shared objects are not.
    for (uint32_t i = 0; i < answerKeys->size(); ++i)
        for (uint32_t k = 0; k < Dispatcher::kNodeKeyCount; ++k)
            EXPECT_NE(answerKeys->get(i), key(k));
    for (uint32_t t = 0; t < 2; ++t) {
        auto* copyRoot = dynamic_cast<HashMap*>(trees->get(t));
        EXPECT_EQ(names(children(copyRoot)), names(children(root(t))));
        ArrayList* list = children(copyRoot);
        for (uint32_t i = 0; i < list->size(); ++i) {
            auto* node = dynamic_cast<HashMap*>(list->get(i));
            EXPECT_NE(node, children(root(t))->get(i)) << "a copy";
            const bool plugin = name(node) == "AudioUnit Synth" || name(node) == "AudioUnit FX";
            auto* original = dynamic_cast<HashMap*>(children(root(t))->get(i));
            // The catalogue has one maker in each plug-in folder here, yet the answer must show 0
            // children. The other folders must have as many children as their originals, so
            // nothing else is left out.
            EXPECT_EQ(children(node)->size(), plugin ? 0u : children(original)->size()) << name(node);
        }
    }
}

// The plug-ins of Debian's swh-lv2 and x42-plugins, scanned for real.
TEST_F(DispatcherCatalogueTest, ARealScanPutsEachMakerFolderInOrder)
{
    if (!catalogueExists("/usr/lib/lv2"))
        GTEST_SKIP() << "no LV2 plug-ins installed (/usr/lib/lv2)";
    // The variable is needed only during the scan that readAuInfoCache runs, so it is removed
    // right after the call.
    setenv("LV2_PATH", "/usr/lib/lv2", 1);
    dut.bind();
    // The scan comes before readLibrary, because the plug-in folders are made from the lists it
    // fills.
    dut.d->readAuInfoCache();
    unsetenv("LV2_PATH");
    ArrayList* effects = dut.d->getAuEffectMetas();
    ASSERT_NE(effects, nullptr);
    ASSERT_GT(effects->size(), 1u);
    dut.d->readLibrary();

    HashMap* fx = folder(0, "AudioUnit FX");
    ArrayList* makers = children(fx);
    ASSERT_NE(makers, nullptr);
    ASSERT_GT(makers->size(), 1u) << "more than one maker among swh-lv2 and x42-plugins";
    std::vector<std::string> makerNames = names(makers);
    // The comparison is strict: two equal neighbours would mean that one maker had been given two
    // folders.
    for (size_t i = 1; i < makerNames.size(); ++i)
        EXPECT_LT(std::strcmp(makerNames[i - 1].c_str(), makerNames[i].c_str()), 0)
            << makerNames[i - 1] << " before " << makerNames[i];

    // Every unit once, under its own maker, in the order of the scan's list.
    uint32_t leaves = 0;
    // For each folder the expected identifiers are gathered by walking the scan's list from the
    // start, so one comparison checks both that the units belong to the maker and that they keep
    // the list's order.
    for (uint32_t m = 0; m < makers->size(); ++m) {
        auto* maker = dynamic_cast<HashMap*>(makers->get(m));
        std::vector<std::string> expected;
        for (uint32_t i = 0; i < effects->size(); ++i) {
            auto* unit = AudioUnitMeta::cast(effects->get(i));
            String* makerName = unit->getManufacturerName();
            // A unit without a manufacturer name joins no expected list; the total at the end
            // would show that it has no place in a folder.
            if (makerName && name(maker) == makerName->getChars())
                expected.push_back(unit->refString()->getChars());
        }
        std::vector<std::string> got;
        ArrayList* list = children(maker);
        for (uint32_t i = 0; i < list->size(); ++i)
            got.push_back(text(dynamic_cast<HashMap*>(list->get(i)), Dispatcher::kNodeRefStr)->getChars());
        EXPECT_EQ(got, expected) << name(maker);
        leaves += list->size();
    }
    // Together with the comparison per folder, this total proves that no unit of the scan was left
    // out of the folders.
    EXPECT_EQ(leaves, effects->size());
}

} // namespace
} // namespace ostrel_engine_test
