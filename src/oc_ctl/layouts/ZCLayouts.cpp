/*
 * Turns a layout name into a tree of placed widgets. The first lookup fills one table of builders;
 * load finds the name, hands its builder a fresh ZCLayout and returns that object, which owns the
 * windows made. Children go through placeIn, which records frame and mask in the container's
 * ZCAutoresizer, and the container's resizeEvent works from that record. Recorded frames stay y-up
 * doubles and are turned into Qt's top-left pixel rectangles each time they are applied.
 */
#include "oc_ctl/layouts/ZCLayouts.h"

#include "base/Log.h"
#include "oc_ctl/layouts/ZCDialogLayouts.h"
#include "oc_ctl/layouts/ZCPanelLayouts.h"
#include "oc_ctl/layouts/ZCWindowLayouts.h"
#include "oc_ctl/modpanels/ZCModPanelLayouts.h"
#include "oc_ctl/modpanels/utility/ZCTextPanelLayouts.h"
#include "oc_ctl/panel/seq/ZCCtlSeqLayouts.h"
#include "oc_ctl/panel/seq/ZCDrumSeqLayouts.h"
#include "oc_ctl/panel/seq/ZCMatrixSeqLayouts.h"
#include "oc_ctl/panel/seq/ZCMonoNoteLayouts.h"
#include "oc_ctl/panel/seq/ZCChordSeqLayouts.h"
#include "oc_ctl/panel/seq/ZCPhraseSeqLayouts.h"
#include "oc_ctl/panel/seq/ZCPitchGridLayouts.h"
#include "oc_ctl/windows/presets/ZCPresetLayouts.h"

#include <QCloseEvent>
#include <algorithm>
#include <QResizeEvent>

