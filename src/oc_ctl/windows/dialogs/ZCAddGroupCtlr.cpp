/*
 * Builds a fixed-size dialog that asks for a stack's name, its template and whether to make it the
 * default, and runs it modally. The constructor creates the widgets once and later runs reuse
 * them. A caller sets the template menu, calls runModalWithNewGroupName() and, on a result of 1,
 * reads the choices through the getters, which take them straight from the widgets and so still
 * work after the dialog has closed.
 */
#include "oc_ctl/windows/dialogs/ZCAddGroupCtlr.h"

#include "oc_ctl/windows/dialogs/ZCModalRunner.h"
#include "views/ZVMenu.h"
#include "views/ZVViewManager.h"
#include "views/controls/ZVMenuButton.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace ostrel_oc_ctl {

namespace {
constexpr int kWidth = 360;
constexpr int kHeight = 150;
} // namespace

ZCAddGroupCtlr::ZCAddGroupCtlr() : panel_(std::make_unique<QDialog>())
{
    QDialog* p = panel_.get();
    p->setObjectName(QStringLiteral("addGroupPanel"));
    p->setWindowTitle(QStringLiteral("New Stack"));
    p->setFixedSize(kWidth, kHeight);
    QColor bg = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("z4NavBg2"));
    // Without a valid theme colour a fixed dark grey steps in, since the white label text needs a
    // dark ground.
    if (!bg.isValid()) bg = QColor(52, 56, 64);
    QPalette palette = p->palette();
    palette.setColor(QPalette::Window, bg);
    palette.setColor(QPalette::WindowText, Qt::white);
    p->setPalette(palette);
    p->setAutoFillBackground(true);
    prompt_ = new QLabel(p);
    prompt_->setObjectName(QStringLiteral("promptField"));
    prompt_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    prompt_->setGeometry(10, 14, 110, 20);
    nameField_ = new QLineEdit(p);
    nameField_->setObjectName(QStringLiteral("nameField"));
    nameField_->setGeometry(130, 14, 210, 22);
    auto* templateLabel = new QLabel(QStringLiteral("Stack Template"), p);
    templateLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Level with the menu button below: its y-up origin is 150 - 46 - 18 = 86, so its top edge
    // lies 104 above the bottom, which is 46 below the top.
    templateLabel->setGeometry(10, 46, 110, 20);
    // The menu button's frame is y-up from the panel's bottom.
    templateBtn_ = new ostrel_views::ZVMenuButton(QRectF(130, kHeight - 46 - 18, 210, 18), p);
    templateBtn_->setObjectName(QStringLiteral("templateMenu"));
    templateBtn_->setTag(kTemplateMenuTag);
    templateBtn_->setBackgroundColor(bg);
    setDefault_ = new QCheckBox(QStringLiteral("Set as default"), p);
    setDefault_->setObjectName(QStringLiteral("setAsDefault"));
    setDefault_->setGeometry(130, 74, 210, 20);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), p);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setGeometry(kWidth - 190, kHeight - 38, 80, 26);
    auto* ok = new QPushButton(QStringLiteral("OK"), p);
    ok->setObjectName(QStringLiteral("okButton"));
    // Return pressed in the name field accepts the dialog.
    ok->setDefault(true);
    ok->setGeometry(kWidth - 100, kHeight - 38, 80, 26);
    QObject::connect(ok, &QPushButton::clicked, p, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, p, &QDialog::reject);
}

ZCAddGroupCtlr::~ZCAddGroupCtlr() = default;

void ZCAddGroupCtlr::setTemplateMenu(std::shared_ptr<ostrel_views::ZVMenu> menu) { templateBtn_->setZVMenu(std::move(menu)); }

int32_t ZCAddGroupCtlr::runModalWithNewGroupName(const QString& name)
{
    prompt_->setText(QStringLiteral("Add New Stack"));
    nameField_->setText(name);
    // With the whole suggestion selected, the first key typed replaces it.
    nameField_->selectAll();
    // Any outcome but acceptance gives 0. Only the prompt and name are set anew for each run; the
    // checkbox keeps its state from the run before.
    result_ = ZCModalRunner::run(panel_.get()) == QDialog::Accepted ? 1 : 0;
    return result_;
}

QString ZCAddGroupCtlr::name() const { return nameField_->text(); }

QString ZCAddGroupCtlr::templateName() const { return templateBtn_->selectedItemTitle(); }

bool ZCAddGroupCtlr::setAsDefault() const { return setDefault_->isChecked(); }

} // namespace ostrel_oc_ctl
