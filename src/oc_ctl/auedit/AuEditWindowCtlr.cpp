#include "oc_ctl/auedit/AuEditWindowCtlr.h"

#include "oc_ctl/auedit/AuGenericView.h"

#include <QCloseEvent>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

namespace ostrel_oc_ctl {

AuEditWindowCtlr::AuEditWindowCtlr(ostrel_plat::HostedUnit* unit_, const QString& moduleName_)
    : unit(unit_), moduleName(moduleName_)
{
    idleTimer.setInterval(kIdleMilliseconds);
    connect(&idleTimer, &QTimer::timeout, this, &AuEditWindowCtlr::idle);
}

AuEditWindowCtlr::~AuEditWindowCtlr() { disposeEditWindow(); }

void AuEditWindowCtlr::showEditWindow()
{
    if (!editWindow)
        initEditWindow();
    editWindow->show();
    editWindow->raise();
    editWindow->activateWindow();
    idleTimer.start();
}

void AuEditWindowCtlr::initEditWindow()
{
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setWindowTitle(moduleName);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(window);
    scroll->setWidgetResizable(true);
    view = new AuGenericView(unit);
    scroll->setWidget(view);
    layout->addWidget(scroll);
    // The window grows to its view, within reason; beyond that the scroll bars take over.
    const QSize wanted = view->sizeHint() + QSize(24, 24);
    window->resize(wanted.boundedTo(QSize(900, 700)));
    window->installEventFilter(this);
    editWindow = window;
}

bool AuEditWindowCtlr::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == editWindow && event->type() == QEvent::Close) {
        // The close button: the window goes, the controller stays for the next show.
        event->ignore();
        closeEditWindow();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void AuEditWindowCtlr::closeEditWindow()
{
    if (editWindow)
        editWindow->hide();
    disposeEditWindow();
}

void AuEditWindowCtlr::disposeEditWindow()
{
    idleTimer.stop();
    if (editWindow) {
        editWindow->removeEventFilter(this);
        editWindow->deleteLater();
    }
    editWindow = nullptr;
    view = nullptr;
}

void AuEditWindowCtlr::idle()
{
    if (view)
        view->refresh();
}

} // namespace ostrel_oc_ctl
