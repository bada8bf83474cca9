// A delegate that records every message of the view protocol, one line a message with its
// arguments ("viewChangedFloatValue 7 0.5"), for the kit's tests: a test reads what a view
// reported, and that a pushed value reported nothing.
#pragma once

#include "views/ZVStyleTable.h"
#include "views/ZVView.h"
#include "views/ZVViewDelegate.h"

#include <QString>
#include <QStringList>
#include <QWheelEvent>

#include <string>
#include <vector>

namespace ostrel_views_test {

// Most overrides hand their integers to log(); those with text or floats build the line
// themselves. Fields are separated by one space and follow the order of the method's parameters,
// so a test can compare the whole vector and check order, count and arguments at once. Changing a
// format here breaks the expected strings in the tests.
class RecordingDelegate : public ostrel_views::ZVViewDelegate {
public:
    // In order of arrival, and growing until clear() is called. Tests that check several gestures
    // in a row clear it between them.
    std::vector<std::string> lines;
    // Answered to views without a table of their own.
    ostrel_views::ZVStyleTablePtr table;

    // Drops the log only; the table stays set.
    void clear() { lines.clear(); }
    bool empty() const { return lines.empty(); }
    // The messages of one kind (the line's first word).
    std::vector<std::string> named(const std::string& message) const
    {
        // The space added to the name keeps a longer name from matching: "viewChangedIntValue"
        // does not pick up "viewChangedIntValueListItem 3 1 5". The equality test catches messages
        // logged without arguments, such as "stopStepPlay".
        std::vector<std::string> out;
        for (const std::string& line : lines)
            if (line.rfind(message + " ", 0) == 0 || line == message) out.push_back(line);
        return out;
    }

    void viewChangedIntValue(int32_t tag, int32_t value) override { log("viewChangedIntValue", {tag, value}); }
    void viewChangedFloatValue(int32_t tag, float value) override
    {
        // QString::number writes up to six significant digits without trailing zeros, so 0.5 reads
        // "0.5" where std::to_string would give "0.500000". From a million up it turns to exponent
        // form, "1e+06".
        lines.push_back("viewChangedFloatValue " + std::to_string(tag) + " " + QString::number(value).toStdString());
    }
    void viewChangedIndexIntValue(int32_t tag, int32_t index, int32_t value, uint32_t mods) override
    {
        log("viewChangedIndexIntValue", {tag, index, value, static_cast<int64_t>(mods)});
    }
    void viewChangedIndexFloatValue(int32_t tag, int32_t index, float value, uint32_t mods) override
    {
        // Tag, index, value, modifiers: tag 12, index 10, value 5 and no modifiers read
        // "viewChangedIndexFloatValue 12 10 5 0".
        lines.push_back("viewChangedIndexFloatValue " + std::to_string(tag) + " " + std::to_string(index) + " " +
                        QString::number(value).toStdString() + " " + std::to_string(mods));
    }
    void viewIsChanging(int32_t tag, int32_t index, int32_t value, uint32_t mods) override
    {
        log("viewIsChanging", {tag, index, value, static_cast<int64_t>(mods)});
    }
    void viewChangedObjectValue(int32_t tag, int32_t index, const QVariant& object, int32_t selectionType,
                                uint32_t mods) override
    {
        // The object appears as its string form. A variant that has none gives empty text, which
        // leaves two spaces in a row.
        lines.push_back("viewChangedObjectValue " + std::to_string(tag) + " " + std::to_string(index) + " " +
                        object.toString().toStdString() + " " + std::to_string(selectionType) + " " +
                        std::to_string(mods));
    }
    void viewChangedContextualMenu(int32_t tag, int32_t index, const QString& key, int32_t itemTag) override
    {
        lines.push_back("viewChangedContextualMenu " + std::to_string(tag) + " " + std::to_string(index) + " " +
                        key.toStdString() + " " + std::to_string(itemTag));
    }
    void viewChangedDraggedFiles(int32_t tag, int32_t index, const QStringList& paths, bool fromBrowser) override
    {
        // The paths form one field joined by commas, with "1" or "0" for the browser flag after
        // it. An empty list leaves two spaces in a row.
        lines.push_back("viewChangedDraggedFiles " + std::to_string(tag) + " " + std::to_string(index) + " " +
                        paths.join(QLatin1Char(',')).toStdString() + " " + (fromBrowser ? "1" : "0"));
    }
    void setDefaultValueForView(int32_t tag) override { log("setDefaultValueForView", {tag}); }
    void setDefaultValueForViewIndex(int32_t tag, int32_t index) override
    {
        log("setDefaultValueForViewIndex", {tag, index});
    }
    // Views are recorded by tag, and a null view as -1, here and in the other messages that take
    // one. Two views with the same tag therefore read alike.
    void editViewItem(ostrel_views::ZVView* view) override { log("editViewItem", {view ? view->tag() : -1}); }
    void scrollWheel(QWheelEvent* event, int32_t tag) override
    {
        // Only the vertical turn is kept, so a purely horizontal scroll reads 0, as does a null
        // event.
        log("scrollWheel", {tag, event ? event->angleDelta().y() : 0});
    }
    void viewTouchedInEditMode(ostrel_views::ZVView* view) override
    {
        log("viewTouchedInEditMode", {view ? view->tag() : -1});
    }
    void viewMoved(ostrel_views::ZVView* view) override { log("viewMoved", {view ? view->tag() : -1}); }
    ostrel_views::ZVStyleTablePtr styleTable() override
    {
        // Being asked for the table is logged too, so a view that falls back on its delegate's
        // table makes empty() false. The answer is null until a test sets the table.
        lines.push_back("styleTable");
        return table;
    }

