// ZVViewDelegate: what every view of the kit reports to its controller. Every message has a
// default that does nothing, so every receiver accepts every message and overrides only those its
// views send. A view holds its delegate as a plain pointer: the controller outlives its views.
//
// Order of a report: the view stores its new value (its previous one first, for undo), redraws,
// then sends the message; it awaits no answer. A value the delegate pushes back by tag during the
// message is taken like any other pushed value. Indices the view takes from its own tag index are
// reported as 0 when negative.
#pragma once

#include "base/EntityId.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <vector>

class QWheelEvent;
class QWidget;

namespace ostrel_views {

class ZVView;
class ZVStyleTable;
// A port and a port socket of the routing view as the cable view asks for them
// (routing/ZVPortSocket.h); the routing view implements them.
class ZMPortRef;
class ZVPortSocket;

// Modifier flags carried by the reports (the kit's numbering, independent of Qt's).
enum ZVModFlag : uint32_t {
    kZVModShift = 0x20000,
    kZVModControl = 0x40000,
    kZVModOption = 0x80000,
    kZVModCommand = 0x100000,
};

// Each message has its own name (no overloads), so a receiver that overrides one hides none.
class ZVViewDelegate {
public:
    virtual ~ZVViewDelegate() = default;

    // An integer control changed (button, menu choice without an object, segment, slider in
    // integer mode, number box step, well click).
    virtual void viewChangedIntValue(int32_t /*tag*/, int32_t /*intValue*/) {}
    // A float control changed; continuous controls send it at every drag step and at mouse-up.
    virtual void viewChangedFloatValue(int32_t /*tag*/, float /*floatValue*/) {}
    // An element of an integer value changed (a step, a key, a marker).
    virtual void viewChangedIndexIntValue(int32_t /*tag*/, int32_t /*index*/, int32_t /*intValue*/,
                                          uint32_t /*modFlags*/) {}
    // An element of a float value changed.
    virtual void viewChangedIndexFloatValue(int32_t /*tag*/, int32_t /*index*/, float /*floatValue*/,
                                            uint32_t /*modFlags*/) {}
    // During a drag: the intermediate value; the final one follows with viewChanged.
    virtual void viewIsChanging(int32_t /*tag*/, int32_t /*index*/, int32_t /*intValue*/, uint32_t /*modFlags*/) {}
    // A menu item that carries an object was chosen (index: the item's tag; selectionType 1 for
    // a menu choice).
    virtual void viewChangedObjectValue(int32_t /*tag*/, int32_t /*index*/, const QVariant& /*objectValue*/,
                                   int32_t /*selectionType*/, uint32_t /*modFlags*/) {}
    // An item of the view's contextual menu was chosen.
    virtual void viewChangedContextualMenu(int32_t /*tag*/, int32_t /*index*/, const QString& /*menuKey*/,
                                           int32_t /*menuItemTag*/) {}
    // Files were dropped on the view (index 0); fromBrowser when the drag came from the
    // application's own browser.
    virtual void viewChangedDraggedFiles(int32_t /*tag*/, int32_t /*index*/, const QStringList& /*paths*/,
                                         bool /*fromBrowser*/) {}
    // A mouse selection was made in the view (a waveform's range).
    virtual void selectionChanged(ZVView* /*view*/) {}
    // Option-click: the value bound to the tag returns to its default.
    virtual void setDefaultValueForView(int32_t /*tag*/) {}
    virtual void setDefaultValueForViewIndex(int32_t /*tag*/, int32_t /*index*/) {}
    // Double-click on an editable view: open an in-place editor for its text.
    virtual void editViewItem(ZVView* /*view*/) {}
    // A scroll view of the kit hands its wheel events over instead of scrolling.
    virtual void scrollWheel(QWheelEvent* /*event*/, int32_t /*tag*/) {}
    // Edit mode: mouse-down on a view, and each drag step that moved it.
    virtual void viewTouchedInEditMode(ZVView* /*view*/) {}
    virtual void viewMoved(ZVView* /*view*/) {}
    // Asked by a view without a style table of its own; none by default.
    virtual std::shared_ptr<ZVStyleTable> styleTable() { return nullptr; }

