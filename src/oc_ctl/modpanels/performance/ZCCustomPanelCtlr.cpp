// The custom panel: its body (the background with the edit button), its detail view (the
// controls list and the item editor), the layout of the controls from the description, run mode
// and edit mode.
#include "oc_ctl/modpanels/performance/ZCCustomPanelCtlr.h"

#include "base/Event.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "event/PropertyChangedMessage.h"
#include "module/midi/ControlSpec.h"
#include "module/midi/PanelSpec.h"
#include "oc_ctl/layouts/ZCPanelLayouts.h"
#include "oc_ctl/panel/ZCPanelEditCtlr.h"
#include "oc_ctl/panel/ZCParamModHelper.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/ZCStackCtlr.h"
#include "oc_ctl/windows/dialogs/ZCNameitController.h"
#include "views/ZVMenu.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVKnob.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/controls/ZVSlider.h"
#include "views/decor/ZVLabel.h"
#include "views/lists/ZVListItem.h"
#include "views/lists/ZVListView.h"

#include <QColor>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <set>

namespace ostrel_oc_ctl {

namespace {

using namespace ostrel_views;
using ostrel_model::ControlSpec;
using ostrel_model::PanelSpec;

constexpr float kCpWidth = 640.0f;
constexpr float kCpBodyHeight = 140.0f;
constexpr float kCpDetailHeight = 212.0f;
constexpr float kCpListWidth = 200.0f;
// Looks up the background's contextual menu in setEditMode and recognises its callbacks in
// viewChangedContextualMenu, so both sides must use this one key.
constexpr const char* kCpCtxMenuKey = "CustomPanelCtxMenu";

// Makes a window-level holder of the panel's width and fills it with one box, stored in the layout
// under the role name. The role is the handle for finding the box later, as cpBuildBody does with
// "bodyView".
void cpBuildBox(ZCLayout& layout, const QString& role, float height)
{
    auto* holder = new ZCLayoutView();
    holder->resize(int(kCpWidth), int(height));
    layout.addWindow(holder);
    addKitView<ZVBox>(layout, role, holder, QRectF(0, 0, kCpWidth, height));
}

// The body: the background is made by the panel; the detail button sits in its top right corner.
void cpBuildBody(ZCLayout& layout)
{
    cpBuildBox(layout, QStringLiteral("bodyView"), kCpBodyHeight);
    auto* body = layout.outletAs<ZVBox>(QStringLiteral("bodyView"));
    // The outlet lookup can come back null, and the button needs the box as its parent, so it is
    // made only when the box is there.
    if (body)
        addKitView<ZVButton>(layout, QStringLiteral("showDetailBtn"), body,
                             QRectF(kCpWidth - 22, kCpBodyHeight - 21, 16, 16));
}

// The constant exists for its initialiser: the lambda runs during static initialisation and
// registers both layouts before a panel can ask for them. The two names must stay equal to those
// the constructor below passes to ZCModuleCtlr.
const bool kCustomPanelLayoutsRegistered = [] {
    ZCLayouts::registerLayout(QStringLiteral("CustomPanelProto"), cpBuildBody);
    ZCLayouts::registerLayout(QStringLiteral("CustomPanelDetail"),
                              [](ZCLayout& layout) { cpBuildBox(layout, QStringLiteral("detailView"), kCpDetailHeight); });
    return true;
}();

// Both ends belong to the range. The test separates the controls the user placed, whose tag is
// their parameter id, from the panel's own widgets.
bool cpIsCustomTag(int32_t tag)
{
    return tag >= ZCCustomPanelCtlr::kFirstCustomId && tag <= ZCCustomPanelCtlr::kLastCustomId;
}

// A frame field from a box: a NaN reads as 0, everything within the boxes' 0 to 10000.
float cpFrameValue(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 10000.0f); }

// The cast is unchecked, so whatever is stored with setView must be a ZVView or null. Null is a
// normal answer: a control of unknown type has no view.
ZVView* cpViewOf(const ControlSpec* spec) { return spec ? static_cast<ZVView*>(spec->getView()) : nullptr; }

} // namespace

// ---------------- background ----------------

ZVCustomPanelBgView::ZVCustomPanelBgView(const QRectF& frame, QWidget* parent) : ZVView(frame, parent)
{
    initialize();
}

// Fills just the part that needs repainting; the controls lying on top are child widgets and paint
// themselves.
void ZVCustomPanelBgView::drawRect(QPainter& p, const QRectF& dirty) { p.fillRect(dirty, backgroundColor()); }

ZVCustomPanelImageWell::ZVCustomPanelImageWell(const QRectF& frame, QWidget* parent) : ZVView(frame, parent)
{
    initialize();
}

// A null image is allowed and leaves the well empty, which is how editItemAtIndex shows a control
// without a view.
void ZVCustomPanelImageWell::setImage(const QImage& image)
{
    image_ = image;
    update();
}

