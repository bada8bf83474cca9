/*
 * Shows a list of stack names and returns the row numbers the user picked. A builder registered at
 * start-up describes the panel, and the constructor loads it, colours it and wires its buttons,
 * close box and double click to okAction or cancelAction. runModalForGroupNames resets the state,
 * fills the list and runs the panel; the two actions set result_ and end the run. The caller then
 * reads selectedRows, whose numbers index the names it passed.
 */
#include "oc_ctl/windows/dialogs/ZCGroupImportCtlr.h"

#include "oc_ctl/windows/dialogs/ZCModalRunner.h"
#include "views/ZVViewManager.h"

#include <QAbstractButton>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>

namespace ostrel_oc_ctl {

namespace {

constexpr float kGroupImportWidth = 360;
constexpr float kGroupImportHeight = 340;

void buildGroupImportProto(ZCLayout& layout)
{
    ZCLayoutPanel* panel = layout.addPanel(QStringLiteral("panel"), QSize(int(kGroupImportWidth), int(kGroupImportHeight)),
                                           QStringLiteral("Import Stacks"));
    panel->setObjectName(QStringLiteral("groupImportPanel"));
    auto* prompt = layout.add<QLabel>(QStringLiteral("promptField"), panel,
                                      QRectF(12, kGroupImportHeight - 32, kGroupImportWidth - 24, 20), kZCWidthSizable);
    prompt->setText(QStringLiteral("Choose the stacks to import:"));
    // The table spans y 50 to 300, between the buttons (14 to 40) and the prompt (308 to 328), so
    // a changed height constant moves the prompt and stretches the table together.
    auto* table = layout.add<QListWidget>(QStringLiteral("tableView"), panel,
                                          QRectF(12, 50, kGroupImportWidth - 24, kGroupImportHeight - 90),
                                          kZCWidthSizable | kZCHeightSizable);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* cancel = layout.add<QPushButton>(QStringLiteral("cancelButton"), panel,
                                           QRectF(kGroupImportWidth - 190, 14, 80, 26), kZCMinXMargin);
    cancel->setText(QStringLiteral("Cancel"));
    auto* ok = layout.add<QPushButton>(QStringLiteral("okButton"), panel, QRectF(kGroupImportWidth - 100, 14, 80, 26),
                                       kZCMinXMargin);
    ok->setText(QStringLiteral("Import"));
    ok->setDefault(true);
}

// Initialising this constant runs the registration, which has to happen before a constructor asks
// ZCLayouts for the name.
const bool kGroupImportLayoutRegistered = [] {
    ZCLayouts::registerLayout(QString::fromLatin1(ZCGroupImportCtlr::kLayoutName), buildGroupImportProto);
    return true;
}();

} // namespace

ZCGroupImportCtlr::ZCGroupImportCtlr()
{
    (void)kGroupImportLayoutRegistered;
    layout_ = ZCLayouts::load(QString::fromLatin1(kLayoutName));
    table_ = layout_->outletAs<QListWidget>(QStringLiteral("tableView"));
    QDialog* p = panel();
    if (p) {
        QColor bg = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("z4NavBg3"));
        // A key without a valid colour falls back to a fixed dark one, so the white text stays
        // readable.
        if (!bg.isValid()) bg = QColor(44, 48, 56);
        QPalette palette = p->palette();
        palette.setColor(QPalette::Window, bg);
        palette.setColor(QPalette::WindowText, Qt::white);
        p->setPalette(palette);
        p->setAutoFillBackground(true);
    }
    if (table_) {
        // The names on the stacks' own ground, as the rack's lists show them.
        QColor ground = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("z3StackBg"));
        if (!ground.isValid()) ground = QColor(48, 50, 56);
        QPalette palette = table_->palette();
        palette.setColor(QPalette::Base, ground);
        palette.setColor(QPalette::Text, Qt::white);
        table_->setPalette(palette);
    }
    if (auto* ok = layout_->outletAs<QAbstractButton>(QStringLiteral("okButton")))
        QObject::connect(ok, &QAbstractButton::clicked, [this] { okAction(); });
    if (auto* cancel = layout_->outletAs<QAbstractButton>(QStringLiteral("cancelButton")))
        QObject::connect(cancel, &QAbstractButton::clicked, [this] { cancelAction(); });
    if (auto* lp = dynamic_cast<ZCLayoutPanel*>(p))
        lp->setCloseHandler([this] {
            cancelAction();
            return true;
        });
    if (table_) QObject::connect(table_, &QListWidget::itemDoubleClicked, [this](QListWidgetItem*) { dblClickAction(); });
}

ZCGroupImportCtlr::~ZCGroupImportCtlr() = default;

// Looked up at each call; callers test for null, which stands for a missing layout or panel.
QDialog* ZCGroupImportCtlr::panel() const { return layout_ ? layout_->outletAs<QDialog>(QStringLiteral("panel")) : nullptr; }

bool ZCGroupImportCtlr::runModalForGroupNames(const QStringList& names, const QString& sessionPath)
{
    names_ = names;
    pathName_ = sessionPath;
    selectedRows_.clear();
    // An end that passes through neither action leaves this false, so it counts as Cancel.
    result_ = false;
    QDialog* p = panel();
    if (!p || !table_) return false;
    // Rows of an earlier run must go, or row numbers would no longer match positions in names_.
    table_->clear();
    table_->addItems(names_);
    ZCModalRunner::run(p);
    p->hide();
    return result_;
}

// OK with nothing selected still answers true, with an empty selectedRows.
void ZCGroupImportCtlr::okAction()
{
    selectedRows_.clear();
    if (table_)
        for (const QModelIndex& index : table_->selectionModel()->selectedRows())
            if (index.row() < names_.size()) selectedRows_.push_back(int32_t(index.row()));
    // The selection model promises no order: rows met as 4, 1, 2 are stored as 1, 2, 4.
    std::sort(selectedRows_.begin(), selectedRows_.end());
    result_ = true;
    if (QDialog* p = panel()) p->accept();
}

void ZCGroupImportCtlr::cancelAction()
{
    // selectedRows_ is not touched here; the run cleared it at its start.
    result_ = false;
    if (QDialog* p = panel()) {
        p->done(QDialog::Rejected);
    }
}

void ZCGroupImportCtlr::dblClickAction() { okAction(); }

} // namespace ostrel_oc_ctl