    // ---- messages only some views send (answering ones answer none, 0 or false) ----

    // Menu button: just before its menu opens, so that changes to the model show in it.
    virtual void menuViewWillDisplayMenu(ZVView* /*menuView*/) {}
    // Step rows: audition of a step (option-click or drag), and its end at mouse-up.
    virtual void playStep(int32_t /*step*/) {}
    virtual void stopStepPlay() {}

    // Note view (data source).
    virtual float ppqn() { return 0.0f; }
    virtual uint32_t numberOfStepsInSeq() { return 0; }
    virtual float lengthOfStepInTicks(int32_t /*step*/) { return 0.0f; }
    virtual uint32_t numNotesForStep(int32_t /*step*/) { return 0; }
    // Fills the note's parameters; 0 skips the note.
    virtual uint32_t paramsForStep(uint32_t /*step*/, uint32_t /*note*/, float* /*pitch*/, float* /*velocity*/,
                                   float* /*startOffset*/, float* /*length*/, uint32_t* /*flags*/)
    {
        return 0;
    }
    virtual void toggleActionAtStep(uint32_t /*column*/, uint32_t /*row*/) {}

    // Item picker (data source); `picker` is the picker's tag, items count from 0 at the top.
    virtual int32_t numItemsForPicker(int32_t /*picker*/) { return 0; }
    virtual QColor colorForItem(int32_t /*item*/, int32_t /*picker*/) { return QColor(); }
    // Column 0 is the title, 1 to 6 the fields of the big layout.
    virtual QString labelForItem(int32_t /*item*/, int32_t /*column*/, int32_t /*picker*/) { return QString(); }
    // Loop flags: bit 0 loop start, bit 1 loop end.
    virtual uint32_t flagsForItem(int32_t /*item*/, int32_t /*picker*/) { return 0; }
    virtual int32_t playCountForItem(int32_t /*item*/, int32_t /*picker*/) { return 0; }
    // Negative: endless.
    virtual int32_t loopCountForItem(int32_t /*item*/, int32_t /*picker*/) { return 0; }
    virtual QByteArray getPasteboardDataForItemForPicker(int32_t /*item*/, int32_t /*picker*/) { return QByteArray(); }
    virtual void pickerItemChanged(int32_t /*item*/, int32_t /*picker*/, uint32_t /*modFlags*/) {}
    virtual void pickerItemDoubleClicked(int32_t /*item*/, int32_t /*picker*/, uint32_t /*modFlags*/) {}
    virtual void editItemForPicker(int32_t /*item*/, int32_t /*picker*/) {}
    virtual void pickerFlagsChanged(uint32_t /*flags*/, int32_t /*item*/, int32_t /*picker*/) {}
    virtual void pickerPlayCountChanged(int32_t /*menuItemTag*/, int32_t /*item*/, int32_t /*picker*/) {}
    virtual void pickerLoopCountChanged(int32_t /*menuItemTag*/, int32_t /*item*/, int32_t /*picker*/) {}
    // An item dropped before the row `slot` (counted before the move); the data source moves it.
    virtual void pickerItemMovedFrom(int32_t /*oldIndex*/, int32_t /*slot*/, int32_t /*picker*/) {}

    // List views (data source) and their items; the list is passed as the view itself.
    virtual int32_t numRowsForListView(ZVView* /*list*/) { return 0; }
    virtual float heightForRow(int32_t /*row*/, ZVView* /*list*/) { return 0.0f; }
    // A new item, its delegate set to the list (the list takes it in).
    virtual ZVView* listItemForRow(int32_t /*row*/, ZVView* /*list*/) { return nullptr; }
    virtual int32_t numColumnsForListView(ZVView* /*list*/) { return 0; }
    virtual float widthForColumn(int32_t /*column*/, ZVView* /*list*/) { return 0.0f; }
    virtual ZVView* listItemForColumn(int32_t /*column*/, ZVView* /*list*/) { return nullptr; }
    virtual void itemSelectedInListView(ZVView* /*item*/, ZVView* /*list*/) {}
    virtual void listViewItemMovedFrom(int32_t /*oldIndex*/, int32_t /*slot*/, ZVView* /*list*/) {}
    virtual void viewChangedIntValueListItem(int32_t /*tag*/, int32_t /*intValue*/, ZVView* /*item*/) {}
    virtual void viewChangedListItemObjectValue(int32_t /*tag*/, ZVView* /*item*/, const QVariant& /*objectValue*/) {}