void ZVCustomPanelImageWell::drawRect(QPainter& p, const QRectF&)
{
    // The whole well is drawn whatever part is dirty, since the image's scale and position depend
    // on the full size.
    const QRectF area(QPointF(0, 0), QSizeF(size()));
    p.fillRect(area, backgroundColor().darker(140));
    p.setPen(backgroundColor().darker(200));
    // The half-pixel inset puts the one-pixel frame on pixel centres, so it stays sharp and inside
    // the widget.
    p.drawRect(area.adjusted(0.5, 0.5, -0.5, -0.5));
    // Must come before the scale is worked out: a null image has zero width and height, and the
    // divisions below would have no usable result.
    if (image_.isNull()) return;
    // Scaled down to fit inside the frame, never up, centred.
    const QSizeF logical = QSizeF(image_.size()) / image_.devicePixelRatio();
    // Four units stay free on each side. The well made in createBindings is 150 by 66, which
    // leaves 142 by 58; an image of 200 by 100 logical units gets the scale min(1, 0.71, 0.58) =
    // 0.58 and is drawn 116 by 58.
    const QSizeF room = area.adjusted(4, 4, -4, -4).size();
    const qreal scale = std::min({1.0, room.width() / logical.width(), room.height() / logical.height()});
    const QSizeF drawn = logical * scale;
    const QRectF target(area.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Through the kit's helper: the painter is y-up, and a plain drawImage would show the
    // control upside down.
    drawImageInRect(p, image_, target);
}

// ---------------- panel ----------------

ZCCustomPanelCtlr::ZCCustomPanelCtlr(const QString& name, const QString& title, const QString& refStr,
                                     const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent)
    : ZCModuleCtlr(name, title, refStr, eid, nibFile.isEmpty() ? QStringLiteral("CustomPanelProto") : nibFile,
                   QStringLiteral("CustomPanelDetail"), parent)
{
    // Made here so that it exists before an editor callback can arrive: the editor methods use it
    // without testing for null.
    paramModHelper_ = std::make_unique<ZCParamModHelper>(this);
}

ZCCustomPanelCtlr::~ZCCustomPanelCtlr()
{
    // The list is a widget with a parent of its own, so its life is not tied to this object;
    // without the delegate it can't call back into a destroyed controller.
    if (listView_) listView_->setDelegate(nullptr);
    // The description is reference counted and may live on after this release, so its links to the
    // views are cut first. The release gives back the reference taken in setupPanelSpec.
    if (panelSpec_) {
        for (uint32_t i = 0; i < panelSpec_->getNumControlSpecs(); ++i)
            panelSpec_->getControlSpecAt(i)->setView(nullptr);
        panelSpec_->release();
    }
}

// Builds the widgets in code, first the background in the body, then the list and the editor in
// the detail. Without a body nothing is made and the widget members stay unset, which is why many
// methods here test them before use.
void ZCCustomPanelCtlr::createBindings()
{
    ZVBox* body = bodyView();
    if (!body) return;
    const QColor ground = ZVViewManager::instance().getColor(QStringLiteral("z3ModStdBg"));
    bgView_ = new ZVCustomPanelBgView(QRectF(0, 0, kCpWidth, kCpBodyHeight), body);
    bgView_->setBackgroundColor(ground);
    // Makes this controller the receiver of what happens on the background, such as a choice from
    // its contextual menu.
    bgView_->setDelegate(this);
    // Under the body's own detail button.
    bgView_->lower();
    editBtn_ = new ZVButton(QRectF(6, kCpBodyHeight - 24, 52, 18), bgView_);
    editBtn_->setDelegate(this);
    // The tag is what viewChangedIntValue switches on: value 1 enters edit mode, any other value
    // leaves it and saves.
    editBtn_->setTag(kTagEdit);
    editBtn_->setLabel(QStringLiteral("Edit"));
    editBtn_->setMode(0);

    // The detail: the controls list on the left, the item editor right of it, line by line.
    ZVBox* detail = detailView();
    if (detail) {
        detail->setBackgroundColor(ground);
        listView_ = new ZVListView(QRectF(8, 8, kCpListWidth, kCpDetailHeight - 16), detail);
        listView_->setDelegate(this);
        listView_->layoutScrollViewAndScrollerWithFrame(QRectF(QPointF(0, 0), QSizeF(listView_->size())));
        // The editor starts 20 units right of the list's width, at x = 220; the columns below are
        // offsets from here.
        const float x0 = kCpListWidth + 20;
        // The y axis points up, so a higher line number means a smaller y: line(0) is 186, line(1)
        // is 162.
        auto line = [](int i) { return kCpDetailHeight - 26.0f - 24.0f * float(i); };
        // The editor flag puts a view into itemEditorViews_, the group setItemEditorVisible shows
        // and hides together. The MIDI views pass false, because setupMidiAssign decides which of
        // them are shown from the assign type.
        auto caption = [&](const QString& text, float x, float y, float w, bool editor) {
            auto* label = new ZVLabel(QRectF(x, y, w, 18), detail);
            label->setLabel(text);
            label->setJustification(2);
            if (editor) itemEditorViews_.push_back(label);
            return label;
        };
        // The tag carries the meaning of a box: its changes come back through the viewChanged
        // callbacks, which turn the tag into a field of the control's spec.
        auto box = [&](int32_t tag, float x, float y, float w, float min, float max, bool editor) {
            auto* b = new ZVNumberBox(QRectF(x, y, w, 18), detail);
            b->setTag(tag);
            b->setDelegate(this);
            b->setMinValue(min);
            b->setMaxValue(max);
            if (editor) itemEditorViews_.push_back(b);
            return b;
        };
        // Works like the box helper, but the items are set separately, since some menus are shared
        // and others arrive later from the stack or the group.
        auto menu = [&](int32_t tag, float x, float y, float w, bool editor) {
            auto* m = new ZVMenuButton(QRectF(x, y, w, 18), detail);
            m->setTag(tag);
            m->setDelegate(this);
            if (editor) itemEditorViews_.push_back(m);
            return m;
        };
        caption(QStringLiteral("Label:"), x0, line(0), 56, true);
        // The caption helper is reused for a field that shows a value, so the right alignment of
        // the captions is undone on the next line.
        labelField_ = caption(QString(), x0 + 60, line(0), 200, true);
        labelField_->setJustification(0);
        // Typed through the rename dialog, as the SysEx field: a double-click opens it.
        labelField_->setEditable(true);
        // As the field's delegate, this controller gets editViewItem to open the dialog and
        // labelHasNewName with the result.
        labelField_->setDelegate(this);
        // What the control's frame makes it: shown, not chosen here (the frame decides).
        caption(QStringLiteral("Orient:"), x0 + 266, line(0), 50, true);
        // Tag 0 means no field of the spec: viewChangedIntValue drops that tag, and editorMenu
        // doesn't search this menu.
        orientationMenu_ = menu(0, x0 + 320, line(0), 96, true);
        auto orientations = std::make_shared<ZVMenu>(0, QSizeF(96, 15));
        orientations->addItemWithTitle(QStringLiteral("Horizontal"), kOrientationHorizontal);
        orientations->addItemWithTitle(QStringLiteral("Vertical"), kOrientationVertical);
        orientationMenu_->setZVMenu(orientations);
        orientationMenu_->setViewEnabled(false);
        // The frame boxes report floats and clamp to 0 to 10000.
        const char* axes[] = {"X:", "Y:", "W:", "H:"};
        // Addresses of the members, so the loop can store each new box in its own field. The axes,
        // the members and the tags are matched by position and must keep the same order.
        ZVNumberBox** frameBoxes[] = {&xBox_, &yBox_, &widthBox_, &heightBox_};
        const int32_t frameTags[] = {kTagX, kTagY, kTagWidth, kTagHeight};
        for (int k = 0; k < 4; ++k) {
            caption(QString::fromLatin1(axes[k]), x0 + 100.0f * float(k), line(1), 20, true);
            ZVNumberBox* b = box(frameTags[k], x0 + 100.0f * float(k) + 24, line(1), 64, 0.0f, 10000.0f, true);
            b->setBindingMode(2);
            b->setMode(2);
            b->setPrecision(0);
            *frameBoxes[k] = b;
        }
        minMaxValueLbl_ = caption(QStringLiteral("Min/Max:"), x0, line(2), 56, true);
        // The limits are this wide because they must hold the range of whatever parameter the
        // control is aimed at.
        minBox_ = box(kTagMin, x0 + 60, line(2), 64, -1000000.0f, 1000000.0f, true);
        maxBox_ = box(kTagMax, x0 + 130, line(2), 64, -1000000.0f, 1000000.0f, true);
        caption(QStringLiteral("Module:"), x0, line(3), 56, true);
        targModuleMenu_ = menu(kTagTargModule, x0 + 60, line(3), 140, true);
        caption(QStringLiteral("Param:"), x0 + 206, line(3), 44, true);
        targParamMenu_ = menu(kTagTargParam, x0 + 254, line(3), 150, true);
        caption(QStringLiteral("Index:"), x0, line(4), 56, true);
        indexBox_ = box(kTagIndex, x0 + 60, line(4), 48, 0.0f, 1.0f, true);
        caption(QStringLiteral("Image:"), x0 + 206, line(4), 44, true);
        imageWell_ = new ZVCustomPanelImageWell(QRectF(x0 + 254, line(6), 150, line(4) + 18 - line(6)), detail);
        imageWell_->setBackgroundColor(ground);
        itemEditorViews_.push_back(imageWell_);
        caption(QStringLiteral("MIDI:"), x0, line(5), 56, false);
        midiTypeMenu_ = menu(kTagMidiType, x0 + 60, line(5), 90, false);
        // This menu and the channel menu are shared objects from the view manager, so a change
        // made to them here would show wherever else they are used.
        midiTypeMenu_->setZVMenu(ZVViewManager::instance().getMenuShared(QStringLiteral("CustPanelMidiType")));
        midiChannelLbl_ = caption(QStringLiteral("Ch:"), x0 + 160, line(5), 30, false);
        midiChannelMenu_ = menu(kTagMidiChannel, x0 + 194, line(5), 50, false);
        midiChannelMenu_->setZVMenu(ZVViewManager::instance().getMenuShared(QStringLiteral("1to16")));
        midiNumLbl_ = caption(QStringLiteral("CC #"), x0, line(6), 56, false);
        midiNumBox_ = box(kTagMidiNum, x0 + 60, line(6), 56, 0.0f, 127.0f, false);
        midiNum2Lbl_ = caption(QStringLiteral("LSB"), x0 + 120, line(6), 40, false);
        midiNumBox2_ = box(kTagMidiNum2, x0 + 164, line(6), 56, 0.0f, 127.0f, false);
        midiMinMaxLbl_ = caption(QStringLiteral("Range:"), x0, line(7), 56, false);
        // The upper limit of 127 is a start value for both range boxes; setupMidiAssign raises it
        // for NRPN and brings it back for the other types.
        midiMinBox_ = box(kTagMidiMin, x0 + 60, line(7), 56, 0.0f, 127.0f, false);
        midiMaxBox_ = box(kTagMidiMax, x0 + 120, line(7), 56, 0.0f, 127.0f, false);
        midiSysexLbl_ = caption(QStringLiteral("SysEx:"), x0 + 186, line(7), 44, false);
        sysexField_ = caption(QString(), x0 + 234, line(7), 170, false);
        // A tag of its own, although the text is recognised by the field's pointer in editViewItem
        // and labelHasNewName.
        sysexField_->setTag(kTagSysEx);
        sysexField_->setJustification(0);
        // Typed through the rename dialog: a double-click opens it on the field.
        sysexField_->setEditable(true);
        sysexField_->setDelegate(this);
    }
    // Starts with no control chosen, which hides the item editor until a row or a control is
    // picked.
    editItemAtIndex(-1);
}

void ZCCustomPanelCtlr::setupBindings()
{
    ZCModuleCtlr::setupBindings();
    // Subscribed before the value is asked for, so a change between the two calls is not missed.
    // The description itself is taken up in handleEvent.
    subscribeToPropertyChange(kPropPanelSpec);
    getProperty(kPropPanelSpec);
}

// Finds a number box by its tag. Boxes that were not built are skipped, so without a detail view
// the answer is null.
ZVNumberBox* ZCCustomPanelCtlr::editorBox(int32_t tag) const
{
    for (ZVNumberBox* b : {xBox_, yBox_, widthBox_, heightBox_, minBox_, maxBox_, indexBox_, midiNumBox_, midiNumBox2_,
                           midiMinBox_, midiMaxBox_})
        if (b && b->tag() == tag) return b;
    return nullptr;
}

// The same lookup for the menus that edit a field of the spec; the orientation menu is left out
// because it edits nothing.
ZVMenuButton* ZCCustomPanelCtlr::editorMenu(int32_t tag) const
{
    for (ZVMenuButton* m : {targModuleMenu_, targParamMenu_, midiTypeMenu_, midiChannelMenu_})
        if (m && m->tag() == tag) return m;
    return nullptr;
}

// Takes label undo and redo for itself and picks up new descriptions. Everything except a replayed
// label also goes on to the base class, the description message included, and a null event is
// passed through untouched.
void ZCCustomPanelCtlr::handleEvent(ostrel_base::Event* event)
{
    auto* message = event && event->getType() == ostrel_event::PropertyChangedMessage::kPropertyChanged
                        ? dynamic_cast<ostrel_event::PropertyChangedMessage*>(event)
                        : nullptr;
    if (event && (event->getType() == ostrel_base::StandardCommand::kProxyUndoCommand ||
                  event->getType() == ostrel_base::StandardCommand::kProxyRedoCommand)) {
        // The undo history hands back a label the user typed: undone or done again.
        auto* command = dynamic_cast<ostrel_base::Command*>(event);
        // The reference number tells whose entry it is: labelEdits_ holds just the labels typed in
        // this panel, so other undo commands fall through to the base.
        if (command && labelEdits_.count(command->getUndoRefNum())) {
            replayLabelEdit(command->getUndoRefNum(),
                            event->getType() == ostrel_base::StandardCommand::kProxyUndoCommand);
            return;
        }
    }
    // The value object's type is checked as well as the property id, so a message carrying another
    // object or none leaves the present description in place.
    if (message && message->getPropertyId() == kPropPanelSpec) {
        if (auto* spec = dynamic_cast<PanelSpec*>(message->getValueObject()))
            setupPanelSpec(spec);
        else
            warn("ZCCustomPanelCtlr.handleEvent, 1060 without a panel description: ignored\n");
    }
    ZCModuleCtlr::handleEvent(event);
}

// ---------------- the description ----------------

void ZCCustomPanelCtlr::setupPanelSpec(PanelSpec* spec)
{
    // Replaces the panel's description in a fixed order: copy, drop the old one, lay out the
    // views, then refresh the list and the editor, which both read the new copy and its views.
    if (!spec) return;
    // The message's object belongs to the message: the panel keeps a copy of its own.
    auto* copy = dynamic_cast<PanelSpec*>(spec->cloneWithMemoryManager(mm()));
    // The old description is still untouched at this point, so a failed copy leaves the panel as
    // it was.
    if (!copy) return;
    // The panel's own reference to the copy, given back by the release here when the next
    // description comes, or by the destructor.
    copy->retain();
    if (panelSpec_) {
        // Cut before the release, because someone else may still hold the old description and its
        // views are about to be replaced.
        for (uint32_t i = 0; i < panelSpec_->getNumControlSpecs(); ++i) panelSpec_->getControlSpecAt(i)->setView(nullptr);
        panelSpec_->release();
    }
    panelSpec_ = copy;
    layoutPanelFromSpec();
    if (listView_) listView_->reload();
    // Keeps the same row open if the new description still has it: with index 4 open, five
    // controls keep it and four close the editor. An index of -1 passes the test and stays -1.
    editItemAtIndex(currEditItemIndex_ < int32_t(panelSpec_->getNumControlSpecs()) ? currEditItemIndex_ : -1);
}

void ZCCustomPanelCtlr::layoutPanelFromSpec()
{
    if (!bgView_) return;
    for (QObject* child : bgView_->children()) {
        auto* view = qobject_cast<QWidget*>(child);
        if (!view || view == editBtn_) continue;
        // Off the background now (a later layout must not meet it), deleted once its events ran.
        view->hide();
        view->setParent(nullptr);
        view->deleteLater();
    }
    if (!panelSpec_) return;
    const uint32_t n = panelSpec_->getNumControlSpecs();
    // Controls past the limit stay in the description and are sent with it; they get no view and
    // no row in the list.
    if (n > uint32_t(kMaxShownControls))
        warn("ZCCustomPanelCtlr layoutPanelFromSpec, %u controls: only the first %d are shown\n", unsigned(n),
             int(kMaxShownControls));
    for (uint32_t i = 0; i < n && i < uint32_t(kMaxShownControls); ++i) {
        ControlSpec* spec = panelSpec_->getControlSpecAt(i);
        ZVView* view = createViewForControlSpec(spec);
        // Stored even when null, so that the spec holds no stale pointer and indexOfView and
        // cpViewOf give the right answer.
        spec->setView(view);
        if (!view) continue;
        // In run mode this tag is the parameter id: the viewChanged callbacks pass it straight to
        // setFloatParam.
        view->setTag(int32_t(spec->getTag()));
        // A description may arrive while the user is editing, and the new views would otherwise
        // start in run mode, since setEditMode reached just the views that existed then.
        if (editing_) view->setBehaviorFlag(kZVEditMode);
        // A child widget added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        view->show();
    }
    // New children are stacked on top, so a control placed over the corner would cover the button
    // needed to leave edit mode.
    editBtn_->raise();
}

// Makes the bare widget as a child of the background. The tag, the edit flag, the link in the spec
// and showing it are left to the callers, layoutPanelFromSpec and createNewControl.
ZVView* ZCCustomPanelCtlr::createViewForControlSpec(ControlSpec* spec)
{
    if (!spec || !bgView_) return nullptr;
    // Just the view's frame is limited; the spec keeps its numbers. A stored x of -20 is drawn at
    // 0 and a width of 20000 becomes 10000.
    const QRectF frame(cpFrameValue(spec->getX()), cpFrameValue(spec->getY()), cpFrameValue(spec->getWidth()),
                       cpFrameValue(spec->getHeight()));
    const QString label = spec->getLabel() && spec->getLabel()->getChars()
                              ? QString::fromUtf8(spec->getLabel()->getChars())
                              : QString();
    // Sliders and knobs span the control's own range when it has one.
    const bool ranged = spec->getMaxValue() > spec->getMinValue();
    switch (spec->getControlType()) {
    case ControlSpec::kTypeLabel: {
        auto* view = new ZVLabel(frame, bgView_);
        view->setDelegate(this);
        view->setJustification(1);
        view->setLabel(label);
        return view;
    }
    case ControlSpec::kTypeButton: {
        auto* view = new ZVButton(frame, bgView_);
        if (!label.isEmpty()) view->setLabel(label);
        view->setDelegate(this);
        return view;
    }
    case ControlSpec::kTypeSlider: {
        auto* view = new ZVSlider(frame, bgView_);
        view->setDelegate(this);
        if (ranged) {
            view->setMinValue(spec->getMinValue());
            view->setMaxValue(spec->getMaxValue());
        }
        return view;
    }
    case ControlSpec::kTypeKnob: {
        auto* view = new ZVKnob(frame, bgView_);
        view->setDelegate(this);
        if (ranged) {
            view->setMinValue(spec->getMinValue());
            view->setMaxValue(spec->getMaxValue());
        }
        return view;
    }
    // The control stays in the description without a view; the callers cope with null, and the
    // editor's update methods refuse to change such a control.
    default:
        warn("ZCCustomPanelCtlr createViewForControlSpec, unexpected ctl type: %d\n", int(spec->getControlType()));
        return nullptr;
    }
}

// Adds a control to the description and shows it at once, without laying out the rest again. It
// returns false when nothing was added, and the checks that can fail come before the description
// is touched.
bool ZCCustomPanelCtlr::createNewControl(uint32_t type)
{
    if (!panelSpec_ || !bgView_) return false;
    // The lowest custom id no control uses: the control's parameter id, in its spec and view.
    std::set<int32_t> used;
    // Gaps are filled first: with kFirstCustomId and kFirstCustomId + 2 in use, the new control
    // gets kFirstCustomId + 1. The range must stay free of doubles, since two controls with one id
    // would drive the same parameter.
    for (uint32_t i = 0; i < panelSpec_->getNumControlSpecs(); ++i)
        used.insert(int32_t(panelSpec_->getControlSpecAt(i)->getTag()));
    int32_t id = kFirstCustomId;
    while (id <= kLastCustomId && used.count(id)) ++id;
    // The search ran past the end, so no id is free. The log gets a line in either case, the user
    // a message if there is a main controller.
    if (id > kLastCustomId) {
        warn("ZCCustomPanelCtlr createNewControl, every custom id is taken\n");
        if (ZCMainCtlr* main = mainCtlr())
            main->showInfoMessage(QStringLiteral("Every control id from 20000 to 22000 is in use: remove a control "
                                                 "before adding another."),
                                  QStringLiteral("No Control Added"));
        return false;
    }
    QRectF frame;
    QString label;
    // Start frames that keep the new controls apart on the background. Just the button gets a
    // text; other types, labels included, are refused here.
    switch (type) {
    case ControlSpec::kTypeButton:
        frame = QRectF(50, 100, 100, 18);
        label = QStringLiteral("Button");
        break;
    case ControlSpec::kTypeSlider: frame = QRectF(200, 100, 150, 18); break;
    case ControlSpec::kTypeKnob: frame = QRectF(400, 100, 36, 36); break;
    default: return false;
    }
    ControlSpec* spec = ControlSpec::create(mm(), type, float(frame.x()), float(frame.y()), float(frame.width()),
                                            float(frame.height()));
    if (!spec) return false;
    if (!label.isEmpty()) spec->setLabel(ostrel_base::String::create(mm(), label.toUtf8().constData()));
    // The spec's tag and the view's tag below must be the same number: one is kept with the
    // description, the other comes back with each change of the widget.
    spec->setTag(uint32_t(id));
    panelSpec_->addControlSpec(spec);
    if (ZVView* view = createViewForControlSpec(spec)) {
        view->setTag(id);
        // Set without looking at editing_, because the contextual menu that leads here is attached
        // to the background in edit mode only.
        view->setBehaviorFlag(kZVEditMode);
        spec->setView(view);
        view->show();
    }
    // Without this mark, leaving edit mode by the button would not send the new control to the
    // module.
    panelSpecChanged_ = true;
    if (listView_) listView_->reload();
    return true;
}

int32_t ZCCustomPanelCtlr::indexOfView(const ZVView* view) const
{
    // The test for a null view matters: a control without a view stores null, and the search would
    // otherwise take it for a match.
    if (!panelSpec_ || !view) return -1;
    for (uint32_t i = 0; i < panelSpec_->getNumControlSpecs(); ++i)
        if (panelSpec_->getControlSpecAt(i)->getView() == view) return int32_t(i);
    return -1;
}

ZVView* ZCCustomPanelCtlr::viewOfControl(int32_t index) const
{
    return panelSpec_ && index >= 0 ? cpViewOf(panelSpec_->getControlSpecAt(uint32_t(index))) : nullptr;
}

void ZCCustomPanelCtlr::sendPanelSpec()
{
    if (!panelSpec_) return;
    // A clone each time: the module keeps what it gets while this panel goes on editing its own.
    auto* copy = panelSpec_->cloneWithMemoryManager(mm());
    if (!copy) return;
    // A null description or a failed copy returns earlier, so the module is never handed a null
    // object from here, and the counter below counts real sends.
    setProperty(kPropPanelSpec, nullptr, copy);
    ++specSends_;
}

// ---------------- edit mode ----------------

void ZCCustomPanelCtlr::setEditMode(bool editing)
{
    // Switches the views, the contextual menu and the edit window together. It neither sends the
    // description nor touches the edit button; the callers do that, in their own order.
    editing_ = editing;
    if (bgView_) {
        for (QObject* child : bgView_->children()) {
            auto* view = qobject_cast<ZVView*>(child);
            // Children that are not ZVViews are passed over, and the edit button must stay out of
            // edit mode to remain clickable.
            if (!view || view == editBtn_) continue;
            if (editing)
                view->setBehaviorFlag(kZVEditMode);
            else
                view->clearBehaviorFlag(kZVEditMode);
            view->update();
        }
        // The menu that adds controls is taken away in run mode, so controls can be added just
        // while editing.
        bgView_->setContextualMenu(editing ? ZVViewManager::instance().getMenuShared(QString::fromLatin1(kCpCtxMenuKey))
                                           : nullptr);
    }
    if (editing) {
        // Entering makes the edit window on demand. Leaving tests the member directly, so that no
        // window is made merely to be hidden.
        if (ZCPanelEditCtlr* edit = panelEditCtlr()) edit->show();
    } else if (panelEditCtlr_) {
        panelEditCtlr_->hide();
    }
}

// Opening the detail brings edit mode with it; closing saves and ends it. A call to close when
// neither is active sends nothing and goes straight to the base.
void ZCCustomPanelCtlr::setDetailVisible(int32_t visible)
{
    if (visible > 0) {
        setEditMode(true);
        // The button tells what it will do next: leave edit mode and save.
        if (editBtn_) {
            // The value must follow the mode, so that the next click reports 0 and takes the
            // saving branch in viewChangedIntValue.
            editBtn_->setIntValue(1);
            editBtn_->setLabel(QStringLiteral("SAVE"));
        }
    } else if (editing_ || detailVisible()) {
        // Closing the detail always hands the module the description shown.
        sendPanelSpec();
        // The description has just been sent, so a later click on the edit button need not send it
        // again.
        panelSpecChanged_ = false;
        setEditMode(false);
        if (editBtn_) {
            editBtn_->setIntValue(0);
            editBtn_->setLabel(QStringLiteral("EDIT"));
        }
    }
    // The base comes last because the test above needs detailVisible() to tell the state before
    // this call.
    ZCModuleCtlr::setDetailVisible(visible);
}

// Made on first use and kept from then on. Without a main controller it returns null and tries
// again on the next call, so callers must test the result.
ZCPanelEditCtlr* ZCCustomPanelCtlr::panelEditCtlr()
{
    if (!panelEditCtlr_ && mainCtlr()) panelEditCtlr_ = std::make_unique<ZCPanelEditCtlr>(mainCtlr());
    return panelEditCtlr_.get();
}

// Hands over the description as it stands, so a save in the middle of an edit includes changes not
// yet sent. The changed mark is left as it is.
void ZCCustomPanelCtlr::willBeSavedToPath(const QString&) { sendPanelSpec(); }

void ZCCustomPanelCtlr::groupModListMenuUpdated(const std::shared_ptr<ZVMenu>& menu)
{
    if (!targModuleMenu_ || !menu) return;
    // Read before the swap, since the choice belongs to the old menu and has to be found again in
    // the new one.
    const int32_t selected = targModuleMenu_->selectedItemTag();
    targModuleMenu_->setZVMenu(menu);
    // A module that is gone shows as "None"; the control keeps its aim and sends nothing.
    targModuleMenu_->selectItemWithTag(menu->itemWithTag(selected) ? selected : 0);
}

// The spec behind the item editor, or null when no control is open or no description has arrived.
// The methods that write fields start from here.
ControlSpec* ZCCustomPanelCtlr::currSpec() const
{
    return panelSpec_ && currEditItemIndex_ >= 0 ? panelSpec_->getControlSpecAt(uint32_t(currEditItemIndex_))
                                                 : nullptr;
}

void ZCCustomPanelCtlr::setItemEditorVisible(bool visible)
{
    for (ZVView* v : itemEditorViews_) v->setVisible(visible);
}

// Loads one control into the editor, or hides the editor for -1. It also serves as a refresh:
// methods that change the open control call it again with the same index.
void ZCCustomPanelCtlr::editItemAtIndex(int32_t index)
{
    currEditItemIndex_ = index;
    ControlSpec* spec = currSpec();
    if (index < 0 || !spec) {
        setItemEditorVisible(false);
        return;
    }
    setItemEditorVisible(true);
    minBox_->setFloatValue(spec->getMinValue());
    maxBox_->setFloatValue(spec->getMaxValue());
    // A control without a label shows an empty field, not the last control's label.
    const bool labelled = spec->getLabel() && spec->getLabel()->getChars();
    labelField_->setLabel(labelled ? QString::fromUtf8(spec->getLabel()->getChars()) : QString());
    const int32_t moduleId = spec->getTargetModuleId();
    // The stack's list of its modules as it is now (modules come and go while the panel lives).
    if (ZCStackCtlr* stack = stackCtlr())
        if (std::shared_ptr<ZVMenu> local = stack->localModNameMenu();
            local && local.get() != targModuleMenu_->getZVMenu())
            targModuleMenu_->setZVMenu(local);
    // Without the group's module list yet the tag waits for it; a module the list lacks is "None".
    ZVMenu* modules = targModuleMenu_->getZVMenu();
    // A control aimed at module 7 shows as 0 when the menu lacks 7, but its spec still says 7, so
    // the aim comes back once the module is listed again.
    targModuleMenu_->selectItemWithTag(moduleId > 0 && (!modules || modules->itemWithTag(moduleId)) ? moduleId : 0);
    // The parameter menu depends on the module, so it is brought up to date before a parameter is
    // selected in it. A negative id is treated as 0.
    paramModHelper_->updateViewsForModuleId(moduleId < 0 ? 0 : moduleId, targModuleMenu_, targParamMenu_);
    // Both ids must be above 0 before a parameter is looked up. A negative index is passed as 0
    // here, while the box below shows the stored one.
    if (moduleId > 0 && spec->getTargetParamId() > 0) {
        targParamMenu_->selectItemWithTag(spec->getTargetParamId());
        paramModHelper_->updateViewsForParamId(spec->getTargetParamId(), std::max(0, spec->getParamIndex()),
                                               targModuleMenu_, targParamMenu_, indexBox_, minBox_, maxBox_);
    }
    indexBox_->setIntValue(spec->getParamIndex());
    midiTypeMenu_->selectItemWithTag(int32_t(spec->getMidiAssignType()));
    // Has to run before the MIDI range values are set: it raises the boxes' limit for NRPN, and a
    // value of 9000 would not fit under a limit of 127.
    setupMidiAssign(spec);
    xBox_->setFloatValue(spec->getX());
    yBox_->setFloatValue(spec->getY());
    widthBox_->setFloatValue(spec->getWidth());
    heightBox_->setFloatValue(spec->getHeight());
    // Written a second time on purpose: updateViewsForParamId was given these two boxes, and the
    // control's own limits must be what they show in the end.
    minBox_->setFloatValue(spec->getMinValue());
    maxBox_->setFloatValue(spec->getMaxValue());
    midiChannelMenu_->selectItemWithTag(int32_t(spec->getMidiChannel()));
    midiNumBox_->setIntValue(int32_t(spec->getMidiNumber()));
    midiNumBox2_->setIntValue(int32_t(spec->getMidiNumber2()));
    midiMinBox_->setFloatValue(spec->getMidiMinValue());
    midiMaxBox_->setFloatValue(spec->getMidiMaxValue());
    sysexField_->setLabel(spec->getMidiText() ? QString::fromUtf8(spec->getMidiText()->getChars()) : QString());
    ZVView* view = cpViewOf(spec);
    // Equal sides count as horizontal, so a new knob of 36 by 36 shows as that.
    orientationMenu_->selectItemWithTag(spec->getWidth() >= spec->getHeight() ? kOrientationHorizontal
                                                                              : kOrientationVertical);
    // The control as the panel draws it; none while it is not laid out.
    imageWell_->setImage(view && !view->size().isEmpty() ? view->grab().toImage() : QImage());
}

void ZCCustomPanelCtlr::setupMidiAssign(ControlSpec* spec)
{
    // A missing number box means the detail was not built, and then none of the views below exist.
    if (!spec || !midiNumBox_) return;
    const uint32_t type = spec->getMidiAssignType();
    const bool none = type == ControlSpec::kMidiNone, sysex = type == ControlSpec::kMidiSysEx;
    const bool nrpn = type == ControlSpec::kMidiNrpn;
    // Channel, number and range make sense for the types that send numbers. With no assignment
    // they are hidden, and SysEx shows its text field instead.
    for (ZVView* v : std::initializer_list<ZVView*>{midiChannelLbl_, midiChannelMenu_, midiNumLbl_, midiNumBox_,
                                                    midiMinMaxLbl_, midiMinBox_, midiMaxBox_})
        v->setVisible(!none && !sysex);
    midiNum2Lbl_->setVisible(nrpn);
    midiNumBox2_->setVisible(nrpn);
    midiSysexLbl_->setVisible(sysex);
    sysexField_->setVisible(sysex);
    // NRPN values have 14 bits, two halves of 7: 127 * 128 + 127 = 16383. Other types use a single
    // 7-bit value.
    const float rangeMax = nrpn ? 16383.0f : 127.0f;
    midiMinBox_->setMaxValue(rangeMax);
    midiMaxBox_->setMaxValue(rangeMax);
    switch (type) {
    case ControlSpec::kMidiCc:
        midiNumLbl_->setLabel(QStringLiteral("CC #"));
        midiNumBox_->setDisplayMode(1);
        break;
    case ControlSpec::kMidiNrpn:
        midiNumLbl_->setLabel(QStringLiteral("MSB"));
        midiNum2Lbl_->setLabel(QStringLiteral("LSB"));
        midiNumBox_->setDisplayMode(1);
        break;
    case ControlSpec::kMidiNoteNum:
        midiNumLbl_->setLabel(QStringLiteral("Note"));
        midiNumBox_->setAllowNoteNameMode(true);
        midiNumBox_->setDisplayMode(2);
        break;
    default: break;
    }
}

// Writes a number from the editor into the open control, which must have a view. It doesn't set
// panelSpecChanged_: these boxes live in the detail view, and closing that sends the description
// regardless.
void ZCCustomPanelCtlr::updateCurrCtlSpecPropertyFloat(uint32_t propertyId, float value)
{
    ControlSpec* spec = currSpec();
    ZVView* view = cpViewOf(spec);
    if (!spec || !view) return;
    debug("ZCCustomPanelCtlr updateCurrCtlSpec, prop: %d value: %f\n", int(propertyId), double(value));
    switch (propertyId) {
    case ControlSpec::kFieldX:
    case ControlSpec::kFieldY:
    case ControlSpec::kFieldWidth:
    case ControlSpec::kFieldHeight: {
        const float v = cpFrameValue(value);
        if (propertyId == ControlSpec::kFieldX) spec->setX(v);
        if (propertyId == ControlSpec::kFieldY) spec->setY(v);
        if (propertyId == ControlSpec::kFieldWidth) spec->setWidth(v);
        if (propertyId == ControlSpec::kFieldHeight) spec->setHeight(v);
        // The frame is put together from the spec, so a change of one number keeps the other
        // three.
        view->setFrame(QRectF(spec->getX(), spec->getY(), spec->getWidth(), spec->getHeight()));
        break;
    }
    // The limits go to the spec alone; a slider or knob is given its range when
    // createViewForControlSpec makes its view.
    case ControlSpec::kFieldMin: spec->setMinValue(value); break;
    case ControlSpec::kFieldMax: spec->setMaxValue(value); break;
    case ControlSpec::kFieldMidiMin: spec->setMidiMinValue(value); break;
    case ControlSpec::kFieldMidiMax: spec->setMidiMaxValue(value); break;
    default: break;
    }
}

// The whole-number side of the editor. Some fields change what other widgets offer, so those cases
// refresh the dependent views after storing the value.
void ZCCustomPanelCtlr::updateCurrCtlSpecPropertyInt(uint32_t propertyId, int32_t value)
{
    ControlSpec* spec = currSpec();
    if (!spec || !cpViewOf(spec)) return;
    debug("ZCCustomPanelCtlr updateCurrCtlSpec, prop: %d value: %d\n", int(propertyId), int(value));
    switch (propertyId) {
    case ControlSpec::kFieldTargetModule:
        spec->setTargetModuleId(value);
        // Another module has other parameters, so the parameter menu is refilled at once.
        paramModHelper_->updateViewsForModuleId(value, targModuleMenu_, targParamMenu_);
        break;
    case ControlSpec::kFieldTargetParam:
        spec->setTargetParamId(value);
        // A control aimed at a parameter drives its first value until an index is chosen.
        if (spec->getParamIndex() < 0) spec->setParamIndex(0);
        // Called after the index was settled above, because the helper takes it together with the
        // parameter id.
        paramModHelper_->updateViewsForParamId(value, spec->getParamIndex(), targModuleMenu_, targParamMenu_,
                                               indexBox_, minBox_, maxBox_);
        break;
    case ControlSpec::kFieldParamIndex: spec->setParamIndex(value); break;
    case ControlSpec::kFieldMidiType:
        // The spec stores unsigned numbers: without the limit a -1 would turn into 4294967295. The
        // MIDI numbers below are held at 0 for the same reason.
        spec->setMidiAssignType(uint32_t(std::max(0, value)));
        setupMidiAssign(spec);
        break;
    case ControlSpec::kFieldMidiNumber: spec->setMidiNumber(uint32_t(std::max(0, value))); break;
    case ControlSpec::kFieldMidiNumber2: spec->setMidiNumber2(uint32_t(std::max(0, value))); break;
    // MIDI channels are counted from 1 here, so 0 and negative values become 1.
    case ControlSpec::kFieldMidiChannel: spec->setMidiChannel(uint32_t(std::max(1, value))); break;
    default: break;
    }
}

// Just the SysEx text comes this way. Labels go through setControlLabel, which also updates the
// view and the list.
void ZCCustomPanelCtlr::updateCurrCtlSpecPropertyObject(uint32_t propertyId, const QString& value)
{
    ControlSpec* spec = currSpec();
    if (!spec || !cpViewOf(spec) || propertyId != ControlSpec::kFieldMidiText) return;
    spec->setMidiText(ostrel_base::String::create(mm(), value.toUtf8().constData()));
}

// ---------------- widget callbacks ----------------

void ZCCustomPanelCtlr::editViewItem(ZVView* view)
{
    if (view && (view == sysexField_ || view == labelField_)) {
        // With no control open there is nothing to take the typed text, so the dialog is not
        // shown.
        if (!currSpec()) return;
        if (ZCMainCtlr* main = mainCtlr()) main->nameitCtlr()->runModalWithLabel(static_cast<ZVLabel*>(view));
        return;
    }
    ZCModuleCtlr::editViewItem(view);
}

// The end of the rename dialog for both text fields. The SysEx text is simply stored; a control's
// label also marks the document as edited and gets an undo entry.
void ZCCustomPanelCtlr::labelHasNewName(ZVView* view)
{
    if (view && view == sysexField_) {
        updateCurrCtlSpecPropertyObject(ControlSpec::kFieldMidiText, sysexField_->label());
        return;
    }
    if (!view || view != labelField_) return;
    ControlSpec* spec = currSpec();
    if (!spec || !cpViewOf(spec)) return;
    const int32_t index = currEditItemIndex_;
    // Taken from the spec, because the field already holds the new text by now.
    const QString before =
        spec->getLabel() && spec->getLabel()->getChars() ? QString::fromUtf8(spec->getLabel()->getChars()) : QString();
    const QString after = labelField_->label();
    // Confirming the dialog without a change leaves the document and the undo history alone.
    if (after == before) return;
    if (!setControlLabel(index, after)) return;
    setDocEdited(true);
    // One undo entry per label typed, handed back to this panel by its number.
    ostrel_base::MemoryManager* memory = mm();
    ZCMainCtlr* main = mainCtlr();
    // The label is already changed and marked at this point; what is lost without a memory manager
    // or main controller is just the undo entry.
    if (!memory || !main) return;
    const QString text = QStringLiteral("%1 : Control Label").arg(modTitle());
    ostrel_base::String* description = ostrel_base::String::create(memory, text.toUtf8().constData());
    // Sender and target are both this panel, so undo and redo come back to handleEvent. The
    // command itself carries no value; the texts are kept in labelEdits_.
    auto* command = ostrel_base::StandardCommand::create(memory, selfEid(), selfEid(),
                                                         ostrel_base::StandardCommand::kProxyRedoCommand, nullptr,
                                                         description);
    if (!command) return;
    const int64_t refNum = main->nextRefNum();
    command->setUndoRefNum(refNum);
    // Stored under the command's number before the command is registered. The entry is kept after
    // a replay, since one label may be undone and redone many times.
    labelEdits_[refNum] = LabelEdit{index, before, after};
    registerUndoableCommand(command, this);
}

// The common path for a typed label and a replayed one. It makes no undo entry itself, otherwise
// an undo would add to the history.
bool ZCCustomPanelCtlr::setControlLabel(int32_t index, const QString& text)
{
    // The index may come from an old undo entry while the description has since been replaced by a
    // shorter one, so it is checked against the present count.
    if (!panelSpec_ || index < 0 || uint32_t(index) >= panelSpec_->getNumControlSpecs()) return false;
    ControlSpec* spec = panelSpec_->getControlSpecAt(uint32_t(index));
    if (!spec) return false;
    spec->setLabel(ostrel_base::String::create(mm(), text.toUtf8().constData()));
    // A label and a button show their text; sliders and knobs keep it for the list.
    if (auto* label = dynamic_cast<ZVLabel*>(cpViewOf(spec)))
        label->setLabel(text);
    else if (auto* button = dynamic_cast<ZVButton*>(cpViewOf(spec)))
        button->setLabel(text);
    // A changed description: leaving edit mode by the button hands it to the module.
    panelSpecChanged_ = true;
    if (listView_) {
        // The rows are built anew with their titles, so the selection is set again afterwards. It
        // goes to the control open in the editor, which need not be the one whose label changed.
        listView_->reload();
        if (currEditItemIndex_ >= 0) {
            listView_->scrollToItem(currEditItemIndex_);
            listView_->selectItemAtIndex(currEditItemIndex_);
        }
    }
    // Refreshes the label field and the picture of the control, but leaves the editor alone when a
    // different control is open.
    if (index == currEditItemIndex_) editItemAtIndex(index);
    return true;
}

// Puts back one side of a label edit: for "Button" changed to "Mute", undo sets "Button" and redo
// sets "Mute". An unknown number does nothing.
void ZCCustomPanelCtlr::replayLabelEdit(int64_t refNum, bool undo)
{
    const auto found = labelEdits_.find(refNum);
    if (found == labelEdits_.end()) return;
    const LabelEdit& edit = found->second;
    if (!setControlLabel(edit.index, undo ? edit.before : edit.after)) return;
    // Undo and redo may come with edit mode long closed: the module takes the description at
    // once, so what the panel shows is what is kept.
    sendPanelSpec();
    // Just sent, so nothing is left to save. In edit mode the mark stays, and leaving by the
    // button sends the description once more.
    if (!editing_) panelSpecChanged_ = false;
    setDocEdited(true);
}

// Sorts whole-number changes by tag: the user's controls drive parameters, the editor's widgets
// change the open spec, and the rest belongs to the base.
void ZCCustomPanelCtlr::viewChangedIntValue(int32_t tag, int32_t value)
{
    if (cpIsCustomTag(tag)) {
        // A button sends its state as the control's value.
        debug("ZCCustomPanel, custom param: %d intValue: %d\n", int(tag), int(value));
        // The tag doubles as the parameter id; any value other than 0 is sent as 1.0.
        setFloatParam(value ? 1.0f : 0.0f, uint32_t(tag));
        return;
    }
    switch (tag) {
    case kTagEdit:
        if (!editBtn_) return;
        if (value == 1) {
            editBtn_->setLabel(QStringLiteral("SAVE"));
            setEditMode(true);
        } else {
            editBtn_->setLabel(QStringLiteral("EDIT"));
            setEditMode(false);
            // Entering and leaving edit mode without a marked change sends nothing and leaves the
            // document unedited.
            if (panelSpecChanged_) {
                debug("ZCCustomPanelCtlr save panel spec\n");
                panelSpecChanged_ = false;
                sendPanelSpec();
                setDocEdited(true);
            }
        }
        return;
    // The limit boxes may report whole numbers or floats, so their tags are handled in both
    // callbacks and end in the same method.
    case kTagMin: updateCurrCtlSpecPropertyFloat(ControlSpec::kFieldMin, float(value)); return;
    case kTagMax: updateCurrCtlSpecPropertyFloat(ControlSpec::kFieldMax, float(value)); return;
    case kTagMidiMin: updateCurrCtlSpecPropertyFloat(ControlSpec::kFieldMidiMin, float(value)); return;
    case kTagMidiMax: updateCurrCtlSpecPropertyFloat(ControlSpec::kFieldMidiMax, float(value)); return;
    case kTagTargModule: updateCurrCtlSpecPropertyInt(ControlSpec::kFieldTargetModule, value); return;
    case kTagTargParam: updateCurrCtlSpecPropertyInt(ControlSpec::kFieldTargetParam, value); return;
    case kTagIndex: updateCurrCtlSpecPropertyInt(ControlSpec::kFieldParamIndex, value); return;
    case kTagMidiType: updateCurrCtlSpecPropertyInt(ControlSpec::kFieldMidiType, value); return;
    case kTagMidiNum: updateCurrCtlSpecPropertyInt(ControlSpec::kFieldMidiNumber, value); return;
    case kTagMidiNum2: updateCurrCtlSpecPropertyInt(ControlSpec::kFieldMidiNumber2, value); return;
    case kTagMidiChannel: updateCurrCtlSpecPropertyInt(ControlSpec::kFieldMidiChannel, value); return;
    default: break;
    }
    // Labels of the panel (tag 0) send nothing; the header's widgets go to the base.
    if (tag == 0) return;
    ZCModuleCtlr::viewChangedIntValue(tag, value);
}

// The same sorting for floats. Custom controls pass their value unchanged, which is how sliders
// and knobs reach their parameter.
void ZCCustomPanelCtlr::viewChangedFloatValue(int32_t tag, float value)
{
    if (cpIsCustomTag(tag)) {
        debug("ZCCustomPanel, custom param: %d floatValue: %f\n", int(tag), double(value));
        setFloatParam(value, uint32_t(tag));
        return;
    }
    switch (tag) {
    case kTagX: updateCurrCtlSpecPropertyFloat(ControlSpec::kFieldX, value); return;
    case kTagY: updateCurrCtlSpecPropertyFloat(ControlSpec::kFieldY, value); return;
    case kTagWidth: updateCurrCtlSpecPropertyFloat(ControlSpec::kFieldWidth, value); return;
    case kTagHeight: updateCurrCtlSpecPropertyFloat(ControlSpec::kFieldHeight, value); return;
    case kTagMin: updateCurrCtlSpecPropertyFloat(ControlSpec::kFieldMin, value); return;
    case kTagMax: updateCurrCtlSpecPropertyFloat(ControlSpec::kFieldMax, value); return;
    case kTagMidiMin: updateCurrCtlSpecPropertyFloat(ControlSpec::kFieldMidiMin, value); return;
    case kTagMidiMax: updateCurrCtlSpecPropertyFloat(ControlSpec::kFieldMidiMax, value); return;
    default: break;
    }
    if (tag == 0) return;
    ZCModuleCtlr::viewChangedFloatValue(tag, value);
}

void ZCCustomPanelCtlr::viewChangedContextualMenu(int32_t tag, int32_t index, const QString& menuKey, int32_t itemTag)
{
    // Other contextual menus can arrive here too, and their item tags may also be 1 to 3, so the
    // key is checked before the tag.
    if (menuKey != QLatin1String(kCpCtxMenuKey)) {
        ZCModuleCtlr::viewChangedContextualMenu(tag, index, menuKey, itemTag);
        return;
    }
    if (itemTag == 1) createNewControl(ControlSpec::kTypeButton);
    if (itemTag == 2) createNewControl(ControlSpec::kTypeSlider);
    if (itemTag == 3) createNewControl(ControlSpec::kTypeKnob);
}

// Copies a view's new frame back into its spec after it was moved or resized by hand, the reverse
// of what updateCurrCtlSpecPropertyFloat does.
void ZCCustomPanelCtlr::viewMoved(ZVView* view)
{
    // By the view, not its tag: every label has tag 0.
    const int32_t i = indexOfView(view);
    if (i < 0) return;
    panelSpecChanged_ = true;
    ControlSpec* spec = panelSpec_->getControlSpecAt(uint32_t(i));
    const QRectF f = view->frame();
    spec->setX(float(f.x()));
    spec->setY(float(f.y()));
    spec->setWidth(float(f.width()));
    spec->setHeight(float(f.height()));
    // If the editor shows this control, its frame boxes, orientation and picture are now out of
    // date.
    if (i == currEditItemIndex_) editItemAtIndex(i);
}

// Touching a control on the panel opens it just as choosing its row does. The editor is filled
// directly, so this doesn't rely on the list calling back.
void ZCCustomPanelCtlr::viewTouchedInEditMode(ZVView* view)
{
    const int32_t i = indexOfView(view);
    if (i < 0) return;
    if (listView_) {
        listView_->scrollToItem(i);
        listView_->selectItemAtIndex(i);
    }
    editItemAtIndex(i);
}

int32_t ZCCustomPanelCtlr::numRowsForListView(ZVView* list)
{
    if (!list || list != listView_ || !panelSpec_) return 0;
    // The same limit as in layoutPanelFromSpec, so the list shows no rows for controls that were
    // not laid out.
    return int32_t(std::min<uint32_t>(panelSpec_->getNumControlSpecs(), uint32_t(kMaxShownControls)));
}

// Must match the height listItemForRow gives its items.
float ZCCustomPanelCtlr::heightForRow(int32_t, ZVView*) { return 24.0f; }

QString ZCCustomPanelCtlr::rowTitle(const ControlSpec* spec)
{
    if (!spec) return QString();
    const QString label =
        spec->getLabel() && spec->getLabel()->getChars() ? QString::fromUtf8(spec->getLabel()->getChars()) : QString();
    // Both texts are filled in by one call, so a label that itself contains "%1" is shown as
    // typed. Without a label the title ends after the colon.
    return QStringLiteral("%1 : %2").arg(QString::fromLatin1(ControlSpec::typeNameOf(spec->getControlType())), label);
}

ZVView* ZCCustomPanelCtlr::listItemForRow(int32_t row, ZVView* list)
{
    // Rows are checked against the limited count rather than the description's, so the two list
    // callbacks agree on what exists.
    if (!list || list != listView_ || !panelSpec_ || row < 0 || row >= numRowsForListView(list)) return nullptr;
    auto* item = new ZVSimpleListItem(QRectF(0, 0, list->width(), 24), nullptr);
    item->setTitle(rowTitle(panelSpec_->getControlSpecAt(uint32_t(row))));
    // The title field is made by the layout.
    item->layoutView();
    item->setItemTextColor(QColor(Qt::white));
    return item;
}

// No item, or one of another type, gives -1 and closes the editor. Otherwise the row number is the
// control's index, because rows follow the order of the description.
void ZCCustomPanelCtlr::itemSelectedInListView(ZVView* item, ZVView* list)
{
    if (!listView_ || list != listView_) return;
    auto* listItem = dynamic_cast<ZVListItem*>(item);
    editItemAtIndex(listItem ? listView_->indexOfListItem(listItem) : -1);
}

} // namespace ostrel_oc_ctl
