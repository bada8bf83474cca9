// The binding controller's queries: undo descriptions, value ranges and counts from the module's
// definitions, widget texts, the names of evolve transformations, the parameter context menus
// and the style scopes of the panel's widgets.
#include "oc_ctl/panel/ZCBindingCtlr.h"

#include "base/ArrayList.h"
#include "event/ParamChangeCommand.h"
#include "model/framework/ParamMeta.h"
#include "model/viewspec/ParamBinding.h"
#include "model/viewspec/ViewSpec.h"
#include "views/ZVView.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"

#include <algorithm>
#include <map>

namespace ostrel_oc_ctl {

using ostrel_base::ParamValue;
using ostrel_model::Binding;
using ostrel_model::ParamMeta;
using ostrel_views::ZVView;

namespace {
// Command type that descriptionForCommand words itself; every other type is left to the base
// class.
constexpr uint32_t kCommandSetParam = 2001;
// Flag bits of a parameter's definition: without 0x4 the widget gets no parameter menu, and
// 0x20000 then picks the event variant of the menu.
constexpr uint32_t kFlagInParamMenu = 0x4;
constexpr uint32_t kFlagEventParam = 0x20000;
// Count reported for a sequenced parameter while the panel's step count is zero or negative.
constexpr int32_t kDefaultIndexedValues = 128;

// A null name becomes a null QString, which prints as empty text in the descriptions.
QString fromC(const char* text) { return text ? QString::fromUtf8(text) : QString(); }
} // namespace

// ---- descriptions ----

QString ZCBindingCtlr::descriptionForCommand(ostrel_base::Command* command)
{
    // A null command also goes to the base class, so the set-parameter path starts with a real
    // one.
    if (command && command->getType() == kCommandSetParam) return descriptionForSetParamCommand(command);
    return ZCViewCtlr::descriptionForCommand(command);
}

// Builds "prefix, Set name [element] [to value]". The definition, not the value, decides whether
// an element number appears and how the value is printed. With prefix "A : B", the fourth element
// of an integer array "Gate" set to 7 reads "A : B, Set Gate 4 to 7".
QString ZCBindingCtlr::descriptionForSetParamCommand(ostrel_base::Command* command)
{
    auto* set = dynamic_cast<ostrel_event::ParamChangeCommand*>(command);
    // A failed cast and an unknown parameter both end in a null meta, so the one check below
    // covers both; past it, set is known to be valid.
    ParamMeta* meta = set ? paramMetaForParamId(set->getParamId()) : nullptr;
    if (!meta) {
        error("ZCBindingCtlr descriptionForSetParamCommand, no meta for param: %d\n",
              set ? int(set->getParamId()) : 0);
        return QStringLiteral("Set Param");
    }
    // A negative preset number means the change belongs to no particular preset, and the prefix
    // then leaves the preset name out.
    const QString prefix =
        set->getPresetNum() < 0 ? getParamDescriptionPrefix() : getParamDescriptionPrefixForPreset(set->getPresetNum());
    const QString name = fromC(meta->getNameCStr());
    const ParamValue& value = set->getParamValue();
    const uint32_t type = meta->getValueType();
    if (meta->getArraySize() > 0) {
        // Elements are counted from 0 in the command and from 1 in the text, so index 3 is shown
        // as 4.
        const int32_t shown = int32_t(set->getIndex()) + 1;
        // %5.2f pads to five characters: 0.5 prints as " 0.50", leaving two spaces after "to",
        // while 12.5 prints as "12.50" with one.
        if (type == ParamMeta::kValueFloat)
            return QString::asprintf("%s, Set %s %d to %5.2f", qUtf8Printable(prefix), qUtf8Printable(name), shown,
                                     double(value.getFloat()));
        if (type == ParamMeta::kValueInt)
            return QString::asprintf("%s, Set %s %d to %d", qUtf8Printable(prefix), qUtf8Printable(name), shown,
                                     value.getInt());
        // Values that are neither float nor integer have no printable form here, so the text stops
        // at the element.
        return QString::asprintf("%s, Set %s %d", qUtf8Printable(prefix), qUtf8Printable(name), shown);
    }
    if (type == ParamMeta::kValueInt)
        return QString::asprintf("%s, Set %s to %d", qUtf8Printable(prefix), qUtf8Printable(name), value.getInt());
    if (type == ParamMeta::kValueFloat)
        return QString::asprintf("%s, Set %s to %5.2f", qUtf8Printable(prefix), qUtf8Printable(name),
                                 double(value.getFloat()));
    return QString::asprintf("%s, Set %s", qUtf8Printable(prefix), qUtf8Printable(name));
}

QString ZCBindingCtlr::getParamDescriptionPrefix() const
{
    ZCGroupNames* group = parentGroupCtlr();
    // The two-string form of arg() fills both places in one pass, so a "%2" inside a group name is
    // kept as text. Without a parent group the text starts with " : ".
    return QStringLiteral("%1 : %2").arg(group ? group->groupName() : QString(), moduleName());
}

QString ZCBindingCtlr::getParamDescriptionPrefixForPreset(int32_t presetNum) const
{
    ZCGroupNames* group = parentGroupCtlr();
    return QStringLiteral("%1 : %2 : %3")
        .arg(group ? group->groupName() : QString(), group ? group->nameForPreset(presetNum) : QString(), moduleName());
}

// ---- metadata queries ----

bool ZCBindingCtlr::getMinMaxValuesForParamId(uint32_t paramId, uint32_t /*index*/, float* min, float* max)
{
    // The range comes from the definition alone, so every element of an array parameter shares it.
    // On a false return neither output has been written, and the caller must not read them.
    ParamMeta* meta = paramMetaForParamId(paramId);
    if (!meta || !min || !max) return false;
    if (meta->getValueType() == ParamMeta::kValueFloat) {
        *min = meta->getMinValue().getFloat();
        *max = meta->getMaxValue().getFloat();
        return true;
    }
    if (meta->getValueType() == ParamMeta::kValueInt) {
        *min = float(meta->getMinInt());
        *max = float(meta->getMaxInt());
        return true;
    }
    return false;
}

bool ZCBindingCtlr::isSequencedParam(uint32_t id)
{
    // Both ends of each range count: 242 is sequenced, 243 is not.
    return id == 21 || id == 22 || id == 202 || id == 203 || (id >= 232 && id <= 242) || (id >= 310 && id <= 313) ||
           (id >= 359 && id <= 366);
}

// Sequenced parameters are answered before the definition is looked up, so their count follows the
// panel's steps rather than the declared array size. With 64 current steps the result is 64; with
// none it is 128.
int32_t ZCBindingCtlr::getNumIndexedValuesForParamId(uint32_t paramId)
{
    // Sequences run to 512 steps: a panel that knows its step count offers all of them.
    if (isSequencedParam(paramId)) return currentStepCount() > 0 ? currentStepCount() : kDefaultIndexedValues;
    ParamMeta* meta = paramMetaForParamId(paramId);
    // Zero stands both for a parameter that is no array and for one without a definition.
    return meta ? int32_t(meta->getArraySize()) : 0;
}

// Lets the bound widgets word the value, so the text matches what the panel shows. They are asked
// in binding order and the first one with an answer wins. The definition's type decides whether
// the value is read as integer or float.
QString ZCBindingCtlr::stringValueForParam(uint32_t paramId, uint32_t /*index*/, const ParamValue* value,
                                           ParamMeta* meta)
{
    if (!value || !meta) return QString();
    const uint32_t type = meta->getValueType();
    if (type != ParamMeta::kValueInt && type != ParamMeta::kValueFloat) return QString();
    ostrel_base::ArrayList* list = bindingListForParamId(paramId);
    const uint32_t count = list ? list->size() : 0;
    for (uint32_t i = 0; i < count; ++i) {
        auto* binding = static_cast<Binding*>(list->get(i));
        if (!binding || binding->getBindingType() != Binding::kParam) continue;
        ZVView* view = specView(binding);
        if (!view) continue;
        const QString text = type == ParamMeta::kValueInt ? view->stringValueForIntValue(value->getInt())
                                                          : view->stringValueForFloatValue(value->getFloat());
        // The test is for null, not empty: a widget that answers with an empty string still ends
        // the search.
        if (!text.isNull()) return text;
    }
    return QString();
}

QString ZCBindingCtlr::nameForEvoTrans(int32_t transId)
{
    // Built on the first call and kept, since the table never changes.
    static const std::map<int32_t, const char*> names = {
        {0, "None"},
        {1001, "Swap Two Pitch Values"},
        {1002, "Move One Step A Semitone"},
        {1003, "Move One Step A Tone"},
        {1004, "Move One Step A Minor Third"},
        {1005, "Move One Step A Major Third"},
        {1006, "Move One Step A Fourth"},
        {1007, "Move One Step A Tritone"},
        {1008, "Move One Step A Fifth"},
        {1009, "Move One Step An Octave"},
        {1100, "Add A Note (Center Weighted)"},
        {1101, "Add A Note (Random)"},
        {1102, "Remove A Note"},
        {1103, "Add A Dyad"},
        {1104, "Add A Triad"},
        {1200, "Change Degree"},
        {1201, "Change Chord Type"},
        {1202, "Change Inversion"},
        {1203, "Change Spacing"},
        {1204, "Change Octave"},
        {2001, "Swap Two Gate Steps"},
        {2002, "Change One Gate Step A Bit"},
        {2003, "Change One Gate Step Some"},
        {2101, ""},
        {2102, ""},
        {2201, "Mute A Step"},
        {2202, "Un-Mute A Step"},
        {2203, "Clear All Mutes"},
        {3001, "Swap Two Velocity Steps"},
        {3002, "Change One Velocity Step A Bit"},
        {3003, "Change One Velocity Step Some"},
        {3100, "Swap Two Steps For All Tracks"},
        {3101, "Swap Two Steps For One Track"},
        {3102, "Add One Hit On A Track"},
        {3103, "Remove One Hit On A Track"},
        {3104, "Change Velocity Some For All Tracks"},
        {3105, "Change Velocity A Bit For All Tracks"},
    };
    const auto it = names.find(transId);
    return it == names.end() ? QStringLiteral("???") : QString::fromUtf8(it->second);
}

// ---- context menus ----

void ZCBindingCtlr::setupParamDetailMenus()
{
    const uint32_t count = bindings_ ? bindings_->size() : 0;
    for (uint32_t i = 0; i < count; ++i) {
        auto* binding = static_cast<Binding*>(bindings_->get(i));
        // Bindings without a widget are passed over here, so the error log stays quiet about them.
        if (ZVView* view = specView(binding)) setupParamDetailMenuForBinding(binding, view);
    }
}

void ZCBindingCtlr::setupParamDetailMenuForBinding(Binding* binding, ZVView* view)
{
    // The type code must match before the static_cast below, which checks nothing itself.
    if (!binding || !view || binding->getTypeCode() != ostrel_model::ParamBinding::kTypeCode) return;
    const uint32_t paramId = static_cast<ostrel_model::ParamBinding*>(binding)->getParamId();
    ParamMeta* meta = paramMetaForParamId(paramId);
    if (!meta) {
        debug("WARN: ZCBindingCtlr.setupParamDetailMenuForBinding, no paramMeta, paramId: %d\n", int(paramId));
        return;
    }
    // A widget that already has a menu keeps it, so running the setup again or binding a second
    // parameter to it replaces nothing.
    if (!(meta->getFlags() & kFlagInParamMenu) || view->contextualMenu()) return;
    // Both keys are among those isParamDetailMenuKey accepts. viewChangedContextualMenu ignores
    // picks from menus under other keys, so a new key has to be added there too.
    const QString key = (meta->getFlags() & kFlagEventParam) ? QStringLiteral("EventParamDetailMenu")
                                                             : QStringLiteral("ParamDetailMenu");
    view->setContextualMenu(ostrel_views::ZVViewManager::instance().getMenuShared(key));
}

// ---- styles ----

void ZCBindingCtlr::editStylesForViewWithTag(int32_t tag)
{
    // The missing binding and the missing widget are logged apart, which tells a wrong tag from a
    // panel whose widget was not found.
    Binding* binding = bindingForTag(tag);
    if (!binding) {
        error("No binding for view w/ tag: %d\n", int(tag));
        return;
    }
    ZVView* view = specView(binding);
    if (!view) {
        error("No view for view w/ tag: %d\n", int(tag));
        return;
    }
    editStylesForView(view);
}

void ZCBindingCtlr::collectScopesFromSubViews(const QList<QWidget*>& views, QSet<int32_t>& into)
{
    for (QWidget* widget : views) {
        // A plain QWidget adds no scope but its children are still visited, so a ZVView nested
        // inside a layout container is found. The set absorbs scopes met more than once.
        if (auto* view = qobject_cast<ZVView*>(widget)) into.insert(view->styleScope());
        collectScopesFromSubViews(widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly), into);
    }
}

QSet<int32_t> ZCBindingCtlr::collectSubViewScopes() const
{
    // Scope 0 and the box scope are offered for every panel, even one without a body view.
    QSet<int32_t> scopes{0, ostrel_views::ZVBox::kStyleScope};
    // The walk starts at the body's children; the body's own scope is not collected.
    if (bodyView_) collectScopesFromSubViews(bodyView_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly), scopes);
    return scopes;
}

std::vector<int32_t> ZCBindingCtlr::styleEditorScopeKeys() const
{
    const QSet<int32_t> scopes = collectSubViewScopes();
    std::vector<int32_t> keys = allStyleEditorScopeKeys();
    // Filtering the full list, instead of listing the set, keeps the editor's order, which a QSet
    // would lose. Keys 0, 5, 9 with scopes 9 and 0 give 0, 9.
    keys.erase(std::remove_if(keys.begin(), keys.end(), [&](int32_t k) { return !scopes.contains(k); }), keys.end());
    return keys;
}

} // namespace ostrel_oc_ctl
