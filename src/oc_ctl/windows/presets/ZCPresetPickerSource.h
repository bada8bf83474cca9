// ZCPresetPickerSource: the answers a preset picker asks of a stack's preset list (counts, the
// seven columns' labels, colours, play and loop settings, drag data) and what the user's picker
// edits become. It owns nothing: the list and every command belong to its host, the stack's
// group controller, reached through the narrow ZCPresetListHost face so that the rack's preset
// panel, the mixer strip and the timeline can share one source.
//
// Threads: main thread only.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>

#include <cstdint>

namespace ostrel_base {
class ArrayList;
class Color;
} // namespace ostrel_base

namespace ostrel_model {
class PresetDetail;
} // namespace ostrel_model

namespace ostrel_oc_ctl {

// What the source needs of the stack that owns the list.
class ZCPresetListHost {
public:
    virtual ~ZCPresetListHost() = default;
    // The stack's list of PresetDetails; null until the stack has sent it.
    virtual ostrel_base::ArrayList* presetListForPicker() const = 0;
    // The stack's number (the first half of the drag data).
    virtual int32_t presetGroupIdForPicker() const = 0;
    virtual void selectPresetFromPicker(int32_t presetNum) = 0;
    virtual void movePresetFromPicker(int32_t from, int32_t to) = 0;
    virtual void editPresetFromPicker(int32_t presetNum) = 0;
    // A group property whose argument is the preset number (2022, 2024, 2025).
    virtual void setPresetPropertyFromPicker(uint32_t propertyId, int32_t presetNum, int32_t value) = 0;
};

class ZCPresetPickerSource {
public:
    static constexpr int32_t kNumColumns = 5;
    static constexpr uint32_t kPropPlayCount = 2022;
    static constexpr uint32_t kPropFlags = 2024;
    static constexpr uint32_t kPropLoopCount = 2025;
    // The drag type of a preset row: two 32-bit integers, the stack's number and the preset's.
    static constexpr const char* kDragType = "CadmoPresetRef";

    explicit ZCPresetPickerSource(ZCPresetListHost* host) : host_(host) {}

    // 1 while there is no list (the picker shows one empty row).
    int32_t numItems() const;
    int32_t numColumns() const { return kNumColumns; }
    static float widthForColumn(int32_t column);
    // The preset's colour (components clamped to 0..1); without one the kit's "PrstClr".
    QColor colorForItem(int32_t item) const;
    QColor textColorForItem(int32_t /*item*/) const { return QColor(Qt::black); }
    QString labelForItem(int32_t item, int32_t column) const;
    uint32_t flagsForItem(int32_t item) const;
    int32_t playCountForItem(int32_t item) const;
    int32_t loopCountForItem(int32_t item) const;
    QByteArray pasteboardDataForItem(int32_t item) const;

    // ---- the user's edits ----
    void pickerItemChanged(int32_t item);
    void pickerItemMoved(int32_t from, int32_t to);
    void pickerPlayCountChanged(int32_t value, int32_t item);
    void pickerLoopCountChanged(int32_t value, int32_t item);
    void pickerFlagsChanged(uint32_t flags, int32_t item);
    void editItem(int32_t item);

    // ---- the label of one column of a record (an empty text where the column says nothing) ----
    // 0 name, 1 rating stars, 2 notes, 3 key, 4 MIDI assignment, 5 play count, 6 length.
    static QString labelForPreset(const ostrel_model::PresetDetail* detail, int32_t column);
    static QString ratingLabel(int32_t rating);
    // "'x'" for a letter; nothing for no key or any other character.
    static QString keyLabel(uint32_t key);
    static QString assignLabel(uint32_t type, uint32_t number, uint32_t channel);
    static QString playCountLabel(int32_t count);
    static QString lengthLabel(int32_t beats);
    // A stored colour as shown: each component clamped to 0..1; invalid for none.
    static QColor shownColor(const ostrel_base::Color* color);
    static bool isKeyLetter(uint32_t key) { return (key >= 'a' && key <= 'z') || (key >= 'A' && key <= 'Z'); }

private:
    ostrel_model::PresetDetail* detailAt(int32_t item) const;

    ZCPresetListHost* host_;
};

} // namespace ostrel_oc_ctl