    // Tab strip: the data of a dragged tab, and a tab dropped at a slot.
    virtual QByteArray getPasteboardDataForItemForTabsButton(int32_t /*selectedIndex*/, int32_t /*stripTag*/)
    {
        return QByteArray();
    }
    virtual void groupTabMovedFrom(int32_t /*oldIndex*/, int32_t /*slot*/, int32_t /*stripTag*/,
                                   uint32_t /*groupId*/) {}

    // Label: renamed in place; a drag's picture, data and start point.
    virtual void labelHasNewName(ZVView* /*label*/) {}
    virtual QImage dragImageForViewWithTag(int32_t /*tag*/) { return QImage(); }
    virtual QByteArray getPasteboardDataForViewWithTag(int32_t /*tag*/) { return QByteArray(); }
    virtual QPointF dragPointForView(ZVView* /*view*/) { return QPointF(0, 0); }

    // Boxes and the module panel background (boxes are containers, not kit views).
    virtual void editStylesForZVBox(QWidget* /*box*/) {}
    virtual void moduleBackgroundDrawn(QWidget* /*box*/) {}
    virtual bool moduleCanLoadPresetFile(const QString& /*path*/, QWidget* /*dragTarget*/) { return false; }
    virtual bool moduleCanLoadMidiFile(const QString& /*path*/, QWidget* /*dragTarget*/) { return false; }
    virtual void loadPresetFile(const QString& /*path*/, QWidget* /*dragTarget*/) {}
    virtual void loadMidiFile(const QString& /*path*/, QWidget* /*dragTarget*/) {}
    virtual void deselectAllPortViews() {}

    // Module scroll view and stack drop block. Flags: 0x80000 when Option is held, else 0; the
    // kit sends no extra events. A null module reference is none.
    virtual QRectF dragTargetRectForPoint(QPointF /*point*/, int32_t /*kind*/, const QString& /*modRef*/)
    {
        return QRectF();
    }
    virtual void insertModuleWithRef(const QString& /*protoRef*/, int32_t /*offset*/, uint32_t /*flags*/,
                                     const QVariantList& /*extraEvents*/) {}
    virtual void moveModuleWithEid(const ostrel_base::EntityId& /*eid*/, int32_t /*offset*/) {}
    virtual void insertModuleWithPath(const QString& /*path*/, const QString& /*modRef*/, int32_t /*offset*/,
                                      uint32_t /*flags*/, const QVariantList& /*extraEvents*/) {}
    virtual void importStackWithPath(const QString& /*path*/, int32_t /*offset*/) {}
    // A dropped file nothing here takes: the delegate tells the user why.
    virtual void refuseDroppedFile(const QString& /*path*/) {}

    // Cable view: every port view of the routing view, and the one of a port.
    virtual std::vector<ZVPortSocket*> allPortViews() { return {}; }
    virtual ZVPortSocket* portViewForPortRef(const ZMPortRef* /*portRef*/) { return nullptr; }

    // Audio waveform: whether the first of the dragged files can be loaded there; a Ctrl+Alt
    // press on it asks for the browser's files to go to it.
    virtual bool canLoadFile(const QString& /*path*/) { return false; }
    virtual void viewWantsBrowserFocus(ZVView* /*view*/) {}

    // Drag wells: the file paths a drag out carries.
    virtual QStringList getDraggingPropertyListForView(ZVView* /*well*/) { return QStringList(); }
};

} // namespace ostrel_views
