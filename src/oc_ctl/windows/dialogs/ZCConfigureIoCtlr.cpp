#include "oc_ctl/windows/dialogs/ZCConfigureIoCtlr.h"

#include "oc_ctl/windows/dialogs/ZCModalRunner.h"
#include "views/ZVMenu.h"
#include "views/ZVMenuItem.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostrel_oc_ctl {

int32_t ZCConfigureIoCtlr::runModal()
{
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("configureIoPanel"));
    dialog.setWindowTitle(QStringLiteral("Configure I/O"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* prompt = new QLabel(QStringLiteral("Choose the plug-in's channel configuration:"), &dialog);
    prompt->setObjectName(QStringLiteral("promptField"));
    layout->addWidget(prompt);
    auto* choices = new QComboBox(&dialog);
    choices->setObjectName(QStringLiteral("ioMenu"));
    if (menu_)
        for (int32_t i = 0; i < menu_->numItems(); ++i)
            if (ostrel_views::ZVMenuItem* item = menu_->itemAtIndex(i)) choices->addItem(item->title(), item->tag());
    layout->addWidget(choices);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    result_ = ZCModalRunner::run(&dialog) == QDialog::Accepted ? 1 : 0;
    value_ = choices->currentIndex() >= 0 ? choices->currentData().toInt() : 0;
    return result_;
}

} // namespace ostrel_oc_ctl
