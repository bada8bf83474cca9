#include "oc_ctl/panel/seq/ZCPhraseSeqCtlr.h"

#include "base/Event.h"
#include "event/PropertyChangedMessage.h"
#include "model/framework/SeqData.h"
#include "oc_ctl/panel/seq/OZR_Z3A_ZMSeqData.h"
#include "views/boxes/ZVBox.h"
#include "views/steps/ZVSeqView.h"

namespace ostrel_oc_ctl {

namespace {
constexpr uint32_t kPhrasePropertyChanged = 3001;
} // namespace

ZCPhraseSeqCtlr::ZCPhraseSeqCtlr(const QString& name, const QString& title, const QString& refStr,
                                 const ostrel_base::EntityId& eid, const QString& bodyNib, ZCController* parent)
    : ZCModuleCtlr(name, title, refStr, eid, bodyNib.isEmpty() ? QStringLiteral("PhraseSeqProto") : bodyNib, QString(),
                   parent)
{
    if (bodyView()) seqView_ = bodyView()->findChild<ostrel_views::ZVSeqView*>(QStringLiteral("seqView"));
}

ZCPhraseSeqCtlr::~ZCPhraseSeqCtlr()
{
    if (seqView_) seqView_->setDataSource(nullptr);
}

void ZCPhraseSeqCtlr::createBindings()
{
    // The module builds a new phrase at every production set-up and publishes it; the request
    // covers the phrase it holds already.
    subscribeToPropertyChange(kPropSeqData);
    getProperty(kPropSeqData);
}

void ZCPhraseSeqCtlr::handleEvent(ostrel_base::Event* event)
{
    if (event && event->getType() == kPhrasePropertyChanged) {
        auto* message = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event);
        if (message && message->getPropertyId() == kPropSeqData) {
            // StepData shares SeqData's type code, so only the class itself tells them apart.
            if (auto* data = dynamic_cast<ostrel_model::SeqData*>(message->getValueObject()))
                setSeqData(std::make_unique<OZR_Z3A_ZMSeqData>(data));
            else
                debug("ZCPhraseSeqCtlr, property 1701 without sequence data, drawing kept\n");
            return;
        }
    }
    ZCModuleCtlr::handleEvent(event);
}

void ZCPhraseSeqCtlr::setSeqData(std::unique_ptr<OZR_Z3A_ZMSeqData> data)
{
    // The view lets go of the old source before it goes.
    if (seqView_) seqView_->setDataSource(data.get());
    seqData_ = std::move(data);
    if (seqView_) seqView_->reloadData();
}

} // namespace ostrel_oc_ctl
