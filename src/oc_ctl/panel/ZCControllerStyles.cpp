// The controller's styles kept with its model object: the kit's recorded tables become property
// 4010 of the target entity (tag → style key → colour) and come back from it. The property comes
// from the model, so it is read entry by entry: an entry of the wrong kind is skipped, the rest
// kept.
#include "oc_ctl/panel/ZCController.h"

#include "base/Color.h"
#include "base/HashMap.h"
#include "base/Integer.h"

namespace ostrel_oc_ctl {

using ostrel_base::HashMap;
using ostrel_base::Integer;

namespace {

constexpr uint32_t kStoredFormBuckets = 10;

ZCController::StyleHashmap colorsFrom(HashMap& styles)
{
    ZCController::StyleHashmap colours;
    for (const ostrel_base::HashMapEntry& entry : styles) {
        auto* key = dynamic_cast<Integer*>(entry.key);
        auto* colour = dynamic_cast<ostrel_base::Color*>(entry.value);
        if (!key || !colour) continue;
        colours[key->getValue()] = {colour->getRed(), colour->getGreen(), colour->getBlue(), colour->getAlpha()};
    }
    return colours;
}

} // namespace

ZCController::StylePropertyMap ZCController::stylesFromPropertyValue(ostrel_base::Object* value)
{
    StylePropertyMap map;
    auto* byTag = dynamic_cast<HashMap*>(value);
    if (!byTag) return map;
    for (const ostrel_base::HashMapEntry& entry : *byTag) {
        auto* tag = dynamic_cast<Integer*>(entry.key);
        auto* styles = dynamic_cast<HashMap*>(entry.value);
        if (tag && styles) map[tag->getValue()] = colorsFrom(*styles);
    }
    return map;
}

ostrel_base::Object* ZCController::propertyValueFromStyles(ostrel_base::MemoryManager* mm, const StylePropertyMap& map)
{
    HashMap* byTag = HashMap::create(mm, kStoredFormBuckets);
    if (!byTag) return nullptr;
    for (const auto& [tag, colours] : map) {
        HashMap* styles = HashMap::create(mm, uint32_t(colours.empty() ? 1 : colours.size()));
        if (!styles) continue;
        for (const auto& [key, rgba] : colours)
            styles->set(Integer::create(mm, key), ostrel_base::Color::create(mm, rgba[0], rgba[1], rgba[2], rgba[3]));
        byTag->set(Integer::create(mm, tag), styles);
    }
    return byTag;
}

void ZCController::saveStyleEdits()
{
    setProperty(kStylesPropertyId, nullptr, propertyValueFromStyles(memoryManager(), allStylesAsPropertyMap()));
}

} // namespace ostrel_oc_ctl
