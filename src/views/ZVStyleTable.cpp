/*
 * Looks up style values in a table and its chain of parents, and unpacks them for callers. Lookups
 * and edits share one key formula, so a value is found under the numbers it was set with.
 */
#include "views/ZVStyleTable.h"

namespace ostrel_views {

std::optional<ZVStyleValue> ZVStyleTable::getAttribute(int32_t style, int32_t scope, int32_t area,
                                                       bool searchParents) const
{
    // A chain is walked iteratively: a long chain of panel tables must not cost stack.
    const ZVStyleTable* table = this;
    while (table) {
        auto it = table->attributes_.find(attributeKeyForStyle(style, scope, area));
        if (it != table->attributes_.end()) return it->second;
        if (!searchParents) return std::nullopt;
        // Scope 0 is the table's general entry and is tried before the parent: style 3, scope 2,
        // area 1 looks for 10203, then 10003, then both again one table up.
        it = table->attributes_.find(attributeKeyForStyle(style, 0, area));
        if (it != table->attributes_.end()) return it->second;
        table = table->parent_.get();
    }
    return std::nullopt;
}

void ZVStyleTable::setAttribute(const ZVStyleValue& value, int32_t style, int32_t scope, int32_t area)
{
    attributes_[attributeKeyForStyle(style, scope, area)] = value;
}

void ZVStyleTable::clearAttribute(int32_t style, int32_t scope, int32_t area)
{
    // Erasing a key that is absent does nothing.
    attributes_.erase(attributeKeyForStyle(style, scope, area));
}

std::shared_ptr<ZVStyleTable> ZVStyleTable::clone() const
{
    auto copy = std::make_shared<ZVStyleTable>();
    copy->attributes_ = attributes_;
    return copy;
}

QColor zvStyleColor(const std::optional<ZVStyleValue>& value)
{
    // The kind is checked first because std::get throws on a variant holding the other one.
    if (value && std::holds_alternative<QColor>(*value)) return std::get<QColor>(*value);
    return QColor();
}

int32_t zvStyleInt(const std::optional<ZVStyleValue>& value)
{
    if (value && std::holds_alternative<int32_t>(*value)) return std::get<int32_t>(*value);
    return 0;
}

} // namespace ostrel_views
