// The module panel's links to the windows that edit its module from the side: the evolve editor,
// the add-modulation dialog and the run-mode dialog; step preview; the titles of modulation
// sources and destinations and the menu of generator algorithm names.
#include "oc_ctl/panel/ZCModuleCtlr.h"

#include "base/Integer.h"
#include "base/ParamValueArray.h"
#include "model/framework/ParamMeta.h"
#include "oc_ctl/panel/ZCAddModulationCtlr.h"
#include "oc_ctl/panel/ZCEvolveEditCtlr.h"
#include "oc_ctl/windows/remote/ZCMappingCtlr.h"
#include "oc_ctl/panel/ZCModRunModeCtlr.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/ZCStackCtlr.h"
#include "views/ZCGlobals.h"
#include "views/ZVEntityId.h"
#include "views/ZVMenu.h"
#include "views/stack/ZVModuleScrollView.h"

#include <map>

namespace ostrel_oc_ctl {

namespace {
constexpr uint32_t kPlayStepMessage = 5200;
constexpr uint32_t kStopStepPlayCommand = 5201;
// First of six consecutive property ids, 1052 to 1057, which updateEvolveEditCtlrFromModule
// requests in turn.
constexpr uint32_t kPropEvolveListX = 1052;
constexpr int32_t kEvoMenuRef = 97;

// An id missing from the table gives an empty title, not an error, so callers can pass on whatever
// id they hold.
QString titleFrom(const std::map<int32_t, const char*>& table, int32_t id)
{
    auto it = table.find(id);
    return it == table.end() ? QString() : QString::fromLatin1(it->second);
}
} // namespace

// The run-mode and evolve windows were both given this panel's address when they were made, so
// they have to be let go before the panel is.
void ZCModuleCtlr::releaseLinks()
{
    // The run-mode dialog is held by a shared pointer and may outlive the reset if someone else
    // still holds it. Detaching it first cuts its tie to the panel in that case too.
    if (runModeCtlr_) runModeCtlr_->detachFromPanel();
    runModeCtlr_.reset();
    if (evolveEditCtlr_) evolveEditCtlr_->hide();
    evolveEditCtlr_.reset();
    mappingCtlr_.reset();
}

// ---- evolve ----

ZCEvolveEditCtlr* ZCModuleCtlr::evolveEditCtlr()
{
    // Later calls return the same editor; the title and the menu below are set up only when it is
    // first made.
    if (evolveEditCtlr_) return evolveEditCtlr_.get();
    evolveEditCtlr_ = std::make_unique<ZCEvolveEditCtlr>(moduleName(), moduleEid(), this, refString());
    evolveEditCtlr_->setTitle(QStringLiteral("Evolve Edit: ") + groupName() + QStringLiteral(" : ") + moduleName());
    auto menu = std::make_shared<ostrel_views::ZVMenu>(kEvoMenuRef, QSizeF(180, 15));
    // If the supported list is absent or of another type the menu simply stays empty. Each item
    // carries the transformation's id as its tag, not its position.
    if (auto* list = dynamic_cast<ostrel_base::ParamValueArray*>(supportedEvoTrans_)) {
        for (uint32_t i = 0; i < list->getCount(); ++i) {
            const int32_t id = list->getValue(i).getInt();
            menu->addItemWithTitle(nameForEvoTrans(id), id);
        }
    }
    // The menu goes in ahead of the layout and the update from the bindings, so both run with its
    // entries in place.
    evolveEditCtlr_->setTransMenu(std::move(menu));
    evolveEditCtlr_->layoutEditControls();
    evolveEditCtlr_->updateViewsFromBindings();
    return evolveEditCtlr_.get();
}

void ZCModuleCtlr::editEvolveSettings()
{
    // Opening comes first because it also creates the editor: updateEvolveSettings and
    // updateEvolvePeriod drop whatever reaches them while there is none.
    evolveEditCtlr()->show();
    updateEvolveEditCtlrFromModule();
}

void ZCModuleCtlr::updateEvolveEditCtlrFromModule()
{
    // The results are not used here; the calls serve only to request the six values.
    for (uint32_t id = kPropEvolveListX; id <= kPropEvolveListX + 5; ++id) getProperty(id);
}

void ZCModuleCtlr::updateEvolveSettings(ostrel_base::Object* settings, int32_t dimension)
{
    // An update never creates the editor. One opened later requests the values itself, through
    // editEvolveSettings.
    if (evolveEditCtlr_) evolveEditCtlr_->updateWithSettings(settings, dimension);
}

void ZCModuleCtlr::updateEvolvePeriod(ostrel_base::Object* period, int32_t dimension)
{
    if (evolveEditCtlr_) evolveEditCtlr_->updateWithAutoPeriod(period, dimension);
}

// The tag is the name's position in the list, so for "A", "B" the tags are 0 and 1. Reordering the
// names changes what a tag stands for.
std::shared_ptr<ostrel_views::ZVMenu> ZCModuleCtlr::buildMenuFromAlgNames(const QStringList& names)
{
    auto menu = std::make_shared<ostrel_views::ZVMenu>(kEvoMenuRef, QSizeF(80, 15));
    for (int i = 0; i < names.size(); ++i) menu->addItemWithTitle(names[i], i);
    return menu;
}

// ---- modulation ----

void ZCModuleCtlr::runAddModulationDialogFor(uint32_t paramId, uint32_t index)
{
    ostrel_model::ParamMeta* meta = paramMetaForParamId(paramId);
    if (!meta) {
        error("ERR: ZCBindingCtlr.runAddModulationDialogFor: %d, no param meta!\n", int(paramId));
        return;
    }
    // The dialog is reached only through a rack controller that is also a ZCModulationInserter;
    // with any other, or none, the request ends quietly.
    auto* inserter = dynamic_cast<ZCModulationInserter*>(rackCtlr());
    ZCAddModulationCtlr* sheet = inserter ? inserter->addModulationCtlr() : nullptr;
    if (!sheet) return;
    // The panel may go while the sheet runs: it is looked up again afterwards.
    const ZCPanelRef self = panelRef();
    // Copied before the sheet runs, so the insertion below reads no member of a panel that may
    // have gone.
    const uint32_t modId = moduleId();
    // Two conditions must hold after the sheet closes: it returned 1, and the panel still exists.
    // Otherwise nothing is inserted.
    if (sheet->runModalForGroup(groupCtlr(), this, meta, int32_t(index), moduleName()) != 1 || !self) return;
    inserter->insertModulationWithModCtlr(sheet, modId, paramId, uint32_t(sheet->targetParamIndex()));
}

// ---- step preview ----

void ZCModuleCtlr::playStep(int32_t step)
{
    // Negative steps are ignored, so no message leaves for them; step 0 is a valid step.
    if (step < 0) return;
    sendEvent(kPlayStepMessage, nullptr, ostrel_base::Integer::create(mm(), step), entityIdObj());
}

void ZCModuleCtlr::stopStepPlay() { sendEvent(kStopStepPlayCommand); }

// ---- titles ----

QString ZCModuleCtlr::titleForModSrcId(int32_t id)
{
    // Built on the first call and shared by all panels. Id 0 reads "None", 1003 reads "Env 1", and
    // an id outside the table such as 1013 gives an empty string.
    static const std::map<int32_t, const char*> titles = {
        {0, "None"},         {1001, "LFO 1"},      {1002, "LFO 2"},      {1003, "Env 1"},
        {1004, "Env 2"},     {1005, "Note Num"},   {1006, "Velocity"},   {1007, "Pitch Bend"},
        {1008, "Aftertouch"}, {1009, "Ext CV 1"},  {1010, "Ext CV 2"},   {1011, "Ext CV 3"},
        {1012, "Ext CV 4"},
    };
    return titleFrom(titles, id);
}

QString ZCModuleCtlr::titleForModDestId(int32_t id)
{
    // Works like the source table but with ids of its own, 5001 to 5020; only 0, "None", is common
    // to both.
    static const std::map<int32_t, const char*> titles = {
        {0, "None"},           {5001, "Filter Cutoff"}, {5002, "Filter Resonance"}, {5003, "Filter Env Amt"},
        {5004, "Sample Start"}, {5005, "Loop Start"},   {5006, "Loop End"},         {5007, "Tuning"},
        {5008, "Voice Pan"},   {5009, "Voice Level"},   {5010, "Env1 Attack"},      {5011, "Env1 Hold"},
        {5012, "Env1 Decay"},  {5013, "Env1 Sustain"},  {5014, "Env1 Release"},     {5015, "Env2 Attack"},
        {5016, "Env2 Hold"},   {5017, "Env2 Decay"},    {5018, "Env2 Sustain"},     {5019, "Env2 Release"},
        {5020, "X-Fade"},
    };
    return titleFrom(titles, id);
}

// ---- run-mode dialog ----

std::shared_ptr<ZCModRunModeCtlr> ZCModuleCtlr::runModeCtlr()
{
    // Made on first use. The caller receives a share in the dialog and can hold it past
    // releaseLinks, which is why that method detaches it before letting go.
    if (!runModeCtlr_) runModeCtlr_ = std::make_shared<ZCModRunModeCtlr>(moduleName(), moduleEid(), this, refString());
    return runModeCtlr_;
}

} // namespace ostrel_oc_ctl
