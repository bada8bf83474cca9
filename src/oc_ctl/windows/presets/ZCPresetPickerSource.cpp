/*
 * Answers a preset picker's questions about a stack's presets and passes the user's edits on to
 * the host that owns the list. Row lookups go through detailAt, which gives null for a missing
 * host, list or row, and the callers then fall back to an empty text, a zero or a default colour.
 * Changes of play count, loop count and flags are written to the local record and then sent to the
 * host; selecting, moving and opening a preset are only forwarded.
 */
#include "oc_ctl/windows/presets/ZCPresetPickerSource.h"

#include "base/ArrayList.h"
#include "base/Color.h"
#include "base/NoteNames.h"
#include "base/String.h"
#include "model/session/PresetDetail.h"
#include "views/ZVViewManager.h"

#include <algorithm>
#include <cstring>

namespace ostrel_oc_ctl {

using ostrel_model::PresetDetail;

// Asks the host for the list on each call and caches nothing, so a list that has been replaced is
// picked up at once. With three presets, items 0 to 2 are found and -1 or 3 give null. An entry
// that is not a PresetDetail gives null too.
ostrel_model::PresetDetail* ZCPresetPickerSource::detailAt(int32_t item) const
{
    ostrel_base::ArrayList* list = host_ ? host_->presetListForPicker() : nullptr;
    if (!list || item < 0 || uint32_t(item) >= list->size()) return nullptr;
    return dynamic_cast<PresetDetail*>(list->get(uint32_t(item)));
}

// An empty list gives 0 rows, unlike a missing one. The single row shown without a list has no
// record behind it, so its labels are empty.
int32_t ZCPresetPickerSource::numItems() const
{
    ostrel_base::ArrayList* list = host_ ? host_->presetListForPicker() : nullptr;
    return list ? int32_t(list->size()) : 1;
}

// Columns count from 1 here: 1 is 100 wide and 2 is 25. Numbers outside 1 to 5 get 50.
float ZCPresetPickerSource::widthForColumn(int32_t column)
{
    static constexpr float kWidths[] = {100, 25, 100, 40, 40};
    return column >= 1 && column <= 5 ? kWidths[column - 1] : 50;
}

QColor ZCPresetPickerSource::shownColor(const ostrel_base::Color* color)
{
    if (!color) return QColor();
    // A component of 1.2 becomes 1.0 and one of -0.1 becomes 0.
    auto unit = [](float v) { return std::clamp(double(v), 0.0, 1.0); };
    return QColor::fromRgbF(float(unit(color->getRed())), float(unit(color->getGreen())),
                            float(unit(color->getBlue())), float(unit(color->getAlpha())));
}

QColor ZCPresetPickerSource::colorForItem(int32_t item) const
{
    const PresetDetail* detail = detailAt(item);
    const QColor own = detail ? shownColor(detail->getColor()) : QColor();
    // An invalid colour is the sign for none, so rows without a record and presets without a
    // colour share the default.
    return own.isValid() ? own : ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("PrstClr"));
}

QString ZCPresetPickerSource::ratingLabel(int32_t rating)
{
    // A rating of 1 means no stars and 5 means four; values outside 2 to 5 show nothing.
    return rating >= 2 && rating <= 5 ? QString(rating - 1, QLatin1Char('*')) : QString();
}

QString ZCPresetPickerSource::keyLabel(uint32_t key)
{
    return isKeyLetter(key) ? QStringLiteral("'%1'").arg(QChar(char16_t(key))) : QString();
}

QString ZCPresetPickerSource::assignLabel(uint32_t type, uint32_t number, uint32_t channel)
{
    // Channels are held from 0 and shown from 1: program 5 on channel 0 reads "p5, c1". In the
    // controller form the first c is the controller's number and the second the channel.
    const int32_t shownChannel = int32_t(channel) + 1;
    switch (type) {
    case PresetDetail::kAssignNote:
        return QStringLiteral("%1, c%2")
            .arg(QString::fromStdString(ostrel_base::noteNameWithOctave(int32_t(number))))
            .arg(shownChannel);
    case PresetDetail::kAssignProgram: return QStringLiteral("p%1, c%2").arg(number).arg(shownChannel);
    case PresetDetail::kAssignController: return QStringLiteral("c%1, c%2").arg(number).arg(shownChannel);
    default: return QString();
    }
}

