/*
 * Asks for one length through two number boxes, beats and seconds, kept in step through a tempo. A
 * builder registered under the layout's name during static initialization lets the constructor
 * load the views and fetch them by role string. An edit in either box reaches
 * viewChangedFloatValue(), which rewrites the other, so setTempo() belongs before the edits it is
 * to govern. runModal() clears result_, runs the panel and answers what okAction() or
 * cancelAction() left there.
 */
#include "oc_ctl/editors/audio/ZCNewAudioBufferCtlr.h"

#include "oc_ctl/layouts/ZCDialogFrame.h"
#include "oc_ctl/layouts/ZCPanelLayouts.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/dialogs/ZCModalRunner.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVNumberBox.h"

#include <QColor>
#include <QLabel>

#include <cmath>

namespace ostrel_oc_ctl {

namespace {

constexpr float kNewBufWidth = 300;
constexpr float kNewBufHeight = 130;

void buildNewAudioBufferProto(ZCLayout& layout)
{
    const float w = kNewBufWidth, h = kNewBufHeight;
    ZCLayoutPanel* panel =
        layout.addPanel(QStringLiteral("dialogPanel"), QSize(int(w), int(h)), QStringLiteral("New Audio Buffer"));
    panel->setObjectName(QStringLiteral("newAudioBufferPanel"));
    auto* box = addKitView<ostrel_views::ZVBox>(layout, QStringLiteral("boxView"), panel, QRectF(0, 0, w, h));
    // The role must equal the string the constructor passes to outletAs(), since that is how the
    // box is found again. The box starts 1 lower than its label and is 2 shorter, so the two share
    // a centre line.
    auto row = [&](const char* role, const char* text, float y) {
        auto* label = layout.add<QLabel>(QString(), box, QRectF(16, y, 120, 20));
        label->setText(QString::fromLatin1(text));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setStyleSheet(QStringLiteral("color: #e6e6e6;"));
        addKitView<ostrel_views::ZVNumberBox>(layout, QString::fromLatin1(role), box, QRectF(146, y + 1, 90, 18));
    };
    row("beatsNumBox", "Length in beats:", h - 38);
    row("secondsNumBox", "Length in seconds:", h - 66);
    ZCDialogFrame::addCancelOk(layout, box, w, 12);
}

const bool kNewBufLayoutRegistered = [] {
    ZCLayouts::registerLayout(QString::fromLatin1(ZCNewAudioBufferCtlr::kLayoutName), buildNewAudioBufferProto);
    return true;
}();

} // namespace

ZCNewAudioBufferCtlr::ZCNewAudioBufferCtlr()
{
    (void)kNewBufLayoutRegistered;
    layout_ = ZCLayouts::load(QString::fromLatin1(kLayoutName));
    boxView_ = layout_->outletAs<ostrel_views::ZVBox>(QStringLiteral("boxView"));
    beatsNumBox_ = layout_->outletAs<ostrel_views::ZVNumberBox>(QStringLiteral("beatsNumBox"));
    secondsNumBox_ = layout_->outletAs<ostrel_views::ZVNumberBox>(QStringLiteral("secondsNumBox"));
    const QColor bg = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("SamplerBg1"));
    ZCDialogFrame::attach(*layout_, panel(), bg, QColor(), [this] { okAction(); }, [this] { cancelAction(); });
    if (boxView_) boxView_->setBackgroundColor(bg);
    // tempo_ already holds its default of 120 when the constructor body runs, so the seconds row
    // comes out as 16 * 60 / 120 = 8 to start with, 0.5 at least and 1800 at most.
    const struct {
        ostrel_views::ZVNumberBox* box;
        int32_t tag;
        float value, min, max;
    } boxes[] = {{beatsNumBox_, kTagBeats, 16.0f, 1.0f, 3600.0f},
                 {secondsNumBox_, kTagSeconds, secondsForBeats(16.0f), secondsForBeats(1.0f), secondsForBeats(3600.0f)}};
    for (const auto& b : boxes) {
        if (!b.box) continue;
        b.box->setTag(b.tag);
        b.box->setDelegate(this);
        b.box->setMode(2);
        b.box->setMinValue(b.min);
        b.box->setMaxValue(b.max);
        b.box->setFloatValue(b.value);
        b.box->setPassUpReturnAndEscape(true);
        b.box->setBackgroundColor(bg);
    }
}

ZCNewAudioBufferCtlr::~ZCNewAudioBufferCtlr() = default;

QDialog* ZCNewAudioBufferCtlr::panel() const
{
    return layout_ ? layout_->outletAs<QDialog>(QStringLiteral("dialogPanel")) : nullptr;
}

// Both ends of the range are accepted: 5 and 500 are stored as given, while 0, 501, NaN and
// infinity become 120.
void ZCNewAudioBufferCtlr::setTempo(float tempo)
{
    // The conversions divide by the tempo: without a transport it is 0, and a tempo no
    // transport runs at is no better.
    tempo_ = std::isfinite(tempo) && tempo >= 5.0f && tempo <= 500.0f ? tempo : kDefaultTempo;
}

float ZCNewAudioBufferCtlr::bufferLenInSeconds() const { return secondsNumBox_ ? secondsNumBox_->floatValue() : 0.0f; }

float ZCNewAudioBufferCtlr::beats() const { return beatsNumBox_ ? beatsNumBox_->floatValue() : 0.0f; }

// Tells the boxes apart by tag and writes only the one that was not edited. At tempo 120, 16 beats
// put 8 in the seconds box, and 8 seconds put 16 in the beats box.
void ZCNewAudioBufferCtlr::viewChangedFloatValue(int32_t tag, float value)
{
    if (tag == kTagBeats && secondsNumBox_)
        secondsNumBox_->setFloatValue(secondsForBeats(value));
    else if (tag == kTagSeconds && beatsNumBox_)
        beatsNumBox_->setFloatValue(beatsForSeconds(value));
}

int32_t ZCNewAudioBufferCtlr::runModal()
{
    // Cleared first because the controller outlives a run: a panel closed by neither action then
    // answers 0, not the last run's result.
    result_ = 0;
    QDialog* p = panel();
    if (!p) return 0;
    ZCModalRunner::run(p);
    p->hide();
    if (secondsNumBox_) secondsNumBox_->setFocus();
    return result_;
}

void ZCNewAudioBufferCtlr::okAction()
{
    // A value still being typed counts.
    for (ostrel_views::ZVNumberBox* b : {beatsNumBox_, secondsNumBox_})
        if (b) b->makeNextValueActive();
    // runModal() answers this field and ignores the dialog's own code, so it is set before done()
    // ends the run.
    result_ = 1;
    if (QDialog* p = panel()) p->done(QDialog::Accepted);
}

void ZCNewAudioBufferCtlr::cancelAction()
{
    result_ = 0;
    if (QDialog* p = panel()) p->done(QDialog::Rejected);
}

// The creating function runs when lazyCtlr() needs an instance; the main controller keeps the
// result, so callers must not delete it.
ZCNewAudioBufferCtlr* ZCMainCtlr::newAudioBufferCtlr()
{
    return lazyCtlr<ZCNewAudioBufferCtlr>([] { return new ZCNewAudioBufferCtlr(); });
}

} // namespace ostrel_oc_ctl
