#include "oc_ctl/modpanels/audio/ZCFxPanelRows.h"

#include "oc_ctl/layouts/ZCLayouts.h"
#include "oc_ctl/panel/ZCBindingCtlr.h"
#include "oc_ctl/panel/ZCNamedWidget.h"
#include "oc_ctl/panel/seq/ZCSeqLayoutItems.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVKnob.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/controls/ZVSlider.h"
#include "views/decor/ZVLabel.h"

#include <vector>

namespace ostrel_oc_ctl {

namespace {

using namespace ostrel_views;

// The same width as the other plain module bodies; the stack centres it in its column.
constexpr float kFxBodyWidth = 640.0f;
constexpr float kFxRowHeight = 30.0f;
constexpr float kFxMargin = 8.0f;
constexpr float kFxCaptionX = 8.0f, kFxCaptionW = 124.0f;
constexpr float kFxControlX = 140.0f;
constexpr float kFxSliderW = 320.0f;
constexpr float kFxBoxW = 72.0f;
// Right of a slider row's number box.
constexpr float kFxBesideX = kFxControlX + kFxSliderW + 10 + kFxBoxW + 10;

void fxBuildBody(ZCLayout& layout, const ZCFxPanelDef& def)
{
    const float height = zcFxBodyHeight(def);
    QWidget* body = addSeqLayoutBody(layout, kFxBodyWidth, height);
    std::vector<int> lineOfRow(def.count, 0);
    int lines = 0;
    for (size_t i = 0; i < def.count; ++i) {
        const ZCFxRow& row = def.rows[i];
        const bool beside = row.besideRow >= 0 && size_t(row.besideRow) < i;
        lineOfRow[i] = beside ? lineOfRow[size_t(row.besideRow)] : lines++;
        // Lines run down from the top; frames are y-up.
        const float y = height - kFxMargin - float(lineOfRow[i] + 1) * kFxRowHeight;
        if (beside) {
            addSeqLayoutItem(layout, body, {row.kind == ZCFxKind::Menu ? SeqItemKind::Menu : SeqItemKind::Button,
                                            row.widget, kFxBesideX, y + 5, 64, 20});
            continue;
        }
        if (row.caption)
            addSeqLayoutItem(layout, body, {SeqItemKind::Label, row.caption, kFxCaptionX, y + 7, kFxCaptionW, 16});
        switch (row.kind) {
        case ZCFxKind::SliderBox:
            addSeqLayoutItem(layout, body, {SeqItemKind::Slider, row.widget, kFxControlX, y + 6, kFxSliderW, 18});
            addSeqLayoutItem(layout, body,
                             {SeqItemKind::NumBox, row.numBox, kFxControlX + kFxSliderW + 10, y + 6, kFxBoxW, 18});
            break;
        case ZCFxKind::KnobBox:
            addSeqLayoutItem(layout, body, {SeqItemKind::Knob, row.widget, kFxControlX, y + 2, 26, 26});
            addSeqLayoutItem(layout, body, {SeqItemKind::NumBox, row.numBox, kFxControlX + 34, y + 6, kFxBoxW, 18});
            break;
        case ZCFxKind::Knob:
            addSeqLayoutItem(layout, body, {SeqItemKind::Knob, row.widget, kFxControlX, y + 2, 26, 26});
            break;
        case ZCFxKind::Menu:
            addSeqLayoutItem(layout, body, {SeqItemKind::Menu, row.widget, kFxControlX, y + 5, 150, 20});
            break;
        case ZCFxKind::Button:
            addSeqLayoutItem(layout, body, {SeqItemKind::Button, row.widget, kFxControlX, y + 5, 64, 20});
            break;
        }
    }
}

template <class T> T* fxOutlet(ZCBindingCtlr& panel, const char* role)
{
    return zcNamedWidget<T>(panel.bodyView(), role);
}

bool fxRowComplete(ZCBindingCtlr& panel, const ZCFxRow& row)
{
    if (row.caption && !fxOutlet<ZVLabel>(panel, row.caption)) return false;
    if (row.numBox && !fxOutlet<ZVNumberBox>(panel, row.numBox)) return false;
    switch (row.kind) {
    case ZCFxKind::SliderBox: return fxOutlet<ZVSlider>(panel, row.widget) != nullptr;
    case ZCFxKind::KnobBox:
    case ZCFxKind::Knob: return fxOutlet<ZVKnob>(panel, row.widget) != nullptr;
    case ZCFxKind::Menu: return fxOutlet<ZVMenuButton>(panel, row.widget) != nullptr;
    case ZCFxKind::Button: return fxOutlet<ZVButton>(panel, row.widget) != nullptr;
    }
    return false;
}

} // namespace

float zcFxBodyHeight(const ZCFxPanelDef& def)
{
    size_t lines = 0;
    for (size_t i = 0; i < def.count; ++i)
        if (def.rows[i].besideRow < 0 || size_t(def.rows[i].besideRow) >= i) ++lines;
    return 2 * kFxMargin + float(lines) * kFxRowHeight;
}

QString zcFxBodyNib(const ZCFxPanelDef& def)
{
    const QString nib = QString::fromLatin1(def.nib);
    if (!ZCLayouts::hasLayout(nib))
        ZCLayouts::registerLayout(nib, [&def](ZCLayout& layout) { fxBuildBody(layout, def); });
    return nib;
}

void zcFxSetupRows(ZCBindingCtlr& panel, const ZCFxPanelDef& def)
{
    for (size_t i = 0; i < def.count; ++i) {
        const ZCFxRow& row = def.rows[i];
        if (!fxRowComplete(panel, row)) continue;
        if (row.caption)
            panel.setupLabel(fxOutlet<ZVLabel>(panel, row.caption), QString::fromLatin1(row.captionText), 2);
        const QString key = row.key ? QString::fromLatin1(row.key) : QString();
        switch (row.kind) {
        case ZCFxKind::SliderBox:
            panel.setupSliderWithNumBox(fxOutlet<ZVSlider>(panel, row.widget), fxOutlet<ZVNumberBox>(panel, row.numBox),
                                        row.paramId, 0, row.min, row.max, row.mode, row.precision);
            break;
        case ZCFxKind::KnobBox:
            panel.setupKnobWithNumBox(fxOutlet<ZVKnob>(panel, row.widget), fxOutlet<ZVNumberBox>(panel, row.numBox),
                                      row.paramId, 0, row.min, row.max, row.mode, row.precision);
            break;
        case ZCFxKind::Knob:
            panel.setupKnob(fxOutlet<ZVKnob>(panel, row.widget), row.paramId, 0, row.min, row.max, row.mode);
            break;
        case ZCFxKind::Menu: panel.setupMenu(fxOutlet<ZVMenuButton>(panel, row.widget), row.paramId, 0, key); break;
        case ZCFxKind::Button:
            panel.setupButton(fxOutlet<ZVButton>(panel, row.widget), row.paramId, 0, key, row.mode);
            break;
        }
    }
}

} // namespace ostrel_oc_ctl