    // The messages only some views send (the answering ones are left to each test's fixture).
    void menuViewWillDisplayMenu(ostrel_views::ZVView* view) override
    {
        log("menuViewWillDisplayMenu", {view ? view->tag() : -1});
    }
    void playStep(int32_t step) override { log("playStep", {step}); }
    // An empty argument list leaves the bare name with no space after it.
    void stopStepPlay() override { log("stopStepPlay", {}); }
    void toggleActionAtStep(uint32_t column, uint32_t row) override { log("toggleActionAtStep", {column, row}); }
    void pickerItemChanged(int32_t item, int32_t picker, uint32_t mods) override
    {
        log("pickerItemChanged", {item, picker, mods});
    }
    void pickerItemDoubleClicked(int32_t item, int32_t picker, uint32_t mods) override
    {
        log("pickerItemDoubleClicked", {item, picker, mods});
    }
    void editItemForPicker(int32_t item, int32_t picker) override { log("editItemForPicker", {item, picker}); }
    void pickerFlagsChanged(uint32_t flags, int32_t item, int32_t picker) override
    {
        // Here the flags come first, unlike the picker messages above, which start with the item.
        log("pickerFlagsChanged", {flags, item, picker});
    }
    void pickerPlayCountChanged(int32_t tag, int32_t item, int32_t picker) override
    {
        log("pickerPlayCountChanged", {tag, item, picker});
    }
    void pickerLoopCountChanged(int32_t tag, int32_t item, int32_t picker) override
    {
        log("pickerLoopCountChanged", {tag, item, picker});
    }
    void pickerItemMovedFrom(int32_t from, int32_t slot, int32_t picker) override
    {
        log("pickerItemMovedFrom", {from, slot, picker});
    }
    void itemSelectedInListView(ostrel_views::ZVView* item, ostrel_views::ZVView* list) override
    {
        log("itemSelectedInListView", {item ? item->tag() : -1, list ? list->tag() : -1});
    }
    void listViewItemMovedFrom(int32_t from, int32_t slot, ostrel_views::ZVView* list) override
    {
        log("listViewItemMovedFrom", {from, slot, list ? list->tag() : -1});
    }
    void viewChangedIntValueListItem(int32_t tag, int32_t value, ostrel_views::ZVView* item) override
    {
        log("viewChangedIntValueListItem", {tag, value, item ? item->tag() : -1});
    }
    void viewChangedListItemObjectValue(int32_t tag, ostrel_views::ZVView* item, const QVariant& object) override
    {
        // The object's text comes last, so spaces inside it do not shift the other fields.
        lines.push_back("viewChangedListItemObjectValue " + std::to_string(tag) + " " +
                        std::to_string(item ? item->tag() : -1) + " " + object.toString().toStdString());
    }
    void groupTabMovedFrom(int32_t from, int32_t slot, int32_t strip, uint32_t group) override
    {
        log("groupTabMovedFrom", {from, slot, strip, group});
    }
    void labelHasNewName(ostrel_views::ZVView* label) override { log("labelHasNewName", {label ? label->tag() : -1}); }
    // The widget is not recorded in this message or the next; a test can tell that it was sent,
    // not for which widget.
    void editStylesForZVBox(QWidget*) override { log("editStylesForZVBox", {}); }
    void moduleBackgroundDrawn(QWidget*) override { log("moduleBackgroundDrawn", {}); }
    void loadPresetFile(const QString& path, QWidget*) override
    {
        lines.push_back("loadPresetFile " + path.toStdString());
    }
    void loadMidiFile(const QString& path, QWidget*) override { lines.push_back("loadMidiFile " + path.toStdString()); }
    void deselectAllPortViews() override { log("deselectAllPortViews", {}); }
    void insertModuleWithRef(const QString& ref, int32_t offset, uint32_t flags, const QVariantList&) override
    {
        // The variant list is left out of the line, here and in insertModuleWithPath, so a test
        // that cares about its contents needs its own override.
        lines.push_back("insertModuleWithRef " + ref.toStdString() + " " + std::to_string(offset) + " " +
                        std::to_string(flags));
    }
    void moveModuleWithEid(const ostrel_base::EntityId& eid, int32_t offset) override
    {
        // The identifier is spread into four fields, domain, scope, type and id, with the offset
        // as the fifth.
        log("moveModuleWithEid", {eid.domain, eid.scope, eid.type, eid.id, offset});
    }
    void insertModuleWithPath(const QString& path, const QString& ref, int32_t offset, uint32_t flags,
                              const QVariantList&) override
    {
        lines.push_back("insertModuleWithPath " + path.toStdString() + " " + ref.toStdString() + " " +
                        std::to_string(offset) + " " + std::to_string(flags));
    }
    void importStackWithPath(const QString& path, int32_t offset) override
    {
        lines.push_back("importStackWithPath " + path.toStdString() + " " + std::to_string(offset));
    }
    void refuseDroppedFile(const QString& path) override { lines.push_back("refuseDroppedFile " + path.toStdString()); }

private:
    // The arguments are 64 bits wide so that signed tags and unsigned flags both print unchanged:
    // -1 stays "-1" and 0xFFFFFFFF reads "4294967295". A call with {7, 3} appends " 7 3" to the
    // name.
    void log(const char* message, std::initializer_list<int64_t> args)
    {
        std::string line = message;
        for (int64_t a : args) line += " " + std::to_string(a);
        lines.push_back(line);
    }
};

} // namespace ostrel_views_test
