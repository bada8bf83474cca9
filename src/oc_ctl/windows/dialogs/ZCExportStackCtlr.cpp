/*
 * Connects the export panel's widgets to a set of setters and getters around one modal run. The
 * widgets themselves hold the values: setters write into them before the run, getters read them
 * afterwards, and whatever is not set again stays from the run before. Each run also refreshes the
 * category menu from the stack library, if there is one. The getters do the conversion to the
 * stored form, such as the quote marks, the tag list and the trimmed category.
 */
#include "oc_ctl/windows/dialogs/ZCExportStackCtlr.h"

#include "oc_ctl/windows/ZCStackLibrary.h"
#include "oc_ctl/windows/dialogs/ZCModalRunner.h"
#include "views/ZVMenu.h"
#include "views/ZVMenuItem.h"
#include "views/ZVViewManager.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace ostrel_oc_ctl {

// The library is not owned and must outlive this controller; null is allowed.
ZCExportStackCtlr::ZCExportStackCtlr(ZCStackLibrary* library)
    : layout_(ZCLayouts::load(QStringLiteral("ExportStackProto"))), library_(library)
{
    panel_ = layout_->outletAs<QDialog>(QStringLiteral("exportStackPanel"));
    name_ = layout_->outletAs<QLineEdit>(QStringLiteral("nameField"));
    author_ = layout_->outletAs<QLineEdit>(QStringLiteral("authorField"));
    categoryMenu_ = layout_->outletAs<QComboBox>(QStringLiteral("categoryMenu"));
    newCategory_ = layout_->outletAs<QCheckBox>(QStringLiteral("newCategoryButton"));
    newCategoryField_ = layout_->outletAs<QLineEdit>(QStringLiteral("newCategoryField"));
    description_ = layout_->outletAs<QPlainTextEdit>(QStringLiteral("descrField"));
    tags_ = layout_->outletAs<QLineEdit>(QStringLiteral("tagsField"));
    bpm_ = layout_->outletAs<QDoubleSpinBox>(QStringLiteral("origBpmNumBox"));
    // Without a panel nothing is wired up, and runModal answers 0.
    if (!panel_) return;
    panel_->setWindowTitle(QStringLiteral("Export Stack"));
    const QColor bg = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("z4NavBg2"));
    // An invalid colour leaves the panel with its normal palette.
    if (bg.isValid()) {
        QPalette palette = panel_->palette();
        palette.setColor(QPalette::Window, bg);
        panel_->setPalette(palette);
        panel_->setAutoFillBackground(true);
    }
    if (auto* ok = layout_->outletAs<QAbstractButton>(QStringLiteral("okButton")))
        QObject::connect(ok, &QAbstractButton::clicked, [this] { panel_->accept(); });
    if (auto* cancel = layout_->outletAs<QAbstractButton>(QStringLiteral("cancelButton")))
        QObject::connect(cancel, &QAbstractButton::clicked, [this] { panel_->reject(); });
    // "New" swaps the menu for the new category's field.
    if (newCategory_ && newCategoryField_ && categoryMenu_)
        QObject::connect(newCategory_, &QCheckBox::toggled, [this](bool on) {
            newCategoryField_->setVisible(on);
            categoryMenu_->setVisible(!on);
        });
    // Hidden by hand because toggled is sent only when the check box changes, not for the state it
    // starts in.
    if (newCategoryField_) newCategoryField_->setVisible(false);
    if (categoryMenu_) categoryMenu_->addItem(QStringLiteral("None"));
}

ZCExportStackCtlr::~ZCExportStackCtlr() = default;

void ZCExportStackCtlr::setTitle(const QString& name)
{
    if (name_) name_->setText(name);
}

void ZCExportStackCtlr::setAuthor(const QString& author)
{
    if (author_) author_->setText(author);
}

void ZCExportStackCtlr::setDescription(const QString& description)
{
    if (description_) description_->setPlainText(description);
}

