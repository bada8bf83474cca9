/*
 * Shows a panel's mapping rows as one line of text each, in a list inside a window of its own.
 * reload takes the rows from the panel and fills the list in their order, and updateParamDetail
 * depends on that: it pairs list line i with panel row i. When the panel's rows change, reload has
 * to run before single details are followed again.
 */
#include "oc_ctl/panel/ZCMappingCtlr.h"

#include "base/String.h"
#include "model/framework/ParamDetail.h"
#include "oc_ctl/panel/ZCModuleCtlr.h"
#include "oc_ctl/panel/ZMParamMapInfo.h"

#include <QListWidget>
#include <QVBoxLayout>

namespace ostrel_oc_ctl {

using ostrel_model::ParamDetail;

ZCMappingCtlr::ZCMappingCtlr(ZCMainCtlr* mainCtlr) : mainCtlr_(mainCtlr), window_(std::make_unique<QWidget>())
{
    window_->setWindowFlag(Qt::Window);
    window_->resize(420, 360);
    auto* box = new QVBoxLayout(window_.get());
    box->setContentsMargins(6, 6, 6, 6);
    list_ = new QListWidget(window_.get());
    list_->setUniformItemSizes(true);
    box->addWidget(list_);
}

ZCMappingCtlr::~ZCMappingCtlr() = default;

void ZCMappingCtlr::setTitle(const QString& title) { window_->setWindowTitle(title); }

void ZCMappingCtlr::setModuleCtlr(ZCPanelRef panel)
{
    panel_ = panel;
    reload();
}

void ZCMappingCtlr::show()
{
    window_->show();
    window_->raise();
}

void ZCMappingCtlr::hide() { window_->hide(); }

// The index counts from 0 but is shown from 1, and kNoIndex leaves it out. MIDI and OSC are
// independent, so a row can show both. "Cutoff" with index 2, controller 7, channel word 1 and no
// OSC address gives "Cutoff [3]", "MIDI: CC 7 ch 1" and "OSC: -", parted by tabs.
QString ZCMappingCtlr::rowTextFor(const QString& name, int32_t index, const ParamDetail* detail)
{
    QString text = index == ZMParamMapInfo::kNoIndex ? name : QStringLiteral("%1 [%2]").arg(name).arg(index + 1);
    QString midi = QStringLiteral("-");
    QString osc = QStringLiteral("-");
    if (detail && detail->getAssignType() == ParamDetail::kAssignMidiController)
        midi = QStringLiteral("CC %1 ch %2").arg(detail->getMidiNumber()).arg(detail->getChannelWord());
    else if (detail && detail->getAssignType() == ParamDetail::kAssignMidiNote)
        midi = QStringLiteral("Note %1 ch %2").arg(detail->getMidiNumber()).arg(detail->getChannelWord());
    if (detail && detail->getOscAddress() && detail->getOscAddress()->getChars())
        osc = QStringLiteral("%1:%2").arg(QString::fromUtf8(detail->getOscAddress()->getChars())).arg(detail->getOscPort());
    return QStringLiteral("%1\tMIDI: %2\tOSC: %3").arg(text, midi, osc);
}

void ZCMappingCtlr::reload()
{
    // Cleared before the panel is tested, so a panel that is gone leaves an empty list.
    list_->clear();
    ZCModuleCtlr* panel = panel_.get();
    if (!panel) return;
    const std::vector<ZMParamMapInfo>& rows = panel->paramMapInfoList();
    QStringList texts;
    texts.reserve(int(rows.size()));
    for (const ZMParamMapInfo& row : rows) {
        const uint32_t index = row.isIndexed() ? uint32_t(row.index()) : 0;
        texts << rowTextFor(row.name(), row.index(), panel->paramDetailForParamId(row.paramId(), index, false));
    }
    list_->addItems(texts);
}

void ZCMappingCtlr::updateParamDetail(ParamDetail* detail)
{
    ZCModuleCtlr* panel = panel_.get();
    if (!panel || !detail) return;
    const std::vector<ZMParamMapInfo>& rows = panel->paramMapInfoList();
    // The panel may have gained rows since the last reload, hence the second limit on the list's
    // own length.
    for (size_t i = 0; i < rows.size() && int(i) < list_->count(); ++i) {
        const ZMParamMapInfo& row = rows[i];
        if (row.paramId() != detail->getParamId()) continue;
        // A row without an index takes the detail whatever its index. The loop goes on after a
        // match, so several rows for one parameter all follow.
        if (row.isIndexed() && uint32_t(row.index()) != detail->getIndex()) continue;
        list_->item(int(i))->setText(rowTextFor(row.name(), row.index(), detail));
    }
}

QString ZCMappingCtlr::rowText(int row) const
{
    QListWidgetItem* item = list_->item(row);
    return item ? item->text() : QString();
}

int ZCMappingCtlr::rowCount() const { return list_->count(); }

} // namespace ostrel_oc_ctl
