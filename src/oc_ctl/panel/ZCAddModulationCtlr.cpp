#include "oc_ctl/panel/ZCAddModulationCtlr.h"

#include "model/framework/ParamMeta.h"
#include "oc_ctl/windows/dialogs/ZCModalRunner.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace ostrel_oc_ctl {

ZCAddModulationCtlr::ZCAddModulationCtlr() : dialog_(std::make_unique<QDialog>())
{
    dialog_->setWindowTitle(QStringLiteral("Add Modulation"));
    auto* box = new QVBoxLayout(dialog_.get());
    title_ = new QLabel(dialog_.get());
    box->addWidget(title_);
    indexBox_ = new QSpinBox(dialog_.get());
    indexBox_->setObjectName(QStringLiteral("indexBox"));
    indexBox_->setPrefix(QStringLiteral("Index "));
    box->addWidget(indexBox_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog_.get());
    box->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog_.get(), &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog_.get(), &QDialog::reject);
}

ZCAddModulationCtlr::~ZCAddModulationCtlr() = default;

int32_t ZCAddModulationCtlr::run(QWidget* groupWindow, ZCModuleCtlr* /*panel*/, ostrel_model::ParamMeta* meta,
                                 uint32_t index, const QString& moduleName)
{
    result_ = 0;
    if (!meta) return result_;
    // Over the group window; not its child, so each can go first.
    if (groupWindow && groupWindow->isVisible())
        dialog_->move(groupWindow->geometry().center() - QPoint(dialog_->width() / 2, dialog_->height() / 2));
    const char* name = meta->getNameCStr();
    title_->setText(QStringLiteral("Modulate %1 : %2").arg(moduleName, QString::fromUtf8(name ? name : "")));
    // Shown one-based, as the panels number steps.
    const int count = int(meta->getValueCount());
    indexBox_->setRange(1, count);
    indexBox_->setValue(int(index) + 1);
    indexBox_->setVisible(meta->getArraySize() > 0);
    const int answer = ZCModalRunner::run(dialog_.get());
    targetIndex_ = uint32_t(indexBox_->value() - 1);
    result_ = answer == QDialog::Accepted ? 1 : 0;
    return result_;
}

} // namespace ostrel_oc_ctl
