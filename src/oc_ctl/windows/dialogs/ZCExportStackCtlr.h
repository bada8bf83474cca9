// ZCExportStackCtlr: the modal dialog that asks for a stack's name, author, category, tags,
// description and original tempo before the group controller writes the stack to the stack
// library. The category is one of the menu's (the stack library's user categories, "None" for
// none) or, with "New" on, the new category's field.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/layouts/ZCLayouts.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPlainTextEdit;

namespace ostrel_views {
class ZVMenu;
}

namespace ostrel_oc_ctl {

class ZCStackLibrary;

class ZCExportStackCtlr {
public:
    // The library gives the category menu before each run; without one the menu offers "None"
    // and what setCategoryMenu gave it.
    explicit ZCExportStackCtlr(ZCStackLibrary* library = nullptr);
    ~ZCExportStackCtlr();
    ZCExportStackCtlr(const ZCExportStackCtlr&) = delete;
    ZCExportStackCtlr& operator=(const ZCExportStackCtlr&) = delete;

    // ---- values in ----
    void setTitle(const QString& name);
    void setAuthor(const QString& author);
    void setDescription(const QString& description);
    void setOrigBpm(float bpm);
    // The menu offers the titles of that menu's items in its order, the choice kept by title.
    void setCategoryMenu(const ostrel_views::ZVMenu& menu);

    // Reads the stack library again when it changed, gives the category menu the library's
    // user categories, then runs the dialog; answers result(): 1 after OK, 0 otherwise.
    int32_t runModal();
    int32_t result() const { return result_; }

    // ---- values out ----
    QString stackName() const;
    QString author() const;
    float origBpm() const;
    // Double quotes are stored as "^p".
    QString description() const;
    // The tags text split at every comma, pieces kept as they are.
    QStringList tags() const;
    // The new category's text trimmed of line breaks, tabs, quotes, backslashes and colons at
    // both ends while "New" is on; else the menu's choice.
    QString category() const;

    QDialog* panel() const { return panel_; }

private:
    std::unique_ptr<ZCLayout> layout_;
    ZCStackLibrary* library_ = nullptr;
    QDialog* panel_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* author_ = nullptr;
    QComboBox* categoryMenu_ = nullptr;
    QCheckBox* newCategory_ = nullptr;
    QLineEdit* newCategoryField_ = nullptr;
    QPlainTextEdit* description_ = nullptr;
    QLineEdit* tags_ = nullptr;
    QDoubleSpinBox* bpm_ = nullptr;
    int32_t result_ = 0;
};

} // namespace ostrel_oc_ctl
