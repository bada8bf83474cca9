// ZCImportStackCtlr: the import panel of the stack library (layout "ImportStackProto"): the
// categories at the left (the factory ones in the highlight colour), the chosen category's stacks
// at the right, one ZVStackListItem each. OK and Cancel end the modal run, hide the panel and
// tell the delegate, which imports the selected row's stack.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/layouts/ZCLayouts.h"
#include "views/ZVViewDelegate.h"

#include <QString>

#include <cstdint>
#include <memory>

class QCheckBox;
class QDialog;

namespace ostrel_views {
class ZVListView;
}

namespace ostrel_oc_ctl {

class ZCImportStackCtlr;
class ZCStackLibrary;
class ZVStackListItem;

class ZCImportStackDelegate {
public:
    virtual ~ZCImportStackDelegate() = default;
    virtual void okAction(ZCImportStackCtlr* dialog) = 0;
    virtual void cancelAction(ZCImportStackCtlr* dialog) = 0;
};

class ZCImportStackCtlr : public ostrel_views::ZVViewDelegate {
public:
    static constexpr const char* kLayoutName = "ImportStackProto";
    static constexpr float kCategoryRowHeight = 24.0f;
    static constexpr float kStackRowHeight = 90.0f;

    // Lists the library's categories and stacks; the library outlives the panel.
    explicit ZCImportStackCtlr(ZCStackLibrary& library);
    ~ZCImportStackCtlr() override;
    ZCImportStackCtlr(const ZCImportStackCtlr&) = delete;
    ZCImportStackCtlr& operator=(const ZCImportStackCtlr&) = delete;

    void setDelegate(ZCImportStackDelegate* delegate) { delegate_ = delegate; }
    // Reads the library again when it changed since it was last read, then runs the panel
    // modally; answers result().
    int32_t runModal();
    int32_t result() const { return result_; }
    QString name() const { return QString(); }
    bool setAsDefault() const;
    void okAction();
    void cancelAction();

    const QString& currentCategory() const { return currentCategory_; }
    // Shows that category's stacks with the first selected.
    void setCurrentCategory(const QString& category);
    void setupStackLibraryList();
    void takeResponder();

    QDialog* panel() const;
    ostrel_views::ZVListView* categoryListView() const { return categoryListView_; }
    ostrel_views::ZVListView* stackListView() const { return stackListView_; }
    // The selected stack row, or none.
    ZVStackListItem* selectedStackItem() const;
    ZCStackLibrary& stackLibrary() { return library_; }

    // ---- list data source ----
    int32_t numRowsForListView(ostrel_views::ZVView* list) override;
    float heightForRow(int32_t row, ostrel_views::ZVView* list) override;
    ostrel_views::ZVView* listItemForRow(int32_t row, ostrel_views::ZVView* list) override;
    void itemSelectedInListView(ostrel_views::ZVView* item, ostrel_views::ZVView* list) override;

private:
    std::unique_ptr<ZCLayout> layout_;
    ZCStackLibrary& library_;
    ZCImportStackDelegate* delegate_ = nullptr;
    ostrel_views::ZVListView* categoryListView_ = nullptr;
    ostrel_views::ZVListView* stackListView_ = nullptr;
    QCheckBox* saveAsDefaultCBox_ = nullptr;
    QString currentCategory_ = QStringLiteral("Sequencing");
    int32_t result_ = 0;
};

} // namespace ostrel_oc_ctl