void ZCExportStackCtlr::setOrigBpm(float bpm)
{
    // The spin box clamps the tempo to its range and rounds it to its decimals, so origBpm may
    // answer a slightly different value.
    if (bpm_) bpm_->setValue(double(bpm));
}

void ZCExportStackCtlr::setCategoryMenu(const ostrel_views::ZVMenu& menu)
{
    if (!categoryMenu_) return;
    // Taken before clear(), which drops the current choice along with the items.
    const QString chosen = categoryMenu_->currentText();
    categoryMenu_->clear();
    // Null items are skipped, so a position in the combo box can be lower than in the menu. The
    // tag goes along as the item's data.
    for (int32_t i = 0; i < menu.numItems(); ++i)
        if (const ostrel_views::ZVMenuItem* item = menu.itemAtIndex(i)) categoryMenu_->addItem(item->title(), item->tag());
    const int at = categoryMenu_->findText(chosen);
    // findText gives -1 when the title is gone. With "Bass" chosen and a new menu of None, Bass,
    // Drums the index is 1; without Bass it falls back to 0, the first item. An empty menu leaves
    // nothing selected.
    categoryMenu_->setCurrentIndex(at >= 0 ? at : 0);
}

int32_t ZCExportStackCtlr::runModal()
{
    result_ = 0;
    // The name field is required as well as the panel; the other widgets may be absent.
    if (!panel_ || !name_) return 0;
    // The menu, not the new category's field, shows at the start of every run.
    if (newCategory_) newCategory_->setChecked(false);
    if (library_) {
        // Reloaded before the menu is asked for, so that the menu shows the current categories. A
        // null menu leaves the present items in place.
        library_->reloadStackLibraryIfNeeded();
        if (std::shared_ptr<ostrel_views::ZVMenu> menu = library_->stackUserCategoryMenu()) setCategoryMenu(*menu);
    }
    // Any code other than Accepted, such as that of Escape, answers 0.
    result_ = ZCModalRunner::run(panel_) == QDialog::Accepted ? 1 : 0;
    panel_->hide();
    return result_;
}

QString ZCExportStackCtlr::stackName() const { return name_ ? name_->text() : QString(); }

QString ZCExportStackCtlr::author() const { return author_ ? author_->text() : QString(); }

// 120 stands in only when the layout has no tempo box.
float ZCExportStackCtlr::origBpm() const { return bpm_ ? float(bpm_->value()) : 120.0f; }

QString ZCExportStackCtlr::description() const
{
    QString text = description_ ? description_->toPlainText() : QString();
    // Works on a copy: the text say "hi" is answered as say ^phi^p, while the field keeps its
    // quotes.
    return text.replace(QLatin1Char('"'), QStringLiteral("^p"));
}

QStringList ZCExportStackCtlr::tags() const
{
    const QString text = tags_ ? tags_->text() : QString();
    // The empty text is handled apart because splitting it would give one empty tag. "a, b,,c"
    // gives "a", " b", "" and "c", with the space and the empty piece kept.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char(','));
}

QString ZCExportStackCtlr::category() const
{
    if (newCategory_ && newCategory_->isChecked() && newCategoryField_) {
        // The space is not in this set, so a space at either end is kept and also stops the
        // trimming there.
        static const QString kTrimmed = QStringLiteral("\n\r\t\"'\\:");
        QString text = newCategoryField_->text();
        qsizetype from = 0, to = text.size();
        while (from < to && kTrimmed.contains(text[from])) ++from;
        while (to > from && kTrimmed.contains(text[to - 1])) --to;
        // For "Pads:" typed with its double quotes, from stops at 1 and to at 5, which leaves the
        // four letters Pads. A text made up of trimmed characters alone gives an empty category.
        return text.mid(from, to - from);
    }
    return categoryMenu_ ? categoryMenu_->currentText() : QString();
}

} // namespace ostrel_oc_ctl
