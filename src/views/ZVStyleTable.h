// ZVStyleTable: the look of the controls by (style key, scope, area), chained to a parent table.
#pragma once

#include <QColor>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <variant>

namespace ostrel_views {

// A style value: a colour for the colour keys 1 to 8, a small integer for the keys 9 to 15. The
// two kinds stay apart because only colours are saved with a panel.
using ZVStyleValue = std::variant<QColor, int32_t>;

// Style keys, scopes and areas of the attribute key.
enum ZVStyleKey : int32_t {
    kZVStylePrimary = 1,
    kZVStyleAlternate = 2,
    kZVStyleBackground1 = 3,
    kZVStyleBackground2 = 4,
    kZVStyleBorder = 5,
    kZVStyleDetail1 = 6,
    kZVStyleDetail2 = 7,
    kZVStyleText = 8,
    kZVStyleBorderStyle = 9,
    kZVStyleTopRightCorner = 10,
    kZVStyleTopLeftCorner = 11,
    kZVStyleBottomRightCorner = 12,
    kZVStyleBottomLeftCorner = 13,
    kZVStyleBackgroundStyle = 14,
    kZVStyleCornerRadius = 15,
};

enum ZVStyleArea : int32_t { kZVAreaAll = 0, kZVAreaBody = 1, kZVAreaHeader = 2 };

class ZCController;

class ZVStyleTable {
public:
    using Attributes = std::map<int32_t, ZVStyleValue>;

    ZVStyleTable() = default;

    // style + scope × 100 + area × 10000.
    static int32_t attributeKeyForStyle(int32_t style, int32_t scope, int32_t area)
    {
        return style + scope * 100 + area * 10000;
    }
    // True when key modulo 100 is one of the colour keys 1..8.
    static bool styleKeyIsColor(int32_t key)
    {
        const int32_t k = key % 100;
        return k >= 1 && k <= 8;
    }

    // The value of (style, scope, area): this table, then scope 0 of this table, then the parent
    // (which repeats the same steps). The area is never widened.
    std::optional<ZVStyleValue> getAttribute(int32_t style, int32_t scope, int32_t area) const
    {
        return getAttribute(style, scope, area, true);
    }
    // With searchParents false only the exact entry of this table answers.
    std::optional<ZVStyleValue> getAttribute(int32_t style, int32_t scope, int32_t area, bool searchParents) const;

    void setAttribute(const ZVStyleValue& value, int32_t style, int32_t scope, int32_t area);
    void clearAttribute(int32_t style, int32_t scope, int32_t area);

    const Attributes& attributes() const { return attributes_; }
    void setAttributes(Attributes attributes) { attributes_ = std::move(attributes); }

    const std::shared_ptr<ZVStyleTable>& parent() const { return parent_; }
    void setParent(std::shared_ptr<ZVStyleTable> parent) { parent_ = std::move(parent); }

    // A new table with a copy of the entries and neither parent nor editor.
    std::shared_ptr<ZVStyleTable> clone() const;

    // The style editor open on this table, so that a table has at most one. The controller that
    // made the editor owns it (the editor holds the table, so the table only refers to it); an
    // editor going away takes itself out.
    ZCController* styleEditor() const { return styleEditor_; }
    void setStyleEditor(ZCController* editor) { styleEditor_ = editor; }

private:
    Attributes attributes_;
    std::shared_ptr<ZVStyleTable> parent_;
    ZCController* styleEditor_ = nullptr;
};

using ZVStyleTablePtr = std::shared_ptr<ZVStyleTable>;

// The colour of a style value, or an invalid colour (an empty colour role) when it holds none.
QColor zvStyleColor(const std::optional<ZVStyleValue>& value);
// The integer of a style value; 0 when it holds none or a colour.
int32_t zvStyleInt(const std::optional<ZVStyleValue>& value);

} // namespace ostrel_views