namespace ostrel_oc_ctl {

namespace {

// A share of `delta` for each flexible part of one axis; the parts are (before, size, after).
void shareOut(double delta, bool before, bool size, bool after, double& origin, double& extent)
{
    // The after margin is counted but never written, because it takes whatever origin and extent
    // leave. With delta 90 and all three parts flexible, origin and extent grow by 30 each and the
    // after margin gains the last 30.
    const int parts = int(before) + int(size) + int(after);
    if (parts == 0) return;
    const double share = delta / parts;
    if (before) origin += share;
    if (size) extent += share;
}

} // namespace

void ZCAutoresizer::place(QWidget* child, const QRectF& frame, int mask, QSize containerSize)
{
    // The next resize measures its change from this size, so it must be the size the frame was
    // laid out for.
    size_ = containerSize;
    for (Entry& entry : entries_)
        if (entry.child == child) {
            entry.frame = frame;
            entry.mask = mask;
            apply(entry);
            return;
        }
    entries_.push_back({child, frame, mask});
    apply(entries_.back());
}

void ZCAutoresizer::resize(QSize newSize)
{
    if (newSize == size_) return;
    const double dw = newSize.width() - size_.width();
    const double dh = newSize.height() - size_.height();
    // Set before the loop, since apply flips y against size_; with the old height every child
    // would land dh pixels off.
    size_ = newSize;
    for (Entry& entry : entries_) {
        double x = entry.frame.x(), y = entry.frame.y();
        double w = entry.frame.width(), h = entry.frame.height();
        shareOut(dw, entry.mask & kZCMinXMargin, entry.mask & kZCWidthSizable, entry.mask & kZCMaxXMargin, x, w);
        shareOut(dh, entry.mask & kZCMinYMargin, entry.mask & kZCHeightSizable, entry.mask & kZCMaxYMargin, y, h);
        // The unrounded result is stored, so a one-pixel change split over two parts adds 0.5 to
        // each and is not lost over repeated resizes. A size that would turn negative stops at
        // zero.
        entry.frame = QRectF(x, y, std::max(0.0, w), std::max(0.0, h));
        apply(entry);
    }
}

QRectF ZCAutoresizer::frameOf(const QWidget* child) const
{
    for (const Entry& entry : entries_)
        if (entry.child == child) return entry.frame;
    return QRectF();
}

void ZCAutoresizer::apply(const Entry& entry)
{
    // y-up: the frame's y is its distance from the container's bottom edge.
    const QRectF& f = entry.frame;
    // In a container 320 high, a frame with y 50 and height 260 gets top 320 - 310 = 10.
    const double top = size_.height() - (f.y() + f.height());
    entry.child->setGeometry(QRectF(f.x(), top, f.width(), f.height()).toRect());
}

ZCLayoutView::ZCLayoutView(QWidget* parent) : QWidget(parent) {}

void ZCLayoutView::resizeEvent(QResizeEvent* event)
{
    children_.resize(event->size());
    QWidget::resizeEvent(event);
}

ZCLayoutPanel::ZCLayoutPanel(QWidget* parent) : QDialog(parent) {}

void ZCLayoutPanel::resizeEvent(QResizeEvent* event)
{
    children_.resize(event->size());
    QDialog::resizeEvent(event);
}

void ZCLayoutPanel::reject()
{
    if (closeHandler_) {
        if (closeHandler_()) QDialog::reject();
        return;
    }
    QDialog::reject();
}

void ZCLayoutPanel::closeEvent(QCloseEvent* event)
{
    // The close box: the handler decides and sets the answer; Qt's own reject is not asked again.
    if (closeHandler_ && isVisible()) {
        if (!closeHandler_()) {
            event->ignore();
            return;
        }
    }
    QDialog::closeEvent(event);
}

ZCLayout::~ZCLayout()
{
    // Deleting a window also deletes its child widgets, so pointers taken from outlet() die with
    // the layout. A window must not be deleted elsewhere first, or it would be deleted twice.
    for (QWidget* window : windows_)
        delete window;
}

QWidget* ZCLayout::outlet(const QString& role) const
{
    auto it = outlets_.find(role);
    return it != outlets_.end() ? it->second : nullptr;
}

ZCLayoutPanel* ZCLayout::addPanel(const QString& role, QSize size, const QString& title)
{
    auto* panel = new ZCLayoutPanel();
    panel->setObjectName(role);
    panel->resize(size);
    panel->setWindowTitle(title);
    // Qt holds back the resize event of a hidden widget until it is shown, so the size is recorded
    // by hand here; a later event with the same size then moves nothing.
    panel->children().resize(size);
    windows_.push_back(panel);
    if (!role.isEmpty()) outlets_[role] = panel;
    return panel;
}

// Only panels and layout views keep the mask. In any other container the child is placed once from
// the current height, so the container must be sized first, and the mask is ignored.
void ZCLayout::placeIn(QWidget* container, QWidget* child, const QRectF& frame, int mask)
{
    if (auto* panel = dynamic_cast<ZCLayoutPanel*>(container))
        panel->children().place(child, frame, mask, panel->size());
    else if (auto* view = dynamic_cast<ZCLayoutView*>(container))
        view->children().place(child, frame, mask, view->size());
    else
        child->setGeometry(QRectF(frame.x(), container->height() - frame.y() - frame.height(), frame.width(),
                                  frame.height())
                               .toRect());
}

std::map<QString, ZCLayoutBuilder>& ZCLayouts::registry()
{
    // Built once, on first use, and returned by reference, so registerLayout changes what later
    // loads find.
    static std::map<QString, ZCLayoutBuilder> builders = [] {
        std::map<QString, ZCLayoutBuilder> table;
        addDialogLayouts(table);
        addPanelLayouts(table);
        addMonoNoteLayouts(table);
        addPitchGridLayouts(table);
        addChordSeqLayouts(table);
        addCtlSeqLayouts(table);
        addPhraseSeqLayouts(table);
        addDrumSeqLayouts(table);
        addMatrixSeqLayouts(table);
        addModPanelLayouts(table);
        addTextPanelLayouts(table);
        addWindowLayouts(table);
        addPresetLayouts(table);
        return table;
    }();
    return builders;
}

void ZCLayouts::registerLayout(const QString& name, ZCLayoutBuilder builder) { registry()[name] = std::move(builder); }

bool ZCLayouts::hasLayout(const QString& name) { return registry().count(name) != 0; }

std::unique_ptr<ZCLayout> ZCLayouts::load(const QString& name)
{
    auto layout = std::make_unique<ZCLayout>();
    auto it = registry().find(name);
    if (it == registry().end()) {
        ostrel_base::unboundLog(5, "ZCLayouts, no layout named: %s\n", name.toUtf8().constData());
        layout->addWindow(new ZCLayoutView());
        return layout;
    }
    it->second(*layout);
    return layout;
}

} // namespace ostrel_oc_ctl
