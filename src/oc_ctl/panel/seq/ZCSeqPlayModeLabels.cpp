/*
 * Looks up a play mode's text in a constant table and applies it to the given label.
 */
#include "oc_ctl/panel/seq/ZCSeqPlayModeLabels.h"

#include "views/decor/ZVLabel.h"

namespace ostrel_oc_ctl {

namespace {
constexpr const char* kPlayModeLabels[] = {"MANU", "CvPLY", "CvGTE", "CvTOG", "CvSTP", "PsTr", "MdPl", "MdGt", "MdTo"};
} // namespace

QString ZCSeqPlayModeLabels::labelForPlayMode(int32_t mode)
{
    // Mode 9 reads entry 8, the last one, so these bounds must follow the table's length.
    return mode >= 1 && mode <= 9 ? QString::fromLatin1(kPlayModeLabels[mode - 1]) : QString();
}

void ZCSeqPlayModeLabels::showPlayMode(ostrel_views::ZVLabel* label, int32_t mode)
{
    if (!label) return;
    if (mode == 0) {
        label->setHidden(true);
        return;
    }
    const QString text = labelForPlayMode(mode);
    // Mode 12, for example, yields empty text and skips this.
    if (!text.isEmpty()) label->setLabel(text);
    label->setHidden(false);
}

} // namespace ostrel_oc_ctl