QString ZCPresetPickerSource::playCountLabel(int32_t count)
{
    return count == 0 ? QStringLiteral("-") : QString::number(count);
}

QString ZCPresetPickerSource::lengthLabel(int32_t beats)
{
    // The unit shrinks from three digits on to save width: "99 bts", but "100b".
    return beats < 100 ? QStringLiteral("%1 bts").arg(beats) : QStringLiteral("%1b").arg(beats);
}

QString ZCPresetPickerSource::labelForPreset(const PresetDetail* detail, int32_t column)
{
    if (!detail) return QString();
    auto text = [](const ostrel_base::String* s) { return s ? QString::fromUtf8(s->getChars()) : QString(); };
    // Columns count from 0 here. 5 and 6 lie beyond what numColumns reports, but can still be
    // asked for directly.
    switch (column) {
    case 0: return text(detail->getName());
    case 1: return ratingLabel(detail->getRating());
    case 2: return text(detail->getNotes());
    case 3: return keyLabel(detail->getKeyAssign());
    case 4:
        return assignLabel(detail->getMidiAssignType(), detail->getMidiAssignNumber(),
                           detail->getMidiAssignChannel());
    case 5: return playCountLabel(detail->getPlayCount());
    case 6: return lengthLabel(detail->getLengthBeats());
    default: return QString();
    }
}

QString ZCPresetPickerSource::labelForItem(int32_t item, int32_t column) const
{
    return labelForPreset(detailAt(item), column);
}

uint32_t ZCPresetPickerSource::flagsForItem(int32_t item) const
{
    const PresetDetail* detail = detailAt(item);
    return detail ? uint32_t(detail->getLoopFlags()) : 0;
}

int32_t ZCPresetPickerSource::playCountForItem(int32_t item) const
{
    const PresetDetail* detail = detailAt(item);
    return detail ? detail->getPlayCount() : 0;
}

int32_t ZCPresetPickerSource::loopCountForItem(int32_t item) const
{
    const PresetDetail* detail = detailAt(item);
    return detail ? detail->getLoopCount() : 0;
}

QByteArray ZCPresetPickerSource::pasteboardDataForItem(int32_t item) const
{
    const int32_t refs[2] = {host_ ? host_->presetGroupIdForPicker() : 0, item};
    // Eight bytes in the machine's own byte order, group number first. QByteArray copies them, so
    // the local array may go out of scope.
    return QByteArray(reinterpret_cast<const char*>(refs), int(sizeof refs));
}

void ZCPresetPickerSource::pickerItemChanged(int32_t item)
{
    if (host_) host_->selectPresetFromPicker(item);
}

void ZCPresetPickerSource::pickerItemMoved(int32_t from, int32_t to)
{
    if (host_) host_->movePresetFromPicker(from, to);
}

void ZCPresetPickerSource::pickerPlayCountChanged(int32_t value, int32_t item)
{
    PresetDetail* detail = detailAt(item);
    if (!detail || !host_) return;
    // The record changes before the host is told, so a picker that reads the count back at once
    // sees the new value. An edit of a row without a record is dropped and the host hears nothing.
    detail->setPlayCount(value);
    host_->setPresetPropertyFromPicker(kPropPlayCount, item, value);
}

void ZCPresetPickerSource::pickerLoopCountChanged(int32_t value, int32_t item)
{
    PresetDetail* detail = detailAt(item);
    if (!detail || !host_) return;
    detail->setLoopCount(value);
    host_->setPresetPropertyFromPicker(kPropLoopCount, item, value);
}

void ZCPresetPickerSource::pickerFlagsChanged(uint32_t flags, int32_t item)
{
    PresetDetail* detail = detailAt(item);
    if (!detail || !host_) return;
    // The cast to signed is undone in flagsForItem, so a set top bit survives the round trip.
    detail->setLoopFlags(int32_t(flags));
    host_->setPresetPropertyFromPicker(kPropFlags, item, int32_t(flags));
}

void ZCPresetPickerSource::editItem(int32_t item)
{
    if (host_) host_->editPresetFromPicker(item);
}

} // namespace ostrel_oc_ctl
