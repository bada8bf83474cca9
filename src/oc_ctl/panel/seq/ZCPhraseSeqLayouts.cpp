#include "oc_ctl/panel/seq/ZCPhraseSeqLayouts.h"

#include "oc_ctl/layouts/ZCPanelLayouts.h"
#include "oc_ctl/panel/seq/ZCSeqLayoutItems.h"
#include "views/controls/ZVButton.h"
#include "views/steps/ZVSeqView.h"

namespace ostrel_oc_ctl {

namespace {

// Sixteen steps of a quarter beat take 8 + 16 × 32 units; the view leaves room for the last bar.
void buildPhraseSeqBody(ZCLayout& layout)
{
    QWidget* body = addSeqLayoutBody(layout, kPhraseSeqBodyWidth, kPhraseSeqBodyHeight);
    addKitView<ostrel_views::ZVSeqView>(layout, QStringLiteral("seqView"), body, QRectF(56, 8, 528, 184));
}

} // namespace

void addPhraseSeqLayouts(std::map<QString, ZCLayoutBuilder>& table)
{
    table[QStringLiteral("PhraseSeqProto")] = buildPhraseSeqBody;
}

} // namespace ostrel_oc_ctl
