// ZCItemNameLabels: the renameable item names of a panel (box items, mixer channels, XY pads).
// The names live in the module as its item-name property 1021, argument the item index; the
// panel's labels mirror them, a double-click opens the shared rename dialog on a label and the
// confirmed text goes back to the module. An item's index is its label's place in the list (for
// the boxes and pads, whose labels take consecutive tags, the tag less the first label's tag).
//
// Threads: main thread only.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace ostrel_base {
class Event;
class MemoryManager;
} // namespace ostrel_base

namespace ostrel_views {
class ZVLabel;
class ZVView;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCModuleCtlr;

class ZCItemNameLabels {
public:
    static constexpr uint32_t kPropItemName = 1021;

    // The next item's label, made editable; labels go in item order.
    void add(ostrel_views::ZVLabel* label);
    // The text an item's label shows when the module reports an empty name (none: the empty
    // name itself).
    void setEmptyNameText(std::function<QString(int32_t)> text) { emptyText_ = std::move(text); }
    // Reads the first label's tag (after the set-up handed the tags out), follows every change of
    // the names and asks for the first `requested` of them.
    void start(ZCModuleCtlr& panel, ostrel_base::MemoryManager* mm, int32_t requested);
    // A report of property 1021: shows the name at its item and answers true (a report for no
    // item of this panel or without a text changes nothing). Other events: false.
    bool handleEvent(ostrel_base::Event* event);
    // A double-click on one of the labels opens the rename dialog on it: true. Any other view
    // (or a negative tag): false, for the panel's base to handle.
    bool editViewItem(ZCModuleCtlr& panel, ostrel_views::ZVView* view) const;
    // The dialog confirmed a new text on a label: sends it as the item's name and marks the
    // document edited. Labels that are not the items' are ignored.
    void labelHasNewName(ZCModuleCtlr& panel, ostrel_base::MemoryManager* mm, ostrel_views::ZVView* view) const;

    int32_t count() const { return int32_t(labels_.size()); }
    int32_t firstTag() const { return firstTag_; }
    ostrel_views::ZVLabel* label(int32_t i) const
    {
        return i >= 0 && i < count() ? labels_[size_t(i)] : nullptr;
    }
    // The item a view names, -1 for a view that is no item's label (or has a negative tag).
    int32_t indexOfView(const ostrel_views::ZVView* view) const;

private:
    std::vector<ostrel_views::ZVLabel*> labels_;
    std::function<QString(int32_t)> emptyText_;
    int32_t firstTag_ = -1;
};

} // namespace ostrel_oc_ctl
